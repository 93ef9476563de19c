// The drop shadow: its image checked on pixels against the rule (kernel, solid band, hole), and
// the shadow window following its parent under the headless display.
#include "ui/wnd_shadow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/ui_test_util.h"
#include "ui/wnd_shadow_raster.h"

namespace {

using namespace platform;

// The kernel's value at `dist` from a span end, with the default shadow (sharpness 30,
// darkness 30, colour 0x323232): alpha (1 - dist / 31) * 30, each channel 50 * alpha / 255.
std::uint32_t DefaultEdge(double dist) {
  const auto a = static_cast<std::uint32_t>((1.0 - dist / 31.0) * 30.0);
  const std::uint32_t c = 50 * a / 255;
  return (a << 24) | (c << 16) | (c << 8) | c;
}

TEST(ShadowRaster, PremultipliesTheColourByAlpha) {
  EXPECT_EQ(PremultiplyColor(0x323232, 30), 0x050505u);   // 50 * 30 / 255 = 5.88
  EXPECT_EQ(PremultiplyColor(0x0000FF, 200), 0xC80000u);  // red is the COLORREF's low byte
  EXPECT_EQ(PremultiplyColor(0xFF8040, 255), 0x4080FFu);
  EXPECT_EQ(PremultiplyColor(0xFFFFFF, 0), 0u);
}

TEST(ShadowRaster, MainDialogShadowFollowsTheRule) {
  const Bitmap image = RasterizeShadow(622, 405, ShadowParams{});
  ASSERT_EQ(image.width(), 682);
  ASSERT_EQ(image.height(), 465);
  EXPECT_EQ(image.format(), PixelFormat::Argb32);
  // Fully transparent under the dialog.
  for (int y = 30; y < 435; ++y) {
    for (int x = 30; x < 652; ++x) ASSERT_EQ(image.pixel(x, y), 0u) << x << "," << y;
  }
  // The outermost rows and columns (30 from the dialog) and the corner stay empty.
  for (int x = 0; x < 682; ++x) {
    ASSERT_EQ(image.pixel(x, 0), 0u);
    ASSERT_EQ(image.pixel(x, 464), 0u);
  }
  for (int y = 0; y < 465; ++y) {
    ASSERT_EQ(image.pixel(0, y), 0u);
    ASSERT_EQ(image.pixel(681, y), 0u);
  }
  // The soft edge: the kernel of the nearest span end.
  struct Point {
    int x, y;
    double dist;
  } points[] = {
      {29, 200, 1},
      {15, 200, 15},
      {1, 200, 29},
      {652, 200, 1},
      {300, 29, 1},
      {300, 450, 16},
      {10, 10, std::sqrt(800.0)},
      {20, 25, std::sqrt(125.0)},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(image.pixel(p.x, p.y), DefaultEdge(p.dist));
  }
  EXPECT_EQ(image.pixel(29, 200), 0x1D050505u);  // alpha 29
}

TEST(ShadowRaster, WideMarginHasASolidCoreAndTheHoleFollowsTheOffsets) {
  ShadowParams params;
  params.size = 10;
  params.sharpness = 4;
  params.darkness = 200;
  params.x_offset = 3;
  params.y_offset = 5;
  params.colour = 0x0000FF;
  const Bitmap image = RasterizeShadow(100, 80, params);
  ASSERT_EQ(image.width(), 120);
  ASSERT_EQ(image.height(), 100);
  const std::uint32_t centre = 0xC8C80000;  // alpha 200, red 200
  // The hole is shifted by the offsets: columns 7..106, rows 5..84.
  EXPECT_EQ(image.pixel(7, 50), 0u);
  EXPECT_EQ(image.pixel(106, 84), 0u);
  EXPECT_EQ(image.pixel(107, 50), centre);
  EXPECT_EQ(image.pixel(50, 85), centre);
  // Within C = size - sharpness = 6 of the span the kernel is solid; beyond it fades over 5.
  EXPECT_EQ(image.pixel(6, 50), centre);
  EXPECT_EQ(image.pixel(1, 50), (80u << 24) | PremultiplyColor(0x0000FF, 80));  // 9 from the span
  // 10 from it: (1 - 4 / 5) * 200 is 39.999... in double, truncated.
  EXPECT_EQ(image.pixel(0, 50), (39u << 24) | PremultiplyColor(0x0000FF, 39));
}

TEST(ShadowRaster, ShapedParentCastsShadowBesideItsNarrowRows) {
  // An L: the top half is 50 wide, the bottom half 100.
  std::vector<ShadowSpan> rows(100, ShadowSpan{0, 100});
  for (int y = 0; y < 50; ++y) rows[y] = {0, 50};
  const Bitmap image = RasterizeShadow(100, 100, ShadowParams{}, rows);
  EXPECT_EQ(image.pixel(40, 40), 0u);                // under the narrow part
  EXPECT_EQ(image.pixel(100, 40), DefaultEdge(21));  // beside it: 21 from its end column 79
  EXPECT_EQ(image.pixel(100, 100), 0u);              // under the wide part
}

TEST(ShadowRaster, NothingToDrawGivesAnEmptyImage) {
  EXPECT_TRUE(RasterizeShadow(0, 100, ShadowParams{}).empty());
  ShadowParams inward;
  inward.size = -60;
  EXPECT_TRUE(RasterizeShadow(100, 100, inward).empty());
}

class ShadowWindowTest : public uitest::HeadlessTest {
 protected:
  void SetUp() override {
    uitest::HeadlessTest::SetUp();
    RegisterShadowClass();
    headless::SetComposition(true);
    WindowOptions options;
    options.x = 100;
    options.y = 100;
    options.width = 622;
    options.height = 405;
    parent_ = CreateWindow(options, [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
      return DefWindowProc(hwnd, message, wparam, lparam);
    });
    ASSERT_TRUE(parent_);
    PumpPendingMessages();
  }

