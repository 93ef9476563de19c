// Moves and deletes left for the next restart, where a file could not be moved or deleted now.
// The list lives in this process: no restart happens here (power requests are only logged) and
// nothing at boot would read it, so it tells callers and tests what was left undone.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct PendingFileOperation {
  std::string from;
  std::string to;  // empty: delete `from`
  friend bool operator==(const PendingFileOperation&, const PendingFileOperation&) = default;
};

// Operations are kept in the order they were asked for.
void ScheduleAtRestart(std::string from, std::string to);
std::vector<PendingFileOperation> PendingFileOperations();
void ClearPendingFileOperations();

}  // namespace platform
