// The setup's own message boxes (it never uses the system's): a coloured title band, an icon,
// a wrapped message and one or two buttons. The show functions run the box modally on the
// calling thread (any thread) and return the answer.
#pragma once

#include <string>
#include <string_view>

#include "ui/skin_box_base.h"
#include "ui/static_ctrl.h"

// Command ids of the boxes.
inline constexpr int kBoxIdClose = 1612;
inline constexpr int kBoxIdCheck = 1624;
inline constexpr int kBoxIdNoButton = 1628;  // closed without a button (Escape)
inline constexpr int kBoxIdButton1 = 1629;
inline constexpr int kBoxIdButton2 = 1630;

class SkinMessageBox : public SkinBoxBase {
 public:
  // Icon style 1: the small 30 by 30 icon; 0: the large 52 by 52 one.
  explicit SkinMessageBox(int icon_style);
  ~SkinMessageBox() override { StopRepainting(); }

  int OnInitDialog(HWND hwnd) override;
  INT_PTR OnCommand(WPARAM wparam, LPARAM lparam) override;

  void SetTexts(std::u16string_view title, std::u16string_view message, std::u16string_view button1,
                std::u16string_view button2);
  // 0: one centred button; 1: two buttons.
  void SetTwoButtons(int mode) { button_mode_ = mode; }
  void SetSize(int width, int height) {
    m_nWidth = width;
    m_nHeight = height;
  }
  int GetResult() const { return result_; }
  // Shows the box modally; the title is also the window's title.
  int Show(HWND parent);

  void CreateControls();
  void LayoutButtons();

 protected:
  void PaintBackground(platform::Canvas& canvas, const RECT& client) override;

 private:
  int button_mode_ = 0;
  int result_ = kBoxIdNoButton;
  int icon_style_;
  ButtonCtrlEx* button1_ = nullptr;
  ButtonCtrlEx* button2_ = nullptr;
  std::u16string title_, message_, button1_text_, button2_text_;
};

// One button: 1629 (the button), 1612 (the close button) or 1628 (closed otherwise, e.g. Escape).
int ShowSkinMessageBox(HWND parent, std::u16string_view title, std::u16string_view message,
                       std::u16string_view button);
// Two buttons: 1629 when button 1629 closed the box, else 1630.
int ShowSkinConfirmBox(HWND parent, std::u16string_view title, std::u16string_view message,
                       std::u16string_view button1, std::u16string_view button2);
// The same with the large icon in a box of the given size (pixels at 96 DPI).
int ShowSkinConfirmBoxSized(HWND parent, std::u16string_view title, std::u16string_view message,
                            std::u16string_view button1, std::u16string_view button2, int width,
                            int height);
