#include "tests/support/other_user.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

constexpr char kSetpriv[] = "/usr/bin/setpriv";

}  // namespace

std::string OtherUserUnavailable() {
  if (geteuid() != 0) return "needs root, to act as another local user";
  if (access(kSetpriv, X_OK) != 0) return "needs setpriv, to act as another local user";
  return {};
}

int RunShellAsOtherUser(const std::string& script) {
  const std::string uid = "--reuid=" + std::to_string(kOtherUser);
  const std::string gid = "--regid=" + std::to_string(kOtherUser);
  const std::string body = "umask 0\n" + script;
  std::vector<const char*> argv = {kSetpriv, uid.c_str(), gid.c_str(), "--clear-groups", "/bin/sh", "-c",
                                   body.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, kSetpriv, nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0) return -1;
  int status = 0;
  pid_t done;
  do done = waitpid(pid, &status, 0);
  while (done < 0 && errno == EINTR);
  return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
