// What is already on the machine before an install: a registered copy, application data, the
// user's personal data. The answers label the statistics ("new", "reinstall", "overwrite").
// Every lookup is read-only and none fails: what is missing is simply absent.
#pragma once

#include <string>

enum InstallType : int {
  E_Install_New = 0,        // nothing registered, no application data, only the setup's own log
  E_Install_Reinstall = 1,  // only the personal data folder under Documents holds something
  E_Install_Overwrite = 2,  // a registered copy, or application data
};

// "new", "reinstall" or "overwrite".
const char* InstallTypeText(InstallType type);

class InstallTypeDetector {
 public:
  InstallType Detect();
  // The "InstallLocation" of the Uninstall entry named after the product (with " (x64)" when
  // asked); empty when there is none.
  std::string FindInstallLocation(const std::string& productName, bool x64);
};
