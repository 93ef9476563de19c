// The base of every windowless control of the skinned dialogs: rectangle, caption, colours,
// font, four state bitmaps and the visual state. The dialog draws its controls into its
// off-screen canvas and feeds them the mouse; bitmaps and fonts are borrowed from the dialog.
#pragma once

#include <string>

#include "platform/window/types.h"
#include "ui/common_rect.h"

enum CtrlState : int {
  E_CtrlState_Normal = 0,
  E_CtrlState_Hover = 1,
  E_CtrlState_Pressed = 2,
  E_CtrlState_Disabled = 3,
};

class CommonCtrl {
 public:
  CommonCtrl(HWND parent, int left, int top, int right, int bottom);
  virtual ~CommonCtrl() = default;
  CommonCtrl(const CommonCtrl&) = delete;
  CommonCtrl& operator=(const CommonCtrl&) = delete;

  virtual int Draw(HDC hdc) = 0;
  virtual void SetId(int id) { m_nId = id; }
  virtual int GetId() { return m_nId; }
  virtual void SetGroupId(int id) { m_nGroupId = id; }
  virtual int GetGroupId() { return m_nGroupId; }
  // Null clears the caption.
  virtual void SetText(const char16_t* text) { m_strText = text ? text : u""; }
  virtual std::u16string GetText() { return m_strText; }
  virtual void SetFont(HFONT font) { m_hFont = font; }
  virtual void SetTextColor(COLORREF colour) { m_crText = colour; }
  virtual void SetTextFormat(UINT format) { m_nTextFormat = format; }
  // Fills the rectangle (right and bottom exclusive); 1 as the brush's deletion reports.
  virtual int FillSolidRect(HDC hdc, const RECT* rect, COLORREF colour);
  virtual void SetVisible(bool visible) { m_bVisible = visible; }
  virtual bool IsVisible() { return m_bVisible; }
  virtual void SetEnabled(bool enabled) { m_bEnabled = enabled; }
  virtual bool IsEnabled() { return m_bEnabled; }
  virtual HWND GetHwnd() { return m_hParent; }
  virtual CommonRect* GetCommonRect() { return &m_rect; }
  virtual void SetRect(const RECT& rect) {
    m_rect.SetRect(rect.left, rect.top, rect.right, rect.bottom);
  }
  virtual void GetTextBounds(RECT* out) {
    if (out) *out = m_rcTextBounds;
  }
  // All four edges count as inside.
  virtual bool HitTest(int x, int y);
  virtual void SetDrawBitmap(int draw) { m_bDrawBitmap = draw; }
  virtual int GetDrawBitmap() { return m_bDrawBitmap; }
  virtual void SetStateTextColors(COLORREF normal, COLORREF hover, COLORREF pressed,
                                  COLORREF disabled);
  virtual void SetStateBitmaps(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled);
  // Copies the bitmap's top-left cx by cy pixels to (x, y). 1 and nothing drawn when the
  // canvas or the bitmap is null; 0 after drawing.
  virtual int BlitBitmapAt(HDC hdc, HBITMAP bitmap, int x, int y, int cx, int cy);
  // BlitBitmapAt at the control's top-left corner with the control's size.
  virtual int BlitBitmap(HDC hdc, HBITMAP bitmap);

 protected:
  // The caption in `rect`: transparent background, m_crText, m_hFont when set, m_nTextFormat.
  // Nothing when the caption is empty.
  void DrawCaption(HDC hdc, const RECT& rect);
  // Sends the click to the parent: WM_COMMAND (id, 0), or (group id, id) in a group.
  void SendClick();

 public:
  CtrlState m_nState = E_CtrlState_Normal;
  bool m_bPressed = false;
  COLORREF m_crStateText[4] = {0, 0, 0, 0};
  HBITMAP m_hStateBitmap[4] = {nullptr, nullptr, nullptr, nullptr};
  UINT m_nTextFormat = 0x25;  // DT_CENTER | DT_VCENTER | DT_SINGLELINE
  int m_nGroupId = -1;
  int m_nId = -1;
  HWND m_hParent = nullptr;
  CommonRect m_rect;
  std::u16string m_strText;
  bool m_bVisible = true;
  bool m_bEnabled = true;
  int m_bDrawBitmap = 0;
  HFONT m_hFont = nullptr;
  COLORREF m_crText = 0;
  RECT m_rcTextBounds{};
};
