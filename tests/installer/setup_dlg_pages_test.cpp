// The setup dialog driven through its installer pages under the headless display: layout,
// painted pixels at chosen points, the countdown on the manual clock, the custom area at two
// DPIs, the close question, the error page with its retry, the finish page, the install page;
// and every page at four DPIs, shown as its 96-DPI layout scaled.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/text_convert.h"
#include "installer/product_config_access.h"
#include "installer/setup_globals.h"
#include "platform/canvas/canvas.h"
#include "platform/window/window_state.h"
#include "tests/installer/setup_dlg_fixture.h"
#include "tests/support/idle_downloader.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_find.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/link_ctrl.h"
#include "ui/static_ctrl.h"

namespace setuptest {
namespace {

constexpr COLORREF kBand = 0xFDFBF7;

std::u16string CountdownText(int seconds) {
  std::u16string text = GetLangString(E_Lang_AutoInstallCountdown);
  ReplaceAllW(text, u"XXX", StringToWString(std::to_string(seconds)));
  return text;
}

RECT RectOf(CommonCtrl* ctrl) { return *ctrl->GetCommonRect()->GetRect(); }

TEST_F(DialogTest, WelcomePageLayoutPixelsAndCountdownText) {
  TestDialog& dialog = Make();
  const HWND hwnd = Start(dialog);
  ASSERT_TRUE(hwnd);

  RECT window{};
  platform::GetWindowRect(hwnd, &window);
  EXPECT_EQ(window, (RECT{649, 337, 649 + 622, 337 + 405}));
  EXPECT_EQ(platform::GetWindowText(hwnd), u"Pelmor 12 Installer");
  EXPECT_EQ(dialog.m_ePage, E_Page_Welcome);
  EXPECT_TRUE(dialog.RepaintThreadRunning());

  // English: M4 = 240, so the main button is centred at (622 - 240) / 2.
  EXPECT_EQ(RectOf(dialog.m_pBtnInstall), (RECT{191, 354, 431, 394}));
  EXPECT_EQ(RectOf(dialog.m_pBtnClose), (RECT{600, 0, 617, 21}));
  EXPECT_EQ(RectOf(dialog.m_pBtnMinimize), (RECT{580, 0, 597, 21}));
  EXPECT_EQ(dialog.m_rcPathEdit, (RECT{44, 448, 549, 474}));
  std::vector<int> active;
  for (CommonCtrl* ctrl : dialog.m_vecActiveCtrls) active.push_back(ctrl->GetId());
  EXPECT_EQ(active, (std::vector<int>{1614, 1615, 1616, 1617, 1619, 1620, 1631, 1622, 1623,
                                      1612, 1613}));
  // The draw list: pictures and texts, then every active control once, on top.
  ASSERT_EQ(dialog.m_vecAllCtrls.size(), 5 + active.size());
  EXPECT_EQ(dialog.m_vecAllCtrls[0], dialog.m_pCentrePicture);
  EXPECT_EQ(dialog.m_vecAllCtrls[1], dialog.m_pStatusText);
  EXPECT_EQ(dialog.m_vecAllCtrls[4], dialog.m_pEditionText);
  EXPECT_EQ(dialog.m_vecAllCtrls[5], dialog.m_pBtnInstall);
  EXPECT_EQ(dialog.m_pEditionText->GetText(), u"12.1.0.8 official (13/06/2023)");
  EXPECT_TRUE(dialog.m_pEditionText->IsVisible());
  EXPECT_FALSE(dialog.m_pChkAccept->IsVisible());

  ASSERT_TRUE(WaitForPaint(dialog));
  EXPECT_EQ(Pixel(100, 345), kBand);
  EXPECT_EQ(Pixel(300, 20), SkinPixel(191, 300, 20));
  EXPECT_EQ(Pixel(20, 20), SkinPixel(IsX64Package() ? 187 : 138, 20, 20));
  EXPECT_EQ(Pixel(184 + 127, 52 + 127), SkinPixel(190, 127, 127));
  const SkinColors skin = CfgGetSkinColors();
  EXPECT_EQ(Pixel(191, 354), skin[4]);  // the border in the normal state
  EXPECT_EQ(Pixel(194, 357), skin[8]);  // the fill inside it

  // One second after the start the countdown shows 30.
  EXPECT_EQ(dialog.m_pStatusText->GetText(), u"");
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.m_pStatusText->GetText(), CountdownText(kAutoInstallSeconds));
}

TEST_F(DialogTest, CountdownInstallsAtTheThirtyFirstTickOnce) {
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  for (int tick = 1; tick <= kAutoInstallSeconds; ++tick) {
    platform::headless::AdvanceClock(1000);
    ASSERT_TRUE(WaitIdle());
  }
  EXPECT_EQ(dialog.m_pStatusText->GetText(), CountdownText(1));
  EXPECT_EQ(dialog.m_ePage, E_Page_Welcome);
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.m_pStatusText->GetText(), CountdownText(0));
  EXPECT_EQ(dialog.m_ePage, E_Page_Installing);
  EXPECT_EQ(dialog.m_eAnim, E_Anim_Starting);
  EXPECT_TRUE(g_autoInstallStarted);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return dialog.installs == 1; }));
  EXPECT_TRUE(dialog.AnimationThreadRunning());
  // The animation's first start frame lays the progress page out.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !dialog.m_pBtnInstall->IsVisible(); }));
  EXPECT_FALSE(dialog.m_pBtnClose->IsVisible());
  // The timer is gone: no second install.
  platform::headless::AdvanceClock(5000);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.installs, 1);
}

