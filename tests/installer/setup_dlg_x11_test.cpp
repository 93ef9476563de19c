// The setup dialog in real X windows (a private Xvfb): every page is put on screen, its
// screenshot written to build/tests/ui-screens/ and checked at a chosen point; and the setup
// program started by hand shows its welcome page.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <optional>

#include "tests/installer/setup_dlg_fixture.h"
#include "tests/support/window_xvfb.h"
#include "installer/product_config_access.h"
#include "platform/window/window_state.h"
#include "ui/button_ctrl_ex.h"
#include "ui/lang.h"

// Shows the dialog on a private X server and checks one pixel of each page's screenshot. SetUp
// replaces the window system that the base fixture brought up, and TearDown takes the pieces down
// again. In the installer test a stage counter, raised by the test, holds the dialog's worker on a
// page until Shoot has its picture. The last test runs the setup program as a separate process and
// reads the screenshot it leaves.
extern char** environ;

namespace setuptest {
namespace {

namespace fs = std::filesystem;

RECT RectOf(CommonCtrl* ctrl) { return *ctrl->GetCommonRect()->GetRect(); }

const fs::path kScreens = fs::path(PELMOR_BINARY_DIR) / "tests/ui-screens";

class X11SetupTest : public DialogTest {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    DialogTest::SetUp();
    // The window system already running has to end before another can start. DISPLAY must name the
    // new server before the X11 one is started, because that is where it looks for its display.
    platform::ShutdownWindowSystem();
    platform::headless::UseRealClock();
    xvfb_.emplace();
    ASSERT_TRUE(xvfb_->running());
    display_ = std::make_unique<testsupport::ScopedEnv>("DISPLAY", xvfb_->display().c_str());
    ASSERT_TRUE(platform::InitWindowSystem(platform::DisplayKind::X11));
    fs::create_directories(kScreens);
  }
  void TearDown() override {
    // The base fixture is torn down first, while the X server is still there for its windows; the
    // server goes last.
    DialogTest::TearDown();
    display_.reset();
    xvfb_.reset();
  }

  // Puts the page on screen and keeps its screenshot once the server shows `expected` at
  // (x, y); false when it never does.
  bool Shoot(SetupDlg& dialog, const std::string& name, int x, int y, COLORREF expected) {
    const std::string path = (kScreens / (name + ".png")).string();
    COLORREF seen = 0;
    // Painting reaches the server with a delay, so the picture is taken again until the colour
    // fits. The pixel is read back from the saved file, which therefore is the very picture that
    // passed.
    const bool ok = testsupport::WaitUntil([&] {
      WaitForPaint(dialog);
      if (!platform::SaveWindowScreenshot(hwnd_, path)) return false;
      const std::string bytes = testsupport::ReadFileBytes(path);
      const auto png =
          platform::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      if (!png) return false;
      seen = PixelToColorRef(png->pixel(x, y));
      return seen == expected;
    });
    if (!ok) ADD_FAILURE() << name << ": " << std::hex << seen << " at " << x << "," << y;
    return ok;
  }

