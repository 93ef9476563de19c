// Ending the product's running programs before the package road and the uninstaller touch
// their files (setup_dlg.h): the process list's names, and the further files' programs.
#include <unistd.h>

#include <climits>

#include "foundation/paths.h"
#include "foundation/process.h"
#include "foundation/text_convert.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"

void TerminateProductProcesses(const std::u16string& scope) {
  for (const std::u16string& name : CfgGetProcessList()) {
    TerminateProcessByName(name, scope.empty() ? nullptr : scope.c_str());
  }
}

void TerminateExtraProcesses(const std::u16string& scope) {
  std::u16string fragment = scope;
  if (fragment.empty()) {
    char folder[PATH_MAX];
    // Without the current folder no program can be told to be the product's: none is ended.
    if (!::getcwd(folder, sizeof folder)) return;
    fragment = StringToWString(folder);
    if (fragment.size() >= kMaxPathUnits) return;
  }
  for (const std::u16string& name : CfgGetExtraFileList()) {
    if (name.find(u".exe") != std::u16string::npos) TerminateProcessByName(name, fragment.c_str());
  }
}
