// Entry point of the setup: opens the process log, writes the start lines, reads the debug
// switches and prepares the libraries; the setup dialog runs from here. The command line is
// not read: the option and install source come from the setup's own file name.
#include <curl/curl.h>

#include "foundation/debug_switches.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/proved_launch.h"
#include "foundation/system_info.h"
#include "installer/product_config_access.h"
#include "ui/info_view.h"
#include "ui/wnd_shadow.h"

namespace {

constexpr char kSetupVersion[] = "1.0.6.0";

std::u16string LogFilePath() {
  const std::u16string logFolder = PathJoin(CfgGetDataSubDirW(), u"Log");
  return MakeDocumentsPath(logFolder, u"install.log", true);
}

}  // namespace

int main(int argc, char** argv) {
  // Behind the elevation helper: prove and run the elevated program, nothing else.
  if (IsElevatedRunnerCall(argc, argv)) return RunElevatedMain(argc, argv);

  // The one global set-up of libcurl, before any thread exists (the window system has some).
  const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

  ILog* log = GetLog();
  log->Init(LogFilePath());
  log->SetEchoCallback(InfoViewLogEcho);

  WriteLog("Setup Init. Version %s", kSetupVersion);
  WriteLog(Is64BitOS() ? "System Mode : x64" : "System Mode : x86");
  if (IsSetupTestMode()) WriteLog("Test Mode : true\n");
  ShowInfoView();
  RegisterShadowClass();  // a failure only leaves the main window without its shadow

  // The setup dialog is created and run here.

  CloseInfoView();
  if (curlReady) curl_global_cleanup();
  return 0;
}
