// The uninstall road, entered through the start-mode seam and driven by clicks: both layouts
// remove an installation the child-installer stand-in made (its files, links and Uninstall
// entry) and leave the user's own files beside it alone, a link into a folder outside included;
// the countdown, the wait for the running product, the store install's clean-up, and the
// uninstall report at the statistics stand-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "archive/unpack_result.h"
#include "foundation/registry.h"
#include "foundation/text_convert.h"
#include "installer/product_config_access.h"
#include "installer/setup_globals.h"
#include "tests/installer/roads_fixture.h"
#include "tests/support/second_user.h"
#include "tests/support/window_find.h"
#include "tests/tools/stand_in_process.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/progress_ctrl.h"
#include "ui/static_ctrl.h"

namespace setuptest {
namespace {

const std::string kChildInstaller = std::string(PELMOR_BINARY_DIR) + "/tools/child-installer/pelmor-child-installer";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class UninstallRoadTest : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    productArgv_ = home_.root() / "product.argv";
    argvFile_ = std::make_unique<testsupport::ScopedEnv>("PELMOR_PRODUCT_ARGV_FILE", productArgv_.c_str());
  }
  void TearDown() override {
    RoadTest::TearDown();
    argvFile_.reset();
  }

  fs::path Folder() const { return DefaultInstallFolder(); }
  fs::path AppDataBrand() const { return home_.home() / ".local/share/Pelmor"; }
  fs::path DocumentsBrand() const { return home_.home() / "Documents/Pelmor"; }
  std::string LinkName(TestDialog& dialog) const { return dialog.MakeDisplayName("Pelmor 12"); }

  // What the child installer and the package road leave: the product's programs and its
  // uninstaller in the install folder, its links, its data, and (when `recorded`) its
  // Uninstall entry naming the folder. Beside it, the user's own things.
  void Install(TestDialog& dialog, bool recorded) {
    ASSERT_EQ(standin::RunProgram(kChildInstaller,
                                  {"/start_mode_online", "/very_silent", "/install_path" + Folder().string()},
                                  {"PELMOR_CHILD_DURATION_MS=0",
                                   "PELMOR_CHILD_ARGV_FILE=" + (home_.root() / "child.argv").string()}),
              0);
    for (const char* file : {"Pelmor.exe", "Pelmor64.exe", "uninstall.exe"}) {
      ASSERT_TRUE(fs::is_regular_file(Folder() / file)) << file;
    }
    ShortcutInfo info;
    info.installFolder = StringToWString(Folder().string());
    info.mainExeName = dialog.IsX64() ? u"Pelmor64.exe" : u"Pelmor.exe";
    info.linkName = StringToWString(LinkName(dialog));
    info.homePageUrl = u"http://127.0.0.1/?s=pelmor12&v=12.1.0.8";
    dialog.CreateShortcuts(info);
    ASSERT_TRUE(fs::exists(Desktop() / (LinkName(dialog) + ".desktop")));
    // The store install's menu links: the uninstaller, and the home page through the opener.
    for (const fs::path& menu : {UserMenu(), CommonMenu()}) {
      const fs::path folder = menu / LinkName(dialog);
      EXPECT_NE(testsupport::ReadFileBytes(folder / "Uninstall Pelmor 12.desktop").find("uninstall.exe"),
                std::string::npos);
      EXPECT_NE(testsupport::ReadFileBytes(folder / "Pelmor 12 Online.desktop")
                    .find("Exec=xdg-open \"http://127.0.0.1/?s=pelmor12&v=12.1.0.8\""),
                std::string::npos)
          << testsupport::ReadFileBytes(folder / "Pelmor 12 Online.desktop");
    }
    if (recorded) {
      SetUnpackProgramPath(info.installFolder);
      dialog.WriteUninstallEntry();
      ASSERT_EQ(UninstallValue(dialog.UninstallKeyName(), "InstallLocation"), Folder().string());
    }
    testsupport::WriteFileBytes(AppDataBrand() / "Pelmor12/settings.json", "{}");
    testsupport::WriteFileBytes(AppDataBrand() / "Pelmor Player 5/settings.json", "{}");
    testsupport::WriteFileBytes(DocumentsBrand() / "Pelmor12/Log/install.log", "log");

    // The user's own: a file beside the install folder, a folder of theirs outside with a link
    // to it in the install folder, a desktop entry and another product's Uninstall entry.
    testsupport::WriteFileBytes(Folder().parent_path() / "notes.txt", "notes");
    testsupport::WriteFileBytes(home_.home() / "Videos/clip.mp4", "clip");
    fs::create_directory_symlink(home_.home() / "Videos", Folder() / "My Videos");
    testsupport::WriteFileBytes(Desktop() / "Notes.desktop", "[Desktop Entry]\n");
    ASSERT_EQ(SetUninstallString("Other Product", "InstallLocation", "/opt/Other"), 1);
    dialog.SetPackagePath(StringToWString((Folder() / "uninstall.exe").string()));
  }

