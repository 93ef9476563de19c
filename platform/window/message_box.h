// The system's plain message box, and the desktop's folder chooser. Both may be called from
// any thread; the caller waits for the answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/window/types.h"

namespace platform {

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows `text` under `caption` with the buttons `type` names (MB_OK, MB_OKCANCEL, MB_YESNO)
// and returns the one pressed (IDOK, IDCANCEL, IDYES, IDNO); a box closed without a button
// answers IDCANCEL (IDNO for MB_YESNO). 0 when no box can be shown.
int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);

// The desktop's folder chooser with `title`, `initial` preselected when it exists. Creates
// nothing. The chosen folder, or nothing when the user cancelled or no chooser can run.
std::optional<std::u16string> BrowseForFolder(HWND owner, std::u16string_view title,
                                              std::u16string_view initial);

}  // namespace platform
