// The animation's frames and the download ring, drawn into the working frame of a dialog that is
// not shown, with the tick count in the test's hand; and the download page's speed figures.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "installer/speed_meter.h"
#include "platform/canvas/bitmap.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/damage.h"
#include "platform/clock.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/installer/setup_dlg_fixture.h"

namespace setuptest {
namespace {

constexpr std::uint32_t kRgb = 0xFFFFFF;

class RippleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Before any thread reads the clock: this dialog starts none.
    platform::SetTickSource([this] { return now_.load(); });
    // The buffers take the screen's DPI: the headless one's, never a display's.
    ASSERT_TRUE(platform::InitWindowSystem(platform::DisplayKind::Headless));
    dialog_.PrepareAnimation();
    dialog_.m_pFrame = platform::Bitmap(622, 405);
  }
  void TearDown() override { platform::SetTickSource({}); }

  std::uint32_t FramePixel(int x, int y) { return dialog_.m_pFrame.pixel(x, y) & kRgb; }
  static std::uint32_t Skin(int id, int x, int y) { return ColorRefToPixel(SkinPixel(id, x, y)); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) dialog_.DrawRippleFrame();
  }

  std::atomic<std::uint32_t> now_{1000};
  TestDialog dialog_;
};

TEST_F(RippleTest, GeometryOfTheInstallerSize) {
  EXPECT_EQ(dialog_.m_ptRippleCentre, (POINT{311, 355}));
  EXPECT_EQ(dialog_.m_nMaxRadius, 471);
  EXPECT_EQ(dialog_.m_ptLogo, (POINT{184, 52}));
  EXPECT_EQ(dialog_.m_nLogoRadius, 328);
  EXPECT_DOUBLE_EQ(dialog_.m_pDistTable[0], std::sqrt(311.0 * 311 + 355.0 * 355));
  EXPECT_EQ(dialog_.m_pRingColours.size(), 1024u);
}

TEST_F(RippleTest, CircleGrowsAPixelAFrameToItsTargetAndDropsAtOnce) {
  dialog_.m_nProgress = 0;
  Frames(1);
  EXPECT_EQ(dialog_.m_nVisibleRadius, 1);
  Frames(19);
  EXPECT_EQ(dialog_.m_nVisibleRadius, 15);  // progress 0 still shows 15 pixels
  EXPECT_EQ(FramePixel(311, 355 + 10), Skin(185, 311, 365));
  EXPECT_NE(FramePixel(311, 355 + 20), Skin(185, 311, 375));
  // The overlay picture is drawn over the rings (white of it left out).
  EXPECT_EQ(FramePixel(184 + 127, 52 + 127), Skin(132, 127, 127));

  dialog_.m_nProgress = 1000;
  Frames(1);
  EXPECT_EQ(dialog_.m_nVisibleRadius, 16);
  Frames(455);
  EXPECT_EQ(dialog_.m_nVisibleRadius, 471);
  Frames(3);
  EXPECT_EQ(dialog_.m_nVisibleRadius, 471);
  // Everything nearer than 471 pixels is revealed: not the two top corners.
  EXPECT_EQ(FramePixel(5, 5), Skin(185, 5, 5));
  EXPECT_EQ(FramePixel(184 + 127, 52 + 127), Skin(185, 311, 179));
  EXPECT_NE(FramePixel(0, 0), Skin(185, 0, 0));
  EXPECT_NE(FramePixel(621, 0), Skin(185, 621, 0));

  dialog_.m_nProgress = 0;  // a new, lower value
  Frames(1);
  EXPECT_EQ(dialog_.m_nVisibleRadius, 15);
}

TEST_F(RippleTest, RingsAgeFadeAndGoByTheTickCount) {
  const std::uint32_t birth = now_;
  Frames(1);
  ASSERT_EQ(dialog_.m_vecRings.size(), 1u);
  now_ = birth + 699;
  Frames(1);
  EXPECT_EQ(dialog_.m_vecRings.size(), 1u);
  now_ = birth + 700;
  Frames(1);
  EXPECT_EQ(dialog_.m_vecRings.size(), 2u);

  struct Case {
    std::uint32_t age;
    float alpha;
    int radius;
  };
  for (const Case& c : {Case{3000, 0.05f, 534}, Case{4000, 0.025f, 712}, Case{4999, 2.5e-5f, 889}}) {
    now_ = birth + c.age;
    Frames(1);
    ASSERT_EQ(dialog_.m_vecRings.front().birth, birth) << c.age;
    EXPECT_NEAR(dialog_.m_vecRings.front().alpha, c.alpha, 1e-7) << c.age;
    EXPECT_EQ(dialog_.m_vecRings.front().radius, c.radius) << c.age;
    EXPECT_LE(dialog_.m_vecRings.size(), 8u);
  }
  now_ = birth + 5000;
  Frames(1);
  EXPECT_NE(dialog_.m_vecRings.front().birth, birth);
}

