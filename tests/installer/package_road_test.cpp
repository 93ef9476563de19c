// The package road: a package made by the package tool goes from the Install button to the
// finish page headless, with the product stand-in started with its install switches, the links,
// the Uninstall entry and the events; damaged packages end on the error road with their codes;
// the restart road writes its RunOnce entry and offers the restart now or later.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "archive/unpack_result.h"
#include "foundation/registry.h"
#include "foundation/text_convert.h"
#include "installer/product_config_access.h"
#include "installer/setup_globals.h"
#include "platform/power.h"
#include "stats/setup_stats.h"
#include "tests/installer/roads_fixture.h"
#include "tests/support/package_bytes.h"
#include "tests/support/window_find.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/skin_message_box.h"

namespace setuptest {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Where each needle first appears in the text, in order; npos for one that does not follow
// the one before it.
bool InOrder(const std::string& text, const std::vector<std::string>& needles, std::string* missing) {
  std::size_t at = 0;
  for (const std::string& needle : needles) {
    at = text.find(needle, at);
    if (at == std::string::npos) {
      *missing = needle;
      return false;
    }
    at += needle.size();
  }
  return true;
}

TEST(MainExeParameters, SwitchesInTheirOrderAndOnlyPlainWordsFromTheFileName) {
  const struct {
    const char* name;
    MainExeSwitches switches;
    const char* parameters;
  } cases[] = {
      {"join, id, nothing else",
       {false, false, true, "0123456789abcdef0123456789abcdef", false, "", "", "", 0},
       "/install /add_plan /ID:0123456789abcdef0123456789abcdef --app-from official"},
      {"a new install with everything",
       {false, false, false, "", true, "winstore", "bundle_7", "ads.v2-x", 42},
       "/install /new  --app-from winstore /option:bundle_7 /source:ads.v2-x /time:42 "},
      {"silent, joining", {true, true, true, "id", false, "", "", "", 0}, "/install  /add_plan --app-from official"},
      {"silent, not joining", {true, false, true, "id", false, "", "", "", 0}, "/install --app-from official"},
      // A setup file named to carry switches of its own adds none.
      {"hostile option and source",
       {false, false, false, "", false, "", "x\" /uninstall \"y", "a b/../c\\d:e", 0},
       "/install --app-from official /option:xuninstally /source:ab..cde"},
      {"option of nothing but other characters", {false, false, false, "", false, "", "\" ", "", 0},
       "/install --app-from official"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetupDlg::MainExeParameters(c.switches), c.parameters) << c.name;
  }
}

class PackageRoadTest : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    bytes_ = MakePackageBytes();
    ASSERT_FALSE(bytes_.empty());
  }

  // The dialog on its welcome page with the package's path set, as the settings would give it;
  // its statistics post to the stand-in.
  TestDialog& StartWithPackage(const fs::path& package) {
    TestDialog& dialog = StartRoadDialog(false);
    dialog.SetPackagePath(StringToWString(package.string()));
    stats_ = dialog.m_pStats.get();
    EXPECT_NE(stats_, nullptr);
    if (stats_) stats_->OnInstallBegin();  // the worker's common start, for the direct calls
    return dialog;
  }

  // The exit record of the dialog's statistics, as the stand-in received it (a start report the
  // dialog's own thread sends meanwhile is passed over).
  CJsonObject ExitRecord() {
    EXPECT_TRUE(stats_->DeliverExitReport(ExitReportInfo{}));
    const auto posts = services_->Requests("stats");
    for (auto post = posts.rbegin(); post != posts.rend(); ++post) {
      CJsonObject record = CJsonObject(post->fields.at("json_data"))["install"];
      if (record("install_status") != "start") return record;
    }
    return CJsonObject();
  }

  std::string bytes_;
  SetupStats* stats_ = nullptr;  // the dialog's own
};