  void ExpectUsersThingsKept() {
    EXPECT_EQ(testsupport::ReadFileBytes(Folder().parent_path() / "notes.txt"), "notes");
    EXPECT_EQ(testsupport::ReadFileBytes(home_.home() / "Videos/clip.mp4"), "clip");
    EXPECT_TRUE(fs::exists(Desktop() / "Notes.desktop"));
    EXPECT_EQ(UninstallValue("Other Product", "InstallLocation"), "/opt/Other");
  }

  void ExpectLinksAndEntryGone(TestDialog& dialog) {
    const std::string link = LinkName(dialog);
    EXPECT_FALSE(fs::exists(Desktop() / (link + ".desktop")));
    EXPECT_FALSE(fs::exists(Desktop() / (dialog.IsX64() ? "Pelmor 12 Mini (x64).desktop" : "Pelmor 12 Mini.desktop")));
    EXPECT_FALSE(fs::exists(UserMenu() / link));
    EXPECT_FALSE(fs::exists(CommonMenu() / link));
    EXPECT_FALSE(UninstallValue(dialog.UninstallKeyName(), "InstallLocation"));
  }

  void ClickCtrl(CommonCtrl* ctrl) {
    ASSERT_TRUE(ctrl);
    const RECT r = *ctrl->GetCommonRect()->GetRect();
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  // The survey's first step: a reason, then Continue, then the confirmation box's Remove, with
  // its "Remove the configuration" box ticked when `removeConfig`.
  void ChooseAndConfirm(TestDialog& dialog, std::size_t reason, bool removeConfig) {
    ClickCtrl(dialog.m_vecSurveyItems[reason].control);
    ClickCtrl(dialog.m_pBtnUninstall);
    const HWND box = testsupport::WaitForWindow(u"Pelmor 12");
    ASSERT_TRUE(box);
    ASSERT_TRUE(platform::headless::WaitIdle(box));
    if (removeConfig) {
      platform::headless::ClickIn(box, 25, 106);
      ASSERT_TRUE(platform::headless::WaitIdle(box));
    }
    platform::headless::ClickIn(box, 320, 165);
    WaitIdle();
  }

  // Moves the countdown on a second at a time until the page is `page`.
  bool TickUntil(TestDialog& dialog, SetupPage page) {
    return testsupport::WaitUntil(
        [&] {
          platform::headless::AdvanceClock(1000);
          WaitIdle();
          return dialog.m_ePage == page;
        },
        std::chrono::seconds(60));
  }

  fs::path productArgv_;
  std::unique_ptr<testsupport::ScopedEnv> argvFile_;
};

TEST_F(UninstallRoadTest, TheSurveyRemovesTheInstallationAndReportsTheReason) {
  TestDialog& dialog = StartRoadDialog(true);
  Install(dialog, true);
  // The reason "It cannot open..." with a comment of the user's: quotes, a backslash and a line
  // break typed, then a text set past the box's limit, with a tab and a character beyond the
  // basic plane on the 780th place: 780 characters are kept, the pair whole.
  SurveyListItem& item = dialog.m_vecSurveyItems[1];
  ClickCtrl(item.control);
  ASSERT_TRUE(item.editBox);
  platform::headless::ClickIn(item.editBox, 5, 5);
  platform::headless::TypeText(hwnd_, u"It \"crashed\" at \\start ");
  platform::headless::KeyPress(hwnd_, VK_RETURN);
  WaitIdle();
  std::u16string typed = platform::GetWindowText(item.editBox);
  ASSERT_EQ(typed, u"It \"crashed\" at \\start \r\n");
  typed += u"\t" + std::u16string(778 - typed.size(), u'x') + u"\U0001F3AC" + std::u16string(50, u'y');
  OnDialogThread([&] { platform::SetWindowText(item.editBox, typed); });
  ChooseAndConfirm(dialog, 1, true);
  EXPECT_EQ(dialog.m_ePage, E_Page_Uninstalling);
  EXPECT_FALSE(dialog.m_bKeepConfig);
  ASSERT_TRUE(TickUntil(dialog, E_Page_UninstallDone)) << Log();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.uninstallWorkEnded.load(); }));

  EXPECT_FALSE(fs::exists(Folder()));
  ExpectUsersThingsKept();
  ExpectLinksAndEntryGone(dialog);
  // A full removal: the product's data folder goes, its brand's other products' stay.
  EXPECT_FALSE(fs::exists(AppDataBrand() / "Pelmor12"));
  EXPECT_TRUE(fs::exists(AppDataBrand() / "Pelmor Player 5/settings.json"));
  EXPECT_TRUE(fs::exists(DocumentsBrand() / "Pelmor12/Log/install.log"));
  const std::string mainExe = dialog.IsX64() ? "Pelmor64.exe" : "Pelmor.exe";
  EXPECT_EQ(Lines(testsupport::ReadFileBytes(productArgv_)),
            (std::vector<std::string>{(Folder() / mainExe).string(), "/full_uninstall"}));

  // The report: the English reason and the comment, capped and escaped. It is sent before the
  // result page shows; the start report may come before or after it.
  const std::vector<std::string> reports = Reports("uninstall");
  ASSERT_EQ(reports.size(), 1u);
  const std::string& json = reports.back();
  CJsonObject record = CJsonObject(json)["uninstall"];
  EXPECT_EQ(record("install_status"), "success");
  EXPECT_EQ(record("full_uninstall"), "true");
  EXPECT_EQ(record("silent"), "false");
  EXPECT_EQ(record("uninstall_reason"), "It cannot open the disc/video files.");
  EXPECT_EQ(record("uninstall_detail_reason"), WideToUtf8(typed.substr(0, 781)));
  EXPECT_NE(json.find(R"("uninstall_detail_reason":"It \"crashed\" at \\start \r\n\txxx)"), std::string::npos)
      << json;
  EXPECT_EQ(CJsonObject(json)["app"]("install_way"), "offline");

  std::string log = Log();
  std::size_t at = 0;
  for (const std::string& line :
       {std::string("Begin Uninstall Work. x64mode = ") + (dialog.IsX64() ? "true" : "false"),
        "Uninstall Path (" + (Folder() / mainExe).string() + ")", std::string("Uninstall Param (/full_uninstall)"),
        "Begin delete file.(" + Folder().string() + ")", std::string("End delete file."), std::string("End delete Icon."),
        std::string("RefreshIcons."), std::string("End Remove AppConfig."),
        "End DeleteUninstallItem. szProgram(" + dialog.UninstallKeyName() + ")", std::string("Uninstall report sent."),
        std::string("Uninstall work SUCCEE.")}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }

  // Finish opens the feedback page and closes the uninstaller.
  ClickCtrl(dialog.m_pBtnFinish);
  ASSERT_TRUE(Join());
  ASSERT_TRUE(WaitForPages(1));
  EXPECT_NE(OpenedPages()[0].find("/uninstall-software.htm?"), std::string::npos);
  EXPECT_EQ(GetCloseReason(), "botton");
}

