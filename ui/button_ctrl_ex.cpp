/*
 * Turns pointer events into a visual state and a click, and paints from that state. The mouse
 * handlers change m_nState and m_bPressed; the Draw methods use m_nState as the index into the
 * four-entry colour and bitmap arrays. A click needs a press and a release on the control with no
 * move outside it between them. The handlers don't repaint, so the caller has to draw again to
 * show a new state.
 */
#include "ui/button_ctrl_ex.h"

#include "platform/canvas/canvas.h"

ButtonCtrlEx::ButtonCtrlEx(HWND parent, int left, int top, int right, int bottom)
    : CommonCtrl(parent, left, top, right, bottom) {
  // Equal red, green and blue bytes make these greys the same in either colour byte order.
  SetStateTextColors(0x333333, 0x666666, 0x111111, 0x999999);
}

int ButtonCtrlEx::Draw(HDC hdc) { return DrawBitmapAndCaption(hdc, m_hStateBitmap[m_nState]); }

int ButtonCtrlEx::DrawBitmapAndCaption(HDC hdc, HBITMAP bitmap) {
  if (!IsVisible()) return 0;
  // DrawCaption reads m_crText, so the state's colour must be copied first. This also replaces a
  // colour given to SetTextColor.
  m_crText = m_crStateText[m_nState];
  if (!hdc) return 0;
  if (m_bDrawBitmap) BlitBitmap(hdc, bitmap);
  const RECT rect = *m_rect.GetRect();
  DrawCaption(hdc, rect);
  m_rcTextBounds = rect;
  return 1;
}

void ButtonCtrlEx::SetEnabled(bool enabled) {
  CommonCtrl::SetEnabled(enabled);
  if (!enabled) m_nState = E_CtrlState_Disabled;
}

int ButtonCtrlEx::OnMouseMove(int x, int y) {
  if (!Reacts()) return 0;
  if (HitTest(x, y)) {
    m_nState = m_bPressed ? E_CtrlState_Pressed : E_CtrlState_Hover;
    return 1;
  }
  m_nState = E_CtrlState_Normal;
  // Leaving the control cancels the press: dragging off and back shows hover, and the release then
  // sends no click.
  m_bPressed = false;
  return 0;
}

int ButtonCtrlEx::OnLButtonDown(int x, int y) {
  if (!Reacts()) return 0;
  if (HitTest(x, y)) {
    m_bPressed = true;
    m_nState = E_CtrlState_Pressed;
    return 1;
  }
  m_nState = E_CtrlState_Normal;
  m_bPressed = false;
  return 0;
}

int ButtonCtrlEx::OnLButtonUp(int x, int y) {
  // A release counts only after a press on this control, so a button pressed elsewhere and
  // released here does nothing.
  if (!Reacts() || !m_bPressed) return 0;
  m_bPressed = false;
  if (!HitTest(x, y)) {
    m_nState = E_CtrlState_Normal;
    return 0;
  }
  // The state is settled before the click goes out because the handler may run inside SendClick.
  // Setting hover afterwards would overwrite, for example, the disabled look the handler had just
  // chosen.
  m_nState = E_CtrlState_Hover;
  SendClick();
  return 1;
}

void ButtonColorCtrlEx::SetBorderColors(COLORREF normal, COLORREF hover, COLORREF pressed,
                                        COLORREF disabled) {
  m_crBorder[0] = normal;
  m_crBorder[1] = hover;
  m_crBorder[2] = pressed;
  m_crBorder[3] = disabled;
}

void ButtonColorCtrlEx::SetFillColors(COLORREF normal, COLORREF hover, COLORREF pressed,
                                      COLORREF disabled) {
  m_crFill[0] = normal;
  m_crFill[1] = hover;
  m_crFill[2] = pressed;
  m_crFill[3] = disabled;
}

void ButtonColorCtrlEx::DrawFrame(HDC hdc) {
  const COLORREF fill = m_crFill[m_nState];
  const COLORREF border = m_crBorder[m_nState];
  CommonRect frame = m_rect;
  // The border colour covers the whole rectangle and the fill goes on top, so the order can't be
  // swapped. With a fill of 0 the control is solid border colour. As 0 means unpainted, pure black
  // can't be drawn here.
  if (border != 0) FillSolidRect(hdc, frame.GetRect(), border);
  if (fill != 0) {
    // The border is the ring the fill leaves uncovered.
    frame.Deflate(m_nBorderWidth);
    FillSolidRect(hdc, frame.GetRect(), fill);
  }
}

int ButtonColorCtrlEx::Draw(HDC hdc) {
  if (!IsVisible()) return 0;
  m_crText = m_crStateText[m_nState];
  if (!hdc) return 0;
  DrawFrame(hdc);
  DrawCaption(hdc, *m_rect.GetRect());
  return 1;
}

int ButtonColorWithTitleCtrl::Draw(HDC hdc) {
  if (!IsVisible()) return 0;
  m_crText = m_crStateText[m_nState];
  if (!hdc) return 0;
  DrawFrame(hdc);
  // The icon, title and text boxes are offsets: with the control at x 20 and a title left of 10,
  // the title starts at x 30. Moving the control therefore needs no change to them.
  const int left = m_rect.GetRect()->left;
  const int top = m_rect.GetRect()->top;
  if (m_hIcon)
    BlitBitmapAt(hdc, m_hIcon, left + m_rcIcon.x, top + m_rcIcon.y, m_rcIcon.width,
                 m_rcIcon.height);
  hdc->SetBkMode(TRANSPARENT);
  if (!m_strTitle.empty()) {
    RECT title{left + m_rcTitle.left, top + m_rcTitle.top, left + m_rcTitle.right,
               top + m_rcTitle.bottom};
    hdc->SetTextColor(m_crTitle);
    HFONT previous = m_hTitleFont ? hdc->SelectFont(m_hTitleFont) : nullptr;
    hdc->DrawText(m_strTitle, &title, m_nTextFormat);
    if (m_hTitleFont) hdc->SelectFont(previous);
  }
  // Title and caption share the one format.
  DrawCaption(hdc, {left + m_rcText.left, top + m_rcText.top, left + m_rcText.right,
                    top + m_rcText.bottom});
  return 1;
}
