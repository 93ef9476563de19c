// Helpers of the control, message-box, shadow and debug-window suites: solid bitmaps, pixel
// reads in COLORREF, a headless parent window that records its commands, and finding a window
// by its title.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "platform/window/window_state.h"
#include "tests/support/window_find.h"

namespace uitest {

inline platform::Bitmap Solid(int w, int h, COLORREF colour) {
  return platform::Bitmap(w, h, platform::PixelFormat::Rgb24, ColorRefToPixel(colour));
}

inline COLORREF At(const platform::Bitmap& b, int x, int y) {
  return PixelToColorRef(b.pixel(x, y));
}

// The fixed-advance test font: each character height/2 wide, a solid box one pixel narrower.
inline platform::FontSpec TestFont(int height) {
  return {platform::kTestFontFace, -height, FW_NORMAL, false};
}

// Starts the headless display for one test and stops it afterwards.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ShutdownWindowSystem();
    ASSERT_TRUE(platform::InitWindowSystem(platform::DisplayKind::Headless));
    platform::headless::SetScreen(1920, 1080, 96);
    platform::headless::SetComposition(false);
  }
  void TearDown() override { platform::ShutdownWindowSystem(); }
};

// A window on the calling thread that records every WM_COMMAND it gets.
class CommandSink {
 public:
  CommandSink() {
    platform::WindowOptions options;
    options.width = 300;
    options.height = 200;
    hwnd = platform::CreateWindow(
        options, [this](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
          if (message == WM_COMMAND) commands.emplace_back(wparam, lparam);
          return 0;
        });
  }
  ~CommandSink() { platform::DestroyWindow(hwnd); }
  HWND hwnd = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> commands;
};

using testsupport::WaitForWindow;

}  // namespace uitest