TEST_F(PackageRoadTest, FromTheInstallButtonToTheStartedProduct) {
  TestDialog& dialog = StartWithPackage(WritePackage("Pelmor 12 package.exe", bytes_));
  OnDialogThread([&] { dialog.m_pChkRunAfter->SetCheck(0); });  // the finish page stays
  const RECT button = *dialog.m_pBtnInstall->GetCommonRect()->GetRect();
  Click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_eAnim == E_Anim_Finished && !g_autoRunApp; },
                                     std::chrono::seconds(60)))
      << Log();

  const fs::path folder = DefaultInstallFolder();
  const bool x64 = dialog.IsX64();
  const std::string mainExe = x64 ? "Pelmor64.exe" : "Pelmor.exe";
  // The payload, the uninstaller with its block, and the folder the further files go to.
  for (const char* file : {"Pelmor.exe", "Pelmor64.exe", "LumRepair.exe", "data/codecs.dat", "uninstall.exe",
                           "uninstall.exe.bin"}) {
    EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
  }
  EXPECT_TRUE(fs::is_directory(folder / "InstallerTemp"));

  // The repair tool ran first, then the main program with its switches (the Join and desktop
  // boxes checked, a new install, no download time).
  EXPECT_EQ(Lines(testsupport::ReadFileBytes(folder / "LumRepair.exe.argv")),
            (std::vector<std::string>{(folder / "LumRepair.exe").string()}));
  const std::vector<std::string> argv = Lines(testsupport::ReadFileBytes(folder / (mainExe + ".argv")));
  ASSERT_EQ(argv.size(), 7u) << testsupport::ReadFileBytes(folder / (mainExe + ".argv"));
  EXPECT_EQ(argv[0], (folder / mainExe).string());
  EXPECT_EQ(argv[1], "/install");
  EXPECT_EQ(argv[2], "/add_plan");
  EXPECT_EQ(argv[3], "/ID:" + dialog.m_strInstallId);
  EXPECT_EQ(dialog.m_strInstallId.size(), 32u);
  EXPECT_EQ((std::vector<std::string>{argv[4], argv[5], argv[6]}),
            (std::vector<std::string>{"/new", "--app-from", "official"}));

  // The links: the product's on the desktop with its mini link, its folder in both menus.
  const std::string link = dialog.MakeDisplayName("Pelmor 12");
  const std::string desktop = testsupport::ReadFileBytes(Desktop() / (link + ".desktop"));
  EXPECT_NE(desktop.find("Exec=\"" + (folder / mainExe).string() + "\""), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("Path=" + folder.string()), std::string::npos) << desktop;
  EXPECT_TRUE(fs::exists(Desktop() / (x64 ? "Pelmor 12 Mini (x64).desktop" : "Pelmor 12 Mini.desktop")));
  for (const fs::path& menu : {UserMenu(), CommonMenu()}) {
    EXPECT_TRUE(fs::exists(menu / link / (link + ".desktop"))) << menu;
    // Not a store install: no uninstaller or web link in the menus.
    EXPECT_FALSE(fs::exists(menu / link / "Uninstall Pelmor 12.desktop")) << menu;
  }

  // The Uninstall entry names the folder and the quoted uninstaller; the boxes' flags are kept.
  const std::string key = dialog.UninstallKeyName();
  EXPECT_EQ(UninstallValue(key, "InstallLocation"), folder.string());
  EXPECT_EQ(UninstallValue(key, "DisplayIcon"), (folder / mainExe).string());
  EXPECT_EQ(UninstallValue(key, "UninstallString"), "\"" + (folder / "uninstall.exe").string() + "\"");
  EXPECT_EQ(UninstallValue(key, "QuietUninstallString"), "\"" + (folder / "uninstall.exe").string() + "\" /SILENT");
  EXPECT_EQ(UninstallValue(key, "DisplayName"), link + " (13/06/2023)");
  EXPECT_EQ(UninstallValue(key, "DisplayVersion"), "12.1.0.8");
  EXPECT_EQ(UninstallValue(key, "InstallDate"), "20230613");
  EXPECT_EQ(UninstallValue(key, "Publisher"), "Pelmor Software Inc.");
  EXPECT_EQ(UninstallValue(key, "EstimatedSize"), "227016");
  EXPECT_EQ(UninstallValue(key, "NoModify"), "1");
  EXPECT_EQ(UninstallValue(key, "cfg_flag"), "3");

  // The events: the unpack completed the progress, no failure box, the finish page; the
  // statistics saw the installer's end as a success.
  EXPECT_EQ(dialog.m_nProgress, 1000);
  EXPECT_EQ(dialog.m_bResultOk, 1);
  EXPECT_EQ(dialog.m_ePage, E_Page_Finish);
  EXPECT_TRUE(platform::headless::MessageBoxesShown().empty());
  EXPECT_EQ(GetUnpackErrorCode(), NoError);
  const CJsonObject record = ExitRecord();
  EXPECT_EQ(record("install_status"), "success");
  EXPECT_EQ(record("install_last_error"), "NoError");
  EXPECT_EQ(record("show_thankyou"), "true");

  std::string missing;
  EXPECT_TRUE(InOrder(Log(),
                      {"Do Install File : " + (home_.root() / "downloads/Pelmor 12 package.exe").string(),
                       "Install Path : " + folder.string(), "Begin depack file.", "Begin move file of delay remove.",
                       "move file 4", "end move file of delay remove.", "Install File Result 0",
                       "Install File Result 0", std::string("Create Icons for ") + (x64 ? "x64" : "x86"),
                       "Create DESKTOP Icons Finish.", "Refresh Icons Finish.", "New : 1", "Run LumRepair.exe",
                       "Run MainExe.exe /install", "Run Install Params: /install /add_plan /ID:",
                       "UpdateCtrlStatus(AfterInstall)", "Write Setup Cfg Flag : 3", "Finish(AfterInstall)"},
                      &missing))
      << missing << "\n"
      << Log();
}

