// A 32-bit pixel buffer: rows top-down, no padding (cairo's RGB24 and ARGB32 layouts). In RGB24
// a pixel is 0x00RRGGBB and the top byte is not shown; in ARGB32 it is 0xAARRGGBB with the
// colour premultiplied by alpha (layered windows).
//
// A bitmap is also a picture of a size in 96-DPI (client) pixels held at a DPI: at 96 every
// client pixel is one pixel; at another DPI the pixels are the device pixels that picture
// covers on a screen of that DPI, and a canvas over it draws text and shapes at that
// resolution. width(), height(), row() and pixel() always speak of the pixels themselves.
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
  // A picture of client_width by client_height 96-DPI pixels held at `dpi`.
  static Bitmap AtDpi(int client_width, int client_height, int dpi,
                      PixelFormat format = PixelFormat::Rgb24, std::uint32_t fill = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  int stride() const { return width_ * 4; }
  int dpi() const { return dpi_; }
  // The picture's size in 96-DPI pixels; at 96 DPI its width and height.
  int client_width() const { return client_width_; }
  int client_height() const { return client_height_; }

  std::uint32_t* data() {
    scaled_fresh_ = false;
    return pixels_.data();
  }
  const std::uint32_t* data() const { return pixels_.data(); }
  std::uint32_t* row(int y) { return data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  // Out-of-range reads give 0; out-of-range writes are dropped.
  std::uint32_t pixel(int x, int y) const;
  void set_pixel(int x, int y, std::uint32_t value);
  void Fill(std::uint32_t value);
  // A new client size at the same DPI: keeps the top-left part that still fits; new pixels get
  // `fill`.
  void Resize(int client_width, int client_height, std::uint32_t fill = 0);
  // The same pixels as a plain bitmap (96 DPI, one client pixel each), e.g. a screenshot.
  Bitmap AsPixels() const;

  // The picture held at `dpi` (bilinear, the edges extended): itself at its own DPI, else a
  // copy scaled once and kept until the bitmap is next changed (any non-const access), so
  // skin pictures drawn many times are scaled once. A picture that keeps changing (a frame of
  // an animation) keeps the pixels it was scaled from, and only its parts that changed since
  // are scaled again. Drawing from a bitmap while another thread changes it is a race, as with
  // its pixels.
  const Bitmap& ScaledTo(int dpi) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int dpi_ = 96;
  int client_width_ = 0;
  int client_height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb24;
  std::vector<std::uint32_t> pixels_;
  // ScaledTo's copy; shared by copies of this bitmap until one of them changes.
  struct Scaled;
  mutable std::shared_ptr<Scaled> scaled_;
  mutable bool scaled_fresh_ = false;
};

// The device pixel a client edge falls on at `dpi`: the nearest, halves rounded up, so adjacent
// client rectangles meet without a gap or an overlap. A picture of a client size has that
// size's edge as its device size, which covers a window whose client area is that size.
int DeviceEdge(int client, int dpi);

// Decodes PNG bytes held in memory. A PNG with alpha becomes ARGB32 (premultiplied), one
// without becomes RGB24. Empty when the bytes are not a PNG.
std::optional<Bitmap> DecodePng(std::span<const std::uint8_t> bytes);
// Encodes as PNG (RGB24 as opaque RGB). Empty on failure.
std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap);
// Writes a PNG file; false when it cannot be written.
bool WritePng(const Bitmap& bitmap, const std::string& path);

}  // namespace platform
