#include "platform/canvas/bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/canvas/damage.h"
#include "platform/file_stream.h"
#include "platform/window/types.h"

namespace platform {

namespace {

// Scaled copies are made and looked up under one lock: drawing threads share skin pictures.
std::mutex& ScaledLock() {
  static std::mutex lock;
  return lock;
}

// The pixels `area` of `to` become `from` scaled to the DPI of `to`, bilinear with the edges
// extended, so the picture reaches every pixel.
void ScaleInto(const Bitmap& from, Bitmap& to, const RECT& area) {
  const cairo_format_t format =
      from.format() == PixelFormat::Argb32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  // cairo only reads the source; the cast is for its signature.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(from.data())), format,
      from.width(), from.height(), from.stride());
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(to.data()), format, to.width(), to.height(), to.stride());
  cairo_t* cr = cairo_create(target);
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  cairo_clip(cr);
  const double scale = static_cast<double>(to.dpi()) / from.dpi();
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

}  // namespace

int DeviceEdge(int client, int dpi) {
  const long long twice = 2LL * client * dpi + 96;
  const long long q = twice / 192;
  return static_cast<int>(q * 192 > twice ? q - 1 : q);
}

Bitmap::Bitmap(int width, int height, PixelFormat format, std::uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      client_width_(width_),
      client_height_(height_),
      format_(format),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {}

Bitmap Bitmap::AtDpi(int client_width, int client_height, int dpi, PixelFormat format,
                     std::uint32_t fill) {
  dpi = dpi > 0 ? dpi : 96;
  client_width = std::max(client_width, 0);
  client_height = std::max(client_height, 0);
  // A picture of any size keeps at least one pixel a side.
  const auto device = [dpi](int client) {
    return client == 0 ? 0 : std::max(1, DeviceEdge(client, dpi));
  };
  Bitmap out(device(client_width), device(client_height), format, fill);
  out.dpi_ = dpi;
  out.client_width_ = client_width;
  out.client_height_ = client_height;
  return out;
}

Bitmap Bitmap::AsPixels() const {
  Bitmap out(0, 0, format_);
  out.width_ = out.client_width_ = width_;
  out.height_ = out.client_height_ = height_;
  out.pixels_ = pixels_;
  return out;
}

struct Bitmap::Scaled {
  Bitmap picture;
  // The pixels `picture` was last scaled from, once the source has changed after a scaling:
  // the next scaling redoes only the tiles that differ from them.
  Bitmap from;
};

const Bitmap& Bitmap::ScaledTo(int dpi) const {
  if (dpi <= 0 || dpi == dpi_ || empty()) return *this;
  std::lock_guard lock(ScaledLock());
  if (scaled_ && scaled_fresh_ && scaled_->picture.dpi() == dpi) return scaled_->picture;
  // The copy is made again in place unless another bitmap still shares it.
  const bool reuse = scaled_ && scaled_.use_count() == 1 && scaled_->picture.dpi() == dpi &&
                     scaled_->picture.client_width() == client_width_ &&
                     scaled_->picture.client_height() == client_height_;
  if (!reuse) {
    Bitmap picture = AtDpi(client_width_, client_height_, dpi, format_);
    ScaleInto(*this, picture, {0, 0, picture.width(), picture.height()});
    scaled_ = std::make_shared<Scaled>(Scaled{std::move(picture), {}});
    scaled_fresh_ = true;
    return scaled_->picture;
  }
  Bitmap& picture = scaled_->picture;
  const RECT whole{0, 0, picture.width(), picture.height()};
  Bitmap& from = scaled_->from;
  if (from.width() != width_ || from.height() != height_) {
    ScaleInto(*this, picture, whole);
    from = AsPixels();
  } else {
    const std::vector<RECT> tiles = ChangedParts(from, *this);
    for (const RECT& tile : tiles) {
      // The pixels the tile reaches in the copy, with the filter's neighbours.
      const double scale = static_cast<double>(dpi) / dpi_;
      const int margin = static_cast<int>(std::ceil(scale)) + 1;
      const RECT area{
          std::max(0, static_cast<int>(std::floor(tile.left * scale)) - margin),
          std::max(0, static_cast<int>(std::floor(tile.top * scale)) - margin),
          std::min(picture.width(), static_cast<int>(std::ceil(tile.right * scale)) + margin),
          std::min(picture.height(), static_cast<int>(std::ceil(tile.bottom * scale)) + margin)};
      ScaleInto(*this, picture, area);
    }
    CopyParts(*this, from, tiles);
  }
  scaled_fresh_ = true;
  return scaled_->picture;
}

std::uint32_t Bitmap::pixel(int x, int y) const {
  // row() checks nothing, and x == width_ would land on the first pixel of the next row.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return row(y)[x];
}

void Bitmap::set_pixel(int x, int y, std::uint32_t value) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  row(y)[x] = value;
}

void Bitmap::Fill(std::uint32_t value) {
  scaled_fresh_ = false;
  std::fill(pixels_.begin(), pixels_.end(), value);
}

void Bitmap::Resize(int client_width, int client_height, std::uint32_t fill) {
  Bitmap resized = AtDpi(client_width, client_height, dpi_, format_, fill);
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
  // `offset` never passes the size, so the subtraction cannot wrap. With 2 bytes left, a request
  // for 4 fails and copies nothing.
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
  // cairo reports failure through an error surface, not null, so the status decides and the
  // surface is released either way.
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
      // Source rows are `stride` bytes apart, which may be more than width * 4.
      std::memcpy(result->row(y), data + static_cast<std::size_t>(y) * stride,
                  static_cast<std::size_t>(width) * 4);
      // cairo leaves the top byte of RGB24 undefined; clearing it turns 0xFF102030 into
      // 0x00102030.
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
  // A failure midway can leave earlier chunks in `out`, and callers take an empty vector as the
  // sign of failure.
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
    // Closing flushes what stdio still holds, so a full disk may show up only here.
    if (file && std::fclose(file) != 0) written = false;
  }
  // Readers never see half a file, and a failed write leaves none behind.
  if (written && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace platform
