// The setup dialog object: construction and teardown, the message hook, the command and timer
// dispatch, the page painter choice and the page layouts of SetPage.
#include "installer/setup_dlg.h"
#include "installer/setup_dlg_ctrls.h"

#include <algorithm>
#include <initializer_list>

#include "installer/product_config_access.h"
#include "installer/setup_globals.h"
#include "platform/canvas/font.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/window/window.h"
#include "stats/setup_stats.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/static_ctrl.h"

namespace {

constexpr COLORREF kInstallerBackground = 0xFFFFFF;
// A COLORREF holds blue in the high byte, so this is red F7, green F8, blue FA.
constexpr COLORREF kUninstallerBackground = 0xFAF8F7;
constexpr char16_t kInstallerFontFace[] = u"\u5FAE\u8F6F\u96C5\u9ED1";  // 微软雅黑

// A null pointer stands for a thread that was not started and is skipped.
void JoinThread(const std::shared_ptr<platform::Thread>& thread) {
  if (thread) thread->Join();
}

}  // namespace

SetupDlg::SetupDlg() {
  m_bFixedSize = 1;
  m_nWidth = 622;
  m_nHeight = 405;
  // Neither Enter nor Esc ends this dialog: WM_CLOSE is the only way out.
  m_nEndFlags = 0;
  ResetSetupGlobals();
  // Gives code that holds the gate a way to reach this dialog; the destructor takes it back first.
  m_notifyGate->dialog = this;
}

// The order matters. Clearing the gate under its lock means that whoever locks it later finds
// null, not a dying dialog. The threads are joined next, and only then are the mapping and the
// installer released, so no joined thread can still be using them. A derived class with overrides
// that run on these threads has to join them in its own destructor, because by now its part of the
// object is gone.
SetupDlg::~SetupDlg() {
  {
    std::lock_guard lock(m_notifyGate->mx);
    m_notifyGate->dialog = nullptr;
  }
  StopThreads();
  CloseProgressMapping();
  ReleaseProvedInstaller();
}

void SetupDlg::StopThreads() {
  // The flag has to be set before Wake: a thread woken earlier would find nothing changed and go
  // back to waiting, and the joins below would wait with it.
  m_bClosing = true;
  Wake();
  JoinThread(m_repaintThread);
  JoinThread(m_animationThread);
  JoinThread(m_startReportThread);
  JoinThread(m_tokenCheckThread);
  JoinThread(m_exitReportThread);
  JoinThread(m_uninstallThread);
  std::vector<std::shared_ptr<platform::Thread>> workers;
  {
    std::lock_guard lock(m_mxWorkers);
    // The list is taken out under the lock but joined after it is released, so a worker that needs
    // m_mxWorkers to finish cannot block the join.
    workers.swap(m_installWorkers);
  }
  for (const auto& worker : workers) JoinThread(worker);
}

INT_PTR SetupDlg::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  const int x = LOWORD(static_cast<std::uintptr_t>(lparam));
  // The cast keeps the sign: with the mouse captured and the pointer just above the client area
  // the high word is 0xFFFF, which has to become -1 and not 65535.
  const int y = static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lparam)));
  switch (message) {
    case WM_CLOSE:
      return OnClose();
    case WM_ERASEBKGND:
      return 1;  // every page paints every pixel itself
    case WM_TIMER:
      OnTimer(wparam);
      return 0;
    case WM_MOUSEMOVE:
      // A move first repeats the button's state at the new position, down while it is held and up
      // otherwise, and then reports the move. A control therefore learns that the pointer has
      // entered or left it with the button down.
      if ((wparam & MK_LBUTTON) || m_bLButtonDown) {
        DispatchLButtonDown(x, y);
      } else {
        DispatchLButtonUp(x, y);
      }
      DispatchMouseMove(x, y);
      return 0;
    case WM_LBUTTONDOWN: {
      DebugOutput("SetupDlg::WM_LBUTTONDOWN\n");
      const int r = DispatchLButtonDown(x, y);
      // Set only when the press was taken; a press that starts dragging the window leaves it
      // clear, so later moves do not count as held through this flag.
      if (r != 0) m_bLButtonDown = 1;
      return r;  // non-zero captures the mouse, zero drags the window
    }
    case WM_LBUTTONUP:
      DebugOutput("SetupDlg::WM_LBUTTONUP\n");
      // Cleared before the dispatch, so code that runs inside it already sees the button as
      // released.
      m_bLButtonDown = 0;
      return DispatchLButtonUp(x, y);
    default:
      return CommonDlg::OnMessage(message, wparam, lparam);
  }
}

