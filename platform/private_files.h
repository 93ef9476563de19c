// Folders and files the setup makes for itself, safe against another local user: folders get
// exactly the mode asked for whatever the umask, and a file can be created in a folder that is
// checked, through its own descriptor, to be writable by this user alone. Also the chain rule
// for what the setup installs into, runs or trusts machine-wide: only root and one user can
// have changed it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform {

// Makes every missing folder along the absolute `path` ("/a", "/a/b", ...), each with the mode
// `modeFor(folder)` gives it, set through the new folder's descriptor so the umask does not
// change it. Folders that exist are left as they are. True when `path` is a folder afterwards.
bool MakeFolders(const std::string& path, mode_t (*modeFor)(const std::string& folder));

// 0755 for a machine-wide folder (Program Files, the common Start menu, the folders holding
// them), 0700 for every other folder the setup makes.
mode_t FolderModeFor(const std::string& folder);

// True when `path` names a folder itself (no link) of this process's user that neither group
// nor others may write. A folder named by the environment (the runtime folder, the cache
// folder, ...) holds nothing of the setup's unless it passes.
bool IsPrivateFolder(const std::string& path);

// Opens the folder and checks through its descriptor that it is a folder of this process's
// user that neither group nor others may write. -1 with errno set otherwise (EPERM when the
// check fails). The caller closes the result.
int OpenPrivateFolder(const std::string& folder);

// Creates or opens `name` in the folder open as `folderFd`, with `flags` (O_WRONLY, O_RDWR,
// O_TRUNC, O_EXCL, ...) and O_CREAT, O_NOFOLLOW and O_CLOEXEC added, mode 0600; checks through
// the new descriptor that it is a regular file of this user with one name. -1 with errno set
// otherwise. `name` must be a single name, without "/" or a NUL.
int CreatePrivateFile(int folderFd, const std::string& name, int flags);

// An entry on the way to something that must not be replaced under us, as `lstat` or `fstat`
// gave it: only root or `owner` can change it. Owned by one of them; writable by no group but
// root's; writable by others only as a folder with its sticky bit when `nextFollows` (the entry
// after it is checked in turn, and with the sticky bit only its owner can replace it). A
// symbolic link's own mode means nothing: for one only the owner counts.
bool OnlyOwnerMayChange(const struct stat& info, uid_t owner, bool nextFollows);

// The chain rule: every folder from "/" down, and the last entry, is no link, belongs to root
// or `owner`, may be written by a group only when that group is root's, and by others only
// when it is a folder with its sticky bit below which the chain goes on (the entry there then
// can be renamed or removed by its owner alone).
struct ChainCheck {
  std::string entry;  // the first entry that breaks the rule; empty when none does
  std::string why;    // how, in a few words for the log ("belongs to another user", ...)
  int error = 0;      // errno of the open that failed (ENOENT: the entry is missing), else 0
};

// Where the chain that OpenTrustedFolder checks ends.
enum class ChainEnd : std::uint8_t {
  Folder,           // at the folder: it may not be world-writable, sticky or not
  NearestExisting,  // the same, at the nearest folder that exists when the end is still missing
  FolderAboveFile,  // at a file in the folder: a sticky world-writable folder passes
};

// Opens the absolute `folder` one name at a time from "/", following no link and checking
// every folder on the way by the chain rule. Its descriptor (O_PATH, close-on-exec; with
// NearestExisting that of the nearest folder that exists), which the caller closes; -1 with
// errno set and `check` saying why otherwise. "." and ".." are refused.
int OpenTrustedFolder(const std::string& folder, uid_t owner, ChainEnd end, ChainCheck& check);

// Opens the regular file `name` of the folder open as `folderFd` (named `folder` in `check`)
// for reading, close-on-exec, never through a link and without blocking on a fifo, when it
// passes the chain rule as its last entry. -1 with errno set and `check` saying why otherwise.
int OpenTrustedFileAt(int folderFd, const std::string& folder, const std::string& name, uid_t owner,
                      ChainCheck& check);

}  // namespace platform
