// The controls of the dialog's three layouts (installer, plain uninstaller, survey uninstaller),
// where they sit and how they look at creation, and the custom-install area. Coordinates are
// client pixels at 96 DPI; W and H are the dialog's base size.
#include "foundation/folders.h"
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/path_checks.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_dlg_ctrls.h"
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

// The lowest row of the area ends 159 pixels below the base height (69 to the edit's bottom, then
// 90), which leaves a margin of 16. A further row needs a larger value here.
constexpr int kCustomAreaHeight = 175;
constexpr COLORREF kBoxTextColour = 0x777777;
// A COLORREF keeps blue in the high byte and red in the low one, so this is red 0x19, green 0x8C,
// blue 0xE5.
constexpr COLORREF kLinkColour = 0xE58C19;
constexpr int kPathEditLimit = 259;  // MAX_PATH less the terminator

}  // namespace

// The layouts put pictures, texts and the progress bar straight into m_vecAllCtrls, but buttons,
// boxes and links only into m_vecActiveCtrls. The final insert joins the two, so it must run once,
// after the layout has finished. Both lists hold plain pointers, and clearing them first keeps
// controls of an earlier call out.
void SetupDlg::CreateControls() {
  m_vecActiveCtrls.clear();
  m_vecAllCtrls.clear();
  if (m_bInstallerMode) {
    CreateInstallerLayout();
  } else if (CfgHasUninstallSurvey()) {
    CreateSurveyUninstallLayout();
  } else {
    CreatePlainUninstallLayout();
  }
  // The page is applied after the layout has set the control pointers, so it can override the
  // visibility the controls were created with.
  SetPage(m_ePage);
  // Buttons and boxes are drawn after, so over, the pictures and texts.
  m_vecAllCtrls.insert(m_vecAllCtrls.end(), m_vecActiveCtrls.begin(), m_vecActiveCtrls.end());
}

// The control is listed only in m_vecAllCtrls, which makes it part of the drawing order but not
// one of the active controls. The rectangle gives the edges, not a width and height.
StaticCtrl* SetupDlg::AddPicture(const RECT& rect, int bitmap, bool visible) {
  auto* ctrl = Own(std::make_unique<StaticCtrl>(m_hWnd, rect.left, rect.top, rect.right, rect.bottom));
  ctrl->SetDrawBitmap(1);
  ctrl->SetStateBitmaps(LoadBitmap(bitmap), nullptr, nullptr, nullptr);
  ctrl->SetVisible(visible);
  m_vecAllCtrls.push_back(ctrl);
  return ctrl;
}

// The colour is set for all states at once. A caller that wants a different one sets it on the
// returned control, as the status text does.
StaticCtrl* SetupDlg::AddText(const RECT& rect, const std::u16string& text, HFONT font,
                              COLORREF colour, UINT format, bool visible) {
  auto* ctrl = Own(std::make_unique<StaticCtrl>(m_hWnd, rect.left, rect.top, rect.right, rect.bottom));
  ctrl->SetText(text.c_str());
  ctrl->SetFont(font);
  SetAllTextColours(ctrl, colour);
  ctrl->SetTextFormat(format);
  ctrl->SetVisible(visible);
  m_vecAllCtrls.push_back(ctrl);
  return ctrl;
}

// The button goes only into m_vecActiveCtrls. Adding it to m_vecAllCtrls here as well would list
// it twice once CreateControls joins the lists. The fourth state gets no picture.
ButtonCtrlEx* SetupDlg::AddBitmapButton(int id, const RECT& rect, int normal, int hover,
                                        int pressed) {
  auto* ctrl = Own(std::make_unique<ButtonCtrlEx>(m_hWnd, rect.left, rect.top, rect.right, rect.bottom));
  ctrl->SetId(id);
  ctrl->SetDrawBitmap(1);
  ctrl->SetStateBitmaps(LoadBitmap(normal), LoadBitmap(hover), LoadBitmap(pressed), nullptr);
  m_vecActiveCtrls.push_back(ctrl);
  return ctrl;
}

ButtonCtrlEx* SetupDlg::AddCaptionButton(int id, const RECT& rect, const char16_t* caption,
                                         HFONT font, int normal, int hover, int pressed) {
  ButtonCtrlEx* ctrl = AddBitmapButton(id, rect, normal, hover, pressed);
  ctrl->SetText(caption);
  ctrl->SetFont(font);
  SetAllTextColours(ctrl, 0xFFFFFF);
  return ctrl;
}

