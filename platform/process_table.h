// The running processes, read from /proc. A process's name is its program file's name (for a
// script, the script's), matched without regard to ASCII case; its path is empty when this
// process may not read it. A process that has ended but is not yet reaped is not running and
// is not listed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr uid_t kUnknownUser = static_cast<uid_t>(-1);

struct ProcessEntry {
  pid_t pid = 0;
  std::string name;
  std::string path;          // absolute; empty when unreadable
  uid_t uid = kUnknownUser;  // the real user
  uid_t euid = kUnknownUser; // the effective user (differs for a set-user-id program)
};

// In ascending id order. `procRoot` is for tests.
std::vector<ProcessEntry> ListProcesses(const std::string& procRoot = "/proc");

bool ProcessNameMatches(std::string_view a, std::string_view b);

// Ends the process at once (SIGKILL: the exit code cannot be chosen here). Refuses this
// process, a process whose program path no longer is `expectedPath` when one is given (its id
// was reused meanwhile), and one whose real or effective user is not `expectedUser` when one is
// given. True when the signal was sent.
bool TerminateProcessId(pid_t pid, const std::string& expectedPath = {},
                        uid_t expectedUser = kUnknownUser);

}  // namespace platform
