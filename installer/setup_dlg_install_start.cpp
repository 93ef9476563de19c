// The install button (which also starts the product on the finish page and retries on the
// error page), the auto-install countdown and the checks before an install.
#include "foundation/log.h"
#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_globals.h"
#include "platform/window/window.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/static_ctrl.h"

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
      std::u16string arguments = u" --installmode";
      if (!m_strOption.empty()) arguments += u" --option " + StringToWString(m_strOption);
      if (!m_strSource.empty()) arguments += u" --installsource " + StringToWString(m_strSource);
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
  // The install folder: the settings' in a silent run, else what the path edit holds. The
  // refusals (64-bit package, system, room on the drive) come with the install road.
  if (!InstallOptions::IsSilent() && m_hPathEdit) {
    const std::u16string typed = platform::GetWindowText(m_hPathEdit);
    if (typed != InstallPath()) g_installPathChanged = true;
    SetInstallPath(typed);
  }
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
