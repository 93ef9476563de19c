/*
 * Checks where the user's and the system's folders are found, which folders count as protected,
 * and the path of the running program. The lookups are tried with defaults, with a user-dirs.dirs
 * file and with environment variables, in rising precedence. The temporary home supplies HOME and
 * the system root, so it has to exist before the first lookup in a test.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/module_path.h"
#include "tests/support/temp_home.h"

namespace {

using platform::KnownFolder;
using platform::KnownFolderPath;

TEST(KnownFolders, DefaultsUnderHomeAndSysroot) {
  testsupport::TempHome home;
  const std::string h = home.home().string(), root = home.sysroot().string();
  EXPECT_EQ(KnownFolderPath(KnownFolder::Documents), h + "/Documents");
  EXPECT_EQ(KnownFolderPath(KnownFolder::Downloads), h + "/Downloads");
  EXPECT_EQ(KnownFolderPath(KnownFolder::AppData), h + "/.local/share");
  EXPECT_EQ(KnownFolderPath(KnownFolder::UserPrograms), h + "/.local/share/applications");
  EXPECT_EQ(KnownFolderPath(KnownFolder::Desktop), h + "/Desktop");
  EXPECT_EQ(KnownFolderPath(KnownFolder::ProgramFiles), root + "/opt");
  EXPECT_EQ(KnownFolderPath(KnownFolder::CommonPrograms), root + "/usr/share/applications");
}

TEST(KnownFolders, UserDirsFileAndRelativeVariables) {
  testsupport::TempHome home;
  const std::string h = home.home().string();
  testsupport::WriteFileBytes(home.home() / ".config/user-dirs.dirs",
                              "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs/Mine\"\n"
                              "XDG_DESKTOP_DIR=\"$HOMEX/elsewhere\"\n"
                              "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  EXPECT_EQ(KnownFolderPath(KnownFolder::Documents), h + "/Docs/Mine");
  // Downloads is the desktop's own folder, not a sibling of Documents.
  EXPECT_EQ(KnownFolderPath(KnownFolder::Downloads), h + "/Fetched");
  // $HOMEX is another variable, not $HOME followed by an X. The entry can't be used, and Desktop
  // keeps its default.
  EXPECT_EQ(KnownFolderPath(KnownFolder::Desktop), h + "/Desktop");
  setenv("XDG_DOWNLOAD_DIR", (h + "/FromEnv").c_str(), 1);  // the variable wins over the file
  EXPECT_EQ(KnownFolderPath(KnownFolder::Downloads), h + "/FromEnv");

  setenv("XDG_DATA_HOME", "relative/share", 1);  // not absolute: ignored
  EXPECT_EQ(KnownFolderPath(KnownFolder::AppData), h + "/.local/share");
}

// A path is protected if it is one of the user's or system's main folders or a parent that holds
// one, while a program's own folder inside them is not. The spelling must not matter:
// Documents/../ is the home folder again, and a trailing slash changes nothing.
TEST(KnownFolders, ProtectedFolders) {
  testsupport::TempHome home;
  const std::string h = home.home().string();
  // This creates Documents too, which gives the link below a real folder to resolve to.
  std::filesystem::create_directories(home.home() / "Documents/Pelmor");
  // The link lies outside the home folder under an unrelated name, so only following it shows that
  // it leads to Documents.
  std::filesystem::create_directory_symlink(home.home() / "Documents", home.root() / "docs-link");
  struct Case {
    std::string path;
    bool isProtected;
  };
  const Case cases[] = {
      {"", true},
      {"/", true},
      {h, true},
      {h + "/", true},
      {h + "/Documents/../", true},
      {home.root().string(), true},  // holds HOME
      {h + "/Documents", true},
      {h + "/Downloads", true},
      {h + "/.local/share", true},
      {h + "/.config", true},
      {home.sysroot().string() + "/opt", true},
      {home.sysroot().string(), true},
      {(home.root() / "docs-link").string(), true},  // a link to a known folder
      {h + "/Documents/Pelmor", false},
      {home.sysroot().string() + "/opt/Pelmor", false},
  };
  for (const Case& c : cases) {
    // Names the path in a failure message, since the compared values are only true and false.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::IsProtectedFolder(c.path), c.isProtected);
  }
}

TEST(ModulePath, NamesThisTestProgram) {
  const std::string path = platform::ModuleFilePath();
  // This is the file name of the test executable, so renaming that program means changing the text
  // here.
  EXPECT_EQ(std::filesystem::path(path).filename(), "test_platform");
  EXPECT_TRUE(std::filesystem::path(path).is_absolute());
}

}  // namespace
