// The product's dialog subclass: its mini-mode links, the clean-up of its cache before the main
// program runs (which leaves the user's own files alone), and the repair tool's bounded run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "foundation/text_convert.h"
#include "tests/installer/setup_dlg_fixture.h"
#include "tests/support/built_runner.h"
#include "tests/support/second_user.h"
#include "ui/lang.h"

namespace setuptest {
namespace {

namespace fs = std::filesystem;

TEST(PelmorMiniLinks, NamesIconsAndPlacesFollowTheRecord) {
  InitLanguage(u"Pelmor 12", 0x0409);
  ShortcutInfo info;
  info.installFolder = u"/opt/Pelmor/Pelmor 12";
  info.mainExeName = u"Pelmor64.exe";
  info.linkName = u"Pelmor 12 (x64)";
  info.startMenu = info.commonMenu = false;
  const std::vector<ShortcutLink> desktop = MiniModeLinks(info, true);
  ASSERT_EQ(desktop.size(), 1u);
  // The word Mini goes in before the suffix: "Pelmor 12 (x64)" becomes "Pelmor 12 Mini (x64)". A
  // desktop link has an empty subfolder, and the arguments carry their own leading space.
  EXPECT_EQ(desktop[0], (ShortcutLink{u"/opt/Pelmor/Pelmor 12/Pelmor64.exe", u"/opt/Pelmor/Pelmor 12",
                                      u"Pelmor 12 Mini (x64)", ShortcutKind::Desktop, u"",
                                      u"Pelmor 12 Mini (x64) Application",
                                      u"/opt/Pelmor/Pelmor 12/PelmorMini64.ico", u" --minimode"}));

  info.desktop = false;
  info.startMenu = info.commonMenu = true;
  info.linkName = u"Pelmor 12";
  // The main program's name is still Pelmor64.exe, yet the icon must be PelmorMini.ico: the flag
  // picks the icon, not the program.
  const std::vector<ShortcutLink> menus = MiniModeLinks(info, false);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].kind, ShortcutKind::UserPrograms);
  EXPECT_EQ(menus[1].kind, ShortcutKind::CommonPrograms);
  for (const ShortcutLink& link : menus) {
    EXPECT_EQ(link.name, u"Pelmor 12 Mini");
    EXPECT_EQ(link.subFolder, u"Pelmor 12");
    EXPECT_EQ(link.icon, u"/opt/Pelmor/Pelmor 12/PelmorMini.ico");
  }
  EXPECT_EQ(MiniModeLinkFileName(u"Pelmor 12", false), u"Pelmor 12 Mini.lnk");
  EXPECT_EQ(MiniModeLinkFileName(u"Pelmor 12 (x64)", true), u"Pelmor 12 Mini (x64).lnk");
}

TEST(PelmorMiniLinks, AreMadeOnTheDesktopAndRemovedWithTheProductsLinks) {
  testsupport::TempHome home;
  InitLanguage(u"Pelmor 12", 0x0409);
  const fs::path desktop = home.home() / "Desktop";
  fs::create_directories(desktop);
  TestDialog dialog;
  dialog.FillPackageInfoFromConfig();
  ShortcutInfo info;
  info.installFolder = StringToWString((home.root() / "Pelmor 12").string());
  info.mainExeName = u"Pelmor64.exe";
  info.linkName = StringToWString(dialog.MakeDisplayName("Pelmor 12"));
  info.startMenu = info.commonMenu = false;
  dialog.CreateShortcuts(info);
  const std::string mini = dialog.IsX64() ? "Pelmor 12 Mini (x64).desktop" : "Pelmor 12 Mini.desktop";
  const std::string entry = testsupport::ReadFileBytes(desktop / mini);
  // Guards the last check: without a link made here, its absence after DeleteShortcuts would prove
  // nothing.
  ASSERT_FALSE(entry.empty());
  EXPECT_NE(entry.find("--minimode"), std::string::npos) << entry;
  EXPECT_NE(entry.find(dialog.IsX64() ? "PelmorMini64.ico" : "PelmorMini.ico"), std::string::npos);
  // The call gets only the product's link name, so the mini link has to be found from that, under
  // the same name it was created with.
  dialog.DeleteShortcuts(info.linkName);
  EXPECT_FALSE(fs::exists(desktop / mini));
}

