// Edit boxes: child windows of a dialog in which the user types text. The window system draws
// a box over its parent's surface inside the box's rectangle, so the parent's painting leaves
// that rectangle alone while the box is shown.
//
// Text, visibility, enablement and geometry go through the ordinary window calls:
// SetWindowText / GetWindowText, ShowWindow / IsWindowVisible, EnableWindow, MoveWindow (in the
// parent's client pixels) and DestroyWindow. A box is destroyed with its parent and shows only
// while its parent does. SetWindowText puts the caret at the start; a multi-line box keeps line
// breaks as "\r\n".
//
// A click in the box gives it the focus (and never reaches the parent's own controls); a click
// elsewhere on the parent takes the focus away. While it has the focus the box takes typed
// text (the X input method's, so any character) and the keys: arrows, Home/End (with Ctrl:
// the text's ends), Page Up/Down, Backspace, Delete, Shift to select, Ctrl+A to select all,
// Ctrl+Left/Right by words, Ctrl+V, Shift+Insert and the middle button to paste the clipboard.
// Enter is a line break in a multi-line box; keys the box does not use (Escape, Tab, Enter in
// a one-line box) go on to the parent dialog. A disabled box is drawn grey and takes nothing.
#pragma once

#include "platform/window/types.h"

namespace platform {

// Style bits of CreateEditWindow, with their Windows values.
inline constexpr unsigned kEditMultiLine = 0x0004;           // ES_MULTILINE
inline constexpr unsigned kEditVerticalScroll = 0x00200000;  // WS_VSCROLL
inline constexpr unsigned kEditBorder = 0x00800000;          // WS_BORDER

// A box at `rect` (the parent's client pixels), shown, owned by the parent's thread (a caller
// on another thread waits while that thread makes it). Null when the parent is gone, or is not
// a top-level opaque window.
HWND CreateEditWindow(HWND parent, const RECT& rect, unsigned style);
// The font the text is drawn in (borrowed: it must outlive the box).
bool SetEditFont(HWND edit, HFONT font);
// Where the text goes inside the box, in the box's own pixels; cut to what lies inside the
// border (and the scroll bar). By default 2 pixels in from the border's sides, 1 from its top.
bool SetEditFormatRect(HWND edit, const RECT& rect);
// What typing and pasting do with a text that would pass the box's limit.
enum class EditOverflow {
  Cut,     // what fits goes in, never half a character; the rest is left out
  Refuse,  // none of it goes in: the box stays as it was (a path cut short is another path)
};
// The longest text typing and pasting may make, in UTF-16 units; 0 means no limit.
// SetWindowText is not limited.
bool SetEditLimit(HWND edit, int units, EditOverflow overflow = EditOverflow::Cut);

}  // namespace platform
