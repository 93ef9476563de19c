// A 622 by 405 skinned test dialog on the dialog base: a title band, two buttons, a grouped
// button and a close button, all windowless, painted with the fixed-advance test font. The
// window-system suites drive it under the headless backend and under Xvfb.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/canvas/font.h"
#include "tests/support/wait_until.h"
#include "ui/button_ctrl_ex.h"
#include "ui/common_dlg.h"

namespace testsupport {

inline constexpr COLORREF kBandColour = 0xB5474A;  // COLORREF
inline constexpr COLORREF kBackColour = 0xFFFFFF;
inline constexpr COLORREF kButtonNormal = 0x00AA00;
inline constexpr COLORREF kButtonHover = 0x00CCFF;
inline constexpr COLORREF kButtonPressed = 0x0000AA;
inline constexpr COLORREF kCaptionColour = 0x101010;

// The skinned button's press/move/release protocol, painted as a block of its state colour
// with its caption.
class TestButton : public ButtonCtrlEx {
 public:
  using ButtonCtrlEx::ButtonCtrlEx;
  int Draw(HDC hdc) override;
};

class WindowTestDialog : public CommonDlg {
 public:
  WindowTestDialog(int width = 622, int height = 405);
  ~WindowTestDialog() override;

  int OnInitDialog(HWND hwnd) override;
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  INT_PTR OnCommand(WPARAM wparam, LPARAM lparam) override;
  void OnPaint() override;

  // A thread that repaints every 5 ms under the painting lock until the dialog closes, started
  // once the dialog has built its controls (as the skinned boxes start theirs).
  void StartRepaintThread();

  std::vector<std::pair<WPARAM, LPARAM>> Commands();
  std::atomic<int> timer_ticks{0};
  std::atomic<int> move_ends{0};
  std::atomic<int> paints{0};
  std::atomic<int> composition_changes{0};
  std::atomic<int> presses{0};
  std::atomic<bool> close_joined{false};
  // Commands that arrived while the calling thread held the painting lock (must stay 0).
  std::atomic<int> commands_under_lock{0};

  std::vector<std::unique_ptr<TestButton>> buttons;  // interactive and drawn, in order

 private:
  int OnClose();

  platform::Font font_{platform::FontSpec{platform::kTestFontFace, -10, 400, false}};
  bool button_down_ = false;
  std::mutex commands_mutex_;
  std::vector<std::pair<WPARAM, LPARAM>> commands_;
  bool repaint_wanted_ = false;  // set before the dialog starts
  std::thread repaint_;
  std::atomic<bool> closing_{false};
};

// The procedure that forwards to a dialog object.
platform::WindowProc ForwardTo(CommonDlg* dialog);

// Runs the dialog modally on a thread of its own; `hwnd` is ready once the dialog is shown
// and has been painted once.
class DialogThread {
 public:
  explicit DialogThread(CommonDlg* dialog, HWND owner = nullptr);
  ~DialogThread();
  HWND hwnd() const { return hwnd_; }
  // Waits for DialogBox to return (bounded); false on time-out.
  bool Join(std::chrono::milliseconds timeout = kEventBound);

 private:
  std::thread thread_;
  std::promise<HWND> ready_;
  std::promise<void> done_;
  std::future<void> finished_;
  HWND hwnd_ = nullptr;
};

}  // namespace testsupport
