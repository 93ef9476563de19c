/*
 * Serves ticks and sleeps from the real clock unless a replacement function is installed; the two
 * replacements are independent, process-wide and unlocked.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {
namespace {

// A function-local static exists from its first use, even during another file's static
// initialisation.
std::function<std::uint32_t()>& TickSource() {
  static std::function<std::uint32_t()> source;
  return source;
}

std::function<void(std::uint32_t)>& SleepHook() {
  static std::function<void(std::uint32_t)> hook;
  return hook;
}

std::uint32_t MonotonicTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  // The cut keeps the low 32 bits: 4294967297 ms reads as 1.
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

std::uint32_t GetTickCount() {
  const auto& source = TickSource();
  return source ? source() : MonotonicTicks();
}

void SetTickSource(std::function<std::uint32_t()> source) { TickSource() = std::move(source); }

void Sleep(std::uint32_t ms) {
  if (const auto& hook = SleepHook()) {
    hook(ms);
    return;
  }
  timespec left{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  // An interrupted nanosleep stores the remaining time in `left`, so the retry does not start
  // over.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void SetSleepHook(std::function<void(std::uint32_t)> hook) { SleepHook() = std::move(hook); }

}  // namespace platform
