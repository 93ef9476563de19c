// Our own text layout for DrawText: line feeds, word wrap at blanks and between CJK characters,
// end ellipsis, alignment. Every width comes from Font::MeasureRun, the same call that
// measures what is drawn, so measuring and drawing agree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/font.h"
#include "platform/window/types.h"

// DrawText flags (the values the dialogs pass).
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_EDITCONTROL = 0x2000;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

namespace platform {

struct TextLine {
  std::u16string text;
  int width = 0;
};

// Where one shown line lies in the text, in UTF-16 offsets: [begin, end) is shown (trailing
// blanks left out), and the next line starts at `next` (after the blanks and the line feed).
struct LineSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

// The lines of `text` with line feeds ("\n", "\r\n" or "\r") as breaks and, with `wrap`, also
// breaks at the last blank or CJK boundary that fits in `width` pixels (a word wider than the
// whole width breaks between characters). Always at least one (possibly empty) line.
std::vector<LineSpan> BreakLines(const Font& font, std::u16string_view text, int width, bool wrap);

// Breaks `text` into the lines DrawText shows for a rectangle `width` pixels wide. Without
// DT_SINGLELINE every line feed ("\n", "\r\n" or "\r") starts a new line; with DT_WORDBREAK a
// line also breaks at the last blank or CJK boundary that fits, and a word wider than the whole
// width is broken between characters; with DT_END_ELLIPSIS a line that is still too wide ends
// in "...". Always at least one (possibly empty) line.
std::vector<TextLine> LayoutText(const Font& font, std::u16string_view text, int width, UINT flags);

struct PlacedText {
  std::vector<TextLine> lines;
  std::vector<POINT> origins;  // left edge and top of each line
  RECT bounds;                 // what DT_CALCRECT reports
  int height = 0;              // what DrawText returns
};

// Lays the text out in `rect` and places every line by the alignment flags.
PlacedText PlaceText(const Font& font, std::u16string_view text, const RECT& rect, UINT flags);

}  // namespace platform
