/*
 * Draws a label or picture and can record how its caption breaks into lines. Draw measures the
 * text first, uses that height to centre wrapped text, then paints it and keeps the measured
 * bounds. MeasureLines runs between the two steps, while the control's font is selected, and fills
 * the widths once only.
 */
#include "ui/static_ctrl.h"

#include <memory>
#include <string>

#include "foundation/text_convert.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/text_layout.h"
#include "platform/host_profile.h"
#include "platform/window/window.h"

namespace {

// Chinese and Japanese systems break every caption between characters.
bool BreaksBetweenCharacters() {
  // The low ten bits of a language id hold the primary language: 0x0804 gives 0x04 and 0x0411
  // gives 0x11.
  const int primary = platform::GetHostProfile().uiLanguage & 0x3FF;
  return primary == 0x04 || primary == 0x11;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

int StaticCtrl::Draw(HDC hdc) {
  if (!IsVisible()) return 0;
  std::unique_ptr<platform::Canvas> window_dc;
  if (!hdc) {
    window_dc = platform::GetDC(m_hParent);
    hdc = window_dc.get();
  }
  if (!hdc) return 0;
  if (m_bDrawBitmap) BlitBitmap(hdc, m_hStateBitmap[E_CtrlState_Normal]);
  hdc->SetBkMode(TRANSPARENT);
  hdc->SetTextColor(m_crText);
  HFONT previous = m_hFont ? hdc->SelectFont(m_hFont) : nullptr;
  RECT measured = *m_rect.GetRect();
  // DT_CALCRECT only adjusts the rectangle and paints nothing, so the real drawing below starts
  // from a fresh copy.
  hdc->DrawText(m_strText, &measured, m_nTextFormat | DT_CALCRECT);
  if (m_bMeasureLines) MeasureLines(hdc, measured.right - measured.left);
  RECT draw = *m_rect.GetRect();
  const int text_height = measured.bottom - measured.top;
  // DT_VCENTER centres single lines only; wrapped text is centred by moving its top.
  if ((m_nTextFormat & DT_EDITCONTROL) && m_rect.GetHeight() > text_height) {
    // Text 18 pixels high in a control 30 high moves down by 6.
    draw.top += (m_rect.GetHeight() - text_height) / 2;
  }
  hdc->DrawText(m_strText, &draw, m_nTextFormat);
  // The canvas may be the caller's, so it gets its earlier font back.
  if (m_hFont) hdc->SelectFont(previous);
  m_rcTextBounds = measured;
  return 1;
}

void StaticCtrl::MeasureLines(HDC hdc, int width) {
  if (!m_bNotMeasured || !hdc) return;
  // Set only after the null check, so a call without a canvas does not use up the single
  // measurement. A later change of text or width is not measured again.
  m_bNotMeasured = false;
  m_vecLineWidths.clear();
  const auto extent = [&](std::u16string_view s) { return hdc->GetTextExtent(s).cx; };
  const std::u16string& caption = m_strText;
  if (extent(caption) <= width) {
    m_vecLineWidths.push_back(extent(caption));
    return;
  }
  if (caption.find(u' ') == std::u16string::npos || BreaksBetweenCharacters()) {
    std::u16string line, last;
    // With characters 8 wide and a width of 20, five of them give 16, 16 and 8: the third would
    // make 24, so it starts a new line.
    for (std::size_t i = 0; i < caption.size();) {
      // A surrogate pair is one character.
      const std::size_t n = IsHighSurrogate(caption[i]) && i + 1 < caption.size() ? 2 : 1;
      const std::u16string_view c(caption.data() + i, n);
      i += n;
      line += c;
      if (extent(line) > width) {
        m_vecLineWidths.push_back(extent(last));
        line = c;
        last = c;
      } else {
        last = line;
      }
    }
    m_vecLineWidths.push_back(extent(last));
    return;
  }
  // Word mode: a line that begins after a break keeps the width of the blank before its word.
  int sum = 0;
  bool first = true;
  for (const std::u16string& word : SplitWString(caption, u" ")) {
    const int w = extent(first ? word : u" " + word);
    if (sum + w > width) {
      m_vecLineWidths.push_back(sum);
      sum = w;
      // The next word is measured without its blank, which balances the one already counted. With
      // words of 30, a blank of 5 and a width of 70, four words give 65 and 65.
      first = true;
    } else {
      sum += w;
      first = false;
    }
  }
  m_vecLineWidths.push_back(sum);
}
