/*
 * Finds the desktop user behind a root process and builds what a child needs to become that user;
 * separately, it filters this process's own environment by the kind of child. InvokingDesktopUser
 * yields the uid and gid that MakeUserDrop takes, and the drop's environment is assembled from
 * nothing, while ChildEnvironment starts from everything and removes. Both read the process-wide
 * `environ`, which must not change during a call.
 */
#include "platform/child_environment.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "platform/test_switches.h"

extern char** environ;

namespace platform {
namespace {

// A plain decimal number that fits an id; nothing else (no sign, blank or suffix).
std::optional<std::uint32_t> ParseId(std::string_view text) {
  std::uint32_t value = 0;
  // The end check turns away "1000x", and from_chars itself takes no blank or sign. The upper
  // limit also keeps out 4294967295, which as a uid_t is -1, the value id-setting calls read as
  // "leave unchanged".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 0x7fffffffu)
    return std::nullopt;
  return value;
}

// Without a '=' find gives npos, so the whole entry is the name.
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// A variable set to an empty string counts as unset.
const char* Value(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// lstat judges a symbolic link itself, so a link passes neither type test, whoever owns its
// target.
bool OwnedBy(const std::string& path, uid_t uid, bool folder) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && info.st_uid == uid &&
         (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
}

bool IsLocaleVariable(std::string_view name) {
  return name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_");
}

}  // namespace

DesktopUser InvokingDesktopUser(uid_t& uid, gid_t& gid) {
  if (::geteuid() != 0) return DesktopUser::None;
  for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
    const char* text = Value(name);
    if (!text) continue;
    const auto user = ParseId(text);
    if (!user) return DesktopUser::Refused;
    if (*user == 0) return DesktopUser::None;
    const passwd* entry = ::getpwuid(*user);
    if (!entry) return DesktopUser::Refused;
    std::optional<std::uint32_t> group = entry->pw_gid;
    if (std::string_view(name) == "SUDO_UID") {
      // A malformed SUDO_GID empties `group` and leads to Refused; it does not fall back to the
      // password entry's group.
      if (const char* gidText = Value("SUDO_GID")) group = ParseId(gidText);
    }
    if (!group || *group == 0) return DesktopUser::Refused;
    // The outputs are written only for Known; with the other results they keep the caller's
    // values.
    uid = *user;
    gid = *group;
    return DesktopUser::Known;
  }
  return DesktopUser::None;
}

bool MakeUserDrop(uid_t uid, gid_t gid, UserDrop& drop) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // An unknown uid gives result 0 with `found` null, hence both tests. The entry's strings point
  // into `buffer`.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  const std::string name = entry.pw_name;
  const std::string home = entry.pw_dir;

  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  // When the array is too small, the call returns -1 and leaves the needed number in `count`: a
  // user in 70 groups takes a second call with 70 slots. If that fails too, only `gid` remains.
  if (::getgrouplist(name.c_str(), gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(name.c_str(), gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(static_cast<std::size_t>(count));
  // Group 0 goes before `gid` is ensured, so a `gid` of 0 would be put back; callers pass a
  // nonzero one, as InvokingDesktopUser gives.
  std::erase(groups, gid_t{0});
  if (std::find(groups.begin(), groups.end(), gid) == groups.end()) groups.insert(groups.begin(), gid);

  drop.uid = uid;
  drop.gid = gid;
  drop.groups = std::move(groups);
  auto& env = drop.environment;
  env = {"HOME=" + home, "USER=" + name, "LOGNAME=" + name, "PATH=/usr/local/bin:/usr/bin:/bin"};
  if (const char* display = Value("DISPLAY")) env.push_back(std::string("DISPLAY=") + display);
  const char* xauthority = Value("XAUTHORITY");
  if (xauthority && OwnedBy(xauthority, uid, false))
    env.push_back(std::string("XAUTHORITY=") + xauthority);
  else if (OwnedBy(home + "/.Xauthority", uid, false))
    env.push_back("XAUTHORITY=" + home + "/.Xauthority");
  const std::string runtime = "/run/user/" + std::to_string(uid);
  if (OwnedBy(runtime, uid, true)) env.push_back("XDG_RUNTIME_DIR=" + runtime);
  for (char** entry = environ; entry && *entry; ++entry) {
    if (IsLocaleVariable(NameOf(*entry))) env.emplace_back(*entry);
  }
  return true;
}

bool IsLoaderVariable(std::string_view entry) {
  const std::string_view name = NameOf(entry);
  if (name.starts_with("LD_") || name.starts_with("MALLOC_")) return true;
  for (std::string_view risky : {"GCONV_PATH", "GETCONF_DIR", "GLIBC_TUNABLES", "HOSTALIASES",
                                 "LOCALDOMAIN", "LOCPATH", "NIS_PATH", "NLSPATH",
                                 "RESOLV_HOST_CONF", "RES_OPTIONS", "TZDIR"}) {
    if (name == risky) return true;
  }
  return false;
}

std::vector<std::string> ChildEnvironment(ChildKind kind) {
  const std::string_view simulated = TestSwitchName(TestSwitch::Elevated);
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text = *entry;
    // Only the name is compared, so the switch is dropped whatever its value.
    if (kind == ChildKind::Unelevated && NameOf(text) == simulated) continue;
    if (kind == ChildKind::Elevated && IsLoaderVariable(text)) continue;
    env.emplace_back(text);
  }
  return env;
}

}  // namespace platform
