// Links on the desktop and in the menus. Callers name the place by a folder kind; a link is a
// freedesktop ".desktop" entry in place of a ".lnk" file ("%s/%s.desktop" of the folder and the
// link's name, the name kept as given), made executable as desktop launchers must be.
// The resolvers are in special_folders.cpp, the links in shortcuts.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_error.h"

// Folder kinds.
inline constexpr unsigned kShortcutQuickLaunch = 0;    // application data + ".../Quick Launch"
inline constexpr unsigned kShortcutTaskbarPinned = 1;  // Quick Launch + "/User Pinned/TaskBar"
inline constexpr unsigned kShortcutPrograms = 2;       // the user's applications menu
inline constexpr unsigned kShortcutCommonPrograms = 3;  // the machine's applications menu
inline constexpr unsigned kShortcutDesktop = 4;
// CreateShortcut: the folder the caller gives. The removals take it, and every kind above 5,
// as the desktop.
inline constexpr unsigned kShortcutGivenFolder = 5;

// Each gives the folder's path (it need not exist) and 1, or 0 when it is unknown or does not
// fit a MAX_PATH buffer.
int GetQuickLaunchFolder(std::u16string& folder);
int GetTaskbarPinnedFolder(std::u16string& folder);
int GetProgramsFolder(std::u16string& folder);
int GetCommonProgramsFolder(std::u16string& folder);
int GetDesktopFolder(std::u16string& folder);
int GetDocumentsFolderByIdList(std::u16string& folder);
// The folder of a kind as the removals see it (0 to 3, anything else the desktop).
int GetShortcutFolder(unsigned kind, std::u16string& folder);

// E_POINTER without a target or a name; E_FAIL when the kind's folder (for kind 5: `folder`)
// does not exist, or the link could not be written; S_OK once it is. A sub-folder is made
// first. `folder` is the link's working folder as well. No icon means the target's own.
HRESULT CreateShortcut(const char16_t* target, const char16_t* folder, const char16_t* name,
                       unsigned kind, const char16_t* subFolder, const char16_t* description,
                       const char16_t* iconPath, const char16_t* arguments);
// Writes the entry "<folder>/<name>.desktop", replacing one that is there; without a name, the
// target's file name less its extension. `arguments` is a Windows command line, split by the
// Windows rules. The hotkey and show command have no counterpart in a desktop entry. 1 when
// the file was written; 0 without a folder or target, or when it could not be.
int CreateShellLink(const char16_t* target, const char16_t* folder, const char16_t* name,
                    const char16_t* workingFolder, std::uint16_t hotkey,
                    const char16_t* description, const char16_t* iconPath,
                    const char16_t* arguments, int showCommand);

// `relativePath` is the link below the kind's folder; a ".lnk" ending stands for ".desktop".
// False when the kind's folder does not exist; else true, also when there was no such link.
bool DeleteShortcut(unsigned kind, const std::u16string& relativePath);
// One name inside a folder, never the folder itself or a place outside it: not empty, not "."
// or "..", without "/" or "\\", and with a file-system form (no NUL, no lone surrogate). The
// folder removals below take only such names, and so do the callers' link and key names that
// come from outside text.
bool IsPlainFolderName(const std::u16string& name);
// Deletes the sub-folder of the kind's folder with everything in it. False when the kind's
// folder does not exist, or when the name is empty, ".", "..", or holds "/" or "\" (it would
// name the kind's folder itself or a folder outside it); else true.
bool DeleteShortcutFolder(unsigned kind, const std::u16string& subFolder);
// DeleteShortcutFolder in the user's and the machine's applications menu; false only for a
// name refused as above.
bool DeleteStartMenuFolder(const std::u16string& subFolder);

// The entry's text: Type=Application, Name, Comment, Exec, Path and Icon, each value escaped by
// the Desktop Entry rules (UTF-8). The format allows no other control character than tab, line
// feed and carriage return (escaped) and has no escape for one: such characters are dropped
// (CreateShellLink refuses them in a path or an argument, where that would name another file).
// Empty parts are left out.
struct DesktopEntry {
  std::string name;
  std::string comment;
  std::string program;                // the first word of Exec
  std::vector<std::string> arguments;  // the words after it
  std::string workingFolder;
  std::string icon;
};
std::string DesktopEntryText(const DesktopEntry& entry);
// One word of an Exec line: quoted when it holds a reserved character, with "%" doubled.
std::string QuoteExecArgument(std::string_view argument);
