#include "platform/known_folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/file_stream.h"
#include "platform/private_files.h"
#include "platform/test_switches.h"

namespace platform {
namespace {

std::string Env(const char* name) {
  const char* v = getenv(name);
  return v ? std::string(v) : std::string();
}

std::string StripSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The XDG base-directory variables count only when they hold an absolute path.
std::string AbsoluteEnv(const char* name) {
  std::string value = Env(name);
  return !value.empty() && value[0] == '/' ? StripSlash(value) : std::string();
}

// An XDG base folder: the variable's path, else its default below HOME.
std::string BaseFolder(const char* name, const char* belowHome) {
  const std::string env = AbsoluteEnv(name);
  return env.empty() ? HomeFolder() + belowHome : env;
}

std::string ConfigHomePath() { return BaseFolder("XDG_CONFIG_HOME", "/.config"); }
std::string DataHomePath() { return BaseFolder("XDG_DATA_HOME", "/.local/share"); }

// One entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string UserDir(const char* key, const char* fallback) {
  const std::string env = AbsoluteEnv(key);
  if (!env.empty()) return env;
  std::string text;
  ReadFileText(ConfigHomePath() + "/user-dirs.dirs", text, 1u << 16);
  std::istringstream in(text);
  const std::string prefix = std::string(key) + "=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
      continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) value = HomeFolder() + value.substr(5);
    if (!value.empty() && value[0] == '/') return StripSlash(value);
  }
  return HomeFolder() + "/" + fallback;
}

std::string SysRootPath() {
  std::string root = StripSlash(ReadTestSwitch(TestSwitch::SysRoot).value_or(""));
  return root == "/" ? std::string() : root;
}

std::mutex g_tempLock;
std::mutex g_passwdLock;  // getpwent walks one position per process
bool g_tempTried = false;
std::string g_tempFolder;

// The machine's shared temporary folder on disk: root's, and when others may write it, only
// with the sticky bit, so nobody can take away or swap a folder made in it.
bool IsMachineTempFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
         ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
}

// The folders the private temporary folder may be made in, best first. Both lie on disk: a
// payload's copy must not fill a RAM-backed runtime folder. The user's cache folder (made when
// missing) counts only when it is the user's own and nobody else may write it; root, whose
// HOME may still be the desktop user's, goes to the machine's folder.
std::vector<std::string> TempBases() {
  std::vector<std::string> bases;
  const std::string machine = SysRootPath() + "/var/tmp";
  if (::geteuid() != 0) {
    const std::string cache = KnownFolderPath(KnownFolder::CacheHome);
    if (!cache.empty() && cache[0] == '/' && MakeFolders(cache, FolderModeFor) && IsPrivateFolder(cache))
      bases.push_back(cache);
  }
  if (IsMachineTempFolder(machine)) bases.push_back(machine);
  return bases;
}

void RemoveEmptyTempFolder() {
  std::lock_guard guard(g_tempLock);
  if (!g_tempFolder.empty()) ::rmdir(g_tempFolder.c_str());
}

// Made once per process, in the first base folder where mkdtemp succeeds (it makes it 0700).
// An emptied folder goes again when the process ends, so runs leave nothing in the cache.
std::string PrivateTempFolder() {
  std::lock_guard guard(g_tempLock);
  if (g_tempTried) return g_tempFolder;
  g_tempTried = true;
  for (const std::string& base : TempBases()) {
    std::string pattern = base + "/pelmor-setup-XXXXXX";
    if (mkdtemp(pattern.data())) {
      g_tempFolder = pattern;
      std::atexit(RemoveEmptyTempFolder);
      break;
    }
  }
  return g_tempFolder;
}

// The private temporary folder if this process has made one; asking does not make it.
std::string MadeTempFolder() {
  std::lock_guard guard(g_tempLock);
  return g_tempFolder;
}

// Absolute and lexically normal, without a trailing "/".
std::string Normalise(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return {};
  return StripSlash(absolute.lexically_normal().string());
}

// The same with symbolic links of the existing part resolved.
std::string Resolve(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return ec ? Normalise(path) : StripSlash(resolved.lexically_normal().string());
}

// True when `folder` is `inner` or one of its ancestors.
bool Contains(const std::string& folder, const std::string& inner) {
  if (folder.empty() || inner.empty()) return false;
  if (folder == inner || folder == "/") return true;
  return inner.size() > folder.size() && inner.compare(0, folder.size(), folder) == 0 &&
         inner[folder.size()] == '/';
}

