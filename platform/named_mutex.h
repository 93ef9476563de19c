// Named mutexes. The system names its mutexes only inside one process, so a name maps to one
// process-wide recursive mutex; every handle of that name shares it.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

namespace platform {

// A handle keeps its mutex alive: a lock taken through one copy stays valid even when another
// copy is dropped, so closing a handle never destroys a mutex that someone still holds.
using MutexHandle = std::shared_ptr<std::recursive_mutex>;

// Opens the mutex of that name, creating it (unowned) when no handle of it is open. Never null.
MutexHandle CreateNamedMutex(std::string_view name);

}  // namespace platform