class PelmorCleanUpTest : public ::testing::Test {
 protected:
  void SetUp() override { GetLog()->Init(StringToWString((home_.root() / "install.log").string())); }
  fs::path Product() const { return home_.home() / "Documents/Pelmor 12"; }
  std::string Log() const { return testsupport::ReadFileBytes(home_.root() / "install.log"); }
  testsupport::TempHome home_;
};

TEST_F(PelmorCleanUpTest, OnlyTheProductsCacheFilesGoAndNoLinkIsFollowed) {
  const fs::path outside = home_.root() / "outside";
  testsupport::WriteFileBytes(outside / "secret.cache", "mine");
  // The match ignores case and needs something before the extension: a.cache and B.CACHE go, while
  // "cache" has no dot and ".cache" has nothing in front of it.
  for (const char* name : {"a.cache", "B.CACHE", "notes.txt", "video.mp4", "cache", ".cache"}) {
    testsupport::WriteFileBytes(Product() / name, name);
  }
  // A folder whose name matches is neither removed nor searched, so inner.cache inside it
  // survives.
  testsupport::WriteFileBytes(Product() / "folder.cache/inner.cache", "inner");
  // Both links, one to a file and one to a folder, have matching names. The links themselves must
  // stay, as well as what they lead to.
  fs::create_symlink(outside / "secret.cache", Product() / "link.cache");
  fs::create_directory_symlink(outside, Product() / "linked.cache");

  TestDialog dialog;
  dialog.CleanProductCache();

  EXPECT_FALSE(fs::exists(Product() / "a.cache"));
  EXPECT_FALSE(fs::exists(Product() / "B.CACHE"));
  for (const char* kept : {"notes.txt", "video.mp4", "cache", ".cache", "folder.cache/inner.cache"}) {
    EXPECT_TRUE(fs::exists(Product() / kept)) << kept;
  }
  EXPECT_TRUE(fs::is_symlink(Product() / "link.cache"));
  EXPECT_TRUE(fs::is_symlink(Product() / "linked.cache"));
  EXPECT_EQ(testsupport::ReadFileBytes(outside / "secret.cache"), "mine");
  EXPECT_TRUE(fs::is_directory(Product()));
  const std::string log = Log();
  EXPECT_NE(log.find("Removed product cache file: " + (Product() / "a.cache").string()),
            std::string::npos);
  EXPECT_NE(log.find("Removed product cache file: " + (Product() / "B.CACHE").string()),
            std::string::npos);
  EXPECT_EQ(log.find("notes.txt"), std::string::npos);
}

TEST_F(PelmorCleanUpTest, AProductFolderThatIsALinkIsNotEntered) {
  const fs::path elsewhere = home_.root() / "elsewhere";
  testsupport::WriteFileBytes(elsewhere / "x.cache", "keep");
  // The link can only be made once its parent exists, and Product() itself must not exist yet or
  // the creation would throw.
  fs::create_directories(Product().parent_path());
  fs::create_directory_symlink(elsewhere, Product());
  // An empty result stands for nothing removed, which the next check confirms on disk. A folder
  // that does not exist gives the same empty answer, without an exception.
  EXPECT_TRUE(RemoveProductCacheFiles(StringToWString(Product().string())).empty());
  EXPECT_TRUE(fs::exists(elsewhere / "x.cache"));
  EXPECT_TRUE(RemoveProductCacheFiles(u"/nonexistent/folder").empty());
}