// The names of a normal absolute path ("/usr/lib" -> usr, lib).
std::vector<std::string_view> Names(std::string_view path) {
  std::vector<std::string_view> names;
  for (std::size_t at = 1; at < path.size();) {
    const std::size_t slash = path.find('/', at);
    names.push_back(path.substr(at, slash - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return names;
}

// A folder of the operating system, as an absolute normal path from its own root: every
// folder right below the root; anything below the kernel's and the system's own (/proc,
// /sys, /dev, /etc, /boot); the first two levels below /usr, /var and /run (the users' runtime
// folders); every home below /home. With `everyDepth` (root's view: root may delete all of
// it), every folder below the root except in the shared temporary folders (/tmp, /var/tmp)
// and below the mount points in /mnt and /media; below /home, everything.
bool IsSystemFolder(std::string_view path, bool everyDepth) {
  const auto names = Names(path);
  if (names.size() <= 1) return true;
  const std::string_view top = names[0];
  for (std::string_view whole : {"proc", "sys", "dev", "etc", "boot"}) {
    if (top == whole) return true;
  }
  if (everyDepth) {
    if (top == "mnt" || top == "media") return names.size() <= 2;  // a mount point, or a user's
    return !(top == "tmp" || (top == "var" && names[1] == "tmp" && names.size() > 2));
  }
  if (top == "usr" || top == "var" || top == "run") return names.size() <= 3;
  if (top == "home") return names.size() <= 2;
  return false;
}

// The homes of the password database's users, each absolute and normal; "/", which some
// system users have, is left out (the system folders cover what is in it).
std::vector<std::string> UserHomes() {
  std::vector<std::string> homes;
  std::lock_guard guard(g_passwdLock);
  setpwent();
  while (const passwd* entry = getpwent()) {
    if (!entry->pw_dir || entry->pw_dir[0] != '/') continue;
    const std::string home = Normalise(entry->pw_dir);
    if (home != "/") homes.push_back(home);
  }
  endpwent();
  return homes;
}

}  // namespace

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (home.empty()) {
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
  }
  return StripSlash(home);
}

std::string KnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Documents:
      return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::Downloads:
      return UserDir("XDG_DOWNLOAD_DIR", "Downloads");
    case KnownFolder::AppData:
    case KnownFolder::LocalAppData:
      return DataHomePath();
    case KnownFolder::Desktop:
      return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case KnownFolder::UserPrograms:
      return DataHomePath() + "/applications";
    case KnownFolder::CommonPrograms:
      return SysRootPath() + "/usr/share/applications";
    case KnownFolder::ProgramFiles:
    case KnownFolder::ProgramFilesX86:
      return SysRootPath() + "/opt";
    case KnownFolder::ConfigHome:
      return ConfigHomePath();
    case KnownFolder::CacheHome:
      return BaseFolder("XDG_CACHE_HOME", "/.cache");
    case KnownFolder::SysRoot:
      return SysRootPath();
    case KnownFolder::Temp:
      return PrivateTempFolder();
  }
  return {};
}

bool IsProtectedFolder(const std::string& path) {
  if (path.empty()) return true;
  const std::string lexical = Normalise(path);
  if (lexical.empty() || lexical == "/") return true;
  const std::string resolved = Resolve(path);

  // HOME and every folder that holds it.
  const std::string home = HomeFolder();
  for (const std::string& h : {Normalise(home), Resolve(home)}) {
    if (Contains(lexical, h) || Contains(resolved, h)) return true;
  }

  // The system's folders, also those of the system root the setup stands in. Root could
  // delete any of them at any depth, and every other user's home: for root, only what is in
  // the program files (where the product installs), the common Start menu, its own home and
  // known folders and the private temporary folder is outside the system's folders.
  const std::string sysRoot = SysRootPath();
  const bool root = geteuid() == 0;
  std::vector<std::string> ownAreas, ownHome;
  if (root) {
    ownHome = {Normalise(home), Resolve(home)};
    ownAreas = ownHome;
    for (KnownFolder f : {KnownFolder::ProgramFiles, KnownFolder::CommonPrograms, KnownFolder::Documents,
                          KnownFolder::Downloads, KnownFolder::AppData, KnownFolder::Desktop,
                          KnownFolder::UserPrograms, KnownFolder::ConfigHome, KnownFolder::CacheHome}) {
      const std::string area = KnownFolderPath(f);
      ownAreas.insert(ownAreas.end(), {Normalise(area), Resolve(area)});
    }
    const std::string temp = MadeTempFolder();
    if (!temp.empty()) ownAreas.insert(ownAreas.end(), {Normalise(temp), Resolve(temp)});
  }
  const std::vector<std::string> userHomes = root ? UserHomes() : std::vector<std::string>();
  for (const std::string& path : {lexical, resolved}) {
    const bool inOwnArea = std::any_of(ownAreas.begin(), ownAreas.end(), [&](const std::string& area) {
      return !area.empty() && path != area && Contains(area, path);
    });
    const bool everyDepth = root && !inOwnArea;
    if (IsSystemFolder(path, everyDepth)) return true;
    if (!sysRoot.empty() && Contains(sysRoot, path) && path != sysRoot &&
        IsSystemFolder(std::string_view(path).substr(sysRoot.size()), everyDepth))
      return true;
    // Every other user's home, what is in it and what holds it.
    for (const std::string& userHome : userHomes) {
      if (std::find(ownHome.begin(), ownHome.end(), userHome) != ownHome.end()) continue;
      if (Contains(userHome, path) || Contains(path, userHome)) return true;
    }
  }

  // Every known folder, and every folder that holds one.
  std::vector<std::string> folders;
  for (KnownFolder f : {KnownFolder::Documents, KnownFolder::Downloads, KnownFolder::AppData,
                        KnownFolder::Desktop, KnownFolder::UserPrograms,
                        KnownFolder::CommonPrograms, KnownFolder::ProgramFiles,
                        KnownFolder::ConfigHome, KnownFolder::CacheHome}) {
    folders.push_back(KnownFolderPath(f));
  }
  folders.push_back(sysRoot);
  folders.push_back(MadeTempFolder());
  folders.push_back(AbsoluteEnv("XDG_RUNTIME_DIR"));
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    for (const std::string& known : {Normalise(folder), Resolve(folder)}) {
      if (Contains(lexical, known) || Contains(resolved, known)) return true;
    }
  }
  return false;
}

}  // namespace platform
