// Commands, mouse dispatch and the progress setters; the tracking parameters of the pages the
// setup opens, and which addresses it opens at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/product_config_access.h"
#include "installer/setup_globals.h"
#include "tests/installer/setup_dlg_fixture.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/link_ctrl.h"
#include "ui/progress_ctrl.h"
#include "ui/static_ctrl.h"

namespace setuptest {
namespace {

// The client_m value the tests expect. The raw bytes of the id go through Base64, whose '+', '/'
// and '=' have a meaning of their own in a query, so the result is percent-encoded as well. It is
// computed at run time because it differs between machines.
std::string Machine() {
  const std::string id = QueryMachineId();
  return UrlEncode(Base64Encode(id.data(), id.size()));
}

// Follows the package under test, so the same expectations hold for a 64-bit and a 32-bit build.
const std::string kSys = IsX64Package() ? "x64" : "x86";

TEST(SetupProgress, TypesAndBounds) {
  TestDialog dialog;
  struct Case {
    int type, value, progress, resultOk;
  };
  // A start value other than 0 lets the first two rows show that a refused value leaves the
  // position where it was.
  dialog.m_nProgress = 300;
  // The rows run in order on one dialog, so each builds on the position left by the row before.
  // Type 3 takes 532 and 1000 as they are and refuses 1001 and -1. Type 100 multiplies by ten, so
  // 50 gives 500, and -5 gives 0. Type 7 changes nothing, which is why its row repeats 3000. Type
  // 2 must come before type 1: it clears the result flag that type 1 then has to set again.
  for (const Case& c : {Case{3, 1001, 300, 1}, Case{3, -1, 300, 1}, Case{3, 532, 532, 1},
                        Case{3, 1000, 1000, 1}, Case{100, 50, 500, 1}, Case{100, -5, 0, 1},
                        Case{100, 300, 3000, 1}, Case{7, 9, 3000, 1}, Case{0, 0, 0, 1},
                        Case{2, 0, 0, 0}, Case{1, 0, 1000, 1}}) {
    dialog.SetProgress(c.type, c.value);
    EXPECT_EQ(dialog.m_nProgress, c.progress) << c.type << " " << c.value;
    EXPECT_EQ(dialog.m_bResultOk, c.resultOk) << c.type << " " << c.value;
  }
}

TEST(SetupTracking, ParametersStandInFrontOfThePagesOwn) {
  TestDialog dialog;
  dialog.FillPackageInfoFromConfig();
  // Set after the fill, so that the fill cannot replace it. The campaign's c_ver carries this
  // version without its dots, 12108, while the page's own v parameter keeps them.
  dialog.m_packageInfo.SetText(PackageInfoBlock::Text::Version, "12.1.0.8");
  dialog.m_strAppFrom = "official";
  dialog.m_bInstallerMode = 1;
  // The calls nest from the inside out and each puts its parameters in front of the query it is
  // given. The last one applied therefore stands first: c_app_from, then the campaign's, then
  // client_m, then what the page brought along.
  const auto all = [&](const std::string& url, bool automatic, int type) {
    return dialog.AppendAppFromParam(
        dialog.AppendCampaignParams(dialog.AppendClientParams(url), automatic, type, "x"));
  };
  const std::string head = "?c_app_from=official&c_bm=PELMOR&c_app=PELMOR12&c_sys=" + kSys;
  // An automatic opening is marked c_dt=popup, the others below c_dt=click. The type picks the end
  // of c_ad: 1 and 2 have fixed endings and ignore the "x" that is passed in.
  EXPECT_EQ(all("page?s=a&v=12.1.0.8", true, 1),
            "page" + head + "&c_dt=popup&c_wh=install&c_ad=PELMOR_PELMOR12_thankyou&c_ver=12108" +
                "&client_m=" + Machine() + "&s=a&v=12.1.0.8");
  EXPECT_EQ(all("page?s=a", true, 2),
            "page" + head + "&c_dt=popup&c_wh=install&c_ad=PELMOR_PELMOR12_intsall_old" +
                "&c_ver=12108&client_m=" + Machine() + "&s=a");
  // A page that names its own campaign keeps it; a page without a query gets the same order.
  EXPECT_EQ(all("page?s=a&c_ad=MINE", false, 3),
            "page" + head + "&c_dt=click&c_wh=install&c_ver=12108&client_m=" + Machine() +
                "&s=a&c_ad=MINE");
  // Type 3 takes its ending from the last argument, so c_ad ends in "_x". Without a query of the
  // page's own the address must still get its '?' and must not end in a stray '&'.
  EXPECT_EQ(all("page", false, 3), "page" + head +
                                       "&c_dt=click&c_wh=install&c_ad=PELMOR_PELMOR12_x" +
                                       "&c_ver=12108&client_m=" + Machine());
  // Without a source the address comes back unchanged, rather than with an empty c_app_from in it.
  dialog.m_strAppFrom.clear();
  EXPECT_EQ(dialog.AppendAppFromParam("page?s=a"), "page?s=a");
}

TEST(SetupBrowse, AChosenFolderIsTheInstallFolderOnlyWhenItIsTheProductsOwn) {
  struct Case {
    const char16_t* chosen;
    const char16_t* folder;
  };
  // Only the last folder of the choice counts. It must equal the product's name as a whole, though
  // not in case, and a slash at the end is dropped. "Pelmor", "Pelmor 12 old" and a folder below
  // the product's own are therefore the user's folders and get "Pelmor 12" added. The root must
  // not end up with two slashes.
  for (const Case& c : {Case{u"/opt/Pelmor/Pelmor 12", u"/opt/Pelmor/Pelmor 12"},
                        Case{u"/data/PELMOR 12/", u"/data/PELMOR 12"},
                        Case{u"/", u"/Pelmor 12"},
                        Case{u"/home/u/Pelmor", u"/home/u/Pelmor/Pelmor 12"},
                        Case{u"/home/u/Pelmor 12 old", u"/home/u/Pelmor 12 old/Pelmor 12"},
                        Case{u"/home/u/Pelmor 12/videos", u"/home/u/Pelmor 12/videos/Pelmor 12"}}) {
    EXPECT_EQ(SetupDlg::InstallFolderForChoice(c.chosen, u"Pelmor 12"), c.folder)
        << WideToUtf8(c.chosen);
  }
  // A result beyond the path limit is refused, not cut.
  EXPECT_EQ(SetupDlg::InstallFolderForChoice(u"/" + std::u16string(255, u'a'), u"Pelmor 12"), u"");
}

TEST_F(DialogTest, OnlyWebAddressesAreOpenedAndTheLinksCarryTheirParameters) {
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  EXPECT_EQ(dialog.OpenWebPage("file:///etc/passwd"), -1);
  EXPECT_EQ(dialog.OpenWebPage("javascript:alert(1)"), -1);
  EXPECT_EQ(dialog.OpenWebPage("/usr/bin/xterm"), -1);
  // A refused address is logged without the identifiers it carries.
  EXPECT_EQ(dialog.OpenWebPage("ftp://h/p?client_m=MACHINE&x=1&client_t=TOKEN"), -1);
  // The names client_m and client_t stay in the log and only their values go, while x=1 between
  // them is kept. This shows that a value ends at the next '&' and not at the end of the address.
  EXPECT_NE(Log().find("Not a web page, not opened: ftp://h/p?client_m=&x=1&client_t="), std::string::npos) << Log();
  EXPECT_EQ(Log().find("TOKEN"), std::string::npos);
  // Opened: the statistics read a value above 32 as success, as from the system's open call.
  EXPECT_GT(dialog.OpenWebPage("HTTPS://127.0.0.1/a b"), 32);
  // The recorder runs as a program of its own, so the first page must be on file before the second
  // is asked for. Otherwise the order checked below would be left to chance.
  ASSERT_TRUE(WaitForPages(1));
  Click(474 + 60, 359 + 13);  // the custom area
  const RECT licence = *dialog.m_pLnkLicense->GetCommonRect()->GetRect();
  Click(licence.left + 5, licence.top + 10);
  ASSERT_TRUE(WaitForPages(2));
  const std::vector<std::string> pages = OpenedPages();
  // Exactly two, because WaitForPages is also content with more: a refused address that had been
  // handed on after all would show up as a further line.
  ASSERT_EQ(pages.size(), 2u);
  // The scheme is recognised in capitals too, and the address is handed on as it was given, blank
  // included.
  EXPECT_EQ(pages[0], "HTTPS://127.0.0.1/a b");
  EXPECT_EQ(pages[1], "https://127.0.0.1/pelmor-user-license-agreement.htm?c_app_from=official"
                      "&c_bm=PELMOR&c_app=PELMOR12&c_sys=" + kSys +
                          "&c_dt=click&c_wh=install&c_ad=PELMOR_PELMOR12&c_ver=12108&client_m=" +
                          Machine() + "&s=pelmor12&ad=pelmor12_client&v=12.1.0.8");
}

TEST_F(DialogTest, TheChooserOpensAtTheInstallFolderCreatesNothingAndItsChoiceIsRuled) {
  // An answer left over from an earlier test would otherwise be given to the first click here.
  platform::headless::ClearFolderScript();
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  const std::u16string before = dialog.InstallPath();
  // The check after the cancelled choice proves that nothing was created only if the folder is
  // missing now.
  ASSERT_FALSE(std::filesystem::exists(WideToUtf8(before)));
  Click(474 + 60, 359 + 13);  // the custom area
  // Scripts the answer before the click that uses it, where nullopt is a cancelled choice. It
  // returns once the chooser has been asked, which may be before the dialog has acted on the
  // answer, so callers still wait for the effect they check.
  const auto browse = [&](std::optional<std::u16string> answer) {
    platform::headless::ScriptFolderAnswer(std::move(answer));
    const std::size_t asked = platform::headless::FolderRequests().size();
    Click(549 + 10, 448 + 10);
    return testsupport::WaitUntil(
        [&] { return platform::headless::FolderRequests().size() > asked; });
  };

  ASSERT_TRUE(browse(std::nullopt));  // cancelled
  ASSERT_TRUE(WaitIdle());
  const auto requests = platform::headless::FolderRequests();
  EXPECT_EQ(requests.back().initial, before);
  EXPECT_EQ(requests.back().title, GetLangString(E_Lang_SelectFolderPrompt));
  EXPECT_EQ(dialog.InstallPath(), before);
  EXPECT_EQ(platform::GetWindowText(dialog.m_hPathEdit), before);
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(before)));
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return Log().find("OnBtnBrower()NULL == idl") != std::string::npos; }));
  EXPECT_NE(Log().find("OnBtnBrower() path = " + WideToUtf8(before)), std::string::npos);

  // A folder of the user's gets the product's folder inside it; the product's own is taken.
  struct Case {
    const char16_t* chosen;
    const char16_t* folder;
  };
  const std::u16string base = StringToWString(home_.root().string());
  // The second row differs from the product's folder in case only. It is taken as the product's
  // own and keeps the spelling that was chosen.
  for (const Case& c : {Case{u"/data", u"/data/Pelmor 12"},
                        Case{u"/data/pelmor 12", u"/data/pelmor 12"}}) {
    ASSERT_TRUE(browse(base + c.chosen));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.InstallPath() == base + c.folder; }));
    EXPECT_EQ(platform::GetWindowText(dialog.m_hPathEdit), base + c.folder);
  }
  platform::headless::ClearFolderScript();

  // A chooser that fails: the log line carries its error value (its exit code), the folder stays.
  const std::u16string kept = dialog.InstallPath();
  // With the script cleared the dialog runs the zenity program, and SetUp has put this bin folder
  // first in PATH. The click below does not go through browse, which would script an answer again.
  testsupport::WriteScript(home_.root() / "bin/zenity", "exit 5\n", std::filesystem::perms(0755));
  Click(549 + 10, 448 + 10);
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return Log().find("OnBtnBrower()NULL == idl, error = 0x5") != std::string::npos; }));
  EXPECT_EQ(dialog.InstallPath(), kept);
}

