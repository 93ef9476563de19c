// The headless display: windows live in memory only. Tests drive it: they inject the mouse
// and keys, move a manual clock, and read what a window shows (ReadWindowPixels).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/window/types.h"

namespace platform::headless {

// Screen size and DPI of the in-memory display (1920 by 1080 at 96 DPI by default).
void SetScreen(int width, int height, int dpi);
// Switches the compositor on or off and sends WM_DWMCOMPOSITIONCHANGED to every window.
void SetComposition(bool enabled);

// Timers follow a manual clock that only AdvanceClock moves, from `start`; UseRealClock goes
// back to the system tick count.
void UseManualClock(std::uint32_t start = 1000);
void AdvanceClock(std::uint32_t ms);
void UseRealClock();

// The pointer, in screen coordinates; it goes to the topmost visible window under it (or to
// the window holding the capture).
void MouseMove(int screen_x, int screen_y);
void MouseDown(int screen_x, int screen_y);
void MouseUp(int screen_x, int screen_y);
// The same in the client coordinates of `hwnd`.
void MouseMoveIn(HWND hwnd, int x, int y);
void MouseDownIn(HWND hwnd, int x, int y);
void MouseUpIn(HWND hwnd, int x, int y);
void ClickIn(HWND hwnd, int x, int y);
void MiddleClickIn(HWND hwnd, int x, int y);
// `delta` in WHEEL_DELTA units per notch, positive away from the user.
void WheelIn(HWND hwnd, int x, int y, int delta);
// A key (VK_ code, with MK_SHIFT / MK_CONTROL held) and text the input method committed, as the
// display hands them to the top-level window `hwnd` lies in: they reach its focused child.
void KeyPress(HWND hwnd, WPARAM key, WPARAM modifiers = 0);
void TypeText(HWND hwnd, std::u16string_view text);
// What GetClipboardText answers; nothing by default.
void SetClipboardText(std::optional<std::u16string> text);
// What a window manager's close button does.
void RequestClose(HWND hwnd);

// Scripts for the message box and the folder chooser (message_box.h); they apply whatever
// display runs. A scripted message box still shows on its thread and is drawn once, then ends
// with the next scripted answer; without one it waits for its buttons.
void ScriptMessageBoxAnswer(int answer);
struct ShownMessageBox {
  std::u16string text;
  std::u16string caption;
  UINT type = 0;
  HWND owner = nullptr;            // the top-level it was modal for
  std::thread::id thread;          // where it ran
};
std::vector<ShownMessageBox> MessageBoxesShown();
void ClearMessageBoxScript();  // answers and record
// The next chooser answers with `answer` (nothing: cancelled) and runs no chooser.
void ScriptFolderAnswer(std::optional<std::u16string> answer);
struct FolderRequest {
  std::u16string title;
  std::u16string initial;
};
// The requests scripted answers went to.
std::vector<FolderRequest> FolderRequests();
void ClearFolderScript();

// The topmost visible window at a screen point, null when none.
HWND WindowAt(int screen_x, int screen_y);
// Waits until the window's thread has dispatched everything that was queued for it before
// the call, timers then due included (also from inside a nested modal loop); timers that fall
// due later do not hold it up. False when the window is gone or the time runs out.
bool WaitIdle(HWND hwnd, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace platform::headless
