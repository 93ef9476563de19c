// The library's program starts: opening a file or program as the desktop does, waiting for it
// with a time limit, and running a command with its output in a file. Everything goes through
// the launcher (platform/launcher.h): an argv vector, never a shell.
#pragma once

#include <cstddef>
#include <cstdint>

namespace libutilosm {

// `parameters` is a Windows command line (split by the Windows rules); the working folder is
// the file's own. The show command has no counterpart. True when it started.
bool ShellOpen(const char* file, const char* parameters, int showCommand);
// The same, then waits up to `timeoutMs`: the program is ended when the time is up, otherwise
// its exit code is stored. True when it started.
bool ShellOpenAndWait(const char* file, const char* parameters, int showCommand,
                      std::uint32_t timeoutMs, std::uint32_t* exitCode);
// The same for UTF-8 texts; false at once when the file (or the parameters) are not valid UTF-8.
bool ShellOpenUtf8(const char* file, const char* parameters, int showCommand);
bool ShellOpenAndWaitUtf8(const char* file, const char* parameters, int showCommand,
                          std::uint32_t timeoutMs, std::uint32_t* exitCode);

// The longest command line, "<command> <arguments>", in bytes.
inline constexpr std::size_t kMaxRunCommandLine = 1039;
// Runs the Windows command line "<command> <arguments>" (split by the Windows rules; the first
// word is the program) with its standard output in `outputFile`, made anew (0600, never
// through a link), no input and no error output. 1 when it ended within `timeoutMs`, its exit
// code stored; 0 when it could not start, the file could not be made, the line is longer than
// kMaxRunCommandLine (refused, not cut), or the time ran out (the program is then ended; what
// it wrote stays in the file).
int RunWithOutputFile(const char* command, const char* arguments, const char* outputFile,
                      std::uint32_t timeoutMs, std::uint32_t* exitCode);

}  // namespace libutilosm
