#include "platform/clock.h"

#include <time.h>

namespace platform {
namespace {

std::function<std::uint32_t()>& TickSource() {
  static std::function<std::uint32_t()> source;
  return source;
}

std::uint32_t MonotonicTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

std::uint32_t GetTickCount() {
  const auto& source = TickSource();
  return source ? source() : MonotonicTicks();
}

void SetTickSource(std::function<std::uint32_t()> source) { TickSource() = std::move(source); }

}  // namespace platform
