// The survey uninstaller layout: the list of reasons (a radio group whose chosen row opens its
// detail text, action button, link and free-text box) and up to three recommendation tiles.
// A row's sub-controls are created hidden and shown only with their chosen row, so nothing
// that is not drawn can take a click.
#include <chrono>
#include <random>

#include "foundation/text_convert.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_dlg_ctrls.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/text_layout.h"
#include "platform/window/edit.h"
#include "platform/window/window.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/link_ctrl.h"
#include "ui/progress_ctrl.h"
#include "ui/static_ctrl.h"

namespace {

// Builds the survey page and the recommendation page once, then switches them by visibility.
// Survey rows start at placeholder positions; LayoutSurveyList measures the texts and stacks the
// rows, and runs again after each click on the list and each time the panel is shown. The check
// state of a row's control is the one record of the choice: it decides which sub-controls are
// visible and how tall the row is. Control ids are derived from text ids or tile positions, and
// the command handlers match clicks against them.
constexpr COLORREF kSurveyText = 0x4A4A4A;
constexpr COLORREF kPanelText = 0x373737;
// COLORREF keeps blue in its high byte, so this is red 0x19, green 0x8C, blue 0xE5: a blue, not an
// orange.
constexpr COLORREF kLinkColour = 0xE58C19;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kEditBoxHeight = 63;
constexpr int kMaxTiles = 3;

// A row's detail text, action button, link and free-text box, shown or hidden together.
void ShowRowParts(const SurveyListItem& item, bool shown) {
  // The edit box is a window of its own and not a drawn control, so it needs the window call, and
  // only when the row has one.
  SetVisible(item.detailText, shown);
  SetVisible(item.actionButton, shown);
  SetVisible(item.link, shown);
  if (item.editBox) platform::ShowWindow(item.editBox, shown ? SW_SHOW : SW_HIDE);
}

}  // namespace