class CustomAreaTest : public DialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(CustomAreaTest, OpensAndClosesByTheScaledHeightAndSparesTheEditBox) {
  const int dpi = GetParam();
  platform::headless::SetScreen(1920, 1080, dpi);
  TestDialog& dialog = Make();
  const HWND hwnd = Start(dialog);
  ASSERT_TRUE(hwnd);
  const auto height = [&] {
    RECT r{};
    platform::GetWindowRect(hwnd, &r);
    return r.bottom - r.top;
  };
  EXPECT_EQ(height(), 405 * dpi / 96);

  Click(474 + 60, 359 + 13);  // the Custom box
  EXPECT_TRUE(dialog.m_pChkCustom->GetCheck());
  EXPECT_EQ(height(), 580 * dpi / 96);
  EXPECT_FALSE(dialog.m_pStatusText->IsVisible());
  EXPECT_TRUE(platform::IsWindowVisible(dialog.m_hPathEdit));
  EXPECT_TRUE(platform::IsWindowEnabled(dialog.m_hPathEdit));
  EXPECT_EQ(platform::GetWindowText(dialog.m_hPathEdit), dialog.InstallPath());
  for (CommonCtrl* ctrl : std::initializer_list<CommonCtrl*>{
           dialog.m_pChkAccept, dialog.m_pLnkLicense, dialog.m_pBtnBrowse, dialog.m_pChkDesktop,
           dialog.m_pChkRunAfter, dialog.m_pChkJoinPlan, dialog.m_pLnkUserExperience}) {
    EXPECT_TRUE(ctrl->IsVisible()) << ctrl->GetId();
  }

  // The edit box draws itself over its place: the page is copied around it, never into it
  // (what the dialog's own surface holds there stays).
  {
    const auto dc = platform::GetDC(hwnd);
    ASSERT_TRUE(dc);
    dc->FillRect(dialog.m_rcPathEdit, 0x123456);
  }
  ASSERT_TRUE(WaitForPaint(dialog));
  const auto own = [&](int x, int y) {
    const auto window = platform::window::Lookup(hwnd);
    std::lock_guard lock(window->surface_mutex);
    return ClientPixel(window->surface, x, y);
  };
  EXPECT_EQ(own(100, 460), 0x123456u);
  EXPECT_EQ(own(20, 460), 0xFFFEFCu);  // the area below the base height
  EXPECT_EQ(own(560, 420), 0xFFFEFCu);
  EXPECT_NE(Pixel(100, 460), 0x123456u);  // what shows there is the box

  // Opening the area stopped the countdown for good.
  platform::headless::AdvanceClock(40000);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.installs, 0);
  EXPECT_EQ(dialog.m_ePage, E_Page_Welcome);

  Click(474 + 60, 359 + 13);
  EXPECT_FALSE(dialog.m_pChkCustom->GetCheck());
  EXPECT_EQ(height(), 405 * dpi / 96);
  EXPECT_FALSE(platform::IsWindowVisible(dialog.m_hPathEdit));
  EXPECT_FALSE(platform::IsWindowEnabled(dialog.m_hPathEdit));
  EXPECT_FALSE(dialog.m_pStatusText->IsVisible());  // not brought back
  platform::headless::AdvanceClock(40000);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.installs, 0);
}

