// The accessors through which the setup reads its product configuration: each fetches the
// process-wide object, calls one operation and returns a copy (wide forms convert from the
// ANSI code page; list forms split at ",").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installer/product_config.h"

std::string CfgGetProductName();
std::u16string CfgGetProductNameW();
std::string CfgGetUninstallKeyName();
std::string CfgGetPreviousProductName();
std::string CfgGetProductId();
// The brand folder and the product's data folder ("Pelmor/Pelmor12"); the data folder alone
// when the brand is empty.
std::string CfgGetDataSubDir();
std::u16string CfgGetDataSubDirW();
std::string CfgGetInstallDirName();
std::u16string CfgGetInstallDirNameW();
std::string CfgGetBrandName();
std::u16string CfgGetBrandNameW();
std::string CfgGetStoreProductName();
std::u16string CfgGetStoreProductNameW();
std::string GetSetupFileVersion();
std::string GetCopyrightText();
std::string CfgGetPublisher();
bool IsX64Package();
std::string CfgGetStatsUrl();
int GetMainExeWaitSeconds();
std::string CfgGetMainExeName();
std::u16string CfgGetMainExeNameW();
std::string CfgGetMainExe64Name();
std::u16string CfgGetMainExe64NameW();
int GetPlatformCode();
int CfgGetSupportedOsMask();
std::string CfgGetThankYouUrl(bool downloadMode);
std::string CfgGetThankYouUrl64(bool downloadMode);
std::string CfgGetUpdateThankYouUrl(bool downloadMode);
std::string CfgGetUpdateThankYouUrl64(bool downloadMode);
std::string CfgGetHomePageUrl();
std::string CfgGetLicenseUrl();
std::string CfgGetUserExperienceUrl();
std::string CfgGetOutOfDateUrl();
std::string CfgGetOutOfDateUrl64();
std::u16string CfgGetWebHostW();
std::string CfgGetMakerDomain();
std::string CfgGetAppId(bool x64);
std::vector<std::u16string> CfgGetProcessList();
std::vector<std::u16string> CfgGetExtraFileList();
SkinColors CfgGetSkinColors();
TextColors CfgGetTextColors();
bool IsProductNameInVersionText();
std::string CfgGetUninstallFeedbackUrl();
bool CfgHasUninstallSurvey();
std::vector<SurveyReason> CfgGetSurveyReasons();
std::vector<RecommendedProduct> CfgGetRecommendedProducts();

namespace productconfig {

// The rules behind the accessors, apart from the process-wide object.
std::string DataSubDirOf(const std::string& brand, const std::string& dataDir);
bool IsX64PackageOf(int platformType, bool is64BitOs);
int PlatformCodeOf(int platformType);
int SupportedOsMaskOf(int mask);

}  // namespace productconfig
