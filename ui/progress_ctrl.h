// A horizontal progress bar painted from colours, or from two bitmaps (the normal-state bitmap
// is the empty bar, the hover-state bitmap the full one). It does not react to the mouse.
#pragma once

#include "ui/common_ctrl.h"

class ProcessCtrl : public CommonCtrl {
 public:
  ProcessCtrl(HWND parent, int left, int top, int right, int bottom);

  // A null canvas paints straight into the parent window. The position is clamped to the
  // range; an empty range (max <= min) paints nothing and returns 0.
  int Draw(HDC hdc) override;
  virtual void SetRange(int min, int max) {
    m_nMin = min;
    m_nMax = max;
  }
  // Stores the position and repaints the bar on the parent window at once.
  virtual int SetPos(int pos);
  virtual void SetBorder(int width, COLORREF colour) {
    m_nBorderWidth = width;
    m_crBorder = colour;
  }
  virtual void SetBarColors(COLORREF done, COLORREF rest) {
    m_crDone = done;
    m_crRest = rest;
  }

  int m_nMin = 0;
  int m_nMax = 100;
  int m_nPos = 0;
  int m_nBorderWidth = 0;
  COLORREF m_crBorder = 0;
  COLORREF m_crDone = 0;
  COLORREF m_crRest = 0;
};

// The width in pixels of the done part of a bar `width` pixels wide: (pos - min) * width /
// (max - min), truncated, with pos clamped to [min, max]; 0 for an empty range.
int ProgressDoneWidth(int min, int max, int pos, int width);
