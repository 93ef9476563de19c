#include "foundation/shortcuts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/file_write.h"
#include "foundation/folders.h"
#include "foundation/paths.h"
#include "platform/command_line.h"
#include "platform/file_stream.h"
#include "platform/utf.h"

namespace {

constexpr std::u16string_view kLinkSuffix = u".lnk";
constexpr std::u16string_view kEntrySuffix = u".desktop";

// Desktop launchers must be executable; the machine's menu is for every user to read.
constexpr mode_t kUserEntryMode = 0700;
// Used for entries that land below the common programs folder; CreateShellLink decides by path.
constexpr mode_t kMachineEntryMode = 0755;

// Null becomes an empty string, which DesktopEntryText then leaves out of the entry.
std::string Utf8(const char16_t* text) { return text ? platform::Utf16ToUtf8(text, "?") : std::string(); }

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::u16string& path) {
  struct stat info;
  return ::stat(platform::NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsUnwritableControl(char c) {
  return ((c >= 0 && c < 0x20) || c == 0x7F) && c != '\t' && c != '\n' && c != '\r';
}

// A string value of a desktop entry: backslash, tab, line feed and carriage return escaped, a
// leading blank kept as "\s"; every other control character dropped, as the format has none.
std::string EscapeValue(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += out.empty() ? "\\s" : " "; break;
      default:
        if (!IsUnwritableControl(c)) out += c;
    }
  }
  return out;
}

