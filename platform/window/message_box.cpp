// First form: no box and no chooser can be shown yet.
#include "platform/window/message_box.h"

namespace platform {

int MessageBox(HWND, std::u16string_view, std::u16string_view, UINT) { return 0; }

std::optional<std::u16string> BrowseForFolder(HWND, std::u16string_view, std::u16string_view) {
  return std::nullopt;
}

}  // namespace platform
