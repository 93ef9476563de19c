// The 4,096-byte block files that sit beside the setup's uninstaller.
#pragma once

#include <string>

#include "platform/win_error.h"

inline constexpr std::size_t kBlockFileSize = 4096;

// The first 4,096 bytes of the file. E_POINTER for no path or buffer; E_FAIL when the file
// cannot be opened or holds fewer bytes.
HRESULT ReadBlockFile(const char16_t* path, void* block);
// Creates or empties the file (folders made) and writes the 4,096 bytes. E_POINTER for no
// path or block; E_FAIL when it cannot be opened or not every byte reached the file.
HRESULT WriteBlockFile(const char16_t* path, const void* block);
