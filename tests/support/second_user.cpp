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
#include <thread>

#include "platform/launcher.h"
#include "platform/win_error.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_until.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr char kSideVariable[] = "PELMOR_TEST_SECOND_USER_SIDE";
constexpr char kUserAdd[] = "/usr/sbin/useradd";
constexpr char kUserDel[] = "/usr/sbin/userdel";
constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr char kStandIn[] = PELMOR_BINARY_DIR "/tools/elevate-stand-in/pelmor-elevate-stand-in";
// useradd's and userdel's exit codes when another one holds the password files' lock.
constexpr int kLocked[] = {1, 10};
constexpr int kNameInUse = 9;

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

// Runs a program of root's to its end: its exit code (-1 when it could not start, 258 when it
// still ran at `timeout` and was ended), what it printed in `output` when one is given.
int RunWaiting(const std::vector<std::string>& argv, std::string* output, std::chrono::seconds timeout) {
  std::string folder = (fs::temp_directory_path() / "pelmor-tool-XXXXXX").string();
  if (output && !mkdtemp(folder.data())) return -1;
  const fs::path out = fs::path(folder) / "output";
  platform::LaunchRequest request;
  request.program = argv.at(0);
  request.args.assign(argv.begin() + 1, argv.end());
  if (output) request.outputFile = out.string();
  platform::ChildProcess child;
  int code = -1;
  if (platform::Launch(request, child) == ERROR_SUCCESS) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    if (child.Wait(static_cast<std::uint32_t>(ms)) == platform::kWaitObject0) {
      code = static_cast<int>(child.ExitCode());
    } else {
      child.End(platform::kEndWaitMs);
      code = static_cast<int>(WAIT_TIMEOUT);
    }
  }
  if (output) {
    *output = ReadFileBytes(out);
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  return code;
}

// Tests of other processes add and remove users at the same time: a run that found the
// password files locked is tried again.
int RunPasswordTool(const std::vector<std::string>& argv) {
  int code = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    code = RunWaiting(argv, nullptr, std::chrono::seconds(20));
    if (code != kLocked[0] && code != kLocked[1]) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return code;
}

}  // namespace

SecondUser::SecondUser(const std::filesystem::path& home) {
  if (::geteuid() != 0) {
    skipReason_ = "needs root, to add a second local user";
    return;
  }
  for (const char* tool : {kUserAdd, kUserDel, kSetpriv}) {
    if (::access(tool, X_OK) != 0) {
      skipReason_ = std::string("needs ") + tool;
      return;
    }
  }
  std::random_device random;
  for (int attempt = 0; attempt < 5 && !added_; ++attempt) {
    name_ = "pelmor-t" + std::to_string(::getpid() % 100000) + "-" + std::to_string(random() % 100000);
    const int code = RunPasswordTool({kUserAdd, "--no-create-home", "--home-dir", home.string(), "--shell",
                                      "/usr/sbin/nologin", "--user-group", name_});
    if (code == kNameInUse) continue;
    if (code != 0) {
      skipReason_ = "useradd failed with " + std::to_string(code);
      return;
    }
    added_ = true;
  }
  const passwd* entry = added_ ? ::getpwnam(name_.c_str()) : nullptr;
  if (!entry) {
    skipReason_ = added_ ? "the new user " + name_ + " is not found" : "useradd found no free name";
    return;
  }
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
  made_ = true;
}

SecondUser::~SecondUser() {
  if (!added_) return;
  RunPasswordTool({kUserDel, name_});
  if (::getgrnam(name_.c_str())) RunPasswordTool({"/usr/sbin/groupdel", name_});
}

int SecondUser::Run(const std::vector<std::string>& argv, std::string* output, std::chrono::seconds timeout) const {
  std::vector<std::string> command = {kSetpriv, "--reuid=" + std::to_string(uid_),
                                      "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  return RunWaiting(command, output, timeout);
}

int SecondUser::RunThisTest(const std::vector<std::string>& env, std::string& output) const {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> line{"/usr/bin/env", std::string(kSideVariable) + "=1", "TMPDIR=/tmp"};
  line.insert(line.end(), env.begin(), env.end());
  line.push_back(self);
  line.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
  return Run(line, &output, std::chrono::seconds(120));
}

void SecondUser::OpenWay(const std::filesystem::path& path) {
  for (std::filesystem::path at = path; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ::chmod(at.c_str(), (info.st_mode & 07777) | S_IXOTH);
    if (at == at.root_path()) break;
  }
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
  return user_.Run({path_.string(), "/usr/bin/id", "-u"}, &output) == 0 && output == "0\n";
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
