/*
 * Starts programs through platform::Launch and, where asked, waits for them with a time limit. The
 * desktop-style calls share Start, which builds the request, while RunWithOutputFile builds its
 * own to redirect the output; both kinds of waiting go through WaitOrEnd. The Utf8 forms only
 * check their text and forward.
 */
#include "foundation/libutilosm/launch_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/libutilosm/path_names.h"
#include "foundation/libutilosm/text_utils.h"
#include "platform/command_line.h"
#include "platform/launcher.h"
#include "platform/win_error.h"

namespace libutilosm {
namespace {

bool Start(const char* file, const char* parameters, platform::ChildProcess& child) {
  if (!file || !*file) return false;
  platform::LaunchRequest request;
  request.program = file;
  if (parameters) request.args = platform::SplitCommandLine(parameters);
  // The folder part is never longer than the path, so a buffer of its size plus a terminator
  // suffices; the returned length then cuts the string to fit.
  std::string folder(std::string(file).size() + 1, '\0');
  folder.resize(static_cast<std::size_t>(GetDirectoryPart(file, folder.data(), folder.size())));
  request.workingFolder = folder;
  return platform::Launch(request, child) == ERROR_SUCCESS;
}

// Waits for the child up to the time limit; ends it when the time runs out. True when it ended
// by itself, its exit code stored.
bool WaitOrEnd(const platform::ChildProcess& child, std::uint32_t timeoutMs, std::uint32_t* exitCode) {
  // After the time limit the child is ended and waited for again, this time without a limit, so it
  // is gone on return. `exitCode` is then left untouched.
  if (child.Wait(timeoutMs) != platform::kWaitObject0) {
    child.Terminate();
    child.Wait();
    return false;
  }
  if (exitCode) *exitCode = child.ExitCode();
  return true;
}

bool IsValidOrNull(const char* text) { return !text || IsValidUtf8(text); }

}  // namespace

bool ShellOpen(const char* file, const char* parameters, int /*showCommand*/) {
  platform::ChildProcess child;
  return Start(file, parameters, child);
}

bool ShellOpenAndWait(const char* file, const char* parameters, int /*showCommand*/,
                      std::uint32_t timeoutMs, std::uint32_t* exitCode) {
  platform::ChildProcess child;
  if (!Start(file, parameters, child)) return false;
  // The result is dropped because true here means only that the program started, even if it was
  // ended at the time limit.
  WaitOrEnd(child, timeoutMs, exitCode);
  return true;
}

bool ShellOpenUtf8(const char* file, const char* parameters, int showCommand) {
  return file && IsValidUtf8(file) && ShellOpen(file, parameters, showCommand);
}

bool ShellOpenAndWaitUtf8(const char* file, const char* parameters, int showCommand,
                          std::uint32_t timeoutMs, std::uint32_t* exitCode) {
  return file && IsValidUtf8(file) && IsValidOrNull(parameters) &&
         ShellOpenAndWait(file, parameters, showCommand, timeoutMs, exitCode);
}

int RunWithOutputFile(const char* command, const char* arguments, const char* outputFile,
                      std::uint32_t timeoutMs, std::uint32_t* exitCode) {
  if (!command || !outputFile || !*outputFile) return 0;
  // The joining space counts towards the limit: a command of 30 bytes leaves 1008 for the
  // arguments.
  const std::string line = std::string(command) + " " + (arguments ? arguments : "");
  if (line.size() > kMaxRunCommandLine) return 0;
  const std::vector<std::string> words = platform::SplitCommandLine(line);
  if (words.empty()) return 0;

  int out;
  // The file is emptied only after the line has passed its checks, so a refused command leaves
  // earlier output intact.
  do out = ::open(outputFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  while (out < 0 && errno == EINTR);
  if (out < 0) return 0;
  platform::LaunchRequest request;
  request.program = words.front();
  request.args.assign(words.begin() + 1, words.end());
  request.stdoutFd = out;
  platform::ChildProcess child;
  // The result is kept first so that this process's descriptor is closed whether or not the launch
  // succeeded.
  const bool started = platform::Launch(request, child) == ERROR_SUCCESS;
  ::close(out);
  return started && WaitOrEnd(child, timeoutMs, exitCode) ? 1 : 0;
}

}  // namespace libutilosm