INSTANTIATE_TEST_SUITE_P(Dpi, CustomAreaTest, ::testing::Values(96, 144));

TEST_F(DialogTest, AcceptBoxGatesTheInstallButton) {
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  Click(474 + 60, 359 + 13);                  // open the custom area
  Click(44 + 5, 405 + 8 + 10);                // uncheck Accept
  EXPECT_FALSE(dialog.m_pChkAccept->GetCheck());
  EXPECT_FALSE(dialog.m_pBtnInstall->IsEnabled());
  Click(311, 374);
  EXPECT_EQ(dialog.m_ePage, E_Page_Welcome);
  Click(44 + 5, 405 + 8 + 10);
  EXPECT_TRUE(dialog.m_pBtnInstall->IsEnabled());
  // A click on the install button is a press and a release on it.
  platform::headless::MouseMoveIn(hwnd_, 311, 374);
  Click(311, 374);
  EXPECT_EQ(dialog.m_ePage, E_Page_Installing);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return dialog.installs == 1; }));
  // The boxes became the configuration flag: desktop and Join checked (no registry value).
  EXPECT_EQ(dialog.m_nCfgFlag, 3);
}

TEST_F(DialogTest, EnterAndEscapeDoNotCloseTheQuestionHoldsTheCountdownAndYesCloses) {
  TestDialog& dialog = Make();
  const HWND hwnd = Start(dialog);
  ASSERT_TRUE(hwnd);
  platform::headless::KeyPress(hwnd, VK_RETURN);
  platform::headless::KeyPress(hwnd, VK_ESCAPE);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(platform::IsWindowVisible(hwnd));

  // The window manager's close asks; while the question is open the countdown stands still.
  platform::headless::RequestClose(hwnd);
  HWND box = testsupport::WaitForWindow(u"Pelmor 12");
  ASSERT_TRUE(box);
  for (int i = 0; i < 40; ++i) platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(platform::headless::WaitIdle(box));
  EXPECT_EQ(dialog.m_ePage, E_Page_Welcome);
  // A second close while asking is ignored (no second box).
  platform::headless::RequestClose(hwnd);
  ASSERT_TRUE(platform::headless::WaitIdle(box));
  platform::headless::MouseMoveIn(box, 425, 198);
  platform::headless::ClickIn(box, 425, 198);  // "No"
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !platform::IsWindow(box); }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(platform::IsWindowVisible(hwnd));
  EXPECT_TRUE(dialog.RepaintThreadRunning());
  EXPECT_EQ(GetCloseReason(), "");
  // The countdown goes on where it was.
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.m_pStatusText->GetText(), CountdownText(kAutoInstallSeconds));

  // The close button sets its reason; "Yes" ends the dialog and its drawing threads.
  Click(608, 10);
  box = testsupport::WaitForWindow(u"Pelmor 12");
  ASSERT_TRUE(box);
  EXPECT_EQ(GetCloseReason(), "botton");
  platform::headless::MouseMoveIn(box, 310, 198);
  platform::headless::ClickIn(box, 310, 198);  // "Yes"
  EXPECT_TRUE(Join());
  EXPECT_TRUE(dialog.m_bClosing);
  EXPECT_FALSE(dialog.RepaintThreadRunning());
  EXPECT_FALSE(dialog.AnimationThreadRunning());
  EXPECT_TRUE(dialog.m_bExitReportDone);
}

