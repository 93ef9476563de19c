// Finish: the thank-you page after a new installation, and starting the installed product.
#include <unistd.h>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/process.h"
#include "installer/install_options.h"
#include "installer/install_road.h"
#include "installer/product_config_access.h"
#include "installer/setup_dlg.h"
#include "installer/setup_globals.h"
#include "platform/window/types.h"

int SetupDlg::ShowFinishWebPage(int newInstall, int previousProduct) {
  if (!InstallOptions::GetShowFinishPage()) return 0;
  WriteLog("ShowFinishWebPage bNewFlag(%d)", newInstall);
  if (!newInstall) return 0;
  // The download mode is always on, so the out-of-date page is never the one.
  std::string url = previousProduct ? (IsX64() ? CfgGetUpdateThankYouUrl64(true) : CfgGetUpdateThankYouUrl(true))
                                    : (IsX64() ? CfgGetThankYouUrl64(true) : CfgGetThankYouUrl(true));
  url += m_packageInfo.GetText(PackageInfoBlock::Text::Version);
  WriteLog("ShowFinishWebPage : bNewFlag.\n");
  url = AppendAppFromParam(AppendCampaignParams(AppendClientParams(url), true, previousProduct ? 2 : 1, ""));
  WriteLog("thankyou url: %s\n", LogSafe(UrlForLog(url)).c_str());
  g_webPageShellResult = OpenWebPage(url);
  WriteLog("ShellExecute return : %d\n", g_webPageShellResult.load());
  return newInstall;
}

void SetupDlg::LaunchProduct(const std::u16string& arguments) {
  const std::u16string program = PathJoin(InstallPath(), PackageMainExeName());
  if (program.empty()) {
    // Cut to fit, it would name another program.
    WriteLog("Run Lum!!! not started: the path is too long.");
  } else {
    WriteLog("Run Lum!!! %s", LogSafe(program).c_str());
    // What runs is what was checked: a program another user could have put there never.
    std::string why;
    const int fd = OpenInstalledProgram(program, why);
    if (fd < 0) {
      WriteLog("Run Lum!!! not started: %s", LogSafe(why).c_str());
    } else {
      RunUnelevated(program, arguments, u"", SW_SHOWNORMAL, fd);
      close(fd);
    }
  }
  WriteLog("Finish and Close Setup!");
}
