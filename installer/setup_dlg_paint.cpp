// Page painting: every painter composes its whole page in the display buffer and copies it to
// the window in one go (four blocks around an edit box that is shown). The painters run under
// the painting lock, on the dialog's thread (WM_PAINT) and on the repaint thread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "download/downloader.h"
#include "foundation/text_convert.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_globals.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/text_layout.h"
#include "platform/clock.h"
#include "platform/window/window.h"
#include "ui/check_ctrl.h"
#include "ui/info_view.h"
#include "ui/lang.h"
#include "ui/link_ctrl.h"
#include "ui/skin.h"
#include "ui/static_ctrl.h"

namespace {

// The lowest layers of a page are filled in these colours first; pictures, controls and texts are
// drawn over them.
constexpr COLORREF kBandColour = 0xFDFBF7;
constexpr COLORREF kCustomAreaColour = 0xFFFEFC;
constexpr COLORREF kStripeColour = 0xFCFAFA;
constexpr COLORREF kLeftColumnColour = 0xFAF8F7;
constexpr COLORREF kWhite = 0xFFFFFF;
// Height of the strip along the page's lower edge. With a page 400 high it covers rows 333 to 399,
// and the download page's text row, h - 47 to h - 27, falls inside it at 353 to 373.
constexpr int kBandHeight = 67;

// The rectangle [x0, x1) x [y0, y1) of `bitmap` (placed at `at`) to the same place; the copy is
// clipped to the bitmap and to the target, and an empty or inverted rectangle copies nothing.
void CopyPart(platform::Canvas& canvas, const BMData& bitmap, POINT at, int x0, int x1, int y0,
              int y1) {
  // The null test must come before the dereference below. The ring relies on the size test at its
  // ends: at 0 and at 100 percent the computed width is zero, and nothing is copied.
  if (!bitmap.bitmap() || x1 <= x0 || y1 <= y0) return;
  canvas.BitBlt(at.x + x0, at.y + y0, x1 - x0, y1 - y0, *bitmap.bitmap(), x0, y0);
}

// One point on a circle of radius n, measured from the axis its quarter starts on: s is the
// distance sideways, cs the distance along the axis, and k = n - cs what is left of the radius.
struct RingStep {
  int s, cs, k;
};

// Turns a, in hundredths of a full circle, into whole-pixel offsets; the casts cut towards zero.
// For a = 10 and n = 50 the angle is about 0.628, so s = 29 (from 29.39), cs = 40 (from 40.45) and
// k = 10. Callers pass 0 to 25, one quarter at a time.
RingStep RingStepOf(int a, int n) {
  const float c = static_cast<float>(a * 2.0 * 3.14159265 / 100.0);
  const int s = static_cast<int>(std::sin(c) * static_cast<float>(n));
  const int cs = static_cast<int>(std::cos(c) * static_cast<float>(n));
  return {s, cs, n - cs};
}

std::vector<InfoViewItem> InfoViewItemsOf(const DownloadProgress& progress) {
  std::vector<InfoViewItem> items;
  for (const auto& [id, item] : progress.items) {
    InfoViewItem row;
    row.id = item.id;
    row.start = item.start;
    row.end = item.end;
    row.position = item.position;
    row.speed = item.speed;
    row.running = item.status == E_Status_Runing;
    // GetItemStatusName takes a pointer to an E_Status, so the loaded value is converted into a
    // local first.
    const E_Status status = static_cast<E_Status>(item.status.load());
    row.status = GetItemStatusName(&status);
    // A null address becomes an empty text, so the row never receives the null pointer.
    row.url = item.url ? item.url : "";
    items.push_back(std::move(row));
  }
  return items;
}

}  // namespace

void SetupDlg::EnsureDisplay(int height) {
  const int dpi = GetDpiX();
  if (m_pDisplayBuf.client_width() != m_nWidth || m_pDisplayBuf.client_height() != height ||
      m_pDisplayBuf.dpi() != dpi) {
    m_pDisplayBuf = platform::Bitmap::AtDpi(m_nWidth, height, dpi);
  }
}

