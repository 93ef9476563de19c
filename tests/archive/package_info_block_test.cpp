// The setup data block: its byte layout as a file format, texts kept inside their fields, and the
// checks that keep offsets and sizes from outside inside the package file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "archive/package_info_block.h"

namespace {

using Text = PackageInfoBlock::Text;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct TextField {
  Text field;
  std::size_t offset, width;
};
// The fields lie back to back: 121 + 64 = 185, 185 + 64 = 249, and so on to 441 + 67 = 508, where
// the x64 flag starts. An overrun of one field therefore lands in the next.
const TextField kTextFields[] = {
    {Text::ProgramFolder, 121, 64}, {Text::ProductName, 185, 64}, {Text::Version, 249, 32},
    {Text::ProductName2, 281, 16},  {Text::Date, 297, 16},        {Text::HelpAddress, 313, 128},
    {Text::Copyright, 441, 67},
};

// Writes the low `width` bytes of `value`, lowest first: 0xA1B2C3D4 with width 4 becomes D4 C3 B2
// A1. The caller keeps at + width within the vector, as nothing here checks it.
void PutLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(PackageInfoBlock, InitHoldsTheMarkerAndZeros) {
  PackageInfoBlock block;
  // Values are set first so that the zero check below shows Init clearing them, not just a fresh
  // block being empty.
  block.SetPayloadSize(5);
  block.SetText(Text::ProductName, "Pelmor");
  block.Init();
  auto bytes = block.Bytes();
  EXPECT_EQ(std::memcmp(bytes.data(), "GXtulnQQ", 8), 0);
  for (std::size_t i = 8; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(PackageInfoBlock(), block);
}

// Places each value at its fixed offset by hand, so the layout is checked independently of the
// setters; then the setters must produce the same bytes. The raw block has no marker at this
// point, and FromBytes still accepts it.
TEST(PackageInfoBlock, ReadsEveryFieldOfAHandMadeBlock) {
  std::vector<std::uint8_t> raw(4096, 0);
  PutLe(raw, 8, 0x0102030405060708ull, 8);
  // The top bit is set, so a size read as signed and then widened would not compare equal.
  PutLe(raw, 16, 0xA1B2C3D4u, 4);
  PutLe(raw, 24, static_cast<std::uint64_t>(-2), 8);
  PutLe(raw, 32, 0x0000000123456789ull, 8);
  for (int i = 0; i < 16; ++i) raw[57 + i] = static_cast<std::uint8_t>(0xF0 + i);
  PutLe(raw, 508, 7, 4);
  // Gives each field a letter of its own, so that a mixed-up offset shows: 121 % 26 is 17, which
  // makes 'r', and 185 % 26 is 3, which makes 'd'.
  for (const TextField& f : kTextFields) raw[f.offset] = static_cast<std::uint8_t>('a' + f.offset % 26);

  auto block = PackageInfoBlock::FromBytes(raw);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->UninstallerOffset(), 0x0102030405060708ll);
  EXPECT_EQ(block->UninstallerSize(), 0xA1B2C3D4u);
  EXPECT_EQ(block->PayloadOffset(), -2);
  EXPECT_EQ(block->PayloadSize(), 0x123456789ll);
  auto digest = block->UninstallerDigest();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(digest[i], 0xF0 + i);
  EXPECT_TRUE(block->IsX64());
  for (const TextField& f : kTextFields)
    EXPECT_EQ(block->GetText(f.field), std::string(1, static_cast<char>('a' + f.offset % 26)));

  // Written back, the same bytes come out.
  PackageInfoBlock copy;
  copy.SetUninstallerOffset(block->UninstallerOffset());
  copy.SetUninstallerSize(block->UninstallerSize());
  copy.SetPayloadOffset(block->PayloadOffset());
  copy.SetPayloadSize(block->PayloadSize());
  copy.SetUninstallerDigest(digest);
  copy.SetX64(true);
  // The 7 above shows that a non-zero flag reads as x64; the setter writes 1, so the expected
  // bytes change here.
  raw[508] = 1;  // the flag is stored as 1
  // The copy was constructed with the marker, which the hand-made block lacks.
  std::memcpy(raw.data(), "GXtulnQQ", 8);
  for (const TextField& f : kTextFields) copy.SetText(f.field, block->GetText(f.field));
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), copy.Bytes().begin()));

  // Only exactly 4096 bytes make a block; one fewer or one more is refused.
  EXPECT_FALSE(PackageInfoBlock::FromBytes(std::vector<std::uint8_t>(4095)));
  EXPECT_FALSE(PackageInfoBlock::FromBytes(std::vector<std::uint8_t>(4097)));
}

