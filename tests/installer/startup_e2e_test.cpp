// Runs the built setup with a private HOME under the headless display and checks the log it
// leaves. The test switch PELMOR_TEST_CLOSE_AFTER_MS ends the dialog after its first paint.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

extern char** environ;

namespace {

std::string Quoted(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The log's first line is at 00:00:00 by its making; every later one at the time since then,
// which on a loaded machine may be a second or more.
const std::string kStamp = "\\d\\d:\\d\\d:\\d\\d : ";
const std::string kHeader = Quoted("\r\n\r\n" + std::string(40, '-') + "\r\n00:00:00 : Init Log OK.\r\n");
const std::string kStartLines = kStamp + "Setup Init\\. Version 1\\.0\\.6\\.0\r\n" + kStamp + "System Mode : x64\r\n";
// What the dialog's start writes on a machine that never had the product.
const std::string kDialogLines =
    kStamp + "Language is EN, id = 1033\r\n" +
    kStamp + "Read Setup Cfg Flag : -1, root\\(Pelmor 12 \\(x64\\)\\), key\\(cfg_flag\\)\\.\r\n\r\n" +
    kStamp + "Serial number is: [^*\r\n]{4}\\**\r\n" +
    kStamp + "Don't find install path for old version\\.\r\n\r\n" +
    kStamp + "Install type new\\.\r\n\r\n";
// What the dialog's background threads (token check, start report) may write before it ends.
const std::string kThreadLines = "(?:" + kStamp + "[^\r\n]*\r\n(?:\r\n)?)*";

// A started setup; its standard error comes through a pipe.
struct SetupRun {
  pid_t pid = -1;
  int errors = -1;
};

SetupRun StartSetup(std::vector<std::string> args) {
  std::string program = PELMOR_BINARY_DIR "/installer/pelmor-setup";
  std::vector<char*> argv = {program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  SetupRun setup;
  if (posix_spawn(&setup.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    setup.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  setup.errors = fds[0];
  return setup;
}

// The exit code, or -1; a run that has not ended within 30 seconds is killed and counts as -1.
int WaitSetup(SetupRun& setup) {
  if (setup.pid < 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t done;
  while ((done = waitpid(setup.pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    kill(setup.pid, SIGKILL);
    waitpid(setup.pid, nullptr, 0);
  }
  close(setup.errors);
  if (done != setup.pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int RunSetup(std::vector<std::string> args) {
  SetupRun setup = StartSetup(std::move(args));
  return WaitSetup(setup);
}

// Reads the setup's standard error until `text` has come (bounded).
bool WaitForOutput(const SetupRun& setup, const std::string& text) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{setup.errors, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(setup.errors, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
  }
  return false;
}

class StartupTest : public ::testing::Test {
 protected:
  std::string Log() const {
    return testsupport::ReadFileBytes(home_.home() / "Documents/Pelmor/Pelmor12/Log/install.log");
  }
  bool LogMatches(const std::string& pattern) const {
    return std::regex_match(Log(), std::regex(pattern));
  }
  testsupport::TempHome home_;
  testsupport::ScopedEnv display_{"PELMOR_DISPLAY", "headless"};
  testsupport::ScopedEnv language_{"LANG", "en_US.UTF-8"};
  testsupport::ScopedEnv all_{"LC_ALL", nullptr};
  testsupport::ScopedEnv messages_{"LC_MESSAGES", nullptr};
  testsupport::ScopedEnv close_{"PELMOR_TEST_CLOSE_AFTER_MS", "0"};
};

TEST_F(StartupTest, WritesHeaderStartAndDialogLinesAndExitsZero) {
  ASSERT_EQ(RunSetup({}), 0);
  const std::string run = kHeader + kStartLines + kDialogLines + kThreadLines;
  EXPECT_TRUE(LogMatches(run)) << Log();
  // A second run appends its own header; arguments change nothing.
  ASSERT_EQ(RunSetup({"/S", "--anything", "x"}), 0);
  EXPECT_TRUE(LogMatches(run + run)) << Log();
}

TEST_F(StartupTest, TestModeLineWhenTheDebugIniAsks) {
  testsupport::WriteFileBytes(home_.home() / "Documents/LumDebugConfig.ini",
                              "[root]\r\nsetup_test_mode=1\r\nshow_info_view=1\r\n");
  ASSERT_EQ(RunSetup({}), 0);
  EXPECT_TRUE(LogMatches(kHeader + kStartLines + kStamp + "Test Mode : true\r\n\r\n" +
                         kDialogLines + kThreadLines))
      << Log();
}

TEST_F(StartupTest, OtherValuesLeaveTestModeOff) {
  testsupport::WriteFileBytes(home_.home() / "Documents/LumDebugConfig.ini", "[root]\nsetup_test_mode=2\n");
  ASSERT_EQ(RunSetup({}), 0);
  EXPECT_TRUE(LogMatches(kHeader + kStartLines + kDialogLines + kThreadLines)) << Log();
}

TEST_F(StartupTest, ASecondSetupOfTheUserEndsAtOnceWhileTheFirstRuns) {
  close_.Set("60000");
  SetupRun first = StartSetup({});
  ASSERT_TRUE(WaitForOutput(first, "first paint "));
  // The second run logs why it ends and exits 0 without a dialog of its own.
  ASSERT_EQ(RunSetup({}), 0);
  const std::string log = Log();
  EXPECT_TRUE(std::regex_search(log, std::regex(kStartLines + kStamp + "Another setup is running: this one ends\\.\r\n\r\n")))
      << log;
  // However the first one ends, its lock goes with it.
  kill(first.pid, SIGKILL);
  WaitSetup(first);
  close_.Set("0");
  ASSERT_EQ(RunSetup({}), 0);
  EXPECT_TRUE(std::regex_search(Log(), std::regex(kHeader + kStartLines + kDialogLines + kThreadLines + "$")));
}

}  // namespace
