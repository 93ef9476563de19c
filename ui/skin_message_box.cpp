/*
 * Builds and runs the modal message box, and wraps it in three calls that return an answer.
 * SetTexts, SetTwoButtons and SetSize only store values; OnInitDialog turns them into controls, so
 * they have to come before Show. A click arrives in OnCommand, which records the id and asks the
 * box to close, and Show returns the recorded id once the modal run ends. The two confirm
 * functions reduce that id to one of two answers.
 */
#include "ui/skin_message_box.h"

#include "platform/canvas/text_layout.h"
#include "ui/skin.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBandColour = 0xB5474A;
constexpr COLORREF kFooterColour = 0xFDFBF7;
constexpr COLORREF kMessageColour = 0x373737;
constexpr int kBandHeight = 36;
constexpr int kFooterHeight = 54;
constexpr char16_t kBoxFontFace[] = u"微软雅黑";

}  // namespace

SkinMessageBox::SkinMessageBox(int icon_style) : icon_style_(icon_style) {
  m_bFixedSize = 1;
  m_nWidth = 480;
  m_nHeight = 225;
}

// Copies the four texts, so the caller's views need not outlive the call.
void SkinMessageBox::SetTexts(std::u16string_view title, std::u16string_view message,
                              std::u16string_view button1, std::u16string_view button2) {
  title_ = title;
  message_ = message;
  button1_text_ = button1;
  button2_text_ = button2;
}

// LayoutButtons needs the buttons CreateControls makes, and the repaint thread starts last because
// it paints from the control lists, which must be complete by then.
int SkinMessageBox::OnInitDialog(HWND hwnd) {
  CommonDlg::OnInitDialog(hwnd);
  CreateControls();
  LayoutButtons();
  StartRepainting();
  return 1;
}

void SkinMessageBox::CreateControls() {
  const int w = m_nWidth;
  const int h = m_nHeight;
  HFONT font = KeepFont(CreateSkinFont(14, false, m_hWnd, kBoxFontFace));

  auto title = std::make_unique<StaticCtrl>(m_hWnd, 10, 5, w - 100, 30);
  title->SetFont(font);
  title->SetTextColor(kWhite);
  title->SetTextFormat(DT_VCENTER | DT_SINGLELINE);
  title->SetText(title_.c_str());
  AddStatic(std::move(title));

  auto close = MakeSkinButton(kBoxIdClose, {w - 19, 0, w - 2, 21}, font, LoadBitmap(179),
                              LoadBitmap(178), LoadBitmap(180), nullptr);

  const bool small = icon_style_ == 1;
  // Both icons are placed from the middle of the box: at height 225, h / 2 is 112, so the small
  // one spans 97 to 127 and the large one 78 to 130.
  auto icon = small ? std::make_unique<StaticCtrl>(m_hWnd, 20, h / 2 - 15, 50, h / 2 + 15)
                    : std::make_unique<StaticCtrl>(m_hWnd, 20, h / 2 - 34, 72, h / 2 + 18);
  icon->SetDrawBitmap(1);
  icon->SetStateBitmaps(LoadBitmap(small ? 175 : 192), nullptr, nullptr, nullptr);
  AddStatic(std::move(icon));

  // The message ends at h - 54, the top edge of the footer; keep this in step with kFooterHeight.
  auto message = small ? std::make_unique<StaticCtrl>(m_hWnd, 60, 36, w - 10, h - 54)
                       : std::make_unique<StaticCtrl>(m_hWnd, 104, 30, w - 15, h - 54);
  message->SetFont(font);
  message->SetTextColor(kMessageColour);
  message->SetTextFormat(DT_EDITCONTROL | DT_WORDBREAK);
  message->SetText(message_.c_str());
  AddStatic(std::move(message));

  HBITMAP normal = LoadBitmap(176), hover = LoadBitmap(174), pressed = LoadBitmap(177);
  const auto make_button = [&](int id, int left, int right, const std::u16string& text,
                               bool visible) {
    // The 32 pixel button leaves 11 pixels of the 54 pixel footer above it and 11 below.
    auto button =
        MakeSkinButton(id, {left, h - 43, right, h - 11}, font, normal, hover, pressed, nullptr);
    button->SetText(text.c_str());
    button->SetVisible(visible);
    return button;
  };
  AddButton(std::move(close));
  button1_ = AddButton(make_button(kBoxIdButton1, w - 220, w - 120, button1_text_, true));
  button2_ = AddButton(make_button(kBoxIdButton2, w - 110, w - 10, button2_text_, false));
}

// Does nothing until CreateControls has run. At width 480 two buttons span 260 to 360 and 370 to
// 470, and a single one spans 190 to 290. A mode other than 1 gives the single button.
void SkinMessageBox::LayoutButtons() {
  if (!button1_ || !button2_) return;
  const int w = m_nWidth;
  const int h = m_nHeight;
  if (button_mode_ == 1) {
    button1_->SetRect({w - 220, h - 43, w - 120, h - 11});
    button2_->SetRect({w - 110, h - 43, w - 10, h - 11});
    button2_->SetVisible(true);
  } else {
    button1_->SetRect({w / 2 - 50, h - 43, w / 2 + 50, h - 11});
    button2_->SetVisible(false);
  }
  button1_->SetVisible(true);
}

INT_PTR SkinMessageBox::OnCommand(WPARAM wparam, LPARAM) {
  const int id = static_cast<int>(wparam);
  switch (id) {
    case kBoxIdClose:
    case 1626:
    case kBoxIdNoButton:
    case kBoxIdButton1:
    case kBoxIdButton2:
      // Stored before the close is requested, because Show reads it after the run; without a
      // command it stays kBoxIdNoButton.
      result_ = id;
      SendClose();
      return 1;
    default:
      return 0;
  }
}

void SkinMessageBox::PaintBackground(platform::Canvas& canvas, const RECT& client) {
  // White goes down first over the whole client area; the title band and the footer are then
  // painted over it.
  canvas.FillRect(client, kWhite);
  canvas.FillRect({client.left, client.top, client.right, kBandHeight}, kBandColour);
  canvas.FillRect({client.left, client.bottom - kFooterHeight, client.right, client.bottom},
                  kFooterColour);
}

int SkinMessageBox::Show(HWND parent) {
  Run(parent, title_);
  return result_;
}

int ShowSkinMessageBox(HWND parent, std::u16string_view title, std::u16string_view message,
                       std::u16string_view button) {
  SkinMessageBox box(1);
  // The empty second text is not seen, since the mode stays 0 and LayoutButtons hides that button.
  box.SetTexts(title, message, button, u"");
  return box.Show(parent);
}

int ShowSkinConfirmBox(HWND parent, std::u16string_view title, std::u16string_view message,
                       std::u16string_view button1, std::u16string_view button2) {
  SkinMessageBox box(1);
  box.SetTexts(title, message, button1, button2);
  box.SetTwoButtons(1);
  // Anything but button 1 counts as the second answer: the close button's 1612 is returned as
  // 1630.
  return box.Show(parent) == kBoxIdButton1 ? kBoxIdButton1 : kBoxIdButton2;
}

int ShowSkinConfirmBoxSized(HWND parent, std::u16string_view title, std::u16string_view message,
                            std::u16string_view button1, std::u16string_view button2, int width,
                            int height) {
  SkinMessageBox box(0);
  box.SetTexts(title, message, button1, button2);
  box.SetTwoButtons(1);
  // Has to precede Show, because the controls take their positions from this size when they are
  // created.
  box.SetSize(width, height);
  return box.Show(parent) == kBoxIdButton1 ? kBoxIdButton1 : kBoxIdButton2;
}
