// The uninstall road (never entered by this product, which always starts as the installer):
// from the Uninstall command to the result. The survey layout asks for confirmation, records
// the chosen reason, waits for the running product to be closed and counts down while the
// worker runs; the plain layout turns its welcome page into a progress view. The worker runs
// the product's main program with its uninstall switch, then removes the product's files, its
// links, its Uninstall entry and its data folders, and sends the uninstall report.
#include <algorithm>
#include <memory>

#include "foundation/folders.h"
#include "foundation/icon_cache.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/process.h"
#include "foundation/registry.h"
#include "foundation/shortcuts.h"
#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/path_checks.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_dlg_ctrls.h"
#include "installer/setup_globals.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/ini_file.h"
#include "platform/known_folders.h"
#include "platform/process_table.h"
#include "platform/thread.h"
#include "platform/utf.h"
#include "platform/window/window.h"
#include "stats/offline_setup_stats.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/progress_ctrl.h"
#include "ui/skin_message_box.h"
#include "ui/static_ctrl.h"
#include "ui/uninstall_message_box.h"

namespace {

// Upper bound on the log lines written for entries left in the install folder; the rest are
// reported as one count.
constexpr std::size_t kLeftoversLogged = 50;
constexpr std::uint32_t kProductRunningRecheckMs = 200;

// At most `limit` characters, never half of a surrogate pair.
std::u16string FirstCharacters(const std::u16string& text, std::size_t limit) {
  std::size_t end = 0;
  for (std::size_t count = 0; end < text.size() && count < limit; ++count) {
    // A high surrogate directly followed by a low one counts as one character and advances two
    // units; a lone surrogate advances one. With limit 2, the text "a", a pair, "b" ends at unit
    // 3, so the pair stays whole.
    const bool pair = text[end] >= 0xD800 && text[end] <= 0xDBFF && end + 1 < text.size() &&
                      text[end + 1] >= 0xDC00 && text[end + 1] <= 0xDFFF;
    end += pair ? 2 : 1;
  }
  return text.substr(0, end);
}

// Lets two spellings of one folder compare equal: "/opt/app//" becomes "/opt/app". A lone "/" is
// kept, because the loop stops at one character.
std::u16string WithoutTrailingSlashes(std::u16string path) {
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  return path;
}

// The application-data folder when it exists; empty otherwise.
std::u16string ExistingAppDataFolder() {
  std::u16string folder;
  return GetAppDataFolder(folder) && IsFolderPath(folder) ? folder : std::u16string();
}

// Empty when the lookup fails or the folder does not exist, so callers must test for empty before
// joining a name to it.
std::u16string ExistingDocumentsFolder() {
  std::u16string folder;
  return GetDocumentsFolder(folder) && IsFolderPath(folder) ? folder : std::u16string();
}

// What the product itself puts into its install folder: its programs, the further files, the
// uninstaller with its block and the folder of files moved aside.
std::vector<std::u16string> ProductFileNames() {
  std::vector<std::u16string> names{CfgGetMainExeNameW(), CfgGetMainExe64NameW(), u"uninstall.exe",
                                    u"uninstall.exe.bin", u"InstallerTemp"};
  // The two configured lists are merged behind the fixed names, and a name already present is not
  // added again.
  for (const auto& list : {CfgGetProcessList(), CfgGetExtraFileList()}) {
    for (const std::u16string& name : list) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

}  // namespace

// Both layouts end in the same worker, UninstallThreadProc; they differ in what they ask and show
// before it starts.
void SetupDlg::OnBtnUninstall() {
  if (CfgHasUninstallSurvey()) {
    StartSurveyUninstall();
  } else {
    StartPlainUninstall();
  }
}

// Nothing is removed here. Each early return leaves before the timer and the worker start, so a
// refused confirmation or a cancelled wait leaves the product in place.
void SetupDlg::StartSurveyUninstall() {
  const bool silent = InstallOptions::IsSilent();
  bool removeConfig = false;
  if (!silent && !ShowUninstallConfirm(m_hWnd, CfgGetProductNameW(), &removeConfig)) {
    OnBtnClose();
    return;
  }
  GetUninstallReason();
  // Settings are kept unless the user asked in the confirmation to remove them; a silent run asks
  // nothing and so keeps them. The worker later reads this flag to choose the uninstall switch and
  // to decide on the data folder.
  m_bKeepConfig = silent || !removeConfig;
  ShowPage(E_Page_Uninstalling);
  {
    // The inner block ends the guard before the message box loop below, so painting is not held
    // back while the user is being asked.
    PaintGuard guard(*this);
    if (m_pUninstallProgress) {
      m_pUninstallProgress->SetPos(0);
      m_pUninstallProgress->SetVisible(true);
    }
  }
  const std::u16string mainExe = PackageMainExeName();
  if (!silent) {
    const std::u16string title = CfgGetProductNameW() + u" " + GetLangString(E_Lang_Uninstall);
    const std::u16string message =
        std::u16string(GetLangString(E_Lang_ProductRunning)) + u"\n\n" + GetLangString(E_Lang_CloseInstancesPrompt);
    // The box comes back until the product is gone. Both the OK button and kBoxIdNoButton lead to
    // another check after a short pause; any other answer shows the failure page and ends the
    // attempt. A silent run skips this wait and relies on the worker to end the processes.
    while (IsProductRunning(mainExe)) {
      const int answer = ShowSkinConfirmBox(m_hWnd, title, message, GetLangString(E_Lang_OK),
                                            GetLangString(E_Lang_Cancel));
      if (answer != kBoxIdButton1 && answer != kBoxIdNoButton) {
        ShowPage(E_Page_UninstallFailed);
        return;
      }
      platform::Sleep(kProductRunningRecheckMs);
    }
  }
  platform::SetTimer(m_hWnd, kTimerUninstallCountdown, 1000);
  // An existing thread object is never replaced, so a second call cannot start a second worker.
  if (!m_uninstallThread) m_uninstallThread = platform::Thread::Start([this] { UninstallThreadProc(this); });
}

// Starts no countdown timer and leaves m_bKeepConfig as it was, so the worker uses the value set
// before this call.
void SetupDlg::StartPlainUninstall() {
  {
    PaintGuard guard(*this);
    for (CommonCtrl* ctrl : std::initializer_list<CommonCtrl*>{m_pChkKeepConfig, m_pBtnUninstall,
                                                                m_pBtnCancel, m_pBtnClose, m_pBtnMinimize}) {
      SetVisible(ctrl, false);
    }
    if (m_pKeepConfigLabel) {
      // The label of the settings box is reused as the status line: it keeps its right edge,
      // starts at 10 and becomes 30 high (348 to 378).
      const RECT r = *m_pKeepConfigLabel->GetCommonRect()->GetRect();
      m_pKeepConfigLabel->SetRect({10, 348, r.right, 378});
      m_pKeepConfigLabel->SetText(GetLangString(E_Lang_Uninstalling));
      m_pKeepConfigLabel->SetVisible(true);
    }
    if (m_pUninstallProgress) {
      m_pUninstallProgress->SetPos(0);
      m_pUninstallProgress->SetVisible(true);
    }
  }
  Wake();
  if (!m_uninstallThread) m_uninstallThread = platform::Thread::Start([this] { UninstallThreadProc(this); });
}

// Runs once per timer tick. With 10 seconds set, the first tick shows 10 at 0 percent and the tick
// showing 5 sets the bar to 50.
void SetupDlg::OnUninstallCountdownTimer() {
  if (!m_bUninstallCountStarted) {
    m_bUninstallCountStarted = true;
    m_nUninstallLeft = m_nUninstallSeconds;
  }
  // The countdown is only an estimate, so at zero the display holds until m_bUninstallDone is set.
  // Then the timer is stopped, the result page shown, and the code below writes the final 0 and
  // 100 percent.
  if (m_nUninstallLeft <= 0) {
    if (!m_bUninstallDone) return;
    platform::KillTimer(m_hWnd, kTimerUninstallCountdown);
    ShowPage(E_Page_UninstallDone);
  }
  PaintGuard guard(*this);
  if (m_pCountdownText) {
    std::u16string text = GetLangString(E_Lang_SecondsLeft);
    ReplaceAllW(text, u"XXX", StringToWString(std::to_string(m_nUninstallLeft)));
    m_pCountdownText->SetText(text.c_str());
  }
  const int total = m_nUninstallSeconds;
  // A total of zero would divide by zero, so the bar is then left alone.
  if (m_pUninstallProgress && total > 0) {
    m_pUninstallProgress->SetPos(static_cast<int>((1.0 - static_cast<double>(m_nUninstallLeft) / total) * 100));
  }
  --m_nUninstallLeft;
}

// The first checked entry wins. Both texts are cleared first, so an unanswered survey leaves them
// empty instead of keeping an earlier answer.
void SetupDlg::GetUninstallReason() {
  m_strUninstallReason.clear();
  m_strUninstallComment.clear();
  for (const SurveyListItem& item : m_vecSurveyItems) {
    if (!item.control || !item.control->GetCheck()) continue;
    // Taken from the English texts, so the reported reason does not depend on the language of the
    // dialog.
    m_strUninstallReason = WideToUtf8(GetEnglishLangString(item.reason.textId));
    if ((item.reason.kind & SurveyReason::kEditBox) && item.editBox) {
      m_strUninstallComment = FirstCharacters(platform::GetWindowText(item.editBox), kSurveyCommentLimit);
    }
    return;
  }
}

// With no test scope set, a process of that name counts wherever it runs from. With one, the
// process path must also contain the scope text.
bool SetupDlg::IsProductRunning(const std::u16string& exeName) const {
  if (m_strTestProcessScope.empty()) return ::IsProcessRunning(exeName);
  const std::string name = WideToUtf8(exeName);
  const std::string scope = WideToUtf8(m_strTestProcessScope);
  for (const platform::ProcessEntry& entry : platform::ListProcesses()) {
    if (platform::ProcessNameMatches(entry.name, name) && entry.path.find(scope) != std::string::npos) return true;
  }
  return false;
}

// Runs on the worker thread, and the order matters: facts stored in the data folder and the
// Uninstall entry are read before the steps that delete them.
void SetupDlg::UninstallWork() {
  const std::unique_ptr<OfflineSetupStats> stats = MakeUninstallStats();
  stats->OnBegin();
  WriteLog("Begin Uninstall Work. x64mode = %s", IsX64() ? "true" : "false");
  SetUninstallProgress(0, 0);
  SetUninstallProgress(3, 0);

  std::u16string appData = ExistingAppDataFolder();
  m_bStoreInstall = false;
  if (!appData.empty()) {
    // Read now because this file lies in the data folder that the product's uninstall run or the
    // last step below may delete; the flag is needed after that.
    const std::u16string ini = PathJoin(PathJoin(appData, CfgGetDataSubDirW()), u"AppInfoConfig.ini");
    const auto appFrom = platform::ReadIniString(ini, u"General", u"app_from");
    if (appFrom && IsStoreAppFrom(FirstCharacters(*appFrom, 259))) m_bStoreInstall = true;
  }

  const std::u16string mainExe = PackageMainExeName();
  const std::u16string uninstaller = PackagePath();
  // Only an absolute path names a folder: a relative one would be taken from wherever the
  // uninstaller was started.
  const std::size_t slash = uninstaller.find_last_of(u'/');
  // "/opt/app/uninstall.exe" gives "/opt/app". A relative path, or a file directly under "/",
  // gives an empty folder, and then neither the main program is run nor the install folder
  // removed.
  const std::u16string installFolder =
      uninstaller.starts_with(u'/') && slash != 0 ? uninstaller.substr(0, slash) : std::u16string();
  OnInstallFolderKnown(installFolder, mainExe);
  TerminateExtraProcesses(m_strTestProcessScope);
  TerminateProductProcesses(m_strTestProcessScope);

  bool restart = false;
  RunUninstaller(!m_bKeepConfig, installFolder, mainExe, restart);
  m_bRestartNeeded = restart;
  DeleteProductFiles(installFolder);
  // Done a second time because the product's main program has run since the first pass and may
  // have left processes behind.
  TerminateExtraProcesses(m_strTestProcessScope);
  TerminateProductProcesses(m_strTestProcessScope);

  // Must come before the Uninstall entry is deleted: it compares the folder with the location
  // recorded there, and without the entry it would remove only the known files.
  RemoveInstallFolder(installFolder);

  DeleteShortcuts(StringToWString(MakeDisplayName(m_packageInfo.GetText(PackageInfoBlock::Text::ProductName))));
  RefreshDesktopIconCache();
  WriteLog("RefreshIcons.");
  WriteLog("End Remove AppConfig.");

  const std::string key = UninstallKeyName();
  // The key name comes from configuration, so one that is not a plain single name is refused and
  // logged instead of being passed to the delete.
  if (IsPlainFolderName(StringToWString(key))) {
    DeleteUninstallKey(key.c_str());
  } else {
    WriteLog("Uninstall entry refused: %s\n", LogSafe(key).c_str());
  }
  WriteLog("End DeleteUninstallItem. szProgram(%s)", LogSafe(key).c_str());

  // Sent before the result shows, so that closing the finished uninstaller never cuts it off.
  SendUninstallReport(*stats, installFolder);
  for (int round = 0; round < 3; ++round) SetUninstallProgress(1, 0);
  WriteLog("Uninstall work SUCCEE.");

  // Looked up again, since the earlier steps may have changed whether the folder exists.
  appData = ExistingAppDataFolder();
  if (m_bStoreInstall) RemoveStoreInstallData();
  if (!m_bKeepConfig && !appData.empty()) {
    const std::u16string data = PathJoin(appData, CfgGetDataSubDirW());
    // Repeated so that entries which could not be deleted in one pass get another try; read-only
    // marks are cleared before each pass.
    for (int round = 0; round < 5; ++round) {
      ClearReadOnlyTree(data);
      DeleteFolderTree(data);
    }
  }
  // From the worker the close is posted: the dialog's own thread runs it.
  if (InstallOptions::IsSilent()) platform::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
}

void SetupDlg::RemoveStoreInstallData() {
  // The brand's folders under the application data and Documents, which a store install
  // keeps per user; each is deleted as a tree, following no link.
  const std::u16string brand = CfgGetBrandNameW();
  // The name is joined to the user's own folders and the result deleted as a tree, so it must be
  // one plain folder name.
  if (!IsPlainFolderName(brand)) return;
  if (const std::u16string appData = ExistingAppDataFolder(); !appData.empty()) {
    const std::u16string folder = PathJoin(appData, brand);
    ClearReadOnlyTree(folder);
    for (int round = 0; round < 2; ++round) DeleteFolderTree(folder);
  }
  if (const std::u16string documents = ExistingDocumentsFolder(); !documents.empty()) {
    for (int round = 0; round < 2; ++round) DeleteFolderTree(PathJoin(documents, brand));
  }
}

// Returns false when there was no program to run, with no restart needed. True means only that the
// run was attempted; the exit code is used just for the restart question.
bool SetupDlg::RunUninstaller(bool fullRemoval, const std::u16string& installFolder, const std::u16string& mainExeName,
                              bool& restartNeeded) {
  const std::u16string path = PathJoin(installFolder, IsX64() ? CfgGetMainExe64NameW() : mainExeName);
  WriteLog("Uninstall Path (%s)\n", LogSafe(path).c_str());
  if (installFolder.empty() || !IsFilePath(path)) {
    restartNeeded = false;
    return false;
  }
  const std::string parameters = fullRemoval ? "/full_uninstall" : "/uninstall";
  WriteLog("Uninstall Param (%s)\n", parameters.c_str());
  // The configured wait is in seconds and the call takes milliseconds: 60 becomes 60000.
  const std::uint32_t exitCode = RunElevatedAndWaitHidden(
      path, parameters, static_cast<std::uint32_t>(GetMainExeWaitSeconds()) * 1000u);
  restartNeeded = NeedRestartForExitCode(exitCode);
  return true;
}

void SetupDlg::RemoveInstallFolder(const std::u16string& folder) {
  WriteLog("Begin delete file.(%s)", LogSafe(folder).c_str());
  if (!folder.empty() && IsFolderPath(folder)) {
    // Whole only when it is this product's own folder: the one its Uninstall entry records,
    // and none that holds the user's or the system's folders.
    std::string recorded;
    // Trailing slashes are ignored on both sides, so a recorded "/opt/app/" matches "/opt/app". A
    // missing entry counts as no match.
    const bool isRecorded = GetInstallLocation(UninstallKeyName().c_str(), recorded) &&
                            WithoutTrailingSlashes(StringToWString(recorded)) == WithoutTrailingSlashes(folder);
    if (isRecorded && !platform::IsProtectedFolder(platform::NativePath(folder))) {
      DeleteFolderTree(folder);
    } else {
      WriteLog("Not the product's recorded folder: only its own files are removed.\n");
      DeleteFolderEntries(folder, ProductFileNames());
    }
    // After a complete removal the folder is gone and the list stays empty, so nothing is logged.
    const std::vector<std::u16string> left = IsFolderPath(folder) ? ListFolderEntries(folder, true)
                                                                  : std::vector<std::u16string>();
    for (std::size_t i = 0; i < left.size() && i < kLeftoversLogged; ++i) {
      WriteLog("Not removed: %s\n", LogSafe(PathJoin(folder, left[i])).c_str());
    }
    // With 53 entries left, 50 are named and this line reports 3 more.
    if (left.size() > kLeftoversLogged) {
      WriteLog("Not removed: %d more\n", static_cast<int>(left.size() - kLeftoversLogged));
    }
  }
  WriteLog("End delete file.");
}

// The caller owns the object and keeps it from OnBegin to the final report, so both belong to the
// same record.
std::unique_ptr<OfflineSetupStats> SetupDlg::MakeUninstallStats() {
  auto stats = std::make_unique<OfflineSetupStats>(StatsUrl(), false, MakeStatsInitInfo(""));
  stats->SetAppFrom(m_strAppFrom);
  return stats;
}

void SetupDlg::SendUninstallReport(OfflineSetupStats& stats, const std::u16string& installFolder) {
  // The survey's reason and free text go along (the comment JSON-escaped by the document).
  stats.SetUninstallInfo({m_bKeepConfig, InstallOptions::IsSilent() != 0, m_strUninstallReason,
                          WideToUtf8(m_strUninstallComment), -1});
  // The uninstall details are set before OnEnd closes the record, and delivery comes last. A
  // failed delivery is only logged and does not stop the removal.
  stats.CheckCookieToken(WStringToString(installFolder));
  stats.OnEnd(true, 0, "", false);
  WriteLog(stats.DeliverExitReport() ? "Uninstall report sent.\n" : "Uninstall report not sent.\n");
}