// The road closes the setup by itself (the product started, or the elevation retry abandoned)
// while the user's close question is open: answering "No" keeps nothing open, and the road's
// reason is the one reported.
TEST_F(DialogTest, TheRoadsOwnCloseDuringTheQuestionHappensWhenItIsAnsweredNo) {
  struct Case {
    const char* reason;
    std::function<void(SetupDlg&)> close;
  };
  const Case cases[] = {
      {"botton", [](SetupDlg& d) { d.OnBtnClose(); }},
      {"auto_run_app", [](SetupDlg& d) { d.CloseWithReason("auto_run_app"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    SetCloseReason("");
    // Shared with the worker, which may outlive this scope when an assertion ends it early.
    struct Steps {
      std::atomic<bool> go{false}, closed{false};
    };
    const auto steps = std::make_shared<Steps>();
    std::atomic<bool>& go = steps->go;
    std::atomic<bool>& closed = steps->closed;
    TestDialog& dialog = Make();
    dialog.worker = [steps, close = c.close](SetupDlg& d) {
      testsupport::WaitUntil([&] { return steps->go.load(); });
      d.ShowPage(E_Page_Finish);
      close(d);  // returns once the dialog has taken the close
      steps->closed = true;
    };
    const HWND hwnd = Start(dialog);
    ASSERT_TRUE(hwnd);
    Click(311, 374);  // Install: the page asks before closing from now on
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.installs == 1; }));
    platform::headless::RequestClose(hwnd);
    const HWND box = testsupport::WaitForWindow(u"Pelmor 12");
    ASSERT_TRUE(box);
    go = true;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return closed.load(); }));
    ASSERT_TRUE(platform::headless::WaitIdle(box));
    EXPECT_TRUE(platform::IsWindowVisible(hwnd));  // nothing closes while the question is open
    platform::headless::MouseMoveIn(box, 425, 198);
    platform::headless::ClickIn(box, 425, 198);  // "No"
    EXPECT_TRUE(testsupport::WaitUntil([&] { return dialog.m_bClosing && dialog.m_bExitReportDone; }));
    EXPECT_FALSE(platform::IsWindowVisible(hwnd));
    EXPECT_EQ(GetCloseReason(), c.reason);
    EXPECT_TRUE(Join());
    thread_.reset();
    dialog_.reset();
  }
}

TEST_F(DialogTest, ErrorPageOffersRetryWithTheAnimationThreadAliveAndUncovered) {
  TestDialog& dialog = Make();
  dialog.worker = [](SetupDlg& d) { d.ShowPage(E_Page_DownloadError); };
  ASSERT_TRUE(Start(dialog));
  for (int attempt = 1; attempt <= 5; ++attempt) {
    platform::headless::MouseMoveIn(hwnd_, 311, 374);
    Click(311, 374);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return dialog.installs == attempt && dialog.m_ePage == E_Page_DownloadError; }));
    ASSERT_TRUE(WaitForPaint(dialog));
    ASSERT_TRUE(WaitForPaint(dialog));
    // The animation thread waits, alive, and has not laid the progress page over this one.
    EXPECT_TRUE(dialog.AnimationThreadRunning());
    EXPECT_TRUE(dialog.m_pBtnInstall->IsVisible()) << attempt;
    EXPECT_EQ(dialog.m_pBtnInstall->GetText(), GetLangString(E_Lang_TryAgain));
    EXPECT_TRUE(dialog.m_pBtnClose->IsVisible());
  }
  EXPECT_EQ(Pixel(10, 100), 0xFFFFFFu);
  EXPECT_EQ(Pixel(184 + 127, 52 + 30), SkinPixel(182, 127, 30));
  EXPECT_EQ(Pixel(100, 345), kBand);
  // The failure text is drawn below the picture.
  EXPECT_TRUE(HasInk(hwnd_, {30, 52 + 80, 592, 52 + 160}, 0xFFFFFF));
}

