// The uninstall road (never entered by this product, which always starts as the installer).
// Until it is built, the Uninstall command and the worker do nothing.
#include <algorithm>

#include "foundation/text_convert.h"
#include "installer/setup_dlg.h"
#include "platform/window/window.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"

namespace {

constexpr std::size_t kCommentLimit = 780;

}  // namespace

void SetupDlg::OnBtnUninstall() {}

void SetupDlg::UninstallWork() {}

bool SetupDlg::RunUninstaller(bool, const std::u16string&, const std::u16string&,
                              bool& restartNeeded) {
  restartNeeded = false;
  return false;
}

void SetupDlg::OnUninstallCountdownTimer() {
  platform::KillTimer(m_hWnd, kTimerUninstallCountdown);
}

void SetupDlg::GetUninstallReason() {
  m_strUninstallReason.clear();
  m_strUninstallComment.clear();
  for (const SurveyListItem& item : m_vecSurveyItems) {
    if (!item.control || !item.control->GetCheck()) continue;
    m_strUninstallReason = WideToUtf8(GetEnglishLangString(item.reason.textId));
    if ((item.reason.kind & SurveyReason::kEditBox) && item.editBox) {
      m_strUninstallComment = platform::GetWindowText(item.editBox);
      m_strUninstallComment.resize(std::min(m_strUninstallComment.size(), kCommentLimit));
    }
    return;
  }
}

void SetupDlg::RemoveStoreInstallData() {}
