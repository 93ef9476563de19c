/*
 * Supplies what the windowless controls share: hit testing, per-state colours and bitmaps, drawing
 * helpers and the click message. The setters only store values; nothing shows until a derived Draw
 * uses them on the dialog's canvas.
 */
#include "ui/common_ctrl.h"

#include "platform/canvas/canvas.h"
#include "platform/window/window.h"

CommonCtrl::CommonCtrl(HWND parent, int left, int top, int right, int bottom)
    : m_hParent(parent), m_rect(left, top, right, bottom) {}

int CommonCtrl::FillSolidRect(HDC hdc, const RECT* rect, COLORREF colour) {
  if (hdc && rect) hdc->FillRect(*rect, colour);
  return 1;
}

bool CommonCtrl::HitTest(int x, int y) {
  // With left 10 and right 50, x 50 is a hit although a fill ends at 49. Two controls that share
  // an edge are both hit on it.
  const RECT* r = m_rect.GetRect();
  return r->left <= x && x <= r->right && r->top <= y && y <= r->bottom;
}

void CommonCtrl::SetStateTextColors(COLORREF normal, COLORREF hover, COLORREF pressed,
                                    COLORREF disabled) {
  m_crStateText[0] = normal;
  m_crStateText[1] = hover;
  m_crStateText[2] = pressed;
  m_crStateText[3] = disabled;
}

void CommonCtrl::SetStateBitmaps(HBITMAP normal, HBITMAP hover, HBITMAP pressed, HBITMAP disabled) {
  m_hStateBitmap[0] = normal;
  m_hStateBitmap[1] = hover;
  m_hStateBitmap[2] = pressed;
  m_hStateBitmap[3] = disabled;
}

int CommonCtrl::BlitBitmapAt(HDC hdc, HBITMAP bitmap, int x, int y, int cx, int cy) {
  if (!hdc || !bitmap) return 1;
  hdc->BitBlt(x, y, cx, cy, *bitmap, 0, 0);
  return 0;
}

int CommonCtrl::BlitBitmap(HDC hdc, HBITMAP bitmap) {
  const RECT* r = m_rect.GetRect();
  return BlitBitmapAt(hdc, bitmap, r->left, r->top, m_rect.GetWidth(), m_rect.GetHeight());
}

void CommonCtrl::DrawCaption(HDC hdc, const RECT& rect) {
  if (!hdc || m_strText.empty()) return;
  hdc->SetBkMode(TRANSPARENT);
  hdc->SetTextColor(m_crText);
  HFONT previous = m_hFont ? hdc->SelectFont(m_hFont) : nullptr;
  // DrawText takes a changeable rectangle, so it gets a copy and the caller's stays as it was.
  RECT r = rect;
  hdc->DrawText(m_strText, &r, m_nTextFormat);
  if (m_hFont) hdc->SelectFont(previous);
}

void CommonCtrl::SendClick() {
  // With id 7 and no group the message carries (7, 0); in group 3 it carries (3, 7). Group 0
  // counts as a group, only negative values mean none.
  if (m_nGroupId < 0) {
    platform::SendMessage(m_hParent, WM_COMMAND, static_cast<WPARAM>(m_nId), 0);
  } else {
    platform::SendMessage(m_hParent, WM_COMMAND, static_cast<WPARAM>(m_nGroupId),
                          static_cast<LPARAM>(m_nId));
  }
}
