// Running a downloaded program so that what runs is what was proved: its bytes are copied into
// a sealed memory file (nobody can write, grow or shrink it), that copy is proved by MD5 and
// that copy runs. Through the elevation helper the root side proves its own sealed copy again
// against the same digest before it runs it (the runner mode below).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/launcher.h"

// True when the bytes the descriptor holds, from its start, have the MD5 digest `md5` (32 hex
// digits, either case). The descriptor's position is not used.
bool ProveMd5(int fd, std::string_view md5);

// Starts `request` from a proved copy: the program is `request.programFd` when set (the
// caller keeps and closes it), else the file at `request.program`, opened without following a
// link in its last place. Its bytes go into a sealed memory file that must prove against `md5`;
// then the launch runs as Launch does, with the sealed copy as its descriptor. For the install
// road: LaunchVerb::RunAs runs it elevated (the setup has no windows to hide; the program gets
// no terminal of its own either way), the arguments in `request.args`.
// ERROR_INVALID_DATA when the bytes do not prove (here or, elevated, on the root side),
// ERROR_INVALID_PARAMETER for a digest that is not 32 hex digits, else Launch's results.
std::uint32_t LaunchProved(platform::LaunchRequest request, std::string_view md5,
                           platform::ChildProcess& child);

// Starts `request` from `request.programFd`, a program opened and checked but with no digest
// known before: through the elevation helper the root side proves its copy against the digest
// of what the descriptor holds now, so nothing changes the bytes on the way. Launch's results;
// ERROR_INVALID_PARAMETER without a descriptor, ERROR_READ_FAULT when it cannot be read.
std::uint32_t LaunchAsOpened(platform::LaunchRequest request, platform::ChildProcess& child);

// The setup's elevated runner mode (platform/elevated_start.h): true when the command line asks
// for it. main() calls RunElevatedMain first thing then, and returns what it returns.
bool IsElevatedRunnerCall(int argc, char** argv);
// Runs as root behind the elevation helper: copies the program into a sealed memory file,
// proves it against the digest it was handed, runs it as its child and waits for it, ending it
// when the caller asks or goes away (platform/elevated_start.h). Returns the program's exit
// code (128 + the signal that ended it), or on failure 2 for a malformed command line and
// kRunnerFailedExit when there is no caller or the program cannot be read, does not prove or
// cannot be run.
int RunElevatedMain(int argc, char** argv);