// The install-folder box is one line: Enter goes to the dialog, a path pasted with the line
// break a terminal or file manager copies it with comes without it, and a paste that does not
// fit the folder's 259 characters is refused whole rather than cut into another folder.
TEST_F(DialogTest, TheFolderBoxIsOneLineAndRefusesAPasteThatDoesNotFit) {
  TestDialog& dialog = Make();
  const HWND hwnd = Start(dialog);
  ASSERT_TRUE(hwnd);
  Click(474 + 60, 359 + 13);  // the custom area
  const HWND box = dialog.m_hPathEdit;
  ASSERT_TRUE(platform::IsWindowVisible(box));
  Click(44 + 20, 448 + 10);  // the focus to the box
  const std::u16string start = u"/data/Pelmor 12";
  // One slash and 258 letters make 259 characters, exactly the longest folder the box takes; the
  // case with one more "a" must be refused.
  const std::u16string longest = u"/" + std::u16string(258, u'a');
  struct Step {
    WPARAM key;
    WPARAM modifiers;
  };
  const Step end{VK_END, 0}, all{'A', MK_CONTROL}, paste{'V', MK_CONTROL}, enter{VK_RETURN, 0};
  // A refused paste leaves the old text even though Ctrl+A had selected all of it for replacement.
  // In the last case neither part is too long alone, but the 15 characters in the box and the 251
  // pasted make 266.
  const struct {
    std::vector<Step> steps;
    std::optional<std::u16string> clipboard;
    std::u16string expected;
  } cases[] = {
      {{end, enter}, std::nullopt, start},
      {{all, paste}, u"/srv/Pelmor 12\n", u"/srv/Pelmor 12"},
      {{all, paste}, u"/srv/Pelmor 12\r\n", u"/srv/Pelmor 12"},
      {{all, paste, enter}, longest, longest},
      {{all, paste}, longest + u"a", start},
      {{end, paste}, u"/" + std::u16string(250, u'b'), start},
  };
  for (const auto& c : cases) {
    // Text and clipboard are set anew for every case, so that a result cannot come from the case
    // before.
    platform::SetWindowText(box, start);
    platform::headless::SetClipboardText(c.clipboard);
    for (const Step& s : c.steps) platform::headless::KeyPress(hwnd, s.key, s.modifiers);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(platform::GetWindowText(box), c.expected)
        << testing::PrintToString(platform::GetWindowText(box).size());
  }
  // Two of the cases press Enter. It must neither have closed the window nor have started the
  // installation from the welcome page.
  EXPECT_TRUE(platform::IsWindowVisible(hwnd));
  EXPECT_EQ(dialog.m_ePage, E_Page_Welcome);
  platform::headless::SetClipboardText(std::nullopt);
}

