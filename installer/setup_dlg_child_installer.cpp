// The downloaded installer, run elevated and hidden from the copy that proved, and the progress
// section it writes into; also the section of a parent process that follows this setup
// (dormant here).
#include <unistd.h>

#include <cstring>

#include "archive/unpack_result.h"
#include "foundation/log.h"
#include "foundation/proved_launch.h"
#include "foundation/text_convert.h"
#include "installer/install_road.h"
#include "installer/product_config_access.h"
#include "installer/setup_globals.h"
#include "installer/setup_dlg.h"
#include "platform/launcher.h"
#include "platform/win_error.h"
#include "platform/window/window.h"
#include "stats/setup_stats.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/skin_message_box.h"

namespace {

constexpr std::size_t kSectionSize = 4096;
constexpr UINT kProgressPollMs = 500;
// How often the wait for the child looks whether the dialog closes meanwhile.
constexpr std::uint32_t kChildWaitSliceMs = 100;

}  // namespace

void SetupDlg::RunDownloadedInstaller() {
  // Both taken before the child writes anything into the folder.
  const bool previous = HasPreviousProduct();
  const std::u16string folder = InstallPath();
  const bool fresh = IsNewInstall(folder);

  const std::string section =
      m_strTestSectionName.empty() ? ProgressSectionName(CfgGetProductName()) : m_strTestSectionName;
  const bool created = CreateProgressMapping(StringToWString(section));
  const bool desktop = m_pChkDesktop && m_pChkDesktop->GetCheck();

  platform::LaunchRequest request;
  request.program = WideToUtf8(PackagePath());  // names the program; the bytes come from the engine
  // The child is told only of a section this setup made: one of that name made by another
  // user (another setup, or someone who would shrink it under the child) is none of its business.
  request.args = ChildInstallerArguments(created ? section : std::string(), desktop, folder);
  request.verb = platform::LaunchVerb::RunAs;
  request.programFd = m_nProvedInstaller;
  request.outlivesCaller = true;  // a closing setup leaves the install running
  platform::ChildProcess child;
  std::uint32_t result = ERROR_SUCCESS;
  for (;;) {
    if (m_pStats) m_pStats->OnInstallerStart();
    m_bLaunchTried = true;
    result = LaunchProved(request, m_strInstallerMd5, child);
    m_bShellExecReturned = true;
    if (result != ERROR_CANCELLED) break;
    m_bUacRefused = true;
    m_bInstallerStarted = false;
    const std::u16string text = std::u16string(GetLangString(E_Lang_UacHint)) + u"\n" +
                                GetLangString(E_Lang_UacSafeHint) + u"\n\n" +
                                GetLangString(E_Lang_ContinueInstallPrompt);
    const int answer = ShowSkinConfirmBoxSized(m_hWnd, CfgGetProductNameW(), text, GetLangString(E_Lang_Continue),
                                               GetLangString(E_Lang_Abort), 600, 260);
    if (answer == kBoxIdButton1 && !m_bClosing) {
      m_bUacRetryChosen = true;
      continue;
    }
    m_bUacRetryChosen = false;
    ShowPage(E_Page_Finish);
    SetPackagePath(u"");
    if (created) CloseProgressMapping();
    ReleaseProvedInstaller();
    OnBtnClose();
    return;
  }
  ReleaseProvedInstaller();

  if (result != ERROR_SUCCESS) {
    WriteLog("Install File FAILED error code = %0X, last error = %d.\n", GetUnpackErrorCode(),
             static_cast<int>(result));
    // Nothing was installed: the finish page must not offer to start the product.
    SetProgress(2, 0);
    ShowPage(E_Page_Finish);
    if (m_pStats) m_pStats->OnInstallerEnd(false, GetUnpackErrorCode(), GetUnpackErrorName(), false);
    if (created) CloseProgressMapping();
    return;
  }

  m_bInstallerStarted = true;
  std::uint32_t exitCode = 0;
  if (child.IsValid()) {
    platform::SetTimer(m_hWnd, kTimerChildProgress, kProgressPollMs);
    // No time limit, as the install takes what it takes; a closing setup leaves it running.
    while (child.Wait(kChildWaitSliceMs) == WAIT_TIMEOUT && !m_bClosing) {
    }
    platform::KillTimer(m_hWnd, kTimerChildProgress);
    if (m_bClosing && child.ExitCode() == STILL_ACTIVE) {
      WriteLog("The setup closes while the installer runs; it goes on by itself.\n");
      if (created) CloseProgressMapping();
      return;
    }
    exitCode = child.ExitCode();
    WriteLog("Installer exit code : %u.\n", exitCode);
  }
  const bool installed = exitCode == 0;

  m_bShowThankYou = installed && ShowFinishWebPage(fresh, previous) != 0;
  if (m_pStats) {
    if (installed) {
      m_pStats->OnInstallerEnd(true, GetUnpackErrorCode(), GetUnpackErrorName(), m_bShowThankYou);
    } else {
      m_pStats->OnInstallerEnd(false, static_cast<std::int32_t>(exitCode),
                               "installer exit code " + std::to_string(exitCode), false);
    }
  }
  SetProgress(installed ? 1 : 2, 1000);
  if (created) CloseProgressMapping();
  m_eAnim = E_Anim_Finished;
  // Each call widens the main button again, as the finish road does three times.
  ShowPage(E_Page_Finish);
  SetPage(E_Page_Finish);
  SetPage(E_Page_Finish);

  if (installed && m_pChkRunAfter && m_pChkRunAfter->GetCheck()) {
    g_autoRunApp = true;
    LaunchProduct(u" --installmode --runapp");
    OnBtnClose();
  } else {
    g_autoRunApp = false;
  }
}

