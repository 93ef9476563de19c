// The system's plain message box, and the desktop's folder chooser. Both may be called from
// any thread; the caller waits for the answer. Tests script both (headless.h).
#pragma once

#include <cstdint>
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

// Shows `text` under `caption` with the buttons `type` names (MB_OK, MB_OKCANCEL, MB_YESNO;
// an MB_ICON* adds its sign) and returns the one pressed (IDOK, IDCANCEL, IDYES, IDNO); Enter
// is the first button, and a box closed without a button (Escape, the window manager's
// close) answers IDCANCEL (IDNO for MB_YESNO). 0 when no box can be shown.
//
// Where it runs: on the thread of `owner` (its top-level window), modal for that window;
// without an owner, on the thread that runs the outermost modal dialog loop (the
// application's main dialog), modal for nothing; with neither, on the calling thread. A
// caller on another thread waits, serving what is sent to it meanwhile; that thread must
// therefore be running its loop, not waiting for the caller.
int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);

// The desktop's folder chooser (`zenity --file-selection --directory`) titled `title`, with
// the nearest existing folder of `initial` preselected. Creates nothing. The chooser is a
// window of its own, owned by no window here: the dialog stays usable, and the calling thread
// keeps serving its windows until the chooser ends. The chosen folder; nothing when the user
// cancelled, and nothing with `failure` (when given) saying why when no chooser could run or
// it failed (for the caller's log; empty after a cancel or a choice). `error` (when given) is
// the failure's value, where the system's last error would stand: 0 after a cancel or a
// choice; the Win32 code of a chooser that could not start (ERROR_FILE_NOT_FOUND when it is
// not installed); the chooser's own exit code when it failed; ERROR_INVALID_DATA when it
// answered with something that is no folder.
std::optional<std::u16string> BrowseForFolder(HWND owner, std::u16string_view title,
                                              std::u16string_view initial,
                                              std::string* failure = nullptr,
                                              std::uint32_t* error = nullptr);

}  // namespace platform
