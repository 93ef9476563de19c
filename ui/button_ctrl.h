// A button with a window of its own, painted when its owner asks (the owner-drawn item
// protocol): the window layer has no child controls, so the button is any window of the layer,
// and the owner hands DrawItem the canvas, the rectangle and the item state to paint.
// Nothing in the setup builds one.
#pragma once

#include <string>

#include "ui/common_ctrl.h"

inline constexpr UINT ODS_SELECTED = 0x0001;

// What the owner hands DrawItem.
struct DRAWITEMSTRUCT {
  UINT CtlID = 0;
  UINT itemState = 0;  // ODS_SELECTED while the button is pressed
  HDC hDC = nullptr;
  RECT rcItem{};
};

class ButtonCtrl : public CommonCtrl {
 public:
  explicit ButtonCtrl(HWND window = nullptr);

  // A windowed button is painted through DrawItem only.
  int Draw(HDC) override { return 0; }

  // Follows the attached window: the caption is its title, visibility its own.
  void SetText(const char16_t* text) override;
  std::u16string GetText() override;
  void SetVisible(bool visible) override;
  bool IsVisible() override;

  // Attaches the button's window and takes its client rectangle; false for a null window.
  virtual bool AttachWindow(HWND hwnd);
  // Paints the item: 0 when it is another control's (a set id that differs) or invisible.
  virtual int DrawItem(const DRAWITEMSTRUCT* dis);
  virtual void SetBorder(int width, COLORREF colour) {
    m_nBorderWidth = width;
    m_crBorder = colour;
  }
  virtual void SetBackColors(COLORREF selected, COLORREF normal) {
    m_crBackSelected = selected;
    m_crBack = normal;
  }

  int m_nBorderWidth = 0;
  COLORREF m_crBorder = 0;
  COLORREF m_crBackSelected = 0;
  COLORREF m_crBack = 0;
};
