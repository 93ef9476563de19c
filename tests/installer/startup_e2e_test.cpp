// Runs the built setup with a private HOME and checks the log it leaves.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

extern char** environ;

namespace {

const std::string kHeader = "\r\n\r\n" + std::string(40, '-') + "\r\n00:00:00 : Init Log OK.\r\n";
const std::string kStartLines = "00:00:00 : Setup Init. Version 1.0.6.0\r\n00:00:00 : System Mode : x64\r\n";

// The exit code of the setup started with `args`, or -1; a run that has not ended within
// 30 seconds is killed and counts as -1.
int RunSetup(std::vector<std::string> args) {
  std::string program = PELMOR_BINARY_DIR "/installer/pelmor-setup";
  std::vector<char*> argv = {program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t done;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  if (done != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class StartupTest : public ::testing::Test {
 protected:
  std::string Log() const {
    return testsupport::ReadFileBytes(home_.home() / "Documents/Pelmor/Pelmor12/Log/install.log");
  }
  testsupport::TempHome home_;
  testsupport::ScopedEnv display_{"PELMOR_DISPLAY", "headless"};  // for the debug window
};

TEST_F(StartupTest, WritesHeaderAndStartLinesAndExitsZero) {
  ASSERT_EQ(RunSetup({}), 0);
  EXPECT_EQ(Log(), kHeader + kStartLines);
  // A second run appends its own header; arguments change nothing.
  ASSERT_EQ(RunSetup({"/S", "--anything", "x"}), 0);
  EXPECT_EQ(Log(), kHeader + kStartLines + kHeader + kStartLines);
}

TEST_F(StartupTest, TestModeLineWhenTheDebugIniAsks) {
  testsupport::WriteFileBytes(home_.home() / "Documents/LumDebugConfig.ini",
                              "[root]\r\nsetup_test_mode=1\r\nshow_info_view=1\r\n");
  ASSERT_EQ(RunSetup({}), 0);
  EXPECT_EQ(Log(), kHeader + kStartLines + "00:00:00 : Test Mode : true\r\n\r\n");
}

TEST_F(StartupTest, OtherValuesLeaveTestModeOff) {
  testsupport::WriteFileBytes(home_.home() / "Documents/LumDebugConfig.ini", "[root]\nsetup_test_mode=2\n");
  ASSERT_EQ(RunSetup({}), 0);
  EXPECT_EQ(Log(), kHeader + kStartLines);
}

}  // namespace
