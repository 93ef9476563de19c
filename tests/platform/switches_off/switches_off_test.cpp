// The switch reader of a release build: the environment cannot steer it. Built from the same
// source as the development reader, with the switches turned off.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/test_switches.h"

namespace {

using platform::TestSwitch;

TEST(ReleaseSwitches, EnvironmentIsNotRead) {
  EXPECT_FALSE(platform::TestSwitchesEnabled());
  for (TestSwitch which : {TestSwitch::Elevate, TestSwitch::Elevated, TestSwitch::SysRoot,
                           TestSwitch::WindowsVersion, TestSwitch::Display,
                           TestSwitch::ScreenshotDir, TestSwitch::DebugOutput}) {
    const char* name = platform::TestSwitchName(which);
    ASSERT_EQ(setenv(name, "1", 1), 0);
    EXPECT_FALSE(platform::ReadTestSwitch(which).has_value()) << name;
    unsetenv(name);
  }
}

// The switches are read in one place only: no other source of the program names one, so none
// can bypass the build's choice.
TEST(ReleaseSwitches, NoOtherSourceReadsThem) {
  namespace fs = std::filesystem;
  const fs::path source = PELMOR_SOURCE_DIR;
  for (const char* folder : {"platform", "foundation", "download", "ui", "installer", "archive",
                             "stats"}) {
    if (!fs::exists(source / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      if (entry.path().filename() == "test_switches.cpp") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_EQ(text.str().find("\"PELMOR_"), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