TEST(PackageInfoBlock, TextsStayTerminatedInsideTheirFields) {
  for (const TextField& f : kTextFields) {
    SCOPED_TRACE(f.offset);
    PackageInfoBlock block;
    // The longest text that fits, as the last byte of a field is kept for the terminator.
    const std::string fits(f.width - 1, 'x');
    EXPECT_TRUE(block.SetText(f.field, fits));
    EXPECT_EQ(block.GetText(f.field), fits);

    // Too long: cut to width - 1, and the neighbours stay zero.
    EXPECT_FALSE(block.SetText(f.field, std::string(f.width + 10, 'y')));
    EXPECT_EQ(block.GetText(f.field), std::string(f.width - 1, 'y'));
    auto bytes = block.Bytes();
    EXPECT_EQ(bytes[f.offset + f.width - 1], 0);
    EXPECT_EQ(bytes[f.offset - 1], 0);
    if (f.offset + f.width < 512) {
      EXPECT_EQ(bytes[f.offset + f.width], 0);
    }

    // A shorter text leaves nothing of the longer one behind.
    EXPECT_TRUE(block.SetText(f.field, "z"));
    // `bytes` was taken before this last SetText, so the check relies on it being a view of the
    // block: a copy would still hold the 'y' bytes.
    for (std::size_t i = 1; i < f.width; ++i) ASSERT_EQ(bytes[f.offset + i], 0);
  }
}

TEST(PackageInfoBlock, CutsTextsAtWholeCharactersAndReadsUnterminatedFieldsToTheirEnd) {
  PackageInfoBlock block;
  // 14 ASCII bytes and a two-byte character: 16 bytes for a 16-byte field (15 usable).
  EXPECT_FALSE(block.SetText(Text::Date, "13/06/2023 abc\xC3\xA9"));
  EXPECT_EQ(block.GetText(Text::Date), "13/06/2023 abc");
  // A text stops at its first NUL and that does not count as cut. The literal is in two pieces
  // because "\034" would be read as one octal escape.
  EXPECT_TRUE(block.SetText(Text::Date, std::string("12\0" "34", 5)));
  EXPECT_EQ(block.GetText(Text::Date), "12");

  // A foreign block whose fields have no terminator at all.
  std::vector<std::uint8_t> raw(4096, 'A');
  auto full = PackageInfoBlock::FromBytes(raw);
  ASSERT_TRUE(full);
  // Reading stops at width - 1 even without a terminator, so the 64-byte ProgramFolder field
  // yields 63 letters and never runs into the next field.
  for (const TextField& f : kTextFields) EXPECT_EQ(full->GetText(f.field), std::string(f.width - 1, 'A'));
}

TEST(PackageInfoBlock, RangesOutsideTheFileAreRefused) {
  struct Case {
    std::int64_t offset, size, length;
    UnpackError expected;
  };
  // The two kMax rows are there for the sum: offset + size would overflow a signed 64-bit value,
  // and a wrapped negative result would look as if it lay within the file.
  const Case kCases[] = {
      {100, 50, 150, NoError},            // ends exactly at the end
      {100, 51, 150, ReadFileError},      // one byte beyond
      {150, 0, 150, NoError},             // empty, at the end
      {151, 0, 150, ReadFileError},       // starts beyond the end
      {-1, 10, 150, ReadFileError},
      {10, -1, 150, ReadFileError},
      {kMax - 1, 10, kMax, ReadFileError},  // offset + size overflows
      {10, kMax, 150, ReadFileError},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size << " in " << c.length);
    PackageInfoBlock block;
    block.SetPayloadOffset(c.offset);
    block.SetPayloadSize(c.size);
    EXPECT_EQ(block.CheckPayload(c.length), c.expected);
    // The uninstaller's size is an unsigned 32-bit field, so the rows with -1 and kMax as size go
    // through the payload check alone; the cast would turn -1 into 4294967295 and test another
    // case.
    if (c.size >= 0 && c.size <= 0xFFFFFFFFll) {
      block.SetUninstallerOffset(c.offset);
      block.SetUninstallerSize(static_cast<std::uint32_t>(c.size));
      EXPECT_EQ(block.CheckUninstaller(c.length), c.expected);
    }
  }
}

TEST(PackageInfoBlock, BlockOffsetMustLeaveRoomForAWholeBlock) {
  // In a file of 10000 bytes, 5904 is the last offset with 4096 bytes after it; 5905 leaves 4095.
  EXPECT_EQ(PackageInfoBlock::CheckBlockOffset(10000 - 4096, 10000), NoError);
  EXPECT_EQ(PackageInfoBlock::CheckBlockOffset(10000 - 4095, 10000), OffsetError);
  EXPECT_EQ(PackageInfoBlock::CheckBlockOffset(0, 4096), NoError);
  EXPECT_EQ(PackageInfoBlock::CheckBlockOffset(0, 4095), OffsetError);  // no room anywhere
  EXPECT_EQ(PackageInfoBlock::CheckBlockOffset(-1, 10000), OffsetError);
  // Here offset + 4096 would overflow, so the answer must not depend on that sum.
  EXPECT_EQ(PackageInfoBlock::CheckBlockOffset(kMax, kMax), OffsetError);
}

}  // namespace
