#include "platform/canvas/bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/file_stream.h"

namespace platform {

Bitmap::Bitmap(int width, int height, PixelFormat format, std::uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      format_(format),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {}

void DrawScaled(const Bitmap& from, int dpi, std::uint32_t* to, int width, int height, int stride,
                int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  if (from.empty() || left >= right || top >= bottom || dpi <= 0) return;
  const cairo_format_t format =
      from.format() == PixelFormat::Argb32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  if (dpi == 96) {
    for (int y = top; y < std::min(bottom, from.height()); ++y) {
      const int end = std::min(right, from.width());
      if (end > left)
        std::memcpy(to + static_cast<std::size_t>(y) * stride + left, from.row(y) + left,
                    static_cast<std::size_t>(end - left) * 4);
    }
    return;
  }
  // cairo only reads the source; the cast is for its signature.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(from.data())), format,
      from.width(), from.height(), from.stride());
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(to), format, width, height, stride * 4);
  cairo_t* cr = cairo_create(target);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_clip(cr);
  const double scale = dpi / 96.0;
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
}

std::uint32_t Bitmap::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return row(y)[x];
}

void Bitmap::set_pixel(int x, int y, std::uint32_t value) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  row(y)[x] = value;
}

void Bitmap::Fill(std::uint32_t value) { std::fill(pixels_.begin(), pixels_.end(), value); }

void Bitmap::Resize(int width, int height, std::uint32_t fill) {
  Bitmap resized(width, height, format_, fill);
  const int w = std::min(width_, resized.width_);
  const int h = std::min(height_, resized.height_);
  for (int y = 0; y < h; ++y) std::memcpy(resized.row(y), row(y), static_cast<std::size_t>(w) * 4);
  *this = std::move(resized);
}

namespace {

struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

cairo_status_t ReadChunk(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WriteChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<Bitmap> DecodePng(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, 8) != 0) {
    return std::nullopt;
  }
  PngReader reader{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadChunk, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_surface_flush(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::optional<Bitmap> result;
  if (format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32) {
    result.emplace(width, height,
                   format == CAIRO_FORMAT_ARGB32 ? PixelFormat::Argb32 : PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y) {
      std::memcpy(result->row(y), data + static_cast<std::size_t>(y) * stride,
                  static_cast<std::size_t>(width) * 4);
      if (format == CAIRO_FORMAT_RGB24) {
        for (int x = 0; x < width; ++x) result->row(y)[x] &= 0x00FFFFFFu;
      }
    }
  }
  cairo_surface_destroy(surface);
  return result;
}

std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap) {
  std::vector<std::uint8_t> out;
  if (bitmap.empty()) return out;
  const cairo_format_t format =
      bitmap.format() == PixelFormat::Argb32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  // cairo only reads the buffer; the cast is for its signature.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.data())), format,
      bitmap.width(), bitmap.height(), bitmap.stride());
  if (cairo_surface_write_to_png_stream(surface, WriteChunk, &out) != CAIRO_STATUS_SUCCESS) {
    out.clear();
  }
  cairo_surface_destroy(surface);
  return out;
}

bool WritePng(const Bitmap& bitmap, const std::string& path) {
  const std::vector<std::uint8_t> bytes = EncodePng(bitmap);
  if (bytes.empty()) return false;
  const std::string temp = path + ".part";
  bool written;
  {
    std::FILE* file = OpenFileStream(temp, "wb");
    written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0) written = false;
  }
  // Readers never see half a file, and a failed write leaves none behind.
  if (written && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace platform