int SetupDlg::PageHeight() const {
  RECT client{};
  platform::GetClientRect(m_hWnd, &client);
  // The window can be taller than the basic page, as with the welcome page's custom area below
  // m_nHeight. The larger value makes the frame reach the window's lower edge and never shorter
  // than the page.
  return std::max<int>(client.bottom, m_nHeight);
}

// Copies the finished frame to the window, leaving out `hole` so that an edit box there is not
// painted over. In a 600 by 400 frame, a hole of x 100 to 400 and y 300 to 330 leaves rows 0 to
// 300, the pieces x 0 to 100 and 400 to 600 beside it, and rows 330 to 400. An empty or inverted
// hole gives one full copy.
void SetupDlg::Present(const platform::Bitmap& frame, int height, const RECT& hole) {
  const std::unique_ptr<platform::Canvas> dc = platform::GetDC(m_hWnd);
  if (!dc) return;
  const int w = m_nWidth;
  if (hole.right <= hole.left || hole.bottom <= hole.top) {
    dc->BitBlt(0, 0, w, height, frame, 0, 0);
  } else {
    dc->BitBlt(0, 0, w, hole.top, frame, 0, 0);
    dc->BitBlt(0, hole.top, hole.left, hole.bottom - hole.top, frame, 0, hole.top);
    dc->BitBlt(hole.right, hole.top, w - hole.right, hole.bottom - hole.top, frame, hole.right,
               hole.top);
    dc->BitBlt(0, hole.bottom, w, height - hole.bottom, frame, 0, hole.bottom);
  }
  // The window now holds a new picture, so the download page's remembered key no longer describes
  // it. PaintDownloadPage sets the key again after its own call.
  m_strDownloadShown.clear();
  ++m_nPaintCount;
}

void SetupDlg::PresentChanges(const platform::Bitmap& frame, int height,
                              const platform::Damage& changed) {
  const std::unique_ptr<platform::Canvas> dc = platform::GetDC(m_hWnd);
  if (!dc) return;
  // Anything drawn on the window since (another page, a resize) counts it on.
  const bool kept = m_hChangesShownOn == m_hWnd &&
                    platform::SurfaceDrawCount(m_hWnd) == m_nSurfaceDrawsShown &&
                    changed.width() == frame.client_width() &&
                    changed.height() == frame.client_height();
  if (!kept) {
    dc->BitBlt(0, 0, m_nWidth, height, frame, 0, 0);
  } else {
    for (const RECT& part : changed.Rects()) {
      const int bottom = std::min<int>(part.bottom, height);
      if (part.top < bottom) {
        dc->BitBlt(part.left, part.top, part.right - part.left, bottom - part.top, frame,
                   part.left, part.top);
      }
    }
  }
  m_hChangesShownOn = m_hWnd;
  m_nSurfaceDrawsShown = platform::SurfaceDrawCount(m_hWnd);
  m_strDownloadShown.clear();
  ++m_nPaintCount;
}

void SetupDlg::PaintWelcomePage() {
  if (!platform::IsWindow(m_hWnd)) return;
  const int w = m_nWidth, h = m_nHeight;
  const int height = PageHeight();
  EnsureDisplay(height);
  platform::Canvas canvas(m_pDisplayBuf, GetDpiX());
  canvas.FillRect({0, 0, w, height}, GetBackgroundColor());
  BlitSkinBitmap(canvas, m_bmStartBack, 0, 0);
  const bool custom = m_pChkCustom && m_pChkCustom->GetCheck();
  if (custom) canvas.FillRect({0, h, w, height}, kCustomAreaColour);
  canvas.FillRect({0, h - kBandHeight, w, h}, kBandColour);
  for (CommonCtrl* ctrl : m_vecAllCtrls) ctrl->Draw(&canvas);
  // The hole is passed only while the custom area is open and the path edit exists; otherwise its
  // place would keep stale pixels.
  Present(m_pDisplayBuf, height, custom && m_hPathEdit ? m_rcPathEdit : RECT{});
}

