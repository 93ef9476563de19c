// The user-profile client's two process-wide locks: one guards the record text of every
// client, one its cache file. They are never held together.
#pragma once

#include <mutex>

std::mutex& UserInfoMutex();
std::mutex& CacheFileMutex();
