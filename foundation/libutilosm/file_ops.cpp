#include "foundation/libutilosm/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "foundation/folders.h"
#include "foundation/libutilosm/folder_walk.h"
#include "foundation/libutilosm/os_facts.h"
#include "foundation/libutilosm/text_utils.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/known_folders.h"
#include "platform/pending_file_ops.h"
#include "platform/utf.h"

namespace libutilosm {
namespace {

// Null becomes the empty text here, because building a std::string from a null pointer is
// undefined.
std::string Text(const char* path) { return path ? path : ""; }

// The path of a Utf8 form, or empty for text that is not valid UTF-8.
std::string Utf8Path(const char* path) {
  const std::string text = Text(path);
  return IsValidUtf8(text) ? text : std::string();
}

// lstat examines the entry itself, so a link whose target is gone still exists here, while CanOpen
// fails on the same path.
bool ExistsEntry(const std::string& path) {
  struct stat info;
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

// Opened as an existing file, which a folder is not.
bool CanOpen(const std::string& path) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool file = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  ::close(fd);
  return file;
}

bool IsFolder(std::string path) {
  if (path.empty()) return false;
  // The size test keeps "/" whole; cutting it would leave an empty path. stat follows links, so a
  // link to a folder counts as a folder.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// IsDirectory's test: no text of one character names a folder there, but "/", the root.
bool IsDirectoryText(const std::string& path) {
  return (path.size() > 1 || path == "/") && IsFolder(path);
}

bool MakeFolder(const std::string& path) {
  if (path.empty()) return false;
  if (::mkdir(path.c_str(), NewFolderMode()) == 0) return true;
  // EEXIST is also reported when a file holds the name, so only a real folder, or a link to one,
  // counts as made.
  return errno == EEXIST && IsFolder(path);
}

int MakeTree(const std::string& path) {
  if (path.empty() || platform::Utf8ToUtf16(path).size() > kMaxPathUnits) return 0;
  const char separator = path.find('/') != std::string::npos ? '/' : '\\';
  // Every "\" is a folder boundary to the system, as on Windows: "w\v" is the folder v inside w,
  // never a name holding "\".
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  int result = 0;
  for (std::size_t at = path.find(separator, 1); at != std::string::npos;
       at = path.find(separator, at + 1)) {
    result = MakeFolder(native.substr(0, at)) ? 1 : 0;
  }
  return result;
}

int DeleteContents(const std::string& folder, int mode) {
  static constexpr ContentRemoval kModes[] = {ContentRemoval::FilesAndFolders, ContentRemoval::FilesOnly,
                                              ContentRemoval::EmptyFoldersOnly};
  // Text that is not UTF-8 would reach the tree walk as another name (U+FFFD in its place).
  if (folder.empty() || !IsValidUtf8(folder) || mode < 0 || mode > 2) return 0;
  return ::DeleteFolderContents(platform::Utf8ToUtf16(folder), kModes[mode]) ? 1 : 0;
}

// The length of the UTF-8 character at `at` (1 for a stray byte).
std::size_t CharLength(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  while (at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Windows wildcards: "*" is any run of characters, "?" one character, and nothing else is
// special ("[" or "\" is itself); "*.*" is every name, and names match without regard to case.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t p = 0, n = 0, afterStar = kNoStar, starFrom = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      afterStar = ++p;
      starFrom = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharLength(name, n);
    } else if (p < pattern.size() && LowerAscii(pattern[p]) == LowerAscii(name[n])) {
      ++p;
      ++n;
    } else if (afterStar != kNoStar) {  // the last "*" takes one more character
      p = afterStar;
      starFrom += CharLength(name, starFrom);
      n = starFrom;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// `missing` is the result for a file that is not there, which lets the callers share this code
// although they report that case differently.
int Delete(const std::string& path, int missing) {
  if (path.empty()) return kNotDone;
  if (::unlink(path.c_str()) == 0) return kDoneNow;
  // ENOTDIR means that a part of the path is not a folder, so the file cannot exist there either.
  if (errno == ENOENT || errno == ENOTDIR) return missing;
  if (!IsNtPlatform()) return kNotDone;  // the older systems' wininit.ini has no counterpart
  platform::ScheduleAtRestart(path, {});
  WriteLog("Delete at restart : %s\n", LogSafe(path).c_str());
  return kScheduledAtRestart;
}

int Move(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return kNotDone;
  // Like MoveFile, a move never replaces a file now; that waits for the restart.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return kDoneNow;
  // ENOENT can also mean that the target's folder is missing. Only a missing source ends here; the
  // other case goes on to the restart list.
  if (errno == ENOENT && !ExistsEntry(from)) return kNotDone;
  // A rename cannot cross file systems (EXDEV). The source is unlinked only after the copy has
  // succeeded, so a failed copy loses nothing.
  if (errno == EXDEV && CopyFileNoReplace(from, to) && ::unlink(from.c_str()) == 0) return kDoneNow;
  if (!IsNtPlatform()) return kNotDone;
  platform::ScheduleAtRestart(from, to);
  WriteLog("Move at restart : %s -> %s\n", LogSafe(from).c_str(), LogSafe(to).c_str());
  return kScheduledAtRestart;
}

}  // namespace

bool FileExists(const char* path) { return ExistsEntry(Text(path)); }
bool FileExistsUtf8(const char* path) { return ExistsEntry(Utf8Path(path)); }
bool FileCanOpen(const char* path) { return CanOpen(Text(path)); }
bool FileCanOpenUtf8(const char* path) { return CanOpen(Utf8Path(path)); }

std::uint32_t GetFileAttributesUtf8(const char* path) {
  const std::string file = Utf8Path(path);
  struct stat info;
  if (file.empty() || ::lstat(file.c_str(), &info) != 0) return kInvalidAttributes;
  std::uint32_t attributes = 0;
  if (S_ISLNK(info.st_mode)) {
    attributes |= kAttributeReparsePoint;
    // The second stat follows the link, so a link to a folder reports both bits, 0x410, and a link
    // with no target only 0x400.
    struct stat target;
    if (::stat(file.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) attributes |= kAttributeDirectory;
  }
  if (S_ISDIR(info.st_mode)) attributes |= kAttributeDirectory;
  // Only the owner's write bit counts: a file of mode 0444 gives 0x1. Folders are never reported
  // as read-only.
  if (!S_ISDIR(info.st_mode) && !(info.st_mode & S_IWUSR)) attributes |= kAttributeReadOnly;
  // The normal bit stands alone: it is reported only when no other bit applies, as for a writable
  // regular file.
  return attributes ? attributes : kAttributeNormal;
}

int CreateFileUtf8(const char* path, std::uint32_t access, std::uint32_t disposition) {
  const std::string file = Utf8Path(path);
  if (file.empty()) return -1;
  const bool read = access & kGenericRead, write = access & kGenericWrite;
  // Access with neither bit set opens for reading, since POSIX has no such mode without O_PATH.
  int flags = (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case kOpenExisting: break;
    case kOpenAlways: flags |= O_CREAT; break;
    case kTruncateExisting: flags |= O_TRUNC; break;
    default: return -1;
  }
  // With O_NOFOLLOW the open fails when the last part of the path is a link, instead of writing to
  // its target.
  if (write || (flags & O_CREAT)) flags |= O_NOFOLLOW;
  int fd;
  // A signal can interrupt an open that blocks, so EINTR means try again rather than failure.
  do fd = ::open(file.c_str(), flags | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Unlike CreateDirectoryTolerantUtf8, this fails when the folder is already there, so true means
// that this call made it.
bool CreateDirectoryUtf8(const char* path) {
  const std::string folder = Utf8Path(path);
  return !folder.empty() && ::mkdir(folder.c_str(), NewFolderMode()) == 0;
}

std::FILE* OpenFileUtf8(const char* path, const char* mode) {
  const std::string file = Utf8Path(path);
  if (file.empty() || !mode) return nullptr;
  return platform::OpenFileStream(platform::Utf8ToUtf16(file), mode);
}

bool IsDirectory(const char* path) { return IsDirectoryText(Text(path)); }
bool IsDirectoryUtf8(const char* path) { return IsDirectoryText(Utf8Path(path)); }
bool CreateDirectoryTolerant(const char* path) { return MakeFolder(Text(path)); }
bool CreateDirectoryTolerantUtf8(const char* path) { return MakeFolder(Utf8Path(path)); }
int CreateDirectoryTree(const char* path) { return MakeTree(Text(path)); }
int CreateDirectoryTreeUtf8(const char* path) { return MakeTree(Utf8Path(path)); }

int CreateUniqueTempFolder(std::string& folder) {
  const std::string temp = platform::KnownFolderPath(platform::KnownFolder::Temp);
  if (temp.empty()) return 0;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%x", platform::GetTickCount());
  // mkdtemp overwrites the six X in place, so the pattern must be a writable string. A tick count
  // of 255 gives "ff-XXXXXX".
  std::string pattern = temp + "/" + prefix + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) return 0;  // new, unguessable, 0700
  folder = pattern + "/";
  return 1;
}

int DeleteFolderContents(const char* folder, int mode) { return DeleteContents(Text(folder), mode); }
int DeleteFolderContentsUtf8(const char* folder, int mode) { return DeleteContents(Utf8Path(folder), mode); }

void ListFiles(const char* pattern, std::vector<std::string>& list, bool fullPaths) {
  list.clear();
  const std::string text = Text(pattern);
  const std::size_t cut = text.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  const std::string wildcard = cut == std::string::npos ? text : text.substr(cut + 1);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!dir || wildcard.empty()) return;
  // Names arrive in the file system's own order, unsorted, and matching sub-folders are listed
  // too.
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MatchesPattern(wildcard, entry->d_name)) continue;
    list.push_back(fullPaths ? folder + std::string(name) : std::string(name));
  }
}

int DeleteOrSchedule(const char* path) { return Delete(Text(path), kNotDone); }
int DeleteOrSchedule(const std::u16string& path) {
  return Delete(platform::NativePath(path), kDoneNow);
}
int DeleteOrScheduleUtf8(const char* path) {
  const std::string file = Utf8Path(path);
  return file.empty() ? kNotDone : Delete(file, kDoneNow);
}

int MoveOrSchedule(const char* from, const char* to) { return Move(Text(from), Text(to)); }
int MoveOrSchedule(const std::u16string& from, const std::u16string& to) {
  return Move(platform::NativePath(from), platform::NativePath(to));
}
int MoveOrScheduleUtf8(const char* from, const char* to) { return Move(Utf8Path(from), Utf8Path(to)); }

bool WriteBufferToFile(const char* path, const void* data, std::size_t size) {
  const std::string file = Text(path);
  // Null data is accepted only with size 0, which leaves an empty file.
  if (file.empty() || (!data && size)) return false;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = platform::WriteAll(fd, data, size);
  // close comes first in the expression so that the descriptor is released even after a failed
  // write; its own result counts because some file systems report a write error only then.
  return ::close(fd) == 0 && written;
}

}  // namespace libutilosm
