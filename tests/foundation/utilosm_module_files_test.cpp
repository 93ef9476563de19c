/*
 * Checks the lookup of the program's own path, the reading of a version number from a program
 * file, and file sizes and positions. No real program file is needed for the versions:
 * ProgramWithVersion builds the bytes, and the test varies the offset, the numbers and the
 * signature. The remaining calls work on the running test program or on files in a temporary home.
 */
#include "foundation/libutilosm/module_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/module_path.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

using namespace libutilosm;

// A program file with a version resource at `offset`: the "MZ" mark, filler, then the
// resource's header, its UTF-16 key, padding and the fixed record.
std::string ProgramWithVersion(std::size_t offset, std::uint32_t ms, std::uint32_t ls,
                               std::uint32_t signature = 0xFEEF04BDu) {
  std::string bytes = "MZ";
  // The offset must be at least 2, or the resize cuts into the "MZ" mark.
  bytes.resize(offset, '\x90');
  bytes += std::string("\x5c\x03\x34\x00\x00\x00", 6);  // length, value length 52, binary
  for (const char c : std::string("VS_VERSION_INFO")) bytes += std::string{c, '\0'};
  bytes += std::string(2, '\0');  // the key's terminator
  bytes += std::string(2, '\0');  // padding to 4 bytes
  for (const std::uint32_t word : {signature, 0x00010000u, ms, ls}) {
    // Lowest byte first, as the record is little-endian; the shift binds tighter than the mask.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(word >> (8 * i) & 0xFF);
  }
  // The four words take 16 bytes, and with these 36 the record has the 52 bytes its header
  // announces. It starts 40 bytes into the resource: 6 of header, 30 of key, 2 of terminator and 2
  // of padding.
  bytes += std::string(36, '\0');
  return bytes;
}

TEST(UtilosmModuleFiles, ProgramPathsAndFolders) {
  std::string path, folder;
  ASSERT_EQ(GetModulePath(path), 1);
  EXPECT_EQ(path, platform::ModuleFilePath());
  ASSERT_TRUE(GetExeFolder(folder));
  EXPECT_EQ(folder, fs::path(path).parent_path().string() + "/");

  char buffer[4096];
  ASSERT_EQ(GetModulePathUtf8(buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer, path);
  std::strcpy(buffer, "untouched");
  // A size equal to the path's length is one byte short. The call must fail without writing,
  // rather than hand back a shortened path that could name another file.
  EXPECT_EQ(GetModulePathUtf8(buffer, path.size()), 0);  // no room for the terminator: not cut
  EXPECT_STREQ(buffer, "untouched");

  testsupport::TempHome home;
  ASSERT_TRUE(GetDocumentsSubfolder("Pelmor", folder));
  EXPECT_EQ(folder, (home.home() / "Documents/Pelmor/").string());
  EXPECT_TRUE(fs::is_directory(home.home() / "Documents"));
  std::string wininit = "stale";
  // A failing call empties its output, so the old text can't be mistaken for a path.
  EXPECT_FALSE(GetWininitPath(wininit));
  EXPECT_EQ(wininit, "");
}

TEST(UtilosmModuleFiles, VersionOfAProgramFile) {
  testsupport::TempHome home;
  const struct {
    const char* name;
    std::string bytes;
    bool found;
    const char* version;
  } cases[] = {
      {"near the start", ProgramWithVersion(64, 0x0001000C, 0x00060002), true, "1.12.6.2"},
      {"across a read block", ProgramWithVersion((1 << 16) - 20, 0x00020000, 0x0000FFFF), true, "2.0.0.65535"},
      {"no fixed record", ProgramWithVersion(64, 1, 1, 0x12345678), false, ""},
      {"no program", ProgramWithVersion(64, 1, 1).replace(0, 2, "EL"), false, ""},
      {"empty", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = home.root() / "program.exe";
    testsupport::WriteFileBytes(file, c.bytes);
    std::string version;
    EXPECT_EQ(GetFileVersionText(file.c_str(), version), c.found);
    EXPECT_EQ(version, c.version);
  }
  std::string version;
  EXPECT_FALSE(GetFileVersionText((home.root() / "missing").c_str(), version));
}

TEST(UtilosmModuleFiles, SizesAndPositions) {
  testsupport::TempHome home;
  const fs::path file = home.root() / "f";
  testsupport::WriteFileBytes(file, std::string(5000, 'x'));
  EXPECT_EQ(GetFileSize32(file.c_str()), 5000);
  EXPECT_EQ(GetFileSize64Utf8(file.c_str()), 5000);
  EXPECT_EQ(GetFileSize64((home.root() / "missing").c_str()), -1);
  EXPECT_EQ(GetFileSize32Utf8((file.string() + "\xC0").c_str()), -1);

  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Setting returns the new offset, and both getters then read it back from the same descriptor.
  // Position 4096 lies within the 5000 bytes.
  EXPECT_EQ(SetFilePosition64(fd, 4096), 4096);
  EXPECT_EQ(GetFilePosition32(fd), 4096);
  EXPECT_EQ(GetFilePosition64(fd), 4096);
  ::close(fd);
  EXPECT_EQ(GetFilePosition64(-1), -1);
}

}  // namespace
