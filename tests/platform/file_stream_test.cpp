/*
 * Checks the C streams that OpenFileStream returns by setting what stdio reads or writes against
 * the raw bytes on disk. Text mode must turn line feeds into CR LF on writing and back on reading,
 * while binary mode passes bytes through. The remaining tests cover seeking, rejected modes with
 * their errno, and paths that have no native form. The fixture's temporary home holds the files,
 * and its helpers build the UTF-16 paths and fetch the raw bytes.
 */
#include "platform/file_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/utf.h"
#include "tests/support/temp_home.h"

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  std::u16string Path(const char* name) const { return platform::Utf8ToUtf16((home_.root() / name).string()); }
  std::string Bytes(const char* name) const { return testsupport::ReadFileBytes(home_.root() / name); }

  // Reads the whole stream in pieces of `piece` bytes.
  static std::string ReadAll(std::FILE* file, std::size_t piece) {
    std::string text;
    std::string buffer(piece, '\0');
    // Only the first `got` bytes are appended, since a short last read leaves older bytes in the
    // rest of the buffer.
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, piece, file)) > 0) text.append(buffer, 0, got);
    return text;
  }

  testsupport::TempHome home_;
};

TEST_F(FileStreamTest, TextModeWritesCrLfAndAppends) {
  std::FILE* file = platform::OpenFileStream(Path("log.txt"), "wt");
  ASSERT_NE(file, nullptr);
  std::fputs("a\nb\n", file);
  // Buffered output may reach the disk only on closing, so a failed close counts as a failed
  // write.
  ASSERT_EQ(std::fclose(file), 0);
  file = platform::OpenFileStream(Path("log.txt"), "at");
  ASSERT_NE(file, nullptr);
  std::fputs("c\n", file);
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_EQ(Bytes("log.txt"), "a\r\nb\r\nc\r\n");
}

// CR LF pairs split across the read-ahead buffer and across the caller's reads still join;
// a lone CR stays.
TEST_F(FileStreamTest, TextModeReadsCrLfAsLineFeed) {
  // The 4095 filler bytes put the CR at offset 4095 and its LF at 4096, on either side of a
  // 4096-byte boundary. The final CR has nothing after it and must still come out at the end of
  // the file.
  std::string raw(4095, 'x');
  raw += "\r\nlone\rcr\r\n\r";
  testsupport::WriteFileBytes(home_.root() / "in.txt", raw);
  std::string expected(4095, 'x');
  expected += "\nlone\rcr\n\r";
  for (std::size_t piece : {1u, 7u, 4096u, 10000u}) {
    SCOPED_TRACE(piece);
    std::FILE* file = platform::OpenFileStream(Path("in.txt"), "rt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(file, piece), expected);
    std::fclose(file);
  }
}

TEST_F(FileStreamTest, BinaryModePassesBytesAndModesAreChecked) {
  std::FILE* file = platform::OpenFileStream(Path("bin"), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite("a\nb\r\n", 1, 5, file);
  std::fclose(file);
  EXPECT_EQ(Bytes("bin"), "a\nb\r\n");
  file = platform::OpenFileStream(Path("bin"), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(file, 3), "a\nb\r\n");
  std::fclose(file);

  // "bin" exists by now, so a missing file can't be the cause of these failures.
  for (const char* bad : {"", "x", "rtb", "wrt", "r++"}) {
    SCOPED_TRACE(bad);
    errno = 0;
    EXPECT_EQ(platform::OpenFileStream(Path("bin"), bad), nullptr);
    EXPECT_EQ(errno, EINVAL);
  }
  errno = 0;
  EXPECT_EQ(platform::OpenFileStream(Path("missing"), "rt"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileStreamTest, TextModeSeeksByFileOffsets) {
  testsupport::WriteFileBytes(home_.root() / "in.txt", "ab\r\ncd\r\n");
  std::FILE* file = platform::OpenFileStream(Path("in.txt"), "rt");
  ASSERT_NE(file, nullptr);
  // Offsets count raw bytes: the end is 8, though the text reads as 6 characters. Offset 4 is the
  // "c" on disk, but would be the "d" in the converted text.
  ASSERT_EQ(std::fseek(file, 0, SEEK_END), 0);
  EXPECT_EQ(std::ftell(file), 8);
  ASSERT_EQ(std::fseek(file, 4, SEEK_SET), 0);
  EXPECT_EQ(ReadAll(file, 16), "cd\n");
  std::fclose(file);
}

// A wide path names a file only when it converts whole: a lone surrogate has no UTF-8 form, and
// the system would end the path at a NUL. Neither is approximated into another file's name.
TEST_F(FileStreamTest, NativePathRefusesWhatNamesNoFile) {
  // The last path passes its length, 4, because construction from the bare pointer would stop at
  // the NUL.
  const struct {
    std::u16string path;
    std::string native;
  } cases[] = {
      {u"/a/b", "/a/b"},
      {u"/\u4E2D\U0001F600", "/\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {u"", ""},
      {u"/a\xD800", ""},
      {u"/a\xDC00"
       u"b",
       ""},
      {u"/a\xDE00\xD83D", ""},
      {std::u16string(u"/a\0b", 4), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.path, "<lone>"));
    EXPECT_EQ(platform::NativePath(c.path), c.native);
  }
  // These are the names that a replaced surrogate or a cut at the NUL would give. Opening either
  // with "wb" would empty it, so "keep" must survive.
  testsupport::WriteFileBytes(home_.root() / "a?", "keep");
  testsupport::WriteFileBytes(home_.root() / "a", "keep");
  for (const std::u16string& path : {Path("a") + u'\xD800', Path("a") + u'\0' + u"x"}) {
    errno = 0;
    EXPECT_EQ(platform::OpenFileStream(path, "wb"), nullptr);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(Bytes("a?"), "keep");
  EXPECT_EQ(Bytes("a"), "keep");
}

}  // namespace
