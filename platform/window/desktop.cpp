// The desktop services go to the display backend that runs (started on first use).
#include "platform/window/desktop.h"

#include "platform/window/window_state.h"

namespace platform {
namespace {

window::Backend* Display() {
  if (!window::CurrentBackend() && !InitWindowSystem()) return nullptr;
  return window::CurrentBackend();
}

// The top-level the window lies in; null when the window is gone.
std::shared_ptr<window::Window> TopLevel(HWND hwnd) {
  return window::RootOf(window::Lookup(hwnd));
}

}  // namespace

std::optional<std::u16string> GetClipboardText() {
  window::Backend* backend = Display();
  return backend ? backend->ClipboardText() : std::nullopt;
}

bool SetTopmost(HWND hwnd) {
  const auto window = TopLevel(hwnd);
  window::Backend* backend = window::CurrentBackend();
  return window && backend && backend->SetTopmost(*window);
}

bool ActivateWindow(HWND hwnd) {
  const auto window = TopLevel(hwnd);
  window::Backend* backend = window::CurrentBackend();
  return window && backend && backend->Activate(*window);
}

int GetScreenSaverTimeout() {
  window::Backend* backend = Display();
  return backend ? backend->ScreenSaverTimeout() : -1;
}

bool SetScreenSaverTimeout(int seconds) {
  window::Backend* backend = Display();
  return seconds >= 0 && backend && backend->SetScreenSaverTimeout(seconds);
}

bool EndScreenSaver() {
  window::Backend* backend = Display();
  return backend && backend->EndScreenSaver();
}

}  // namespace platform
