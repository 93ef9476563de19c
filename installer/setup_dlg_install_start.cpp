// The install button (which also starts the product on the finish page and retries on the
// error page), the auto-install countdown and the checks before an install.
#include "foundation/log.h"
#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/install_road.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_globals.h"
#include "platform/drives.h"
#include "platform/file_stream.h"
#include "platform/known_folders.h"
#include "platform/window/window.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/skin_message_box.h"
#include "ui/static_ctrl.h"

namespace {

// What the check reads of the path edit, as the system's 520-character buffer holds it.
constexpr std::size_t kMaxTypedPath = 519;

}  // namespace

void SetupDlg::OnAutoInstallTimer() {
  // A close being confirmed holds the countdown: the install never starts behind the question.
  if (m_bCloseAsked) return;
  if (m_pStatusText) {
    std::u16string text = GetLangString(E_Lang_AutoInstallCountdown);
    ReplaceAllW(text, u"XXX", StringToWString(std::to_string(g_autoInstallCountdown.load())));
    PaintGuard guard(*this);
    m_pStatusText->SetText(text.c_str());
  }
  if (--g_autoInstallCountdown < 0) {
    platform::KillTimer(m_hWnd, kTimerAutoInstall);
    g_autoInstallStarted = true;
    OnBtnInstall();
  }
}

void SetupDlg::OnBtnInstall() {
  platform::KillTimer(m_hWnd, kTimerAutoInstall);
  const SetupPage page = m_ePage;
  WriteLog("SetupDlg::OnBtnInstall, eInstall(%d).\n", static_cast<int>(page));
  if (page == E_Page_Finish) {
    if (m_bRestartNeeded) {
      RebootSystem();
    } else {
      // The option and the source come from the setup's file name, which anyone may choose:
      // only characters that cannot change how the command line splits go into it.
      const std::string option = CommandLineSafe(m_strOption);
      const std::string source = CommandLineSafe(m_strSource);
      std::u16string arguments = u" --installmode";
      if (!option.empty()) arguments += u" --option " + StringToWString(option);
      if (!source.empty()) arguments += u" --installsource " + StringToWString(source);
      g_finishClicked = true;
      LaunchProduct(arguments);
    }
    platform::SendMessage(m_hWnd, WM_CLOSE, 0, 0);  // no question on this page
    return;
  }
  if (page != E_Page_Welcome && page != E_Page_DownloadError) {
    WriteLog("OnBtnInstall(what ??" "?)");  // split so that no "??)" trigraph forms
    return;
  }
  if (!CheckBeforeInstall()) {
    if (InstallOptions::IsSilent()) CloseWithReason("silent");
    return;
  }
  WriteLog("OnBtnInstall(OnInstall)");
  {
    PaintGuard guard(*this);
    ShowCustomArea(false);
    if (m_pChkCustom) m_pChkCustom->SetVisible(false);
    if (m_pEditionText) m_pEditionText->SetVisible(false);
    if (!InstallOptions::IsSilent()) {
      const bool desktop = m_pChkDesktop && m_pChkDesktop->GetCheck();
      const bool join = m_pChkJoinPlan && m_pChkJoinPlan->GetCheck();
      m_nCfgFlag = (desktop ? 1 : 0) + (join ? 2 : 0);
    }
    // From the welcome page the animation's first start frame lays out the progress page.
    if (page == E_Page_DownloadError) SetPage(E_Page_Installing);
    m_eAnim = E_Anim_Starting;
    m_ePage = E_Page_Installing;
  }
  Wake();
  // One animation thread; a retry finds it idle on the error page (or starts it again).
  StartAnimationThread();
  StartInstallWorker();
}

