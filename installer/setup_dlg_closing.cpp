// Closing: every way out ends in WM_CLOSE and OnClose, which asks where an install could be
// lost, hides the window, stops the drawing, lets the exit report run to its end and ends the
// dialog. The token check runs once after the start.
#include <dirent.h>

#include <utility>

#include "foundation/log.h"
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/path_checks.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_globals.h"
#include "platform/file_stream.h"
#include "platform/thread.h"
#include "platform/window/window.h"
#include "stats/setup_stats.h"
#include "stats/stats_settings.h"
#include "ui/lang.h"
#include "ui/skin_message_box.h"

namespace {

constexpr std::uint32_t kTokenToolWaitMs = 2000;

bool HasExeSuffix(const std::string& name) {
  if (name.size() < 4) return false;
  std::string suffix = name.substr(name.size() - 4);
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".exe";
}

// For diagnosis when the token tool is missing: the folder's program files, each followed by
// "|", or why there is no list.
void LogProgramFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    WriteLog("get install file list not fail\n");
    return;
  }
  std::string list;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !HasExeSuffix(name)) continue;
    list += name + "|";
  }
  closedir(dir);
  if (list.empty()) {
    WriteLog("empty\n");
  } else {
    WriteLog("%s\n", LogSafe(list).c_str());
  }
}

}  // namespace

bool SetupDlg::AsksBeforeClosing() const {
  const SetupPage page = m_ePage;
  return m_bInstallerMode && !InstallOptions::IsSilent() && page != E_Page_Finish &&
         page != E_Page_DownloadError;
}

int SetupDlg::OnClose() {
  if (m_bCloseAsked.exchange(true)) {
    // A WM_CLOSE while the question is open: the road closing by itself (it has left the pages
    // that ask) is held with its reason and carried out when the question ends; another
    // request to close is the one the question answers.
    if (m_bAskingToClose && !AsksBeforeClosing()) {
      m_bRoadCloseHeld = true;
      m_strHeldCloseReason = GetCloseReason();
    }
    return 0;
  }
  if (AsksBeforeClosing()) {
    m_bAskingToClose = true;
    const int answer =
        ShowSkinConfirmBox(m_hWnd, CfgGetProductNameW(), GetLangString(E_Lang_ConfirmCancelInstall),
                           GetLangString(E_Lang_Yes), GetLangString(E_Lang_No));
    m_bAskingToClose = false;
    const bool held = std::exchange(m_bRoadCloseHeld, false);
    if (held) SetCloseReason(m_strHeldCloseReason);
    if (answer != kBoxIdButton1 && !held) {
      SetCloseReason("");
      m_bCloseAsked = false;
      return 0;
    }
  }
  ShootClosingPage();
  platform::ShowWindow(m_hWnd, SW_HIDE);
  StopDrawing();
  m_bExitReportDone = false;
  m_exitReportThread = platform::Thread::Start([this] { ExitReportThreadProc(this); });
  if (!m_exitReportThread) m_bExitReportDone = true;
  {
    // The window is hidden; the dialog's thread waits here for the report to end.
    std::unique_lock lock(m_mxWake);
    m_cvWake.wait(lock, [this] { return m_bExitReportDone.load(); });
  }
  if (!m_bInstallerMode && m_bStoreInstall) RemoveStoreInstallData();
  platform::EndDialog(m_hWnd, 0);
  return 0;
}

void SetupDlg::CloseWithReason(const std::string& reason) {
  SetCloseReason(reason);
  platform::SendMessage(m_hWnd, WM_CLOSE, 0, 0);
}

void SetupDlg::OnBtnClose() {
  if (!m_bInstallerMode && m_ePage == E_Page_UninstallDone && !m_bStoreInstall) {
    const std::string url = CfgGetUninstallFeedbackUrl();
    if (!url.empty()) {
      g_webPageShellResult = OpenWebPage(ClickedPageUrl(url, false) + "&v=" +
                                         m_packageInfo.GetText(PackageInfoBlock::Text::Version));
    }
  }
  SetCloseReason("botton");
  platform::SendMessage(m_hWnd, WM_CLOSE, 0, 0);
}

int SetupDlg::DoExitReport() {
  m_bExitReportDone = false;
  {
    // The token check's own bound (the statistics' 60 steps of 500 ms); it wakes this wait.
    const StatsTimings timings = GetStatsTimings();
    const auto bound = std::chrono::milliseconds(static_cast<std::int64_t>(timings.tokenWaitSteps) *
                                                 timings.tokenWaitStepMs);
    std::unique_lock lock(m_mxWake);
    m_cvWake.wait_for(lock, bound, [this] { return m_bTokenCheckDone.load(); });
  }
  if (m_pStats) {
    ExitReportInfo info;
    info.bAutoInstall = g_autoInstallStarted;
    if (g_autoRunApp) g_finishClicked = false;
    info.bRunApp = g_finishClicked;
    info.bChangeInstallPath = g_installPathChanged;
    info.bAddPlan = g_joinPlanBoxState;
    info.bCreateDesktop = g_desktopBoxState;
    info.bAutoRunApp = g_autoRunApp;
    info.nShellExecReturn = g_webPageShellResult;
    info.bLaunchTried = m_bLaunchTried;
    info.bUacRetryChosen = m_bUacRetryChosen;
    info.bInstallerStarted = m_bInstallerStarted;
    info.bShellExecReturned = m_bShellExecReturned;
    info.bUacRefused = m_bUacRefused;
    const std::string reason = GetCloseReason();
    info.strCloseWay = reason.empty() ? "other" : reason;
    // The statistics' delivery rule: at most 10 tries, 500 ms apart, all within its deadline,
    // so the hidden setup never waits on a service longer than that.
    m_pStats->DeliverExitReport(info);
  }
  m_bExitReportDone = true;
  Wake();
  return 0;
}

int SetupDlg::RunTokenCheck() {
  // Its own copy of the folder: the user may browse to another one meanwhile.
  const std::u16string path = InstallPath();
  std::string folder = platform::NativePath(path);  // empty for a path that names no folder
  if (folder.empty()) {
    CheckUserToken("");  // nothing to read, but the statistics must not wait for it
    return 0;
  }
  m_bTokenCheckDone = false;
  if (!folder.ends_with('/')) folder += '/';
  const std::u16string tool = StringToWString(folder) + u"devcon.exe";
  if (!IsFilePath(tool)) {
    WriteLog("TokenChecker not found,wait 2 s\n");
    Pause(kTokenToolWaitMs);
  }
  if (!IsFilePath(tool)) {
    WriteLog("TokenChecker not found,%s\n", LogSafe(folder).c_str());
    LogProgramFiles(folder);
  }
  CheckUserToken(folder);
  m_bTokenCheckDone = true;
  Wake();
  return 0;
}