TEST_F(DialogTest, APressedButtonFollowsTheHeldPointerAndAReleaseElsewhereClicksNothing) {
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  // A press without its release, unlike Click, so that the states in between can be looked at.
  platform::headless::MouseDownIn(hwnd_, 311, 374);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.m_pBtnInstall->m_nState, E_CtrlState_Pressed);
  platform::headless::MouseMoveIn(hwnd_, 320, 380);  // held, still on the button
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.m_pBtnInstall->m_nState, E_CtrlState_Pressed);
  platform::headless::MouseMoveIn(hwnd_, 311, 200);  // held, off the button
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.m_pBtnInstall->m_nState, E_CtrlState_Normal);
  platform::headless::MouseUpIn(hwnd_, 311, 200);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dialog.m_ePage, E_Page_Welcome);
  EXPECT_EQ(dialog.installs, 0);
  // The button follows the pointer outside its own area by holding the mouse capture. The release
  // has to give it up even when it clicks nothing, or later mouse input would still go to this
  // window.
  EXPECT_EQ(platform::GetCapture(), nullptr);

  // Preset to -1, so that the 0 can only come from the call. OnDialogThread returns after the
  // function has run, which makes it sound to read the result right away.
  int result = -1;
  OnDialogThread([&] { result = static_cast<int>(dialog.OnCommand(1618, 0)); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dialog.m_ePage, E_Page_Welcome);
}

