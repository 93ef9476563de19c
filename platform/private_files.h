// Folders and files the setup makes for itself, safe against another local user: folders get
// exactly the mode asked for whatever the umask, and a file can be created in a folder that is
// checked, through its own descriptor, to be writable by this user alone.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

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

}  // namespace platform
