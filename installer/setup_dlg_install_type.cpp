// Install type and previous installation: what is registered in the Uninstall list, what the
// user has in the application-data and Documents folders, and where a new install goes.
// Every lookup only reads; whatever is missing counts as absent.
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/registry.h"
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/install_type.h"
#include "installer/path_checks.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"

namespace {

// The product's data folder under the application-data folder; empty when unknown.
std::u16string AppDataProductFolder() {
  // An application-data folder that can't be found or isn't a folder gives an empty result. The
  // joined path itself is not checked, so callers test it with IsFolderPath before relying on it.
  std::u16string appData;
  if (!GetAppDataFolder(appData) || !IsFolderPath(appData)) return {};
  return PathJoin(appData, CfgGetDataSubDirW());
}

}  // namespace

const char* InstallTypeText(InstallType type) {
  switch (type) {
    case E_Install_Reinstall:
      return "reinstall";
    case E_Install_Overwrite:
      return "overwrite";
    default:
      return "new";
  }
}

// The 64-bit entry has its own key, so a product called Foo is looked up as "Foo (x64)" with x64
// set and as "Foo" without. An entry that can't be read gives an empty string.
std::string InstallTypeDetector::FindInstallLocation(const std::string& productName, bool x64) {
  const std::string key = x64 ? productName + " (x64)" : productName;
  std::string location;
  return GetInstallLocation(key.c_str(), location) ? location : std::string();
}

// Weighs three traces: a registered location, data under application data and data under
// Documents. The 64-bit entry is asked first and the plain one only if that gives nothing.
InstallType InstallTypeDetector::Detect() {
  const std::string product = CfgGetProductName();
  std::string location = FindInstallLocation(product, true);
  if (location.empty()) location = FindInstallLocation(product, false);

  const std::u16string appData = AppDataProductFolder();
  // A folder that exists but is empty does not count here, whereas IsNewInstall takes its mere
  // existence as a sign of an earlier install.
  const bool hasAppData = IsFolderPath(appData) && !ListFolderEntries(appData, false).empty();

  bool personal = false;
  std::u16string documents;
  if (GetDocumentsFolder(documents) && IsFolderPath(documents)) {
    const std::u16string data = PathJoin(documents, CfgGetDataSubDirW());
    if (IsFolderPath(data)) {
      // Only the setup's own log, which start-up has just written, counts as nothing.
      const std::vector<std::u16string> entries = ListFolderEntries(data, false);
      // Both levels must match exactly. Log holding just install.log leaves personal false; a
      // second file in Log, or anything beside Log, makes it true.
      if (entries.size() == 1 && entries[0] == u"Log") {
        const std::vector<std::u16string> logs = ListFolderEntries(PathJoin(data, u"Log"), false);
        personal = !(logs.size() == 1 && logs[0] == u"install.log");
      } else {
        personal = true;
      }
    }
  }
  // Registration or application data outranks Documents, so personal data decides only when
  // neither of the others was found.
  if (!location.empty() || hasAppData) return E_Install_Overwrite;
  return personal ? E_Install_Reinstall : E_Install_New;
}

// Asks only for the key this setup registers under, not for both variants as Detect does. The
// returned folder may be gone from the disk, so callers check it.
std::string SetupDlg::GetOldInstallPath() {
  const std::string key = UninstallKeyName();
  std::string location;
  if (GetInstallLocation(key.c_str(), location)) {
    WriteLog("Find install path: (%s)\n", LogSafe(location).c_str());
    return location;
  }
  WriteLog("Don't find install path for old version.\n");
  return {};
}

// One sign is enough for false: an uninstaller in the chosen folder, a registered folder that
// still exists, or the product's application-data folder. A registered folder that was deleted
// does not count.
bool SetupDlg::IsNewInstall(const std::u16string& folder) {
  bool hasOld = IsFilePath(PathJoin(folder, u"uninstall.exe"));
  WriteLog("Begin IsNewInstall : bHasOldVersion (%d)\n", hasOld ? 1 : 0);
  if (!hasOld) hasOld = IsFolderPath(StringToWString(GetOldInstallPath()));
  if (hasOld) {
    WriteLog("IsNewInstall : bHasOldVersion(%d).\n", 1);
    return false;
  }
  if (IsFolderPath(AppDataProductFolder())) {
    WriteLog("IsNewInstall : appdata folder\n");
    return false;
  }
  return true;
}

bool SetupDlg::HasPreviousProduct() {
  const std::string previous = CfgGetPreviousProductName();
  if (previous.empty()) return false;
  // Three spellings of the key are tried: for Foo they are "Foo", "Foo(x64)" and "Foo (x64)".
  for (const std::string& key : {previous, previous + "(x64)", previous + " (x64)"}) {
    std::string location;
    if (GetInstallLocation(key.c_str(), location)) return true;
  }
  return false;
}

// A store install uses the store name alone. Otherwise a brand becomes the parent folder, so brand
// Acme and folder App give App inside Acme under Program Files.
std::u16string SetupDlg::GetDefaultInstallFolder() {
  std::u16string sub = CfgGetInstallDirNameW();
  if (IsStoreInstall()) {
    sub = CfgGetStoreProductNameW();
  } else if (!CfgGetBrandNameW().empty()) {
    sub = PathJoin(CfgGetBrandNameW(), sub);
  }
  std::u16string folder;
  MakeProgramFilesPath(folder, sub, false, IsX64());
  return folder;
}

// The result is true when either registry view holds a non-empty InstallPath. The loop goes on
// after a hit, so each view that has the value gets its own log line.
bool SetupDlg::IsNewInstallByRegistry() {
  const std::string path =
      "Software\\" + CfgGetBrandName() + "\\" + MakeDisplayName(CfgGetProductName());
  // Read-only in both views: asking must not create the key.
  const std::uint32_t otherView =
      DefaultRegView() == platform::RegView::Wow32 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  bool found = false;
  for (const auto& [access, line] :
       {std::pair{KEY_READ, "IsNewInstall : InstallPath false\n"},
        std::pair{KEY_READ | otherView, "IsNewInstall : WOW6432Node InstallPath false\n"}}) {
    CMyRegKey key;
    std::string value;
    if (key.OpenEx(HKEY_LOCAL_MACHINE, path.c_str(), access) == 0 &&
        key.QueryString("InstallPath", value) == 0 && !value.empty()) {
      WriteLog("%s", line);
      found = true;
    }
  }
  return found;
}
