// What the package road hands the shortcut operations of the setup dialog.
#pragma once

#include <string>

struct ShortcutInfo {
  std::u16string installFolder;
  std::u16string mainExeName;
  std::u16string linkName;
  std::u16string homePageUrl;
  bool desktop = true;
  bool startMenu = true;
  bool commonMenu = true;
};

// Where a link goes: the folder kinds of the shortcut functions (foundation/shortcuts.h).
enum class ShortcutKind : int {
  QuickLaunch = 0,
  PinnedTaskbar = 1,
  UserPrograms = 2,
  CommonPrograms = 3,
  Desktop = 4,
};

// One link to make: `name` is the link's own name (without an extension), `subFolder` the
// Programs sub-folder (empty on the desktop).
struct ShortcutLink {
  std::u16string target;
  std::u16string workingFolder;
  std::u16string name;
  ShortcutKind kind = ShortcutKind::Desktop;
  std::u16string subFolder;
  std::u16string description;
  std::u16string icon;
  std::u16string arguments;
  friend bool operator==(const ShortcutLink&, const ShortcutLink&) = default;
};
