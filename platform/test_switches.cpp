/*
 * Maps switches to environment variables and reads them at each call, without caching. A build
 * with PELMOR_TEST_SWITCHES set to 0 reports every switch as unset, whatever the environment
 * holds.
 */
#include "platform/test_switches.h"

#include <cstdlib>

#ifndef PELMOR_TEST_SWITCHES
#error "the build says whether the test switches are read (PELMOR_TEST_SWITCHES=0 or 1)"
#endif

namespace platform {

const char* TestSwitchName(TestSwitch which) {
  switch (which) {
    case TestSwitch::Elevate:
      return "PELMOR_ELEVATE";
    case TestSwitch::Elevated:
      return "PELMOR_ELEVATED";
    case TestSwitch::SysRoot:
      return "PELMOR_SYSROOT";
    case TestSwitch::WindowsVersion:
      return "PELMOR_WINDOWS_VERSION";
    case TestSwitch::Display:
      return "PELMOR_DISPLAY";
    case TestSwitch::ScreenshotDir:
      return "PELMOR_SCREENSHOT_DIR";
    case TestSwitch::DebugOutput:
      return "PELMOR_DEBUG_OUTPUT";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

bool TestSwitchesEnabled() { return PELMOR_TEST_SWITCHES != 0; }

std::optional<std::string> ReadTestSwitch(TestSwitch which) {
  if (!TestSwitchesEnabled()) return std::nullopt;
  const char* value = std::getenv(TestSwitchName(which));
  if (!value) return std::nullopt;
  // Copied because a later environment change may invalidate getenv's pointer; a variable set to
  // nothing gives an empty string, not nullopt.
  return std::string(value);
}

}  // namespace platform
