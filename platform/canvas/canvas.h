// A drawing surface over a Bitmap, with the state the dialogs' painting code expects of a
// device context: a selected font, a text colour, a background mode and the DPI it reports.
// A canvas works in 96-DPI (client) pixels at every DPI. Over a bitmap held at another DPI it
// draws at that bitmap's resolution: rectangles and text are made there, sharp, and pictures
// of another DPI (the skin's, at 96) are scaled to it once (Bitmap::ScaledTo). The fonts it
// selects, made for the DPI it reports, are laid out at their 96-DPI sizes, so text fits its
// rectangles as it does at 96. Every operation is clipped to the target. One thread draws on
// a canvas at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/font.h"
#include "platform/window/types.h"

namespace platform {

class Canvas {
 public:
  explicit Canvas(Bitmap& target, int dpi = 96);
  virtual ~Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Whoever writes the target through this counts as having drawn on all of it.
  Bitmap& target() {
    Touched({0, 0, width(), height()});
    return *target_;
  }
  const Bitmap& target() const { return *target_; }
  // The target's size in client pixels.
  int width() const { return target_->client_width(); }
  int height() const { return target_->client_height(); }

  // LOGPIXELSX / LOGPIXELSY give the DPI; anything else 0.
  int GetDeviceCaps(int index) const;
  int dpi() const { return dpi_; }

  // Returns the font selected before; null selects the default font ("MS Shell Dlg" 8 pt).
  HFONT SelectFont(HFONT font);
  const Font& font() const;
  COLORREF SetTextColor(COLORREF colour);
  COLORREF text_color() const { return text_color_; }
  int SetBkMode(int mode);
  COLORREF SetBkColor(COLORREF colour);

  // Fills `rect` (right and bottom exclusive); false when nothing of it is inside.
  bool FillRect(const RECT& rect, COLORREF colour);
  // Copies cx by cy pixels from (sx, sy) of `source` to (x, y); both sides clipped. A source at
  // another DPI than the target's is copied from its scaled picture.
  bool BitBlt(int x, int y, int cx, int cy, const Bitmap& source, int sx, int sy);
  bool BitBlt(int x, int y, int cx, int cy, const Canvas& source, int sx, int sy) {
    return BitBlt(x, y, cx, cy, source.target(), sx, sy);
  }
  // As BitBlt, but source pixels of colour `key` are left out.
  bool TransparentBlt(int x, int y, int cx, int cy, const Bitmap& source, int sx, int sy,
                      COLORREF key);

  COLORREF GetPixel(int x, int y) const;
  void SetPixel(int x, int y, COLORREF colour);

  // DrawText with the DT_* flags of text_layout.h. Returns the height of the text; with
  // DT_CALCRECT only measures and writes the text's rectangle back into `rect`.
  int DrawText(std::u16string_view text, RECT* rect, UINT flags);
  // Width and line height of `text` set as one line in the selected font.
  SIZE GetTextExtent(std::u16string_view text) const;
  // `text` as one line in `font` (a font at its 96-DPI size, such as font()), its left edge at
  // x and its baseline at `baseline`, limited to `clip`.
  void DrawRun(const Font& font, const RECT& clip, int x, int baseline, std::u16string_view text,
               COLORREF colour);

 protected:
  // Told where in the target each drawing call may write (client pixels, clipped to the
  // target), before it writes there.
  virtual void Touched(const RECT& area) { (void)area; }
  // A client rectangle as the target's pixels, cut to them.
  RECT ToPixels(const RECT& client) const;

  Bitmap* target_;

 private:

  int dpi_;
  HFONT font_ = nullptr;
  COLORREF text_color_ = 0;
  COLORREF bk_color_ = 0xFFFFFF;
  int bk_mode_ = OPAQUE;
};

// The default font of every canvas.
const Font& DefaultFont();

}  // namespace platform
