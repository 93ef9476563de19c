/*
 * Drawing here starts in client pixels: a call cuts its rectangle to the target, reports the area
 * through Touched, and then converts it to device pixels with DeviceEdge and writes the bitmap.
 * Two DPIs are at work: the target's own decides where pixels land, while dpi_ is what callers are
 * told and what font() uses to size the selected font. Copies pass through ClipCopy in client
 * pixels and ToPixelCopy in device pixels, with ScaledTo in between when the source is held at
 * another DPI. DrawText gets its line origins from PlaceText and hands each line to DrawRun.
 */
#include "platform/canvas/canvas.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/canvas/text_layout.h"

namespace platform {
namespace {

// Intersects the destination and source rectangles (client pixels) with their pictures; false
// when empty.
bool ClipCopy(const Bitmap& dst, const Bitmap& src, int& x, int& y, int& cx, int& cy, int& sx,
              int& sy) {
  if (cx <= 0 || cy <= 0) return false;
  // A negative start on one side moves both starts on and shortens the copy.
  const auto clip_start = [](int& start, int& other, int& size) {
    // With x = -3, sx = 0 and cx = 10, the copy becomes x = 0, sx = 3 and cx = 7, so the remaining
    // pixels still pair up as before.
    if (start >= 0) return;
    other -= start;
    size += start;
    start = 0;
  };
  clip_start(x, sx, cx);
  clip_start(y, sy, cy);
  // The source pass can only move x and y further right and down, so the starts made non-negative
  // above stay so. With x = -3 and sx = -5, the first pass gives x = 0, sx = -2, and this one x =
  // 2, sx = 0.
  clip_start(sx, x, cx);
  clip_start(sy, y, cy);
  // The starts must be non-negative by now, as the room left on each side is counted from them. A
  // start past the far edge gives a size of zero or less, which the return below reports as empty.
  cx = std::min({cx, dst.client_width() - x, src.client_width() - sx});
  cy = std::min({cy, dst.client_height() - y, src.client_height() - sy});
  return cx > 0 && cy > 0;
}

// The pixel rectangle of a clipped client copy on both sides, which hold the same DPI: the
// target's edges decide the size, cut to what the source has.
struct PixelCopy {
  int x, y, sx, sy, cx, cy;
};

PixelCopy ToPixelCopy(const Bitmap& dst, const Bitmap& src, int x, int y, int cx, int cy, int sx,
                      int sy) {
  const int dpi = dst.dpi();
  PixelCopy c{DeviceEdge(x, dpi), DeviceEdge(y, dpi), DeviceEdge(sx, dpi), DeviceEdge(sy, dpi), 0,
              0};
  // Rounding depends on position, so equal client widths can differ in device pixels. At 120 DPI,
  // x = 1 and cx = 1 span edges 1 to 3, two pixels, while the same width at 0 spans only one. The
  // result may be zero or negative, so callers must test it or loop with a signed counter.
  c.cx = std::min({DeviceEdge(x + cx, dpi) - c.x, dst.width() - c.x, src.width() - c.sx});
  c.cy = std::min({DeviceEdge(y + cy, dpi) - c.y, dst.height() - c.y, src.height() - c.sy});
  return c;
}

// A premultiplied pixel laid over another, channel by channel (alpha too).
std::uint32_t Over(std::uint32_t top, std::uint32_t under) {
  // The top colour already carries its alpha, so only the lower pixel is weighted. A top alpha of
  // 128 leaves rest = 127, and a channel of 64 over 255 gives 64 + 127 = 191.
  const std::uint32_t rest = 255 - (top >> 24);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t t = (top >> shift) & 0xFF, u = (under >> shift) & 0xFF;
    // Adding 127 before dividing by 255 rounds to the nearest value. The cap keeps a sum above 255
    // from spilling into the next channel.
    out |= std::min<std::uint32_t>(255, t + (u * rest + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

const Font& DefaultFont() {
  // Built on first use and then shared by canvases with no font selected. The negative height asks
  // for an em of 11 pixels.
  static const Font font(FontSpec{u"MS Shell Dlg", -11, FW_NORMAL, false});
  return font;
}

Canvas::Canvas(Bitmap& target, int dpi) : target_(&target), dpi_(dpi > 0 ? dpi : 96) {}

int Canvas::GetDeviceCaps(int index) const {
  return index == LOGPIXELSX || index == LOGPIXELSY ? dpi_ : 0;
}

// The handle is stored as given and font() follows it on later calls, so the font must stay alive
// while it is selected. Returning the old one lets a caller put it back.
HFONT Canvas::SelectFont(HFONT font) {
  HFONT previous = font_;
  font_ = font;
  return previous;
}

// A selected font was made for the canvas's DPI; the canvas draws in 96-DPI pixels. The
// default font is made at 96 DPI already.
const Font& Canvas::font() const { return font_ ? font_->AtDpi(dpi_) : DefaultFont(); }

COLORREF Canvas::SetTextColor(COLORREF colour) {
  // The top byte is dropped, so the value returned by the next call may differ from what was
  // passed in.
  return std::exchange(text_color_, colour & 0xFFFFFF);
}

int Canvas::SetBkMode(int mode) { return std::exchange(bk_mode_, mode); }
COLORREF Canvas::SetBkColor(COLORREF colour) { return std::exchange(bk_color_, colour & 0xFFFFFF); }

RECT Canvas::ToPixels(const RECT& client) const {
  const int dpi = target_->dpi();
  // A rectangle wholly outside the target comes out with its edges crossed, so users must treat
  // left >= right or top >= bottom as empty.
  return {std::max(DeviceEdge(client.left, dpi), 0), std::max(DeviceEdge(client.top, dpi), 0),
          std::min(DeviceEdge(client.right, dpi), target_->width()),
          std::min(DeviceEdge(client.bottom, dpi), target_->height())};
}

bool Canvas::FillRect(const RECT& rect, COLORREF colour) {
  if (std::max(rect.left, 0) >= std::min(rect.right, width()) ||
      std::max(rect.top, 0) >= std::min(rect.bottom, height()))
    return false;
  // Reported after the emptiness test and before the first write, so an override can still see the
  // old pixels.
  Touched({std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width()),
           std::min(rect.bottom, height())});
  // Below 96 DPI a small rectangle can vanish: at 48 DPI, client columns 1 to 2 have both edges on
  // device pixel 1. Nothing is filled then, yet the call returns true because the client rectangle
  // was inside.
  const RECT p = ToPixels(rect);
  const std::uint32_t pixel = ColorRefToPixel(colour);
  for (int y = p.top; y < p.bottom; ++y)
    std::fill(target_->row(y) + p.left, target_->row(y) + p.right, pixel);
  return true;
}

bool Canvas::BitBlt(int x, int y, int cx, int cy, const Bitmap& source, int sx, int sy) {
  if (!ClipCopy(*target_, source, x, y, cx, cy, sx, sy)) return false;
  Touched({x, y, x + cx, y + cy});
  // At equal DPI this is the source itself and not a copy, which is what lets the address
  // comparison below detect a copy within one bitmap.
  const Bitmap& from = source.ScaledTo(target_->dpi());
  const PixelCopy c = ToPixelCopy(*target_, from, x, y, cx, cy, sx, sy);
  if (c.cx <= 0 || c.cy <= 0) return true;
  const std::size_t bytes = static_cast<std::size_t>(c.cx) * 4;
  if (&from == target_) {
    // Inside one bitmap the areas may overlap: copy through a buffer.
    Bitmap copy(c.cx, c.cy);
    // All rows are read before any is written. Copying row by row would overwrite source rows
    // still to be read when the areas overlap.
    for (int r = 0; r < c.cy; ++r) std::memcpy(copy.row(r), from.row(c.sy + r) + c.sx, bytes);
    for (int r = 0; r < c.cy; ++r) std::memcpy(target_->row(c.y + r) + c.x, copy.row(r), bytes);
    return true;
  }
  // Whole 32-bit pixels are moved, top byte included, with no conversion or blending between
  // formats.
  for (int r = 0; r < c.cy; ++r)
    std::memcpy(target_->row(c.y + r) + c.x, from.row(c.sy + r) + c.sx, bytes);
  return true;
}

bool Canvas::TransparentBlt(int x, int y, int cx, int cy, const Bitmap& source, int sx, int sy,
                            COLORREF key) {
  if (&source == target_ || !ClipCopy(*target_, source, x, y, cx, cy, sx, sy)) return false;
  Touched({x, y, x + cx, y + cy});
  // The key is compared with the low 24 bits only, so a source pixel's top byte does not affect
  // the match.
  const std::uint32_t skip = ColorRefToPixel(key);
  if (source.dpi() != target_->dpi()) {
    // The key goes before the scaling, so no edge pixel is a blend with the key colour: the
    // picture, with the keyed pixels transparent, is scaled and laid over the target.
    Bitmap keyed = Bitmap::AtDpi(source.client_width(), source.client_height(), source.dpi(),
                                 PixelFormat::Argb32);
    for (int r = 0; r < source.height(); ++r) {
      const std::uint32_t* from = source.row(r);
      std::uint32_t* to = keyed.row(r);
      for (int c = 0; c < source.width(); ++c)
        to[c] = (from[c] & 0xFFFFFF) == skip ? 0u : (from[c] | 0xFF000000u);
    }
    const Bitmap& scaled = keyed.ScaledTo(target_->dpi());
    const PixelCopy c = ToPixelCopy(*target_, scaled, x, y, cx, cy, sx, sy);
    // Over computes the top byte as well; for an RGB24 target it is masked back to 0.
    const std::uint32_t shown =
        target_->format() == PixelFormat::Rgb24 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    for (int r = 0; r < c.cy; ++r) {
      const std::uint32_t* from = scaled.row(c.sy + r) + c.sx;
      std::uint32_t* to = target_->row(c.y + r) + c.x;
      for (int i = 0; i < c.cx; ++i) to[i] = Over(from[i], to[i]) & shown;
    }
    return true;
  }
  const PixelCopy c = ToPixelCopy(*target_, source, x, y, cx, cy, sx, sy);
  for (int r = 0; r < c.cy; ++r) {
    const std::uint32_t* from = source.row(c.sy + r) + c.sx;
    std::uint32_t* to = target_->row(c.y + r) + c.x;
    for (int i = 0; i < c.cx; ++i) {
      if ((from[i] & 0xFFFFFF) != skip) to[i] = from[i];
    }
  }
  return true;
}

// The pixel under the centre of a client pixel.
COLORREF Canvas::GetPixel(int x, int y) const {
  const int dpi = target_->dpi();
  const auto centre = [dpi](int n) {
    // At 192 DPI client pixel 3 covers device pixels 6 and 7, and (6 + 8) / 2 reads 7. At 96 DPI,
    // (3 + 4) / 2 gives 3 again.
    return (DeviceEdge(n, dpi) + DeviceEdge(n + 1, dpi)) / 2;
  };
  return PixelToColorRef(target_->pixel(centre(x), centre(y)));
}

void Canvas::SetPixel(int x, int y, COLORREF colour) { FillRect({x, y, x + 1, y + 1}, colour); }

int Canvas::DrawText(std::u16string_view text, RECT* rect, UINT flags) {
  if (!rect) return 0;
  const Font& f = font();
  PlacedText placed = PlaceText(f, text, *rect, flags);
  // Measuring ends here, before any pixel or Touched call, and returns the height of the bounds,
  // whereas drawing returns placed.height.
  if (flags & DT_CALCRECT) {
    *rect = placed.bounds;
    return placed.bounds.bottom - placed.bounds.top;
  }
  RECT clip = (flags & DT_NOCLIP) ? RECT{0, 0, width(), height()} : *rect;
  clip.left = std::max(clip.left, 0);
  clip.top = std::max(clip.top, 0);
  clip.right = std::min(clip.right, width());
  clip.bottom = std::min(clip.bottom, height());
  for (std::size_t i = 0; i < placed.lines.size(); ++i) {
    const TextLine& line = placed.lines[i];
    const POINT origin = placed.origins[i];
    // The background covers each line's own width, not the whole rectangle. A band outside the
    // clip ends up with crossed edges, and FillRect rejects it.
    if (bk_mode_ == OPAQUE) {
      RECT band{origin.x, origin.y, origin.x + line.width, origin.y + f.line_height()};
      band.left = std::max(band.left, clip.left);
      band.top = std::max(band.top, clip.top);
      band.right = std::min(band.right, clip.right);
      band.bottom = std::min(band.bottom, clip.bottom);
      FillRect(band, bk_color_);
    }
    // Origins are the top left of a line, while DrawRun wants the baseline, hence the added
    // ascent.
    DrawRun(f, clip, origin.x, origin.y + f.ascent(), line.text, text_color_);
  }
  return placed.height;
}

void Canvas::DrawRun(const Font& font, const RECT& clip, int x, int baseline,
                     std::u16string_view text, COLORREF colour) {
  const RECT area{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, width()),
                  std::min(clip.bottom, height())};
  if (text.empty() || area.left >= area.right || area.top >= area.bottom) return;
  Touched(area);
  // Only the clip is passed in device pixels; x and baseline stay in client pixels, and the font
  // scales them by the DPI given last.
  font.DrawRun(target_->data(), target_->width(), target_->height(), ToPixels(clip), x, baseline,
               text, ColorRefToPixel(colour), target_->dpi());
}

SIZE Canvas::GetTextExtent(std::u16string_view text) const {
  const Font& f = font();
  // Empty text has width 0 but still a full line height.
  return {f.MeasureRun(text), f.line_height()};
}

}  // namespace platform
