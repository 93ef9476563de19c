// The dialog's own setup data block, filled from the product configuration, and the names under
// which the product is registered and shown.
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"

void SetupDlg::FillPackageInfoFromConfig() {
  m_packageInfo.Init();
  m_packageInfo.SetX64(IsX64Package());
  // A text longer than its field is cut to it (at a whole character).
  using Text = PackageInfoBlock::Text;
  m_packageInfo.SetText(Text::ProgramFolder, CfgGetInstallDirName());
  m_packageInfo.SetText(Text::ProductName, CfgGetProductName());
  m_packageInfo.SetText(Text::ProductName2, CfgGetProductName());
  m_packageInfo.SetText(Text::Version, GetSetupFileVersion());
  m_packageInfo.SetText(Text::Copyright, GetCopyrightText());
}

std::string SetupDlg::MakeRegistryKeyName(const std::string& name) {
  return GetPlatformCode() == 2 && IsX64() ? name + " (x64)" : name;
}

std::string SetupDlg::MakeDisplayName(const std::string& name) {
  return GetPlatformCode() == 2 && IsX64() ? name + " (x64)" : name;
}

std::string SetupDlg::GetPackageProductName() {
  return m_packageInfo.GetText(PackageInfoBlock::Text::ProductName);
}

std::string SetupDlg::UninstallKeyName() {
  const std::string configured = CfgGetUninstallKeyName();
  return configured.empty() ? MakeRegistryKeyName(GetPackageProductName())
                            : configured + (IsX64() ? " (x64)" : "");
}

std::u16string SetupDlg::PackageMainExeName() const {
  return IsX64() ? CfgGetMainExe64NameW() : CfgGetMainExeNameW();
}