TEST_F(RippleTest, AgesSurviveATickCountWrap) {
  now_ = 0xFFFFFE00u;
  Frames(1);
  now_ = 0xFFFFFE00u + 1000u;  // wraps past zero
  Frames(1);
  ASSERT_EQ(dialog_.m_vecRings.size(), 2u);
  EXPECT_EQ(dialog_.m_vecRings.front().radius, 178);
  EXPECT_FLOAT_EQ(dialog_.m_vecRings.front().alpha, 0.05f);
}

TEST_F(RippleTest, EachBandInwardsIsOneBlendingStepDarker) {
  const std::uint32_t birth = now_;
  Frames(1);
  now_ = birth + 700;
  Frames(1);
  now_ = birth + 1400;  // rings of radius 249, 124 and 0
  Frames(1);
  const auto& table = dialog_.m_pRingColours;
  EXPECT_EQ(table[0] & kRgb, 0xEFEFEFu);
  EXPECT_EQ(table[123] & kRgb, 0xEFEFEFu);
  EXPECT_EQ(table[124] & kRgb, 0xF4F4F4u);
  EXPECT_EQ(table[248] & kRgb, 0xF4F4F4u);
  EXPECT_EQ(table[249] & kRgb, 0xFFFFFFu);
  EXPECT_EQ(table[1023] & kRgb, 0xFFFFFFu);
  EXPECT_EQ(FramePixel(311 + 200, 355), 0xF4F4F4u);  // a pixel 200 from the centre
}

// A frame drawn over the one before (only what changed computed again) is the frame drawn
// whole: through rings born, fading and leaving, the circle growing over the overlay, reaching
// its target and dropping.
TEST_F(RippleTest, EachFrameDrawnOverTheLastIsTheFrameDrawnWhole) {
  TestDialog whole;
  whole.PrepareAnimation();
  whole.m_pFrame = platform::Bitmap(622, 405);
  const auto step = [&](int progress, std::uint32_t ms) {
    now_ += ms;
    dialog_.m_nProgress = whole.m_nProgress = progress;
    const platform::Bitmap before = dialog_.m_pFrame;
    dialog_.m_frameChanged.Clear();
    dialog_.DrawRippleFrame();
    whole.m_rippleDrawn.drawnOn = nullptr;  // nothing kept: drawn whole
    whole.DrawRippleFrame();
    // Every pixel that changed is in what the frame says changed.
    const platform::Bitmap& after = dialog_.m_pFrame;
    platform::Bitmap uncovered = before;
    for (const RECT& part : dialog_.m_frameChanged.Rects()) {
      platform::Canvas(uncovered).BitBlt(part.left, part.top, part.right - part.left,
                                         part.bottom - part.top, after, part.left, part.top);
    }
    return dialog_.m_nVisibleRadius == whole.m_nVisibleRadius &&
           std::equal(after.data(), after.data() + 622 * 405, whole.m_pFrame.data()) &&
           std::equal(after.data(), after.data() + 622 * 405, uncovered.data());
  };
  int frame = 0;
  for (; frame < 950; ++frame) {
    // Up to 400 (the circle passes the overlay at 328), a drop to 100, then 1000.
    const int progress = frame < 400 ? 700 : (frame < 450 ? 100 : 1000);
    if (!step(progress, frame % 7 == 0 ? 23 : 10)) break;
  }
  EXPECT_EQ(frame, 950) << "the frames part at frame " << frame;
  EXPECT_EQ(dialog_.m_nVisibleRadius, 471);
}

