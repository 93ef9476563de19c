// The service stand-in as a process, as the demo runs it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>

#include "tests/support/temp_home.h"
#include "tests/support/test_ca.h"
#include "tests/tools/stand_in_process.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

const std::string kTool = std::string(PELMOR_BINARY_DIR) + "/tools/service-server/service-server";

// Unusable arguments end with code 2, before anything is served. If the tool took a bad list and
// began to serve, RunProgram would kill it at its time limit and return -1, so the case fails
// instead of hanging.
TEST(ServiceServerToolTest, Arguments) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"--help"}, 0},
      {{}, 2},
      {{"--stats"}, 2},
      {{"--stats", "127.0.0.2,bogus"}, 2},
      {{"--api", "127.0.0.4"}, 2},
      {{"--stats", "127.0.0.2"}, 2},  // HTTPS without a certificate
      {{"--page", "/x=/no/such/file", "--web", "127.0.0.1,plain"}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(standin::RunProgram(kTool, c.args, {}), c.code) << c.args.size();
}

// Reads "service NAME URL" lines from the pipe until `count` came or `deadline` passed.
std::map<std::string, std::string> ReadServices(int fd, std::size_t count, std::chrono::steady_clock::time_point deadline) {
  std::map<std::string, std::string> services;
  std::string buffer;
  while (services.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop look at the deadline even when the tool prints
    // nothing.
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[512];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // Zero means the writing end is closed, as when the tool has exited; waiting longer would
    // bring no more lines.
    if (got <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
    std::size_t end;
    // One read may bring several lines or only part of one. Whole lines are taken off the front,
    // and an unfinished tail stays in the buffer for the next read.
    while ((end = buffer.find('\n')) != std::string::npos) {
      std::istringstream line(buffer.substr(0, end));
      buffer.erase(0, end + 1);
      std::string word, name, url;
      // Other output is skipped. A repeated name overwrites its entry and does not count twice.
      if (line >> word >> name >> url && word == "service") services[name] = url;
    }
  }
  return services;
}

TEST(ServiceServerToolTest, ServesUntilTerminated) {
  testsupport::TempHome home;
  testsupport::TestCa ca;
  std::string error;
  ASSERT_TRUE(ca.Make(home.root() / "ca", &error)) << error;
  const std::string log = (home.root() / "requests.log").string();
  const std::vector<std::string> args = {kTool,     "--cert", ca.CertFile(), "--key",       ca.KeyFile(), "--log", log,
                                         "--stats", "127.0.0.2", "--api",    "JPN=127.0.0.6,closed", "--web",
                                         "127.0.0.1,plain"};
  std::vector<char*> argv;
  // posix_spawn wants pointers to non-const char. They point into `args`, which therefore has to
  // outlive the call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  // Both ends close in the child when the tool starts, but the copy made on descriptor 1 does not
  // inherit that flag and stays open. The parent closes its own writing end after the spawn, or
  // the reader would never see the end of the output.
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  const auto services = ReadServices(out[0], 3, std::chrono::steady_clock::now() + std::chrono::seconds(20));
  ::close(out[0]);
  ASSERT_EQ(services.size(), 3u);
  // Only the part up to the colon is fixed; the port is whatever the tool printed.
  EXPECT_EQ(services.at("stats").rfind("https://127.0.0.2:", 0), 0u);
  EXPECT_EQ(services.at("web").rfind("http://127.0.0.1:", 0), 0u);
  // The first request is plain HTTP, the second a form post over HTTPS checked against the test's
  // own CA. The && makes a failure of either one show in the exit code.
  const std::string curl = "curl -s -o '" + (home.root() / "page").string() + "' '" + services.at("web") +
                           "/thankyou.htm?v=1' && curl -s --cacert '" + ca.CaFile() + "' -F index=x -F json_data={} '" +
                           services.at("stats") + "/api/common_json_post/?index=x' >'" +
                           (home.root() / "reply").string() + "'";
  EXPECT_EQ(std::system(curl.c_str()), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(home.root() / "reply"), R"({"result":{"res":true}})");
  EXPECT_NE(testsupport::ReadFileBytes(home.root() / "page").find("Thank you"), std::string::npos);

  ::kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    ::poll(nullptr, 0, 10);
  // Still running at the deadline: it is killed and reaped first, so that the failing test leaves
  // no process behind.
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "service-server outlived SIGTERM";
  }
  // The signal has to lead to an orderly exit with code 0; death by the signal itself would fail
  // here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string lines = testsupport::ReadFileBytes(log);
  EXPECT_NE(lines.find("web web GET /thankyou.htm?v=1\n"), std::string::npos) << lines;
  // The number in brackets is the length of the value: "x" is 1, "{}" is 2.
  EXPECT_NE(lines.find("stats stats POST /api/common_json_post/?index=x fields=index(1) json_data(2) \n"),
            std::string::npos)
      << lines;
}

}  // namespace
