// Automatic screenshots for the demo and the tests: PELMOR_SCREENSHOT_DIR/<name>.png holds
// what the window showed last, where <name> is the window's title (letters, digits, '-' and
// '_' kept) or "window-<n>".
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/test_switches.h"
#include "platform/utf.h"
#include "platform/window/window_state.h"

namespace platform::window {
namespace {

constexpr std::uint32_t kMinInterval = 200;  // ms between throttled shots of one window

std::string ShotName(Window& window) {
  std::u16string title;
  {
    std::lock_guard lock(window.mutex);
    title = window.title;
  }
  std::string name;
  for (char c : Utf16ToUtf8(title, "_")) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    name += keep ? c : '_';
  }
  if (name.empty())
    name = "window-" + std::to_string(reinterpret_cast<std::uintptr_t>(window.handle) & 0xFFFF);
  return name;
}

}  // namespace

void AutoScreenshot(Window& window, AutoShot when) {
  const std::string dir = ReadTestSwitch(TestSwitch::ScreenshotDir).value_or("");
  if (dir.empty()) return;
  const std::uint32_t now = GetTickCount();
  if (when == AutoShot::Throttled && window.last_shot != 0 && now - window.last_shot < kMinInterval)
    return;
  window.last_shot = now == 0 ? 1 : now;
  SaveWindowScreenshot(window.handle, dir + "/" + ShotName(window) + ".png");
}

}  // namespace platform::window
