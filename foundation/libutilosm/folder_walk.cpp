// Walks of folder trees by descriptor: every folder is opened O_NOFOLLOW below the one before,
// so a link swapped in during the walk leads nowhere.
#include "foundation/libutilosm/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/libutilosm/file_ops.h"
#include "foundation/libutilosm/path_names.h"
#include "foundation/libutilosm/text_utils.h"
#include "platform/file_stream.h"

namespace libutilosm {
namespace {

// Owns one descriptor and closes it at the end of the scope. Copying is deleted because two owners
// would close the same number twice; a negative value stands for a failed open and is left alone.
struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The flags make the open fail on a link or a non-folder, so an entry that changed after the
// caller's fstatat is still refused.
int OpenFolderAt(int parent, const std::string& name) {
  return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in an open folder, "." and ".." left out; the descriptor stays the caller's.
bool Names(int folder, std::vector<std::string>& names) {
  // closedir also closes the descriptor it was given, so the stream gets a duplicate. Both share
  // one read position: a second listing of the same descriptor would begin where this one ended.
  const int copy = ::dup(folder);
  if (copy < 0) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(copy), ::closedir);
  // A failed fdopendir does not take the descriptor over, so the duplicate must be closed by hand.
  if (!dir) {
    ::close(copy);
    return false;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return true;
}

bool CopyBytes(int in, int out) {
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    // An interrupted read has delivered nothing, so it is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!platform::WriteAll(out, buffer, static_cast<std::size_t>(got))) return false;
  }
}

// A new random name beside an entry that takes the entry's place: short, so it fits wherever
// the final name (up to 255 bytes) does.
std::string TempName() { return std::string(".").append(NewUuidString()); }

// Copies the file `name` of `from` into `to` under the same name, replacing what is there
// (also a link, which is replaced, not followed) through a new file of a random name.
bool CopyFileAt(int from, int to, const std::string& name, mode_t mode) {
  const Fd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.fd < 0) return false;
  const std::string temp = TempName();
  const Fd out(::openat(to, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.fd < 0) return false;
  const bool copied = CopyBytes(in.fd, out.fd) && ::fchmod(out.fd, mode & 0777) == 0 &&
                      ::renameat(to, temp.c_str(), to, name.c_str()) == 0;
  if (!copied) ::unlinkat(to, temp.c_str(), 0);
  return copied;
}

bool CopyLinkAt(int from, int to, const std::string& name) {
  char target[4096];
  const ssize_t length = ::readlinkat(from, name.c_str(), target, sizeof target - 1);
  if (length < 0) return false;
  target[length] = '\0';
  const std::string temp = TempName();
  if (::symlinkat(target, to, temp.c_str()) != 0) return false;
  if (::renameat(to, temp.c_str(), to, name.c_str()) == 0) return true;
  ::unlinkat(to, temp.c_str(), 0);
  return false;
}

// Copies one open folder into another and calls itself for sub-folders. A failed entry only clears
// `ok`; the remaining entries are still copied.
bool CopyTree(int from, int to, bool noRecursion) {
  std::vector<std::string> names;
  if (!Names(from, names)) return false;
  bool ok = true;
  for (const std::string& name : names) {
    struct stat info;
    if (::fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
    } else if (S_ISDIR(info.st_mode)) {
      if (noRecursion) {
        ok = false;  // handed to the file copy, which cannot copy a folder
        continue;
      }
      // A folder that is already there is merged into. If a file or a link holds the name, opening
      // the target below fails instead.
      if (::mkdirat(to, name.c_str(), NewFolderMode()) != 0 && errno != EEXIST) {
        ok = false;
        continue;
      }
      const Fd inner(OpenFolderAt(from, name)), target(OpenFolderAt(to, name));
      // `ok` stands last on purpose: placed first, one earlier failure would short-circuit the
      // copy of every later entry.
      ok = inner.fd >= 0 && target.fd >= 0 && CopyTree(inner.fd, target.fd, noRecursion) && ok;
    } else if (S_ISLNK(info.st_mode)) {
      ok = CopyLinkAt(from, to, name) && ok;
    } else if (S_ISREG(info.st_mode)) {
      ok = CopyFileAt(from, to, name, info.st_mode) && ok;
    } else {
      ok = false;  // a device or a pipe is no file to copy
    }
  }
  return ok;
}

// Stops at the first entry that is not a folder. Links are not followed and count as files, even
// those to folders; an empty folder gives true.
bool TreeHoldsOnlyFolders(int folder) {
  std::vector<std::string> names;
  if (!Names(folder, names)) return false;
  for (const std::string& name : names) {
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
      return false;
    const Fd inner(OpenFolderAt(folder, name));
    if (inner.fd < 0 || !TreeHoldsOnlyFolders(inner.fd)) return false;
  }
  return true;
}

}  // namespace

mode_t NewFolderMode() { return ::geteuid() == 0 ? 0755 : 0700; }

bool CopyFileNoReplace(const std::string& from, const std::string& to) {
  const Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  // fstat on the open descriptor tests the very file that will be read, not whatever the path
  // names by then.
  if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // O_EXCL proves that the file is this call's own, so the unlink after a failure cannot remove
  // someone else's.
  const Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777));
  if (out.fd < 0) return false;
  // The umask may have cut the mode given to open: 0666 under umask 022 becomes 0644, and fchmod
  // restores 0666.
  if (CopyBytes(in.fd, out.fd) && ::fchmod(out.fd, info.st_mode & 0777) == 0) return true;
  ::unlink(to.c_str());
  return false;
}

int CopyFolder(const char* source, const char* target, bool noRecursion) {
  if (!source || !target || !*source || !*target) return 0;
  const std::string to = WithoutTrailingSlash(target);
  if (::mkdir(to.c_str(), NewFolderMode()) != 0 && errno != EEXIST) return 0;
  // The slash is removed because a path that ends in one makes the system resolve a final link in
  // spite of O_NOFOLLOW.
  const Fd from(OpenFolderAt(AT_FDCWD, WithoutTrailingSlash(source))), into(OpenFolderAt(AT_FDCWD, to));
  if (from.fd < 0 || into.fd < 0) return 0;
  return CopyTree(from.fd, into.fd, noRecursion) ? 1 : 0;
}

bool IsFolderTreeWithoutFiles(const char* folder) {
  if (!folder || !*folder) return false;
  const Fd top(OpenFolderAt(AT_FDCWD, WithoutTrailingSlash(folder)));
  // A folder that cannot be opened gives false, the same answer as one that holds files.
  return top.fd >= 0 && TreeHoldsOnlyFolders(top.fd);
}

}  // namespace libutilosm
