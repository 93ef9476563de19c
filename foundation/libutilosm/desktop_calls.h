// The library's calls on the desktop: stacking, window switching, the clipboard and the screen
// saver, through the window system's desktop services (platform/window/desktop.h). Each does
// nothing and reports so where the display offers no counterpart.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/window/types.h"

namespace libutilosm {

bool MakeTopmost(HWND window);
// Brings the window to the front as the task switcher does; false when the display cannot.
bool SwitchToWindow(HWND window);
// When the clipboard holds text: its UTF-8 form, at most size - 1 bytes and never half a
// character, terminated; true. False (the buffer untouched) when it holds none.
bool GetClipboardText(char* buffer, std::size_t size);
// The same copy, of the given clipboard contents.
bool CopyClipboardText(const std::optional<std::u16string>& text, char* buffer, std::size_t size);
// The first call reads the screen saver's time-out and keeps it. Set: the time-out becomes 0
// (1 when that worked, else 0). Clear: the kept time-out comes back (1 or 0), -1 when none was
// kept (the display has no time-out to tell).
int SetScreenSaverSuspended(bool suspend);
// Ends a running screen saver; whether one ran.
bool CloseScreenSaver();

}  // namespace libutilosm