// Each back buffer is brought up to the working frame by copying only what changed, though
// the frames between went to the other buffer and the page was drawn over it when it was
// shown; and the window, given only what changed, shows each picture whole, though it was
// drawn on from elsewhere now and then.
TEST_F(RippleTest, EachBackBufferGetsTheWholeFrameAndTheWindowEachWholePicture) {
  // At another DPI the buffers hold the window's resolution and get the frame scaled.
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    platform::headless::SetScreen(1920, 1080, dpi);
    dialog_.PrepareAnimation();
    dialog_.m_rippleDrawn = {};
    platform::WindowOptions options;
    options.width = 622 * dpi / 96;
    options.height = 405 * dpi / 96;
    const HWND window =
        platform::CreateWindow(options, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; });
    ASSERT_TRUE(window);
    dialog_.m_hWnd = window;
    dialog_.m_nWidth = 622;
    dialog_.m_nHeight = 405;
    dialog_.m_eAnim = E_Anim_Ripple;
    dialog_.m_nProgress = 600;
    const auto same = [](const platform::Bitmap& a, const platform::Bitmap& b, int tolerance) {
      if (a.width() != b.width() || a.height() != b.height()) return false;
      const std::size_t count = static_cast<std::size_t>(a.width()) * a.height();
      if (std::equal(a.data(), a.data() + count, b.data())) return true;
      for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
          if (!Near(PixelToColorRef(a.pixel(x, y)), PixelToColorRef(b.pixel(x, y)), tolerance))
            return false;
        }
      }
      return true;
    };
    for (int frame = 0; frame < 300; ++frame) {
      now_ += frame % 5 == 0 ? 37 : 10;
      if (frame == 150) dialog_.DrawIdleFrame();
      dialog_.DrawRippleFrame();
      const int buffer = dialog_.m_nWriteBuf;
      dialog_.CopyFrameToBackBuffer();
      platform::Bitmap& back = dialog_.m_pBackBuf[buffer];
      // Scaled in parts, the frame is its whole scaling within the filter's rounding.
      const platform::Bitmap whole = dialog_.m_pFrame.AsPixels().ScaledTo(dpi);
      ASSERT_TRUE(same(back, whole, dpi == 96 ? 0 : 2)) << "frame " << frame;
      // Drawn over as a control would be, somewhere else each time; the painter adds the
      // percent.
      {
        platform::DamageCanvas canvas(back, dialog_.m_backDrawnOver[buffer], dpi);
        canvas.FillRect({(frame * 37) % 600, (frame * 53) % 400, (frame * 37) % 600 + 30,
                         (frame * 53) % 400 + 20},
                        0x123456);
        canvas.SetPixel((frame * 91) % 622, (frame * 17) % 405, 0xABCDEF);
      }
      if (frame % 40 == 7) {
        if (auto dc = platform::GetDC(window)) dc->FillRect({300, 10, 320, 30}, 0x00FF00);
      }
      dialog_.PaintInstallPage();
      ASSERT_FALSE(dialog_.m_bBufReady[buffer]);
      const auto shown = platform::ReadWindowPixels(window);
      ASSERT_TRUE(shown);
      ASSERT_TRUE(same(back.AsPixels(), *shown, 0)) << "frame " << frame;
    }
    dialog_.m_hWnd = nullptr;
    platform::DestroyWindow(window);
  }
}

TEST(RippleArithmetic, BlendsPerChannel) {
  EXPECT_EQ(BlendChannel(200, 100, 0.5f), 150);
  EXPECT_EQ(BlendChannel(255, 0, 1.0f), 255);
  EXPECT_EQ(BlendChannel(10, 20, 0.0f), 20);
  EXPECT_EQ(BlendColor(0x000000, 0xFFFFFF, 0.25f), 0xBFBFBFu);
  EXPECT_EQ(BlendColor(0xFFFFFF, 0x999999, 0.95f), 0xF9F9F9u);
  EXPECT_EQ(BlendColor(0xFF0000, 0x0000FF, 1.0f), 0xFF0000u);
  EXPECT_DOUBLE_EQ(PixelDistance(3, -4), 5.0);
}

TEST_F(RippleTest, StillFramesShowTheirPictures) {
  dialog_.m_nProgress = 700;
  dialog_.DrawStartFrame();
  EXPECT_EQ(FramePixel(10, 10), Skin(191, 10, 10));
  EXPECT_EQ(FramePixel(184 + 127, 52 + 127), Skin(190, 127, 127));
  EXPECT_EQ(dialog_.m_nProgress, 0);
  dialog_.DrawIdleFrame();
  EXPECT_EQ(FramePixel(10, 10), 0xFFFFFFu);
  EXPECT_EQ(FramePixel(184 + 127, 52 + 127), Skin(132, 127, 127));
  dialog_.DrawFinishFrame();
  EXPECT_EQ(FramePixel(0, 0), 0x42237Eu);
  // The finish picture at (Lx + 50, Ly), its background colour left out.
  int x = 0;
  while (x < 155 && Skin(133, x, 127) == 0x42237E) ++x;
  ASSERT_LT(x, 155);
  EXPECT_EQ(FramePixel(184 + 50 + x, 52 + 127), Skin(133, x, 127));
}

