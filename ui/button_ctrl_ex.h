// The clickable windowless controls: a bitmap or text button, a button painted from colours and
// a tile with icon, title and body text. They follow the pointer through the press, move and
// release protocol below and report a click to their dialog with WM_COMMAND.
#pragma once

#include <string>

#include "ui/common_ctrl.h"

// A box relative to a control's top-left corner.
struct CtrlBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class ButtonCtrlEx : public CommonCtrl {
 public:
  ButtonCtrlEx(HWND parent, int left, int top, int right, int bottom);

  int Draw(HDC hdc) override;
  // Disabling also shows the disabled look; enabling keeps it until the next mouse move.
  void SetEnabled(bool enabled) override;

  // Each returns 1 when the pointer is on the control (and, for the release, a click was sent).
  // A disabled or invisible control ignores the mouse and returns 0.
  virtual int OnMouseMove(int x, int y);
  virtual int OnLButtonDown(int x, int y);
  // A release on the control sends the click synchronously: the dialog's OnCommand has run (or
  // been queued, when the caller holds the painting lock) when this returns.
  virtual int OnLButtonUp(int x, int y);

 protected:
  bool Reacts() { return IsEnabled() && IsVisible(); }
  // The state's caption colour, `bitmap` over the whole control when bitmaps are drawn, then
  // the caption in the control's rectangle, which becomes the text bounds.
  int DrawBitmapAndCaption(HDC hdc, HBITMAP bitmap);
};

class ButtonColorCtrlEx : public ButtonCtrlEx {
 public:
  using ButtonCtrlEx::ButtonCtrlEx;

  // A colour of 0 leaves that part unpainted.
  int Draw(HDC hdc) override;
  virtual void SetBorderColors(COLORREF normal, COLORREF hover, COLORREF pressed,
                               COLORREF disabled);
  virtual void SetBorderWidth(int width) { m_nBorderWidth = width; }
  virtual void SetFillColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);

  COLORREF m_crFill[4] = {0, 0, 0, 0};
  COLORREF m_crBorder[4] = {0, 0, 0, 0};
  int m_nBorderWidth = 0;

 protected:
  // The border ring and the fill of the current state.
  void DrawFrame(HDC hdc);
};

class ButtonColorWithTitleCtrl : public ButtonColorCtrlEx {
 public:
  using ButtonColorCtrlEx::ButtonColorCtrlEx;

  int Draw(HDC hdc) override;
  virtual void SetIcon(HBITMAP icon) { m_hIcon = icon; }
  virtual void SetTitle(const char16_t* title) { m_strTitle = title ? title : u""; }
  virtual void SetTitleFont(HFONT font) { m_hTitleFont = font; }
  virtual void SetTitleColor(COLORREF colour) { m_crTitle = colour; }
  // Offsets from the control's top-left corner.
  virtual void SetTitleRect(int left, int top, int right, int bottom) {
    m_rcTitle = {left, top, right, bottom};
  }
  virtual void SetTextRect(int left, int top, int right, int bottom) {
    m_rcText = {left, top, right, bottom};
  }
  virtual void SetIconRect(int x, int y, int width, int height) {
    m_rcIcon = {x, y, width, height};
  }

  std::u16string m_strTitle;
  HFONT m_hTitleFont = nullptr;
  COLORREF m_crTitle = 0;
  HBITMAP m_hIcon = nullptr;
  RECT m_rcTitle{};
  RECT m_rcText{};
  CtrlBox m_rcIcon{};
};
