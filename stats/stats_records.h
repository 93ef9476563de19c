// The plain records the installer hands to the statistics: what is known when the dialog opens,
// the outcome of the download with one entry per mirror, and the user's choices at closing.
// Strings are narrow, as the reports send them. The statistics keep copies, so a caller may
// drop or reuse its record right after a call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Filled once by the dialog while it initialises; handed by value to the statistics object.
struct StatsInitInfo {
  std::string strUuid;         // NewGuidString(): 32 upper-case hexadecimal digits
  std::string strProductId;    // CfgGetProductId()
  std::string strOption;       // the option of the setup's own file name
  std::string strSource;       // its install source
  std::string strVersion;      // the product version without dots ("12108")
  std::string strLogPath;      // full path of install.log
  std::string strMakerDomain;  // CfgGetMakerDomain()
  std::string strAppId;        // CfgGetAppId(x64 package)
  std::string strDisplayName;  // CfgGetProductName()
  std::string strInstallWay;   // "online" or "offline"
  bool bX64Package = false;
  bool bX64System = false;
  bool bSilent = false;
  std::string strInstallType;  // "new", "reinstall", "overwrite"; empty for the uninstaller
  // Ours: the three-letter code of the chosen UI language (GetLanguageCode() of ui/lang.h),
  // which the reports send as "language"; the statistics may not reach into ui/ themselves.
  std::string strLanguageCode;
};

// One mirror as the download saw it. Entries of DownloadResultInfo::vecAllMirrors fill the
// first eight fields; entries of vecUsedMirrors fill all ten.
struct MirrorStat {
  std::string strUrl;
  bool bValid = false;
  std::int32_t nPingTime = 0;  // milliseconds, 0 when no echo was sent
  std::string strHost;
  bool bNotFull = false;  // the mirror's fullness probe allows it
  bool bPingOk = false;
  std::int64_t llCfgSize = 0;       // bytes, from the manifest
  std::int64_t llWebSize = 0;       // bytes, from the HEAD request (-1 when none came)
  std::int64_t llDownloadedKB = 0;  // KB fetched from this mirror
  std::string strSwitchReasons;     // "timeOut,fail," ... of the backup switches of this host
};

// Built by the install worker after the downloader stopped (MakeDownloadResultInfo).
struct DownloadResultInfo {
  std::vector<MirrorStat> vecAllMirrors;
  std::vector<MirrorStat> vecUsedMirrors;
  double dBackupCdnKB = 0;
  bool bSuccess = false;  // final state 5
  std::int32_t nErrorCode = 0;
  std::string strErrorName;
  std::int32_t nCurlResult = 0;
  std::string strFailedLink;
  std::string strRepairLink;
  bool bRepairUsedBackup = false;   // a backup switch with reason "repair" was recorded
  bool bFailUsedBackup = false;     // ... "fail" for one of the used mirrors
  bool bTimeoutUsedBackup = false;  // ... "timeOut"
  bool bSplitUsedBackup = false;    // ... "success_new"
};

// Built by the exit-report thread from the dialog's flags; each attempt gets a fresh copy.
struct ExitReportInfo {
  bool bAutoInstall = false;
  bool bRunApp = false;
  bool bChangeInstallPath = false;
  bool bAddPlan = true;
  bool bCreateDesktop = true;
  bool bAutoRunApp = true;
  std::int32_t nShellExecReturn = -1;  // -1: no page was opened
  std::string strCloseWay;  // "silent", "restart", "auto_run_app", "botton" or "other"
  bool bLaunchTried = false;  // the four flags below are reported only when this is set
  bool bUacRetryChosen = false;
  bool bInstallerStarted = false;
  bool bShellExecReturned = false;
  bool bUacRefused = false;
};
