// Starting programs: posix_spawn with an argv vector, never a shell. "runas" runs the program
// elevated (directly when this process is elevated, else through the elevation helper, pkexec,
// and the elevated runner of elevated_start.h); an unelevated start from root drops to the
// desktop user who invoked it. A started program is a ChildProcess to wait for and read the
// exit code of. Every child gets descriptors 0 to 2 only (and the program's, when it runs from
// one); an elevated child gets no loader variables (LD_*, ...).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class LaunchVerb : std::uint8_t { Open, RunAs };
enum class LaunchUser : std::uint8_t { AsIs, Unelevated };

inline constexpr std::uint32_t kInfiniteWait = 0xFFFFFFFFu;
inline constexpr std::uint32_t kWaitObject0 = 0;  // WAIT_OBJECT_0
// How long a child asked to end is given to be gone (ChildProcess::End).
inline constexpr std::uint32_t kEndWaitMs = 5000;

struct LaunchRequest {
  // A program path. A bare name is looked up in the absolute folders of PATH only: an empty or
  // relative entry (the current folder, whoever may write it) is passed over; the same holds
  // for xdg-open and the elevation helper. With Open, an http: or https: address
  // or a file that is not executable is handed to xdg-open instead.
  std::string program{};
  std::vector<std::string> args{};  // argv[1] onwards
  std::string workingFolder{};      // empty: this process's
  LaunchVerb verb = LaunchVerb::Open;
  LaunchUser user = LaunchUser::AsIs;
  // When set, the program runs from this open descriptor, so what runs is what was read
  // through it; `program` then only names it (argv[0]). Through the elevation helper, which
  // needs a path, a private copy in a new 0700 folder is handed to the elevated runner, which
  // runs a sealed copy of its own; the folder is removed once the child has ended.
  int programFd = -1;
  // With programFd through the elevation helper: the MD5 digest (hex) the runner proves its
  // root-side copy against before it runs it. LaunchProved (foundation/proved_launch.h) sets it.
  std::string provedMd5{};
  std::string outputFile{};  // when set, the child's stdout and stderr go to this file (truncated)
  // When set (and outputFile is not), the child's stdout is this open descriptor and its stdin
  // and stderr are /dev/null. The caller keeps and closes the descriptor.
  int stdoutFd = -1;
  // Through the elevation helper the runner ends the program when this process goes away,
  // unless it is to outlive it (the child installer goes on when the setup closes). Either way
  // the child's handle can end it.
  bool outlivesCaller = false;
};

class ChildProcess {
 public:
  ChildProcess() = default;

  bool IsValid() const { return state_ != nullptr; }
  pid_t pid() const;
  // kWaitObject0 once the child has ended, WAIT_TIMEOUT when `timeoutMs` passed first.
  std::uint32_t Wait(std::uint32_t timeoutMs = kInfiniteWait) const;
  // STILL_ACTIVE (259) while it runs; 128 + the signal when a signal ended it.
  std::uint32_t ExitCode() const;
  // Asks the child to end: SIGKILL, or through the elevation helper (where the child runs as
  // root and cannot be signalled) an end request to the runner, which kills the program and
  // then ends. False when the child has ended already or the request could not be made.
  bool Terminate() const;
  // Terminate, then waits up to `timeoutMs` for the end: ERROR_SUCCESS once the child has
  // ended, WAIT_TIMEOUT when it still runs, else why it could not be asked.
  std::uint32_t End(std::uint32_t timeoutMs) const;

 private:
  friend struct ChildAccess;
  struct State;
  std::shared_ptr<State> state_;  // the last copy reaps the child, or leaves it to a reaper
};

// Starts the request. ERROR_SUCCESS with `child` set, else ERROR_FILE_NOT_FOUND (no such
// program), ERROR_ACCESS_DENIED (not executable, or the user to drop to is malformed or
// unknown) or another Win32 code. Through the elevation helper it returns once the elevated
// program has started, as the elevation prompt of Windows does: ERROR_CANCELLED when the
// prompt was dismissed, ERROR_ACCESS_DENIED when the user was not authorised, ERROR_INVALID_DATA
// when the bytes did not prove as root.
std::uint32_t Launch(const LaunchRequest& request, ChildProcess& child);

// The helper "runas" goes through when this process is not root: the build setting
// PELMOR_ELEVATION_HELPER, an absolute path (the test switch PELMOR_ELEVATE replaces it).
std::string ElevationHelper();

}  // namespace platform
