// A tick clock moved by hand for one test: platform::GetTickCount reads it, and
// platform::Sleep moves it forward at once instead of waiting. The real clock comes back when
// it goes out of scope.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace testsupport {

class FakeClock {
 public:
  explicit FakeClock(std::uint32_t start = 100000) : now_(start) {
    platform::SetTickSource([this] { return now_.load(); });
    platform::SetSleepHook([this](std::uint32_t ms) { Advance(ms); });
  }
  ~FakeClock() {
    platform::SetSleepHook({});
    platform::SetTickSource({});
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  std::uint32_t now() const { return now_.load(); }
  void Advance(std::uint32_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<std::uint32_t> now_;
};

}  // namespace testsupport

namespace testsupport {

// A tick clock that runs with real time, while platform::Sleep jumps it forward at once instead
// of waiting: what measures real work (a transfer's speed) sees real time, and a fixed pause
// costs nothing. The real clock comes back when it goes out of scope.
class JumpingClock {
 public:
  explicit JumpingClock(std::uint32_t start = 100000) : start_(start), origin_(std::chrono::steady_clock::now()) {
    platform::SetTickSource([this] { return now(); });
    platform::SetSleepHook([this](std::uint32_t ms) { jumped_.fetch_add(ms); });
  }
  ~JumpingClock() {
    platform::SetSleepHook({});
    platform::SetTickSource({});
  }
  JumpingClock(const JumpingClock&) = delete;
  JumpingClock& operator=(const JumpingClock&) = delete;

  std::uint32_t now() const {
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin_);
    return start_ + static_cast<std::uint32_t>(ran.count()) + jumped_.load();
  }
  // The time the sleeps skipped.
  std::uint32_t jumped() const { return jumped_.load(); }

 private:
  const std::uint32_t start_;
  const std::chrono::steady_clock::time_point origin_;
  std::atomic<std::uint32_t> jumped_{0};
};

}  // namespace testsupport
