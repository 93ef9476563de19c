// Helpers the library's file functions share (file_ops.cpp, folder_walk.cpp).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace libutilosm {

// 0700 for the user's folders; 0755 when root makes machine-wide ones.
mode_t NewFolderMode();
// Copies a regular file to a new file at `to` (never over one, never through a link), with the
// source's permission bits; nothing is left at `to` on failure.
bool CopyFileNoReplace(const std::string& from, const std::string& to);

}  // namespace libutilosm
