/*
 * Draws two-state buttons by choosing between two sets of four bitmaps: the check flag picks the
 * set and the visual state the entry. The plain button reuses the base drawing, while the check
 * box places image and label in separate boxes.
 */
#include "ui/check_ctrl.h"

#include "platform/canvas/canvas.h"
#include "platform/canvas/text_layout.h"

void CheckButtonCtrl::SetCheckedBitmaps(HBITMAP normal, HBITMAP hover, HBITMAP pressed,
                                        HBITMAP disabled) {
  m_hCheckedBitmap[0] = normal;
  m_hCheckedBitmap[1] = hover;
  m_hCheckedBitmap[2] = pressed;
  m_hCheckedBitmap[3] = disabled;
}

int CheckButtonCtrl::Draw(HDC hdc) { return DrawBitmapAndCaption(hdc, StateBitmap()); }

int CheckButtonCtrlEx::Draw(HDC hdc) {
  if (!IsVisible()) return 0;
  HBITMAP bitmap = StateBitmap();
  m_crText = m_crStateText[m_nState];
  if (!hdc) return 0;
  const int left = m_rect.GetRect()->left;
  const int top = m_rect.GetRect()->top;
  if (m_bDrawBitmap) {
    BlitBitmapAt(hdc, bitmap, left + m_rcCheckImage.x, top + m_rcCheckImage.y, m_rcCheckImage.width,
                 m_rcCheckImage.height);
  }
  // With no label the text bounds keep their earlier value.
  if (m_strText.empty()) return 1;
  hdc->SetBkMode(TRANSPARENT);
  hdc->SetTextColor(m_crText);
  const RECT label{left + m_rcLabel.x, top + m_rcLabel.y, left + m_rcLabel.x + m_rcLabel.width,
                   top + m_rcLabel.y + m_rcLabel.height};
  HFONT previous = m_hFont ? hdc->SelectFont(m_hFont) : nullptr;
  // DT_CALCRECT writes the measured size into its rectangle and draws nothing. Measuring a copy
  // leaves the full label box for the real drawing, and the font must already be selected or the
  // bounds would be wrong.
  RECT measured = label;
  hdc->DrawText(m_strText, &measured, m_nTextFormat | DT_CALCRECT);
  m_rcTextBounds = measured;
  RECT draw = label;
  hdc->DrawText(m_strText, &draw, m_nTextFormat);
  if (m_hFont) hdc->SelectFont(previous);
  return 1;
}
