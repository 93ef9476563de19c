// OfflineSetupStats: the statistics of the two roads that download nothing, an install from a
// package that travels with the setup (install mode) and the uninstaller (uninstall mode). The
// twin of SetupStats: the same base, root, "app" block, upload and log zipping, with fewer
// events and the results "cancel", "success" and "failed". Threads as for SetupStats: the
// event calls return at once from any thread; the senders block theirs for the network.
#pragma once

#include <cstdint>
#include <string>

#include "stats/stats_reporter.h"

struct UninstallReportInfo {
  bool bKeepConfig = true;
  bool bSilent = false;
  std::string strUninstallReason;
  std::string strUninstallDetail;
  std::int32_t nShellResult = -1;
};

class OfflineSetupStats : public StatsReporter {
 public:
  OfflineSetupStats(const std::string& url, bool installMode, StatsInitInfo info);
  ~OfflineSetupStats() = default;

  void OnBegin();
  void OnEnd(bool success, std::int32_t errorCode, std::string errorText, bool thankYouShown);
  void SetChoices(bool addPlan, bool createDesktop, bool autoInstall, bool runApp, bool pathChanged, bool autoRunApp,
                  bool silent, std::int32_t shellResult);
  void SetUninstallInfo(const UninstallReportInfo& info);

  // One attempt each; the Deliver forms apply the delivery rule of report_delivery.h.
  bool SendStartReport();
  bool SendExitReport();
  bool DeliverStartReport();
  bool DeliverExitReport();
  std::string GetResultText();

 private:
  bool Attempt(bool exitReport, const ReportBudget& budget);
  std::string ResultTextLocked() const;
  CJsonObject ExitRecord(const std::string& result);

  // The run's record, profile text and extra fields live in the base.
  std::string m_strUrl;
  bool m_bInstallMode = true;
  bool m_bBegun = false;
  std::uint32_t m_tStart = 0, m_tEnd = 0;
  bool m_bSuccess = false;
  std::int32_t m_nErrorCode = 0;
  std::string m_strErrorText;
  bool m_bThankYouShown = false;
  bool m_bAddPlan = true, m_bCreateDesktop = true, m_bAutoInstall = true;
  bool m_bRunApp = false, m_bPathChanged = false, m_bAutoRunApp = true;
  bool m_bSilent = false;  // the choice SetChoices or SetUninstallInfo gives, not the run record's
  std::int32_t m_nShellResult = -1;
  bool m_bKeepConfig = true;
  std::string m_strUninstallReason, m_strUninstallDetail;
};
