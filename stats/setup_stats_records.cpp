// The "install" records of the online setup's reports, keys in the services' order.
#include <vector>

#include "foundation/system_info.h"
#include "stats/report_document.h"
#include "stats/setup_stats.h"
#include "stats/stats_settings.h"

CJsonObject SetupStats::ExitRecord(const ExitReportInfo& info, const std::string& result) {
  std::lock_guard guard(m_lock);
  const std::int32_t downloadSeconds = SecondsBetween(m_tDownloadStart, m_tDownloadEnd);
  const std::int32_t installSeconds = SecondsBetween(m_tInstallerStart, m_tInstallerEnd);
  const std::int32_t runSeconds = SecondsBetween(m_tStartReport, m_tExitReport);
  CJsonObject record;
  record.Add("data_version", kReportDataVersion);
  record.Add("uuid", m_strUuid);
  record.Add("option", m_strOption);
  record.Add("source", m_strSource);
  record.Add("system_language", m_strSystemLanguage);
  record.Add("system_type", m_bX64System ? "x64" : "x86");
  record.Add("install_status", result);
  record.Add("localtime", LocalTimeText(StatsLocalTime()));
  record.Add("amazon_download", FlagText(m_bBackupCdnUsed));
  record.Add("show_thankyou", FlagText(m_bThankYouShown));
  record.Add("download_last_error", m_strDownloadError);
  record.Add("install_last_error", m_strInstallError);
  record.Add("download_second", downloadSeconds);
  record.Add("download_time_string", DurationText(downloadSeconds));
  record.Add("install_second", installSeconds);
  record.Add("install_time_string", DurationText(installSeconds));
  record.Add("app_run_second", runSeconds);
  record.Add("app_runtime_string", DurationText(runSeconds));
  record.Add("progress_rate", m_nPercent);
  record.Add("speed_string", SizeText(m_nSpeed));
  record.Add("average_speed_string", SizeText(m_nAverageSpeed));
  record.Add("speed", m_nSpeed);
  record.Add("average_speed", m_nAverageSpeed);
  record.Add("auto_install", FlagText(info.bAutoInstall));
  record.Add("run_app", FlagText(info.bRunApp));
  record.Add("auto_run_app", FlagText(info.bAutoRunApp));
  if (info.bLaunchTried) {
    record.Add("uac_contine", FlagText(info.bInstallerStarted));
    record.Add("uac_show", FlagText(info.bShellExecReturned));
    record.Add("uac_dlg_contine", FlagText(info.bUacRetryChosen));
    record.Add("uac_dlg_show", FlagText(info.bUacRefused));
  }
  if (info.nShellExecReturn != -1) record.Add("shellexe_return", info.nShellExecReturn);
  record.Add("silent", FlagText(m_bSilent));
  record.Add("use_cookies_token", FlagText(m_bTokenMissing));
  if (m_bTokenMissing) record.Add("use_cookies_token_error", m_nCookieTokenResult);
  record.Add("has_pelmor_cookie", FlagText(m_nCookieFlags & 1));
  record.Add("has_vantoro_cookie", FlagText(m_nCookieFlags & 2));
  record.Add("change_install_path", FlagText(info.bChangeInstallPath));
  record.Add("add_plan", FlagText(info.bAddPlan));
  record.Add("create_desktop", FlagText(info.bCreateDesktop));
  record.Add("download_amazom_size_kb", static_cast<std::int64_t>(m_dBackupCdnKB));
  record.Add("version", m_strVersion);
  record.Add("repair_use_amazom", FlagText(m_bRepairUsedBackup));
  record.Add("fail_use_amazom", FlagText(m_bFailUsedBackup));
  record.Add("timeout_use_amazom", FlagText(m_bTimeoutUsedBackup));
  record.Add("success_use_amazom", FlagText(m_bSplitUsedBackup));
  record.Add("repair_link", m_strRepairLink);
  record.Add("close_way", info.strCloseWay);
  if (result == "downLoad_fail") {
    record.Add("curl_error", m_nCurlError);
    record.Add("last_fail_link", m_strLastFailLink);
    record.Add("detail_failure_reason", std::to_string(m_nDownloadErrorCode) + " - " + m_strDownloadError);
  } else if (result == "install_fail") {
    record.Add("detail_failure_reason", std::to_string(m_nInstallErrorCode) + " - " + m_strInstallError);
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
  record.Add("data_version", kReportDataVersion);
  record.Add("machine_id", macs.empty() ? std::string() : macs.front());
  record.Add("language", m_strLanguageCode);
  record.Add("uuid", runId.empty() ? std::string("0000") : runId);
  record.Add("id", id);
  record.Add("install_status", "crash");
  return record;
}
