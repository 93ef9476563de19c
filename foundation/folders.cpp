#include "foundation/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "platform/file_stream.h"
#include "platform/known_folders.h"
#include "platform/private_files.h"
#include "platform/utf.h"

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The stream of the folder `name` below `parent`; null when it is no folder or a link to one.
DirHandle OpenDirAt(int parent, std::string name) {
  // A trailing "/" would make the system resolve a link in the last place despite O_NOFOLLOW.
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (!dir) ::close(fd);
  return DirHandle(dir);
}

bool IsRealDirectoryAt(int parent, const char* name) {
  struct stat info;
  return ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Deletes what `what` names inside the open folder; links are removed as entries (files),
// never followed, and a folder of another file system (a mount inside the tree) is not entered.
void DeleteContents(DIR* dir, dev_t device, ContentRemoval what) {
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    if (IsRealDirectoryAt(fd, entry->d_name)) {
      DirHandle inner = OpenDirAt(fd, entry->d_name);
      struct stat info;
      if (!inner || ::fstat(::dirfd(inner.get()), &info) != 0 || info.st_dev != device) continue;
      DeleteContents(inner.get(), device, what);
      if (what != ContentRemoval::FilesOnly) ::unlinkat(fd, entry->d_name, AT_REMOVEDIR);
    } else if (what != ContentRemoval::EmptyFoldersOnly) {
      ::unlinkat(fd, entry->d_name, 0);
    }
  }
}

// Removes one entry of the open folder: a file or link as itself, a folder (of the same file
// system, never through a link) with everything in it.
void RemoveEntryAt(int fd, const char* name, dev_t device) {
  if (!IsRealDirectoryAt(fd, name)) {
    ::unlinkat(fd, name, 0);
    return;
  }
  DirHandle inner = OpenDirAt(fd, name);
  struct stat info;
  if (!inner || ::fstat(::dirfd(inner.get()), &info) != 0 || info.st_dev != device) return;
  DeleteContents(inner.get(), device, ContentRemoval::FilesAndFolders);
  ::unlinkat(fd, name, AT_REMOVEDIR);
}

// The owner's write permission on the open file or folder, when it lacks it.
void AddOwnerWrite(int fd) {
  struct stat info;
  if (::fstat(fd, &info) == 0 && !(info.st_mode & S_IWUSR)) {
    ::fchmod(fd, (info.st_mode & 07777) | S_IWUSR);
  }
}

// AddOwnerWrite for every regular file and folder below the open folder; links are passed
// over, never followed, and another file system is not entered.
void ClearReadOnlyContents(DIR* dir, dev_t device) {
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    struct stat info;
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_dev != device) continue;
    if (S_ISDIR(info.st_mode)) {
      DirHandle inner = OpenDirAt(fd, entry->d_name);
      if (!inner) continue;
      AddOwnerWrite(::dirfd(inner.get()));
      ClearReadOnlyContents(inner.get(), device);
    } else if (S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR)) {
      // Opened without following a link and without blocking on a special file.
      const int file = ::openat(fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (file < 0) continue;
      struct stat opened;
      if (::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_ino == info.st_ino) {
        AddOwnerWrite(file);
      }
      ::close(file);
    }
  }
}

// A folder reached from "/" one name at a time, following no link and never going up: its
// stream, and its parent's descriptor with its name there, through which it is removed.
struct ReachedFolder {
  DirHandle dir;
  int parent = -1;
  std::string name;
  dev_t device = 0;

  ReachedFolder() = default;
  ReachedFolder(const ReachedFolder&) = delete;
  ReachedFolder& operator=(const ReachedFolder&) = delete;
  ~ReachedFolder() {
    if (parent >= 0) ::close(parent);
  }
  // Removes the folder itself; fails when it is not empty.
  void Remove() const { ::unlinkat(parent, name.c_str(), AT_REMOVEDIR); }
};

// The names of a path, "" and "." left out.
std::vector<std::string> PathNames(const std::string& path) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(at, slash - at);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    at = slash + 1;
  }
  return names;
}

// The native form of a folder given to a tree walk, a relative one taken against the current
// folder; empty when it names no folder.
std::string AbsoluteNative(const std::u16string& folder) {
  const std::string native = platform::NativePath(folder);
  if (native.empty() || native[0] == '/') return native;
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + native : std::string();
}

