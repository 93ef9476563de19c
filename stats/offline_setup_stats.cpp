#include "stats/offline_setup_stats.h"

#include "platform/clock.h"
#include "platform/host_profile.h"
#include "platform/locale.h"
#include "stats/report_document.h"
#include "stats/stats_settings.h"

OfflineSetupStats::OfflineSetupStats(const std::string& url, bool installMode, StatsInitInfo info) {
  SetIdentity(info);
  std::lock_guard guard(m_lock);
  m_strUrl = url;
  m_bInstallMode = installMode;
  m_strUuid = std::move(info.strUuid);
  m_strOption = std::move(info.strOption);
  m_strSource = std::move(info.strSource);
  m_strVersion = std::move(info.strVersion);
  m_strDisplayName = std::move(info.strDisplayName);
  m_strInstallType = std::move(info.strInstallType);
  m_strInstallWay = std::move(info.strInstallWay);
  m_bX64System = info.bX64System;
  m_strSystemLanguage =
      std::string(platform::EnglishLanguageName(platform::GetHostProfile().uiLanguage).substr(0, 31));
}

void OfflineSetupStats::OnBegin() {
  std::lock_guard guard(m_lock);
  m_bBegun = true;
  m_tStart = platform::GetTickCount();
}

void OfflineSetupStats::OnEnd(bool success, std::int32_t errorCode, std::string errorText, bool thankYouShown) {
  std::lock_guard guard(m_lock);
  m_tEnd = platform::GetTickCount();
  m_bSuccess = success;
  m_nErrorCode = errorCode;
  m_strErrorText = std::move(errorText);
  m_bThankYouShown = thankYouShown;
}

void OfflineSetupStats::SetChoices(bool addPlan, bool createDesktop, bool autoInstall, bool runApp, bool pathChanged,
                                   bool autoRunApp, bool silent, std::int32_t shellResult) {
  std::lock_guard guard(m_lock);
  m_bAddPlan = addPlan;
  m_bCreateDesktop = createDesktop;
  m_bAutoInstall = autoInstall;
  m_bRunApp = runApp;
  m_bPathChanged = pathChanged;
  m_bAutoRunApp = autoRunApp;
  m_bSilent = silent;
  m_nShellResult = shellResult;
}

void OfflineSetupStats::SetUninstallInfo(const UninstallReportInfo& info) {
  std::lock_guard guard(m_lock);
  m_bKeepConfig = info.bKeepConfig;
  m_bSilent = info.bSilent;
  m_strUninstallReason = info.strUninstallReason;
  m_strUninstallDetail = info.strUninstallDetail;
  m_nShellResult = info.nShellResult;
}

void OfflineSetupStats::AddExtraString(const std::string& key, const std::string& value) {
  std::lock_guard guard(m_lock);
  m_mapExtraString.emplace(key, value);
}

void OfflineSetupStats::AddExtraInt(const std::string& key, std::int32_t value) {
  std::lock_guard guard(m_lock);
  m_mapExtraInt.emplace(key, value);
}

std::string OfflineSetupStats::GetResultText() {
  std::lock_guard guard(m_lock);
  return ResultTextLocked();
}

std::string OfflineSetupStats::ResultTextLocked() const {
  if (!m_bBegun) return "cancel";
  return m_bSuccess ? "success" : "failed";
}

bool OfflineSetupStats::SendStartReport() { return Attempt(false, ReportBudget::Unbounded()); }
bool OfflineSetupStats::SendExitReport() { return Attempt(true, ReportBudget::Unbounded()); }
bool OfflineSetupStats::DeliverStartReport() {
  return DeliverReport([this](const ReportBudget& budget) { return Attempt(false, budget); });
}
bool OfflineSetupStats::DeliverExitReport() {
  return DeliverReport([this](const ReportBudget& budget) { return Attempt(true, budget); });
}

