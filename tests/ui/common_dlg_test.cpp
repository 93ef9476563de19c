/*
 * Drives a dialog through the headless window system and checks how the base class handles
 * commands, presses and its own placement. Messages pass from the window to the dialog object,
 * whose overrides record them or answer as the test asks. Simulated mouse input is followed by a
 * wait until the window is idle, and only then are capture or position read.
 */
#include "ui/common_dlg.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/support/window_test_dialog.h"

namespace {

using namespace platform;

class Recorder : public CommonDlg {
 public:
  // The answer to a press decides what follows: non-zero means a control took it and the mouse is
  // captured, 0 lets the press drag the window.
  INT_PTR OnMessage(UINT message, WPARAM, LPARAM) override {
    if (message == WM_LBUTTONDOWN) return take_press;
    return 0;
  }
  // Notes that this hook runs before m_hWnd is set, so an override cannot use the handle yet.
  void OnCreate() override { created_before_init = m_hWnd == nullptr; }
  INT_PTR OnCommand(WPARAM wparam, LPARAM) override {
    commands.push_back(wparam);
    return 1;
  }
  INT_PTR take_press = 0;
  bool created_before_init = false;
  std::vector<WPARAM> commands;
};

class Pump : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitWindowSystem(DisplayKind::Headless));
    headless::SetScreen(1920, 1080, 96);
  }
  void TearDown() override { ShutdownWindowSystem(); }
  // The dialog object receives the window's messages, so it has to outlive the window.
  HWND Open(CommonDlg& dialog, int width = 300, int height = 200) {
    WindowOptions options;
    options.width = width;
    options.height = height;
    // Tests destroy their dialogs before the objects go.
    const HWND hwnd = CreateDialog(options, testsupport::ForwardTo(&dialog));
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
  }
};

TEST_F(Pump, EndFlagsDecideWhetherOkAndCancelEndTheDialog) {
  Recorder ends;
  const HWND a = Open(ends);
  SendMessage(a, WM_COMMAND, IDOK, 0);
  SendMessage(a, WM_COMMAND, 1629, 0);
  // OK ended the dialog without reaching OnCommand; only the other id was passed on.
  EXPECT_EQ(ends.commands, (std::vector<WPARAM>{1629}));
  EXPECT_FALSE(IsWindowVisible(a));  // a modeless dialog that ends is hidden
  DestroyWindow(a);

  Recorder passes;
  // With no flags set, OK and cancel are ordinary commands and the window stays open.
  passes.m_nEndFlags = 0;
  const HWND b = Open(passes);
  SendMessage(b, WM_COMMAND, IDOK, 0);
  SendMessage(b, WM_COMMAND, IDCANCEL, 0);
  SendMessage(b, WM_CLOSE, 0, 0);  // becomes IDCANCEL, which reaches OnCommand too
  EXPECT_EQ(passes.commands, (std::vector<WPARAM>{IDOK, IDCANCEL, IDCANCEL}));
  EXPECT_TRUE(IsWindowVisible(b));
  DestroyWindow(b);
}

TEST_F(Pump, APressOnAControlCapturesAndOneOnEmptySkinMovesTheWindow) {
  Recorder dialog;
  const HWND hwnd = Open(dialog);
  RECT before{};
  GetWindowRect(hwnd, &before);
  dialog.take_press = 1;
  headless::MouseDownIn(hwnd, 10, 10);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  EXPECT_EQ(GetCapture(), hwnd);
  headless::MouseMove(before.left + 40, before.top + 40);  // captured: no move
  headless::MouseUpIn(hwnd, 40, 40);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  EXPECT_EQ(GetCapture(), nullptr);
  RECT after{};
  GetWindowRect(hwnd, &after);
  EXPECT_EQ(after, before);

  dialog.take_press = 0;
  headless::MouseDownIn(hwnd, 10, 10);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  // The pointer goes from 10,10 in the window 30 to the left and 25 down, and the window has to
  // follow by the same amounts with its size unchanged.
  headless::MouseMove(before.left + 10 - 30, before.top + 10 + 25);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  headless::MouseUp(before.left + 10 - 30, before.top + 10 + 25);
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  GetWindowRect(hwnd, &after);
  EXPECT_EQ(after.left, before.left - 30);
  EXPECT_EQ(after.top, before.top + 25);
  EXPECT_EQ(after.right - after.left, 300);
  DestroyWindow(hwnd);
}

TEST_F(Pump, InitCentresTheWindowAndScalesOnlyAFixedSize) {
  struct Case {
    int dpi;
    bool fixed;
    RECT expected;
  };
  // At 96 dpi, (1920 - 622) / 2 = 649 and (1080 - 405) / 2 = 337, rounded down. At 144 dpi the
  // size grows by half, to 933 by 607. Without the fixed size the window keeps the 300 by 200 it
  // was opened with, whatever the dpi.
  const Case cases[] = {
      {96, true, {649, 337, 649 + 622, 337 + 405}},
      {144,
       true,
       {(1920 - 933) / 2, (1080 - 607) / 2, (1920 - 933) / 2 + 933, (1080 - 607) / 2 + 607}},
      {120,
       false,
       {(1920 - 300) / 2, (1080 - 200) / 2, (1920 - 300) / 2 + 300, (1080 - 200) / 2 + 200}},
  };
  for (const Case& c : cases) {
    // Set before opening, because the dialog scales and centres itself while it is being created.
    headless::SetScreen(1920, 1080, c.dpi);
    Recorder dialog;
    dialog.m_bFixedSize = c.fixed;
    dialog.m_nWidth = 622;
    dialog.m_nHeight = 405;
    const HWND hwnd = Open(dialog);
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect, c.expected) << c.dpi;
    EXPECT_EQ(dialog.m_hWnd, hwnd);
    EXPECT_TRUE(dialog.created_before_init);
    EXPECT_EQ(dialog.GetDpiX(), c.dpi);
    DestroyWindow(hwnd);
  }
  // This dialog has no window and uses the screen's dpi, still 120 from the last case: 225 * 120 /
  // 96 = 281, rounded down.
  EXPECT_EQ(Recorder().ScaleByDpi(225), 225 * 120 / 96);
}

}  // namespace
