// Lays a package file out as the unpacker reads it (archive/package_file.h):
//
//   [base file, its bytes 32-39 set to the block's offset][payload 7z][uninstaller image][block]
#pragma once

#include <string>

#include "archive/package_info_block.h"

struct PackageParts {
  std::string base;         // the setup executable the rest goes behind; bytes 32-39 must be 0
  std::string payload;      // the 7z archive of the product's files
  std::string uninstaller;  // the uninstaller image
  std::string output;
};

// Whether the file can be a package's base: at least 40 bytes, bytes 32-39 zero (an executable
// whose header leaves them free; an ELF file uses them). Empty when it can, else why not.
std::string CheckPackageBase(const std::string& path);

// Writes the package with `block`'s texts and x64 flag; the offsets, sizes and the
// uninstaller's digest are filled in. The output appears whole or not at all. Empty on success,
// else what went wrong.
std::string WritePackage(const PackageParts& parts, PackageInfoBlock block);
