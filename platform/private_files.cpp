#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/known_folders.h"

namespace platform {

bool MakeFolders(const std::string& path, mode_t (*modeFor)(const std::string& folder)) {
  if (path.empty() || path[0] != '/') return false;
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (!folder.empty() && folder.back() != '/') {
      const mode_t mode = modeFor(folder);
      if (::mkdir(folder.c_str(), mode) == 0) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
          ::fchmod(fd, mode);
          ::close(fd);
        }
      }
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

mode_t FolderModeFor(const std::string& folder) {
  for (KnownFolder machineWide : {KnownFolder::ProgramFiles, KnownFolder::CommonPrograms}) {
    const std::string known = KnownFolderPath(machineWide);
    const bool inside = folder == known || folder.starts_with(known + "/");
    const bool holding = known.starts_with(folder + "/");
    if (inside || holding) return 0755;
  }
  return 0700;
}

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int OpenPrivateFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH))) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

bool OnlyOwnerMayChange(const struct stat& info, uid_t owner, bool nextFollows) {
  if (info.st_uid != 0 && info.st_uid != owner) return false;
  if (S_ISLNK(info.st_mode)) return true;
  if ((info.st_mode & S_IWGRP) && info.st_gid != 0) return false;
  if ((info.st_mode & S_IWOTH) &&
      !(S_ISDIR(info.st_mode) && nextFollows && (info.st_mode & S_ISVTX)))
    return false;
  return true;
}

int CreatePrivateFile(int folderFd, const std::string& name, int flags) {
  if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
      name == "." || name == "..") {
    errno = EINVAL;
    return -1;
  }
  // Truncated only once checked: a second name of another file must keep its bytes.
  const bool truncate = flags & O_TRUNC;
  const int open = (flags & ~O_TRUNC) | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd;
  do fd = ::openat(folderFd, name.c_str(), open, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      info.st_nlink != 1) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (truncate && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace platform
