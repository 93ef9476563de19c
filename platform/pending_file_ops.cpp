/*
 * Keeps the postponed moves and deletes in one list behind one lock; reading returns a copy, so a
 * caller can walk it while other threads add or clear.
 */
#include "platform/pending_file_ops.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_lock;
std::vector<PendingFileOperation> g_pending;

}  // namespace

void ScheduleAtRestart(std::string from, std::string to) {
  std::lock_guard guard(g_lock);
  g_pending.push_back({std::move(from), std::move(to)});
}

std::vector<PendingFileOperation> PendingFileOperations() {
  std::lock_guard guard(g_lock);
  return g_pending;
}

void ClearPendingFileOperations() {
  std::lock_guard guard(g_lock);
  g_pending.clear();
}

}  // namespace platform
