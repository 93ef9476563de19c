// Runtime-library file streams opened by wide path, with the Windows mode letters. Text mode
// ("t") stores every line feed as CR LF and reads CR LF back as a line feed; binary mode
// ("b", or no letter) passes bytes through.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// `mode` is "r", "w" or "a", an optional "+", then an optional "t" or "b" ("rt", "wb", "at",
// "r+b", ...). Returns null and sets errno on failure; an unknown mode gives EINVAL. A file
// opened for writing is created 0600 (never more, whatever the umask), never through a link in its
// last place (ELOOP), and must be a regular file (EINVAL for a fifo or device). Close-on-exec.
std::FILE* OpenFileStream(const std::u16string& path, const char* mode);
// The same for a UTF-8 path.
std::FILE* OpenFileStream(const std::string& path, const char* mode);

// Reads the whole file through a close-on-exec descriptor into `text`: false when it cannot
// be opened or holds more than `limit` bytes. A read that fails midway (a process of /proc
// that ends) keeps what was read so far.
bool ReadFileText(const std::string& path, std::string& text, std::size_t limit = 1u << 24);

// The UTF-8 form of a wide path as the system calls take it. Empty, which every call refuses,
// for a path that names no file: one holding a lone surrogate (no UTF-8 form) or a NUL (the
// system would see a shorter path). Never an approximation that could name another file.
std::string NativePath(std::u16string_view path);

// One read(2), retried while it is interrupted: the bytes read, 0 at the end, -1 on failure.
ssize_t ReadRetry(int fd, void* buffer, std::size_t size);
// Writes every byte to the descriptor, retrying an interrupted write; false when one fails.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace platform
