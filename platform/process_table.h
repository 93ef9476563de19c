// The running processes, read from /proc. A process's name is its program file's name (for a
// script, the script's), matched without regard to ASCII case; its path is empty when this
// process may not read it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessEntry {
  pid_t pid = 0;
  std::string name;
  std::string path;  // absolute; empty when unreadable
};

// In ascending id order. `procRoot` is for tests.
std::vector<ProcessEntry> ListProcesses(const std::string& procRoot = "/proc");

bool ProcessNameMatches(std::string_view a, std::string_view b);

// Ends the process at once (SIGKILL: the exit code cannot be chosen here). Refuses this
// process, and a process whose program path no longer is `expectedPath` when one is given (its
// id was reused meanwhile). True when the signal was sent.
bool TerminateProcessId(pid_t pid, const std::string& expectedPath = {});

}  // namespace platform
