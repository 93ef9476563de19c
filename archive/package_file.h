// A package file: a setup executable with a 7z payload and an uninstaller image stored behind
// it, described by a PackageInfoBlock that the file also holds. Integers are little-endian:
//
//   offset 32, 8 bytes            signed offset of the block (bytes an executable's header
//                                 leaves unused)
//   block offset, 4096 bytes      the PackageInfoBlock
//   payload offset, payload size  the 7z archive of the product's files
//   uninstaller offset and size   the uninstaller image, written out as "uninstall.exe"
//
// Every offset and size read from the file is checked to lie inside it before it is used.
// All calls run on the caller's thread and block while they read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/package_info_block.h"
#include "archive/unpack_result.h"
#include "foundation/jfile.h"
#include "platform/win_error.h"

inline constexpr std::int64_t kPackageBlockPointerAt = 32;

// An open package and the checked reads the unpacker and the digest check share.
class PackageReader {
 public:
  // 0, or the open's error number (ENOENT for a missing file).
  int Open(const std::u16string& path);
  std::int64_t length() const { return length_; }

  // The block pointed to from byte 32: NoError, OffsetError when the pointer (or the file) leaves
  // no room for a whole block inside the file, ReadFileError when the read comes up short.
  UnpackError ReadBlock(PackageInfoBlock& block, std::int64_t& blockOffset);
  // Exactly `size` bytes at `offset`: NoError, or ReadFileError for a seek or read that fails or
  // comes up short (the file shrank).
  UnpackError ReadAt(std::int64_t offset, void* buffer, std::int64_t size);
  // The uninstaller image the block describes, after its range is checked: NoError, the range's
  // error (ReadFileError), or MallocBrror. An empty image is read as such.
  UnpackError ReadUninstaller(const PackageInfoBlock& block, std::vector<std::uint8_t>& image);

 private:
  JFile file_;
  std::int64_t length_ = 0;
};

// S_OK with the package's block; E_POINTER for a null path; E_FAIL when the file cannot be
// read or its block pointer lies outside it.
HRESULT ReadPackageInfoBlock(const char16_t* packagePath, PackageInfoBlock& block);

// True when the uninstaller image the block describes lies inside the file and its MD5 equals
// the block's digest.
bool CheckPackageDigest(const char16_t* packagePath);

// The digest check; when it fails, a message box tells the user to download the setup again and
// the address of the maker's bad-package page is written to the log (it is not opened).
// Blocks while the box is shown.
bool ReportBadPackage(const char16_t* packagePath);

// "https://<web host>/bad_package.htm?s=<product code>&v=<version>&crc=<MD5 of the file>";
// empty when the block cannot be read.
std::string BadPackageAddress(const char16_t* packagePath);
