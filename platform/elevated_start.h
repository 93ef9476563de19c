// How a start through the elevation helper learns whether the elevated program started, how
// what runs as root is proved there, and how it is ended. The helper (pkexec) is handed the
// elevated runner, this setup's own executable in its runner mode:
//
//   RUNNER --run-elevated REPORT DIGEST PROGRAM -- ARGS...
//
// REPORT is a fifo in a 0700 folder of the starting user. Running as root, the runner writes
// kRunnerStarted to it, copies PROGRAM into a sealed memory file, proves that copy against
// DIGEST (32 hex digits of MD5, or kNoDigest) and starts it as its own child; then it writes
// a 4-byte Win32 code: ERROR_SUCCESS once the program runs, else why it did not start (and
// exits with kRunnerFailedExit). A helper that ends without the runner having written anything
// refused the start (pkexec: 126 dismissed, 127 not authorised).
//
// The runner stays the program's parent, because the starting user cannot signal a process of
// root: it waits for the program and exits with its exit code (128 + the signal when a signal
// ended it), and the program dies with the runner. Beside REPORT lies the control fifo
// kControlName, which the starting side holds open for writing while its handle lives. Its
// first byte is the mode (kEndWithCaller or kOutliveCaller); kEndRequest asks the runner to end
// the program; and when the last writer has gone (the starting process ended) the runner ends
// it too, unless the mode is kOutliveCaller. A runner that finds no writer there starts nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

inline constexpr char kRunElevatedSwitch[] = "--run-elevated";
inline constexpr char kNoDigest[] = "-";
inline constexpr char kRunnerStarted = 'R';
inline constexpr int kRunnerFailedExit = 125;
inline constexpr char kControlName[] = "end";
inline constexpr char kEndWithCaller = 'W';
inline constexpr char kOutliveCaller = 'K';
inline constexpr char kEndRequest = 'E';

// The runner the helper is handed: this process's own executable unless set (the tests set the
// built setup, since their own executables have no runner mode). An empty path restores it.
void SetElevatedRunner(std::string path);
std::string ElevatedRunner();

// The runner's side. Opens the control fifo beside `reportPath` (no link, only a fifo) and
// reads its mode: the descriptor, or -1 when there is none or nobody holds it any more.
int OpenRunnerControl(const std::string& reportPath, bool& outlivesCaller);
// Starts the program in `programFd` as a child that dies with this process, with only 0 to 2
// and the program's descriptor open. ERROR_SUCCESS once it runs, with `pid`.
std::uint32_t StartRunnerChild(int programFd, std::vector<std::string> args,
                               std::vector<std::string> env, pid_t& pid);
// Waits for the child, ending it on an end request or when the caller has gone (unless it
// outlives the caller); the exit code to pass on. A failed end is written to stderr, naming
// the program as `safeName`.
int WaitRunnerChild(pid_t pid, int control, bool outlivesCaller, const std::string& safeName);

}  // namespace platform
