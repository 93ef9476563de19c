#include "installer/speed_meter.h"

void SpeedMeter::Update(std::uint32_t now, std::uint64_t downloaded) {
  if (!started_ || downloaded < sampleBytes_) {
    // The first figure, or a count that restarted: measure from here.
    started_ = true;
    sampleTick_ = now;
    sampleBytes_ = downloaded;
    shown_ = 0;
    return;
  }
  // Unsigned: a tick count that wrapped between two samples still gives the elapsed time.
  const std::uint32_t elapsed = now - sampleTick_;
  if (elapsed < kMinSampleMs) return;
  if (elapsed <= kSampleMs && shown_ != 0) return;
  shown_ = (downloaded - sampleBytes_) * 1000 / elapsed;
  sampleBytes_ = downloaded;
  sampleTick_ = now;
}

std::uint64_t SpeedMeter::Average(std::uint32_t now, std::uint32_t startTick,
                                  std::uint64_t downloaded) {
  const std::uint32_t elapsed = now - startTick;
  if (elapsed < kMinSampleMs) return 0;
  return downloaded * 1000 / elapsed;
}
