/*
 * Turns a position within a range into a pixel width and paints the bar in two parts split at that
 * width, inside an optional border.
 */
#include "ui/progress_ctrl.h"

#include <algorithm>
#include <memory>

#include "platform/canvas/canvas.h"
#include "platform/window/window.h"

int ProgressDoneWidth(int min, int max, int pos, int width) {
  if (max <= min || width <= 0) return 0;
  // Position 33 of 0 to 100 on a bar 250 wide gives 82.5, cut to 82.
  const double clamped = std::clamp(pos, min, max);
  // In double: max - min may not fit an int.
  return static_cast<int>((clamped - min) * width / (static_cast<double>(max) - min));
}

ProcessCtrl::ProcessCtrl(HWND parent, int left, int top, int right, int bottom)
    : CommonCtrl(parent, left, top, right, bottom) {}

int ProcessCtrl::SetPos(int pos) {
  m_nPos = pos;
  return Draw(nullptr);
}

int ProcessCtrl::Draw(HDC hdc) {
  if (!IsVisible() || m_nMax <= m_nMin) return 0;
  std::unique_ptr<platform::Canvas> window_dc;
  if (!hdc) {
    // window_dc owns the canvas until Draw returns; hdc only borrows it.
    window_dc = platform::GetDC(m_hParent);
    hdc = window_dc.get();
  }
  if (!hdc) return 0;
  // Fills the whole rectangle; the bar then covers all but a frame m_nBorderWidth wide.
  if (m_nBorderWidth > 0) FillSolidRect(hdc, m_rect.GetRect(), m_crBorder);
  CommonRect inner = m_rect;
  inner.Deflate(m_nBorderWidth);
  const RECT r = *inner.GetRect();
  const int w = inner.GetWidth();
  const int h = inner.GetHeight();
  const int done = ProgressDoneWidth(m_nMin, m_nMax, m_nPos, w);
  if (m_bDrawBitmap) {
    BlitBitmapAt(hdc, m_hStateBitmap[E_CtrlState_Normal], r.left, r.top, w, h);
    // Must follow the empty bar, which would otherwise cover the done part.
    BlitBitmapAt(hdc, m_hStateBitmap[E_CtrlState_Hover], r.left, r.top, done, h);
  } else {
    const RECT done_part{r.left, r.top, r.left + done, r.bottom};
    const RECT rest_part{r.left + done, r.top, r.right, r.bottom};
    FillSolidRect(hdc, &done_part, m_crDone);
    FillSolidRect(hdc, &rest_part, m_crRest);
  }
  return 1;
}
