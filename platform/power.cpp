/*
 * Turns a power request into a line of text and adds it to an atomic count.
 */
#include "platform/power.h"

#include <atomic>
#include <cstdio>

namespace platform {
namespace {
std::atomic<unsigned> g_requests{0};
}

std::string RequestPowerAction(PowerAction action, std::uint32_t flags, std::uint32_t reason) {
  static constexpr const char* kNames[] = {"reboot", "shutdown", "suspend", "hibernate"};
  g_requests.fetch_add(1);
  char line[128];
  // The mask keeps the index within the four names, whatever number was cast to the enum.
  std::snprintf(line, sizeof line, "Power request not performed: %s (flags 0x%X, reason 0x%X)",
                kNames[static_cast<unsigned>(action) & 3u], flags, reason);
  return line;
}

unsigned PowerRequestCount() { return g_requests.load(); }

}  // namespace platform