// Creates the controls of each configured reason, then the two buttons, and ends with a layout
// pass that gives the rows their real places. The rows keep plain pointers; the controls
// themselves are handed to Own.
void SetupDlg::CreateSurveyList() {
  const int w = m_nWidth, h = m_nHeight;
  m_pUninstallTitle = AddText({20, 49, w - 40, 75}, GetLangString(E_Lang_SurveyQuestion),
                              MakeFont(16, FontUnit::Pixels, GetUiFontName(), FW_BOLD), kSurveyText,
                              DT_VCENTER | DT_SINGLELINE, true);

  m_rcSurveyPanel = {20, 87, w - 20, h - 60};
  const RECT panel = m_rcSurveyPanel;
  const RECT placeholder{panel.left + 10, panel.top + 12, panel.left + 110, panel.top + 44};
  HFONT itemFont = MakeFont(14, FontUnit::Pixels, GetUiFontName());
  m_hSurveyFont = itemFont;
  m_hSurveyBoldFont = MakeFont(14, FontUnit::Pixels, GetUiFontName(), FW_BOLD);
  HFONT linkFont = MakeFont(14, FontUnit::Pixels, GetDefaultFontFace());
  HFONT linkHover = MakeFont(14, FontUnit::Pixels, GetUiFontName(), 0, true);
  HFONT editFont = MakeFont(14, FontUnit::Pixels, GetDefaultFontFace());

  const std::vector<SurveyReason> reasons = CfgGetSurveyReasons();
  for (std::size_t position = 0; position < reasons.size(); ++position) {
    SurveyListItem item;
    item.reason = reasons[position];
    const SurveyReason& reason = item.reason;

    auto* control = Own(std::make_unique<CheckButtonCtrlEx>(
        m_hWnd, panel.left + 20, panel.top + 8, panel.right - 20, panel.top + 28));
    // Even and odd rows take their check pictures from two different sets.
    const bool even = position % 2 == 0;
    control->SetDrawBitmap(1);
    control->SetStateBitmaps(LoadBitmap(even ? 197 : 201), LoadBitmap(even ? 198 : 202),
                             LoadBitmap(even ? 195 : 199), nullptr);
    control->SetCheckedBitmaps(LoadBitmap(even ? 195 : 199), LoadBitmap(even ? 195 : 199),
                               LoadBitmap(even ? 197 : 201), nullptr);
    control->SetCheckImageRect(0, 3, 16, 16);
    // Relative to the control's own corner. In the 750 wide dialog the panel is 710 wide and the
    // control 670, so the label ends at 665, just inside the control.
    control->SetLabelRect(20, 3, panel.right - panel.left - 45, 28);
    control->SetTextFormat(DT_WORDBREAK);
    SetAllTextColours(control, kSurveyText);
    control->SetText(GetLangString(reason.textId));
    control->SetFont(itemFont);
    // The row answers to its text id plus 1000, its button and link to the text id plus 1100. Text
    // ids must therefore be unique, and no two may differ by exactly 100, or one click would match
    // two rows.
    control->SetId(reason.textId + 1000);
    control->SetGroupId(kIdSurveyGroup);
    item.control = control;

    // The kind is a set of bits, so a reason can combine several of these parts.
    if (reason.kind & SurveyReason::kDetailText) {
      auto* detail = Own(std::make_unique<StaticCtrl>(m_hWnd, placeholder.left, placeholder.top,
                                                      placeholder.right, placeholder.bottom));
      detail->SetText(GetLangString(reason.detailTextId));
      detail->SetFont(itemFont);
      SetAllTextColours(detail, kSurveyText);
      detail->SetTextFormat(DT_WORDBREAK);
      // Line widths are needed only when a link follows, because the layout puts the link behind
      // the last line of this text.
      detail->SetMeasureLines((reason.kind & SurveyReason::kLink) != 0);
      detail->SetVisible(false);
      item.detailText = detail;
    }
    if (reason.kind & SurveyReason::kButton) {
      auto* button = Own(std::make_unique<ButtonCtrlEx>(m_hWnd, placeholder.left, placeholder.top,
                                                        placeholder.right, placeholder.bottom));
      button->SetDrawBitmap(1);
      button->SetStateBitmaps(LoadBitmap(302), LoadBitmap(303), LoadBitmap(303), nullptr);
      button->SetText(GetLangString(reason.buttonTextId));
      SetAllTextColours(button, kWhite);
      button->SetFont(itemFont);
      button->SetId(reason.textId + 1100);
      button->SetGroupId(kIdSurveyGroup);
      button->SetVisible(false);
      item.actionButton = button;
    }
    if (reason.kind & SurveyReason::kLink) {
      auto* link = Own(std::make_unique<HyLinkCtrlEx>(m_hWnd, placeholder.left, placeholder.top,
                                                      placeholder.right, placeholder.bottom));
      link->SetTextFormat(DT_BOTTOM | DT_SINGLELINE);
      SetAllTextColours(link, kLinkColour);
      link->SetText(GetLangString(reason.linkTextId));
      link->SetFont(linkFont);
      link->SetHoverFont(linkHover);
      // The same id as the action button's: a click on either opens the reason's page.
      link->SetId(reason.textId + 1100);
      link->SetGroupId(kIdSurveyGroup);
      link->SetVisible(false);
      item.link = link;
    }
    if (reason.kind & SurveyReason::kEditBox) {
      const RECT rect{placeholder.left, placeholder.top, placeholder.right,
                      placeholder.top + kEditBoxHeight};
      item.editBox = platform::CreateEditWindow(
          m_hWnd, rect,
          platform::kEditMultiLine | platform::kEditVerticalScroll | platform::kEditBorder);
      // If the window could not be created the row simply has no box, and later code tests the
      // handle before using it.
      if (item.editBox) {
        platform::SetEditFont(item.editBox, editFont);
        platform::SetEditLimit(item.editBox, kSurveyCommentLimit);
        platform::ShowWindow(item.editBox, SW_HIDE);
        item.editRect = rect;
      }
    }
    m_vecSurveyItems.push_back(item);
  }

  HFONT buttons = UninstallButtonFont();
  m_pBtnUninstall = AddCaptionButton(kIdBtnUninstall, {w - 230, h - 49, w - 130, h - 17},
                                     GetLangString(E_Lang_Continue), buttons, 302, 303, 304);
  m_pBtnUninstall->SetStateTextColors(kWhite, kWhite, kWhite, 0x595959);
  m_pBtnUninstall->SetEnabled(false);  // until a reason is chosen
  m_pBtnCancel = AddCaptionButton(kIdBtnCancel, {w - 120, h - 49, w - 20, h - 17},
                                  GetLangString(E_Lang_Cancel), buttons, 302, 303, 304);
  LayoutSurveyList();
}

