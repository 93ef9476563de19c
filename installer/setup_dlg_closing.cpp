// Closing: every way out ends in WM_CLOSE and OnClose, which asks where an install could be
// lost, hides the window, stops the drawing, lets the exit report run to its end and ends the
// dialog. The token check runs once after the start.
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_globals.h"
#include "platform/thread.h"
#include "platform/window/window.h"
#include "ui/lang.h"
#include "ui/skin_message_box.h"

int SetupDlg::OnClose() {
  // A second WM_CLOSE while one is asked or under way changes nothing.
  if (m_bCloseAsked.exchange(true)) return 0;
  const SetupPage page = m_ePage;
  if (m_bInstallerMode && !InstallOptions::IsSilent() && page != E_Page_Finish &&
      page != E_Page_DownloadError) {
    const int answer =
        ShowSkinConfirmBox(m_hWnd, CfgGetProductNameW(), GetLangString(E_Lang_ConfirmCancelInstall),
                           GetLangString(E_Lang_Yes), GetLangString(E_Lang_No));
    if (answer != kBoxIdButton1) {
      SetCloseReason("");
      m_bCloseAsked = false;
      return 0;
    }
  }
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

// The exit report comes with the statistics; until then it ends at once.
int SetupDlg::DoExitReport() {
  m_bExitReportDone = true;
  Wake();
  return 0;
}

int SetupDlg::RunTokenCheck() {
  // Its own copy of the folder: the user may browse to another one meanwhile.
  const std::u16string path = InstallPath();
  if (path.empty()) return 0;
  m_bTokenCheckDone = false;
  std::string folder = WStringToString(path);
  if (!folder.ends_with('/')) folder += '/';
  CheckUserToken(folder);
  m_bTokenCheckDone = true;
  Wake();
  return 0;
}
