// The first form of the edit box: a window of the layer that keeps the text and geometry but
// is not yet drawn inside its parent and takes no typing.
#include "platform/window/edit.h"

#include "platform/window/window.h"

namespace platform {

HWND CreateEditWindow(HWND parent, const RECT& rect, unsigned /*style*/) {
  if (!IsWindow(parent)) return nullptr;
  WindowOptions options;
  options.x = rect.left;
  options.y = rect.top;
  options.width = rect.right - rect.left;
  options.height = rect.bottom - rect.top;
  options.owner = parent;
  return CreateWindow(options, [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(hwnd, message, wparam, lparam);
  });
}

bool SetEditFont(HWND edit, HFONT /*font*/) { return IsWindow(edit); }
bool SetEditFormatRect(HWND edit, const RECT& /*rect*/) { return IsWindow(edit); }
bool SetEditLimit(HWND edit, int /*units*/) { return IsWindow(edit); }

}  // namespace platform
