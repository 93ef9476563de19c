// First form: no display service is offered yet.
#include "platform/window/desktop.h"

namespace platform {

std::optional<std::u16string> GetClipboardText() { return std::nullopt; }
bool SetTopmost(HWND) { return false; }
bool ActivateWindow(HWND) { return false; }
int GetScreenSaverTimeout() { return -1; }
bool SetScreenSaverTimeout(int) { return false; }
bool EndScreenSaver() { return false; }

}  // namespace platform
