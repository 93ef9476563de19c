#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/known_folders.h"
#include "platform/private_files.h"

namespace platform {
namespace {

constexpr char kLockName[] = "/pelmor-setup.lock";

}  // namespace

InstanceLock::InstanceLock(const std::string& path) {
  if (path.empty()) return;
  int fd;
  do {
    // An flock lasts while any copy of the descriptor is open; close-on-exec keeps a program
    // started later from prolonging it.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // errno is read before close can change it.
    state_ = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
    close(fd);
    return;
  }
  fd_ = fd;
  state_ = State::Held;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);  // closing lets the lock go
}

std::string SetupLockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) return std::string(runtime) + kLockName;
  const std::string config = KnownFolderPath(KnownFolder::ConfigHome);
  if (config.empty() || config[0] != '/') return {};
  // Results are ignored because the folders may already exist; the check at the end decides.
  mkdir(config.c_str(), 0700);
  const std::string folder = config + "/pelmor-setup";
  mkdir(folder.c_str(), 0700);
  return IsPrivateFolder(folder) ? folder + kLockName : std::string();
}

}  // namespace platform
