// Joining paths and the well-known folders the setup keeps its files under. Paths are POSIX
// paths in wide text. A Windows length limit stays a limit, counted in UTF-16 units: a path
// that does not fit is refused (an empty result or 0), never cut.
#pragma once

#include <cstddef>
#include <string>

// MAX_PATH: a path buffer holds at most 259 units and the terminating zero.
inline constexpr std::size_t kMaxPathUnits = 260;

// The one join of the setup: `first`, one "/", then `second` without its leading "/"s. An
// empty part adds nothing. Empty when the result would not fit a MAX_PATH buffer.
std::u16string PathJoin(const std::u16string& first, const std::u16string& second);
// The same for narrow (UTF-8) paths; the limit is still counted in UTF-16 units.
std::string PathJoinA(const std::string& first, const std::string& second);

// The user's Documents folder; 1, or 0 when it is unknown or too long.
int GetDocumentsFolder(std::u16string& folder);
// Documents + `subFolder` (folders made when `create`), then + `fileName` when not null.
// Empty when the path does not fit.
std::u16string MakeDocumentsPath(const std::u16string& subFolder, const char16_t* fileName, bool create);
// The same under the Downloads folder (the desktop's own, not derived from Documents).
std::u16string MakeDownloadsPath(const std::u16string& subFolder, const char16_t* fileName, bool create);
// The roaming application-data folder; 0 when it cannot be found.
int GetAppDataFolder(std::u16string& folder);
// Program Files + `subFolder` (folders made when `create`). One view of Program Files exists
// here, so `native` (the 64-bit view) gives the same folder. 1, or 0 when it does not fit.
int MakeProgramFilesPath(std::u16string& path, const std::u16string& subFolder, bool create, bool native);
// The folder of the system's shared libraries (the 32-bit ones when `x86`).
std::u16string GetSystemFolder(bool x86);
