// The bytes of a package file as the tests change them: the block pointer at byte 32 and the
// block it points to (archive/package_file.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "archive/package_info_block.h"

namespace testsupport {

inline std::int64_t PackagePointer(const std::string& bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[32 + i]);
  return static_cast<std::int64_t>(value);
}

inline std::string WithPackagePointer(std::string bytes, std::int64_t pointer) {
  for (int i = 0; i < 8; ++i) bytes[32 + i] = static_cast<char>(static_cast<std::uint64_t>(pointer) >> (8 * i));
  return bytes;
}

inline PackageInfoBlock PackageBlockOf(const std::string& bytes) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data()) + PackagePointer(bytes);
  return *PackageInfoBlock::FromBytes(std::span<const std::uint8_t>(at, PackageInfoBlock::kSize));
}

inline std::string WithPackageBlock(std::string bytes, const std::function<void(PackageInfoBlock&)>& change) {
  PackageInfoBlock block = PackageBlockOf(bytes);
  change(block);
  std::copy(block.Bytes().begin(), block.Bytes().end(), bytes.begin() + PackagePointer(bytes));
  return bytes;
}

}  // namespace testsupport
