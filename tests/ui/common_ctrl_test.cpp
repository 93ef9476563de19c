/*
 * Checks the rectangle arithmetic and the base behaviour that controls share: hit testing, bitmap
 * copying, click commands and captions. Most tests need no window: they give the control a null
 * parent and read pixels from a bitmap in memory. The click test is the exception, since it starts
 * the headless window system, collects what the parent receives, and has to destroy the window
 * before shutting the system down.
 */
#include "ui/common_ctrl.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/support/window_test_dialog.h"
#include "ui/common_rect.h"

namespace {

using namespace platform;

TEST(CommonRect, InflateAndDeflateStopAtZeroAndKeepTheSizeCached) {
  CommonRect a(1, 1, 50, 20);
  // Each edge moves inwards by 2: 1 becomes 3 and 50 becomes 48, so the width is 48 - 3 = 45.
  a.Deflate(2);
  EXPECT_EQ(*a.GetRect(), (RECT{3, 3, 48, 18}));
  EXPECT_EQ(a.GetWidth(), 45);
  EXPECT_EQ(a.GetHeight(), 15);
  CommonRect b(2, 3, 50, 20);
  // 2 - 5 and 3 - 5 would be negative, so left and top stop at 0, while right and bottom still
  // grow by the full 5.
  b.Inflate(5);
  EXPECT_EQ(*b.GetRect(), (RECT{0, 0, 55, 25}));
  EXPECT_EQ(*b.GetLocalRect(), (RECT{0, 0, 55, 25}));
  CommonRect c(1, 1, 10, 10);
  c.Deflate(-3);  // a negative deflate that would leave the screen stops at 0
  EXPECT_EQ(*c.GetRect(), (RECT{0, 0, 13, 13}));
  CommonRect copy(b);
  EXPECT_EQ(copy.GetWidth(), 55);
}

// A control that paints nothing, with SendClick made public so that a test can click without mouse
// messages.
class Probe : public CommonCtrl {
 public:
  using CommonCtrl::CommonCtrl;
  int Draw(HDC) override { return 1; }
  using CommonCtrl::SendClick;
};

TEST(CommonCtrl, HitTestCountsAllFourEdges) {
  Probe probe(nullptr, 10, 20, 110, 40);
  const struct {
    int x, y;
    bool inside;
  } cases[] = {{10, 20, true}, {110, 40, true}, {60, 30, true}, {111, 30, false},
               {9, 30, false}, {60, 41, false}, {60, 19, false}};
  for (const auto& c : cases) EXPECT_EQ(probe.HitTest(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(CommonCtrl, BlitsTheBitmapsTopLeftPartAndIgnoresNulls) {
  Bitmap target(20, 20, PixelFormat::Rgb24, 0);
  Canvas canvas(target);
  Bitmap art(30, 30, PixelFormat::Rgb24, 0x112233);
  art.set_pixel(0, 0, 0x445566);
  Probe probe(nullptr, 5, 5, 9, 8);
  // A missing bitmap or canvas gives 1 and paints nothing; a finished copy gives 0.
  EXPECT_EQ(probe.BlitBitmapAt(&canvas, nullptr, 0, 0, 5, 5), 1);
  EXPECT_EQ(probe.BlitBitmapAt(nullptr, &art, 0, 0, 5, 5), 1);
  EXPECT_EQ(target.pixel(0, 0), 0u);
  EXPECT_EQ(probe.BlitBitmap(&canvas, &art), 0);
  EXPECT_EQ(target.pixel(5, 5), 0x445566u);
  // The box runs from 5,5 to 9,8 with the far edges left out, so 8,7 is its last pixel. For hit
  // testing the far edges do count.
  EXPECT_EQ(target.pixel(8, 7), 0x112233u);
  EXPECT_EQ(target.pixel(9, 7), 0u);  // the control's 4 by 3 pixels only
  EXPECT_EQ(target.pixel(8, 8), 0u);
}

TEST(CommonCtrl, AClickSendsTheIdOrTheGroupAndTheId) {
  ASSERT_TRUE(InitWindowSystem(DisplayKind::Headless));
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  WindowOptions options;
  options.width = options.height = 10;
  const HWND parent = CreateWindow(options, [&](HWND, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
    // Other messages may reach the window too; only commands are kept.
    if (m == WM_COMMAND) commands.emplace_back(w, l);
    return 0;
  });
  Probe probe(parent, 0, 0, 5, 5);
  probe.SetId(2003);
  probe.SendClick();
  probe.SetGroupId(2000);
  probe.SendClick();
  // Group id 0 is still a group: the command carries 0 and the id, not the id alone as before any
  // group was set.
  probe.SetGroupId(0);
  probe.SendClick();
  const std::vector<std::pair<WPARAM, LPARAM>> expected = {{2003, 0}, {2000, 2003}, {0, 2003}};
  EXPECT_EQ(commands, expected);
  DestroyWindow(parent);
  ShutdownWindowSystem();
}

TEST(CommonCtrl, DrawCaptionUsesTheControlsFontColourAndFormat) {
  Font font(FontSpec{kTestFontFace, -10});
  Bitmap target(60, 20, PixelFormat::Rgb24, 0xFFFFFF);
  Canvas canvas(target);
  testsupport::TestButton button(nullptr, 0, 0, 60, 20);
  button.SetFont(&font);
  button.SetText(u"ab");
  button.Draw(&canvas);
  // Centred: "ab" is 10 wide at x 25, 10 high at y 5, drawn over the normal fill.
  EXPECT_EQ(PixelToColorRef(target.pixel(25, 5)), testsupport::kCaptionColour);
  EXPECT_EQ(PixelToColorRef(target.pixel(24, 5)), testsupport::kButtonNormal);
  EXPECT_EQ(canvas.font().pixel_size(), DefaultFont().pixel_size());  // font restored
  button.SetVisible(false);
  EXPECT_EQ(button.Draw(&canvas), 0);
}

}  // namespace
