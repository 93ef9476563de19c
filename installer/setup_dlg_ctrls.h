// Small steps the dialog's layouts apply to their windowless controls.
#pragma once

#include "ui/common_ctrl.h"

// A layout makes only some of the dialog's controls: one it did not make is left alone.
inline void SetVisible(CommonCtrl* ctrl, bool visible) {
  if (ctrl) ctrl->SetVisible(visible);
}

// One caption colour in every state.
inline void SetAllTextColours(CommonCtrl* ctrl, COLORREF colour) {
  ctrl->SetTextColor(colour);
  ctrl->SetStateTextColors(colour, colour, colour, colour);
}
