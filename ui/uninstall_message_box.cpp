/*
 * Asks for confirmation before a product is removed, with a check box for its configuration.
 * OnInitDialog builds the controls and starts the repainting; OnCommand then either flips the
 * check box and leaves the box open, or records a result and closes it. ShowUninstallConfirm runs
 * the box and reads the result and the check state while the box, which owns the check box, still
 * exists.
 */
#include "ui/uninstall_message_box.h"

#include "platform/canvas/text_layout.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/skin_message_box.h"
#include "ui/static_ctrl.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBandColour = 0xB5474A;
constexpr COLORREF kBodyColour = 0xF5F3F2;
constexpr COLORREF kMessageColour = 0x373737;
constexpr COLORREF kCheckColour = 0x4A4A4A;

}  // namespace

UninstallMessageBox::UninstallMessageBox(std::u16string_view product_name)
    : product_name_(product_name) {
  m_bFixedSize = 1;
  m_nWidth = 500;
  m_nHeight = 206;
}

// The repaint thread starts last, since it paints from the lists that CreateControls fills.
int UninstallMessageBox::OnInitDialog(HWND hwnd) {
  CommonDlg::OnInitDialog(hwnd);
  CreateControls();
  StartRepainting();
  return 1;
}

void UninstallMessageBox::CreateControls() {
  const int w = m_nWidth;
  const int band = band_height_;
  HFONT f1 = KeepFont(CreateSkinFont(16, true, m_hWnd, GetDefaultFontFace()));
  HFONT f2 = KeepFont(CreateSkinFont(14, false, m_hWnd, GetDefaultFontFace()));

  auto title = std::make_unique<StaticCtrl>(m_hWnd, 10, 5, 400, 30);
  title->SetFont(f1);
  title->SetTextColor(kWhite);
  title->SetTextFormat(DT_VCENTER | DT_SINGLELINE);
  title->SetText(product_name_.c_str());
  AddStatic(std::move(title));

  // These fixed edges match a width of 500, the same insets as w - 19 and w - 2; they do not
  // follow m_nWidth if it changes.
  auto close = MakeSkinButton(kBoxIdClose, {481, 0, 498, 21}, f1, LoadBitmap(179), LoadBitmap(178),
                              LoadBitmap(180), nullptr);

  auto message = std::make_unique<StaticCtrl>(m_hWnd, 20, band + 25, w - 20, band + 55);
  message->SetFont(f1);
  message->SetTextColor(kMessageColour);
  message->SetTextFormat(DT_EDITCONTROL | DT_WORDBREAK);
  message->SetText(GetLangString(E_Lang_ConfirmRemoveProduct));
  AddStatic(std::move(message));

  auto check = std::make_unique<CheckButtonCtrlEx>(m_hWnd, 20, band + 62, w - 20, band + 92);
  check->SetDrawBitmap(1);
  check->SetId(kBoxIdCheck);
  HBITMAP c157 = LoadBitmap(157), c158 = LoadBitmap(158), c159 = LoadBitmap(159),
          c160 = LoadBitmap(160);
  check->SetStateBitmaps(c157, c158, c159, nullptr);
  // The third picture of each set is the first of the other: 159 closes the unchecked set and
  // opens the checked one, and 157 does the reverse. Replacing one of them affects both sets.
  check->SetCheckedBitmaps(c159, c160, c157, nullptr);
  check->SetCheckImageRect(0, 3, 14, 14);
  check->SetLabelRect(24, 2, 435, 30);
  check->SetTextFormat(DT_WORDBREAK);
  check->SetText(GetLangString(E_Lang_RemoveConfiguration));
  check->SetStateTextColors(kCheckColour, kCheckColour, kCheckColour, kCheckColour);
  // Starts unchecked, so the caller gets true for the configuration only after the user has ticked
  // it.
  check->SetCheck(0);
  check->SetFont(f2);

  HBITMAP normal = LoadBitmap(302), hover = LoadBitmap(303), pressed = LoadBitmap(304),
          disabled = LoadBitmap(305);
  const auto make_button = [&](int id, int left, int right, const char16_t* text) {
    // With a band of 36 the buttons span 149 to 181, which leaves 25 pixels below them in a box
    // 206 high.
    auto button = MakeSkinButton(id, {left, band + 113, right, band + 145}, f2, normal, hover,
                                 pressed, disabled);
    button->SetText(text);
    return button;
  };
  AddButton(std::move(close));
  // The check box joins the buttons rather than the statics because it needs the mouse. The box
  // owns it; check_ only borrows it.
  check_ = AddButton(std::move(check));
  // At width 500 Cancel spans 380 to 480 and Remove 270 to 370, so Cancel is the rightmost
  // although it is added first.
  AddButton(make_button(kBoxIdButton2, w - 120, w - 20, GetLangString(E_Lang_Cancel)));
  AddButton(make_button(kBoxIdButton1, w - 230, w - 130, GetLangString(E_Lang_Remove)));
}

INT_PTR UninstallMessageBox::OnCommand(WPARAM wparam, LPARAM) {
  switch (static_cast<int>(wparam)) {
    case kBoxIdClose:
    case 1626:
    case kBoxIdButton2:
      result_ = 0;
      SendClose();
      return 1;
    case kBoxIdCheck:
      // Turns 0 into 1 and any other state into 0; the box stays open and result_ is untouched.
      if (check_) check_->SetCheck(!check_->GetCheck());
      return 1;
    case kBoxIdNoButton:
    case kBoxIdButton1:
      result_ = 1;
      SendClose();
      return 1;
    default:
      return 0;
  }
}

void UninstallMessageBox::PaintBackground(platform::Canvas& canvas, const RECT& client) {
  // The 36 here equals the default of band_height_, where the body begins. Change both together,
  // or the two areas will overlap or leave a strip unpainted.
  canvas.FillRect({client.left, client.top, client.right, 36}, kBandColour);
  canvas.FillRect({client.left, band_height_, client.right, client.bottom}, kBodyColour);
}

bool ShowUninstallConfirm(HWND parent, std::u16string_view product_name, bool* remove_config) {
  UninstallMessageBox box(product_name);
  box.Run(parent, product_name);
  // Written whatever the answer was: ticking the box and then pressing Cancel gives true here and
  // false as the return value, so look at the return value first.
  if (remove_config) *remove_config = box.GetCheckState();
  return box.GetResult() == 1;
}
