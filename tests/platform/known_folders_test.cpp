#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/module_path.h"
#include "tests/support/scoped_env.h"
#include "tests/support/second_user.h"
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
  EXPECT_EQ(KnownFolderPath(KnownFolder::Desktop), h + "/Desktop");
  setenv("XDG_DOWNLOAD_DIR", (h + "/FromEnv").c_str(), 1);  // the variable wins over the file
  EXPECT_EQ(KnownFolderPath(KnownFolder::Downloads), h + "/FromEnv");

  setenv("XDG_DATA_HOME", "relative/share", 1);  // not absolute: ignored
  EXPECT_EQ(KnownFolderPath(KnownFolder::AppData), h + "/.local/share");
}

TEST(KnownFolders, ProtectedFolders) {
  testsupport::TempHome home;
  const std::string h = home.home().string();
  std::filesystem::create_directories(home.home() / "Documents/Pelmor");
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
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::IsProtectedFolder(c.path), c.isProtected);
  }
}

// Root could delete any folder of the system and any user's: for root every system folder
// is protected at any depth, and every user's home (of the password database, or below /home)
// with what is in it; the program files, the common Start menu, root's own home and known
// folders and the shared temporary folders stay open to a tree deletion.
TEST(KnownFolders, RootProtectsEverySystemFolderAndEveryUsersHome) {
  testsupport::TempHome home;
  const std::filesystem::path otherHome = home.root() / "other";
  testsupport::SecondUser other(otherHome);
  if (!other.made()) GTEST_SKIP() << other.skipReason();
  testsupport::ScopedEnv realRoot("PELMOR_SYSROOT", nullptr);
  const std::string h = home.home().string(), o = otherHome.string();
  const struct {
    std::string path;
    bool isProtected;
  } cases[] = {
      {"/var/lib/dpkg/info", true},
      {"/usr/lib/x86_64-linux-gnu/gio", true},
      {"/usr/local/share/fonts/truetype", true},
      {"/srv/www/site", true},
      {"/home/someone/Pelmor 12", true},
      {"/home/someone/videos/2026/summer", true},
      {o, true},
      {o + "/Pelmor 12", true},
      {o + "/a/b/c", true},
      {"/opt/Pelmor/Pelmor 12", false},
      {"/usr/share/applications/Pelmor 12", false},
      {h + "/Pelmor 12", false},
      {h + "/.local/share/Pelmor/Pelmor12", false},
      {(home.root() / "elsewhere/Pelmor 12").string(), false},
      {"/var/tmp/pelmor-unpack", false},
      {"/var/tmp", true},
      {"/media/someone", true},
      {"/media/someone/stick/Pelmor 12", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::IsProtectedFolder(c.path), c.isProtected);
  }
}

TEST(ModulePath, NamesThisTestProgram) {
  const std::string path = platform::ModuleFilePath();
  EXPECT_EQ(std::filesystem::path(path).filename(), "test_platform");
  EXPECT_TRUE(std::filesystem::path(path).is_absolute());
}

}  // namespace
