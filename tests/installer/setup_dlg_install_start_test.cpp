// The install button before anything downloads: the checks and their boxes, which refuse and
// start nothing, and the finish page's start of the product with what the setup's file name
// may add to its command line.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/text_convert.h"
#include "installer/install_road.h"
#include "installer/setup_globals.h"
#include "platform/known_folders.h"
#include "tests/installer/setup_dlg_fixture.h"
#include "tests/support/second_user.h"
#include "tests/support/window_find.h"
#include "ui/button_ctrl_ex.h"

namespace setuptest {
namespace {

struct CheckCase {
  const char* name;
  const char* windowsVersion;  // null: the default
  const char16_t* typed;       // null: the folder the layout preset
  const char* logLine;         // what the check logs before its box
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

// Longer than a folder may be for the programs that go into it.
const std::u16string kLongFolder = u"/" + std::u16string(250, u'a');

class RefusalTest : public DialogTest {
 protected:
  // Types `typed` (when set) into the path edit and presses install on the dialog's welcome
  // page: the box shows, `logLine` is in the log, and nothing starts or changes.
  void ExpectRefused(TestDialog& dialog, const char16_t* typed, const std::string& logLine) {
    const std::u16string preset = dialog.InstallPath();
    if (typed) OnDialogThread([&] { platform::SetWindowText(dialog.m_hPathEdit, typed); });
    platform::headless::MouseMoveIn(hwnd_, 311, 374);
    Click(311, 374);
    const HWND box = testsupport::WaitForWindow(u"Pelmor 12");
    ASSERT_TRUE(box);
    EXPECT_NE(Log().find(logLine), std::string::npos) << Log();
    platform::headless::MouseMoveIn(box, 240, 198);
    platform::headless::ClickIn(box, 240, 198);  // "OK"
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !platform::IsWindow(box); }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(dialog.installs, 0);
    EXPECT_EQ(dialog.m_ePage, E_Page_Welcome);
    EXPECT_FALSE(dialog.AnimationThreadRunning());
    // A refused folder is not taken: the one held before stays.
    EXPECT_EQ(dialog.InstallPath(), preset);
    EXPECT_FALSE(g_installPathChanged);
  }
};

class StartCheckTest : public RefusalTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(StartCheckTest, ARefusedCheckShowsItsBoxAndStartsNothing) {
  const CheckCase& c = GetParam();
  testsupport::ScopedEnv version("PELMOR_WINDOWS_VERSION", c.windowsVersion);
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  ExpectRefused(dialog, c.typed, c.logLine);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, StartCheckTest,
    ::testing::Values(CheckCase{"UnsupportedSystem", "6.0.6000", nullptr, "OnBtnInstall(MySkinMessagxBox)"},
                      CheckCase{"RelativeFolder", nullptr, u"Pelmor 12", "Install folder refused (1): Pelmor 12"},
                      CheckCase{"FolderWithAQuote", nullptr, u"/opt/a\" /evil", "Install folder refused (3)"},
                      CheckCase{"FolderTooLong", nullptr, kLongFolder.c_str(), "Install folder refused (4)"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// The payload's copy waits in the private temporary folder while it unpacks: where that folder
// lies on the install folder's file system, the room there must hold the copy too.
TEST_F(DialogTest, TheRoomForTheInstallCountsThePayloadsCopyBesideIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system";
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "cannot mount in a namespace of its own here";
  TestDialog& dialog = Make();
  std::string manifest;
  ManifestFacts facts;
  ASSERT_TRUE(dialog.LoadDownloadManifest(manifest) && ReadManifestFacts(manifest, facts));
  const std::int64_t payload = 6 << 20;
  // Room for the unpacked payload and the download, less than that and the payload's copy.
  const std::int64_t roomMB = InstallSpaceNeedMB(payload, false, facts.size) + 3;
  // One small file system holds the install folder and, bound in its place, the temporary one.
  const std::filesystem::path small = home_.root() / "small";
  const std::string temp = platform::KnownFolderPath(platform::KnownFolder::Temp);
  ASSERT_FALSE(temp.empty());
  std::filesystem::create_directories(small);
  const std::string options = "size=" + std::to_string(roomMB) + "m,mode=0755";
  ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, options.c_str()), 0);
  std::filesystem::create_directories(small / "temp");
  ASSERT_EQ(mount((small / "temp").c_str(), temp.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_TRUE(Start(dialog));
  const std::u16string folder = (small / "Pelmor 12").u16string();
  OnDialogThread([&] {
    dialog.m_packageInfo.SetPayloadSize(payload);  // as a package's block gives it
    platform::SetWindowText(dialog.m_hPathEdit, folder);
  });
  platform::headless::MouseMoveIn(hwnd_, 311, 374);
  Click(311, 374);
  const HWND box = testsupport::WaitForWindow(u"Pelmor 12");
  ASSERT_TRUE(box) << Log();
  platform::headless::MouseMoveIn(box, 240, 198);
  platform::headless::ClickIn(box, 240, 198);  // "OK"
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !platform::IsWindow(box); }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.installs, 0);
  EXPECT_NE(Log().find("FreeSpace Info : "), std::string::npos);
  umount2(temp.c_str(), MNT_DETACH);
  umount2(small.c_str(), MNT_DETACH);
}

// The elevated child writes the product's programs into the install folder, and the setup
// runs them from there: a folder another user made first (0777, as found below /tmp) lets that
// user swap them, and one not made yet right below a folder every user may write could still
// be made by anyone. Both are refused as invalid paths; the log says why.
TEST_F(RefusalTest, AnInstallFolderAnotherUserCanChangeIsRefused) {
  testsupport::SecondUser other;
  if (!other.made()) GTEST_SKIP() << other.skipReason();
  const std::filesystem::path shared = home_.root() / "shared";  // stands for /tmp
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(shared, std::filesystem::perms(01777));
  testsupport::SecondUser::OpenWay(shared);
  const std::filesystem::path taken = shared / "Pelmor 12";
  ASSERT_EQ(other.Run({"/bin/mkdir", "-m", "0777", taken.string()}), 0);
  const std::filesystem::path later = shared / "Later" / "Pelmor 12";
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  ExpectRefused(dialog, taken.u16string().c_str(),
                "Install folder refused (5): " + taken.string() + ": " + taken.string() + " belongs to another user");
  ExpectRefused(dialog, later.u16string().c_str(),
                "Install folder refused (5): " + later.string() + ": " + shared.string() +
                    " may be written by every user");
}

// The finish page's button starts what the install put there, with the file name's option and
// source as far as they are plain.
class LaunchRecordingDialog : public TestDialog {
 public:
  void LaunchProduct(const std::u16string& arguments) override { launched.push_back(arguments); }
  std::vector<std::u16string> launched;
};

TEST_F(DialogTest, TheFinishButtonStartsTheProductWithOnlyPlainFileNameTexts) {
  dialog_ = std::make_unique<LaunchRecordingDialog>();
  auto& dialog = static_cast<LaunchRecordingDialog&>(*dialog_);
  dialog.worker = [](SetupDlg& d) {
    d.m_eAnim = E_Anim_Finished;
    d.ShowPage(E_Page_Finish);
  };
  ASSERT_TRUE(Start(dialog));
  dialog.m_strOption = "bundle \"x";
  dialog.m_strSource = "web;rm -rf";
  platform::headless::MouseMoveIn(hwnd_, 311, 374);
  Click(311, 374);  // install
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_ePage == E_Page_Finish; }));
  ASSERT_TRUE(WaitForPaint(dialog));
  platform::headless::MouseMoveIn(hwnd_, 311, 374);
  Click(311, 374);  // "Start Pelmor 12"
  ASSERT_TRUE(Join());
  ASSERT_EQ(dialog.launched.size(), 1u);
  EXPECT_EQ(dialog.launched[0], u" --installmode --option bundlex --installsource webrm-rf");
  EXPECT_TRUE(g_finishClicked);
  EXPECT_FALSE(g_autoRunApp);
}

}  // namespace
}  // namespace setuptest
