// The user-profile client's two process-wide locks: one guards the record text of every
// client, one its cache file. They are never held together.
#pragma once

#include <mutex>

// Constant-initialised, so usable from the start of the process to its end.
extern std::mutex g_userInfoMutex;
extern std::mutex g_cacheFileMutex;
