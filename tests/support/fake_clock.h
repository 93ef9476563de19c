// A tick clock moved by hand for one test: platform::GetTickCount reads it, and
// platform::Sleep moves it forward at once instead of waiting. The real clock comes back when
// it goes out of scope.
#pragma once

#include <atomic>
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