void SetupDlg::ReleaseProvedInstaller() {
  if (m_nProvedInstaller >= 0) close(m_nProvedInstaller);
  m_nProvedInstaller = -1;
}

bool SetupDlg::CreateProgressMapping(const std::u16string& name) {
  std::lock_guard lock(m_mxSections);
  if (m_hMapping) return false;
  std::uint32_t error = 0;
  // One setup per user runs at a time, so a section of this name of the user is left over from
  // a run that ended without removing it.
  m_hMapping = platform::SharedSection::Create(WideToUtf8(name), kSectionSize,
                                               platform::SharedSection::Existing::ReplaceStale, error);
  if (!m_hMapping) {
    WriteLog("Progress section %s not made (%u): the installer runs without progress.\n",
             LogSafe(name).c_str(), error);
    return false;
  }
  m_pMappingView = m_hMapping->data();
  return true;
}

void SetupDlg::CloseProgressMapping() {
  std::lock_guard lock(m_mxSections);
  m_pMappingView = nullptr;
  m_hMapping.reset();
}

std::string SetupDlg::ReadChildProgress() {
  std::lock_guard lock(m_mxSections);
  if (!m_pMappingView) return {};
  // The child may be writing: copy at most the section less one byte, then read up to the
  // first zero of the copy.
  char copy[kSectionSize] = {};
  std::memcpy(copy, m_pMappingView, kSectionSize - 1);
  return std::string(copy, strnlen(copy, kSectionSize - 1));
}

void SetupDlg::OnChildProgressTimer() {
  if (const std::optional<int> perMille = ParseChildProgress(ReadChildProgress())) SetProgress(3, *perMille);
}

bool SetupDlg::OpenParentMapping(const std::u16string& name) {
  WriteLog("Create Shared Memory fail! -- %s \n", LogSafe(name).c_str());
  std::lock_guard lock(m_mxSections);
  if (m_hParentMapping) return false;
  std::uint32_t error = 0;
  std::unique_ptr<platform::SharedSection> section = platform::SharedSection::OpenUnmapped(WideToUtf8(name), error);
  if (!section) {
    WriteLog("Create Shared Memory fail! ---1 %d \n", static_cast<int>(error));
    return false;
  }
  if (!section->Map(error)) {
    WriteLog("Create Shared Memory fail! ---2 %d \n", static_cast<int>(error));
    return false;
  }
  m_hParentMapping = std::move(section);
  m_pParentMappingView = m_hParentMapping->data();
  return true;
}

void SetupDlg::WriteParentProgress(const std::string& text) {
  std::lock_guard lock(m_mxSections);
  if (!m_pParentMappingView) return;
  // The parent's section may be smaller than ours: the text and its zero stay inside it.
  const std::size_t length = std::min(text.size(), m_hParentMapping->size() - 1);
  std::memcpy(m_pParentMappingView, text.c_str(), length);
  m_pParentMappingView[length] = '\0';
}