// The ring fills clockwise from the bottom centre, using rectangles cut from two pictures. Below
// 50 percent, parts of the full ring go over the empty one; from 50 on, parts of the empty ring
// cover the full one.
void SetupDlg::DrawCircularProgress(platform::Bitmap& frame) {
  platform::Canvas canvas(frame, GetDpiX());
  BlitSkinBitmap(canvas, m_bmStartBack, 0, 0);
  const BMData& empty = m_bmRingEmpty;
  const BMData& full = m_bmRingFull;
  const POINT at = m_ptLogo;
  const int p = m_nDownloadPercent;
  const int n = full.m_nHeight / 2 + 1;
  const int q = p / 25;
  BlitSkinBitmap(canvas, q < 2 ? empty : full, at.x, at.y);
  if (q == 0) {
    // Lower left quarter. With n = 50, 10 percent copies x 21 to 50 and y 89 to 99 of the full
    // ring.
    const RingStep r = RingStepOf(p, n);
    CopyPart(canvas, full, at, n - r.s, n, 2 * n - r.k - 1, 2 * n - 1);
  } else if (q == 1) {
    // Upper left quarter, measured from the left edge upwards; the finished lower left quarter is
    // copied whole. With n = 50, 40 percent gives a = 15, s = 40 and k = 21, so x 0 to 21 and y 9
    // to 49 are filled.
    const RingStep r = RingStepOf(p - 25, n);
    CopyPart(canvas, full, at, 0, r.k, n - r.s - 1, n - 1);
    CopyPart(canvas, full, at, 0, n, n - 1, 2 * n - 1);
  } else if (q == 2) {
    // Upper right quarter: the argument counts what is still missing, so the empty part shrinks as
    // p grows. The lower right quarter is still wholly empty.
    const RingStep r = RingStepOf(75 - p, n);
    CopyPart(canvas, empty, at, 2 * n - r.k, 2 * n, n - r.s, n - 1);
    CopyPart(canvas, empty, at, n, 2 * n - 1, n - 1, 2 * n - 1);
  } else {
    if (q > 3) BlitSkinBitmap(canvas, full, at.x, at.y);
    // Lower right quarter. At 90 percent with n = 50 the empty part is x 50 to 79 and y 89 to 99;
    // at 100 the argument is 0 and nothing is covered.
    const RingStep r = RingStepOf(100 - p, n);
    CopyPart(canvas, empty, at, n, n + r.s, n + r.cs - 1, 2 * n - 1);
  }
}