// "%" is not in the set: it needs doubling, which QuoteExecArgument does with or without quotes.
bool IsReservedInExec(char c) {
  return std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// Folds only A to Z. The length test must come first, or text.end() - suffix.size() would point
// before the start of the text.
bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char16_t a, char16_t b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

// The target's file name without its extension, for a link that was given no name.
std::u16string NameFromTarget(std::u16string_view target) {
  const std::size_t slash = target.find_last_of(u'/');
  std::u16string name(slash == std::u16string_view::npos ? target : target.substr(slash + 1));
  const std::size_t dot = name.find_last_of(u'.');
  // Only the last extension goes, so "setup.tar.gz" gives "setup.tar", and a dot in first place is
  // kept, so ".profile" stays whole. A target ending in "/" gives an empty name, which
  // CreateShellLink refuses.
  if (dot != std::u16string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

bool IsPlainFolderName(const std::u16string& name) {
  return !name.empty() && name != u"." && name != u".." &&
         name.find_first_of(u"/\\") == std::u16string::npos &&
         !platform::NativePath(name).empty();  // a NUL or a lone surrogate names no file
}

std::string QuoteExecArgument(std::string_view argument) {
  std::string word;
  // An empty argument is quoted too, or it would vanish from the command line instead of staying a
  // word of its own. For example, 100% a becomes "100%% a", quotes included.
  const bool quote = argument.empty() || std::any_of(argument.begin(), argument.end(), IsReservedInExec);
  if (quote) word += '"';
  for (const char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) word += '\\';
    word += c;
    if (c == '%') word += '%';  // a literal percent, not a field code
  }
  if (quote) word += '"';
  return word;
}

std::string DesktopEntryText(const DesktopEntry& entry) {
  // Never empty, since an empty program still yields a pair of quotes; the Exec line is therefore
  // written in every case.
  std::string exec = QuoteExecArgument(entry.program);
  for (const std::string& argument : entry.arguments) exec += ' ' + QuoteExecArgument(argument);
  std::string text = "[Desktop Entry]\nType=Application\n";
  auto line = [&text](const char* key, std::string_view value) {
    if (!value.empty()) text += std::string(key) + "=" + EscapeValue(value) + "\n";
  };
  line("Name", entry.name);
  line("Comment", entry.comment);
  // The quoted words are escaped a second time here, as the format asks: the argument a$b is
  // quoted as "a\$b" and lands in the file as "a\\$b". A reader undoes the two layers in reverse.
  line("Exec", exec);
  line("Path", entry.workingFolder);
  line("Icon", entry.icon);
  return text;
}

int CreateShellLink(const char16_t* target, const char16_t* folder, const char16_t* name,
                    const char16_t* workingFolder, std::uint16_t /*hotkey*/,
                    const char16_t* description, const char16_t* iconPath,
                    const char16_t* arguments, int /*showCommand*/) {
  if (!folder || !target || !*target) return 0;
  const std::u16string linkName = name && *name ? std::u16string(name) : NameFromTarget(target);
  const std::u16string file = PathJoin(folder, linkName + std::u16string(kEntrySuffix));
  if (file.empty() || linkName.empty()) return 0;

  DesktopEntry entry;
  entry.name = platform::Utf16ToUtf8(linkName, "?");
  entry.comment = Utf8(description);
  // A path that names no file would make the entry start or show another one.
  entry.program = platform::NativePath(target);
  if (arguments) entry.arguments = platform::SplitCommandLine(Utf8(arguments));
  entry.workingFolder = workingFolder ? platform::NativePath(workingFolder) : std::string();
  entry.icon = iconPath && *iconPath ? platform::NativePath(iconPath) : entry.program;
  if (entry.program.empty() || entry.icon.empty() ||
      (workingFolder && *workingFolder && entry.workingFolder.empty()))
    return 0;
  // Dropped from a path or an argument, a control character would leave another one.
  auto unwritable = [](const std::string& value) {
    return std::any_of(value.begin(), value.end(), IsUnwritableControl);
  };
  if (unwritable(entry.program) || unwritable(entry.workingFolder) || unwritable(entry.icon) ||
      std::any_of(entry.arguments.begin(), entry.arguments.end(), unwritable))
    return 0;

  std::u16string common;
  const bool machineWide = GetCommonProgramsFolder(common) &&
                           platform::NativePath(file).rfind(platform::NativePath(common) + "/", 0) == 0;
  return ReplaceFileContents(platform::NativePath(file), DesktopEntryText(entry),
                             machineWide ? kMachineEntryMode : kUserEntryMode)
             ? 1
             : 0;
}

HRESULT CreateShortcut(const char16_t* target, const char16_t* folder, const char16_t* name,
                       unsigned kind, const char16_t* subFolder, const char16_t* description,
                       const char16_t* iconPath, const char16_t* arguments) {
  if (!target || !name) return E_POINTER;
  std::u16string place;
  // Only this kind takes its place from `folder`. Kinds above it fall to the default of
  // GetShortcutFolder, the desktop.
  if (kind == kShortcutGivenFolder) {
    if (!folder || !*folder) return E_FAIL;
    place = folder;
  } else if (!GetShortcutFolder(kind, place)) {
    return E_FAIL;
  }
  // The place itself has to exist already; only the sub-folder below it is created.
  if (!IsFolder(place)) return E_FAIL;
  if (subFolder && *subFolder) {
    place = PathJoin(place, subFolder);
    if (place.empty() || !CreateDirectories(place)) return E_FAIL;
  }
  constexpr int kShowNormal = 1;
  // `folder` goes in as the working folder for every kind; when it is null, the entry simply has
  // no Path line.
  return CreateShellLink(target, place.c_str(), name, folder, 0, description, iconPath, arguments,
                         kShowNormal)
             ? S_OK
             : E_FAIL;
}

bool DeleteShortcut(unsigned kind, const std::u16string& relativePath) {
  std::u16string place;
  if (!GetShortcutFolder(kind, place) || !IsFolder(place)) return false;
  std::u16string link = relativePath;
  // "Tool.LNK" becomes "Tool.desktop". A path with another ending is used as it is, so it must
  // already carry ".desktop" to match a link written here.
  if (EndsWithNoCase(link, kLinkSuffix)) link.replace(link.size() - kLinkSuffix.size(), kLinkSuffix.size(), kEntrySuffix);
  const std::u16string file = PathJoin(place, link);
  if (!file.empty()) ::unlink(platform::NativePath(file).c_str());  // a missing link is no error
  return true;
}

bool DeleteShortcutFolder(unsigned kind, const std::u16string& subFolder) {
  // Checked before any path is built, because DeleteFolderTree removes everything below the folder
  // it is given.
  if (!IsPlainFolderName(subFolder)) return false;
  std::u16string place;
  if (!GetShortcutFolder(kind, place) || !IsFolder(place)) return false;
  const std::u16string folder = PathJoin(place, subFolder);
  // The outcome of the deletion is not passed on, so true does not prove that the folder is gone.
  if (!folder.empty()) DeleteFolderTree(folder);
  return true;
}

bool DeleteStartMenuFolder(const std::u16string& subFolder) {
  if (!IsPlainFolderName(subFolder)) return false;
  // Both results are ignored so that a missing menu folder in one place does not keep the other
  // from being cleared.
  DeleteShortcutFolder(kShortcutPrograms, subFolder);
  DeleteShortcutFolder(kShortcutCommonPrograms, subFolder);
  return true;
}
