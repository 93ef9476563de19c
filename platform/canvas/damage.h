// What of a picture changed, kept as the 16-pixel tiles the changes touch: cheap to mark
// pixel by pixel, bounded in size whatever is marked, and read back as rectangles (runs of
// changed tiles along each band of 16 rows).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/window/types.h"

namespace platform {

class Damage {
 public:
  static constexpr int kTile = 16;

  Damage() = default;
  // A picture of that size, nothing of it changed.
  Damage(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return !any_; }

  // Pixels [x0, x1) of row y; they must lie inside the picture.
  void MarkRun(int x0, int x1, int y) {
    std::uint8_t* band = tiles_.data() + static_cast<std::size_t>(y / kTile) * columns_;
    for (int t = x0 / kTile; t <= (x1 - 1) / kTile; ++t) band[t] = 1;
    any_ = true;
  }
  // Clipped to the picture.
  void Mark(const RECT& area);
  void MarkAll();
  // What `other` marks too; all of it when the sizes differ.
  void Merge(const Damage& other);
  void Clear();

  // The changed tiles, clipped to the picture; together they cover every marked pixel.
  std::vector<RECT> Rects() const;

 private:
  int width_ = 0;
  int height_ = 0;
  int columns_ = 0;
  bool any_ = false;
  std::vector<std::uint8_t> tiles_;
};

// A canvas that marks in `damage` (sized as the target) what it draws.
class DamageCanvas : public Canvas {
 public:
  DamageCanvas(Bitmap& target, Damage& damage, int dpi = 96) : Canvas(target, dpi), damage_(damage) {}

 protected:
  void Touched(const RECT& area) override { damage_.Mark(area); }

 private:
  Damage& damage_;
};

// The tiles of `now` that differ from `before`, as runs of changed tiles along each band (a
// ripple's thin rings touch few of them); all of it when the sizes differ. Only the tiles that
// `within` touches are looked at, when it is given.
std::vector<RECT> ChangedParts(const Bitmap& before, const Bitmap& now,
                               const std::vector<RECT>* within = nullptr);
// Copies `parts` (pixels, inside both bitmaps) of `from` to the same places in `to`.
void CopyParts(const Bitmap& from, Bitmap& to, const std::vector<RECT>& parts);

}  // namespace platform
