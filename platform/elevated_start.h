// How a start through the elevation helper learns whether the elevated program started, and
// how what runs as root is proved there. The helper (pkexec) is handed the elevated runner,
// this setup's own executable in its runner mode:
//
//   RUNNER --run-elevated REPORT DIGEST PROGRAM -- ARGS...
//
// REPORT is a fifo in a 0700 folder of the starting user. Running as root, the runner writes
// kRunnerStarted to it, copies PROGRAM into a sealed memory file, proves that copy against
// DIGEST (32 hex digits of MD5, or kNoDigest) and runs it in its own place; the report closes
// with the exec. A failure is written as a 4-byte Win32 code after kRunnerStarted, and the
// runner exits with kRunnerFailedExit. A helper that ends without the runner having written
// anything refused the start (pkexec: 126 dismissed, 127 not authorised).
#pragma once

#include <string>

namespace platform {

inline constexpr char kRunElevatedSwitch[] = "--run-elevated";
inline constexpr char kNoDigest[] = "-";
inline constexpr char kRunnerStarted = 'R';
inline constexpr int kRunnerFailedExit = 125;

// The runner the helper is handed: this process's own executable unless set (the tests set the
// built setup, since their own executables have no runner mode). An empty path restores it.
void SetElevatedRunner(std::string path);
std::string ElevatedRunner();

}  // namespace platform
