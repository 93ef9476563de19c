// The headless display: windows live in memory only. Tests drive it: they inject the mouse
// and keys, move a manual clock, and read what a window shows (ReadWindowPixels).
#pragma once

#include <chrono>
#include <cstdint>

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
void KeyPress(HWND hwnd, WPARAM key);
// What a window manager's close button does.
void RequestClose(HWND hwnd);

// The topmost visible window at a screen point, null when none.
HWND WindowAt(int screen_x, int screen_y);
// Waits until the window's thread has dispatched everything that was queued for it before
// the call, timers then due included (also from inside a nested modal loop); timers that fall
// due later do not hold it up. False when the window is gone or the time runs out.
bool WaitIdle(HWND hwnd, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace platform::headless
