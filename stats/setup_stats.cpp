#include "stats/setup_stats.h"

#include "platform/clock.h"
#include "stats/report_document.h"
#include "stats/stats_keys.h"

SetupStats::SetupStats(const std::string& url, StatsInitInfo info) {
  SetRun(info);
  std::lock_guard guard(m_lock);
  m_strUrl = url;
}

void SetupStats::OnInstallBegin() {
  std::lock_guard guard(m_lock);
  m_bInstallBegun = true;
}

void SetupStats::OnDownloadStart() {
  std::lock_guard guard(m_lock);
  m_bDownloadStarted = true;
  m_tDownloadStart = platform::GetTickCount();
  m_bDownloadFinished = false;
}

void SetupStats::SetDownloadProgress(std::int32_t percent, std::int32_t speed, std::int32_t averageSpeed,
                                     bool backupCdnUsed) {
  std::lock_guard guard(m_lock);
  m_nPercent = percent;
  m_nSpeed = speed;
  m_nAverageSpeed = averageSpeed;
  m_bBackupCdnUsed = backupCdnUsed;
}

void SetupStats::OnDownloadEnd(DownloadResultInfo result) {
  std::lock_guard guard(m_lock);
  m_tDownloadEnd = platform::GetTickCount();
  m_strDownloadError = std::move(result.strErrorName);
  m_bDownloadOk = result.bSuccess;
  m_nDownloadErrorCode = result.nErrorCode;
  m_nCurlError = result.nCurlResult;
  m_strLastFailLink = std::move(result.strFailedLink);
  m_strRepairLink = std::move(result.strRepairLink);
  m_vecAllMirrors = std::move(result.vecAllMirrors);
  m_vecUsedMirrors = std::move(result.vecUsedMirrors);
  m_dBackupCdnKB = result.dBackupCdnKB;
  m_bRepairUsedBackup = result.bRepairUsedBackup;
  m_bFailUsedBackup = result.bFailUsedBackup;
  m_bTimeoutUsedBackup = result.bTimeoutUsedBackup;
  m_bSplitUsedBackup = result.bSplitUsedBackup;
  m_bDownloadFinished = true;
}

void SetupStats::OnInstallerStart() {
  std::lock_guard guard(m_lock);
  const std::uint32_t now = platform::GetTickCount();
  // An install from a package downloads nothing: its download phase is an empty one that
  // succeeded, so the result follows the installer ("success", "install_fail", ...) instead
  // of saying the download was cut off.
  if (!m_bDownloadStarted) {
    m_tDownloadStart = m_tDownloadEnd = now;
    m_bDownloadOk = true;
    m_bDownloadFinished = true;
  }
  m_tInstallerStart = now;
  m_bInstallerRunning = true;
}

void SetupStats::OnInstallerEnd(bool success, std::int32_t errorCode, std::string errorText, bool thankYouShown) {
  std::lock_guard guard(m_lock);
  m_tInstallerEnd = platform::GetTickCount();
  m_strInstallError = std::move(errorText);
  m_bInstallerOk = success;
  m_nInstallErrorCode = errorCode;
  m_bThankYouShown = thankYouShown;
  m_bInstallerRunning = false;
}

std::string SetupStats::GetResultText() {
  std::lock_guard guard(m_lock);
  return ResultTextLocked();
}

std::string SetupStats::ResultTextLocked() {
  if (!m_bInstallBegun) return "cancel";
  if (!m_bDownloadFinished) {
    m_tDownloadEnd = platform::GetTickCount();
    return "donwload_cancel";
  }
  if (m_bInstallerOk) return "success";
  if (m_bInstallerRunning) {
    m_tInstallerEnd = platform::GetTickCount();
    return m_bUacCancel ? "uac_cancel" : "install_cancel";
  }
  return m_bDownloadOk ? "install_fail" : "downLoad_fail";
}

bool SetupStats::SendStartReport() { return StartAttempt(ReportBudget::Unbounded()); }
bool SetupStats::DeliverStartReport() {
  return DeliverReport([this](const ReportBudget& budget) { return StartAttempt(budget); });
}

bool SetupStats::StartAttempt(const ReportBudget& budget) {
  {
    std::lock_guard guard(m_lock);
    m_tStartReport = platform::GetTickCount();
  }
  const std::string profile = Profile(true, budget);
  const CJsonObject app = AppBlock("online", StartMode::Left);
  const CJsonObject record = StartRecord(SilentFlag::Sent, budget);
  const std::string json = AssembleReport(profile, BuildUserInfo(""), app, statskeys::kInstall, record);
  std::string url;
  {
    std::lock_guard guard(m_lock);
    url = m_strUrl;
  }
  return UploadReport(url, statskeys::kCommonSoftInstall, json, "", "", budget);
}

bool SetupStats::SendExitReport(ExitReportInfo info) { return ExitAttempt(info, ReportBudget::Unbounded()); }
bool SetupStats::DeliverExitReport(const ExitReportInfo& info) {
  return DeliverReport([this, &info](const ReportBudget& budget) { return ExitAttempt(info, budget); });
}

bool SetupStats::ExitAttempt(const ExitReportInfo& info, const ReportBudget& budget) {
  std::string result, url;
  {
    std::lock_guard guard(m_lock);
    if (info.bLaunchTried) m_bUacCancel = !info.bUacRetryChosen && !info.bInstallerStarted;
    result = ResultTextLocked();
    const std::uint32_t now = platform::GetTickCount();
    if (m_tDownloadEnd == 0) m_tDownloadEnd = now;
    m_tExitReport = now;
    url = m_strUrl;
  }
  const std::string profile = Profile(false, budget);
  const CJsonObject app = AppBlock("online", StartMode::Left);
  const CJsonObject record = ExitRecord(info, result);
  const std::string json = AssembleReport(profile, BuildUserInfo(""), app, statskeys::kInstall, record);
  const bool logsDue = result == "install_fail" || result == "downLoad_fail" || LogsDueBesidesResult();
  return UploadExitReport(url, json, result, logsDue, budget);
}

bool SetupStats::SendCrashReport(const std::string& url, const std::string& runId, const std::string& dumpPath,
                                 const std::string& id) {
  if (url.empty()) return false;
  const std::string profile = Profile(false, ReportBudget::Unbounded());
  const std::string json =
      AssembleReport(profile, BuildUserInfo(""), AppBlock("online", StartMode::Left), statskeys::kInstall,
                     CrashRecord(runId, id));
  return UploadReport(url, statskeys::kCommonSoftInstall, json, "crash", dumpPath);
}
