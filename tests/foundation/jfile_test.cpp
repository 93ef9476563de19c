/*
 * Exercises JFile and the block-file helpers on real files below a temporary home folder. Paths go
 * in as UTF-16, and results are checked both through the return codes and by reading the raw bytes
 * back. The return conventions differ: Open and Close give 1 on success, Seek gives 0, Read and
 * Write give a byte count or -1, and the block helpers give an HRESULT.
 */
#include "foundation/jfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "foundation/block_file.h"
#include "platform/utf.h"
#include "tests/support/temp_home.h"

namespace {

class JFileTest : public ::testing::Test {
 protected:
  std::u16string Path(const std::string& relative) const {
    return platform::Utf8ToUtf16((home_.root() / relative).string());
  }
  testsupport::TempHome home_;
};

// The low bits choose the access: 1 reads, 2 writes, and 3 appends. 0x100 adds "t" and 0x200 adds
// "b". Append exists only with text, so 0x203 yields an empty mode, as does 0x100 with no access
// bit.
TEST_F(JFileTest, ModesFromFlags) {
  EXPECT_EQ(JFile::ModeFor(0x103), "at");
  EXPECT_EQ(JFile::ModeFor(0x201), "rb");
  EXPECT_EQ(JFile::ModeFor(0x202), "wb");
  EXPECT_EQ(JFile::ModeFor(0x101), "rt");
  EXPECT_EQ(JFile::ModeFor(0x102), "wt");
  EXPECT_EQ(JFile::ModeFor(0x100), "");
  EXPECT_EQ(JFile::ModeFor(0x203), "");  // read and write without text
}

TEST_F(JFileTest, MissingFileForReadingMakesNothing) {
  JFile file;
  EXPECT_EQ(file.Open(Path("a/b/missing.bin"), 0x201), 0);
  EXPECT_EQ(file.GetLastOpenResult(), -1);
  EXPECT_FALSE(std::filesystem::exists(home_.root() / "a"));
  char byte;
  // Without an open file, each of these calls reports -1 instead of touching the buffer or a
  // position.
  EXPECT_EQ(file.Read(&byte, 1), -1);
  EXPECT_EQ(file.Write(&byte, 1), -1);
  EXPECT_EQ(file.Seek(0, 0), -1);
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.GetLength(), -1);
}

TEST_F(JFileTest, WriteMakesFoldersAndAppendTextAppends) {
  JFile file;
  ASSERT_EQ(file.Open(Path("a/b/new.bin"), 0x202), 1);
  EXPECT_EQ(file.GetLastOpenResult(), 0);
  EXPECT_EQ(file.Write("x\n", 2), 2);
  EXPECT_EQ(file.Close(), 1);
  ASSERT_EQ(file.Open(Path("a/b/new.bin"), 0x103), 1);
  EXPECT_EQ(file.SeekToEnd(), 0);
  EXPECT_EQ(file.Write("y\n", 2), 2);
  file.Close();
  // The binary write keeps its lone line feed, while the text append turns "y\n" into "y\r\n".
  // Write still reported 2, the count before translation.
  EXPECT_EQ(testsupport::ReadFileBytes(home_.root() / "a/b/new.bin"), "x\ny\r\n");
  EXPECT_EQ(file.Read(nullptr, 1), -1);
}

TEST_F(JFileTest, LengthKeepsPositionAndNullBuffersFail) {
  testsupport::WriteFileBytes(home_.root() / "f.bin", "0123456789");
  JFile file;
  ASSERT_EQ(file.Open(Path("f.bin"), 0x201), 1);
  ASSERT_EQ(file.Seek(3, 0), 0);
  EXPECT_EQ(file.GetLength(), 10);
  EXPECT_EQ(file.Tell(), 3);
  // Two bytes before the end is offset 8, so a request for 4 bytes returns only the 2 that remain.
  // The zeroed array supplies the terminator for the string comparison.
  EXPECT_EQ(file.Seek(-2, 2), 0);
  char tail[4] = {};
  EXPECT_EQ(file.Read(tail, 4), 2);
  EXPECT_STREQ(tail, "89");
  EXPECT_EQ(file.Read(nullptr, 4), -1);
  // 7 is not one of the seek origins 0, 1 and 2.
  EXPECT_EQ(file.Seek(0, 7), -1);
  file.Close();
}

TEST_F(JFileTest, PathOfMaxPathUnitsIsRefusedNotCut) {
  const std::string base = home_.root().string() + "/";
  // Pads the name so that the whole path has exactly 260 units; the limit counts the terminator,
  // so 259 is the longest path accepted.
  const std::u16string longPath = platform::Utf8ToUtf16(base + std::string(260 - base.size(), 'n'));
  ASSERT_EQ(longPath.size(), 260u);
  JFile file;
  EXPECT_EQ(file.Open(longPath, 0x202), 0);
  EXPECT_EQ(file.GetLastOpenResult(), ENAMETOOLONG);
  EXPECT_EQ(file.Open(longPath.substr(0, 259), 0x202), 1);
  file.Close();
}

TEST_F(JFileTest, BlockFiles) {
  std::string block(kBlockFileSize, '\0');
  // The pattern runs through all 256 byte values, including NUL, CR and LF, so a text-mode write
  // or a stop at NUL would show.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i);
  EXPECT_EQ(WriteBlockFile(Path("x/uninstall.exe.bin").c_str(), block.data()), S_OK);
  EXPECT_EQ(testsupport::ReadFileBytes(home_.root() / "x/uninstall.exe.bin"), block);
  EXPECT_EQ(WriteBlockFile(nullptr, block.data()), E_POINTER);

  std::string read(kBlockFileSize, 'z');
  // One byte too few fails and must leave the caller's buffer as it was; a longer file succeeds,
  // and only its first block is read.
  testsupport::WriteFileBytes(home_.root() / "short", std::string(4095, 'a'));
  EXPECT_EQ(ReadBlockFile(Path("short").c_str(), read.data()), E_FAIL);
  EXPECT_EQ(read, std::string(kBlockFileSize, 'z'));
  testsupport::WriteFileBytes(home_.root() / "long", std::string(5000, 'b'));
  EXPECT_EQ(ReadBlockFile(Path("long").c_str(), read.data()), S_OK);
  EXPECT_EQ(read, std::string(kBlockFileSize, 'b'));
  EXPECT_EQ(ReadBlockFile(Path("missing").c_str(), read.data()), E_FAIL);
  EXPECT_EQ(ReadBlockFile(nullptr, read.data()), E_POINTER);
}

// A full disk shows as a failed block write, never as success.
TEST_F(JFileTest, ShortBlockWriteFails) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string block(kBlockFileSize, 'q');
  // The device opens normally but refuses data with a no-space error. With buffered output that
  // error may surface only at the flush or close, so those results count as well.
  EXPECT_EQ(WriteBlockFile(u"/dev/full", block.data()), E_FAIL);
}

}  // namespace
