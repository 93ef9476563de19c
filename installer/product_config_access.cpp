/*
 * Turns calls on the shared configuration object into plain functions for the rest of the setup. A
 * typical accessor goes through Config, calls one virtual operation and passes the result on,
 * widened or split where the caller needs that. The few decisions, such as package bitness and the
 * OS mask, sit in productconfig functions that take their inputs as arguments and so give the same
 * answer without the object. Some values are constants written here and ignore the configuration.
 */
#include "installer/product_config_access.h"

#include "foundation/paths.h"
#include "foundation/text_convert.h"
#include "platform/host_profile.h"

namespace {

// The dereference relies on GetProductConfig refilling an empty pointer before it returns.
IProductConfig& Config() { return *GetProductConfig(); }

// The text is widened first and split afterwards, so the list entries are already UTF-16.
std::vector<std::u16string> SplitList(const std::string& list) {
  return SplitWString(StringToWString(list), u",");
}

}  // namespace

namespace productconfig {

std::string DataSubDirOf(const std::string& brand, const std::string& dataDir) {
  // An empty brand skips the join, so the result is just the data folder with no empty first part.
  return brand.empty() ? dataDir : PathJoinA(brand, dataDir);
}

// Type 17 follows the operating system, type 16 is x64 on any system, and other types are not x64.
// This product returns 17, so the same setup answers true on a 64-bit system and false on a 32-bit
// one.
bool IsX64PackageOf(int platformType, bool is64BitOs) {
  if (platformType == 17) return is64BitOs;
  return platformType == 16;
}

// Unlike IsX64PackageOf this ignores the operating system: type 17 gives 2 on 32-bit and 64-bit
// machines alike.
int PlatformCodeOf(int platformType) {
  if (platformType == 17) return 2;
  return platformType == 16 ? 1 : 0;
}

// 255 passes whole; any other mask loses bit 7 and everything above it, so 254 becomes 126 and 128
// becomes 0.
int SupportedOsMaskOf(int mask) { return mask == 255 ? 255 : mask & 0x7F; }

}  // namespace productconfig

std::string CfgGetProductName() { return Config().GetProductName(); }
std::u16string CfgGetProductNameW() { return StringToWString(CfgGetProductName()); }
// Empty for this product, because neither the product nor the brand class overrides the default.
std::string CfgGetUninstallKeyName() { return Config().GetUninstallKeyName(); }
std::string CfgGetPreviousProductName() { return Config().GetPreviousProductName(); }
std::string CfgGetProductId() { return Config().GetProductId(); }

std::string CfgGetDataSubDir() {
  return productconfig::DataSubDirOf(Config().GetBrandName(), Config().GetDataDirName());
}
std::u16string CfgGetDataSubDirW() { return StringToWString(CfgGetDataSubDir()); }

// The product class returns its product name here, so renaming the product also renames the
// install folder; the data folder has a name of its own.
std::string CfgGetInstallDirName() { return Config().GetInstallDirName(); }
std::u16string CfgGetInstallDirNameW() { return StringToWString(CfgGetInstallDirName()); }
std::string CfgGetBrandName() { return Config().GetBrandName(); }
std::u16string CfgGetBrandNameW() { return StringToWString(CfgGetBrandName()); }
// The default forwards to GetProductName by a virtual call, so this product gives "Pelmor 12"
// without an override.
std::string CfgGetStoreProductName() { return Config().GetStoreProductName(); }
std::u16string CfgGetStoreProductNameW() { return StringToWString(CfgGetStoreProductName()); }

std::string GetSetupFileVersion() { return "1.0.0.0"; }
// The publisher's name is written out again here, apart from GetPublisher, so a change has to
// reach both.
std::string GetCopyrightText() { return "Copyright (C) 2026 Pelmor Software Inc. All rights reserved."; }
std::string CfgGetPublisher() { return Config().GetPublisher(); }

bool IsX64Package() {
  return productconfig::IsX64PackageOf(Config().GetPlatformType(), platform::HostIs64Bit());
}

std::string CfgGetStatsUrl() { return Config().GetStatsUrl(); }
int GetMainExeWaitSeconds() { return 180; }
std::string CfgGetMainExeName() { return Config().GetMainExeName(); }
std::u16string CfgGetMainExeNameW() { return StringToWString(CfgGetMainExeName()); }
std::string CfgGetMainExe64Name() { return Config().GetMainExe64Name(); }
std::u16string CfgGetMainExe64NameW() { return StringToWString(CfgGetMainExe64Name()); }
int GetPlatformCode() { return productconfig::PlatformCodeOf(Config().GetPlatformType()); }
int CfgGetSupportedOsMask() { return productconfig::SupportedOsMaskOf(Config().GetSupportedOsMask()); }

// The flag only picks between two addresses; choosing the 32-bit or x64 accessor is left to the
// caller.
std::string CfgGetThankYouUrl(bool downloadMode) {
  return downloadMode ? Config().GetThankYouUrlDownloadMode() : Config().GetThankYouUrl();
}
std::string CfgGetThankYouUrl64(bool downloadMode) {
  return downloadMode ? Config().GetThankYouUrlDownloadMode64() : Config().GetThankYouUrl64();
}
// A product that does not override the update pages gets an empty string here.
std::string CfgGetUpdateThankYouUrl(bool downloadMode) {
  return downloadMode ? Config().GetUpdateThankYouUrlDownloadMode() : Config().GetUpdateThankYouUrl();
}
std::string CfgGetUpdateThankYouUrl64(bool downloadMode) {
  return downloadMode ? Config().GetUpdateThankYouUrlDownloadMode64() : Config().GetUpdateThankYouUrl64();
}

std::string CfgGetHomePageUrl() { return Config().GetHomePageUrl(); }
std::string CfgGetLicenseUrl() { return Config().GetLicenseUrl(); }
std::string CfgGetUserExperienceUrl() { return Config().GetUserExperienceUrl(); }
std::string CfgGetOutOfDateUrl() { return Config().GetOutOfDateUrl(); }
std::string CfgGetOutOfDateUrl64() { return Config().GetOutOfDateUrl64(); }
std::u16string CfgGetWebHostW() { return StringToWString(Config().GetWebHost()); }
std::string CfgGetMakerDomain() { return Config().GetMakerDomain(); }
// The caller passes the bitness, and IsX64Package is not consulted: for this product true gives
// "58" and false "57".
std::string CfgGetAppId(bool x64) { return x64 ? Config().GetAppId64() : Config().GetAppId(); }
std::vector<std::u16string> CfgGetProcessList() { return SplitList(Config().GetProcessList()); }
std::vector<std::u16string> CfgGetExtraFileList() { return SplitList(Config().GetExtraFileList()); }
SkinColors CfgGetSkinColors() { return Config().GetSkinColors(); }
TextColors CfgGetTextColors() { return Config().GetTextColors(); }
bool IsProductNameInVersionText() { return false; }
std::string CfgGetUninstallFeedbackUrl() { return Config().GetUninstallFeedbackUrl(); }
// SetupDlg::SetPage asks this before it switches the uninstall panels, so with false those panels
// are left as they are.
bool CfgHasUninstallSurvey() { return Config().HasUninstallSurvey(); }
std::vector<SurveyReason> CfgGetSurveyReasons() { return Config().GetSurveyReasons(); }
std::vector<RecommendedProduct> CfgGetRecommendedProducts() { return Config().GetRecommendedProducts(); }
