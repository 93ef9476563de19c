// The package road: installing from a package file instead of downloading (never taken by this
// product's settings). Until it is built, its operations do nothing; the two link operations
// the product's subclass uses already make and remove links.
#include "foundation/shortcuts.h"
#include "installer/setup_dlg.h"

namespace {

constexpr long kFail = static_cast<long>(0x80004005u);  // E_FAIL

}  // namespace

void SetupDlg::InstallFromPackage() {}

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
  const auto text = [](const std::u16string& s) { return s.empty() ? nullptr : s.c_str(); };
  return CreateShortcut(link.target.c_str(), link.workingFolder.c_str(), link.name.c_str(),
                        static_cast<unsigned>(link.kind), text(link.subFolder),
                        text(link.description), text(link.icon), text(link.arguments)) == S_OK;
}

void SetupDlg::DeleteShortcutLink(const std::u16string& fileName, ShortcutKind kind) {
  DeleteShortcut(static_cast<unsigned>(kind), fileName);
}