// Returns 1 for the commands handled here and leaves the rest to CommonDlg. Close, cancel and
// finish share one handler, so all three take the same road out.
INT_PTR SetupDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
  switch (wparam) {
    case kIdBtnClose:
    case kIdBtnCancel:
    case kIdBtnFinish:
      OnBtnClose();
      return 1;
    case kIdBtnMinimize:
      OnBtnMinimize();
      return 1;
    case kIdBtnInstall:
      OnBtnInstall();
      return 1;
    case kIdChkCustom:
      OnBtnCustom();
      return 1;
    case kIdChkAccept:
      OnBtnAccept();
      return 1;
    case kIdLnkLicense:
      OnBtnLicense();
      return 1;
    case kIdBtnBrowse:
      OnBtnBrower();
      return 1;
    case kIdChkDesktop:
      OnBtnDesktopIcon();
      return 1;
    case kIdChkJoinPlan:
      OnBtnJoinPlan();
      return 1;
    case kIdLnkUserExperience:
      OnBtnUserExperience();
      return 1;
    case kIdChkKeepConfig:
      OnBtnKeepConfig();
      return 1;
    case kIdBtnUninstall:
      OnBtnUninstall();
      return 1;
    case kIdChkRunAfter:
      OnBtnRunAfterInstall();
      return 1;
    // For the survey and tile groups the command id names only the group; lparam carries the value
    // that the list handler needs.
    case kIdSurveyGroup:
      OnSurveyListCommand(static_cast<int>(lparam));
      return 1;
    case kIdTileGroup:
      OnRecommendListCommand(static_cast<int>(lparam));
      return 1;
    default:
      return CommonDlg::OnCommand(wparam, lparam);
  }
}

void SetupDlg::OnTimer(WPARAM id) {
  switch (id) {
    case kTimerAutoInstall:
      OnAutoInstallTimer();
      break;
    case kTimerUninstallCountdown:
      OnUninstallCountdownTimer();
      break;
    case kTimerChildProgress:
      OnChildProgressTimer();
      break;
    default:
      break;
  }
}

void SetupDlg::OnPaint() {
  // The page is atomic and read once, so one paint stays with one page even if another thread
  // changes it meanwhile.
  switch (m_ePage.load()) {
    case E_Page_Welcome:
      PaintWelcomePage();
      break;
    case E_Page_Installing:
      SetVisible(m_pStatusText, false);
      // One page covers two phases: the download painter runs until m_bDownloadFinished is set,
      // then the install painter takes over without a page change. The argument false means normal
      // progress; the error page calls the same painter with true.
      if (m_bDownloadFinished) {
        PaintInstallPage();
      } else {
        PaintDownloadPage(false);
      }
      break;
    case E_Page_Finish:
      PaintFinishPage();
      break;
    case E_Page_DownloadError:
      PaintDownloadPage(true);
      break;
    case E_Page_UninstallWelcome:
      PaintUninstallWelcomePage();
      break;
    case E_Page_Uninstalling:
    case E_Page_UninstallDone:
    case E_Page_UninstallFailed:
      PaintUninstallPages();
      break;
  }
  // Comes after the switch so that the page has been painted by then.
  SavePageScreenshot();
}

void SetupDlg::OnCreate() {
  // The window's handle is known here only once WM_INITDIALOG stored it; the entry point's
  // procedure attaches the process-wide shadow first, and a window takes only one shadow.
  if (m_hWnd) m_shadow.AttachToParent(m_hWnd, true);
}

void SetupDlg::OnBtnMinimize() { platform::ShowWindow(m_hWnd, SW_MINIMIZE); }

void SetupDlg::ShowPage(SetupPage page) {
  {
    // The guard covers both the page number and the layout, so no guarded paint sees a new page
    // with the old page's controls. SetPage takes the guard again on the same thread, so it has to
    // stay nestable.
    PaintGuard guard(*this);
    m_ePage = page;
    SetPage(page);
  }
  // SetPage has already woken the waiters, but with the guard held; this call comes after it is
  // released.
  Wake();
}

