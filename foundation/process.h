// Finding and ending running programs by executable name, and starting programs elevated or
// without elevation. Names match without regard to case; every result is a return value.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

// 1 and the id of the first process of that name; 0 when none runs.
int FindProcessId(const std::u16string& exeName, std::uint32_t& processId);
bool IsProcessRunning(const std::u16string& exeName);
// Ends the first process of that name whose program path is known and, with a fragment,
// contains it (compared with case). Only processes of this process's own user (for root, also
// of the desktop user it runs for) are ended; a process whose path cannot be read, and this
// process, never. 1 when one was ended.
int TerminateProcessByName(const std::u16string& exeName, const char16_t* pathFragment);
// Ends the first process of that name of the same users (never this process). 1 when one was
// ended.
int TerminateFirstProcess(const std::u16string& exeName);

// The desktop user that stands for the shell's token: who ran this root process through sudo
// or pkexec. None when this process is not root or no such user is known.
struct ShellToken {
  uid_t uid = 0;
  gid_t gid = 0;
};
std::optional<ShellToken> GetShellProcessToken();

// Starts a program with the user's own rights. `parameters` is a Windows command line; it is
// split into the program's arguments. From an elevated process the program runs as the
// desktop user when one is known, else as this process. `showCommand` has no effect here.
// With `programFd` the program runs from that open descriptor (what the caller opened and
// checked); `program` then only names it.
bool RunUnelevated(const std::u16string& program, const std::u16string& parameters,
                   const std::u16string& workingFolder, int showCommand, int programFd = -1);
// Starts the program elevated; " -Admin" is added to the parameters when this process is not
// elevated yet. True when it started.
bool RelaunchElevated(const std::u16string& program, const char16_t* parameters,
                      const std::u16string& workingFolder, int showCommand);
// Starts the program elevated and waits for it: 1 when it exits with 0, 0 when it could not
// start, the elevation was refused, or it exits with anything else.
int RunElevatedAndWait(const std::u16string& program, const std::u16string& parameters,
                       int showCommand);

bool IsVistaOrLater();
// True in an elevated process (root, or the simulated elevation).
bool IsUserAdmin();