// The range of 0 to 100 lets progress be given as a percentage. The bar starts hidden because it
// lies across the rows of the uninstall buttons.
void SetupDlg::AddUninstallProgress(const RECT& rect) {
  auto* progress = Own(std::make_unique<ProcessCtrl>(m_hWnd, rect.left, rect.top, rect.right, rect.bottom));
  progress->SetDrawBitmap(1);
  progress->SetStateBitmaps(LoadBitmap(156), LoadBitmap(155), nullptr, nullptr);  // empty, done
  progress->SetRange(0, 100);
  progress->SetVisible(false);
  m_pUninstallProgress = progress;
  m_vecAllCtrls.push_back(progress);
}

// At 96 DPI 11 points are about 14.7 pixels, so the Japanese caption is set smaller than the
// others to fit the same button.
HFONT SetupDlg::UninstallButtonFont() {
  return IsJapaneseSystem() ? MakeFont(12, FontUnit::Pixels, GetUiFontName())
                            : MakeFont(11, FontUnit::Points, GetUiFontName());
}

// The order matters: the install folder is stored before the custom area is built, because the
// path edit takes its first text from it, and the text colours are loaded before the labels that
// use them.
void SetupDlg::CreateInstallerLayout() {
  const int w = m_nWidth, h = m_nHeight;
  const int m4 = GetLanguageMetric(4);
  const bool silent = InstallOptions::IsSilent() != 0;

  // The main button: a coloured frame with a caption, no bitmap.
  const SkinColors skin = CfgGetSkinColors();
  // The button is centred, with a width that depends on the language. With w 600 and a width of
  // 200 it runs from 200 to 400.
  const int left = (w - m4) / 2;
  auto* install = Own(std::make_unique<ButtonColorCtrlEx>(m_hWnd, left, h - 51, left + m4, h - 11));
  install->SetId(kIdBtnInstall);
  install->SetText(GetLangString(E_Lang_ClickToInstall));
  install->SetFont(MakeFont(20, FontUnit::Points, GetUiFontName()));
  // The skin's twelve colours are three groups of four, one colour per button state: 0 to 3 for
  // the caption, 4 to 7 for the frame and 8 to 11 for the fill.
  install->SetStateTextColors(skin[0], skin[1], skin[2], skin[3]);
  install->SetBorderColors(skin[4], skin[5], skin[6], skin[7]);
  install->SetFillColors(skin[8], skin[9], skin[10], skin[11]);
  install->SetBorderWidth(2);
  m_pBtnInstall = install;
  m_vecActiveCtrls.push_back(install);
  m_pCentrePicture =
      AddPicture({m_ptLogo.x, m_ptLogo.y, m_ptLogo.x + 311, m_ptLogo.y + 311}, 190, true);

  // The first install folder: the silent run's, the previous installation's, or the default.
  std::u16string folder;
  // A silent run without a path of its own falls through to the other branch. There the registered
  // folder is used only if it still exists.
  if (silent && !InstallOptions::GetInstallPath().empty()) {
    folder = InstallOptions::GetInstallPath();
  } else {
    const std::u16string old = StringToWString(GetOldInstallPath());
    folder = IsFolderPath(old) ? old : GetDefaultInstallFolder();
  }
  SetInstallPath(folder);
  m_textColors = CfgGetTextColors();

  m_pStatusText = AddText({3, h - 94, w - 3, h - 57}, u"", MakeFont(14, FontUnit::Pixels, GetUiFontName()),
                          m_textColors[0], DT_CENTER | DT_BOTTOM | DT_WORDBREAK, !silent);
  m_pStatusText->SetTextColor(m_textColors[2]);

  // A silent run creates neither the path edit nor the option boxes, so code that uses those
  // members has to test them first, as OnBtnInstall does.
  if (!silent) {
    CreateCustomAreaControls();
    ShowCustomArea(false);
  }

  // Both window buttons are 17 by 21 pixels with a gap of 3 between them, measured from the right
  // edge.
  m_pBtnClose = AddBitmapButton(kIdBtnClose, {w - 22, 0, w - 5, 21}, 140, 143, 142);
  m_pBtnMinimize = AddBitmapButton(kIdBtnMinimize, {w - 42, 0, w - 25, 21}, 144, 147, 146);
  // The two logos share one rectangle and just the first starts visible. Whoever shows one has to
  // hide the other.
  m_pLogo = AddPicture({0, 0, 206, 45}, IsX64() ? 187 : 138, true);
  m_pLogoAlt = AddPicture({0, 0, 206, 45}, IsX64() ? 188 : 139, false);
  m_pEditionText = AddText({13, 39, 413, 59}, u"", MakeFont(12, FontUnit::Pixels, GetUiFontName()),
                           m_textColors[1], DT_VCENTER | DT_SINGLELINE, false);
}