// Stacks the rows from the top of the panel, each starting where the one before it ended. A
// one-line row that is not chosen takes 40 pixels: with the panel top at 87 the first row starts
// at 99, its control spans 107 to 127, and the next row starts at 139.
void SetupDlg::LayoutSurveyList() {
  PaintGuard guard(*this);
  const RECT panel = m_rcSurveyPanel;
  const int w = m_nWidth, h = m_nHeight;
  // An off-screen surface used only for measuring: controls are drawn here so that their text
  // bounds can be read back. It is made anew only when the dialog's size has changed.
  if (m_scratch.width() != w || m_scratch.height() != h) m_scratch = platform::Bitmap(w, h);
  platform::Canvas scratch(m_scratch, GetDpiX());
  int y = panel.top + 12;
  bool chosen = false;
  for (SurveyListItem& item : m_vecSurveyItems) {
    if (!item.control) continue;
    CheckButtonCtrlEx* control = item.control;
    item.itemRect = {panel.left + 10, y, panel.right - 10, y + 40};
    control->SetRect({panel.left + 20, y + 8, panel.right - 20, y + 28});
    control->Draw(&scratch);
    RECT bounds{};
    control->GetTextBounds(&bounds);
    // A wrapped caption stretches the control downwards, and the rows below move with it; a
    // shorter one never shrinks it.
    if (bounds.bottom > control->GetCommonRect()->GetRect()->bottom) {
      RECT r = *control->GetCommonRect()->GetRect();
      r.bottom = bounds.bottom;
      control->SetRect(r);
    }
    int b = control->GetCommonRect()->GetRect()->bottom;
    if (control->GetCheck()) {
      chosen = true;
      control->SetFont(m_hSurveyBoldFont);
      const int x = panel.left + 40;
      // Leaves room for the action button on the right. With a panel right edge of 730 the text
      // ends at 598 and the button fills 598 to 700; without a button the text itself runs to 700.
      const int right = item.actionButton ? panel.right - 20 - 112 : panel.right - 30;
      if (item.detailText) {
        item.detailText->SetRect({x, b + 7, right, b + 27});
        item.detailText->Draw(&scratch);
        RECT measured{};
        item.detailText->GetTextBounds(&measured);
        RECT r = *item.detailText->GetCommonRect()->GetRect();
        // The detail text starts with a height of 20 and grows to its measured bottom, which must
        // be settled first since the button, the link and the edit box are all placed from it.
        if (measured.bottom > r.bottom) {
          r.bottom = measured.bottom;
          item.detailText->SetRect(r);
        }
        b = r.bottom;
      }
      const RECT fallback{panel.left + 10, panel.top + 12, panel.left + 110, panel.top + 44};
      if (item.actionButton) {
        if (item.detailText) {
          const RECT d = *item.detailText->GetCommonRect()->GetRect();
          item.actionButton->SetRect({d.right, d.bottom - 32, panel.right - 30, d.bottom});
        } else {
          item.actionButton->SetRect(fallback);
        }
      }
      if (item.link) {
        if (item.detailText) {
          const RECT d = *item.detailText->GetCommonRect()->GetRect();
          const std::vector<int> lines = item.detailText->GetLineWidths();
          const int left = lines.empty() ? d.right : d.left + lines.back() + 4;
          item.link->SetRect({left, d.bottom - 32, panel.right - 10, d.bottom});
        } else {
          item.link->SetRect(fallback);
        }
      }
      if (item.editBox) {
        // From 8 to 71 below the content above is 63, the same as kEditBoxHeight, so a change of
        // height has to be made in both places.
        item.editRect = {x, b + 8, right, b + 71};
        platform::MoveWindow(item.editBox, item.editRect.left, item.editRect.top,
                             item.editRect.right - item.editRect.left,
                             item.editRect.bottom - item.editRect.top, false);
        b = item.editRect.bottom;
      }
      // A chosen row gets a wider gap below it. Starting at 99 with one line of detail and an edit
      // box, the control ends at 127, the detail at 154, the box at 225 and the row at 246.
      b += 21;
    } else {
      control->SetFont(m_hSurveyFont);
      b += 12;
    }
    item.itemRect.bottom = b;
    y = b;
  }
  // The panel's bottom follows the last row. Later passes read only its other three edges, so
  // repeated layouts do not add up.
  m_rcSurveyPanel.bottom = y + 10;
  // The button is only ever enabled here, so a later layout does not take it away again.
  if (chosen && m_pBtnUninstall) m_pBtnUninstall->SetEnabled(true);
}

