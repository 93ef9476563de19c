#include "platform/canvas/canvas.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/canvas/text_layout.h"

namespace platform {
namespace {

// Intersects the destination and source rectangles with their bitmaps; false when empty.
bool ClipCopy(const Bitmap& dst, const Bitmap& src, int& x, int& y, int& cx, int& cy, int& sx,
              int& sy) {
  if (cx <= 0 || cy <= 0) return false;
  // A negative start on one side moves both starts on and shortens the copy.
  const auto clip_start = [](int& start, int& other, int& size) {
    if (start >= 0) return;
    other -= start;
    size += start;
    start = 0;
  };
  clip_start(x, sx, cx);
  clip_start(y, sy, cy);
  clip_start(sx, x, cx);
  clip_start(sy, y, cy);
  cx = std::min({cx, dst.width() - x, src.width() - sx});
  cy = std::min({cy, dst.height() - y, src.height() - sy});
  return cx > 0 && cy > 0;
}

}  // namespace

const Font& DefaultFont() {
  static const Font font(FontSpec{u"MS Shell Dlg", -11, FW_NORMAL, false});
  return font;
}

Canvas::Canvas(Bitmap& target, int dpi) : target_(&target), dpi_(dpi > 0 ? dpi : 96) {}

int Canvas::GetDeviceCaps(int index) const {
  return index == LOGPIXELSX || index == LOGPIXELSY ? dpi_ : 0;
}

HFONT Canvas::SelectFont(HFONT font) {
  HFONT previous = font_;
  font_ = font;
  return previous;
}

// A selected font was made for the canvas's DPI; the canvas draws in 96-DPI pixels. The
// default font is made at 96 DPI already.
const Font& Canvas::font() const { return font_ ? font_->AtDpi(dpi_) : DefaultFont(); }

COLORREF Canvas::SetTextColor(COLORREF colour) {
  return std::exchange(text_color_, colour & 0xFFFFFF);
}

int Canvas::SetBkMode(int mode) { return std::exchange(bk_mode_, mode); }
COLORREF Canvas::SetBkColor(COLORREF colour) { return std::exchange(bk_color_, colour & 0xFFFFFF); }

bool Canvas::FillRect(const RECT& rect, COLORREF colour) {
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min(rect.right, width());
  const int bottom = std::min(rect.bottom, height());
  if (left >= right || top >= bottom) return false;
  Touched({left, top, right, bottom});
  const std::uint32_t pixel = ColorRefToPixel(colour);
  for (int y = top; y < bottom; ++y)
    std::fill(target_->row(y) + left, target_->row(y) + right, pixel);
  return true;
}

bool Canvas::BitBlt(int x, int y, int cx, int cy, const Bitmap& source, int sx, int sy) {
  if (!ClipCopy(*target_, source, x, y, cx, cy, sx, sy)) return false;
  Touched({x, y, x + cx, y + cy});
  if (&source == target_) {
    // Inside one bitmap the areas may overlap: copy through a buffer.
    Bitmap copy(cx, cy);
    for (int r = 0; r < cy; ++r)
      std::memcpy(copy.row(r), source.row(sy + r) + sx, static_cast<std::size_t>(cx) * 4);
    for (int r = 0; r < cy; ++r)
      std::memcpy(target_->row(y + r) + x, copy.row(r), static_cast<std::size_t>(cx) * 4);
    return true;
  }
  for (int r = 0; r < cy; ++r) {
    std::memcpy(target_->row(y + r) + x, source.row(sy + r) + sx, static_cast<std::size_t>(cx) * 4);
  }
  return true;
}

bool Canvas::TransparentBlt(int x, int y, int cx, int cy, const Bitmap& source, int sx, int sy,
                            COLORREF key) {
  if (&source == target_ || !ClipCopy(*target_, source, x, y, cx, cy, sx, sy)) return false;
  Touched({x, y, x + cx, y + cy});
  const std::uint32_t skip = ColorRefToPixel(key);
  for (int r = 0; r < cy; ++r) {
    const std::uint32_t* from = source.row(sy + r) + sx;
    std::uint32_t* to = target_->row(y + r) + x;
    for (int c = 0; c < cx; ++c) {
      if ((from[c] & 0xFFFFFF) != skip) to[c] = from[c];
    }
  }
  return true;
}

COLORREF Canvas::GetPixel(int x, int y) const { return PixelToColorRef(target_->pixel(x, y)); }
void Canvas::SetPixel(int x, int y, COLORREF colour) {
  if (x >= 0 && y >= 0 && x < width() && y < height()) Touched({x, y, x + 1, y + 1});
  target_->set_pixel(x, y, ColorRefToPixel(colour));
}

int Canvas::DrawText(std::u16string_view text, RECT* rect, UINT flags) {
  if (!rect) return 0;
  const Font& f = font();
  PlacedText placed = PlaceText(f, text, *rect, flags);
  if (flags & DT_CALCRECT) {
    *rect = placed.bounds;
    return placed.bounds.bottom - placed.bounds.top;
  }
  RECT clip = (flags & DT_NOCLIP) ? RECT{0, 0, width(), height()} : *rect;
  clip.left = std::max(clip.left, 0);
  clip.top = std::max(clip.top, 0);
  clip.right = std::min(clip.right, width());
  clip.bottom = std::min(clip.bottom, height());
  if (clip.left < clip.right && clip.top < clip.bottom) Touched(clip);
  const std::uint32_t pixel = ColorRefToPixel(text_color_);
  for (std::size_t i = 0; i < placed.lines.size(); ++i) {
    const TextLine& line = placed.lines[i];
    const POINT origin = placed.origins[i];
    if (bk_mode_ == OPAQUE) {
      RECT band{origin.x, origin.y, origin.x + line.width, origin.y + f.line_height()};
      band.left = std::max(band.left, clip.left);
      band.top = std::max(band.top, clip.top);
      band.right = std::min(band.right, clip.right);
      band.bottom = std::min(band.bottom, clip.bottom);
      FillRect(band, bk_color_);
    }
    f.DrawRun(target_->data(), width(), height(), clip, origin.x, origin.y + f.ascent(), line.text,
              pixel);
  }
  return placed.height;
}

SIZE Canvas::GetTextExtent(std::u16string_view text) const {
  const Font& f = font();
  return {f.MeasureRun(text), f.line_height()};
}

}  // namespace platform