// The plain layout has no question: its Uninstall button turns the page into a progress view
// and its Cancel into Finish. An install folder that is not the one the product's entry
// records loses only the product's own files: the user's file in it and the folder stay.
TEST_F(UninstallRoadTest, ThePlainLayoutRemovesOnlyTheProductsFilesFromAnUnrecordedFolder) {
  ScopedProductConfig config({.hasSurvey = false});
  TestDialog& dialog = StartRoadDialog(true);
  Install(dialog, false);
  testsupport::WriteFileBytes(Folder() / "my-notes.txt", "mine");
  testsupport::WriteFileBytes(Folder() / "InstallerTemp/Trevanne.exe", "moved aside");
  ClickCtrl(dialog.m_pBtnUninstall);
  EXPECT_FALSE(dialog.m_pBtnUninstall->IsVisible());
  EXPECT_EQ(dialog.m_pKeepConfigLabel->GetText(), GetLangString(E_Lang_Uninstalling));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_bUninstallDone.load(); }, std::chrono::seconds(60)))
      << Log();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.uninstallWorkEnded.load(); }));
  EXPECT_EQ(dialog.m_pBtnCancel->GetId(), kIdBtnFinish);
  EXPECT_TRUE(dialog.m_pBtnCancel->IsVisible());

  for (const char* gone : {"Pelmor.exe", "Pelmor64.exe", "uninstall.exe", "InstallerTemp"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(Folder() / gone))) << gone;
  }
  EXPECT_EQ(testsupport::ReadFileBytes(Folder() / "my-notes.txt"), "mine");
  EXPECT_TRUE(fs::is_symlink(Folder() / "My Videos"));
  ExpectUsersThingsKept();
  ExpectLinksAndEntryGone(dialog);
  // The configuration is kept: "/uninstall", and the data folder stays.
  EXPECT_TRUE(fs::exists(AppDataBrand() / "Pelmor12/settings.json"));
  EXPECT_EQ(Lines(testsupport::ReadFileBytes(productArgv_)).back(), "/uninstall");
  EXPECT_NE(Log().find("Not removed: " + (Folder() / "my-notes.txt").string()), std::string::npos);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !Reports("uninstall").empty(); }));
  EXPECT_EQ(LastReport("uninstall")["uninstall"]("full_uninstall"), "false");

  ClickCtrl(dialog.m_pBtnCancel);
  ASSERT_TRUE(Join());
}

