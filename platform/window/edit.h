// Edit boxes: child windows of a dialog in which the user types text. The window system draws
// a box over its parent's surface inside the box's rectangle, so the parent's painting leaves
// that rectangle alone while the box is shown.
//
// Text, visibility, enablement and geometry go through the ordinary window calls:
// SetWindowText / GetWindowText, ShowWindow / IsWindowVisible, EnableWindow, MoveWindow (in the
// parent's client pixels) and DestroyWindow. A box is destroyed with its parent.
#pragma once

#include "platform/window/types.h"

namespace platform {

// Style bits of CreateEditWindow, with their Windows values.
inline constexpr unsigned kEditMultiLine = 0x0004;           // ES_MULTILINE
inline constexpr unsigned kEditVerticalScroll = 0x00200000;  // WS_VSCROLL
inline constexpr unsigned kEditBorder = 0x00800000;          // WS_BORDER

// A box at `rect` (the parent's client pixels), shown, owned by the parent's thread. Null when
// the parent is gone.
HWND CreateEditWindow(HWND parent, const RECT& rect, unsigned style);
// The font the text is drawn in (borrowed: it must outlive the box).
bool SetEditFont(HWND edit, HFONT font);
// Where the text goes inside the box, in the box's own pixels.
bool SetEditFormatRect(HWND edit, const RECT& rect);
// The longest text the box takes, in UTF-16 units; 0 means no limit of its own.
bool SetEditLimit(HWND edit, int units);

}  // namespace platform
