// The package road: installing from a package file instead of downloading (never taken by this
// product's settings). Until it is built, each operation does nothing and reports so.
#include "foundation/log.h"
#include "installer/setup_dlg.h"

namespace {

constexpr long kFail = static_cast<long>(0x80004005u);  // E_FAIL

}  // namespace

void SetupDlg::CreateShortcuts(const ShortcutInfo&) {}

void SetupDlg::DeleteShortcuts(const std::u16string&) {}

bool SetupDlg::RunMainExe(const std::u16string&, const std::u16string&, bool, bool& restartNeeded) {
  restartNeeded = false;
  return false;
}

long SetupDlg::InstallPackageFile(const std::u16string&, const std::u16string&) { return kFail; }

bool SetupDlg::ProcessBeforeInstall(const std::u16string&, bool& restartNeeded) {
  restartNeeded = false;
  return true;
}

void SetupDlg::DeleteProductFiles(const std::u16string&) {}

void SetupDlg::OnInstallFolderKnown(const std::u16string&, const std::u16string&) {}

bool SetupDlg::NeedRestartForExitCode(std::uint32_t) { return false; }

void SetupDlg::WriteUninstallEntry() {}

bool SetupDlg::CreateShortcutLink(const ShortcutLink& link) {
  WriteLog("Shortcut not made (no shortcut support yet): %s\n", LogSafe(link.name).c_str());
  return false;
}

void SetupDlg::DeleteShortcutLink(const std::u16string&, ShortcutKind) {}