// As found: an install folder recorded inside another user's home was removed whole by root's
// uninstall, that user's files in it too. Root removes only the product's own files there, and
// starts no program from a folder that user could change.
TEST_F(UninstallRoadTest, RootTakesOnlyTheProductsFilesFromAnotherUsersHome) {
  const fs::path victimHome = home_.root() / "victim";
  testsupport::SecondUser victim(victimHome);
  if (!victim.made()) GTEST_SKIP() << victim.skipReason();
  const fs::path folder = victimHome / "Pelmor 12";
  for (const char* file : {"Pelmor.exe", "Pelmor64.exe", "uninstall.exe"}) PlaceStandIn(folder / file);
  testsupport::WriteFileBytes(folder / "thesis.odt", "years of work");
  for (const fs::path& mine : {victimHome, folder, folder / "thesis.odt"}) {
    ASSERT_EQ(::chown(mine.c_str(), victim.uid(), victim.gid()), 0);
  }
  ScopedProductConfig config({.hasSurvey = false});
  TestDialog& dialog = StartRoadDialog(true);
  SetUnpackProgramPath(StringToWString(folder.string()));
  dialog.WriteUninstallEntry();
  ASSERT_EQ(UninstallValue(dialog.UninstallKeyName(), "InstallLocation"), folder.string());
  dialog.SetPackagePath(StringToWString((folder / "uninstall.exe").string()));

  ClickCtrl(dialog.m_pBtnUninstall);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_bUninstallDone.load(); }, std::chrono::seconds(60)))
      << Log();
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "thesis.odt"), "years of work");
  for (const char* gone : {"Pelmor.exe", "Pelmor64.exe", "uninstall.exe"}) {
    EXPECT_FALSE(fs::exists(folder / gone)) << gone;
  }
  EXPECT_NE(Log().find("Not the product's recorded folder: only its own files are removed."), std::string::npos);
  EXPECT_NE(Log().find("Not removed: " + (folder / "thesis.odt").string()), std::string::npos);
  EXPECT_NE(Log().find("Not started: " + victimHome.string() + " belongs to another user"), std::string::npos)
      << Log();
  EXPECT_FALSE(fs::exists(productArgv_));
  ClickCtrl(dialog.m_pBtnCancel);
  ASSERT_TRUE(Join());
}