// Makes the rows act as a radio group in one pass: the clicked row is checked and the others are
// cleared. LayoutSurveyList takes its own PaintGuard while this one is held, so the guard has to
// nest on the same thread.
void SetupDlg::OnSurveyListCommand(int id) {
  PaintGuard guard(*this);
  for (SurveyListItem& item : m_vecSurveyItems) {
    if (!item.control) continue;
    const int textId = item.reason.textId;
    // A click on the row's button or link leaves the row's own check state as it was.
    if (id == textId + 1100) {
      OpenWebPage(ClickedPageUrl(item.reason.url, true));
    } else if (id == textId + 1000) {
      item.control->SetCheck(1);
      ShowRowParts(item, true);
      if (item.editBox) platform::EnableWindow(item.editBox, true);
    } else {
      item.control->SetCheck(0);
      ShowRowParts(item, false);
    }
  }
  // The chosen row has changed height, so the rows must be stacked again before the guard lets a
  // paint through.
  LayoutSurveyList();
}

void SetupDlg::ShowSurveyPanel(bool shown) {
  SetVisible(m_pBtnUninstall, shown);
  SetVisible(m_pBtnCancel, shown);
  SetVisible(m_pUninstallTitle, shown);
  for (SurveyListItem& item : m_vecSurveyItems) {
    if (!item.control) continue;
    item.control->SetVisible(shown);
    // A row's sub-controls show with the panel only when the row is the chosen one.
    ShowRowParts(item, shown && item.control->GetCheck());
  }
  if (shown) LayoutSurveyList();
}

