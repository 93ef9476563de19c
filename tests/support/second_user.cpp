#include "tests/support/second_user.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/launcher.h"

namespace testsupport {
namespace {

constexpr char kUserAdd[] = "/usr/sbin/useradd";
constexpr char kUserDel[] = "/usr/sbin/userdel";
constexpr char kSetPriv[] = "/usr/bin/setpriv";
// useradd's and userdel's exit codes when another one holds the password files' lock.
constexpr int kLocked[] = {1, 10};
constexpr int kNameInUse = 9;

int RunWaiting(const std::vector<std::string>& argv) {
  platform::LaunchRequest request;
  request.program = argv.at(0);
  request.args.assign(argv.begin() + 1, argv.end());
  platform::ChildProcess child;
  if (platform::Launch(request, child) != 0) return -1;
  if (child.Wait(20000) != platform::kWaitObject0) {
    child.Terminate();
    child.Wait();
    return -1;
  }
  return static_cast<int>(child.ExitCode());
}

// Tests of other processes add and remove users at the same time: a run that found the
// password files locked is tried again.
int RunPasswordTool(const std::vector<std::string>& argv) {
  int code = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    code = RunWaiting(argv);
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
  for (const char* tool : {kUserAdd, kUserDel, kSetPriv}) {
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
  if (added_) RunPasswordTool({kUserDel, name_});
}

int SecondUser::Run(const std::vector<std::string>& argv) const {
  std::vector<std::string> command = {kSetPriv, "--reuid=" + std::to_string(uid_),
                                      "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  return RunWaiting(command);
}

void SecondUser::OpenWay(const std::filesystem::path& path) {
  for (std::filesystem::path at = path; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ::chmod(at.c_str(), (info.st_mode & 07777) | S_IXOTH);
    if (at == at.root_path()) break;
  }
}

}  // namespace testsupport
