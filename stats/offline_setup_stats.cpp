#include "stats/offline_setup_stats.h"

#include "platform/clock.h"
#include "stats/report_document.h"
#include "stats/stats_settings.h"

OfflineSetupStats::OfflineSetupStats(const std::string& url, bool installMode, StatsInitInfo info) {
  SetRun(info);
  std::lock_guard guard(m_lock);
  m_strUrl = url;
  m_bInstallMode = installMode;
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
  std::string url, result;
  bool installMode = true, begun = false, success = false;
  {
    std::lock_guard guard(m_lock);
    url = m_strUrl;
    installMode = m_bInstallMode;
    begun = m_bBegun;
    success = m_bSuccess;
    result = ResultTextLocked();
  }
  // The start report fetches on every attempt, the exit report only when nothing came yet.
  const std::string profile = Profile(!exitReport, budget);
  const CJsonObject app = AppBlock("offline", StartMode::Sent);
  const CJsonObject record = exitReport ? ExitRecord(result) : StartRecord(SilentFlag::Left, budget);
  const std::string json = AssembleReport(profile, BuildUserInfo(""), app, installMode ? "install" : "uninstall", record);
  if (!exitReport) return UploadReport(url, "common_soft_install", json, "", "", budget);
  const bool logsDue = (begun && !success) || LogsDueBesidesResult();
  return UploadExitReport(url, json, result, logsDue, budget);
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
  AddExtraFields(record);
  return record;
}