class FinishPageTest : public DialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(FinishPageTest, ThreeCallsWidenTheButtonAndTheResultDecidesItsVisibility) {
  const int resultOk = GetParam();
  TestDialog& dialog = Make();
  dialog.worker = [resultOk](SetupDlg& d) {
    d.m_bResultOk = resultOk;
    d.m_eAnim = E_Anim_Finished;
    d.ShowPage(E_Page_Finish);
    d.SetPage(E_Page_Finish);
    d.SetPage(E_Page_Finish);
  };
  ASSERT_TRUE(Start(dialog));
  platform::headless::MouseMoveIn(hwnd_, 311, 374);
  Click(311, 374);
  // All three calls made: the page is the finish page after the first.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.installsEnded == 1; }));
  ASSERT_TRUE(WaitForPaint(dialog));
  EXPECT_EQ(dialog.m_ePage, E_Page_Finish);
  EXPECT_EQ(RectOf(dialog.m_pBtnInstall), (RECT{191 - 300, 354, 431 + 300, 394}));
  EXPECT_EQ(dialog.m_pBtnInstall->GetText(), GetLangString(E_Lang_StartProduct));
  EXPECT_EQ(dialog.m_pBtnInstall->IsVisible(), resultOk != 0);
  EXPECT_FALSE(dialog.m_pLogo->IsVisible());
  EXPECT_TRUE(dialog.m_pLogoAlt->IsVisible());
  EXPECT_FALSE(dialog.m_pCentrePicture->IsVisible());
  EXPECT_EQ(Pixel(300, 200), SkinPixel(185, 300, 200));
  EXPECT_EQ(Pixel(100, 345), kBand);
  EXPECT_EQ(Pixel(608, 10), SkinPixel(148, 8, 10));  // the close button's finish-page skin
  // The caption is drawn without a frame: the band shows around it.
  EXPECT_EQ(Pixel(20, 360), kBand);
  EXPECT_EQ(HasInk(hwnd_, {191, 354, 431, 394}, kBand), resultOk != 0);
}

INSTANTIATE_TEST_SUITE_P(Result, FinishPageTest, ::testing::Values(1, 0));

TEST_F(DialogTest, InstallPageShowsTheRippleWithThePercentAndTheRevealedCentre) {
  TestDialog& dialog = Make();
  dialog.worker = [](SetupDlg& d) {
    // As the download phase ends: the installing page's layout, then the ripple.
    d.m_bDownloadFinished = true;
    d.ShowPage(E_Page_Installing);
    d.m_eAnim = E_Anim_Ripple;
    // The child's progress comes once the ripple runs (a start frame resets it).
    testsupport::WaitUntil([&] { return d.m_nVisibleRadius > 0; });
    d.SetProgress(3, 400);
  };
  ASSERT_TRUE(Start(dialog));
  platform::headless::MouseMoveIn(hwnd_, 311, 374);
  Click(311, 374);
  // The circle grows a pixel a frame from the centre (311, 355) towards its target (the
  // percent is drawn over the centre itself).
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    return dialog.m_nVisibleRadius > 60 && Pixel(311, 300) == SkinPixel(185, 311, 300);
  }));
  const int target = (471 - 15) * 400 / 1000 + 15;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_nVisibleRadius == target; }));
  ASSERT_TRUE(WaitForPaint(dialog));
  EXPECT_EQ(Pixel(311, 355 - (target - 3)), SkinPixel(185, 311, 355 - (target - 3)));
  EXPECT_NE(Pixel(5, 5), SkinPixel(185, 5, 5));  // beyond the circle: the rings
  // "40%" in white in its box over the revealed (purple) background.
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return CountColour(hwnd_, {261, 325, 361, 385}, 0xFFFFFF) > 20; }));
  EXPECT_TRUE(dialog.AnimationThreadRunning());
}


// A download that stays where the test put it.
class HeldDownload : public testsupport::IdleDownloader {
 public:
  int GetProgress(DownloadProgress& progress) override {
    progress.totalSize = 200;
    progress.written = 100;
    DownloadItem& item = progress.items[0];
    item.end = 199;
    item.position = 100;
    item.speed = 1000;
    return 0;
  }
};

class DpiPagesTest : public DialogTest, public ::testing::WithParamInterface<int> {
 protected:
  int dpi() const { return GetParam(); }
  int Dev(int n) const { return platform::window::ToDevice(n, dpi()); }
};

