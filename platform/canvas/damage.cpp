/*
 * Changes are recorded as one byte per tile, row by row, with any_ telling whether a byte is set
 * so that empty cases cost nothing. Marking rounds outward to whole tiles, and Rects turns
 * neighbouring tiles back into rectangles cut to the picture. ChangedParts uses one such map to
 * choose tiles to compare and another to collect differences; its rectangles can go straight to
 * CopyParts.
 */
#include "platform/canvas/damage.h"

#include <algorithm>
#include <cstring>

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
    // Right is exclusive, so the last tile comes from right - 1: columns 15 to 17 mark tiles 0 and
    // 1, and columns 0 to 16 only tile 0.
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
      // Tiles join along a band, never across bands. In a picture 40 wide, tiles 1 and 2 give
      // columns 16 to 40.
      rects.push_back({t * kTile, top, std::min(width_, end * kTile), bottom});
      t = end;
    }
  }
  return rects;
}

std::vector<RECT> ChangedParts(const Bitmap& before, const Bitmap& now,
                               const std::vector<RECT>* within) {
  const int w = now.width(), h = now.height();
  if (before.width() != w || before.height() != h) return {RECT{0, 0, w, h}};
  constexpr int kTile = Damage::kTile;
  Damage look(w, h), changed(w, h);
  if (within) {
    for (const RECT& r : *within) look.Mark(r);
  } else {
    look.MarkAll();
  }
  for (const RECT& run : look.Rects()) {
    for (int left = run.left; left < run.right; left += kTile) {
      const std::size_t bytes = static_cast<std::size_t>(std::min(kTile, int(run.right) - left)) * 4;
      for (int y = run.top; y < run.bottom; ++y) {
        if (std::memcmp(before.row(y) + left, now.row(y) + left, bytes) != 0) {
          // One differing row settles the tile, and Mark trims the right edge of a narrow last
          // tile.
          changed.Mark({left, run.top, left + kTile, run.bottom});
          break;
        }
      }
    }
  }
  return changed.Rects();
}

void CopyParts(const Bitmap& from, Bitmap& to, const std::vector<RECT>& parts) {
  for (const RECT& part : parts) {
    for (int y = part.top; y < part.bottom; ++y) {
      // Nothing is clipped here, so parts outside either bitmap would access memory beyond its
      // rows.
      std::memcpy(to.row(y) + part.left, from.row(y) + part.left,
                  static_cast<std::size_t>(part.right - part.left) * 4);
    }
  }
}

}  // namespace platform
