// Where the Windows known folders live on this system. Paths are UTF-8, absolute, without a
// trailing "/". They are read from the environment on every call, so tests can move HOME.
#pragma once

#include <string>

namespace platform {

enum class KnownFolder {
  Documents,        // $XDG_DOCUMENTS_DIR (env or user-dirs.dirs), else $HOME/Documents
  Downloads,        // $XDG_DOWNLOAD_DIR (env or user-dirs.dirs), else $HOME/Downloads
  AppData,          // roaming application data: $XDG_DATA_HOME, else $HOME/.local/share
  LocalAppData,     // the same folder as AppData
  Desktop,          // $XDG_DESKTOP_DIR (env or user-dirs.dirs), else $HOME/Desktop
  UserPrograms,     // the user's Start menu: $XDG_DATA_HOME/applications
  CommonPrograms,   // $PELMOR_SYSROOT/usr/share/applications
  ProgramFiles,     // $PELMOR_SYSROOT/opt
  ProgramFilesX86,  // the same folder: one view of program files here
  ConfigHome,       // $XDG_CONFIG_HOME, else $HOME/.config
  CacheHome,        // $XDG_CACHE_HOME, else $HOME/.cache
  SysRoot,          // $PELMOR_SYSROOT, else "/" (returned as "" so joins give "/opt")
  Temp,             // a private 0700 folder made once, on disk: under CacheHome when that is the
                    // user's own and nobody else may write it, for root (or else) under
                    // $PELMOR_SYSROOT/var/tmp; empty when neither serves
};

std::string KnownFolderPath(KnownFolder folder);

// Home of the current user: $HOME, else the password database entry.
std::string HomeFolder();

// True when `path` is empty, "/", HOME or a folder that holds HOME, one of the known folders
// (the private temporary folder once made, the runtime folder) or a folder that holds one, or
// a folder of the system: every folder right below "/", anything below /proc, /sys, /dev, /etc
// and /boot, the first two levels below /usr, /var and /run, the homes below /home; the same
// below the system root. For root, which could delete them all, also every folder below "/" at
// any depth (anything below /home included) but in /tmp, /var/tmp and the mounts below /mnt
// and /media, and every home of the password database with what is in it and what holds it;
// only what is in the program files, the common Start menu, root's own home and known folders
// and the private temporary folder is left out of that. Compared after resolving ".", "..",
// trailing slashes and symbolic links; such a folder is never deleted as a tree.
bool IsProtectedFolder(const std::string& path);

}  // namespace platform
