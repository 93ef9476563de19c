/*
 * Looks a name up in a process-wide table of weak references and hands out its live mutex, or
 * makes a new one once the last handle is gone.
 */
#include "platform/named_mutex.h"

#include <map>
#include <string>

namespace platform {

MutexHandle CreateNamedMutex(std::string_view name) {
  static std::mutex registryLock;
  static std::map<std::string, std::weak_ptr<std::recursive_mutex>, std::less<>> registry;
  std::lock_guard guard(registryLock);
  auto it = registry.find(name);
  if (it != registry.end()) {
    if (auto existing = it->second.lock()) return existing;
  }
  auto created = std::make_shared<std::recursive_mutex>();
  registry[std::string(name)] = created;
  return created;
}

}  // namespace platform