// A store install removes the brand's folders under the application data and Documents even
// when the configuration is kept, and no link inside them leads the deletion out.
TEST_F(UninstallRoadTest, AStoreInstallTakesItsBrandFoldersWithoutFollowingLinks) {
  ScopedProductConfig config({.hasSurvey = false});
  TestDialog& dialog = StartRoadDialog(true);
  Install(dialog, true);
  testsupport::WriteFileBytes(AppDataBrand() / "Pelmor12/AppInfoConfig.ini", "[General]\napp_from=winstore\n");
  testsupport::WriteFileBytes(home_.root() / "elsewhere/keep.txt", "keep");
  fs::create_directory_symlink(home_.root() / "elsewhere", DocumentsBrand() / "linked");
  ClickCtrl(dialog.m_pBtnUninstall);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.uninstallWorkEnded.load(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(dialog.m_bStoreInstall);
  EXPECT_FALSE(fs::exists(DocumentsBrand()));
  EXPECT_FALSE(fs::exists(AppDataBrand()));
  EXPECT_EQ(testsupport::ReadFileBytes(home_.root() / "elsewhere/keep.txt"), "keep");
  EXPECT_FALSE(fs::exists(Folder()));
  ExpectUsersThingsKept();
  ClickCtrl(dialog.m_pBtnCancel);
  ASSERT_TRUE(Join());
}

// While the product runs, OK asks again and Cancel ends on the failure page; nothing is removed,
// no worker runs and no uninstall report goes (the start report goes on its own schedule).
TEST_F(UninstallRoadTest, TheRunningProductIsWaitedForUntilTheUserCancels) {
  TestDialog& dialog = StartRoadDialog(true);
  Install(dialog, true);
  const std::string mainExe = dialog.IsX64() ? "Pelmor64.exe" : "Pelmor.exe";
  fs::remove(Folder() / mainExe);
  testsupport::WriteScript(Folder() / mainExe, "while :; do sleep 1; done\n", fs::perms(0755));
  const pid_t product = fork();
  if (product == 0) {
    execl((Folder() / mainExe).c_str(), mainExe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(product, 0);
  const std::unique_ptr<void, std::function<void(void*)>> reap(this, [product](void*) {
    kill(product, SIGKILL);
    waitpid(product, nullptr, 0);
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.IsProductRunning(StringToWString(mainExe)); }));

  ChooseAndConfirm(dialog, 3, false);
  const std::u16string title = u"Pelmor 12 " + std::u16string(GetLangString(E_Lang_Uninstall));
  HWND box = testsupport::WaitForWindow(title);
  ASSERT_TRUE(box);
  ASSERT_TRUE(platform::headless::WaitIdle(box));
  platform::headless::ClickIn(box, 300, 200);  // OK: still running, so asked again
  HWND again = nullptr;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    again = testsupport::WaitForWindow(title);
    return again && again != box;
  }));
  ASSERT_TRUE(platform::headless::WaitIdle(again));
  platform::headless::ClickIn(again, 420, 200);  // Cancel
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_ePage == E_Page_UninstallFailed; }));
  // Idle, the dialog has left the Cancel branch, which returns before the worker (the only
  // sender of the uninstall report) is started; nothing starts it later.
  ASSERT_TRUE(WaitIdle());
  platform::headless::AdvanceClock(5000);
  WaitIdle();
  EXPECT_EQ(dialog.m_ePage, E_Page_UninstallFailed);
  EXPECT_FALSE(dialog.m_bUninstallDone);
  EXPECT_EQ(Log().find("Begin Uninstall Work."), std::string::npos) << Log();
  EXPECT_TRUE(fs::exists(Folder() / "uninstall.exe"));
  EXPECT_TRUE(UninstallValue(dialog.UninstallKeyName(), "InstallLocation"));
  EXPECT_TRUE(Reports("uninstall").empty());
  EXPECT_EQ(waitpid(product, nullptr, WNOHANG), 0);  // the user's program was not ended
}

