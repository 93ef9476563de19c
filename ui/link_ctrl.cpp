/*
 * Paints a link from the bitmap, text colour and font of its current state, with the caption over
 * the bitmap.
 */
#include "ui/link_ctrl.h"

#include "platform/canvas/canvas.h"

int HyLinkCtrlEx::Draw(HDC hdc) {
  if (!IsVisible()) return 0;
  HBITMAP bitmap = m_hStateBitmap[m_nState];
  m_crText = m_crStateText[m_nState];
  const bool hot = m_nState == E_CtrlState_Hover || m_nState == E_CtrlState_Pressed;
  HFONT font = hot ? m_hHoverFont : m_hFont;
  if (!hdc) return 0;
  if (m_bDrawBitmap) BlitBitmap(hdc, bitmap);
  if (m_strText.empty()) return 1;
  hdc->SetBkMode(TRANSPARENT);
  hdc->SetTextColor(m_crText);
  HFONT previous = font ? hdc->SelectFont(font) : nullptr;
  RECT rect = *m_rect.GetRect();
  hdc->DrawText(m_strText, &rect, m_nTextFormat);
  // The canvas belongs to the caller, so its earlier font goes back.
  if (font) hdc->SelectFont(previous);
  return 1;
}