// The run-after box, left checked, starts the product and closes the setup.
TEST_F(PackageRoadTest, TheRunAfterBoxClosesTheSetupWhenTheProductRuns) {
  TestDialog& dialog = StartWithPackage(WritePackage("package.exe", bytes_));
  OnDialogThread([&] { dialog.OnBtnInstall(); });
  ASSERT_TRUE(Join()) << Log();
  EXPECT_EQ(GetCloseReason(), "auto_run_app");
  EXPECT_TRUE(g_autoRunApp);
  EXPECT_TRUE(UninstallValue(dialog.UninstallKeyName(), "InstallLocation"));
}

// A damaged package stops the road where the unpack fails: its failure box, the finish page
// without the start button, the code and its name in the statistics, and nothing installed.
TEST_F(PackageRoadTest, DamagedPackagesEndOnTheErrorRoadWithTheirCodes) {
  const PackageInfoBlock good = testsupport::PackageBlockOf(bytes_);
  std::string flippedImage = bytes_;
  flippedImage[good.UninstallerOffset() + 100] ^= 0x20;
  std::string flippedPayload = bytes_;
  flippedPayload[good.PayloadOffset() + good.PayloadSize() / 2] ^= 0x55;
  const std::int64_t length = static_cast<std::int64_t>(bytes_.size());
  const struct {
    const char* name;
    std::string bytes;  // empty: no file at all
    int code;
    const char* codeName;
  } cases[] = {
      {"missing", "", ENOENT, "2"},
      {"pointer beyond the file", testsupport::WithPackagePointer(bytes_, length - 4095), OffsetError, "OffsetError"},
      {"payload beyond the file",
       testsupport::WithPackageBlock(bytes_, [&](PackageInfoBlock& b) { b.SetPayloadSize(length); }), ReadFileError,
       "ReadFileError"},
      {"uninstaller digest", flippedImage, InstallFileError, "InstallFileError"},
      {"archive damaged", flippedPayload, UnzipFileError, "UnzipFileError"},
  };
  TestDialog& dialog = StartWithPackage(home_.root() / "none");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(DefaultInstallFolder());
    platform::headless::ClearMessageBoxScript();
    platform::headless::ScriptMessageBoxAnswer(IDOK);
    const fs::path package = home_.root() / "downloads" / (std::string(c.name) + ".exe");
    if (!c.bytes.empty()) WritePackage(package.filename().string(), c.bytes);
    dialog.SetPackagePath(StringToWString(package.string()));
    dialog.m_bResultOk = 1;
    dialog.InstallFromPackage();

    const auto boxes = platform::headless::MessageBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Install Failed!");
    EXPECT_EQ(dialog.m_bResultOk, 0);
    EXPECT_EQ(dialog.m_ePage, E_Page_Finish);
    EXPECT_EQ(GetUnpackErrorCode(), c.code);
    EXPECT_NE(Log().find("Install File FAILED error code = 80004005, last error = " + std::to_string(c.code) + "."),
              std::string::npos);
    const CJsonObject record = ExitRecord();
    EXPECT_EQ(record("install_status"), "install_fail");
    EXPECT_EQ(record("detail_failure_reason"), std::to_string(c.code) + " - " + c.codeName);
    EXPECT_FALSE(fs::exists(DefaultInstallFolder() / "uninstall.exe"));
    EXPECT_FALSE(UninstallValue(dialog.UninstallKeyName(), "InstallLocation"));
    EXPECT_FALSE(fs::exists(Desktop() / (dialog.MakeDisplayName("Pelmor 12") + ".desktop")));
  }
}

