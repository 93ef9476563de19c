// The system tick count: milliseconds since an arbitrary origin, cut to 32 bits so that it
// wraps as the Windows counter does. Tests replace the source to move time by hand.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

std::uint32_t GetTickCount();

// Replaces the tick source for the whole process; an empty function restores the real clock.
// Not for use while other threads read the clock.
void SetTickSource(std::function<std::uint32_t()> source);

// Waits `ms` milliseconds. With a sleep hook set, the hook is called instead, so a test moves
// its clock forward at once rather than waiting for real.
void Sleep(std::uint32_t ms);
// Replaces the wait for the whole process; an empty function restores the real one.
// Not for use while other threads sleep.
void SetSleepHook(std::function<void(std::uint32_t)> hook);

}  // namespace platform
