#include "stats/offline_setup_stats.h"

#include "platform/clock.h"
#include "stats/report_document.h"
#include "stats/stats_keys.h"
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

// Writes the same silent flag and shell result as SetChoices, so the later of the two calls
// decides them.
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

// The caller must hold m_lock, as GetResultText and Attempt do. A run that never began is "cancel"
// whatever the success flag says; one that began but has not ended still has the flag's initial
// false and reads "failed".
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
  const char* recordKey = installMode ? statskeys::kInstall : statskeys::kUninstall;
  const std::string json = AssembleReport(profile, BuildUserInfo(""), app, recordKey, record);
  if (!exitReport) return UploadReport(url, statskeys::kCommonSoftInstall, json, "", "", budget);
  const bool logsDue = (begun && !success) || LogsDueBesidesResult();
  return UploadExitReport(url, json, result, logsDue, budget);
}

CJsonObject OfflineSetupStats::ExitRecord(const std::string& result) {
  std::lock_guard guard(m_lock);
  CJsonObject record;
  record.Add(statskeys::kDataVersion, kReportDataVersion);
  record.Add(statskeys::kUuid, m_strUuid);
  record.Add(statskeys::kVersion, m_strVersion);
  record.Add(statskeys::kSystemLanguage, m_strSystemLanguage);
  record.Add(statskeys::kSystemType, m_bX64System ? "x64" : "x86");
  record.Add(statskeys::kLocaltime, LocalTimeText(StatsLocalTime()));
  record.Add(statskeys::kInstallStatus, result);
  record.Add(statskeys::kUseCookiesToken, FlagText(m_bTokenMissing));
  if (m_bTokenMissing) record.Add(statskeys::kUseCookiesTokenError, m_nCookieTokenResult);
  if (m_bInstallMode) {
    record.Add(statskeys::kHasPelmorCookie, FlagText(m_nCookieFlags & 1));
    record.Add(statskeys::kHasVantoroCookie, FlagText(m_nCookieFlags & 2));
    record.Add(statskeys::kOption, m_strOption);
    record.Add(statskeys::kSource, m_strSource);
    record.Add(statskeys::kAutoInstall, FlagText(m_bAutoInstall));
    record.Add(statskeys::kRunApp, FlagText(m_bRunApp));
    record.Add(statskeys::kSilent, FlagText(m_bSilent));
    if (m_nShellResult != -1) record.Add(statskeys::kShellexeReturn, m_nShellResult);
    if (!m_bSilent) record.Add(statskeys::kAutoRunApp, FlagText(m_bAutoRunApp));
    record.Add(statskeys::kChangeInstallPath, FlagText(m_bPathChanged));
    record.Add(statskeys::kAddPlan, FlagText(m_bAddPlan));
    record.Add(statskeys::kCreateDesktop, FlagText(m_bCreateDesktop));
    record.Add(statskeys::kShowThankyou, FlagText(m_bThankYouShown));
    if (result == "failed")
      record.Add(statskeys::kDetailFailureReason, std::to_string(m_nErrorCode) + " - " + m_strErrorText);
  } else {
    record.Add(statskeys::kSilent, FlagText(m_bSilent));
    record.Add(statskeys::kFullUninstall, FlagText(!m_bKeepConfig));
    if (m_nShellResult != -1) record.Add(statskeys::kShellexeReturn, m_nShellResult);
    if (!m_bSilent) {
      record.Add(statskeys::kUninstallReason, m_strUninstallReason);
      if (!m_strUninstallDetail.empty()) record.Add(statskeys::kUninstallDetailReason, m_strUninstallDetail);
    }
  }
  if (m_bBegun) {
    const std::int32_t seconds = SecondsBetween(m_tStart, m_tEnd);
    record.Add(statskeys::kInstallSecond, seconds);
    record.Add(statskeys::kInstallTimeString, DurationText(seconds));
  }
  record.Add(statskeys::kInstallLastError, m_strErrorText);
  AddExtraFields(record);
  return record;
}