constexpr int kMaxLinksOnTheWay = 40;  // the system's own limit

// The target of the link `name` in the open folder, when the link may be followed: the way to
// it so far is one that only root and this user can change, and so is the link.
bool TrustedLinkTarget(int fd, const std::string& name, bool wayTrusted, std::string& target) {
  struct stat info;
  if (!wayTrusted || ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(info.st_mode) || !platform::OnlyOwnerMayChange(info, ::geteuid(), false))
    return false;
  char buffer[4096];
  const ssize_t length = ::readlinkat(fd, name.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return false;
  target.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

// Walks from "/" to the folder holding the tree one name at a time. A link on the way (a home
// reached as /home -> /var/home) is followed only where every folder on the whole way, and the
// link, can be changed by nobody but root and this user; the tree itself is never a link.
bool ReachFolder(const std::string& path, ReachedFolder& out) {
  if (path.empty() || path[0] != '/') return false;
  const std::vector<std::string> names = PathNames(path);
  if (names.empty() || std::find(names.begin(), names.end(), "..") != names.end()) return false;
  std::deque<std::string> way(names.begin(), names.end() - 1);
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info;
  bool trusted =
      fd >= 0 && ::fstat(fd, &info) == 0 && platform::OnlyOwnerMayChange(info, ::geteuid(), true);
  int links = 0;
  while (fd >= 0 && !way.empty()) {
    const std::string name = std::move(way.front());
    way.pop_front();
    // ".." comes only from a link's target: every folder walked is a real one, so its parent is
    // the one walked before it.
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::string target;
    if (next < 0 && (errno == ELOOP || errno == ENOTDIR) && links < kMaxLinksOnTheWay &&
        TrustedLinkTarget(fd, name, trusted, target)) {
      ++links;
      const std::vector<std::string> inner = PathNames(target);
      way.insert(way.begin(), inner.begin(), inner.end());
      if (target[0] != '/') continue;
      next = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ::close(fd);
    fd = next;
    if (fd >= 0 && trusted)
      trusted = ::fstat(fd, &info) == 0 && platform::OnlyOwnerMayChange(info, ::geteuid(), true);
  }
  if (fd >= 0 && links > 0 && !trusted) {
    ::close(fd);
    return false;
  }
  if (fd < 0) return false;
  out.parent = fd;
  out.name = names.back();
  out.dir = OpenDirAt(fd, out.name);
  if (!out.dir || ::fstat(::dirfd(out.dir.get()), &info) != 0) return false;
  out.device = info.st_dev;
  return true;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

template <typename Visit>
bool ForEachEntry(const std::string& folder, Visit visit) {
  const DirHandle dir = OpenDirAt(AT_FDCWD, folder);
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    visit(::dirfd(dir.get()), entry->d_name);
  }
  return true;
}

void ListInto(const std::u16string& folder, const std::u16string& prefix, bool recursive,
              std::vector<std::u16string>& names) {
  ForEachEntry(platform::NativePath(folder), [&](int fd, const char* name) {
    const std::u16string wide = platform::Utf8ToUtf16(name);
    const std::u16string relative = prefix.empty() ? wide : PathJoin(prefix, wide);
    if (recursive && IsRealDirectoryAt(fd, name)) {
      const std::u16string inner = PathJoin(folder, wide);
      if (!inner.empty() && !relative.empty()) ListInto(inner, relative, recursive, names);
    }
    names.push_back(relative);
  });
}

}  // namespace

int CreateDirectories(const std::u16string& path) {
  if (path.empty() || path.size() > kMaxPathUnits) return 0;
  return platform::MakeFolders(platform::NativePath(path), platform::FolderModeFor) ? 1 : 0;
}

int CreateParentDirectories(const std::u16string& filePath) {
  const std::size_t slash = filePath.find_last_of(u'/');
  if (slash == std::u16string::npos || slash == 0) return 1;
  return CreateDirectories(filePath.substr(0, slash + 1));
}

bool DeleteFolderTree(const std::u16string& folder) {
  if (folder.empty()) return false;
  const std::string native = AbsoluteNative(folder);
  if (platform::IsProtectedFolder(native)) return false;
  ReachedFolder reached;
  if (!ReachFolder(native, reached)) return false;
  DeleteContents(reached.dir.get(), reached.device, ContentRemoval::FilesAndFolders);
  reached.Remove();  // a link put in its place meanwhile is no folder: the removal fails
  return !Exists(native);
}

bool DeleteFolderContents(const std::u16string& folder, ContentRemoval what) {
  if (folder.empty()) return false;
  const std::string native = AbsoluteNative(folder);
  if (platform::IsProtectedFolder(native)) return false;
  ReachedFolder reached;
  if (!ReachFolder(native, reached)) return false;
  DeleteContents(reached.dir.get(), reached.device, what);
  return true;
}

void RemoveFolderTree(const std::u16string& folder) { DeleteFolderTree(folder); }

void DeleteMatchingEntries(const std::u16string& folder, const std::u16string& subFolder,
                           const std::u16string& fragment) {
  // An empty fragment matches every name: the whole folder would go.
  if (fragment.empty()) return;
  const std::u16string parent = PathJoin(folder, subFolder);
  if (parent.empty()) return;
  const std::string native = AbsoluteNative(parent);
  if (platform::IsProtectedFolder(native)) return;
  ReachedFolder reached;
  if (!ReachFolder(native, reached)) return;
  const int fd = ::dirfd(reached.dir.get());
  while (const dirent* entry = ::readdir(reached.dir.get())) {
    const char* name = entry->d_name;
    if (IsDotOrDotDot(name) ||
        platform::Utf8ToUtf16(name).find(fragment) == std::u16string::npos)
      continue;
    RemoveEntryAt(fd, name, reached.device);
  }
  reached.Remove();
}

std::vector<std::u16string> DeleteFolderEntries(const std::u16string& folder,
                                                const std::vector<std::u16string>& names) {
  std::vector<std::u16string> left;
  if (folder.empty()) return left;
  const std::string native = AbsoluteNative(folder);
  ReachedFolder reached;
  if (!ReachFolder(native, reached)) {
    // Not reached by the tree rule: nothing in it is touched.
    for (const std::u16string& name : names) {
      if (Exists(platform::NativePath(PathJoin(folder, name)))) left.push_back(name);
    }
    return left;
  }
  const int fd = ::dirfd(reached.dir.get());
  for (const std::u16string& name : names) {
    // One name of the folder itself: nothing that leads out of it or back up.
    const std::string entry = platform::NativePath(name);  // empty for a NUL
    if (entry.empty() || entry == "." || entry == ".." || entry.find('/') != std::string::npos)
      continue;
    struct stat info;
    if (::fstatat(fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    RemoveEntryAt(fd, entry.c_str(), reached.device);
    if (::fstatat(fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) left.push_back(name);
  }
  // Emptied: the folder goes too, unless it is one that no deletion may take.
  if (!platform::IsProtectedFolder(native)) reached.Remove();
  return left;
}

void ClearReadOnlyTree(const std::u16string& folder) {
  if (folder.empty()) return;
  const std::string native = AbsoluteNative(folder);
  if (platform::IsProtectedFolder(native)) return;
  ReachedFolder reached;
  if (!ReachFolder(native, reached)) return;
  AddOwnerWrite(::dirfd(reached.dir.get()));
  ClearReadOnlyContents(reached.dir.get(), reached.device);
}

std::vector<std::u16string> ListFolderEntries(const std::u16string& folder, bool recursive) {
  std::vector<std::u16string> names;
  if (!folder.empty()) ListInto(folder, {}, recursive, names);
  return names;
}

int ListFilesRecursive(const std::u16string& folder, std::vector<std::u16string>& files) {
  std::vector<std::u16string> subFolders;
  const bool listed = ForEachEntry(platform::NativePath(folder), [&](int fd, const char* name) {
    const std::u16string path = PathJoin(folder, platform::Utf8ToUtf16(name));
    if (path.empty()) return;
    if (!IsRealDirectoryAt(fd, name)) files.push_back(path);
    else if (name[0] != '.') subFolders.push_back(path);
  });
  if (!listed) return -1;
  for (const std::u16string& sub : subFolders) ListFilesRecursive(sub + u"/", files);
  return 0;
}