  std::optional<testsupport::XvfbServer> xvfb_;
  std::unique_ptr<testsupport::ScopedEnv> display_;
};

TEST_F(X11SetupTest, EveryInstallerPageOnScreen) {
  TestDialog& dialog = Make();
  std::atomic<int> stage{0};
  dialog.worker = [&stage](SetupDlg& d) {
    // The wait also ends when the dialog is closing or after 60 seconds, so a failed test does not
    // hold the worker for good.
    const auto until = [&](int s) { testsupport::WaitUntil([&] { return stage >= s || d.m_bClosing; }, 60s); };
    // The worker runs once per press of the install button. The first press comes at stage 1 and
    // the retry at stage 3, which is how it tells them apart.
    if (stage < 2) {  // the first install: downloading, then the download fails
      d.m_nDownloadPercent = 60;
      until(2);
      d.ShowPage(E_Page_DownloadError);
      return;
    }
    // The retry: the child installer runs, then ends.
    d.m_bDownloadFinished = true;
    d.ShowPage(E_Page_Installing);
    d.m_eAnim = E_Anim_Ripple;
    testsupport::WaitUntil([&] { return d.m_nVisibleRadius > 0 || d.m_bClosing; });
    d.SetProgress(3, 450);
    until(4);
    d.SetProgress(1, 0);
    d.m_eAnim = E_Anim_Finished;
    d.ShowPage(E_Page_Finish);
    d.SetPage(E_Page_Finish);
    d.SetPage(E_Page_Finish);
  };
  ASSERT_TRUE(Start(dialog));
  EXPECT_TRUE(Shoot(dialog, "1-welcome", 100, 345, 0xFDFBF7));
  OnDialogThread([&] { dialog.OnBtnCustom(); });
  EXPECT_TRUE(Shoot(dialog, "2-welcome-custom", 20, 460, 0xFFFEFC));
  OnDialogThread([&] { dialog.OnBtnCustom(); });

  stage = 1;
  OnDialogThread([&] { dialog.OnBtnInstall(); });
  // The animation's first start frame lays the page out.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !dialog.m_pBtnClose->IsVisible(); }));
  // The page's image sits at (184, 52), so window point (248, 244) must show the image's own pixel
  // (64, 192).
  EXPECT_TRUE(Shoot(dialog, "3-downloading", 184 + 64, 52 + 192, SkinPixel(183, 64, 192)));
  stage = 2;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_ePage == E_Page_DownloadError; }));
  EXPECT_TRUE(Shoot(dialog, "4-download-error", 184 + 127, 52 + 30, SkinPixel(182, 127, 30)));

  // The stage is raised before the press, because the worker it starts reads the stage at once.
  stage = 3;
  OnDialogThread([&] { dialog.OnBtnInstall(); });  // "Try Again"
  // The radius runs from 15 to 471 with progress in thousandths: 456 * 450 / 1000 is 205 in whole
  // numbers, and adding 15 gives 220.
  const int target = (471 - 15) * 450 / 1000 + 15;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_nVisibleRadius == target; }));
  EXPECT_TRUE(Shoot(dialog, "5-installing", 311, 300, SkinPixel(185, 311, 300)));
  stage = 4;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_ePage == E_Page_Finish; }));
  EXPECT_TRUE(Shoot(dialog, "6-finish", 300, 200, SkinPixel(185, 300, 200)));
}

TEST_F(X11SetupTest, AtXftDpi144TheWelcomePageIsItsPictureScaledAndTakesScaledClicks) {
  // A desktop scaled by 1.5 sets Xft.dpi; the window system reads it when it connects.
  platform::ShutdownWindowSystem();
  testsupport::XClient client(xvfb_->display());
  ASSERT_TRUE(client.ok());
  client.SetResources("Xft.dpi:\t144\n");
  ASSERT_TRUE(platform::InitWindowSystem(platform::DisplayKind::X11));
  ASSERT_EQ(platform::GetScreenDpi(), 144);
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  RECT window{};
  platform::GetWindowRect(hwnd_, &window);
  EXPECT_EQ(window.right - window.left, 933);
  EXPECT_EQ(window.bottom - window.top, 607);
  const auto dev = [](int n) { return platform::window::ToDevice(n, 144); };
  EXPECT_TRUE(Shoot(dialog, "11-welcome-144dpi", dev(100), dev(345), 0xFDFBF7));

  // The page and what the server shows, taken together on the dialog's thread once the server
  // shows the page the dialog composed (a frame may still be on its way to it).
  const std::string path = (kScreens / "11-welcome-144dpi.png").string();
  platform::Bitmap page;
  std::optional<platform::Bitmap> shown;
  testsupport::WaitUntil([&] {
    if (!WaitForPaint(dialog)) return false;
    shown.reset();
    OnDialogThread([&] {
      page = dialog.m_pDisplayBuf;
      if (!platform::SaveWindowScreenshot(hwnd_, path)) return;
      const std::string bytes = testsupport::ReadFileBytes(path);
      shown = platform::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    });
    return shown && ShowsScaled(page, *shown, 144);
  });
  ASSERT_TRUE(shown);
  ExpectScaledPicture(page, *shown, 144, "x11 welcome");
  const COLORREF face = CfgGetSkinColors()[8];  // the install button's
  ExpectButtonTextScaled(DrawControl(dialog.m_pBtnInstall, 144, 96, face),
                         DrawControl(dialog.m_pBtnInstall, 144, 144, face), *shown, 144,
                         RectOf(dialog.m_pBtnInstall), face);

  // The server's pointer at the button's scaled centre presses it.
  const unsigned long xid = client.FindWindow("Pelmor 12 Installer");
  ASSERT_NE(xid, 0u);
  const RECT button = RectOf(dialog.m_pBtnInstall);
  const int x = window.left + dev((button.left + button.right) / 2);
  const int y = window.top + dev((button.top + button.bottom) / 2);
  client.Motion(xid, x, y, false);
  client.Press(xid, x, y);
  client.Release(xid, x, y);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return dialog.installs == 1; }));
}

