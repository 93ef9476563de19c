// What the custom-install area's controls do, how the mouse reaches the windowless controls,
// and the two progress setters through which the install and uninstall work report.
#include <climits>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/text_convert.h"
#include "installer/install_options.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_globals.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/link_ctrl.h"
#include "ui/progress_ctrl.h"
#include "ui/static_ctrl.h"

namespace {

// A point no control contains: what the controls under the top-most one are shown instead.
constexpr int kNowhere = INT_MIN / 2;

// Folds only A to Z; any other letter compares exactly, so "É" and "é" count as different.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Returns the new state, or false when there is no box. Callers that store the result test the
// pointer first, because that false would look like an unticked box. Some callers already hold a
// PaintGuard here, so the guard has to nest on one thread.
bool SetupDlg::Toggle(CheckButtonCtrl* box) {
  if (!box) return false;
  PaintGuard guard(*this);
  const bool checked = !box->GetCheck();
  box->SetCheck(checked ? 1 : 0);
  return checked;
}

void SetupDlg::OnBtnCustom() {
  if (!m_pChkCustom) return;
  PaintGuard guard(*this);
  ShowCustomArea(Toggle(m_pChkCustom));
}

void SetupDlg::OnBtnAccept() {
  if (!m_pChkAccept) return;
  PaintGuard guard(*this);
  const bool accepted = Toggle(m_pChkAccept);
  // The install cannot start without acceptance.
  if (m_pBtnInstall) m_pBtnInstall->SetEnabled(accepted);
}

// Without a box the stored choice keeps its value; the exit report later reads it as
// bCreateDesktop.
void SetupDlg::OnBtnDesktopIcon() {
  if (m_pChkDesktop) g_desktopBoxState = Toggle(m_pChkDesktop);
}

void SetupDlg::OnBtnJoinPlan() {
  if (m_pChkJoinPlan) g_joinPlanBoxState = Toggle(m_pChkJoinPlan);
}

// Nothing is stored: RunDownloadedInstaller reads the box itself once the child installer has
// ended.
void SetupDlg::OnBtnRunAfterInstall() { Toggle(m_pChkRunAfter); }

void SetupDlg::OnBtnKeepConfig() {
  if (m_pChkKeepConfig) m_bKeepConfig = Toggle(m_pChkKeepConfig);
}

// The version is appended with no separator, so the configured address must end where a version
// can follow directly.
void SetupDlg::OnBtnLicense() {
  OpenWebPage(ClickedPageUrl(
      CfgGetLicenseUrl() + m_packageInfo.GetText(PackageInfoBlock::Text::Version), false));
}

void SetupDlg::OnBtnUserExperience() {
  OpenWebPage(ClickedPageUrl(
      CfgGetUserExperienceUrl() + m_packageInfo.GetText(PackageInfoBlock::Text::Version), false));
}

// Trailing slashes go first, except a lone root. With folderName "Foo", "/opt/foo/" gives
// "/opt/foo" in the user's own spelling, while "/opt" gives "/opt/Foo". An empty result means the
// joined path was too long.
std::u16string SetupDlg::InstallFolderForChoice(const std::u16string& chosen,
                                                const std::u16string& folderName) {
  std::u16string folder = chosen;
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  const std::size_t slash = folder.find_last_of(u'/');
  const std::u16string_view last =
      slash == std::u16string::npos ? std::u16string_view(folder)
                                    : std::u16string_view(folder).substr(slash + 1);
  // The product's own folder was chosen: install into it. Anything else (a drive, the
  // brand's folder, a folder of the user's) gets the product's folder inside it.
  if (EqualsIgnoringCase(last, folderName)) return folder;
  return PathJoin(folder, folderName);
}

void SetupDlg::OnBtnBrower() {
  // The dialog goes on serving its windows while the chooser is open: one chooser at a time.
  if (m_bBrowsing.exchange(true)) return;
  const std::u16string current = InstallPath();
  WriteLog("OnBtnBrower() path = %s", LogSafe(current).c_str());
  // The chooser opens at the nearest folder that exists; nothing is created for it.
  std::string failure;
  std::uint32_t error = 0;
  const std::optional<std::u16string> chosen = platform::BrowseForFolder(
      m_hWnd, GetLangString(E_Lang_SelectFolderPrompt), current, &failure, &error);
  m_bBrowsing = false;
  if (!chosen || chosen->empty()) {
    WriteLog("OnBtnBrower()NULL == idl, error = %p",
             reinterpret_cast<void*>(static_cast<std::uintptr_t>(error)));
    if (!failure.empty()) WriteLog("OnBtnBrower() no folder chooser: %s", LogSafe(failure).c_str());
    return;
  }
  const std::u16string folder = InstallFolderForChoice(
      *chosen, StringToWString(m_packageInfo.GetText(PackageInfoBlock::Text::ProgramFolder)));
  if (folder.empty()) {
    WriteLog("OnBtnBrower() path too long: %s", LogSafe(*chosen).c_str());
    return;
  }
  SetInstallPath(folder);
  if (m_hPathEdit) platform::SetWindowText(m_hPathEdit, folder);
}

// Builds a fresh list of borrowed pointers, so a handler may change the source lists while
// DispatchMouse loops, but the controls themselves must outlive the loop. Active controls that are
// not buttons are left out.
std::vector<ButtonCtrlEx*> SetupDlg::MouseTargets() {
  std::vector<ButtonCtrlEx*> targets;
  for (CommonCtrl* ctrl : m_vecActiveCtrls) {
    if (auto* button = dynamic_cast<ButtonCtrlEx*>(ctrl)) targets.push_back(button);
  }
  for (const SurveyListItem& item : m_vecSurveyItems) {
    if (!item.control) continue;
    targets.push_back(item.control);
    if (item.actionButton) targets.push_back(item.actionButton);
    if (item.link) targets.push_back(item.link);
  }
  for (const RecommendListItem& item : m_vecRecommendItems) {
    if (item.tile) targets.push_back(item.tile);
  }
  return targets;
}

// Returns null when nothing visible is hit. Recommendation tiles are not walked separately here:
// one can be on top only if the draw list holds it.
ButtonCtrlEx* SetupDlg::TopTargetAt(int x, int y) {
  // In drawing order: the survey rows first, then the draw list; the last hit is on top.
  ButtonCtrlEx* top = nullptr;
  const auto consider = [&](ButtonCtrlEx* ctrl) {
    if (ctrl && ctrl->IsVisible() && ctrl->HitTest(x, y)) top = ctrl;
  };
  for (const SurveyListItem& item : m_vecSurveyItems) {
    if (!item.control) continue;
    consider(item.control);
    consider(item.actionButton);
    consider(item.link);
  }
  for (CommonCtrl* ctrl : m_vecAllCtrls) consider(dynamic_cast<ButtonCtrlEx*>(ctrl));
  return top;
}

int SetupDlg::DispatchMouse(UINT message, int x, int y) {
  // Every control hears of the event, but only the top-most visible one under the pointer
  // sees the pointer on it: two overlapping controls never both take one click.
  ButtonCtrlEx* top = TopTargetAt(x, y);
  int sum = 0;
  for (ButtonCtrlEx* ctrl : MouseTargets()) {
    // Half of INT_MIN rather than INT_MIN leaves a control room to subtract its own position
    // without overflowing.
    const int px = ctrl == top ? x : kNowhere;
    const int py = ctrl == top ? y : kNowhere;
    switch (message) {
      case WM_MOUSEMOVE:
        sum += ctrl->OnMouseMove(px, py);
        break;
      case WM_LBUTTONDOWN:
        sum += ctrl->OnLButtonDown(px, py);
        break;
      // Stands for WM_LBUTTONUP, the one other message the wrappers below pass.
      default:
        sum += ctrl->OnLButtonUp(px, py);
        break;
    }
  }
  return sum;
}

// The handlers' sum is dropped for moves, whereas the two button wrappers return it.
int SetupDlg::DispatchMouseMove(int x, int y) {
  DispatchMouse(WM_MOUSEMOVE, x, y);
  return 0;
}

int SetupDlg::DispatchLButtonDown(int x, int y) { return DispatchMouse(WM_LBUTTONDOWN, x, y); }

int SetupDlg::DispatchLButtonUp(int x, int y) { return DispatchMouse(WM_LBUTTONUP, x, y); }

// The condition is never true, so a wake by itself does not satisfy this wait.
void SetupDlg::SetProgressPause() { WaitWake(m_timings.progressEnd, [] { return false; }); }

// Progress is kept in thousandths. Types 1 and 2 ignore the value and hold up the calling thread,
// so the parent's section gets its line only after the pause.
void SetupDlg::SetProgress(int type, int value) {
  switch (type) {
    case 0:
      m_nProgress = 0;
      break;
    case 1:
      m_nProgress = 1000;
      m_bResultOk = 1;
      SetProgressPause();
      break;
    case 2:
      platform::MessageBox(m_hWnd, u"Install Failed!", u"ERROR", platform::MB_OK);
      m_bResultOk = 0;
      SetProgressPause();
      break;
    case 3:
      // The cast rejects negatives too: -1 becomes 4294967295. An out-of-range value leaves the
      // last position standing.
      if (static_cast<unsigned>(value) <= 1000) m_nProgress = value;
      break;
    case 100: {
      // Takes percent: 50 becomes 500. The product is formed in 64 bits because 300000000 times 10
      // would overflow an int; it is then cut to INT_MAX.
      const long long scaled = static_cast<long long>(value) * 10;
      m_nProgress = scaled < 0 ? 0 : static_cast<int>(std::min<long long>(scaled, INT_MAX));
      break;
    }
    default:
      break;
  }
  if (InstallOptions::GetUseParentMapping()) {
    WriteParentProgress("pos:" + std::to_string(m_nProgress.load()));
  }
}

// Counts in percent, not in thousandths as SetProgress does, and writes nothing to a parent's
// section.
void SetupDlg::SetUninstallProgress(int type, int value) {
  switch (type) {
    case 0: {
      PaintGuard guard(*this);
      if (m_pUninstallProgress) m_pUninstallProgress->SetPos(0);
      if (m_pUninstallTitle) m_pUninstallTitle->SetText(GetLangString(E_Lang_Uninstalling));
      break;
    }
    case 1:
      // With a survey configured, the controls are left as they are and only the done flag is set.
      if (!CfgHasUninstallSurvey()) {
        {
          // This guard ends before the pause, so the full bar can be drawn while the worker waits.
          PaintGuard guard(*this);
          if (m_pUninstallProgress) m_pUninstallProgress->SetPos(100);
        }
        SetProgressPause();
        PaintGuard guard(*this);
        if (m_pUninstallProgress) m_pUninstallProgress->SetVisible(false);
        if (m_pKeepConfigLabel) m_pKeepConfigLabel->SetVisible(false);
        if (m_pBtnCancel) {
          // The cancel button is reused: its new id makes the next click a finish command.
          m_pBtnCancel->SetId(kIdBtnFinish);
          m_pBtnCancel->SetText(GetLangString(E_Lang_Finish));
          m_pBtnCancel->SetVisible(true);
        }
        if (m_pUninstallTitle) m_pUninstallTitle->SetText(GetLangString(E_Lang_UninstallComplete));
      }
      // Set last, so whoever sees the flag finds the controls already changed.
      m_bUninstallDone = true;
      break;
    case 2:
      platform::MessageBox(m_hWnd, u"UnInstall Failed!", u"ERROR", platform::MB_OK);
      break;
    case 3:
      if (static_cast<unsigned>(value) <= 100) {
        PaintGuard guard(*this);
        if (m_pUninstallProgress) m_pUninstallProgress->SetPos(value);
      }
      break;
    default:
      break;
  }
}
