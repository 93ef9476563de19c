#include "platform/known_folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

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

std::string ConfigHomePath() {
  const std::string env = Env("XDG_CONFIG_HOME");
  return env.empty() ? HomeFolder() + "/.config" : StripSlash(env);
}

std::string DataHomePath() {
  const std::string env = Env("XDG_DATA_HOME");
  return env.empty() ? HomeFolder() + "/.local/share" : StripSlash(env);
}

// One entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string UserDir(const char* key, const char* fallback) {
  std::string env = Env(key);
  if (!env.empty()) return StripSlash(env);
  std::ifstream in(ConfigHomePath() + "/user-dirs.dirs");
  const std::string prefix = std::string(key) + "=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
      continue;
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.rfind("$HOME", 0) == 0) value = HomeFolder() + value.substr(5);
    if (!value.empty() && value[0] == '/') return StripSlash(value);
  }
  return HomeFolder() + "/" + fallback;
}

std::string SysRootPath() {
  std::string root = StripSlash(Env("PELMOR_SYSROOT"));
  return root == "/" ? std::string() : root;
}

std::string PrivateTempFolder() {
  static std::once_flag once;
  static std::string folder;
  std::call_once(once, [] {
    std::string base = Env("XDG_RUNTIME_DIR");
    if (base.empty()) base = Env("TMPDIR");
    if (base.empty()) base = "/tmp";
    std::string pattern = StripSlash(base) + "/pelmor-setup-XXXXXX";
    if (mkdtemp(pattern.data())) folder = pattern;  // mkdtemp makes it 0700
  });
  return folder;
}

std::string Normalise(const std::string& path) {
  if (path.empty()) return path;
  return StripSlash(std::filesystem::path(path).lexically_normal().string());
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
    case KnownFolder::SysRoot:
      return SysRootPath();
    case KnownFolder::Temp:
      return PrivateTempFolder();
  }
  return {};
}

bool IsProtectedFolder(const std::string& path) {
  const std::string p = Normalise(path);
  if (p.empty() || p == "/" || p == "." || p == "..") return true;
  if (p == Normalise(HomeFolder())) return true;
  for (KnownFolder f : {KnownFolder::Documents, KnownFolder::Downloads, KnownFolder::AppData,
                        KnownFolder::Desktop, KnownFolder::UserPrograms,
                        KnownFolder::CommonPrograms, KnownFolder::ProgramFiles,
                        KnownFolder::ConfigHome}) {
    if (p == Normalise(KnownFolderPath(f))) return true;
  }
  const std::string root = SysRootPath();
  return !root.empty() && p == Normalise(root);
}

}  // namespace platform