// The links to remove are named by the product: a name that would reach out of the folders of
// links removes nothing.
TEST_F(UninstallRoadTest, ALinkNameThatLeavesItsFolderRemovesNothing) {
  testsupport::WriteFileBytes(home_.home() / "notes.desktop", "mine");
  testsupport::WriteFileBytes(Desktop() / "keep.desktop", "mine");
  fs::create_directories(UserMenu() / "Pelmor 12");
  TestDialog dialog;
  for (const std::u16string name : {u"../notes", u"Pelmor 12/../../../notes", u"..", u"", u"Pelmor\\..\\keep"}) {
    dialog.DeleteShortcuts(name);
  }
  EXPECT_TRUE(fs::exists(home_.home() / "notes.desktop"));
  EXPECT_TRUE(fs::exists(Desktop() / "keep.desktop"));
  EXPECT_TRUE(fs::exists(UserMenu() / "Pelmor 12"));
  EXPECT_NE(Log().find("Link name refused: ../notes"), std::string::npos);
}

// A worker that reports its end when the test says so.
class HeldWorkDialog : public TestDialog {
 public:
  void UninstallWork() override {
    WaitWake(std::chrono::seconds(60), [this] { return release.load(); });
    SetUninstallProgress(1, 0);
  }
  std::atomic<bool> release{false};
};

// The countdown shows the whole count and 0 % first; the result page comes on the first tick
// after both the count has run out and the worker has finished, whichever is later.
TEST_F(UninstallRoadTest, TheDonePageWaitsForTheCountAndForTheWorker) {
  const struct {
    const char* name;
    int releaseAfterTick;
    int doneAtTick;
  } cases[] = {{"worker faster", 5, 26}, {"worker slower", 30, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dialog = std::make_unique<HeldWorkDialog>();
    const WindowEnd end = EndWindowFirst();
    dialog->m_nTestStartMode = 0;
    // Only this test's processes count as the running product, not other tests' stand-ins.
    dialog->m_strTestProcessScope = StringToWString(home_.root().string());
    ASSERT_TRUE(Start(*dialog));
    dialog->m_nUninstallSeconds = 25;
    ChooseAndConfirm(*dialog, 3, false);
    for (int tick = 1; tick <= c.doneAtTick; ++tick) {
      platform::headless::AdvanceClock(1000);
      WaitIdle();
      if (tick == 1) {
        EXPECT_EQ(dialog->m_pCountdownText->GetText(), u"About 25 seconds left");
        EXPECT_EQ(dialog->m_pUninstallProgress->m_nPos, 0);
      }
      if (tick == c.releaseAfterTick) {
        dialog->release = true;
        dialog->Wake();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog->m_bUninstallDone.load(); }));
      }
      EXPECT_EQ(dialog->m_ePage == E_Page_UninstallDone, tick == c.doneAtTick) << tick;
      // Run out, the count waits for the worker at the last one shown.
      if (tick >= 26 && tick < c.doneAtTick) {
        EXPECT_EQ(dialog->m_pCountdownText->GetText(), u"About 1 seconds left") << tick;
        EXPECT_EQ(dialog->m_pUninstallProgress->m_nPos, 96) << tick;
      }
    }
    EXPECT_EQ(dialog->m_pCountdownText->GetText(), u"About 0 seconds left");
    EXPECT_EQ(dialog->m_pUninstallProgress->m_nPos, 100);
  }
}

}  // namespace
}  // namespace setuptest
