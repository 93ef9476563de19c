// A text link: a button whose caption changes font while the pointer is over it or presses it.
#pragma once

#include "ui/button_ctrl_ex.h"

class HyLinkCtrlEx : public ButtonCtrlEx {
 public:
  using ButtonCtrlEx::ButtonCtrlEx;

  // Normal and disabled use m_hFont, hover and pressed m_hHoverFont; a null font draws in the
  // canvas's current one.
  int Draw(HDC hdc) override;
  virtual void SetHoverFont(HFONT font) { m_hHoverFont = font; }

  HFONT m_hHoverFont = nullptr;
};
