// The test dialog end to end under the headless backend: open, paint, click, drag, timers, a
// modal box from a worker thread, close; pixels checked at chosen points.
#include <gtest/gtest.h>

#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/support/window_test_dialog.h"

namespace {

using namespace platform;
using testsupport::DialogThread;
using testsupport::WindowTestDialog;

class HeadlessDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitWindowSystem(DisplayKind::Headless));
    headless::SetScreen(1920, 1080, 96);
    headless::UseManualClock();
  }
  void TearDown() override {
    headless::UseRealClock();
    ShutdownWindowSystem();
  }

  static COLORREF PixelAt(HWND hwnd, int x, int y) {
    const auto pixels = ReadWindowPixels(hwnd);
    return pixels ? PixelToColorRef(pixels->pixel(x, y)) : 0xFFFFFFFF;
  }
};

TEST_F(HeadlessDialog, OpensPaintsTakesClicksDragsTicksAndCloses) {
  WindowTestDialog dialog;
  DialogThread thread(&dialog);
  const HWND hwnd = thread.hwnd();
  ASSERT_TRUE(hwnd);
  ASSERT_TRUE(headless::WaitIdle(hwnd));

  // Centred on the 1920 by 1080 screen, and painted.
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect, (RECT{649, 337, 649 + 622, 337 + 405}));
  EXPECT_GE(dialog.paints.load(), 1);
  EXPECT_EQ(PixelAt(hwnd, 5, 5), testsupport::kBandColour);
  EXPECT_EQ(PixelAt(hwnd, 300, 200), testsupport::kBackColour);
  EXPECT_EQ(PixelAt(hwnd, 22, 345 + 2), testsupport::kButtonNormal);
  // The title's first glyph box (test font: 10 pixels high, 5 wide) starts at x 10.
  EXPECT_EQ(PixelAt(hwnd, 11, 20), 0xFFFFFFu);

  // Hover, then a click on the OK button and on the grouped item.
  headless::MouseMoveIn(hwnd, 60, 360);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  InvalidateRect(hwnd);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  EXPECT_EQ(PixelAt(hwnd, 22, 347), testsupport::kButtonHover);
  headless::ClickIn(hwnd, 60, 360);
  headless::ClickIn(hwnd, 150, 350);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  const auto commands = dialog.Commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], (std::pair<WPARAM, LPARAM>{1001, 0}));
  EXPECT_EQ(commands[1], (std::pair<WPARAM, LPARAM>{2000, 2003}));
  EXPECT_EQ(GetCapture(), nullptr);  // the release let the capture go

  // A press on empty skin moves the window with the pointer.
  headless::MouseDownIn(hwnd, 300, 200);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  headless::MouseMove(649 + 300 + 50, 337 + 200 + 30);
  headless::MouseUp(649 + 300 + 50, 337 + 200 + 30);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 699);
  EXPECT_EQ(rect.top, 367);
  EXPECT_EQ(dialog.move_ends.load(), 1);
  EXPECT_EQ(dialog.Commands().size(), 2u);

  // Timers: one tick per period, and a late loop gets one tick, not a burst.
  const int before = dialog.timer_ticks;
  headless::AdvanceClock(100);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  EXPECT_EQ(dialog.timer_ticks - before, 1);
  headless::AdvanceClock(1000);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  EXPECT_EQ(dialog.timer_ticks - before, 2);
  // Killed from another thread: no more ticks.
  std::thread([hwnd] { EXPECT_TRUE(KillTimer(hwnd, 7)); }).join();
  headless::AdvanceClock(1000);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  EXPECT_EQ(dialog.timer_ticks - before, 2);

  // The close button closes the dialog and ends its modal loop.
  const RECT close = *dialog.buttons[0]->GetCommonRect()->GetRect();
  headless::ClickIn(hwnd, close.left + 5, close.top + 5);
  EXPECT_TRUE(thread.Join());
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(HeadlessDialog, ModalBoxFromAWorkerThreadClosesFromItsButtonWithoutDeadlock) {
  WindowTestDialog main;
  DialogThread main_thread(&main);
  ASSERT_TRUE(main_thread.hwnd());

  // The box runs its own modal loop on a worker, with a repaint thread that takes the
  // painting lock every 5 ms; its close button sends WM_CLOSE, which joins that thread.
  WindowTestDialog box(480, 225);
  box.StartRepaintThread();
  DialogThread worker(&box, main_thread.hwnd());
  const HWND hbox = worker.hwnd();
  ASSERT_TRUE(hbox);
  ASSERT_TRUE(headless::WaitIdle(hbox));
  EXPECT_FALSE(IsWindowEnabled(main_thread.hwnd()));

  // The main dialog's thread keeps running while the box is up.
  headless::AdvanceClock(100);
  ASSERT_TRUE(headless::WaitIdle(main_thread.hwnd()));
  EXPECT_EQ(main.timer_ticks.load(), 1);

  for (int i = 0; i < 20; ++i) {  // presses that race the repaint thread
    headless::ClickIn(hbox, 60, 180);
  }
  const RECT close = *box.buttons[0]->GetCommonRect()->GetRect();
  headless::ClickIn(hbox, close.left + 5, close.top + 5);
  ASSERT_TRUE(worker.Join());
  EXPECT_TRUE(box.close_joined);
  EXPECT_EQ(box.commands_under_lock.load(), 0);
  EXPECT_EQ(box.Commands().size(), 21u);
  EXPECT_TRUE(IsWindowEnabled(main_thread.hwnd()));

  EndDialog(main_thread.hwnd(), 0);
  EXPECT_TRUE(main_thread.Join());
}

TEST_F(HeadlessDialog, AtHigherDpiTheWindowGrowsAndEveryPixelIsPainted) {
  headless::SetScreen(1920, 1080, 144);
  WindowTestDialog dialog(480, 225);
  DialogThread thread(&dialog);
  ASSERT_TRUE(thread.hwnd());
  ASSERT_TRUE(headless::WaitIdle(thread.hwnd()));
  RECT rect{};
  GetWindowRect(thread.hwnd(), &rect);
  EXPECT_EQ(rect.right - rect.left, 720);
  EXPECT_EQ(rect.bottom - rect.top, 337);
  EXPECT_EQ(rect.left, (1920 - 720) / 2);
  // The 480 by 225 page fills the window, scaled by 1.5: the band reaches the right edge and
  // ends at 36 * 1.5, the page's background reaches the bottom-right corner.
  const auto pixels = ReadWindowPixels(thread.hwnd());
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width(), 720);
  EXPECT_EQ(pixels->height(), 337);
  EXPECT_EQ(PixelToColorRef(pixels->pixel(719, 5)), testsupport::kBandColour);
  EXPECT_EQ(PixelToColorRef(pixels->pixel(719, 52)), testsupport::kBandColour);
  EXPECT_EQ(PixelToColorRef(pixels->pixel(719, 55)), testsupport::kBackColour);
  EXPECT_EQ(PixelToColorRef(pixels->pixel(719, 336)), testsupport::kBackColour);
  EndDialog(thread.hwnd(), 0);
  EXPECT_TRUE(thread.Join());
}

}  // namespace