  RECT ShadowRect(const CWndShadow& shadow) {
    RECT r{};
    GetWindowRect(shadow.GetShadowWindow(), &r);
    return r;
  }

  HWND parent_ = nullptr;
};

TEST_F(ShadowWindowTest, RegisteringTwiceIsRefused) { EXPECT_FALSE(RegisterShadowClass()); }

TEST_F(ShadowWindowTest, ShowsAroundItsParentAndFollowsIt) {
  CWndShadow shadow;
  ASSERT_TRUE(shadow.AttachToParent(parent_, true));
  EXPECT_FALSE(IsWindowVisible(shadow.GetShadowWindow()));  // the parent is not shown yet
  ShowWindow(parent_, SW_SHOW);
  PumpPendingMessages();
  const HWND window = shadow.GetShadowWindow();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(ShadowRect(shadow), (RECT{70, 70, 752, 535}));
  const Bitmap shown = ReadWindowPixels(window).value();
  const Bitmap expected = RasterizeShadow(622, 405, ShadowParams{});
  ASSERT_EQ(shown.width(), expected.width());
  ASSERT_EQ(shown.height(), expected.height());
  EXPECT_TRUE(std::equal(expected.data(), expected.data() + 682 * 465, shown.data()));
  // The shadow lets the pointer through to the dialog.
  EXPECT_EQ(headless::WindowAt(80, 80), nullptr);
  EXPECT_EQ(headless::WindowAt(110, 110), parent_);

  MoveWindow(parent_, 200, 150, 622, 405, false);
  EXPECT_EQ(ShadowRect(shadow), (RECT{170, 120, 852, 585}));

  ShowWindow(parent_, SW_MINIMIZE);
  EXPECT_FALSE(IsWindowVisible(window));
  ShowWindow(parent_, SW_RESTORE);
  PumpPendingMessages();
  EXPECT_TRUE(IsWindowVisible(window));

  ShowWindow(parent_, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(window));
  ShowWindow(parent_, SW_SHOW);
  PumpPendingMessages();
  EXPECT_TRUE(IsWindowVisible(window));

  DestroyWindow(parent_);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(ShadowWindowTest, GrowingWaitsForTheParentsPaintAndShrinkingRedrawsAtOnce) {
  CWndShadow shadow;
  ASSERT_TRUE(shadow.AttachToParent(parent_, true));
  ShowWindow(parent_, SW_SHOW);
  PumpPendingMessages();
  MoveWindow(parent_, 100, 100, 700, 405, false);
  EXPECT_EQ(ShadowRect(shadow), (RECT{70, 70, 752, 535}));  // not yet
  PumpPendingMessages();                                    // the parent's WM_PAINT
  EXPECT_EQ(ShadowRect(shadow), (RECT{70, 70, 830, 535}));
  MoveWindow(parent_, 100, 100, 500, 300, false);
  EXPECT_EQ(ShadowRect(shadow), (RECT{70, 70, 630, 430}));
}

TEST_F(ShadowWindowTest, AtMostOneShadowPerWindowAndOneAttachPerShadow) {
  CWndShadow first, second;
  ASSERT_TRUE(first.AttachToParent(parent_, true));
  EXPECT_FALSE(second.AttachToParent(parent_, true));
  EXPECT_EQ(second.GetShadowWindow(), nullptr);
  EXPECT_FALSE(second.IsAttached());
  EXPECT_FALSE(first.AttachToParent(parent_, true));

  // The refused one can still shadow another window.
  WindowOptions options;
  options.width = 100;
  options.height = 100;
  const HWND other = CreateWindow(options, nullptr);
  EXPECT_TRUE(second.AttachToParent(other, false));
  DestroyWindow(other);

  // The parent's procedure chain stays whole: it still gets its messages after the shadow goes.
  ShowWindow(parent_, SW_SHOW);
  PumpPendingMessages();
  EXPECT_TRUE(IsWindowVisible(first.GetShadowWindow()));
}

TEST_F(ShadowWindowTest, ParentKeepsItsProcedureAfterItsShadowIsGone) {
  int shows = 0;
  WindowOptions options;
  options.width = 200;
  options.height = 100;
  const HWND parent =
      CreateWindow(options, [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_SHOWWINDOW) ++shows;
        return DefWindowProc(hwnd, message, wparam, lparam);
      });
  ASSERT_TRUE(parent);
  HWND shadow_window = nullptr;
  {
    CWndShadow shadow;
    ASSERT_TRUE(shadow.AttachToParent(parent, true));
    shadow_window = shadow.GetShadowWindow();
  }
  // The parent's messages reach its own procedure and no longer the shadow.
  ShowWindow(parent, SW_SHOW);
  MoveWindow(parent, 10, 10, 300, 150, false);
  PumpPendingMessages();
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(IsWindowVisible(shadow_window));
  // A new shadow may take the parent.
  CWndShadow again;
  EXPECT_TRUE(again.AttachToParent(parent, true));
  DestroyWindow(parent);
}

TEST_F(ShadowWindowTest, ShowsOnlyWhileACompositorRuns) {
  headless::SetComposition(false);
  PumpPendingMessages();
  CWndShadow shadow;
  ASSERT_TRUE(shadow.AttachToParent(parent_, true));
  ShowWindow(parent_, SW_SHOW);
  PumpPendingMessages();
  EXPECT_FALSE(IsWindowVisible(shadow.GetShadowWindow()));
  EXPECT_TRUE(shadow.GetStatus() & SS_NOCOMPOSITOR);

  headless::SetComposition(true);
  PumpPendingMessages();
  EXPECT_TRUE(IsWindowVisible(shadow.GetShadowWindow()));
  headless::SetComposition(false);
  PumpPendingMessages();
  EXPECT_FALSE(IsWindowVisible(shadow.GetShadowWindow()));
  // Without a compositor size changes leave it hidden.
  MoveWindow(parent_, 100, 100, 300, 300, false);
  PumpPendingMessages();
  EXPECT_FALSE(IsWindowVisible(shadow.GetShadowWindow()));
}

}  // namespace
