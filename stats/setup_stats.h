// SetupStats: the statistics of one run of the online setup. The dialog makes it while it
// initialises and keeps it for the run; the installer's code tells it each step, and two worker
// threads of the dialog send the start report and, at closing, the exit report through it.
//
// Threads: the event calls (OnInstallBegin ... OnInstallerEnd, SetDownloadProgress) may come
// from any thread and return at once. The senders block their thread for the network; their
// Deliver forms apply the one delivery rule of report_delivery.h and are what the dialog's
// threads run. Every member is guarded by the base's lock, which is never held across a
// request or a wait. Second stamps are tick-count stamps (milliseconds, 32 bits); durations
// are their differences (report_document.h).
//
// Files by role: setup_stats.cpp (events, result, senders), setup_stats_records.cpp (the exit
// and crash records); the start record is the base's (stats_reporter.cpp), keys stats_keys.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/stats_reporter.h"

class SetupStats : public StatsReporter {
 public:
  // `url`: the statistics endpoint (CfgGetStatsUrl). UI thread.
  SetupStats(const std::string& url, StatsInitInfo info);
  ~SetupStats() = default;

  // One attempt of the start report: waits for the token check (at most
  // tokenWaitSteps x tokenWaitStepMs), fetches the profile and posts.
  bool SendStartReport();
  // The start report under the delivery rule: the body of the start-report thread.
  bool DeliverStartReport();

  void OnInstallBegin();
  void OnDownloadStart();
  // From the progress page's painting; percent, bytes per second, average bytes per second.
  void SetDownloadProgress(std::int32_t percent, std::int32_t speed, std::int32_t averageSpeed, bool backupCdnUsed);
  // After the downloader stopped (MakeDownloadResultInfo gives the record).
  void OnDownloadEnd(DownloadResultInfo result);
  // Right before the elevated start of the child installer.
  void OnInstallerStart();
  void OnInstallerEnd(bool success, std::int32_t errorCode, std::string errorText, bool thankYouShown);

  // One attempt of the exit report (the zipped logs go along when it is due).
  bool SendExitReport(ExitReportInfo info);
  // The exit report under the delivery rule: the body of the exit-report thread. Returns
  // within about StatsTimings::reportDeadlineMs whatever the services do.
  bool DeliverExitReport(const ExitReportInfo& info);

  // A crash report with a dump file; false at once for an empty URL. Blocks for the posts.
  bool SendCrashReport(const std::string& url, const std::string& runId, const std::string& dumpPath,
                       const std::string& id);
  // "cancel", "donwload_cancel", "success", "uac_cancel", "install_cancel", "install_fail" or
  // "downLoad_fail"; stamps the end of a download or installer that was cut off.
  std::string GetResultText();

 private:
  bool StartAttempt(const ReportBudget& budget);
  bool ExitAttempt(const ExitReportInfo& info, const ReportBudget& budget);
  std::string ResultTextLocked();
  CJsonObject ExitRecord(const ExitReportInfo& info, const std::string& result);
  CJsonObject CrashRecord(const std::string& runId, const std::string& id);

  // The run's record, profile text and extra fields live in the base.
  std::string m_strUrl;
  std::string m_strLastFailLink;
  std::string m_strRepairLink;
  std::string m_strDownloadError;
  std::string m_strInstallError;
  std::int32_t m_nInstallErrorCode = 0;
  std::int32_t m_nDownloadErrorCode = 0;
  std::int32_t m_nCurlError = 0;
  bool m_bBackupCdnUsed = false;
  bool m_bThankYouShown = false;
  bool m_bDownloadOk = false;
  bool m_bInstallerOk = false;
  bool m_bInstallBegun = false;
  bool m_bInstallerRunning = false;
  bool m_bUacCancel = false;
  bool m_bDownloadFinished = false;
  bool m_bDownloadStarted = false;  // ours: a package install has no download phase
  std::int32_t m_nPercent = 0;
  std::int32_t m_nSpeed = 0;
  std::int32_t m_nAverageSpeed = 0;
  std::uint32_t m_tStartReport = 0;
  std::uint32_t m_tExitReport = 0;
  std::uint32_t m_tDownloadStart = 0;
  std::uint32_t m_tDownloadEnd = 0;
  std::uint32_t m_tInstallerStart = 0;
  std::uint32_t m_tInstallerEnd = 0;
  bool m_bRepairUsedBackup = false;
  bool m_bFailUsedBackup = false;
  bool m_bTimeoutUsedBackup = false;
  bool m_bSplitUsedBackup = false;
  std::vector<MirrorStat> m_vecAllMirrors;
  std::vector<MirrorStat> m_vecUsedMirrors;
  double m_dBackupCdnKB = 0;
};
