// A font made from a face name, a height, a weight and an underline flag, the way the dialogs
// ask for one. Face names are mapped to installed families in code (MapFontFace), never left
// to fontconfig's defaults. Runs of text are measured and drawn by the same shaper, so a
// measured width is the width that gets drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/window/types.h"

namespace platform {

// A fixed-advance font for layout and pixel tests: every character is `height / 2` pixels wide
// (a CJK character `height`), every non-blank glyph a solid box one pixel narrower than its
// advance and `height` pixels tall, with no descent.
inline constexpr char16_t kTestFontFace[] = u"Pelmor Test Fixed";

struct FontSpec {
  std::u16string face;  // at most 31 UTF-16 units are used
  // As a LOGFONT height: negative = the em height in pixels; positive = the cell height
  // (ascent plus descent); 0 = the default height.
  int height = 0;
  int weight = FW_NORMAL;
  bool underline = false;
};

// The installed family list for a face name: "ArialMT" -> Liberation Sans, the CJK UI faces ->
// WenQuanYi Micro Hei, "MS Shell Dlg" and anything unknown -> DejaVu Sans. Every list ends in
// the CJK family, so Chinese text always finds its glyphs in the same font.
std::string MapFontFace(std::u16string_view face);

class Font {
 public:
  // Never fails: an unknown face gets the default family.
  explicit Font(FontSpec spec);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontSpec& spec() const { return spec_; }
  // This font as a canvas at `dpi` lays it out: such a canvas works in 96-DPI pixels and draws
  // at the DPI's resolution, so the height, made for `dpi`, goes back to its 96-DPI size
  // (rounded) and is scaled once, when the glyphs are drawn. Itself at 96 DPI.
  const Font& AtDpi(int dpi) const;
  bool is_test_font() const;
  // The em height in pixels the font was made with.
  int pixel_size() const;
  int ascent() const;
  int descent() const;
  int line_height() const { return ascent() + descent(); }

  // Width in pixels of `text` set as one line.
  int MeasureRun(std::u16string_view text) const;
  // Draws `text` as one line with its left edge at x and its baseline at `baseline`, into a
  // 32-bit top-down buffer, limited to `clip` (buffer pixels, cut to the buffer). `pixel` is
  // 0x00RRGGBB. At another `dpi` than 96 the buffer holds a picture at that DPI: x and the
  // baseline are its 96-DPI (client) pixels and the glyphs are drawn at the buffer's
  // resolution, so they stay sharp.
  void DrawRun(std::uint32_t* pixels, int width, int height, const RECT& clip, int x, int baseline,
               std::u16string_view text, std::uint32_t pixel, int dpi = 96) const;

  struct Impl;

 private:
  FontSpec spec_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