bool SetupDlg::CheckBeforeInstall() {
  const std::u16string title = StringToWString(m_packageInfo.GetText(PackageInfoBlock::Text::ProductName));
  const auto refuse = [&](LangStringId text) {
    ShowSkinMessageBox(m_hWnd, title, GetLangString(text), GetLangString(E_Lang_OK));
    return false;
  };
  if (IsX64() && !Is64BitOS()) {
    WriteLog("OnBtnInstall(MySkinMessagxBox)");
    return refuse(E_Lang_Only64BitGet32Bit);
  }
  if (!IsSupportedOS() || !CheckInstallCondition()) {
    WriteLog("OnBtnInstall(MySkinMessagxBox)");
    return refuse(E_Lang_OsNotSupported);
  }

  // The install folder: the settings' in a silent run, else what the path edit holds.
  const std::u16string previous = InstallPath();
  std::u16string folder = previous;
  if (!InstallOptions::IsSilent() && m_hPathEdit) {
    folder = platform::GetWindowText(m_hPathEdit).substr(0, kMaxTypedPath);
  }
  // It reaches the child's command line and the paths of the programs the setup starts: a
  // folder that could not stand there whole, or that another user could change while the
  // elevated child writes into it, is refused, and the one held before is kept.
  std::string why;
  const FolderProblem problem =
      CheckInstallFolder(folder, {CfgGetMainExeNameW(), CfgGetMainExe64NameW(), u"uninstall.exe"}, &why);
  if (problem != FolderProblem::None) {
    WriteLog("Install folder refused (%d): %s%s%s\n", static_cast<int>(problem), LogSafe(folder).c_str(),
             why.empty() ? "" : ": ", LogSafe(why).c_str());
    return refuse(E_Lang_InvalidInstallPath);
  }
  SetInstallPath(folder);

  // Room: the package's payload (only the package road has one), and on the online road the
  // file the download will write as well.
  ManifestFacts facts;
  if (PackagePath().empty()) {
    std::string manifest;
    if (!LoadDownloadManifest(manifest) || !ReadManifestFacts(manifest, facts)) facts.size = 0;
  }
  // The payload's copy waits in the private temporary folder while it unpacks: it counts
  // here when that folder lies on the install folder's file system, else that one must hold it.
  const std::int64_t payload = m_packageInfo.PayloadSize();
  const std::string temp = platform::KnownFolderPath(platform::KnownFolder::Temp);
  const bool tempBeside = !temp.empty() && platform::OnSameFileSystem(platform::NativePath(folder), temp);
  const std::int64_t needMB = InstallSpaceNeedMB(payload, tempBeside, facts.size);
  const std::int64_t freeMB = GetDiskFreeMB(platform::NativePath(folder));
  WriteLog("FreeSpace Info : %lld MB in %s .", static_cast<long long>(freeMB), LogSafe(folder).c_str());
  if (freeMB <= needMB) return refuse(E_Lang_NotEnoughSpace);
  if (payload > 0 && !tempBeside) {
    const std::int64_t tempFreeMB = GetDiskFreeMB(temp);
    const std::int64_t tempNeedMB = payload / (1 << 20) + 1;
    WriteLog("Temporary space : %lld MB in %s, the payload's copy needs %lld MB.\n",
             static_cast<long long>(tempFreeMB), LogSafe(temp).c_str(), static_cast<long long>(tempNeedMB));
    if (tempFreeMB < tempNeedMB) return refuse(E_Lang_NotEnoughSpace);
  }

  if (folder != previous) g_installPathChanged = true;
  return true;
}

bool SetupDlg::CheckInstallCondition() { return true; }

bool SetupDlg::IsSupportedOS() {
  if (!IsWin7OrLater()) return false;
  std::uint32_t major = 0, minor = 0, build = 0;
  GetWindowsVersion(major, minor, build);
  int bit = 0;
  if ((build & 0xFFFF) >= 22000) {
    bit = 0x40;
  } else if (major >= 10) {
    bit = 0x20;
  } else if (major == 6) {
    bit = minor == 3 ? 0x10 : minor == 2 ? 0x08 : minor == 1 ? 0x04 : minor == 0 ? 0x02 : 0;
  } else {
    bit = 0x01;
  }
  return (bit & CfgGetSupportedOsMask()) != 0;
}
