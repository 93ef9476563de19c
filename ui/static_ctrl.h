// A text label or picture that does not react to the mouse. Word-wrapped text with
// DT_EDITCONTROL is centred vertically; with line measuring on, the first Draw records how the
// caption breaks into lines for the measured width (the survey list lays its rows out with it).
#pragma once

#include <vector>

#include "ui/common_ctrl.h"

class StaticCtrl : public CommonCtrl {
 public:
  using CommonCtrl::CommonCtrl;

  // A null canvas paints straight into the parent window.
  int Draw(HDC hdc) override;
  virtual void SetMeasureLines(bool measure) { m_bMeasureLines = measure; }

  std::vector<int> GetLineWidths() const { return m_vecLineWidths; }
  // Fills the line widths for `width` pixels in the canvas's current font, once per control.
  void MeasureLines(HDC hdc, int width);

  bool m_bMeasureLines = false;
  bool m_bNotMeasured = true;
  std::vector<int> m_vecLineWidths;
};