class RepairToolTest : public PelmorCleanUpTest {
 protected:
  void SetUp() override {
    PelmorCleanUpTest::SetUp();
    fs::create_directories(folder_);
  }
  void Tool(const std::string& body) {
    testsupport::WriteScript(folder_ / "LumRepair.exe", body, fs::perms(0755));
  }
  bool Run() {
    bool restart = true;
    return dialog_.RunMainExe(StringToWString(folder_.string()), u"Pelmor64.exe", true, restart) ||
           restart;
  }
  fs::path folder_ = home_.root() / "install";
  // The elevation helper stand-in accepts; without root it runs the runner, not the tool.
  testsupport::AcceptingElevation elevation_{home_.root()};
  TestDialog dialog_;
};

TEST_F(RepairToolTest, RunsThenHandsOnAndAToolThatNeverEndsIsStoppedAtTheBound) {
  testsupport::WriteFileBytes(Product() / "old.cache", "x");
  // Named whole: started through the elevated runner, the tool runs from a sealed copy.
  Tool("echo ran > '" + (folder_ / "ran").string() + "'\nexit 3\n");
  EXPECT_FALSE(Run());  // the base road has no main program to start yet
  EXPECT_TRUE(fs::exists(folder_ / "ran"));
  EXPECT_FALSE(fs::exists(Product() / "old.cache"));
  EXPECT_NE(Log().find("Run LumRepair.exe"), std::string::npos);
  // The tool's exit code 3 is logged but does not change the outcome: Run gave false, as it also
  // does below with no tool at all.
  EXPECT_NE(Log().find("LumRepair.exe exit code 3"), std::string::npos);

  // 101 looks at the tool, a millisecond apart here.
  Tool("exec sleep 30\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Run());
  // With 101 looks a millisecond apart the wait is about a tenth of a second. The limit of 10
  // seconds leaves room for a slow machine yet stays well below the tool's 30, so waiting for its
  // natural end would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  fs::remove(folder_ / "LumRepair.exe");
  EXPECT_FALSE(Run());  // a missing tool is skipped
}

// For a user who is not root, the helper makes the tool root, and that user can no longer
// signal it: the bound ends it through the runner on the root side, for the repair tool and
// for every program waited for elevated. The second user runs the setup's side; nothing that
// side started may outlive it.
TEST_F(RepairToolTest, AToolMadeRootForAnotherUserEndsAtTheBound) {
  if (testsupport::IsSecondUserSide()) {
    testsupport::ScopedEnv helper("PELMOR_ELEVATE", std::getenv("PELMOR_TEST_HELPER"));
    const fs::path folder = std::getenv("PELMOR_TEST_FOLDER");
    bool restart = true;
    EXPECT_FALSE(dialog_.RunMainExe(StringToWString(folder.string()), u"Pelmor64.exe", true, restart));
    EXPECT_EQ(SetupDlg::RunElevatedAndWaitHidden(StringToWString((folder / "Hung.exe").string()),
                                                 "/install", 1),
              0u);
    const std::string log = Log();
    EXPECT_NE(log.find("LumRepair.exe still runs at its bound: ending it"), std::string::npos) << log;
    EXPECT_NE(log.find("Hung.exe still runs at its bound: ending it"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be ended"), std::string::npos) << log;
    return;
  }
  testsupport::SecondUser user;
  if (!user.made()) GTEST_SKIP() << user.skipReason();
  testsupport::SetuidElevationHelper helper(user);
  if (!helper.MakesRoot()) GTEST_SKIP() << "a set-user-id program does not run as root here";
  // Both hang as root (the main program is not where the road looks, so that the road's own
  // long bound is not waited for); the install folder is root's, as one under /opt would be.
  fs::permissions(home_.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  Tool("exec sleep 300\n");
  testsupport::WriteScript(folder_ / "Hung.exe", "exec sleep 300\n", fs::perms(0755));
  testsupport::ScopedSubreaper orphans;
  std::string output;
  EXPECT_EQ(user.RunThisTest({"PELMOR_TEST_HELPER=" + helper.path().string(),
                              "PELMOR_TEST_FOLDER=" + folder_.string()},
                             output),
            0)
      << output;
  EXPECT_TRUE(orphans.WaitUntilNoChildLeft()) << "a program outlived its bound";
}

}  // namespace
}  // namespace setuptest
