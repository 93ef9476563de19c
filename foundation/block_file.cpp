/*
 * Moves one fixed-size block between a caller's buffer and a file; the buffer must span
 * kBlockFileSize bytes, as neither function can check it.
 */
#include "foundation/block_file.h"

#include "foundation/jfile.h"

HRESULT ReadBlockFile(const char16_t* path, void* block) {
  if (!path || !block) return E_POINTER;
  JFile file;
  if (!file.Open(path, JFile::kRead | JFile::kUntranslated)) return E_FAIL;
  if (file.GetLength() < static_cast<std::int64_t>(kBlockFileSize)) {
    file.Close();
    return E_FAIL;
  }
  const bool whole = file.Read(block, kBlockFileSize) == static_cast<std::int64_t>(kBlockFileSize);
  file.Close();
  return whole ? S_OK : E_FAIL;
}

HRESULT WriteBlockFile(const char16_t* path, const void* block) {
  if (!path || !block) return E_POINTER;
  JFile file;
  if (!file.Open(path, JFile::kWrite | JFile::kUntranslated)) return E_FAIL;
  const bool whole = file.Write(block, kBlockFileSize) == static_cast<std::int64_t>(kBlockFileSize);
  // Close comes first in the condition so that it runs even after a short write.
  return file.Close() && whole ? S_OK : E_FAIL;
}
