// Finding a window by its title, as a test waits for a box another thread opens.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/window/window.h"
#include "platform/window/window_state.h"
#include "tests/support/wait_until.h"

namespace testsupport {

// The visible window titled `title`, waiting for it up to the event bound; null when none.
inline HWND WaitForWindow(const std::u16string& title) {
  const auto until = std::chrono::steady_clock::now() + kEventBound;
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& window : platform::window::AllWindows()) {
      if (platform::GetWindowText(window->handle) == title &&
          platform::IsWindowVisible(window->handle)) {
        return window->handle;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return nullptr;
}

}  // namespace testsupport
