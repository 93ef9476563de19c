/*
 * Checks how paths are joined and where the known folders lie. Joining yields an empty string once
 * the result would pass 259 UTF-16 units. The folder tests run inside a temporary home, build
 * paths below it and look on disk to see whether the create flag made the folders.
 */
#include "foundation/paths.h"

#include <gtest/gtest.h>

#include "platform/utf.h"
#include "tests/support/temp_home.h"

namespace {

TEST(Paths, JoinPutsOneSlashAndRefusesOverlongResults) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    const char16_t* joined;
  };
  // Slashes collapse only where the parts meet, and an empty part adds none.
  const Case cases[] = {
      {u"/a", u"b", u"/a/b"},   {u"/a/", u"b", u"/a/b"}, {u"/a", u"/b", u"/a/b"},
      {u"/a/", u"//b", u"/a/b"}, {u"", u"b", u"b"},       {u"/a", u"", u"/a"},
      {u"/", u"b", u"/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathJoin(c.first, c.second), c.joined);

  const std::u16string first(200, u'a');
  // 200 + 1 + 58 = 259 units is the longest result allowed; one more gives 260 and an empty
  // string.
  EXPECT_EQ(PathJoin(first, std::u16string(58, u'b')).size(), 259u);
  EXPECT_EQ(PathJoin(first, std::u16string(59, u'b')), u"");
  // The narrow limit is counted in UTF-16 units: "é" is two bytes but one unit.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(platform::Utf8ToUtf16(PathJoinA("/x", accents)).size(), 203u);
  // 2 + 1 + 200 + 57 = 260 units, one too many.
  EXPECT_EQ(PathJoinA("/x", accents + std::string(57, 'y')), "");
}

TEST(Paths, KnownFolderPaths) {
  testsupport::TempHome home;
  const std::u16string h = platform::Utf8ToUtf16(home.home().string());
  std::u16string folder;
  ASSERT_EQ(GetDocumentsFolder(folder), 1);
  EXPECT_EQ(folder, h + u"/Documents");

  // With the last argument false the path is only put together, as the check on Documents shows.
  EXPECT_EQ(MakeDocumentsPath(u"Pelmor/Pelmor12/Log", u"install.log", false),
            h + u"/Documents/Pelmor/Pelmor12/Log/install.log");
  EXPECT_FALSE(std::filesystem::exists(home.home() / "Documents"));
  // A null file name yields the folder itself.
  EXPECT_EQ(MakeDocumentsPath(u"Pelmor/Pelmor12/Log", nullptr, true), h + u"/Documents/Pelmor/Pelmor12/Log");
  EXPECT_TRUE(std::filesystem::is_directory(home.home() / "Documents/Pelmor/Pelmor12/Log"));

  EXPECT_EQ(MakeDownloadsPath(u"Pelmor/Pelmor12", u"Pelmor 12.exe", true),
            h + u"/Downloads/Pelmor/Pelmor12/Pelmor 12.exe");
  EXPECT_TRUE(std::filesystem::is_directory(home.home() / "Downloads/Pelmor/Pelmor12"));

  ASSERT_EQ(GetAppDataFolder(folder), 1);
  EXPECT_EQ(folder, h + u"/.local/share");

  std::u16string program;
  ASSERT_EQ(MakeProgramFilesPath(program, u"Pelmor/Pelmor 12", true, true), 1);
  EXPECT_EQ(program, platform::Utf8ToUtf16(home.sysroot().string()) + u"/opt/Pelmor/Pelmor 12");
  EXPECT_TRUE(std::filesystem::is_directory(home.sysroot() / "opt/Pelmor/Pelmor 12"));
  // An overlong folder is reported as 0.
  EXPECT_EQ(MakeProgramFilesPath(program, std::u16string(300, u'x'), false, false), 0);
}

}  // namespace