void SetupDlg::PaintDownloadPage(bool error) {
  if (!platform::IsWindow(m_hWnd)) return;
  const int w = m_nWidth, h = m_nHeight;
  EnsureDisplay(h);
  platform::Canvas canvas(m_pDisplayBuf, GetDpiX());
  canvas.SetBkMode(TRANSPARENT);
  canvas.SelectFont(m_hFontSmall);

  if (error) {
    // The error page starts from a filled frame: nothing of an earlier page shows through.
    canvas.FillRect({0, 0, w, h}, kWhite);
    BlitSkinBitmap(canvas, m_bmFailed, m_ptLogo.x, m_ptLogo.y);
    canvas.FillRect({0, h - kBandHeight, w, h}, kBandColour);
    std::u16string text = GetLangString(E_Lang_DownloadFailed);
    ReplaceAllW(text, kLangWebHost, CfgGetWebHostW());
    canvas.SetTextColor(m_textColors[3]);
    RECT rect{30, m_ptLogo.y + 80, w - 30, m_ptLogo.y + 160};
    canvas.DrawText(text, &rect, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    if (m_pBtnInstall) m_pBtnInstall->Draw(&canvas);
    if (m_pBtnClose) m_pBtnClose->Draw(&canvas);
    Present(m_pDisplayBuf, h, {});
    return;
  }

  std::int64_t total = 0, downloaded = 0;
  std::uint64_t speedSum = 0;
  {
    // The lock covers the pointer test and the use of the downloader, and ends before any drawing.
    // Without a downloader the sums stay 0 and the page shows the gathering label.
    std::lock_guard lock(m_mxDownloader);
    if (m_pDownloader) {
      DownloadProgress progress;
      m_pDownloader->GetProgress(progress);
      // The debug table's rows are made only while its window is open.
      if (GetInfoViewWindow()) {
        const std::vector<InfoViewItem> items = InfoViewItemsOf(progress);
        UpdateInfoView(&items);
      }
      total = progress.totalSize;
      downloaded = progress.written;
      for (const auto& [id, item] : progress.items) {
        if (item.status == E_Status_Runing) speedSum += item.speed;
      }
    }
  }
  const std::uint64_t done = downloaded > 0 ? static_cast<std::uint64_t>(downloaded) : 0;
  const std::uint32_t now = platform::GetTickCount();
  // The meter is fed before the test that may leave the paint out, so its figures advance even
  // when the picture stays as it is.
  m_speed.Update(now, done);
  const std::uint64_t average = SpeedMeter::Average(now, g_downloadStartTick, done);
  char size[64];
  // FormatByteSize gets 32 bits; without the limit a speed of 4294968320 would wrap to 1024.
  const std::uint64_t shown = std::min<std::uint64_t>(m_speed.Shown(), 0xFFFFFFFFu);
  FormatByteSize(static_cast<std::uint32_t>(shown), size, sizeof size);
  m_strSpeedText = std::string(size) + "/s";
  // Also guards the division below, since total must be above downloaded, which is above 0. When
  // all bytes are there, the label changes to the checking text.
  const bool downloading = downloaded > 0 && downloaded < total;
  const double percent =
      downloading ? std::max(0.0, static_cast<double>(downloaded) * 100.0 / total) : 0.0;
  if (downloading) {
    char text[32];
    // The text is rounded but the reported number is cut: 99.6 shows as 100% and is reported as
    // 99.
    std::snprintf(text, sizeof text, "%.0f%s", percent, "%");
    m_strPercentText = text;
  }
  const LangStringId label = downloading  ? E_Lang_DownloadingSetupFile
                             : total > 0 ? E_Lang_CheckingData
                                         : E_Lang_GatheringDownloadInfo;
  ReportDownloadProgress(static_cast<int>(percent), speedSum, average, m_bBackupMirrorUsed);

  // A scheduled paint that would show the same picture again is left out: the window keeps it.
  std::string key = std::to_string(m_nDownloadPercent) + '|' + std::to_string(label);
  if (downloading) key += '|' + m_strSpeedText + '|' + m_strPercentText;
  // The button's state is part of the key, so a changed button is redrawn even when the figures
  // stand still.
  if (m_pBtnClose && m_pBtnClose->IsVisible()) key += "|close" + std::to_string(m_pBtnClose->m_nState);
  if (m_bScheduledPaint && key == m_strDownloadShown) return;

  // The ring is drawn in the painter's own buffer: the animation thread's working frame is
  // not touched here, so its start frames never pick up a download picture.
  DrawCircularProgress(m_pDisplayBuf);
  // Texts and button follow the ring, because DrawCircularProgress begins by laying the background
  // over the frame.
  canvas.SetTextColor(m_textColors[0]);
  if (downloading) {
    RECT speedRect{20, h - 47, 120, h - 27};
    canvas.DrawText(StringToWString(m_strSpeedText), &speedRect, DT_VCENTER | DT_SINGLELINE);
    RECT percentRect{w - 120, h - 47, w - 20, h - 27};
    canvas.DrawText(StringToWString(m_strPercentText), &percentRect,
                    DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    RECT middle{w / 2 - 150, h - 47, w / 2 + 150, h - 27};
    canvas.DrawText(GetLangString(label), &middle, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  } else {
    RECT row{40, h - 47, w - 40, h - 27};
    canvas.DrawText(GetLangString(label), &row, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (m_pBtnClose) m_pBtnClose->Draw(&canvas);
  Present(m_pDisplayBuf, h, {});
  // Has to follow Present, which clears the key.
  m_strDownloadShown = key;
}

void SetupDlg::PaintInstallPage() {
  if (!platform::IsWindow(m_hWnd)) return;
  const int buffer = m_nReadBuf;
  // Nothing new from the animation: the window keeps its last picture.
  if (!m_bBufReady[buffer].load(std::memory_order_acquire)) return;
  const int w = m_nWidth, h = m_nHeight;
  // The painter owns the buffer until it clears the mark: the page is drawn on it and shown
  // from it, without a copy.
  platform::Bitmap& back = m_pBackBuf[buffer];
  platform::Damage& drawn = m_backDrawnOver[buffer];
  if (drawn.width() != back.client_width() || drawn.height() != back.client_height()) {
    drawn = platform::Damage(back.client_width(), back.client_height());
  }
  platform::DamageCanvas canvas(back, drawn, GetDpiX());
  const AnimState anim = m_eAnim;
  if (anim == E_Anim_Ripple || static_cast<int>(anim) == 2) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", GetDisplayProgress(m_nProgress) / 10);
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextColor(kWhite);
    canvas.SelectFont(m_hFontLarge);
    RECT rect{w / 2 - 50, h - 80, w / 2 + 50, h - 20};
    canvas.DrawText(StringToWString(text), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  for (CommonCtrl* ctrl : m_vecAllCtrls) ctrl->Draw(&canvas);
  // The picture differs from the one shown before only where the frame changed between the
  // two and where the page was drawn over either.
  platform::Damage changed = m_backFresh[buffer];
  changed.Merge(drawn);
  changed.Merge(m_shownDrawnOver);
  m_shownDrawnOver = drawn;
  PresentChanges(back, h, changed);
  m_nReadBuf = buffer ^ 1;
  m_bBufReady[buffer].store(false, std::memory_order_release);
  Wake();  // the animation thread may wait for this buffer
}

void SetupDlg::PaintFinishPage() {
  if (!platform::IsWindow(m_hWnd)) return;
  const int w = m_nWidth, h = m_nHeight;
  EnsureDisplay(h);
  platform::Canvas canvas(m_pDisplayBuf, GetDpiX());
  canvas.FillRect({0, 0, w, h}, kWhite);
  BlitSkinBitmap(canvas, m_bmFinishBack, 0, 0);
  canvas.FillRect({0, h - kBandHeight, w, h}, kBandColour);
  for (CommonCtrl* ctrl : m_vecAllCtrls) ctrl->Draw(&canvas);
  Present(m_pDisplayBuf, h, {});
}

void SetupDlg::PaintUninstallWelcomePage() {
  if (!platform::IsWindow(m_hWnd)) return;
  const int w = m_nWidth;
  const int height = PageHeight();
  EnsureDisplay(height);
  platform::Canvas canvas(m_pDisplayBuf, GetDpiX());
  canvas.FillRect({0, 0, w, height}, GetBackgroundColor());
  canvas.FillRect(m_rcSurveyPanel, kWhite);
  RECT hole{};
  for (std::size_t i = 0; i < m_vecSurveyItems.size(); ++i) {
    const SurveyListItem& item = m_vecSurveyItems[i];
    if (!item.control) continue;
    // Stripes follow the list index, so an entry without a control still uses up its number.
    if (i % 2 == 0) canvas.FillRect(item.itemRect, kStripeColour);
    item.control->Draw(&canvas);
    // The extra controls belong to ticked reasons only. Each needs both its bit in `kind` and an
    // existing control.
    if (!item.control->GetCheck()) continue;
    if ((item.reason.kind & SurveyReason::kDetailText) && item.detailText) {
      item.detailText->Draw(&canvas);
    }
    if ((item.reason.kind & SurveyReason::kButton) && item.actionButton) {
      item.actionButton->Draw(&canvas);
    }
    if ((item.reason.kind & SurveyReason::kLink) && item.link) item.link->Draw(&canvas);
    // Present takes a single hole, so the last ticked item with an edit box decides it.
    if (item.editBox) hole = item.editRect;
  }
  // Nothing below the panel shows.
  canvas.FillRect({0, m_rcSurveyPanel.bottom, w, height}, GetBackgroundColor());
  // Drawn after the fill above, which would otherwise cover controls placed below the panel.
  for (CommonCtrl* ctrl : m_vecAllCtrls) ctrl->Draw(&canvas);
  Present(m_pDisplayBuf, height, hole);
}

void SetupDlg::PaintUninstallPages() {
  if (!platform::IsWindow(m_hWnd)) return;
  const int w = m_nWidth;
  const int height = PageHeight();
  EnsureDisplay(height);
  platform::Canvas canvas(m_pDisplayBuf, GetDpiX());
  canvas.FillRect({0, 0, w, height}, kWhite);
  canvas.FillRect({0, 0, 257, height}, kLeftColumnColour);
  for (CommonCtrl* ctrl : m_vecAllCtrls) ctrl->Draw(&canvas);
  Present(m_pDisplayBuf, height, {});
}