bool OfflineSetupStats::Attempt(bool exitReport, const ReportBudget& budget) {
  std::string profile, domain, appId, productId, version, displayName, installWay, url, result;
  bool x64 = false, installMode = true, begun = false, success = false;
  {
    std::lock_guard guard(m_lock);
    profile = m_strUserInfo;
    domain = m_strDomain;
    appId = m_strAppId;
    productId = m_strProductId;
    version = m_strVersion;
    displayName = m_strDisplayName;
    installWay = m_strInstallWay;
    url = m_strUrl;
    x64 = m_bX64Package;
    installMode = m_bInstallMode;
    begun = m_bBegun;
    success = m_bSuccess;
    result = ResultTextLocked();
  }
  // The start report fetches on every attempt, the exit report only when nothing came yet.
  if (!exitReport || profile.empty()) {
    profile = FetchUserInfo(domain, appId, productId, x64, budget);
    std::lock_guard guard(m_lock);
    m_strUserInfo = profile;
  }
  CJsonObject app = BuildAppInfo(productId, version, displayName, appId, x64);
  app.Add("install_way", "offline");
  app.Add("start_mode", installWay);
  const CJsonObject record = exitReport ? ExitRecord(result) : StartRecord(budget);
  const std::string json = AssembleReport(profile, BuildUserInfo(""), app, installMode ? "install" : "uninstall", record);
  if (!exitReport) return UploadReport(url, "common_soft_install", json, "", "", budget);
  const bool logsDue = (begun && !success) || LogsDueBesidesResult();
  return UploadExitReport(url, json, result, logsDue, budget);
}

CJsonObject OfflineSetupStats::StartRecord(const ReportBudget& budget) {
  CJsonObject record;
  {
    std::lock_guard guard(m_lock);
    record.Add("data_version", kReportDataVersion);
    record.Add("uuid", m_strUuid);
    record.Add("option", m_strOption);
    record.Add("source", m_strSource);
    record.Add("system_type", m_bX64System ? "x64" : "x86");
    record.Add("localtime", LocalTimeText(StatsLocalTime()));
    record.Add("install_status", "start");
    record.Add("install_type", m_strInstallType);
  }
  WaitForTokenCheck(budget);
  std::lock_guard guard(m_lock);
  record.Add("has_pelmor_cookie", FlagText(m_nCookieFlags & 1));
  record.Add("has_vantoro_cookie", FlagText(m_nCookieFlags & 2));
  return record;
}

CJsonObject OfflineSetupStats::ExitRecord(const std::string& result) {
  std::lock_guard guard(m_lock);
  CJsonObject record;
  record.Add("data_version", kReportDataVersion);
  record.Add("uuid", m_strUuid);
  record.Add("version", m_strVersion);
  record.Add("system_language", m_strSystemLanguage);
  record.Add("system_type", m_bX64System ? "x64" : "x86");
  record.Add("localtime", LocalTimeText(StatsLocalTime()));
  record.Add("install_status", result);
  record.Add("use_cookies_token", FlagText(m_bTokenMissing));
  if (m_bTokenMissing) record.Add("use_cookies_token_error", m_nCookieTokenResult);
  if (m_bInstallMode) {
    record.Add("has_pelmor_cookie", FlagText(m_nCookieFlags & 1));
    record.Add("has_vantoro_cookie", FlagText(m_nCookieFlags & 2));
    record.Add("option", m_strOption);
    record.Add("source", m_strSource);
    record.Add("auto_install", FlagText(m_bAutoInstall));
    record.Add("run_app", FlagText(m_bRunApp));
    record.Add("silent", FlagText(m_bSilent));
    if (m_nShellResult != -1) record.Add("shellexe_return", m_nShellResult);
    if (!m_bSilent) record.Add("auto_run_app", FlagText(m_bAutoRunApp));
    record.Add("change_install_path", FlagText(m_bPathChanged));
    record.Add("add_plan", FlagText(m_bAddPlan));
    record.Add("create_desktop", FlagText(m_bCreateDesktop));
    record.Add("show_thankyou", FlagText(m_bThankYouShown));
    if (result == "failed") record.Add("detail_failure_reason", std::to_string(m_nErrorCode) + " - " + m_strErrorText);
  } else {
    record.Add("silent", FlagText(m_bSilent));
    record.Add("full_uninstall", FlagText(!m_bKeepConfig));
    if (m_nShellResult != -1) record.Add("shellexe_return", m_nShellResult);
    if (!m_bSilent) {
      record.Add("uninstall_reason", m_strUninstallReason);
      if (!m_strUninstallDetail.empty()) record.Add("uninstall_detail_reason", m_strUninstallDetail);
    }
  }
  if (m_bBegun) {
    const std::int32_t seconds = SecondsBetween(m_tStart, m_tEnd);
    record.Add("install_second", seconds);
    record.Add("install_time_string", DurationText(seconds));
  }
  record.Add("install_last_error", m_strErrorText);
  for (const auto& [key, value] : m_mapExtraInt) record.Add(key, value);
  for (const auto& [key, value] : m_mapExtraString) record.Add(key, value);
  return record;
}
