// The "install" records of the online setup's reports, keys in the services' order.
#include <vector>

#include "foundation/system_info.h"
#include "stats/report_document.h"
#include "stats/setup_stats.h"
#include "stats/stats_keys.h"
#include "stats/stats_settings.h"

CJsonObject SetupStats::ExitRecord(const ExitReportInfo& info, const std::string& result) {
  std::lock_guard guard(m_lock);
  const std::int32_t downloadSeconds = SecondsBetween(m_tDownloadStart, m_tDownloadEnd);
  const std::int32_t installSeconds = SecondsBetween(m_tInstallerStart, m_tInstallerEnd);
  const std::int32_t runSeconds = SecondsBetween(m_tStartReport, m_tExitReport);
  CJsonObject record;
  record.Add(statskeys::kDataVersion, kReportDataVersion);
  record.Add(statskeys::kUuid, m_strUuid);
  record.Add(statskeys::kOption, m_strOption);
  record.Add(statskeys::kSource, m_strSource);
  record.Add(statskeys::kSystemLanguage, m_strSystemLanguage);
  record.Add(statskeys::kSystemType, m_bX64System ? "x64" : "x86");
  record.Add(statskeys::kInstallStatus, result);
  record.Add(statskeys::kLocaltime, LocalTimeText(StatsLocalTime()));
  record.Add(statskeys::kAmazonDownload, FlagText(m_bBackupCdnUsed));
  record.Add(statskeys::kShowThankyou, FlagText(m_bThankYouShown));
  record.Add(statskeys::kDownloadLastError, m_strDownloadError);
  record.Add(statskeys::kInstallLastError, m_strInstallError);
  record.Add(statskeys::kDownloadSecond, downloadSeconds);
  record.Add(statskeys::kDownloadTimeString, DurationText(downloadSeconds));
  record.Add(statskeys::kInstallSecond, installSeconds);
  record.Add(statskeys::kInstallTimeString, DurationText(installSeconds));
  record.Add(statskeys::kAppRunSecond, runSeconds);
  record.Add(statskeys::kAppRuntimeString, DurationText(runSeconds));
  record.Add(statskeys::kProgressRate, m_nPercent);
  record.Add(statskeys::kSpeedString, SizeText(m_nSpeed));
  record.Add(statskeys::kAverageSpeedString, SizeText(m_nAverageSpeed));
  record.Add(statskeys::kSpeed, m_nSpeed);
  record.Add(statskeys::kAverageSpeed, m_nAverageSpeed);
  record.Add(statskeys::kAutoInstall, FlagText(info.bAutoInstall));
  record.Add(statskeys::kRunApp, FlagText(info.bRunApp));
  record.Add(statskeys::kAutoRunApp, FlagText(info.bAutoRunApp));
  if (info.bLaunchTried) {
    record.Add(statskeys::kUacContine, FlagText(info.bInstallerStarted));
    record.Add(statskeys::kUacShow, FlagText(info.bShellExecReturned));
    record.Add(statskeys::kUacDlgContine, FlagText(info.bUacRetryChosen));
    record.Add(statskeys::kUacDlgShow, FlagText(info.bUacRefused));
  }
  if (info.nShellExecReturn != -1) record.Add(statskeys::kShellexeReturn, info.nShellExecReturn);
  record.Add(statskeys::kSilent, FlagText(m_bSilent));
  record.Add(statskeys::kUseCookiesToken, FlagText(m_bTokenMissing));
  if (m_bTokenMissing) record.Add(statskeys::kUseCookiesTokenError, m_nCookieTokenResult);
  record.Add(statskeys::kHasPelmorCookie, FlagText(m_nCookieFlags & 1));
  record.Add(statskeys::kHasVantoroCookie, FlagText(m_nCookieFlags & 2));
  record.Add(statskeys::kChangeInstallPath, FlagText(info.bChangeInstallPath));
  record.Add(statskeys::kAddPlan, FlagText(info.bAddPlan));
  record.Add(statskeys::kCreateDesktop, FlagText(info.bCreateDesktop));
  record.Add(statskeys::kDownloadAmazomSizeKb, static_cast<std::int64_t>(m_dBackupCdnKB));
  record.Add(statskeys::kVersion, m_strVersion);
  record.Add(statskeys::kRepairUseAmazom, FlagText(m_bRepairUsedBackup));
  record.Add(statskeys::kFailUseAmazom, FlagText(m_bFailUsedBackup));
  record.Add(statskeys::kTimeoutUseAmazom, FlagText(m_bTimeoutUsedBackup));
  record.Add(statskeys::kSuccessUseAmazom, FlagText(m_bSplitUsedBackup));
  record.Add(statskeys::kRepairLink, m_strRepairLink);
  record.Add(statskeys::kCloseWay, info.strCloseWay);
  if (result == "downLoad_fail") {
    record.Add(statskeys::kCurlError, m_nCurlError);
    record.Add(statskeys::kLastFailLink, m_strLastFailLink);
    record.Add(statskeys::kDetailFailureReason, std::to_string(m_nDownloadErrorCode) + " - " + m_strDownloadError);
  } else if (result == "install_fail") {
    record.Add(statskeys::kDetailFailureReason, std::to_string(m_nInstallErrorCode) + " - " + m_strInstallError);
  }
  for (const auto& [mirrors, used] : {std::pair{&m_vecAllMirrors, false}, std::pair{&m_vecUsedMirrors, true}}) {
    if (mirrors->empty()) continue;
    CJsonObject list;
    for (const MirrorStat& mirror : *mirrors) list.Add(MirrorObject(mirror, used));
    record.Add(used ? "used_url_info" : "all_url_info", list);
    record.Add(used ? "used_url_info_str" : "all_url_info_str", MirrorsText(*mirrors, used));
  }
  AddExtraFields(record);
  return record;
}

CJsonObject SetupStats::CrashRecord(const std::string& runId, const std::string& id) {
  std::vector<std::string> macs;
  GetMacAddressList(macs);
  std::lock_guard guard(m_lock);
  CJsonObject record;
  record.Add(statskeys::kDataVersion, kReportDataVersion);
  record.Add(statskeys::kMachineId, macs.empty() ? std::string() : macs.front());
  record.Add(statskeys::kLanguage, m_strLanguageCode);
  record.Add(statskeys::kUuid, runId.empty() ? std::string("0000") : runId);
  record.Add(statskeys::kId, id);
  record.Add(statskeys::kInstallStatus, "crash");
  return record;
}
