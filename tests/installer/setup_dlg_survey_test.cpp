// The survey uninstaller layout, entered through the start-mode seam: the list of reasons as a
// radio group with its sub-controls, the tiles, the panels of the uninstaller pages, and what
// a click opens.
#include <gtest/gtest.h>

#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/product_config_access.h"
#include "tests/installer/setup_dlg_fixture.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/link_ctrl.h"
#include "ui/progress_ctrl.h"
#include "ui/static_ctrl.h"

namespace setuptest {
namespace {

// Drives the uninstaller dialog with simulated clicks and compares the layout, pixels and opened
// pages it produces with fixed values. Each test brings the dialog up through one fixture helper,
// then picks rows by clicking the centre of a control's current rectangle. Those rectangles are in
// 96-DPI coordinates, so the parameterized tests scale them to reach window pixels. Choosing a row
// moves the rows below it, so a rectangle has to be read again after each choice. Expected page
// addresses are rebuilt independently and compared as whole strings.
RECT RectOf(CommonCtrl* ctrl) { return *ctrl->GetCommonRect()->GetRect(); }
// Uses the rectangle as it is at the time of the call. A closed first row has its caption at {40,
// 107, 710, 127}, which gives (375, 117).
POINT CentreOf(CommonCtrl* ctrl) {
  const RECT r = RectOf(ctrl);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class SurveyTest : public DialogTest {
 protected:
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a failed start is
  // recorded, but the calling test goes on.
  TestDialog& StartUninstaller() {
    TestDialog& dialog = Make();
    // Set between Make and Start, since the mode has to be in place when the dialog starts.
    dialog.m_nTestStartMode = 0;
    EXPECT_TRUE(Start(dialog));
    return dialog;
  }
  // Takes 96-DPI coordinates as they are; tests at another DPI use ClickScaled instead.
  void ClickCtrl(CommonCtrl* ctrl) {
    const POINT p = CentreOf(ctrl);
    Click(p.x, p.y);
  }
  static std::string TrackedClick(const std::string& url) {
    const std::string id = QueryMachineId();
    // Base64 text may contain "+", "/" and "=", which have meanings of their own in a query, hence
    // the second encoding.
    const std::string machine = UrlEncode(Base64Encode(id.data(), id.size()));
    const std::size_t q = url.find('?');
    const std::string head = q == std::string::npos ? url : url.substr(0, q);
    const std::string own = q == std::string::npos ? "" : "&" + url.substr(q + 1);
    return head + "?c_app_from=official&c_bm=PELMOR&c_app=PELMOR12&c_sys=" +
           (IsX64Package() ? "x64" : "x86") +
           "&c_dt=click&c_wh=uninstall&c_ad=PELMOR_PELMOR12&c_ver=12108&client_m=" + machine +
           own + "&v=12.1.0.8";
  }
};

TEST_F(SurveyTest, RowsStackInThePanelAndContinueWaitsForAChoice) {
  TestDialog& dialog = StartUninstaller();
  RECT window{};
  platform::GetWindowRect(hwnd_, &window);
  EXPECT_EQ(window.right - window.left, 750);
  EXPECT_EQ(window.bottom - window.top, 568);
  EXPECT_EQ(dialog.m_ePage, E_Page_UninstallWelcome);
  // ASSERT, because the loop below indexes seven entries.
  ASSERT_EQ(dialog.m_vecSurveyItems.size(), 7u);
  // Seven one-line rows of 40 pixels from y 99; the panel ends 10 below the last.
  for (std::size_t i = 0; i < 7; ++i) {
    const SurveyListItem& item = dialog.m_vecSurveyItems[i];
    const int top = 99 + 40 * static_cast<int>(i);
    EXPECT_EQ(item.itemRect, (RECT{30, top, 720, top + 40})) << i;
    // The caption is 20 pixels high, with 8 above it and 12 below within the closed row.
    EXPECT_EQ(RectOf(item.control), (RECT{40, top + 8, 710, top + 28})) << i;
    // This is also the number a row's command carries: the row's text id plus 1000.
    EXPECT_EQ(item.control->GetId(), item.reason.textId + 1000);
    // Sub-controls exist hidden; a free-text box is a hidden window.
    for (CommonCtrl* sub : std::initializer_list<CommonCtrl*>{item.detailText, item.actionButton,
                                                              item.link}) {
      // Rows carry different sets of sub-controls, so any of these pointers may be null.
      if (sub) {
        EXPECT_FALSE(sub->IsVisible()) << i;
      }
    }
    if (item.editBox) {
      EXPECT_FALSE(platform::IsWindowVisible(item.editBox)) << i;
    }
  }
  // The last row ends at 99 + 7 * 40 = 379, so the panel ends at 389.
  EXPECT_EQ(dialog.m_rcSurveyPanel, (RECT{20, 87, 730, 389}));
  EXPECT_FALSE(dialog.m_pBtnUninstall->IsEnabled());
  EXPECT_TRUE(dialog.m_pBtnCancel->IsEnabled());
  ASSERT_EQ(dialog.m_vecRecommendItems.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Tiles are 116 high with gaps of 20: 118 to 234, 254 to 370, 390 to 506. They have their
    // places from the start, although hidden.
    EXPECT_EQ(RectOf(dialog.m_vecRecommendItems[i].tile),
              (RECT{277, 118 + 136 * i, 730, 234 + 136 * i}));
    EXPECT_FALSE(dialog.m_vecRecommendItems[i].tile->IsVisible());
  }
  EXPECT_GE(dialog.m_nUninstallSeconds, 25);
  EXPECT_LE(dialog.m_nUninstallSeconds, 35);

  ASSERT_TRUE(WaitForPaint(dialog));
  // COLORREF keeps blue in the high byte, so this is red FA, green FA, blue FC. The point lies
  // inside row 0 but left of the caption at x 40, so no text can cover it.
  EXPECT_EQ(Pixel(33, 102), 0xFCFAFAu);  // even rows striped
  EXPECT_EQ(Pixel(33, 142), 0xFFFFFFu);  // odd rows on the white panel
  EXPECT_EQ(Pixel(100, 400), 0xFAF8F7u);  // below the panel: the background
  EXPECT_EQ(Pixel(10, 300), 0xFAF8F7u);
}

TEST_F(SurveyTest, ChoosingARowOpensItAndMovesTheRowsBelow) {
  TestDialog& dialog = StartUninstaller();
  // A reference, so that later checks see the rectangles the dialog has updated; a copy would keep
  // the old ones.
  auto& items = dialog.m_vecSurveyItems;
  // Row 0: a detail text and an action button.
  ClickCtrl(items[0].control);
  ASSERT_TRUE(items[0].control->GetCheck());
  EXPECT_TRUE(items[0].detailText->IsVisible());
  EXPECT_TRUE(items[0].actionButton->IsVisible());
  EXPECT_TRUE(dialog.m_pBtnUninstall->IsEnabled());
  const RECT detail = RectOf(items[0].detailText);
  EXPECT_EQ(detail.left, 60);
  // 598, which is also the button's left edge: the button fills 598 to 700 and shares the text's
  // bottom line.
  EXPECT_EQ(detail.right, 730 - 20 - 112);
  EXPECT_EQ(RectOf(items[0].actionButton),
            (RECT{detail.right, detail.bottom - 32, 700, detail.bottom}));
  EXPECT_EQ(items[0].itemRect.bottom, detail.bottom + 21);
  // Checks the chain of rows rather than fixed positions, so it holds whatever height the opened
  // detail text takes.
  for (std::size_t i = 1; i < items.size(); ++i) {
    EXPECT_EQ(items[i].itemRect.top, items[i - 1].itemRect.bottom) << i;
  }

  // Row 1: a free-text box, shown and enabled under its caption; row 0 closes.
  ClickCtrl(items[1].control);
  EXPECT_FALSE(items[0].control->GetCheck());
  EXPECT_FALSE(items[0].detailText->IsVisible());
  EXPECT_FALSE(items[0].actionButton->IsVisible());
  EXPECT_EQ(items[0].itemRect, (RECT{30, 99, 720, 139}));
  ASSERT_TRUE(items[1].editBox);
  EXPECT_TRUE(platform::IsWindowVisible(items[1].editBox));
  EXPECT_TRUE(platform::IsWindowEnabled(items[1].editBox));
  const int captionBottom = RectOf(items[1].control).bottom;
  // The box starts 8 below the caption and is 71 - 8 = 63 high, the height its real window must
  // have too at 96 DPI.
  EXPECT_EQ(items[1].editRect, (RECT{60, captionBottom + 8, 700, captionBottom + 71}));
  RECT editWindow{};
  platform::GetWindowRect(items[1].editBox, &editWindow);
  EXPECT_EQ(editWindow.bottom - editWindow.top, 63);

  // Row 3 has nothing to open: it only turns bold and grows by 9 pixels.
  ClickCtrl(items[3].control);
  EXPECT_FALSE(platform::IsWindowVisible(items[1].editBox));
  const RECT row3 = items[3].itemRect;
  // A closed row leaves 40 - 28 = 12 pixels below its caption; 21 here makes the growth of 9.
  EXPECT_EQ(row3.bottom - RectOf(items[3].control).bottom, 21);
  EXPECT_EQ(items[4].itemRect.top, row3.bottom);
  EXPECT_EQ(dialog.m_rcSurveyPanel.bottom, items[6].itemRect.bottom + 10);
}

class SurveyDpiTest : public SurveyTest, public ::testing::WithParamInterface<int> {};

// At every DPI the survey shows its 96-DPI layout scaled to the whole window, and clicks at
// the scaled points of its rows choose them.
TEST_P(SurveyDpiTest, TheListShowsScaledAndTakesClicksAtScaledPoints) {
  const int dpi = GetParam();
  // Must come before the dialog starts, so that the window is made for this DPI.
  platform::headless::SetScreen(1920, 1080, dpi);
  TestDialog& dialog = StartUninstaller();
  RECT window{};
  platform::GetWindowRect(hwnd_, &window);
  // Integer division drops the fraction: at 120 DPI, 750 * 120 / 96 = 937.5 is expected as 937.
  EXPECT_EQ(window.right - window.left, 750 * dpi / 96);
  EXPECT_EQ(window.bottom - window.top, 568 * dpi / 96);
  ASSERT_TRUE(WaitForPaint(dialog));
  // Pixel takes the same 96-DPI points at every DPI; only the window pixels read below need scaled
  // coordinates.
  EXPECT_EQ(Pixel(33, 102), 0xFCFAFAu);  // even rows striped
  EXPECT_EQ(Pixel(33, 142), 0xFFFFFFu);
  EXPECT_EQ(Pixel(10, 300), 0xFAF8F7u);
  const auto shown = platform::ReadWindowPixels(hwnd_);
  ASSERT_TRUE(shown);
  // The window's last column shows whether the picture really reaches the full scaled width.
  EXPECT_EQ(PixelToColorRef(shown->pixel(shown->width() - 1, 300 * dpi / 96)), 0xFAF8F7u);

  auto& items = dialog.m_vecSurveyItems;
  const POINT row0 = CentreOf(items[0].control);
  ClickScaled(row0.x, row0.y, dpi);
  EXPECT_TRUE(items[0].control->GetCheck());
  EXPECT_TRUE(items[0].actionButton->IsVisible());
  // Read only now, because opening row 0 has pushed row 1 down.
  const POINT row1 = CentreOf(items[1].control);
  ClickScaled(row1.x, row1.y, dpi);
  EXPECT_TRUE(items[1].control->GetCheck());
  ASSERT_TRUE(items[1].editBox);
  EXPECT_TRUE(platform::IsWindowVisible(items[1].editBox));
  // The box lies where its 96-DPI rectangle shows, and a click inside it gives it the focus.
  RECT box{};
  platform::GetWindowRect(items[1].editBox, &box);
  // One pixel of tolerance covers rounding: 63 * 120 / 96 is 78.75, which the division here cuts
  // to 78.
  EXPECT_NEAR(box.top - window.top, items[1].editRect.top * dpi / 96, 1);
  EXPECT_NEAR(box.bottom - box.top, 63 * dpi / 96, 1);
  ClickScaled(items[1].editRect.left + 20, items[1].editRect.top + 20, dpi);
  EXPECT_EQ(platform::GetFocus(hwnd_), items[1].editBox);
}

INSTANTIATE_TEST_SUITE_P(Dpi, SurveyDpiTest, ::testing::Values(96, 120, 144, 192));

TEST_F(SurveyTest, AClickReachesOnlyVisibleControlsAndOpensTheTrackedPage) {
  TestDialog& dialog = StartUninstaller();
  auto& items = dialog.m_vecSurveyItems;
  // Where row 0's hidden "Buy now" button waits before any choice: nothing to click.
  Click(32, 101);
  // The point is in row 0's rectangle but outside its caption, so the row stays unchosen. A page
  // opened by this click would show up in the later count and order of pages.
  EXPECT_FALSE(items[0].control->GetCheck());
  // Row 2's link opens its page with the tracking parameters (a URL without a query).
  ClickCtrl(items[2].control);
  ASSERT_TRUE(items[2].link->IsVisible());
  const RECT link = RectOf(items[2].link);
  EXPECT_EQ(link.bottom, RectOf(items[2].detailText).bottom);
  platform::headless::MouseMoveIn(hwnd_, link.left + 3, link.bottom - 4);
  Click(link.left + 3, link.bottom - 4);
  // Waiting for the first page before the next click fixes the order in which the two are compared
  // below.
  ASSERT_TRUE(WaitForPages(1));
  // Row 0's action button opens its page too.
  ClickCtrl(items[0].control);
  ClickCtrl(items[0].actionButton);
  ASSERT_TRUE(WaitForPages(2));
  const std::vector<std::string> pages = OpenedPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], TrackedClick(items[2].reason.url));
  EXPECT_EQ(pages[1], TrackedClick(items[0].reason.url));
}

TEST_F(SurveyTest, UninstallerPagesShowTheirPanelsAndTilesOpenTheirProducts) {
  TestDialog& dialog = StartUninstaller();
  // Opens row 1 so that its text box is a visible window; otherwise the check that the page change
  // hides it would prove nothing.
  ClickCtrl(dialog.m_vecSurveyItems[1].control);
  OnDialogThread([&] { dialog.ShowPage(E_Page_Uninstalling); });
  EXPECT_FALSE(dialog.m_pBtnUninstall->IsVisible());
  EXPECT_FALSE(dialog.m_vecSurveyItems[0].control->IsVisible());
  EXPECT_FALSE(platform::IsWindowVisible(dialog.m_vecSurveyItems[1].editBox));
  // The element type is spelled out because the members point to different control classes, from
  // which a braced list cannot deduce one.
  for (CommonCtrl* ctrl : std::initializer_list<CommonCtrl*>{
           dialog.m_pMoreAppsTitle, dialog.m_pThanksText, dialog.m_pResultText,
           dialog.m_pUninstallProgress, dialog.m_pCountdownText}) {
    EXPECT_TRUE(ctrl->IsVisible());
  }
  EXPECT_FALSE(dialog.m_pBtnFinish->IsVisible());
  ASSERT_TRUE(WaitForPaint(dialog));
  EXPECT_EQ(Pixel(100, 100), 0xFAF8F7u);  // the left column
  EXPECT_EQ(Pixel(300, 40), 0xFFFFFFu);

  struct Case {
    SetupPage page;
    LangStringId result;
  };
  // The second case goes straight from the success page to the failure page, so the result text
  // has to be replaced, not just filled once.
  for (const Case c : {Case{E_Page_UninstallDone, E_Lang_UninstallSucceeded},
                       Case{E_Page_UninstallFailed, E_Lang_UninstallFailed}}) {
    OnDialogThread([&] { dialog.ShowPage(c.page); });
    EXPECT_TRUE(dialog.m_pBtnFinish->IsVisible());
    EXPECT_FALSE(dialog.m_pUninstallProgress->IsVisible());
    EXPECT_EQ(dialog.m_pResultText->GetText(), GetLangString(c.result));
  }
  ClickCtrl(dialog.m_vecRecommendItems[1].tile);
  ASSERT_TRUE(WaitForPages(1));
  EXPECT_EQ(OpenedPages()[0], TrackedClick(WideToUtf8(dialog.m_vecRecommendItems[1].url)));
}

TEST_F(SurveyTest, NoReasonsLeaveAnEmptyPanelAndAFourthProductGetsNoTile) {
  std::vector<RecommendedProduct> products(4);
  for (int i = 0; i < 4; ++i) {
    products[i] = {u"P" + StringToWString(std::to_string(i)), u"https://127.0.0.1/p", 84 + i,
                   354 + (i % 3)};
  }
  // Created before the dialog starts, so that it starts with these lists, and kept in scope until
  // the test ends.
  ScopedProductConfig config({.reasons = std::vector<SurveyReason>{}, .products = products});
  TestDialog& dialog = StartUninstaller();
  EXPECT_TRUE(dialog.m_vecSurveyItems.empty());
  // With no rows only the margins remain: 12 above y 99 and 10 below it, so the panel ends at 109.
  EXPECT_EQ(dialog.m_rcSurveyPanel, (RECT{20, 87, 730, 109}));
  // With no row to choose, the button stays in its disabled starting state.
  EXPECT_FALSE(dialog.m_pBtnUninstall->IsEnabled());
  EXPECT_EQ(dialog.m_vecRecommendItems.size(), 3u);
}

}  // namespace
}  // namespace setuptest
