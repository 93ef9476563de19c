// Runtime-library file streams opened by wide path, with the Windows mode letters. Text mode
// ("t") stores every line feed as CR LF and reads CR LF back as a line feed; binary mode
// ("b", or no letter) passes bytes through.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// `mode` is "r", "w" or "a", an optional "+", then an optional "t" or "b" ("rt", "wb", "at",
// "r+b", ...). Returns null and sets errno on failure; an unknown mode gives EINVAL.
std::FILE* OpenFileStream(const std::u16string& path, const char* mode);

// The UTF-8 form of a wide path as the system calls take it.
std::string NativePath(const std::u16string& path);

// Writes every byte to the descriptor, retrying an interrupted write; false when one fails.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace platform