void SetupDlg::CreateCustomAreaControls() {
  const int w = m_nWidth, h = m_nHeight;
  const int m0 = GetLanguageMetric(0), m1 = GetLanguageMetric(1);
  const int m2 = GetLanguageMetric(2), m3 = GetLanguageMetric(3);
  const int editBottom = h + 69;
  HFONT plain = MakeFont(14, FontUnit::Pixels, GetUiFontName());
  HFONT underlined = MakeFont(14, FontUnit::Pixels, GetUiFontName(), 0, true);

  auto* custom = Own(std::make_unique<CheckButtonCtrlEx>(m_hWnd, w - 148, h - 46, w - 13, h - 20));
  custom->SetId(kIdChkCustom);
  custom->SetDrawBitmap(1);
  custom->SetStateBitmaps(LoadBitmap(165), LoadBitmap(166), LoadBitmap(166), nullptr);
  custom->SetCheckedBitmaps(LoadBitmap(167), LoadBitmap(168), LoadBitmap(168), nullptr);
  custom->SetCheckImageRect(121, 9, 14, 8);
  custom->SetLabelRect(0, 0, 119, 26);
  custom->SetText(GetLangString(E_Lang_Custom));
  custom->SetStateTextColors(0xCEC0A3, 0xE3A378, 0xE3A378, 0xCCCBC2);
  custom->SetTextFormat(DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  custom->SetFont(MakeFont(14, FontUnit::Pixels, GetUiFontName()));
  custom->SetCheck(0);
  m_pChkCustom = custom;
  m_vecActiveCtrls.push_back(custom);

  // The check boxes below the base height share one look.
  auto box = [&](int id, RECT r, int labelWidth, LangStringId text, bool checked) {
    auto* ctrl = Own(std::make_unique<CheckButtonCtrlEx>(m_hWnd, r.left, r.top, r.right, r.bottom));
    ctrl->SetId(id);
    ctrl->SetDrawBitmap(1);
    ctrl->SetStateBitmaps(LoadBitmap(157), LoadBitmap(158), LoadBitmap(159), nullptr);
    ctrl->SetCheckedBitmaps(LoadBitmap(159), LoadBitmap(160), LoadBitmap(157), nullptr);
    ctrl->SetCheckImageRect(0, 3, 14, 14);
    ctrl->SetLabelRect(20, 0, labelWidth, 20);
    ctrl->SetText(GetLangString(text));
    SetAllTextColours(ctrl, kBoxTextColour);
    ctrl->SetTextFormat(DT_VCENTER | DT_SINGLELINE);
    ctrl->SetFont(plain);
    ctrl->SetCheck(checked ? 1 : 0);
    ctrl->SetVisible(false);
    m_vecActiveCtrls.push_back(ctrl);
    return ctrl;
  };
  auto link = [&](int id, RECT r, LangStringId text) {
    auto* ctrl = Own(std::make_unique<HyLinkCtrlEx>(m_hWnd, r.left, r.top, r.right, r.bottom));
    ctrl->SetId(id);
    ctrl->SetText(GetLangString(text));
    SetAllTextColours(ctrl, kLinkColour);
    ctrl->SetTextFormat(DT_VCENTER | DT_SINGLELINE);
    ctrl->SetFont(plain);
    ctrl->SetHoverFont(underlined);
    ctrl->SetVisible(false);
    m_vecActiveCtrls.push_back(ctrl);
    return ctrl;
  };

  m_pChkAccept = box(kIdChkAccept, {44, h + 8, 44 + m0, h + 28}, m0 - 25, E_Lang_Accept, true);
  m_pLnkLicense = link(kIdLnkLicense, {44 + m0, h + 8, 44 + m0 + m1, h + 28},
                       E_Lang_UserLicenseAgreement);

  m_rcPathEdit = {44, h + 43, 549, editBottom};
  // One line: Enter goes to the dialog, and a pasted path comes without its line break.
  m_hPathEdit = platform::CreateEditWindow(m_hWnd, m_rcPathEdit, platform::kEditBorder);
  if (m_hPathEdit) {
    platform::SetEditFont(m_hPathEdit, MakeFont(14, FontUnit::Pixels, GetUiFontName()));
    const int ew = m_rcPathEdit.right - m_rcPathEdit.left;
    const int eh = m_rcPathEdit.bottom - m_rcPathEdit.top;
    platform::SetEditFormatRect(m_hPathEdit, {4, 1, ew + 4, eh + 1});
    // A folder that does not fit is refused whole, never cut into another folder.
    platform::SetEditLimit(m_hPathEdit, kPathEditLimit, platform::EditOverflow::Refuse);
    platform::SetWindowText(m_hPathEdit, InstallPath());
  }

  auto* browse = Own(std::make_unique<ButtonCtrlEx>(m_hWnd, 549, h + 43, 578, editBottom));
  browse->SetId(kIdBtnBrowse);
  browse->SetDrawBitmap(1);
  browse->SetStateBitmaps(LoadBitmap(171), LoadBitmap(170), LoadBitmap(169), nullptr);
  browse->SetVisible(false);
  m_pBtnBrowse = browse;
  m_vecActiveCtrls.push_back(browse);

  const int cfg = m_nCfgFlag;
  const int boxRight = w / 2 + 100;
  m_pChkDesktop = box(kIdChkDesktop, {44, editBottom + 10, boxRight, editBottom + 30},
                      boxRight - 44 - 25, E_Lang_CreateDesktopShortcut, (cfg & 1) != 0);
  m_pChkRunAfter = box(kIdChkRunAfter, {44, editBottom + 40, boxRight, editBottom + 60},
                       boxRight - 44 - 25, E_Lang_StartAfterInstall, true);
  m_pChkJoinPlan = box(kIdChkJoinPlan, {44, editBottom + 70, 44 + m2, editBottom + 90}, m2 - 25,
                       E_Lang_Join, (cfg & 2) != 0);
  m_pLnkUserExperience = link(kIdLnkUserExperience,
                              {44 + m2, editBottom + 70, 44 + m2 + m3, editBottom + 90},
                              E_Lang_UserExperienceProgram);
}

// Opens or closes the custom area by switching its controls and resizing the window to match. It
// can be called again with the same value, because the size is worked out from the base height and
// not from the current one: a base of 400 gives 575 when open and 400 when closed at 96 DPI.
void SetupDlg::ShowCustomArea(bool shown) {
  PaintGuard guard(*this);
  RECT window{};
  platform::GetWindowRect(m_hWnd, &window);
  const int current = window.bottom - window.top;
  // One size rule at every DPI: the window is always the scaled size of what it shows.
  const int target = ScaleByDpi(m_nHeight + (shown ? kCustomAreaHeight : 0));
  // Opening the area stops the automatic install, so it can't start while the user is choosing
  // options. Closing it neither restarts the countdown nor brings the status text back.
  if (shown) {
    platform::KillTimer(m_hWnd, kTimerAutoInstall);
    if (m_pStatusText) m_pStatusText->SetVisible(false);
  }
  // The edit is disabled as well as hidden, which keeps keyboard input away from it while the area
  // is closed.
  if (m_hPathEdit) platform::EnableWindow(m_hPathEdit, shown);
  // The casts give the list one element type, as the pointers are of different classes. The custom
  // toggle is left out because it has to stay visible to close the area again.
  for (CommonCtrl* ctrl : {static_cast<CommonCtrl*>(m_pChkAccept),
                           static_cast<CommonCtrl*>(m_pLnkLicense),
                           static_cast<CommonCtrl*>(m_pBtnBrowse),
                           static_cast<CommonCtrl*>(m_pChkDesktop),
                           static_cast<CommonCtrl*>(m_pChkJoinPlan),
                           static_cast<CommonCtrl*>(m_pLnkUserExperience),
                           static_cast<CommonCtrl*>(m_pChkRunAfter)}) {
    SetVisible(ctrl, shown);
  }
  if (m_hPathEdit) platform::ShowWindow(m_hPathEdit, shown ? SW_SHOW : SW_HIDE);
  // The top left corner is kept, so the window grows and shrinks at its lower edge. Nothing is
  // moved when the height is already right.
  if (m_hWnd && target != current) {
    platform::MoveWindow(m_hWnd, window.left, window.top, ScaleByDpi(m_nWidth), target, true);
  }
}

// The positions here are fixed numbers, not derived from m_nWidth and m_nHeight, so a new base
// size for this layout means changing them by hand.
void SetupDlg::CreatePlainUninstallLayout() {
  m_pUninstallTitle = AddText({20, 38, 582, 70}, GetLangString(E_Lang_ConfirmUninstall),
                              MakeFont(16, FontUnit::Points, GetUiFontName()), 0x8CA623,
                              DT_CENTER | DT_VCENTER | DT_SINGLELINE, true);
  m_pUninstallPicture = AddPicture({140, 70, 482, 298}, 154, true);

  // The control is just the 14-pixel box. Its wording is a separate text control to the right, so
  // the two have to be moved, shown and hidden together.
  auto* keep = Own(std::make_unique<CheckButtonCtrl>(m_hWnd, 12, 364, 26, 378));
  keep->SetId(kIdChkKeepConfig);
  keep->SetDrawBitmap(1);
  keep->SetStateBitmaps(LoadBitmap(157), LoadBitmap(158), LoadBitmap(159), nullptr);
  keep->SetCheckedBitmaps(LoadBitmap(159), LoadBitmap(160), LoadBitmap(157), nullptr);
  // The box and m_bKeepConfig must start out equal. Changing one default without the other would
  // show a choice that is not the one held.
  keep->SetCheck(1);
  m_bKeepConfig = true;
  m_pChkKeepConfig = keep;
  m_vecActiveCtrls.push_back(keep);
  m_pKeepConfigLabel = AddText({34, 360, 392, 380}, GetLangString(E_Lang_KeepPersonalConfig),
                               MakeFont(11, FontUnit::Points, GetUiFontName()), 0xBAD93C,
                               DT_VCENTER | DT_SINGLELINE, true);

  HFONT buttons = UninstallButtonFont();
  m_pBtnUninstall = AddCaptionButton(kIdBtnUninstall, {402, 356, 502, 388},
                                     GetLangString(E_Lang_Uninstall), buttons, 161, 162, 163);
  m_pBtnCancel = AddCaptionButton(kIdBtnCancel, {512, 356, 612, 388}, GetLangString(E_Lang_Cancel),
                                  buttons, 161, 162, 163);

  // The bar covers rows 378 to 388, which both buttons and the keep-settings label also reach.
  // Buttons are drawn later and would cover it, so they have to be hidden while it shows.
  AddUninstallProgress({10, 378, 612, 388});

  m_pBtnClose = AddBitmapButton(kIdBtnClose, {600, 0, 617, 21}, 140, 143, 142);
  m_pBtnMinimize = AddBitmapButton(kIdBtnMinimize, {580, 0, 597, 21}, 144, 147, 146);
  m_pLogo = AddPicture({0, 0, 206, 45}, IsX64() ? 187 : 138, true);
  m_pLogoAlt = AddPicture({0, 0, 206, 45}, IsX64() ? 188 : 139, false);
  m_pEditionText = AddText({13, 39, 413, 59}, u"", MakeFont(12, FontUnit::Pixels, GetUiFontName()),
                           0xBFBFBF, DT_VCENTER | DT_SINGLELINE, false);
}

// The logo's size comes from its bitmap and the title is placed after it, while the close button
// follows the dialog's width. This method creates no minimise button and no second logo.
void SetupDlg::CreateSurveyUninstallLayout() {
  const int w = m_nWidth;
  CreateSurveyList();
  CreateRecommendList();
  m_pBtnClose = AddBitmapButton(kIdBtnClose, {w - 32, 20, w - 24, 28}, 306, 307, 308);
  HBITMAP small = LoadBitmap(300);
  // A bitmap that can't be loaded counts as 0 wide and 0 high, so nothing is read through a null
  // pointer.
  const int w300 = small ? small->width() : 0;
  const int h300 = small ? small->height() : 0;
  m_pLogo = AddPicture({20, 11, 20 + w300, 11 + h300}, 300, true);
  // The title starts 6 pixels after the logo, is 200 wide and ends at the logo's lower edge. A
  // bitmap of 24 by 24 puts it from 50 to 250 across and from 15 to 35 down.
  m_pProductTitle = AddText({26 + w300, 15, 226 + w300, 11 + h300}, CfgGetProductNameW(),
                            MakeFont(11, FontUnit::Pixels, GetDefaultFontFace()), 0x4A4A4A,
                            DT_VCENTER, true);
}