TEST_P(DpiPagesTest, EveryInstallerPageIsItsPictureScaledAndTakesClicksAtScaledPoints) {
  platform::headless::SetScreen(1920, 1080, dpi());
  static HeldDownload download;  // outlives the dialog, which the fixture ends last
  std::atomic<int> stage{0};
  TestDialog& dialog = Make();
  dialog.worker = [&stage](SetupDlg& d) {
    {
      std::lock_guard lock(d.m_mxDownloader);
      d.m_pDownloader = &download;
    }
    testsupport::WaitUntil([&] { return stage >= 1 || d.m_bClosing; });
    {
      std::lock_guard lock(d.m_mxDownloader);
      d.m_pDownloader = nullptr;
    }
    d.m_bDownloadFinished = true;
    d.ShowPage(E_Page_Installing);
    d.m_eAnim = E_Anim_Ripple;
    testsupport::WaitUntil([&] { return d.m_nVisibleRadius > 0 || d.m_bClosing; });
    d.SetProgress(3, 400);
    testsupport::WaitUntil([&] { return stage >= 2 || d.m_bClosing; });
    d.m_bResultOk = 1;
    d.m_eAnim = E_Anim_Finished;
    d.ShowPage(E_Page_Finish);
  };
  ASSERT_TRUE(Start(dialog));
  RECT window{};
  platform::GetWindowRect(hwnd_, &window);
  EXPECT_EQ(window.right - window.left, 622 * dpi() / 96);
  EXPECT_EQ(window.bottom - window.top, 405 * dpi() / 96);
  RECT client{};
  platform::GetClientRect(hwnd_, &client);
  EXPECT_EQ(client, (RECT{0, 0, 622, 405}));

  const COLORREF face = CfgGetSkinColors()[8];  // the install button's
  platform::Bitmap page, shown;
  EXPECT_TRUE(SnapshotPage(dialog, dpi(), &page, &shown));
  ExpectScaledPicture(page, shown, dpi(), "welcome");
  EXPECT_EQ(PixelToColorRef(shown.pixel(Dev(100), Dev(345))), kBand);
  EXPECT_TRUE(Near(PixelToColorRef(shown.pixel(Dev(184 + 127), Dev(52 + 127))),
                   SkinPixel(190, 127, 127), 12));  // the ring's centre
  ExpectButtonTextScaled(DrawControl(dialog.m_pBtnInstall, dpi(), 96, face),
                         DrawControl(dialog.m_pBtnInstall, dpi(), dpi(), face), shown, dpi(),
                         RectOf(dialog.m_pBtnInstall), face);

  // The button, pressed at its scaled centre, starts the download.
  const RECT button = RectOf(dialog.m_pBtnInstall);
  ClickScaled((button.left + button.right) / 2, (button.top + button.bottom) / 2, dpi());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.installs == 1; }));
  // The download page's layout, then a picture of it.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !dialog.m_pBtnInstall->IsVisible(); }));
  EXPECT_TRUE(SnapshotPage(dialog, dpi(), &page, &shown, [&] {
    return ClientPixel(page, 194, 357) != face;  // no button
  }));
  ExpectScaledPicture(page, shown, dpi(), "download");
  EXPECT_TRUE(Near(PixelToColorRef(shown.pixel(Dev(311), Dev(179))),
                   ClientPixel(page, 311, 179), 12));  // the ring's centre

  // The install page: the ripple reveals the picture from the centre.
  stage = 1;
  const int target = (471 - 15) * 400 / 1000 + 15;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_nVisibleRadius == target; }));
  ASSERT_TRUE(WaitForPaint(dialog));
  EXPECT_TRUE(Near(Pixel(311, 355 - target / 2), SkinPixel(185, 311, 355 - target / 2), 12));
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    return CountColour(hwnd_, {Dev(261), Dev(325), Dev(361), Dev(385)}, 0xFFFFFF) >
           20 * dpi() / 96;
  }));

  stage = 2;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_ePage == E_Page_Finish; }));
  // The finish page's picture: its band reaches the bottom-right corner.
  EXPECT_TRUE(SnapshotPage(dialog, dpi(), &page, &shown,
                           [&] { return ClientPixel(page, 621, 404) == kBand; }));
  ExpectScaledPicture(page, shown, dpi(), "finish");
  EXPECT_EQ(PixelToColorRef(shown.pixel(Dev(100), Dev(345))), kBand);
  // The start button's caption, whole, inside the button: a caption on the band.
  ExpectButtonTextScaled(DrawControl(dialog.m_pBtnInstall, dpi(), 96, kBand),
                         DrawControl(dialog.m_pBtnInstall, dpi(), dpi(), kBand), shown, dpi(),
                         RectOf(dialog.m_pBtnInstall), face);
}

INSTANTIATE_TEST_SUITE_P(Dpi, DpiPagesTest, ::testing::Values(96, 120, 144, 192));

}  // namespace
}  // namespace setuptest
