// Process-wide values of one setup run, read by the exit report: how the install started and how
// the setup was closed, the user's last box states, the download's timing. One setup dialog
// exists per process; its constructor puts these back to their start values (ResetSetupGlobals),
// so a process that builds several dialogs (the tests) starts each from the same state.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The auto-install countdown's start. Each one-second tick shows the seconds left, from this
// down to 0; the tick that shows 0 (kAutoInstallSeconds + 1 ticks after the start) installs.
inline constexpr int kAutoInstallSeconds = 30;

extern std::atomic<int> g_autoInstallCountdown;     // kAutoInstallSeconds at start; seconds the countdown shows
extern std::atomic<bool> g_autoInstallStarted;      // the countdown started the install
extern std::atomic<bool> g_finishClicked;           // the finish page's button started the product
extern std::atomic<bool> g_installPathChanged;      // the checks found another install folder
extern std::atomic<bool> g_autoRunApp;              // false at start; set once the install started the product
extern std::atomic<bool> g_desktopBoxState;         // true at start; the last state given
extern std::atomic<bool> g_joinPlanBoxState;        // true at start; the last state given
extern std::atomic<int> g_webPageShellResult;       // -1 at start
extern std::atomic<bool> g_downloadDone;
extern std::atomic<bool> g_downloadAlreadyPresent;
extern std::atomic<std::uint32_t> g_downloadStartTick;
extern std::atomic<int> g_downloadSeconds;

// g_closeReason: "silent", "restart", "auto_run_app", "botton", or empty for "other". Written and
// read by several threads, so only through these two.
void SetCloseReason(const std::string& reason);
std::string GetCloseReason();

void ResetSetupGlobals();
