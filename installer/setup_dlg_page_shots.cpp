// A screenshot of every page the dialog shows, for the demo and for looking at a run
// afterwards: with the test switch PELMOR_SCREENSHOT_DIR each page gets its own file, numbered
// in the order the pages came, holding the page's last look.
#include <cstdio>

#include "installer/setup_dlg.h"
#include "platform/clock.h"
#include "platform/test_switches.h"
#include "platform/window/window.h"

namespace {

constexpr std::uint32_t kShotIntervalMs = 500;

// The page as a person sees it: the installing page shows the download, then the install.
const char* PageShotName(SetupPage page, bool downloadFinished) {
  switch (page) {
    case E_Page_Welcome:
      return "welcome";
    case E_Page_Installing:
      return downloadFinished ? "install" : "download";
    case E_Page_Finish:
      return "finish";
    case E_Page_DownloadError:
      return "download-error";
    case E_Page_UninstallWelcome:
      return "uninstall-welcome";
    case E_Page_Uninstalling:
      return "uninstalling";
    case E_Page_UninstallDone:
      return "uninstall-done";
    case E_Page_UninstallFailed:
      return "uninstall-failed";
  }
  return "page";
}

std::optional<std::string> ShotFolder() {
  std::optional<std::string> folder = platform::ReadTestSwitch(platform::TestSwitch::ScreenshotDir);
  if (folder && folder->empty()) folder.reset();
  return folder;
}

}  // namespace

void SetupDlg::ShootClosingPage() {
  if (!ShotFolder() || !m_hWnd) return;
  // The page the dialog closes on may not have been painted yet (the finish page that starts
  // the product closes at once).
  PaintGuard guard(*this);
  OnPaint();
}

void SetupDlg::SavePageScreenshot() {
  const std::optional<std::string> folder = ShotFolder();
  if (!folder || !m_hWnd) return;
  PaintGuard guard(*this);
  const std::string page = PageShotName(m_ePage, m_bDownloadFinished);
  const std::uint32_t now = platform::GetTickCount();
  if (page == m_strShotPage && now - m_nShotTick < kShotIntervalMs) return;
  if (page != m_strShotPage) {
    m_strShotPage = page;
    ++m_nShotCount;
  }
  m_nShotTick = now;
  char name[64];
  std::snprintf(name, sizeof name, "/page-%02d-%s.png", m_nShotCount, page.c_str());
  platform::SaveWindowScreenshot(m_hWnd, *folder + name);
}