// The download ring from two solid pictures: A the empty ring, B the full one.
class RingTest : public RippleTest {
 protected:
  static constexpr std::uint32_t kA = 0xFF0000, kB = 0x0000FF, kBack = 0xFFFFFF;
  static void Solid(BMData& target, int w, int h, std::uint32_t pixel) {
    const std::vector<std::uint8_t> png = platform::EncodePng(platform::Bitmap(w, h, platform::PixelFormat::Rgb24, pixel));
    ASSERT_TRUE(target.LoadPng(png.data(), png.size()));
  }
  void SetUp() override {
    RippleTest::SetUp();
    Solid(dialog_.m_bmRingEmpty, 255, 255, kA);
    Solid(dialog_.m_bmRingFull, 255, 255, kB);
    Solid(dialog_.m_bmStartBack, 622, 405, kBack);
  }
  // The lower-left, upper-left, upper-right and lower-right quadrants' probes.
  std::string Quadrants(int percent) {
    dialog_.m_nDownloadPercent = percent;
    platform::Bitmap frame(622, 405);
    dialog_.DrawCircularProgress(frame);
    std::string out;
    for (const POINT p : {POINT{64, 192}, POINT{64, 64}, POINT{192, 64}, POINT{192, 192}}) {
      const std::uint32_t pixel = frame.pixel(184 + p.x, 52 + p.y) & kRgb;
      out += pixel == kA ? 'A' : pixel == kB ? 'B' : '?';
    }
    frame_ = frame;
    return out;
  }
  platform::Bitmap frame_;
};

TEST_F(RingTest, FillsClockwiseFromTheBottomQuadrantByQuadrant) {
  struct Case {
    int percent;
    const char* quadrants;
  };
  for (const Case& c : {Case{-5, "AAAA"}, Case{0, "AAAA"}, Case{1, "AAAA"}, Case{24, "BAAA"},
                        Case{25, "BAAA"}, Case{49, "BBAA"}, Case{50, "BBAA"}, Case{74, "BBBA"},
                        Case{75, "BBBA"}, Case{99, "BBBB"}, Case{100, "BBBB"}, Case{130, "BBBB"}}) {
    EXPECT_EQ(Quadrants(c.percent), c.quadrants) << c.percent;
    EXPECT_EQ(frame_.pixel(10, 10) & kRgb, kBack) << c.percent;
  }
  // A quadrant partly full: at 12 only the bottom of the lower-left quadrant is full.
  Quadrants(12);
  EXPECT_EQ(frame_.pixel(184 + 100, 52 + 240) & kRgb, kB);
  EXPECT_EQ(frame_.pixel(184 + 64, 52 + 192) & kRgb, kA);
}

TEST_F(RingTest, CopiesStayInsideTheirPicturesAndTheFrame) {
  // At 60 the copy rule reaches column 255, one past the picture: the frame keeps it.
  Quadrants(60);
  EXPECT_EQ(frame_.pixel(184 + 255, 52 + 60) & kRgb, kBack);
  // A full ring of another size than the empty one.
  Solid(dialog_.m_bmRingFull, 100, 100, kB);
  for (int percent : {10, 30, 60, 90, 100}) {
    Quadrants(percent);
    EXPECT_EQ(frame_.pixel(184 + 150, 52 + 150) & kRgb, percent < 50 ? kA : kBack) << percent;
  }
  Solid(dialog_.m_bmRingFull, 400, 400, kB);
  for (int percent : {10, 30, 60, 90}) {
    Quadrants(percent);
    EXPECT_EQ(frame_.pixel(0, 0) & kRgb, kBack) << percent;
  }
}

TEST(SpeedMeter, SamplesOnlyAfterAQuarterSecondIn64Bits) {
  SpeedMeter meter;
  struct Step {
    std::uint32_t tick;
    std::uint64_t bytes;
    std::uint64_t shown;
  };
  const std::uint32_t t = 0xFFFFFF00u;  // the tick count wraps between steps
  for (const Step& s : {Step{t, 0, 0},                          // the first figure only bases
                        Step{t + 100, 1000, 0},                 // too soon: no division by 0.1 s
                        Step{t + 300, 3000, 10000},             // 3000 bytes in 300 ms
                        Step{t + 900, 9000, 10000},             // within the second: kept
                        Step{t + 1301, 10'000'000'000ull, 9'990'006'993ull},  // past 4 GiB
                        Step{t + 1400, 5000, 0},                // a new download: based afresh
                        Step{t + 2000, 6'000'005'000ull, 10'000'000'000ull}}) {
    meter.Update(s.tick, s.bytes);
    EXPECT_EQ(meter.Shown(), s.shown) << s.tick - t;
  }
  EXPECT_EQ(SpeedMeter::Average(1000, 1000, 5000), 0u);
  EXPECT_EQ(SpeedMeter::Average(1100, 1000, 5000), 0u);
  EXPECT_EQ(SpeedMeter::Average(3000, 1000, 6'000'000'000ull), 3'000'000'000ull);
  EXPECT_EQ(SpeedMeter::Average(500, 0xFFFFFE0Cu, 1000), 1000u);  // across the wrap
}

}  // namespace
}  // namespace setuptest
