// A 32-bit pixel buffer: rows top-down, no padding (cairo's RGB24 and ARGB32 layouts). In RGB24
// a pixel is 0x00RRGGBB and the top byte is not shown; in ARGB32 it is 0xAARRGGBB with the
// colour premultiplied by alpha (layered windows).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class PixelFormat { Rgb24, Argb32 };

class Bitmap {
 public:
  Bitmap() = default;
  // Every pixel starts as `fill`. A negative size is taken as 0.
  Bitmap(int width, int height, PixelFormat format = PixelFormat::Rgb24, std::uint32_t fill = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  int stride() const { return width_ * 4; }

  std::uint32_t* data() { return pixels_.data(); }
  const std::uint32_t* data() const { return pixels_.data(); }
  std::uint32_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  // Out-of-range reads give 0; out-of-range writes are dropped.
  std::uint32_t pixel(int x, int y) const;
  void set_pixel(int x, int y, std::uint32_t value);
  void Fill(std::uint32_t value);
  // Keeps the top-left part that still fits; new pixels get `fill`.
  void Resize(int width, int height, std::uint32_t fill = 0);

 private:
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb24;
  std::vector<std::uint32_t> pixels_;
};

// Draws `from` scaled by dpi / 96 (bilinear, the edges extended, so the picture reaches every
// pixel) into the rows `top` to `bottom` and columns `left` to `right` of a device-pixel buffer
// of the same format, `stride` pixels a row apart. At 96 DPI a plain copy.
void DrawScaled(const Bitmap& from, int dpi, std::uint32_t* to, int width, int height, int stride,
                int left, int top, int right, int bottom);

// Decodes PNG bytes held in memory. A PNG with alpha becomes ARGB32 (premultiplied), one
// without becomes RGB24. Empty when the bytes are not a PNG.
std::optional<Bitmap> DecodePng(std::span<const std::uint8_t> bytes);
// Encodes as PNG (RGB24 as opaque RGB). Empty on failure.
std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap);
// Writes a PNG file; false when it cannot be written.
bool WritePng(const Bitmap& bitmap, const std::string& path);

}  // namespace platform