// A package without the main program still ends as an install: links, the Uninstall entry and
// the finish page, with the missing program logged.
TEST_F(PackageRoadTest, APackageWithoutItsMainProgramStillFinishes) {
  TestDialog& dialog = StartWithPackage(WritePackage("bare.exe", MakePackageBytes(false)));
  dialog.InstallFromPackage();
  EXPECT_EQ(dialog.m_ePage, E_Page_Finish);
  EXPECT_EQ(dialog.m_bResultOk, 1);
  EXPECT_NE(Log().find("Run exe failed. main exe con't found"), std::string::npos);
  EXPECT_EQ(UninstallValue(dialog.UninstallKeyName(), "InstallLocation"), DefaultInstallFolder().string());
  EXPECT_TRUE(fs::exists(Desktop() / (dialog.MakeDisplayName("Pelmor 12") + ".desktop")));
  EXPECT_EQ(ExitRecord()("install_status"), "success");
}

// What the dialog shows while the package unpacks.
class UnpackWatchingDialog : public TestDialog {
 public:
  long InstallPackageFile(const std::u16string& package, const std::u16string& folder) override {
    page = m_ePage.load();
    installPage = m_bDownloadFinished.load();
    anim = m_eAnim.load();
    return SetupDlg::InstallPackageFile(package, folder);
  }
  std::atomic<SetupPage> page{E_Page_Welcome};
  std::atomic<bool> installPage{false};
  std::atomic<AnimState> anim{E_Anim_Idle};
};

// The unpack's progress shows on the install page with its ripple, not on the download page.
TEST_F(PackageRoadTest, TheUnpackShowsOnTheInstallPage) {
  auto dialog = std::make_unique<UnpackWatchingDialog>();
  const WindowEnd end = EndWindowFirst();
  dialog->worker = [](SetupDlg& d) { d.SetupDlg::DoInstall(); };
  dialog->m_strTestProcessScope = StringToWString(home_.root().string());
  ASSERT_TRUE(Start(*dialog));
  dialog->SetPackagePath(StringToWString(WritePackage("package.exe", bytes_).string()));
  OnDialogThread([&] {
    dialog->m_pChkRunAfter->SetCheck(0);
    dialog->OnBtnInstall();
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog->m_eAnim == E_Anim_Finished && !g_autoRunApp; }));
  EXPECT_EQ(dialog->page, E_Page_Installing);
  EXPECT_TRUE(dialog->installPage);
  EXPECT_EQ(dialog->anim, E_Anim_Ripple);
}

// A dialog whose step before the unpack asks for a restart.
class RestartingDialog : public TestDialog {
 public:
  bool ProcessBeforeInstall(const std::u16string& folder, bool& restartNeeded) override {
    SetupDlg::ProcessBeforeInstall(folder, restartNeeded);
    restartNeeded = true;
    return true;
  }
};

