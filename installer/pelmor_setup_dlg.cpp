#include "installer/pelmor_setup_dlg.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/text_convert.h"
#include "installer/path_checks.h"
#include "installer/product_config_access.h"
#include "platform/file_stream.h"
#include "platform/launcher.h"
#include "ui/lang.h"

namespace {

// The product keeps its caches (and the user's own files) in this Documents folder; the name
// is the product's, not a configuration value.
constexpr char16_t kProductDocumentsFolder[] = u"Pelmor 12";
constexpr char16_t kRepairTool[] = u"LumRepair.exe";
// The first check does not wait, so the tool gets at most 100 waits of m_timings.repairCheck.
constexpr int kRepairChecks = 101;

// Ignores the case of ASCII letters whatever the locale. Something must stand before the suffix:
// "a.CACHE" matches, ".cache" alone does not.
bool EndsWithCacheSuffix(const std::string& name) {
  static constexpr char kSuffix[] = ".cache";
  constexpr std::size_t n = sizeof kSuffix - 1;
  if (name.size() <= n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = name[name.size() - n + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kSuffix[i]) return false;
  }
  return true;
}

}  // namespace

// Threads are stopped while this class's part of the object still exists; once the base destructor
// runs, virtual calls no longer reach the overrides here.
PelmorSetupDlg::~PelmorSetupDlg() { StopThreads(); }

std::vector<ShortcutLink> MiniModeLinks(const ShortcutInfo& info, bool x64) {
  ShortcutLink link;
  link.target = PathJoin(info.installFolder, info.mainExeName);
  link.workingFolder = info.installFolder;
  link.name = CfgGetProductNameW() + (x64 ? u" Mini (x64)" : u" Mini");
  link.icon = PathJoin(info.installFolder, x64 ? u"PelmorMini64.ico" : u"PelmorMini.ico");
  link.description = LinkDescription(link.name, E_Lang_Application);
  link.arguments = u" --minimode";
  std::vector<ShortcutLink> links;
  if (info.desktop) {
    link.kind = ShortcutKind::Desktop;
    links.push_back(link);
  }
  // One link object is reused for all kinds, so the order matters: the desktop copy is already
  // stored, and only the menu links get the subfolder.
  link.subFolder = info.linkName;
  if (info.startMenu) {
    link.kind = ShortcutKind::UserPrograms;
    links.push_back(link);
  }
  if (info.commonMenu) {
    link.kind = ShortcutKind::CommonPrograms;
    links.push_back(link);
  }
  return links;
}

// The result has to match the name MiniModeLinks gave the link, or the deletion misses it: "Pelmor
// 12 (x64)" becomes "Pelmor 12 Mini (x64).lnk", and "Pelmor 12" becomes "Pelmor 12 Mini.lnk".
std::u16string MiniModeLinkFileName(const std::u16string& linkName, bool x64) {
  std::u16string name = linkName;
  if (x64) {
    ReplaceAllW(name, u"(x64)", u"Mini (x64)");
  } else {
    name += u" Mini";
  }
  return name + u".lnk";
}

void PelmorSetupDlg::CreateShortcuts(const ShortcutInfo& info) {
  for (const ShortcutLink& link : MiniModeLinks(info, IsX64())) CreateShortcutLink(link);
  SetupDlg::CreateShortcuts(info);
}

void PelmorSetupDlg::DeleteShortcuts(const std::u16string& linkName) {
  SetupDlg::DeleteShortcuts(linkName);
  const std::u16string file = MiniModeLinkFileName(linkName, IsX64());
  for (int round = 0; round < 3; ++round) {
    for (ShortcutKind kind :
         {ShortcutKind::Desktop, ShortcutKind::QuickLaunch, ShortcutKind::PinnedTaskbar}) {
      DeleteShortcutLink(file, kind);
    }
  }
}

std::vector<std::u16string> RemoveProductCacheFiles(const std::u16string& folder) {
  std::vector<std::u16string> removed;
  const int dirFd =
      open(platform::NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return removed;
  const int listFd = dup(dirFd);
  DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (!dir) {
    if (listFd >= 0) close(listFd);
    close(dirFd);
    return removed;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(dir)) {
    if (EndsWithCacheSuffix(entry->d_name)) candidates.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : candidates) {
    struct stat st {};
    // Only the product's own files: a link (to whatever it points at) or a folder stays.
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlinkat(dirFd, name.c_str(), 0) == 0) removed.push_back(StringToWString(name));
  }
  close(dirFd);
  return removed;
}

void PelmorSetupDlg::CleanProductCache() {
  const std::u16string folder = MakeDocumentsPath(kProductDocumentsFolder, nullptr, false);
  if (folder.empty()) return;
  // The folder is the user's: only the product's cache files in it go, never the folder.
  for (const std::u16string& name : RemoveProductCacheFiles(folder)) {
    WriteLog("Removed product cache file: %s", LogSafe(PathJoin(folder, name)).c_str());
  }
}

bool PelmorSetupDlg::RunMainExe(const std::u16string& installFolder,
                                const std::u16string& mainExeName, bool newInstall,
                                bool& restartNeeded) {
  CleanProductCache();
  WriteLog("Run LumRepair.exe");
  const std::u16string tool = PathJoin(installFolder, kRepairTool);
  if (IsFilePath(tool)) {
    platform::ChildProcess child;
    if (StartInstalledElevated(tool, "", child) == 0 && child.IsValid()) {
      // Waiting on the tool itself ends the wait the moment it exits.
      bool ended = false;
      for (int check = 0; check < kRepairChecks && !ended; ++check) {
        const auto wait = check == 0 ? 0u : static_cast<std::uint32_t>(m_timings.repairCheck.count());
        ended = child.Wait(wait) == platform::kWaitObject0;
      }
      if (ended) {
        WriteLog("LumRepair.exe exit code %u", child.ExitCode());
      } else {
        EndAtBound(child, "LumRepair.exe");
      }
    }
  }
  return SetupDlg::RunMainExe(installFolder, mainExeName, newInstall, restartNeeded);
}
