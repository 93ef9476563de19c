#include "foundation/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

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

// Deletes everything inside the open folder; links are removed as entries, never followed.
void DeleteContents(DIR* dir) {
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    if (IsRealDirectoryAt(fd, entry->d_name)) {
      if (DirHandle inner = OpenDirAt(fd, entry->d_name)) DeleteContents(inner.get());
      ::unlinkat(fd, entry->d_name, AT_REMOVEDIR);
    } else {
      ::unlinkat(fd, entry->d_name, 0);
    }
  }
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
  const std::string native = platform::NativePath(folder);
  if (platform::IsProtectedFolder(native)) return false;
  const DirHandle dir = OpenDirAt(AT_FDCWD, native);
  if (!dir) return false;
  DeleteContents(dir.get());
  ::rmdir(native.c_str());  // a link put in its place meanwhile is no folder: rmdir fails
  return !Exists(native);
}

void RemoveFolderTree(const std::u16string& folder) { DeleteFolderTree(folder); }

void DeleteMatchingEntries(const std::u16string& folder, const std::u16string& subFolder,
                           const std::u16string& fragment) {
  const std::u16string parent = PathJoin(folder, subFolder);
  if (parent.empty()) return;
  std::vector<std::u16string> folders;
  ForEachEntry(platform::NativePath(parent), [&](int fd, const char* name) {
    const std::u16string wide = platform::Utf8ToUtf16(name);
    if (wide.find(fragment) == std::u16string::npos) return;
    if (IsRealDirectoryAt(fd, name)) folders.push_back(PathJoin(parent, wide));
    else ::unlinkat(fd, name, 0);
  });
  for (const std::u16string& inner : folders) {
    if (!inner.empty()) RemoveFolderTree(inner);
  }
  ::rmdir(platform::NativePath(parent).c_str());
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