TEST_F(DialogTest, OnlyTheTopMostOfTwoOverlappingControlsTakesTheClick) {
  TestDialog& dialog = Make();
  // Takes the place of the installation, so that the click on the install button leads straight to
  // the finish page.
  dialog.worker = [](SetupDlg& d) { d.ShowPage(E_Page_Finish); };
  ASSERT_TRUE(Start(dialog));
  Click(311, 374);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_ePage == E_Page_Finish; }));
  // The finish page's main button spans the window; the Custom box, shown again, lies on it
  // and is drawn after it.
  OnDialogThread([&] { dialog.m_pChkCustom->SetVisible(true); });
  Click(474 + 60, 359 + 13);
  EXPECT_TRUE(dialog.m_pChkCustom->GetCheck());
  EXPECT_FALSE(g_finishClicked);  // the main button did not start the product
  EXPECT_TRUE(platform::IsWindow(hwnd_));
}

// Adds nothing to the fixture and only gives the uninstaller's test a suite name of its own.
class PlainUninstallTest : public DialogTest {};

TEST_F(PlainUninstallTest, UninstallProgressTurnsCancelIntoFinish) {
  // Must be in place before the dialog starts. It wraps the configuration SetUp installed, so the
  // refused statistics address still holds, and it goes at the end of the test's body, after Join
  // has waited for the dialog.
  ScopedProductConfig config({.hasSurvey = false});
  TestDialog& dialog = Make();
  dialog.m_nTestStartMode = 0;
  ASSERT_TRUE(Start(dialog));
  EXPECT_EQ(dialog.m_ePage, E_Page_Welcome);
  EXPECT_EQ(*dialog.m_pBtnCancel->GetCommonRect()->GetRect(), (RECT{512, 356, 612, 388}));
  EXPECT_TRUE(dialog.m_bKeepConfig);
  Click(12 + 7, 364 + 7);  // the keep-configuration box
  EXPECT_FALSE(dialog.m_bKeepConfig);

  dialog.SetUninstallProgress(0, 0);
  EXPECT_EQ(dialog.m_pUninstallTitle->GetText(), GetLangString(E_Lang_Uninstalling));
  // Shown by hand, because the check further down that the end hides the bar would prove nothing
  // for a bar that was hidden already.
  dialog.m_pUninstallProgress->SetVisible(true);
  // The values go to one bar in turn: 40 is taken, then 101 and -1 are out of range and must leave
  // it at 40.
  for (const auto& [value, pos] : {std::pair{40, 40}, std::pair{101, 40}, std::pair{-1, 40}}) {
    dialog.SetUninstallProgress(3, value);
    EXPECT_EQ(dialog.m_pUninstallProgress->m_nPos, pos) << value;
  }
  dialog.SetUninstallProgress(1, 0);
  EXPECT_TRUE(dialog.m_bUninstallDone);
  EXPECT_EQ(dialog.m_pUninstallProgress->m_nPos, 100);
  EXPECT_FALSE(dialog.m_pUninstallProgress->IsVisible());
  EXPECT_FALSE(dialog.m_pKeepConfigLabel->IsVisible());
  // It is the same button in the same place with another id, so the click below, at the centre of
  // the rectangle checked above, now sends the finish command.
  EXPECT_EQ(dialog.m_pBtnCancel->GetId(), 1627);
  EXPECT_EQ(dialog.m_pBtnCancel->GetText(), GetLangString(E_Lang_Finish));
  EXPECT_EQ(dialog.m_pUninstallTitle->GetText(), GetLangString(E_Lang_UninstallComplete));
  // The uninstaller closes without a question.
  Click(562, 372);
  EXPECT_TRUE(Join());
  EXPECT_EQ(GetCloseReason(), "botton");
}

TEST(UrlForLogTest, LeavesOutEveryIdentifierValue) {
  // A value ends at the next '&' or at the end of the address. The last row has a second '?'
  // inside the query: the client_t behind it must be emptied as well, not only one that follows
  // the first '?' or an '&'.
  const struct {
    const char* url;
    const char* logged;
  } cases[] = {
      {"https://h/p?a=1", "https://h/p?a=1"},
      {"https://h/p?client_t=T", "https://h/p?client_t="},
      {"https://h/p?client_m=M&client_t=T&v=1", "https://h/p?client_m=&client_t=&v=1"},
      {"https://h/p?client_t=T1&x=2?client_t=T2&client_m=M", "https://h/p?client_t=&x=2?client_t=&client_m="},
  };
  for (const auto& c : cases) EXPECT_EQ(SetupDlg::UrlForLog(c.url), c.logged) << c.url;
}

}  // namespace
}  // namespace setuptest

