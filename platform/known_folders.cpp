#include "platform/known_folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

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

std::string ConfigHomePath() {
  const std::string env = AbsoluteEnv("XDG_CONFIG_HOME");
  return env.empty() ? HomeFolder() + "/.config" : env;
}

std::string DataHomePath() {
  const std::string env = AbsoluteEnv("XDG_DATA_HOME");
  return env.empty() ? HomeFolder() + "/.local/share" : env;
}

// One entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string UserDir(const char* key, const char* fallback) {
  const std::string env = AbsoluteEnv(key);
  if (!env.empty()) return env;
  std::ifstream in(ConfigHomePath() + "/user-dirs.dirs");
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
  std::string root = StripSlash(Env("PELMOR_SYSROOT"));
  return root == "/" ? std::string() : root;
}

std::mutex g_tempLock;
bool g_tempTried = false;
std::string g_tempFolder;

// Made once per process, in the first base folder where mkdtemp succeeds (it makes it 0700).
std::string PrivateTempFolder() {
  std::lock_guard guard(g_tempLock);
  if (g_tempTried) return g_tempFolder;
  g_tempTried = true;
  std::vector<std::string> bases;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) bases.push_back(AbsoluteEnv(name));
  bases.push_back("/tmp");
  for (const std::string& base : bases) {
    if (base.empty()) continue;
    std::string pattern = base + "/pelmor-setup-XXXXXX";
    if (mkdtemp(pattern.data())) {
      g_tempFolder = pattern;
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
      return std::filesystem::path(UserDir("XDG_DOCUMENTS_DIR", "Documents"))
                 .parent_path()
                 .string() +
             "/Downloads";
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
    case KnownFolder::CacheHome: {
      const std::string env = AbsoluteEnv("XDG_CACHE_HOME");
      return env.empty() ? HomeFolder() + "/.cache" : env;
    }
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

  std::vector<std::string> folders;
  for (KnownFolder f : {KnownFolder::Documents, KnownFolder::Downloads, KnownFolder::AppData,
                        KnownFolder::Desktop, KnownFolder::UserPrograms,
                        KnownFolder::CommonPrograms, KnownFolder::ProgramFiles,
                        KnownFolder::ConfigHome, KnownFolder::CacheHome}) {
    folders.push_back(KnownFolderPath(f));
  }
  folders.push_back(SysRootPath());
  folders.push_back(MadeTempFolder());
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    if (lexical == Normalise(folder) || resolved == Resolve(folder)) return true;
  }
  return false;
}

}  // namespace platform
