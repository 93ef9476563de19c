// Desktop-wide services of the window system: the clipboard, stacking and activation, and the
// screen saver. Each answers "not done" where the display offers no counterpart.
#pragma once

#include <optional>
#include <string>

#include "platform/window/types.h"

namespace platform {

// The clipboard's text, or nothing when it holds none.
std::optional<std::u16string> GetClipboardText();

// Keeps the window above all others, without moving or sizing it.
bool SetTopmost(HWND hwnd);
// Brings the window to the front and gives it the input, as the task switcher does.
bool ActivateWindow(HWND hwnd);

// The screen saver's time-out in seconds; -1 when the display has none to tell.
int GetScreenSaverTimeout();
// 0 turns the screen saver off.
bool SetScreenSaverTimeout(int seconds);
// Ends a screen saver that runs; whether one ran.
bool EndScreenSaver();

}  // namespace platform
