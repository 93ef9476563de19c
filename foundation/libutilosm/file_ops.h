// The library's files and folders: tests, creation, copy, deletion, listing, and deletes and
// moves that fall back to the next restart. Narrow paths are UTF-8 with "/"; the Utf8 forms
// refuse text that is not valid UTF-8, as their wide conversion would. Nothing here follows a
// link it did not make: folders are walked by descriptor and files are created O_NOFOLLOW.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace libutilosm {

// Windows attribute bits, as GetFileAttributesUtf8 reports them.
inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;  // a symbolic link
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// CreateFileUtf8's access bits and creation dispositions.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kCreateNew = 1;
inline constexpr std::uint32_t kCreateAlways = 2;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kOpenAlways = 4;
inline constexpr std::uint32_t kTruncateExisting = 5;

// DeleteOrSchedule and MoveOrSchedule.
inline constexpr int kDoneNow = 0;
inline constexpr int kNotDone = 1;
inline constexpr int kScheduledAtRestart = 2;

// True when the entry (a link itself included) is there.
bool FileExists(const char* path);
bool FileExistsUtf8(const char* path);
// True when the file opens without asking for any access, as an existing file (a folder is
// none).
bool FileCanOpen(const char* path);
bool FileCanOpenUtf8(const char* path);
std::uint32_t GetFileAttributesUtf8(const char* path);
// A descriptor (close-on-exec; -1 on failure). New files are 0600; a write or a creation never
// goes through a link.
int CreateFileUtf8(const char* path, std::uint32_t access, std::uint32_t disposition);
bool CreateDirectoryUtf8(const char* path);
// platform::OpenFileStream's modes ("rb", "wt", ...); null on failure.
std::FILE* OpenFileUtf8(const char* path, const char* mode);

// False for a text of at most one character, but "/", the root folder; one trailing "/" is
// ignored.
bool IsDirectory(const char* path);
bool IsDirectoryUtf8(const char* path);
// Makes one folder; one that is already there counts as made.
bool CreateDirectoryTolerant(const char* path);
bool CreateDirectoryTolerantUtf8(const char* path);
// Makes every prefix that ends before a separator ("/", or "\" in a path without "/"), so the
// last part only when the path ends with one; to the system every "\" is a folder boundary, as
// on Windows (a prefix "a/b\c" is the folder c in a/b, which must exist). 0 for a path of more
// than 260 UTF-16 units; else the last folder's result (0 when there was none).
int CreateDirectoryTree(const char* path);
int CreateDirectoryTreeUtf8(const char* path);
// A new folder of its own (mkdtemp) in the private temporary folder, as "<path>/"; 0 when none
// could be made.
int CreateUniqueTempFolder(std::string& folder);

// Copies every entry of `source` into `target` (made when missing), files over files; a link
// is copied as a link. With `noRecursion` a sub-folder is not copied and counts as a failure.
// 0 when anything failed.
int CopyFolder(const char* source, const char* target, bool noRecursion);
// 0: deletes the files and folders below the folder; 1: only the files; 2: only the folders
// left empty. The folder itself stays. 1, or 0 when it cannot be listed, for an unknown mode,
// or for the folders no tree deletion may touch (HOME, the known folders, "/").
int DeleteFolderContents(const char* folder, int mode);
int DeleteFolderContentsUtf8(const char* folder, int mode);
// True when the tree below the folder holds nothing but folders; false also when a part of it
// cannot be read.
bool IsFolderTreeWithoutFiles(const char* folder);
// The names in the pattern's folder that match its last part (Windows wildcards, without regard
// to case; "*.*" is every name), or their paths when `fullPaths`.
void ListFiles(const char* pattern, std::vector<std::string>& list, bool fullPaths);

// 0 when deleted now; a file that is not there gives 1 here and 0 in the other forms; a file
// that cannot be deleted now goes to the restart list (platform/pending_file_ops.h) and
// gives 2.
int DeleteOrSchedule(const char* path);
int DeleteOrSchedule(const std::u16string& path);
int DeleteOrScheduleUtf8(const char* path);
// 0 when moved now (across file systems a file is copied, then deleted); an existing target or
// a move that fails goes to the restart list, replacing the target then, and gives 2; a
// missing source gives 1.
int MoveOrSchedule(const char* from, const char* to);
int MoveOrSchedule(const std::u16string& from, const std::u16string& to);
int MoveOrScheduleUtf8(const char* from, const char* to);

// Creates or empties the file (0600, never through a link) and writes the block; true when all
// of it was written.
bool WriteBufferToFile(const char* path, const void* data, std::size_t size);

}  // namespace libutilosm