// Only arranges the controls for a page and does not change m_ePage, so a call without ShowPage
// leaves the painter on its current page. The uninstaller's branch returns early and never reaches
// the installer layouts.
void SetupDlg::SetPage(SetupPage page) {
  PaintGuard guard(*this);
  if (!m_bInstallerMode) {
    // Each case hides the other two panels before it shows its own, so they do not overlap.
    // Without a survey the controls are left alone and the waiters are still woken.
    if (CfgHasUninstallSurvey()) {
      switch (page) {
        case E_Page_UninstallWelcome:
          ShowProgressPanel(false);
          ShowResultPanel(false);
          ShowSurveyPanel(true);
          break;
        case E_Page_Uninstalling:
          ShowSurveyPanel(false);
          ShowResultPanel(false);
          ShowProgressPanel(true);
          break;
        case E_Page_UninstallDone:
        case E_Page_UninstallFailed:
          ShowSurveyPanel(false);
          ShowProgressPanel(false);
          ShowResultPanel(true);
          if (m_pResultText) {
            m_pResultText->SetText(GetLangString(
                page == E_Page_UninstallDone ? E_Lang_UninstallSucceeded : E_Lang_UninstallFailed));
          }
          break;
        default:
          break;
      }
    }
    Wake();
    return;
  }
  switch (page) {
    case E_Page_Welcome:
      SetVisible(m_pBtnClose, true);
      SetVisible(m_pBtnMinimize, true);
      SetVisible(m_pEditionText, true);
      SetVisible(m_pBtnInstall, true);
      if (m_pBtnInstall) m_pBtnInstall->SetText(GetLangString(E_Lang_ClickToInstall));
      SetVisible(m_pLogo, true);
      SetVisible(m_pLogoAlt, false);
      SetVisible(m_pCentrePicture, true);
      ShowCustomArea(false);
      // Comes after the custom area is folded away, so the box that opens it again ends up
      // visible.
      SetVisible(m_pChkCustom, true);
      break;
    case E_Page_DownloadError:
      SetVisible(m_pBtnClose, true);
      SetVisible(m_pLogo, true);
      SetVisible(m_pLogoAlt, false);
      SetVisible(m_pCentrePicture, true);
      // The install button is reused for the retry, so its caption has to change here; the welcome
      // layout sets the normal caption again.
      if (m_pBtnInstall) m_pBtnInstall->SetText(GetLangString(E_Lang_TryAgain));
      SetVisible(m_pBtnInstall, true);
      break;
    case E_Page_Installing:
      for (CommonCtrl* ctrl : std::initializer_list<CommonCtrl*>{
               m_pBtnClose, m_pBtnMinimize, m_pEditionText, m_pBtnInstall, m_pLogo, m_pLogoAlt,
               m_pCentrePicture, m_pStatusText}) {
        SetVisible(ctrl, false);
      }
      break;
    case E_Page_Finish:
      // The buttons are hidden while their bitmaps, size and caption change, and shown once they
      // are complete.
      SetVisible(m_pBtnClose, false);
      SetVisible(m_pBtnMinimize, false);
      SetVisible(m_pBtnInstall, false);
      if (m_pBtnClose) {
        m_pBtnClose->SetStateBitmaps(LoadBitmap(148), LoadBitmap(143), LoadBitmap(142), nullptr);
      }
      if (m_pBtnMinimize) {
        m_pBtnMinimize->SetStateBitmaps(LoadBitmap(149), LoadBitmap(151), LoadBitmap(150),
                                        nullptr);
      }
      if (m_pBtnInstall) {
        // Every call widens it again: the finish road calls this three times.
        const RECT r = *m_pBtnInstall->GetCommonRect()->GetRect();
        // Both edges move out by 100, so the centre stays and the width grows by 200 a call: 150
        // becomes 350, 550 and then 750.
        m_pBtnInstall->SetRect({r.left - 100, r.top, r.right + 100, r.bottom});
        m_pBtnInstall->SetStateTextColors(0xBF5300, 0x9300DF, 0xBF5300, 0xD7D7D7);
        m_pBtnInstall->SetBorderColors(0, 0, 0, 0);
        m_pBtnInstall->SetFillColors(0, 0, 0, 0);
        m_pBtnInstall->SetText(
            GetLangString(m_bRestartNeeded ? E_Lang_RestartNow : E_Lang_StartProduct));
      }
      SetVisible(m_pBtnClose, true);
      SetVisible(m_pBtnMinimize, true);
      // After a failed install the button stays hidden and neither start nor restart is offered.
      SetVisible(m_pBtnInstall, m_bResultOk != 0);
      SetVisible(m_pLogo, false);
      SetVisible(m_pLogoAlt, true);
      SetVisible(m_pCentrePicture, false);
      break;
    default:
      break;
  }
  Wake();
}

