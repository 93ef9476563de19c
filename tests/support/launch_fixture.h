// A private home and the built elevated runner, for tests that start scripts and read what
// they print to one output file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/launcher.h"
#include "platform/win_error.h"
#include "tests/support/built_runner.h"
#include "tests/support/temp_home.h"

namespace testsupport {

class LaunchTest : public ::testing::Test {
 protected:
  LaunchTest() { UseBuiltRunner(); }

  std::filesystem::path Script(const std::string& name, const std::string& body) {
    const std::filesystem::path path = home_.root() / name;
    WriteScript(path, body);
    return path;
  }
  // Waits up to five seconds for the child a start answered `started` for: its exit code, or
  // 0x10000 + the start's error.
  static std::uint32_t RunToEnd(std::uint32_t started, platform::ChildProcess& child) {
    if (started != ERROR_SUCCESS) return 0x10000 + started;
    EXPECT_EQ(child.Wait(5000), platform::kWaitObject0);
    return child.ExitCode();
  }
  std::string Output() const { return ReadFileBytes(output_); }

  TempHome home_;
  std::filesystem::path output_ = home_.root() / "out.txt";
};

}  // namespace testsupport
