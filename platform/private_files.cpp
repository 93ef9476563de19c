#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/known_folders.h"

namespace platform {
namespace {

std::string JoinName(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// How an entry breaks the rule that only root or `owner` can change it, whatever its type; null
// when it does not. `goesOn`: the chain goes on below it.
const char* OwnershipFault(const struct stat& info, uid_t owner, bool goesOn) {
  if (info.st_uid != 0 && info.st_uid != owner) return "belongs to another user";
  if ((info.st_mode & S_IWGRP) && info.st_gid != 0) return "may be written by its group";
  if ((info.st_mode & S_IWOTH) && !(S_ISDIR(info.st_mode) && goesOn && (info.st_mode & S_ISVTX)))
    return "may be written by every user";
  return nullptr;
}

// How an entry of a chain, as open, breaks the chain rule; null when it does not.
const char* ChainFault(const struct stat& info, uid_t owner, bool folder, bool goesOn) {
  if (S_ISLNK(info.st_mode)) return "is a link";
  if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
    return folder ? "is not a folder" : "is not a regular file";
  return OwnershipFault(info, owner, goesOn);
}

int Refuse(ChainCheck& check, std::string entry, std::string why, int error, int closeFd = -1) {
  if (closeFd >= 0) ::close(closeFd);
  check.entry = std::move(entry);
  check.why = std::move(why);
  check.error = error;
  errno = error;
  return -1;
}

int CannotOpen(ChainCheck& check, std::string entry, int error, int closeFd) {
  return Refuse(check, std::move(entry), error == ELOOP ? "is a link" : std::string("cannot be opened: ") + std::strerror(error),
                error, closeFd);
}

}  // namespace

bool MakeFolders(const std::string& path, mode_t (*modeFor)(const std::string& folder)) {
  if (path.empty() || path[0] != '/') return false;
  // For "/a/b" the passes see "/a" and then "/a/b", where find gives npos and substr takes the
  // whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    // A doubled or trailing slash gives a piece ending in '/', a folder already visited.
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
  // A failed mkdir is not an error by itself, as the folder may exist; this last look decides.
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
  // A link's own mode means nothing: only who owns it counts.
  if (S_ISLNK(info.st_mode)) return info.st_uid == 0 || info.st_uid == owner;
  return OwnershipFault(info, owner, nextFollows) == nullptr;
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

int OpenTrustedFolder(const std::string& folder, uid_t owner, ChainEnd end, ChainCheck& check) {
  check = {};
  if (folder.empty() || folder[0] != '/') return Refuse(check, folder, "is not an absolute path", EINVAL);
  std::vector<std::string> names;
  for (std::size_t at = 1; at <= folder.size();) {
    const std::size_t slash = std::min(folder.find('/', at), folder.size());
    std::string name = folder.substr(at, slash - at);
    if (name == "." || name == "..") return Refuse(check, folder, "names . or ..", EINVAL);
    if (!name.empty()) names.push_back(std::move(name));
    at = slash + 1;
  }
  std::string path = "/";
  int fd = ::open("/", O_PATH | O_CLOEXEC);
  if (fd < 0) return CannotOpen(check, path, errno, -1);
  for (std::size_t i = 0;; ++i) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return CannotOpen(check, path, errno, fd);
    // What fails even with more of the chain below (an O_PATH open of a link opens the link).
    if (const char* why = ChainFault(info, owner, true, true)) return Refuse(check, path, why, EPERM, fd);
    int next = -1;
    if (i < names.size()) {
      next = ::openat(fd, names[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && !(errno == ENOENT && end == ChainEnd::NearestExisting))
        return CannotOpen(check, JoinName(path, names[i]), errno, fd);
    }
    const bool goesOn = next >= 0 || end == ChainEnd::FolderAboveFile;
    if (const char* why = ChainFault(info, owner, true, goesOn)) {
      if (next >= 0) ::close(next);
      return Refuse(check, path, why, EPERM, fd);
    }
    if (next < 0) return fd;  // the end, or the nearest folder that exists
    ::close(fd);
    fd = next;
    path = JoinName(path, names[i]);
  }
}

int OpenTrustedFileAt(int folderFd, const std::string& folder, const std::string& name, uid_t owner,
                      ChainCheck& check) {
  check = {};
  const std::string path = JoinName(folder, name);
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Refuse(check, path, "is not a single name", EINVAL);
  int fd;
  do fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return CannotOpen(check, path, errno, -1);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return CannotOpen(check, path, errno, fd);
  if (const char* why = ChainFault(info, owner, false, false)) return Refuse(check, path, why, EPERM, fd);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace platform
