// The 4096-byte setup data block. In a package file it describes the archive and the uninstaller
// image stored behind the setup; inside the running setup it describes the product it installs.
// A file format: integers little-endian, texts narrow (ANSI code page), each zero-terminated
// inside its fixed field; bytes not covered by a field are reserved and zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/unpack_result.h"

// The 8 bytes at the start of every block; no reader compares them.
inline constexpr char kPackageInfoMarker[] = "GXtulnQQ";

class PackageInfoBlock {
 public:
  static constexpr std::size_t kSize = 4096;

  // The text fields, each with its place in the block.
  enum class Text {
    ProgramFolder,  // the folder under Program Files when no target folder is given
    ProductName,
    Version,
    ProductName2,   // written by the dialog, read by nobody
    Date,
    HelpAddress,
    Copyright,
  };

  // A block as Init leaves it.
  PackageInfoBlock() { Init(); }

  // All 4096 bytes zero, then the marker at offset 0.
  void Init();

  // A block of exactly kSize bytes, copied as they are; nullopt for any other length.
  static std::optional<PackageInfoBlock> FromBytes(std::span<const std::uint8_t> bytes);
  std::span<const std::uint8_t, kSize> Bytes() const { return bytes_; }

  std::int64_t UninstallerOffset() const;
  void SetUninstallerOffset(std::int64_t offset);
  std::uint32_t UninstallerSize() const;
  void SetUninstallerSize(std::uint32_t size);
  std::int64_t PayloadOffset() const;
  void SetPayloadOffset(std::int64_t offset);
  std::int64_t PayloadSize() const;
  void SetPayloadSize(std::int64_t size);
  std::array<std::uint8_t, 16> UninstallerDigest() const;
  void SetUninstallerDigest(const std::array<std::uint8_t, 16>& digest);
  // The payload is the 64-bit product (the int32 flag is non-zero).
  bool IsX64() const;
  void SetX64(bool x64);

  // The text up to its terminating zero. The last byte of a field always counts as its
  // terminator, so a field without one gives at most its width - 1 bytes and nothing beyond it.
  std::string GetText(Text field) const;
  // Stores the text with its terminator and zeroes the rest of the field. A text too long for the
  // field is cut to the last whole UTF-8 character that fits; the result is then false.
  bool SetText(Text field, std::string_view text);

  // Whether the ranges the block describes lie inside a package file of that length: NoError, or
  // ReadFileError for a range that does not (an offset or size below 0, a start or end past the end).
  UnpackError CheckPayload(std::int64_t fileLength) const;
  UnpackError CheckUninstaller(std::int64_t fileLength) const;
  // Whether a whole block fits at that offset of a file of that length: NoError or OffsetError.
  static UnpackError CheckBlockOffset(std::int64_t blockOffset, std::int64_t fileLength);

  friend bool operator==(const PackageInfoBlock&, const PackageInfoBlock&) = default;

 private:
  std::array<std::uint8_t, kSize> bytes_;
};

static_assert(sizeof(PackageInfoBlock) == PackageInfoBlock::kSize);
