// The download page's speed figures: the speed shown (bytes per second since the last sample)
// and the average since the download began. 64-bit throughout; a sample is taken only after
// at least 250 ms, so no figure divides by a near-zero time, and a byte count that went down
// (a new download) starts a new sample instead of wrapping.
#pragma once

#include <cstdint>

class SpeedMeter {
 public:
  static constexpr std::uint32_t kMinSampleMs = 250;
  static constexpr std::uint32_t kSampleMs = 1000;

  // Takes a sample at `now` of `downloaded` bytes when the last one is more than a second old,
  // or when nothing is shown yet and at least 250 ms have passed.
  void Update(std::uint32_t now, std::uint64_t downloaded);
  // Bytes per second shown.
  std::uint64_t Shown() const { return shown_; }
  // downloaded / seconds since `startTick`; 0 before a whole 250 ms have passed.
  static std::uint64_t Average(std::uint32_t now, std::uint32_t startTick, std::uint64_t downloaded);

 private:
  // The tick and the byte count of the last sample, and the speed it gave (what Shown() returns).
  std::uint32_t sampleTick_ = 0;
  std::uint64_t sampleBytes_ = 0;
  std::uint64_t shown_ = 0;
  bool started_ = false;
};
