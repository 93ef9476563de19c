// Where the Windows known folders live on this system. Paths are UTF-8, absolute, without a
// trailing "/". They are read from the environment on every call, so tests can move HOME.
#pragma once

#include <string>

namespace platform {

enum class KnownFolder {
  Documents,        // $XDG_DOCUMENTS_DIR (env or user-dirs.dirs), else $HOME/Documents
  Downloads,        // the Documents folder's parent + "/Downloads"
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
  Temp,             // a private 0700 folder under $XDG_RUNTIME_DIR or $TMPDIR, made once
};

std::string KnownFolderPath(KnownFolder folder);

// Home of the current user: $HOME, else the password database entry.
std::string HomeFolder();

// True when `path` is empty, "/", HOME or a folder that holds HOME, or one of the known
// folders itself (the private temporary folder once made), compared after resolving ".",
// "..", trailing slashes and symbolic links; such a folder is never deleted as a tree.
bool IsProtectedFolder(const std::string& path);

}  // namespace platform