// The restart road: the box offers the restart now or later; either way the RunOnce entry
// holds the quoted package path and the setup closes with "restart". Now is only logged.
TEST_F(PackageRoadTest, TheRestartRoadOffersNowOrLaterAndLeavesTheRunOnceEntry) {
  const struct {
    const char* name;
    POINT click;  // in the box
    bool restart;
  } cases[] = {{"now", {300, 200}, true}, {"later", {420, 200}, false}};
  const fs::path package = WritePackage("Pelmor 12 setup.exe", bytes_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dialog = std::make_unique<RestartingDialog>();
    const WindowEnd end = EndWindowFirst();
    dialog->worker = [](SetupDlg& d) { d.SetupDlg::DoInstall(); };
    dialog->m_strTestProcessScope = StringToWString(home_.root().string());
    ASSERT_TRUE(Start(*dialog));
    dialog->SetPackagePath(StringToWString(package.string()));
    const unsigned powerBefore = platform::PowerRequestCount();
    OnDialogThread([&] { dialog->OnBtnInstall(); });
    const HWND box = testsupport::WaitForWindow(u"Pelmor 12");
    ASSERT_TRUE(box);
    ASSERT_TRUE(platform::headless::WaitIdle(box));
    platform::headless::ClickIn(box, c.click.x, c.click.y);
    ASSERT_TRUE(Join());
    EXPECT_EQ(GetCloseReason(), "restart");
    EXPECT_EQ(platform::PowerRequestCount() - powerBefore, c.restart ? 1u : 0u);
    EXPECT_TRUE(dialog->m_bRestartNeeded);
    EXPECT_EQ(dialog->m_nProgress, 1000);

    CMyRegKey runOnce;
    ASSERT_EQ(runOnce.OpenEx(HKEY_LOCAL_MACHINE, kRunOnceKeyPath, KEY_READ), 0);
    std::string value;
    ASSERT_EQ(runOnce.QueryString("Pelmor_12_Once", value), 0);
    EXPECT_EQ(value, "\"" + package.string() + "\"");
    EXPECT_FALSE(fs::exists(DefaultInstallFolder() / "uninstall.exe"));  // nothing unpacked yet
  }
}

// Further files in the install folder go to "InstallerTemp" before the unpack, each as itself
// (a link stays a link); the main program stays. A link planted as that folder is never moved
// into: the files then stay where they are.
TEST_F(PackageRoadTest, FurtherFilesAreMovedAsideBeforeTheUnpack) {
  const fs::path folder = home_.root() / "install";
  const fs::path outside = home_.root() / "outside";
  testsupport::WriteFileBytes(folder / "Trevanne.exe", "t");
  testsupport::WriteFileBytes(folder / "LumRuntime.dll", "r");
  testsupport::WriteFileBytes(folder / "InstallerTemp/old-leftover", "o");
  testsupport::WriteFileBytes(folder / "Pelmor.exe", "kept");
  testsupport::WriteFileBytes(outside / "utilities.dll", "outside");
  fs::create_symlink(outside / "utilities.dll", folder / "utilities.dll");
  TestDialog dialog;
  bool restart = true;
  EXPECT_TRUE(dialog.ProcessBeforeInstall(StringToWString(folder.string()), restart));
  EXPECT_FALSE(restart);
  EXPECT_FALSE(fs::exists(folder / "InstallerTemp/old-leftover"));
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "InstallerTemp/Trevanne.exe"), "t");
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "InstallerTemp/LumRuntime.dll"), "r");
  EXPECT_TRUE(fs::is_symlink(folder / "InstallerTemp/utilities.dll"));
  EXPECT_EQ(testsupport::ReadFileBytes(outside / "utilities.dll"), "outside");
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "Pelmor.exe"), "kept");

  fs::remove_all(folder / "InstallerTemp");
  testsupport::WriteFileBytes(folder / "Trevanne.exe", "t2");
  fs::create_directory_symlink(outside, folder / "InstallerTemp");
  EXPECT_TRUE(dialog.ProcessBeforeInstall(StringToWString(folder.string()), restart));
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "Trevanne.exe"), "t2");
  EXPECT_FALSE(fs::exists(outside / "Trevanne.exe"));
  EXPECT_NE(Log().find("MoveFileEx error : "), std::string::npos);
}

}  // namespace
}  // namespace setuptest
