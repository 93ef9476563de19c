// The switches that exist for the tests and the demo. They are environment variables, read here
// and nowhere else, and only in a build made with the CMake option PELMOR_TEST_SWITCHES (on by
// default); a release build (-DPELMOR_TEST_SWITCHES=OFF) reads none of them, so its behaviour
// cannot be steered through its environment.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class TestSwitch {
  Elevate,         // PELMOR_ELEVATE: the elevation helper in place of pkexec
  Elevated,        // PELMOR_ELEVATED=1: simulated elevation
  SysRoot,         // PELMOR_SYSROOT: the folder that stands for "/" in machine-wide paths
  WindowsVersion,  // PELMOR_WINDOWS_VERSION=major.minor.build
  Display,         // PELMOR_DISPLAY=headless: the in-memory window system
  ScreenshotDir,   // PELMOR_SCREENSHOT_DIR: where windows are saved as PNG
  DebugOutput,     // PELMOR_DEBUG_OUTPUT: the dialog pump's debugger output on stderr
};

// True in a build that reads the switches.
bool TestSwitchesEnabled();

// The switch's value when it is set (possibly empty); nullopt when it is unset or the build
// reads no switches.
std::optional<std::string> ReadTestSwitch(TestSwitch which);

// The variable's name, for messages and for clearing it in a child's environment.
const char* TestSwitchName(TestSwitch which);

}  // namespace platform
