#include "tests/support/second_user.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/launcher.h"
#include "platform/win_error.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_until.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr char kSideVariable[] = "PELMOR_TEST_SECOND_USER_SIDE";
constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr char kStandIn[] = PELMOR_BINARY_DIR "/tools/elevate-stand-in/pelmor-elevate-stand-in";

// The children of this process, from /proc.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFileBytes(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');  // the name may hold blanks and brackets
    if (close == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
      children.push_back(std::stoi(name));
  }
  return children;
}

// Runs a tool of root's to its end; its exit code, what it printed in `output`.
int RunTool(const std::string& program, const std::vector<std::string>& args, std::string& output,
            std::chrono::seconds timeout) {
  std::string folder = (fs::temp_directory_path() / "pelmor-tool-XXXXXX").string();
  if (!mkdtemp(folder.data())) return -1;
  const fs::path out = fs::path(folder) / "output";
  platform::ChildProcess child;
  const std::uint32_t started =
      platform::Launch({.program = program, .args = args, .outputFile = out.string()}, child);
  int code = static_cast<int>(0x10000 + started);
  if (started == ERROR_SUCCESS) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    if (child.Wait(static_cast<std::uint32_t>(ms)) == platform::kWaitObject0) {
      code = static_cast<int>(child.ExitCode());
    } else {
      child.End(platform::kEndWaitMs);
      code = static_cast<int>(WAIT_TIMEOUT);
    }
  }
  output = ReadFileBytes(out);
  std::error_code ec;
  fs::remove_all(folder, ec);
  return code;
}

}  // namespace

SecondUser::SecondUser() {
  if (geteuid() != 0) {
    whyNot_ = "needs root, to make a second user";
    return;
  }
  for (const char* tool : {"/usr/sbin/useradd", "/usr/sbin/userdel", kSetpriv}) {
    if (access(tool, X_OK) != 0) {
      whyNot_ = std::string("needs ") + tool;
      return;
    }
  }
  std::random_device random;
  name_ = "pelmor" + std::to_string(random() % 100000000u);
  std::string output;
  const int made = RunTool("/usr/sbin/useradd",
                           {"--system", "--user-group", "--no-create-home", "--home-dir",
                            "/nonexistent", "--shell", "/usr/sbin/nologin", name_},
                           output, std::chrono::seconds(60));
  const passwd* entry = made == 0 ? getpwnam(name_.c_str()) : nullptr;
  if (!entry) {
    whyNot_ = "useradd failed (" + std::to_string(made) + "): " + output;
    name_.clear();
    return;
  }
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
}

SecondUser::~SecondUser() {
  if (name_.empty()) return;
  std::string output;
  RunTool("/usr/sbin/userdel", {name_}, output, std::chrono::seconds(60));
  if (getgrnam(name_.c_str())) RunTool("/usr/sbin/groupdel", {name_}, output, std::chrono::seconds(60));
}

int SecondUser::Run(const std::string& program, const std::vector<std::string>& args,
                    std::string& output, std::chrono::seconds timeout) const {
  std::vector<std::string> line{"--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                                "--clear-groups", "--", program};
  line.insert(line.end(), args.begin(), args.end());
  return RunTool(kSetpriv, line, output, timeout);
}

int SecondUser::RunThisTest(const std::vector<std::string>& env, std::string& output) const {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> line{std::string(kSideVariable) + "=1", "TMPDIR=/tmp"};
  line.insert(line.end(), env.begin(), env.end());
  line.push_back(self);
  line.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
  return Run("/usr/bin/env", line, output, std::chrono::seconds(120));
}

bool IsSecondUserSide() {
  const char* side = std::getenv(kSideVariable);
  return side && std::string(side) == "1";
}

SetuidElevationHelper::SetuidElevationHelper(const SecondUser& user) : user_(user) {
  std::string pattern = (fs::temp_directory_path() / "pelmor-elevate-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return;
  folder_ = pattern;
  const fs::path copy = folder_ / "pkexec";
  std::error_code ec;
  fs::copy_file(kStandIn, copy, ec);
  // Made set-user-id only after its owner and group are set, which would clear the bit.
  if (ec || chown(folder_.c_str(), 0, user.gid()) != 0 || chmod(folder_.c_str(), 0750) != 0 ||
      chown(copy.c_str(), 0, user.gid()) != 0 || chmod(copy.c_str(), 04750) != 0)
    return;
  path_ = copy;
}

SetuidElevationHelper::~SetuidElevationHelper() {
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

bool SetuidElevationHelper::MakesRoot() const {
  if (path_.empty()) return false;
  std::string output;
  return user_.Run(path_.string(), {"/usr/bin/id", "-u"}, output) == 0 && output == "0\n";
}

ScopedSubreaper::ScopedSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

ScopedSubreaper::~ScopedSubreaper() {
  // Whatever outlived its test ends here.
  for (const pid_t child : Children()) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

bool ScopedSubreaper::WaitUntilNoChildLeft(std::chrono::milliseconds timeout) {
  const bool none = WaitUntil(
      [] {
        for (;;) {
          const pid_t done = waitpid(-1, nullptr, WNOHANG);
          if (done > 0) continue;
          return done < 0 && errno == ECHILD;
        }
      },
      timeout);
  return none;
}

}  // namespace testsupport
