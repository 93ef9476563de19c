#include "platform/canvas/damage.h"

#include <algorithm>

namespace platform {

Damage::Damage(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      columns_((width_ + kTile - 1) / kTile),
      tiles_(static_cast<std::size_t>(columns_) * ((height_ + kTile - 1) / kTile), 0) {}

void Damage::Mark(const RECT& area) {
  const int left = std::max(0, int(area.left)), top = std::max(0, int(area.top));
  const int right = std::min(width_, int(area.right)), bottom = std::min(height_, int(area.bottom));
  if (left >= right || top >= bottom) return;
  for (int band = top / kTile; band * kTile < bottom; ++band) {
    std::uint8_t* row = tiles_.data() + static_cast<std::size_t>(band) * columns_;
    std::fill(row + left / kTile, row + (right - 1) / kTile + 1, 1);
  }
  any_ = true;
}

void Damage::MarkAll() {
  std::fill(tiles_.begin(), tiles_.end(), 1);
  any_ = !tiles_.empty();
}

void Damage::Merge(const Damage& other) {
  if (other.empty()) return;
  if (other.width_ != width_ || other.height_ != height_) {
    MarkAll();
    return;
  }
  for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i] |= other.tiles_[i];
  any_ = true;
}

void Damage::Clear() {
  if (any_) std::fill(tiles_.begin(), tiles_.end(), 0);
  any_ = false;
}

std::vector<RECT> Damage::Rects() const {
  std::vector<RECT> rects;
  if (!any_) return rects;
  for (int top = 0; top < height_; top += kTile) {
    const std::uint8_t* row = tiles_.data() + static_cast<std::size_t>(top / kTile) * columns_;
    const int bottom = std::min(height_, top + kTile);
    for (int t = 0; t < columns_;) {
      if (!row[t]) {
        ++t;
        continue;
      }
      int end = t + 1;
      while (end < columns_ && row[end]) ++end;
      rects.push_back({t * kTile, top, std::min(width_, end * kTile), bottom});
      t = end;
    }
  }
  return rects;
}

}  // namespace platform
