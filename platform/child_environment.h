// Who a started program runs as and which environment it gets: the desktop user an unelevated
// start from root drops to, with that user's groups and a minimal environment of that user,
// and the environment of an elevated start, without the loader's variables.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DesktopUser : std::uint8_t {
  None,     // not root, or nobody named: the program runs as this process
  Known,    // the user below
  Refused,  // a variable names the user in a malformed way, or gives group 0: do not start
};

// The user who ran this root process through pkexec (PKEXEC_UID) or sudo (SUDO_UID and
// SUDO_GID). The first of them that is set decides; it must be a decimal number of a user in
// the password database (uid 0 means root ran it: None), and the group must be a decimal number
// other than 0 (the user's own group without SUDO_GID).
DesktopUser InvokingDesktopUser(uid_t& uid, gid_t& gid);

// What a forked child becomes: ids, supplementary groups (never group 0) and the environment.
struct UserDrop {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::vector<std::string> environment;
};

// The drop to `uid`/`gid`: the user's groups from the group database, and HOME, USER, LOGNAME,
// a standard PATH, DISPLAY, XAUTHORITY (this process's when the user owns that file, else the
// user's own ~/.Xauthority), XDG_RUNTIME_DIR (/run/user/<uid> when the user owns it) and the
// locale variables. False when the user is not in the password database.
bool MakeUserDrop(uid_t uid, gid_t gid, UserDrop& drop);

// True for a variable that steers the dynamic loader or the C library of a privileged
// program (LD_*, GCONV_PATH, GLIBC_TUNABLES, LOCPATH, MALLOC_*, NLSPATH, ...).
bool IsLoaderVariable(std::string_view entry);

enum class ChildKind : std::uint8_t { AsIs, Unelevated, Elevated };

// This process's environment for a child of that kind: an unelevated child loses the simulated
// elevation, an elevated one the loader's variables.
std::vector<std::string> ChildEnvironment(ChildKind kind);

}  // namespace platform
