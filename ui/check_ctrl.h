// Two-state buttons: CheckButtonCtrl swaps to its checked bitmaps while checked;
// CheckButtonCtrlEx is a check box with its own image box and label box. Neither toggles
// itself: the dialog toggles it when the click arrives.
#pragma once

#include "ui/button_ctrl_ex.h"

class CheckButtonCtrl : public ButtonCtrlEx {
 public:
  using ButtonCtrlEx::ButtonCtrlEx;

  int Draw(HDC hdc) override;
  virtual void SetCheck(int checked) { m_bChecked = checked; }
  virtual int GetCheck() { return m_bChecked; }
  virtual void SetCheckedBitmaps(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled);

  HBITMAP m_hCheckedBitmap[4] = {nullptr, nullptr, nullptr, nullptr};
  int m_bChecked = 0;

 protected:
  HBITMAP StateBitmap() {
    return m_bChecked ? m_hCheckedBitmap[m_nState] : m_hStateBitmap[m_nState];
  }
};

class CheckButtonCtrlEx : public CheckButtonCtrl {
 public:
  using CheckButtonCtrl::CheckButtonCtrl;

  // The image keeps its box's size however large the control is; the label's measured text
  // rectangle becomes the text bounds (a link can be placed right after it).
  int Draw(HDC hdc) override;
  virtual void SetCheckImageRect(int x, int y, int width, int height) {
    m_rcCheckImage = {x, y, width, height};
  }
  virtual void SetLabelRect(int x, int y, int width, int height) {
    m_rcLabel = {x, y, width, height};
  }

  CtrlBox m_rcCheckImage{};
  CtrlBox m_rcLabel{};
};
