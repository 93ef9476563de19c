#include "archive/package_info_block.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

constexpr std::size_t kUninstallerOffsetAt = 8;
// The size fills bytes 16 to 19 only; 20 to 23 belong to no field.
constexpr std::size_t kUninstallerSizeAt = 16;
constexpr std::size_t kPayloadOffsetAt = 24;
constexpr std::size_t kPayloadSizeAt = 32;
constexpr std::size_t kDigestAt = 57;  // 57, not 56: the layout is the file format's
constexpr std::size_t kX64At = 508;

struct Field {
  std::size_t offset;
  std::size_t width;
};

// The text fields lie back to back (121 + 64 = 185, 185 + 64 = 249 and so on up to 508), so
// widening one would run into the next.
constexpr Field FieldOf(PackageInfoBlock::Text field) {
  switch (field) {
    case PackageInfoBlock::Text::ProgramFolder: return {121, 64};
    case PackageInfoBlock::Text::ProductName: return {185, 64};
    case PackageInfoBlock::Text::Version: return {249, 32};
    case PackageInfoBlock::Text::ProductName2: return {281, 16};
    case PackageInfoBlock::Text::Date: return {297, 16};
    case PackageInfoBlock::Text::HelpAddress: return {313, 128};
    case PackageInfoBlock::Text::Copyright: return {441, 67};
  }
  // Every enumerator needs a case above: the callers take 1 from the width, which would wrap
  // around for zero.
  return {0, 0};
}

template <typename T>
T LoadLe(const std::uint8_t* p) {
  std::make_unsigned_t<T> value = 0;
  // The index is tested before it is lowered, so the unsigned counter ends cleanly after byte 0.
  // The bytes 01 02 00 00 give 0x0201, which is 513.
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<std::make_unsigned_t<T>>(value << 8 | p[i]);
  return static_cast<T>(value);
}

template <typename T>
void StoreLe(std::uint8_t* p, T value) {
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i, bits >>= 8) p[i] = static_cast<std::uint8_t>(bits);
}

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::size_t WholeCharacters(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[end] is the first byte left out. While it is a continuation byte the cut lies inside a
  // character, so the end moves back to the lead byte: for 61 62 C3 A9 and a limit of 3 it goes
  // from 3 to 2, and both bytes of the last character are dropped.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// [offset, offset + size) inside [0, length), without overflow.
bool InsideFile(std::int64_t offset, std::int64_t size, std::int64_t length) {
  return offset >= 0 && length >= 0 && offset <= length && size >= 0 && size <= length - offset;
}

}  // namespace

void PackageInfoBlock::Init() {
  bytes_.fill(0);
  // Copies the marker without its terminating zero, since byte 8 already belongs to the
  // uninstaller offset.
  std::memcpy(bytes_.data(), kPackageInfoMarker, 8);
}

std::optional<PackageInfoBlock> PackageInfoBlock::FromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kSize) return std::nullopt;
  PackageInfoBlock block;
  std::copy(bytes.begin(), bytes.end(), block.bytes_.begin());
  return block;
}

std::int64_t PackageInfoBlock::UninstallerOffset() const {
  return LoadLe<std::int64_t>(&bytes_[kUninstallerOffsetAt]);
}
void PackageInfoBlock::SetUninstallerOffset(std::int64_t offset) {
  StoreLe(&bytes_[kUninstallerOffsetAt], offset);
}
std::uint32_t PackageInfoBlock::UninstallerSize() const {
  return LoadLe<std::uint32_t>(&bytes_[kUninstallerSizeAt]);
}
void PackageInfoBlock::SetUninstallerSize(std::uint32_t size) {
  StoreLe(&bytes_[kUninstallerSizeAt], size);
}
std::int64_t PackageInfoBlock::PayloadOffset() const {
  return LoadLe<std::int64_t>(&bytes_[kPayloadOffsetAt]);
}
void PackageInfoBlock::SetPayloadOffset(std::int64_t offset) {
  StoreLe(&bytes_[kPayloadOffsetAt], offset);
}
std::int64_t PackageInfoBlock::PayloadSize() const {
  return LoadLe<std::int64_t>(&bytes_[kPayloadSizeAt]);
}
void PackageInfoBlock::SetPayloadSize(std::int64_t size) { StoreLe(&bytes_[kPayloadSizeAt], size); }

std::array<std::uint8_t, 16> PackageInfoBlock::UninstallerDigest() const {
  std::array<std::uint8_t, 16> digest;
  std::copy_n(&bytes_[kDigestAt], digest.size(), digest.begin());
  return digest;
}
void PackageInfoBlock::SetUninstallerDigest(const std::array<std::uint8_t, 16>& digest) {
  std::copy(digest.begin(), digest.end(), &bytes_[kDigestAt]);
}

// Any non-zero value counts as set, though SetX64 writes only 0 or 1.
bool PackageInfoBlock::IsX64() const { return LoadLe<std::int32_t>(&bytes_[kX64At]) != 0; }
void PackageInfoBlock::SetX64(bool x64) { StoreLe<std::int32_t>(&bytes_[kX64At], x64 ? 1 : 0); }

std::string PackageInfoBlock::GetText(Text field) const {
  const Field f = FieldOf(field);
  const char* start = reinterpret_cast<const char*>(&bytes_[f.offset]);
  return std::string(start, strnlen(start, f.width - 1));
}

bool PackageInfoBlock::SetText(Text field, std::string_view text) {
  const Field f = FieldOf(field);
  // A zero inside the text would end it early for every reader; store only what comes before.
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  const std::size_t kept = WholeCharacters(text, f.width - 1);
  std::uint8_t* start = &bytes_[f.offset];
  // Clearing the whole field removes the rest of a longer earlier text and supplies the
  // terminator, as at most width - 1 bytes are copied next.
  std::memset(start, 0, f.width);
  std::memcpy(start, text.data(), kept);
  // Compared with the text already cut at its first zero, so losing what followed that zero still
  // gives true.
  return kept == text.size();
}

UnpackError PackageInfoBlock::CheckPayload(std::int64_t fileLength) const {
  // Wherever it starts, a range that does not end inside the file reaches beyond its end.
  return InsideFile(PayloadOffset(), PayloadSize(), fileLength) ? NoError : ReadFileError;
}

UnpackError PackageInfoBlock::CheckUninstaller(std::int64_t fileLength) const {
  return InsideFile(UninstallerOffset(), UninstallerSize(), fileLength) ? NoError : ReadFileError;
}

UnpackError PackageInfoBlock::CheckBlockOffset(std::int64_t blockOffset, std::int64_t fileLength) {
  // A file shorter than a block has no room for one anywhere.
  return InsideFile(blockOffset, static_cast<std::int64_t>(kSize), fileLength) ? NoError : OffsetError;
}