TEST_F(X11SetupTest, EveryUninstallerPageOnScreen) {
  TestDialog& dialog = Make();
  dialog.m_nTestStartMode = 0;
  ASSERT_TRUE(Start(dialog));
  EXPECT_TRUE(Shoot(dialog, "7-uninstall-survey", 33, 102, 0xFCFAFA));
  OnDialogThread([&] { dialog.OnSurveyListCommand(E_Lang_SurveyHardToUse + 1000); });
  EXPECT_TRUE(Shoot(dialog, "8-uninstall-survey-chosen", 100, 540, 0xFAF8F7));
  OnDialogThread([&] { dialog.ShowPage(E_Page_Uninstalling); });
  EXPECT_TRUE(Shoot(dialog, "9-uninstalling", 100, 100, 0xFAF8F7));
  OnDialogThread([&] { dialog.ShowPage(E_Page_UninstallDone); });
  EXPECT_TRUE(Shoot(dialog, "10-uninstall-done", 300, 40, 0xFFFFFF));
}

TEST_F(X11SetupTest, TheSetupStartedByHandShowsItsWelcomePage) {
  // Started as a person would start it, on the X display; its own screenshots show the page.
  const fs::path shots = kScreens / "by-hand";
  // Old pictures are removed so that one from an earlier run cannot satisfy the checks below.
  fs::remove_all(shots);
  fs::create_directories(shots);
  testsupport::ScopedEnv headless("PELMOR_DISPLAY", nullptr);
  testsupport::ScopedEnv screenshots("PELMOR_SCREENSHOT_DIR", shots.c_str());
  // The program is told to close by itself, as nobody presses a button here; otherwise the wait
  // below would run out.
  testsupport::ScopedEnv close("PELMOR_TEST_CLOSE_AFTER_MS", "1500");
  std::string program = PELMOR_BINARY_DIR "/installer/pelmor-setup";
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  // Passing environ hands the child the settings made above, DISPLAY from SetUp included.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = -1;
  // With WNOHANG waitpid returns 0 while the child still runs and its pid once it has ended, and
  // only then is the status filled in.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30s));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string bytes = testsupport::ReadFileBytes(shots / "Pelmor_12_Installer.png");
  const auto png =
      platform::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width(), 622);
  EXPECT_EQ(PixelToColorRef(png->pixel(100, 345)), 0xFDFBF7u);
  EXPECT_EQ(PixelToColorRef(png->pixel(184 + 127, 52 + 127)), SkinPixel(190, 127, 127));
}

}  // namespace
}  // namespace setuptest
