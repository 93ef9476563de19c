// Desktop-wide services of the window system: the clipboard, stacking and activation, and the
// screen saver. Each answers "not done" where the display offers no counterpart. The headless
// display answers as an in-memory desktop: its clipboard is what tests set
// (headless::SetClipboardText), topmost and activation order its stacking, and its screen
// saver keeps a time-out (600 s at first) but never runs.
#pragma once

#include <optional>
#include <string>

#include "platform/window/types.h"

namespace platform {

// The clipboard's text, or nothing when it holds none. X11: the CLIPBOARD selection as
// UTF8_STRING, waiting at most two seconds for its owner's answer.
std::optional<std::u16string> GetClipboardText();

// Keeps the window above all others, without moving or sizing it (_NET_WM_STATE_ABOVE, also
// for a window not shown yet).
bool SetTopmost(HWND hwnd);
// Brings the window to the front and gives it the input, as the task switcher does; false when
// it is not shown.
bool ActivateWindow(HWND hwnd);

// The screen saver's time-out in seconds; -1 when the display has none to tell.
int GetScreenSaverTimeout();
// 0 turns the screen saver off; a negative time-out is refused.
bool SetScreenSaverTimeout(int seconds);
// Ends a screen saver that runs (and restarts its count); whether one ran, false when the
// display cannot tell (X11 without the MIT-SCREEN-SAVER extension).
bool EndScreenSaver();

}  // namespace platform
