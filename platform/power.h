// Restart, shutdown, suspend and hibernate of the machine. This system never performs them:
// a request is only described, so the caller can log what was asked.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class PowerAction : std::uint8_t { Reboot, Shutdown, Suspend, Hibernate };

// Returns the line that tells what was asked and that it was not done, for example
// "Power request not performed: reboot (flags 0x6, reason 0x0)".
std::string RequestPowerAction(PowerAction action, std::uint32_t flags, std::uint32_t reason);

// How many requests this process made; for tests.
unsigned PowerRequestCount();

}  // namespace platform
