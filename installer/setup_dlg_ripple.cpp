// The install page's animation: a thread renders frames into the working frame and hands them
// to the painter through two back buffers. Grey rings spread from near the bottom centre while
// a circle revealing the finished-install background grows with the install progress.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "installer/setup_dlg.h"
#include "platform/canvas/canvas.h"
#include "platform/clock.h"
#include "ui/skin.h"

namespace {

constexpr std::uint32_t kWhitePixel = 0xFFFFFFFF;
constexpr std::uint32_t kRingGrey = 0x999999;
constexpr std::uint32_t kFinishPixel = 0x42237E;
constexpr std::uint32_t kRingInterval = 700;  // ms between two new rings
constexpr std::uint32_t kRingLife = 5000;     // ms a ring lives
constexpr int kColourTableSize = 1024;
constexpr int kStartRadius = 15;

}  // namespace

double PixelDistance(int dx, int dy) {
  return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

int BlendChannel(std::uint8_t a, std::uint8_t b, float x) {
  const double rest = (1.0 - x) * b;
  const float part = static_cast<float>(a) * x;
  return static_cast<int>(rest + part);
}

std::uint32_t BlendColor(std::uint32_t a, std::uint32_t b, float x) {
  const auto channel = [&](int shift) {
    return static_cast<std::uint32_t>(BlendChannel(static_cast<std::uint8_t>(a >> shift),
                                                   static_cast<std::uint8_t>(b >> shift), x)) &
           0xFF;
  };
  return (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

void SetupDlg::PrepareAnimation() {
  const int w = m_nWidth, h = m_nHeight;
  m_bmRingEmpty.Load(190);
  m_bmRingFull.Load(183);
  m_bmFailed.Load(182);
  m_bmFinishBack.Load(185);
  m_bmStartBack.Load(191);
  m_bmOverlay.Load(132);
  m_bmFinishPicture.Load(133);
  const int cx = w / 2, cy = h - 50;
  m_ptRippleCentre = {cx, cy};
  m_nMaxRadius = static_cast<int>(PixelDistance(cx, cy));
  m_ptLogo = {cx - m_bmRingEmpty.m_nWidth / 2, (cy - m_bmRingEmpty.m_nHeight) / 2 + 2};
  m_nLogoRadius = static_cast<int>(PixelDistance(cx - m_ptLogo.x, cy - m_ptLogo.y));
  m_pDistTable.assign(static_cast<std::size_t>(w) * h, 0.0);
  m_pWholeDist.assign(m_pDistTable.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      m_pDistTable[i] = PixelDistance(x - cx, y - cy);
      m_pWholeDist[i] = static_cast<std::uint16_t>(std::min(m_pDistTable[i], 65535.0));
    }
  }
  // The page is drawn over the buffers at the window's resolution: they hold the window's DPI,
  // and the frame, a 96-DPI picture, is scaled into them.
  const int dpi = GetDpiX();
  for (auto& buffer : m_pBackBuf) {
    buffer = platform::Bitmap::AtDpi(w, h, dpi, platform::PixelFormat::Rgb24, kWhitePixel);
  }
  m_nFrameReach = dpi != 96 ? 1 : 0;
  for (int i = 0; i < 2; ++i) {
    m_backStale[i] = platform::Damage(w, h);
    m_backStale[i].MarkAll();
    m_backDrawnOver[i] = m_backFresh[i] = platform::Damage(w, h);
  }
  m_bBufReady[0] = m_bBufReady[1] = false;
  m_nWriteBuf = m_nReadBuf = 0;
  m_pRingColours.assign(kColourTableSize, kWhitePixel);
  m_rippleDrawn = {};
}

void SetupDlg::AnimationLoop() {
  {
    std::lock_guard lock(m_mxFrame);
    if (m_pFrame.empty()) m_pFrame = platform::Bitmap(m_nWidth, m_nHeight);
  }
  while (!m_bClosing) {
    if (m_ePage == E_Page_DownloadError) {
      // Idle on the error page, so a retry finds the thread alive; nothing is drawn meanwhile.
      WaitWake(std::chrono::seconds(1), [this] { return m_ePage != E_Page_DownloadError; });
      continue;
    }
    switch (static_cast<int>(m_eAnim.load())) {
      case E_Anim_Finished:
        DrawFinishFrame();
        break;
      case E_Anim_Starting:
        DrawStartFrame();
        break;
      case E_Anim_Ripple:
      case 2:
        DrawRippleFrame();
        break;
      default:
        DrawIdleFrame();
        break;
    }
    // The painter marks a buffer free once it has shown it, and wakes this thread.
    while (!m_bClosing && m_bBufReady[m_nWriteBuf].load(std::memory_order_acquire)) {
      WaitWake(std::chrono::seconds(1),
               [this] { return !m_bBufReady[m_nWriteBuf].load(std::memory_order_acquire); });
    }
    if (m_bClosing) break;
    CopyFrameToBackBuffer();
  }
}

platform::Damage& SetupDlg::FrameChanges() {
  if (m_frameChanged.width() != m_pFrame.width() || m_frameChanged.height() != m_pFrame.height()) {
    m_frameChanged = platform::Damage(m_pFrame.width(), m_pFrame.height());
    m_frameChanged.MarkAll();
  }
  return m_frameChanged;
}

// Only what may differ from the working frame is copied: what the frame changed since the
// buffer was filled, and what the painter drew over it when it showed it.
void SetupDlg::CopyFrameToBackBuffer() {
  const int buffer = m_nWriteBuf;
  {
    std::lock_guard lock(m_mxFrame);
    platform::Bitmap& back = m_pBackBuf[buffer];
    platform::Damage& changes = FrameChanges();
    for (platform::Damage& stale : m_backStale) stale.Merge(changes);
    m_backFresh[buffer] = changes;
    changes.Clear();
    platform::Damage& stale = m_backStale[buffer];
    stale.Merge(m_backDrawnOver[buffer]);
    m_backDrawnOver[buffer] = platform::Damage(back.client_width(), back.client_height());
    if (back.client_width() == m_pFrame.width() && back.client_height() == m_pFrame.height()) {
      if (stale.width() != back.client_width() || stale.height() != back.client_height()) {
        stale = platform::Damage(back.client_width(), back.client_height());
        stale.MarkAll();
      }
      platform::Canvas canvas(back);
      for (const RECT& part : stale.Rects()) {
        canvas.BitBlt(part.left, part.top, part.right - part.left, part.bottom - part.top,
                      m_pFrame, part.left, part.top);
      }
      stale.Clear();
    }
  }
  m_nWriteBuf = buffer ^ 1;
  m_bBufReady[buffer].store(true, std::memory_order_release);
}

void SetupDlg::StillFramePause() { WaitWake(m_timings.stillFrame, [] { return false; }); }

// The installing page's layout, applied only while that page is the current one: the thread
// never changes pages, so an error page (with its retry button) is never covered. Holding the
// painting lock for the check and the layout keeps a worker's page switch out of the middle.
static void LayOutInstallingPage(SetupDlg& dialog) {
  CommonDlg::PaintGuard guard(dialog);
  if (dialog.m_ePage == E_Page_Installing) dialog.SetPage(E_Page_Installing);
}

void SetupDlg::DrawStartFrame() {
  LayOutInstallingPage(*this);
  {
    std::lock_guard lock(m_mxFrame);
    m_rippleDrawn.drawnOn = nullptr;
    FrameChanges().MarkAll();
    platform::Canvas canvas(m_pFrame);
    m_pFrame.Fill(kWhitePixel);
    BlitSkinBitmap(canvas, m_bmStartBack, 0, 0);
    BlitSkinBitmap(canvas, m_bmRingEmpty, m_ptLogo.x, m_ptLogo.y);
  }
  StillFramePause();
  m_nVisibleRadius = 0;
  m_nProgress = 0;
}

void SetupDlg::DrawIdleFrame() {
  LayOutInstallingPage(*this);
  {
    std::lock_guard lock(m_mxFrame);
    m_rippleDrawn.drawnOn = nullptr;
    FrameChanges().MarkAll();
    platform::Canvas canvas(m_pFrame);
    m_pFrame.Fill(kWhitePixel);
    BlitSkinBitmap(canvas, m_bmOverlay, m_ptLogo.x, m_ptLogo.y);
  }
  StillFramePause();
  m_nVisibleRadius = 0;
  m_nProgress = 0;
}

void SetupDlg::DrawFinishFrame() {
  std::lock_guard lock(m_mxFrame);
  m_rippleDrawn.drawnOn = nullptr;
  FrameChanges().MarkAll();
  m_pFrame.Fill(kFinishPixel);
  if (m_bmFinishPicture.bitmap()) {
    platform::Canvas canvas(m_pFrame);
    canvas.TransparentBlt(m_ptLogo.x + 50, m_ptLogo.y, m_bmFinishPicture.m_nWidth,
                          m_bmFinishPicture.m_nHeight, *m_bmFinishPicture.bitmap(), 0, 0,
                          PixelToColorRef(kFinishPixel));
  }
}

void SetupDlg::DrawRippleFrame() {
  const int w = m_nWidth, h = m_nHeight;
  const int cx = m_ptRippleCentre.x, cy = m_ptRippleCentre.y;

  // 1. The revealed circle grows one pixel a frame towards its target, and drops at once.
  const int target = (m_nMaxRadius - kStartRadius) * m_nProgress / 1000 + kStartRadius;
  const int r = std::min(m_nVisibleRadius + 1, target);
  m_nVisibleRadius = r;

  // 2, 3. The rings: one every 700 ms, each living 5 s, fading over its last 2 s. Ages are
  // unsigned differences, so a wrap of the tick count between two frames changes nothing.
  const std::uint32_t now = platform::GetTickCount();
  if (m_vecRings.empty() || now - m_vecRings.back().birth >= kRingInterval) {
    RippleRing ring;
    ring.birth = now;
    m_vecRings.push_back(ring);
  }
  std::erase_if(m_vecRings, [now](const RippleRing& ring) { return now - ring.birth >= kRingLife; });
  for (RippleRing& ring : m_vecRings) {
    const std::uint32_t age = now - ring.birth;
    const std::uint32_t rest = kRingLife - age;
    ring.alpha = rest < 2000 ? static_cast<float>(rest) * 2.5e-5f : 0.05f;
    ring.radius = static_cast<int>(static_cast<float>(age) * 0.178f);
  }

  // 4. One colour per whole-pixel radius: white beyond the oldest ring, each band inwards one
  // blending step darker.
  std::fill(m_pRingColours.begin(), m_pRingColours.end(), kWhitePixel);
  const auto fill = [this](int from, int to, std::uint32_t colour) {
    from = std::clamp(from, 0, kColourTableSize);
    to = std::clamp(to, 0, kColourTableSize);
    std::fill(m_pRingColours.begin() + from, m_pRingColours.begin() + std::max(from, to), colour);
  };
  std::uint32_t colour = 0xFFFFFF;
  int previous = 0;
  for (const RippleRing& ring : m_vecRings) {
    colour = BlendColor(colour, kRingGrey, 1.0f - ring.alpha);
    fill(std::min(previous, ring.radius), std::max(previous, ring.radius), colour);
    previous = ring.radius;
  }
  fill(0, previous, BlendColor(colour, kRingGrey, 0.95f));

  std::lock_guard lock(m_mxFrame);
  if (m_pFrame.width() != w || m_pFrame.height() != h) return;
  const std::size_t count = static_cast<std::size_t>(w) * h;
  if (m_pDistTable.size() != count || m_pWholeDist.size() != count) return;
  const bool overlay = r < m_nLogoRadius && m_bmOverlay.bitmap();
  if (r > 0 && m_pRevealBuf.empty()) {
    m_pRevealBuf = platform::Bitmap(w, h, platform::PixelFormat::Rgb24, kWhitePixel);
    platform::Canvas reveal(m_pRevealBuf);
    BlitSkinBitmap(reveal, m_bmFinishBack, 0, 0);
  }

  // 5 to 7. A pixel at whole distance l shows the revealed background inside the circle, a
  // blend of it and the ring colour on the circle's one-pixel soft edge, the ring colour of l
  // beyond, and the overlay picture over all of that until the circle reaches it. Only the
  // pixels whose distance lies where the ring colours or the circle changed since the frame
  // already drawn are computed again.
  std::uint32_t* pixels = m_pFrame.data();
  const double* distances = m_pDistTable.data();
  const std::uint16_t* wholeDistances = m_pWholeDist.data();
  const std::uint32_t* revealed = m_pRevealBuf.empty() ? nullptr : m_pRevealBuf.data();
  const platform::Bitmap* picture = overlay ? m_bmOverlay.bitmap() : nullptr;
  const RECT logo = picture ? RECT{m_ptLogo.x, m_ptLogo.y, m_ptLogo.x + std::min(m_bmOverlay.m_nWidth, picture->width()),
                                   m_ptLogo.y + std::min(m_bmOverlay.m_nHeight, picture->height())}
                            : RECT{};
  const auto shade = [&](std::size_t i, int x, int y) {
    const int l = wholeDistances[i];
    std::uint32_t under = m_pRingColours[std::min(l, kColourTableSize - 1)];
    // The overlay's white is left out.
    if (x >= logo.left && x < logo.right && y >= logo.top && y < logo.bottom) {
      const std::uint32_t p = picture->row(y - logo.top)[x - logo.left];
      if ((p & 0xFFFFFF) != 0xFFFFFF) under = p;
    }
    if (l >= r) return under;
    if (l == r - 1) return BlendColor(under, revealed[i], static_cast<float>(distances[i] - l));
    return revealed[i];
  };
  RippleDrawn& drawn = m_rippleDrawn;
  const bool whole = drawn.drawnOn != pixels || drawn.ringColours.size() != m_pRingColours.size() ||
                     drawn.overlay != overlay;
  platform::Damage& changes = FrameChanges();
  if (whole) {
    changes.MarkAll();
    for (int y = 0; y < h; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * w;
      for (int x = 0; x < w; ++x) pixels[row + x] = shade(row + x, x, y);
    }
  } else {
    // Distances [from, to) to compute again: where the ring colours differ, and the circle's
    // edge before and now.
    std::vector<std::pair<int, int>> spans;
    const int edge = std::min(r, drawn.radius) - 1;  // nearer in, only the revealed shows
    for (int i = 0; i < kColourTableSize;) {
      if (m_pRingColours[i] == drawn.ringColours[i]) {
        ++i;
        continue;
      }
      int end = i + 1;
      while (end < kColourTableSize && m_pRingColours[end] != drawn.ringColours[end]) ++end;
      // The last entry stands for every distance beyond it.
      const int to = end == kColourTableSize ? INT32_MAX : end;
      if (to > edge) {
        const int from = std::max(i, edge);
        if (!spans.empty() && from - spans.back().second < 4) {
          spans.back().second = to;
        } else {
          spans.emplace_back(from, to);
        }
      }
      i = end;
    }
    if (r != drawn.radius) spans.emplace_back(std::min(r, drawn.radius) - 1, std::max(r, drawn.radius));
    for (const auto& [from, to] : spans) {
      if (to <= from) continue;
      const double low = std::max(from, 0);
      const double high = to;
      for (int y = 0; y < h; ++y) {
        const double dy = y - cy;
        if (std::abs(dy) >= high + 1) continue;
        // The columns whose distance can lie in [low, high): beyond them a row is left alone.
        const double outer = std::sqrt(std::max(0.0, (high + 1) * (high + 1) - dy * dy));
        const double inner2 = (low - 1) * (low - 1) - dy * dy;
        const double inner = low > 1 && inner2 > 0 ? std::sqrt(inner2) : 0.0;
        const int xo0 = std::max(0, static_cast<int>(cx - outer) - 1);
        const int xo1 = std::min(w, static_cast<int>(cx + outer) + 2);
        const int xi0 = std::max(xo0, static_cast<int>(cx - inner) + 1);
        const int xi1 = std::min(xo1, std::max(xi0, static_cast<int>(cx + inner)));
        const std::size_t row = static_cast<std::size_t>(y) * w;
        const auto run = [&](int x0, int x1) {
          int first = x1, last = x0;  // the pixels that changed lie in [first, last)
          for (int x = x0; x < x1; ++x) {
            const int l = wholeDistances[row + x];
            if (l < from || l >= to) continue;
            pixels[row + x] = shade(row + x, x, y);
            first = std::min(first, x);
            last = x + 1;
          }
          if (first >= last) return;
          const int reach = m_nFrameReach;
          for (int at = std::max(0, y - reach); at <= std::min(h - 1, y + reach); ++at)
            changes.MarkRun(std::max(0, first - reach), std::min(w, last + reach), at);
        };
        run(xo0, xi0);
        run(xi1, xo1);
      }
    }
  }
  drawn.drawnOn = pixels;
  drawn.ringColours = m_pRingColours;
  drawn.radius = r;
  drawn.overlay = overlay;
}
