// The library's module paths, special folders and file data: sizes, positions and the version
// block of a Windows program file. Paths are UTF-8 with "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace libutilosm {

// The running program's path; 1 when it is known and the file is there, else 0 and empty.
int GetModulePath(std::string& path);
// The same without the test that the file is there.
int GetModulePathSimple(std::string& path);
// The program's folder with a trailing "/"; false when it is unknown.
bool GetExeFolder(std::string& folder);
bool GetExeFolderUtf8(std::string& folder);
// The program's path copied with its terminator into the buffer; 1, or 0 when it is unknown
// or does not fit (never cut).
int GetModulePathUtf8(char* buffer, std::size_t size);
// The Documents folder (made when missing) + "/" + `name` + "/"; false when it is unknown.
bool GetDocumentsSubfolder(const char* name, std::string& folder);
// This system has no short (8.3) names: the local application-data folder as it is.
bool GetLocalAppDataShortPath(std::string& path);

// "%d.%d.%d.%d" of the fixed version in a Windows program's version resource; false when the
// file is no such program or has no version block.
bool GetFileVersionText(const char* path, std::string& version);

// The size of an existing file; -1 when it does not open (and, for the 32-bit form, when the
// size does not fit).
std::int32_t GetFileSize32(const char* path);
std::int64_t GetFileSize64(const char* path);
std::int32_t GetFileSize32Utf8(const char* path);
std::int64_t GetFileSize64Utf8(const char* path);
// The position of an open descriptor from the start; -1 on failure. SetFilePosition64 moves
// it there and returns the new position.
std::int32_t GetFilePosition32(int fd);
std::int64_t GetFilePosition64(int fd);
std::int64_t SetFilePosition64(int fd, std::int64_t position);

// Older Windows kept its restart renames in "wininit.ini"; this system has no such file (see
// the restart list of platform/pending_file_ops.h): false and empty.
bool GetWininitPath(std::string& path);

}  // namespace libutilosm
