// Entry point of the setup: opens the process log, writes the start lines, reads the debug
// switches and prepares the libraries, then runs the setup dialog modally: its loop is the
// program's only message loop. The command line is not read: the option and install source
// come from the setup's own file name.
#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "foundation/debug_switches.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/proved_launch.h"
#include "foundation/system_info.h"
#include "installer/install_options.h"
#include "installer/pelmor_setup_dlg.h"
#include "installer/product_config_access.h"
#include "platform/instance_lock.h"
#include "platform/test_switches.h"
#include "platform/window/window.h"
#include "ui/info_view.h"
#include "ui/wnd_shadow.h"

namespace {

constexpr char kSetupVersion[] = "1.0.6.0";

// The one setup dialog, and the shadow of its window.
std::unique_ptr<SetupDlg> g_mainDialogHolder;
CWndShadow g_mainShadow;

std::u16string LogFilePath() {
  const std::u16string logFolder = PathJoin(CfgGetDataSubDirW(), u"Log");
  return MakeDocumentsPath(logFolder, u"install.log", true);
}

void CreateMainDialog() { g_mainDialogHolder = std::make_unique<PelmorSetupDlg>(); }

// Lets go of the dialog without deleting it: it stays, with what it owns, until the process ends.
SetupDlg* ReleaseMainDialog() { return g_mainDialogHolder.release(); }

// The test switch PELMOR_TEST_CLOSE_AFTER_MS=N (tests and the benchmark): N ms after the first
// painted page the dialog ends as if closed; at that first paint "first paint <CLOCK_MONOTONIC
// ns>" goes to standard error.
constexpr WPARAM kTestCloseTimer = 0x7E57;

void AfterTestMessage(HWND hwnd, UINT message, WPARAM wparam) {
  static const std::optional<std::string> closeAfter =
      platform::ReadTestSwitch(platform::TestSwitch::CloseAfterMs);
  static bool painted = false;
  if (!closeAfter) return;
  if (message == WM_PAINT && !painted) {
    painted = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "first paint %lld\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    platform::SetTimer(hwnd, kTestCloseTimer, static_cast<UINT>(std::atoi(closeAfter->c_str())));
  } else if (message == WM_TIMER && wparam == kTestCloseTimer) {
    platform::KillTimer(hwnd, kTestCloseTimer);
    platform::EndDialog(hwnd, 0);
  }
}

INT_PTR MainDialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (InstallOptions::GetShowWindow()) {
    g_mainShadow.AttachToParent(hwnd, true);  // once; later calls only return
  } else {
    g_mainShadow.AttachToParent(hwnd, false);
    platform::ShowWindow(hwnd, SW_HIDE);
  }
  if (!g_mainDialogHolder) return 0;
  const INT_PTR result = g_mainDialogHolder->DialogProc(hwnd, message, wparam, lparam);
  AfterTestMessage(hwnd, message, wparam);
  return result;
}

// Dialog template 130: an empty popup; the dialog sizes, titles and fills it itself.
void RunMainDialog() {
  platform::WindowOptions options;
  options.width = 622;
  options.height = 405;
  platform::DialogBox(options, MainDialogProc, 0);
}

// No static object is destroyed at the end: threads of the dialog (and of the libraries) may
// still run, so the process ends here with the log complete (each entry is written and closed
// as it is made).
[[noreturn]] void EndProcess() {
  CloseInfoView();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // Behind the elevation helper: prove and run the elevated program, nothing else.
  if (IsElevatedRunnerCall(argc, argv)) return RunElevatedMain(argc, argv);

  // The one global set-up of libcurl, before any thread exists (the window system has some).
  const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  static_cast<void>(curlReady);  // libcurl stays set up until the process ends

  ILog* log = GetLog();
  log->Init(LogFilePath());
  log->SetEchoCallback(InfoViewLogEcho);

  WriteLog("Setup Init. Version %s", kSetupVersion);
  WriteLog(Is64BitOS() ? "System Mode : x64" : "System Mode : x86");
  if (IsSetupTestMode()) WriteLog("Test Mode : true\n");
  ShowInfoView();

  // One setup per user: two would share the download target and the progress section. The
  // lock is kept until the process ends.
  const auto* lock = new platform::InstanceLock(platform::SetupLockPath());
  if (lock->state() == platform::InstanceLock::State::Busy) {
    WriteLog("Another setup is running: this one ends.\n");
    EndProcess();
  }

  RegisterShadowClass();  // a failure only leaves the main window without its shadow
  CreateMainDialog();
  RunMainDialog();  // returns when the dialog ends; its result is not used
  ReleaseMainDialog();
  EndProcess();
}