void SetupDlg::CreateRecommendList() {
  const int w = m_nWidth;
  std::minstd_rand random(static_cast<unsigned>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  // The remainder is 0 to 10, giving a countdown of 25 to 35 seconds. It must be drawn before the
  // countdown text below, which shows it.
  m_nUninstallSeconds = 25 + static_cast<int>(random() % 11);

  HFONT bold = MakeFont(14, FontUnit::Pixels, GetDefaultFontFace(), FW_BOLD);
  HFONT plain = MakeFont(14, FontUnit::Pixels, GetUiFontName());
  auto text = [&](RECT r, const std::u16string& caption, HFONT font) {
    return AddText(r, caption, font, kPanelText, DT_WORDBREAK, false);
  };
  m_pMoreAppsTitle = text({277, 79, w - 20, 105}, GetLangString(E_Lang_MoreApps),
                          MakeFont(16, FontUnit::Pixels, GetDefaultFontFace(), FW_BOLD));

  int top = 118;
  const std::vector<RecommendedProduct> products = CfgGetRecommendedProducts();
  // At most three tiles fit: each is 116 high with a gap of 20, so they start at 118, 254 and 390,
  // and the last ends at 506 in a dialog 568 high.
  for (std::size_t i = 0; i < products.size() && i < kMaxTiles; ++i) {
    const RecommendedProduct& product = products[i];
    auto* tile = Own(std::make_unique<ButtonColorWithTitleCtrl>(m_hWnd, 277, top, w - 20, top + 116));
    tile->SetIconRect(15, 27, 62, 62);
    tile->SetIcon(LoadBitmap(product.bitmapId));
    // Measured inside the tile, whose width is w - 297, so title and text run to its right edge.
    tile->SetTitleRect(92, 27, w - 297, 47);
    tile->SetTitle(product.name.c_str());
    tile->SetTitleFont(bold);
    tile->SetTitleColor(kSurveyText);
    tile->SetTextRect(92, 52, w - 297, 116);
    tile->SetText(GetLangString(product.textId));
    tile->SetFont(plain);
    tile->SetTextFormat(DT_WORDBREAK);
    SetAllTextColours(tile, kSurveyText);
    tile->SetFillColors(0xFCFAFA, 0xFCFAFA, 0xFCFAFA, 0xFCFAFA);
    tile->SetBorderColors(0xFCFAFA, 0xEC6706, 0xEC6706, 0xFCFAFA);
    tile->SetBorderWidth(2);
    tile->SetGroupId(kIdTileGroup);
    tile->SetId(2001 + static_cast<int>(i));
    m_vecAllCtrls.push_back(tile);
    // Keeps the address beside its tile, so a click can be resolved from the tile's id.
    m_vecRecommendItems.push_back({tile, product.url});
    top = tile->GetCommonRect()->GetRect()->bottom + 20;
  }

  m_pThanksText = text({20, 151, 247, 177}, GetLangString(E_Lang_ThanksForUsing), bold);
  m_pResultText = text({20, 181, 247, 207}, GetLangString(E_Lang_Uninstall), bold);
  std::u16string countdown = GetLangString(E_Lang_SecondsLeft);
  ReplaceAllW(countdown, u"XXX", StringToWString(std::to_string(m_nUninstallSeconds.load())));
  m_pCountdownText = text({20, 213, 247, 239}, countdown, plain);

  AddUninstallProgress({20, 252, 239, 262});

  // This button lies over the result and countdown texts, so it must not be visible together with
  // the progress panel.
  m_pBtnFinish = AddCaptionButton(kIdBtnFinish, {20, 195, 120, 227}, GetLangString(E_Lang_Finish),
                                  bold, 302, 303, 304);
}

// Looks for the tile that carries the id and opens its page; an id that belongs to no tile does
// nothing.
void SetupDlg::OnRecommendListCommand(int id) {
  for (const RecommendListItem& item : m_vecRecommendItems) {
    if (item.tile && item.tile->GetId() == id) {
      OpenWebPage(ClickedPageUrl(WideToUtf8(item.url), true));
      return;
    }
  }
}

void SetupDlg::ShowProgressPanel(bool shown) {
  SetVisible(m_pMoreAppsTitle, shown);
  for (const RecommendListItem& item : m_vecRecommendItems) SetVisible(item.tile, shown);
  SetVisible(m_pThanksText, shown);
  SetVisible(m_pResultText, shown);
  SetVisible(m_pUninstallProgress, shown);
  SetVisible(m_pCountdownText, shown);
}

// Shares the title, the tiles and the thanks text with the progress panel. When moving from one
// panel to the other, hide the old one first: hiding it afterwards would take the shared controls
// away again.
void SetupDlg::ShowResultPanel(bool shown) {
  SetVisible(m_pMoreAppsTitle, shown);
  for (const RecommendListItem& item : m_vecRecommendItems) SetVisible(item.tile, shown);
  SetVisible(m_pThanksText, shown);
  SetVisible(m_pBtnFinish, shown);
}
