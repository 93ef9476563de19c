#include "installer/setup_globals.h"

#include <mutex>

std::atomic<int> g_autoInstallCountdown{kAutoInstallSeconds};
std::atomic<bool> g_autoInstallStarted{false};
std::atomic<bool> g_finishClicked{false};
std::atomic<bool> g_installPathChanged{false};
std::atomic<bool> g_autoRunApp{false};
std::atomic<bool> g_desktopBoxState{true};
std::atomic<bool> g_joinPlanBoxState{true};
std::atomic<int> g_webPageShellResult{-1};
std::atomic<bool> g_downloadDone{false};
std::atomic<bool> g_downloadAlreadyPresent{false};
std::atomic<std::uint32_t> g_downloadStartTick{0};
std::atomic<int> g_downloadSeconds{0};

namespace {

std::mutex g_closeReasonLock;
std::string g_closeReason;

}  // namespace

void SetCloseReason(const std::string& reason) {
  std::lock_guard lock(g_closeReasonLock);
  g_closeReason = reason;
}

std::string GetCloseReason() {
  std::lock_guard lock(g_closeReasonLock);
  // Copied while the lock is held, so a later SetCloseReason cannot change the caller's text.
  return g_closeReason;
}

void ResetSetupGlobals() {
  g_autoInstallCountdown = kAutoInstallSeconds;
  g_autoInstallStarted = false;
  g_finishClicked = false;
  g_installPathChanged = false;
  g_autoRunApp = false;
  g_desktopBoxState = true;
  g_joinPlanBoxState = true;
  g_webPageShellResult = -1;
  g_downloadDone = false;
  g_downloadAlreadyPresent = false;
  g_downloadStartTick = 0;
  g_downloadSeconds = 0;
  SetCloseReason("");
}