COLORREF SetupDlg::GetBackgroundColor() const {
  return m_bInstallerMode ? kInstallerBackground : kUninstallerBackground;
}

const char16_t* SetupDlg::GetUiFontName() const {
  return m_bInstallerMode ? kInstallerFontFace : GetDefaultFontFace();
}

// Returns a copy made under the lock, so the caller's text stays valid when another thread sets a
// new path. The package path below works the same way.
std::u16string SetupDlg::InstallPath() const {
  std::lock_guard lock(m_mxStrings);
  return m_strInstallPath;
}

void SetupDlg::SetInstallPath(const std::u16string& path) {
  std::lock_guard lock(m_mxStrings);
  m_strInstallPath = path;
}

std::u16string SetupDlg::PackagePath() const {
  std::lock_guard lock(m_mxStrings);
  return m_strPackagePath;
}

void SetupDlg::SetPackagePath(const std::u16string& path) {
  std::lock_guard lock(m_mxStrings);
  m_strPackagePath = path;
}

// Call it after changing what a waiter tests; the notification carries no data, and waiters check
// their own condition again.
void SetupDlg::Wake() {
  // Taking the lock orders the notification after a waiter's check of its condition.
  { std::lock_guard lock(m_mxWake); }
  m_cvWake.notify_all();
}

// True only if ready() holds at the end: a timeout or a closing dialog gives false unless the
// condition is met as well. ready runs with m_mxWake held and more than once, so it should be
// quick and change nothing.
bool SetupDlg::WaitWake(std::chrono::milliseconds timeout, const std::function<bool()>& ready) {
  std::unique_lock lock(m_mxWake);
  return m_cvWake.wait_for(lock, timeout, [&] { return m_bClosing || ready(); }) && ready();
}

// Pause(250) sleeps 100, 100 and 50 ms. Wake does not cut a slice short, so closing is noticed
// when the current one ends. False tells the caller to stop, even if the whole time has passed.
bool SetupDlg::Pause(std::uint32_t ms) {
  // In slices, so that a closing dialog is not held up by a pause.
  constexpr std::uint32_t kSlice = 100;
  for (std::uint32_t left = ms; left > 0 && !m_bClosing;) {
    const std::uint32_t step = std::min(left, kSlice);
    platform::Sleep(step);
    left -= step;
  }
  return !m_bClosing;
}

HFONT SetupDlg::MakeFont(int size, FontUnit unit, const char16_t* face, int weight,
                         bool underline) {
  const int dpi = GetDpiX();
  platform::FontSpec spec;
  // A point is 1/72 inch and a pixel size is scaled from 96 dpi: 9 points at 96 dpi give -12, 12
  // pixels at 144 dpi give -18. In Windows fonts a negative height means the character height
  // without internal leading.
  spec.height = -MulDiv(size, dpi, unit == FontUnit::Points ? 72 : 96);
  // Windows face names hold 32 characters with the terminator, hence the cut at 31. A null face
  // becomes an empty name.
  spec.face = face ? std::u16string(face).substr(0, 31) : std::u16string();
  spec.weight = weight > 0 ? weight : FW_NORMAL;
  spec.underline = underline;
  // m_fonts owns the font, so the caller must not delete the handle. Each call adds another font,
  // even for equal arguments, so keep the handle for reuse.
  m_fonts.push_back(std::make_unique<platform::Font>(std::move(spec)));
  return m_fonts.back().get();
}

// Loads a bitmap on first use and keeps it in m_bitmaps, which owns it; callers only borrow the
// handle. If loading yields nothing the slot stays empty, so the next call tries again.
HBITMAP SetupDlg::LoadBitmap(int id) {
  auto& slot = m_bitmaps[id];
  if (!slot) slot = LoadSkinBitmap(id);
  return slot.get();
}
