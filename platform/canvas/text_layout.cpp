/*
 * Splits text into lines, measures them and gives each a position in a rectangle. PlaceText is the
 * last stage: it calls LayoutText, which takes the spans found by BreakLines and copies them into
 * lines of their own, shortened with dots if asked. Spans are UTF-16 offsets into the whole text,
 * while the wrapping code counts in code points, so it never cuts a surrogate pair. No state is
 * kept between calls; all widths come from Font::MeasureRun.
 */
#include "platform/canvas/text_layout.h"

#include <algorithm>

#include "platform/canvas/text_chars.h"

namespace platform {
namespace {

struct CodePoint {
  char32_t c;
  std::size_t offset;
  std::size_t length;
};

std::vector<CodePoint> Decode(std::u16string_view text) {
  std::vector<CodePoint> out;
  ForEachCodePoint(text, [&](char32_t c, std::size_t offset, std::size_t length) {
    out.push_back({c, offset, length});
  });
  return out;
}

// A line may break before code point i (0 < i < n).
bool CanBreakBefore(const std::vector<CodePoint>& cps, std::size_t i) {
  const char32_t prev = cps[i - 1].c;
  const char32_t next = cps[i].c;
  if (IsBlank(next)) return false;  // breaks fall after the blanks, which are then dropped
  if (IsBlank(prev)) return true;
  // Checked before the wide-character rule, so a CJK full stop stays with the character before it.
  // After a blank the break was already allowed above, whatever follows.
  if (NoBreakBefore(next) || NoBreakAfter(prev)) return false;
  return IsWideChar(prev) || IsWideChar(next);
}

std::u16string_view Slice(std::u16string_view text, const std::vector<CodePoint>& cps,
                          std::size_t from, std::size_t to) {
  // `to` may be one past the last code point, meaning the end of the text. An empty range returns
  // before cps is indexed.
  if (from >= to) return {};
  const std::size_t begin = cps[from].offset;
  const std::size_t end = to < cps.size() ? cps[to].offset : text.size();
  return text.substr(begin, end - begin);
}

// The code point index where trailing blanks before `end` start.
std::size_t TrimEnd(const std::vector<CodePoint>& cps, std::size_t begin, std::size_t end) {
  while (end > begin && IsBlank(cps[end - 1].c)) --end;
  // Equal to `begin` if the whole range is blank.
  return end;
}

// The lines of one paragraph, which starts at `offset` of the whole text.
void WrapParagraph(const Font& font, std::u16string_view text, std::size_t offset, int width,
                   std::vector<LineSpan>& out) {
  const std::vector<CodePoint> cps = Decode(text);
  const std::size_t n = cps.size();
  std::size_t start = 0;
  // An empty paragraph still yields a line, so a blank line in the text keeps its height.
  if (n == 0) {
    out.push_back({offset, offset, offset});
    return;
  }
  const auto at = [&](std::size_t cp) { return offset + (cp < n ? cps[cp].offset : text.size()); };
  while (start < n) {
    // 0 is free to mean none, since every candidate is at least start + 1.
    std::size_t best = 0;  // end (exclusive) of the longest fitting line, 0 = none
    for (std::size_t b = start + 1; b <= n; ++b) {
      if (b < n && !CanBreakBefore(cps, b)) continue;
      // Trailing blanks do not count towards the width. At 5 pixels a character and a width of 12,
      // "ab cd" can break at 3: "ab" measures 10 and fits, the full 25 does not, so the line ends
      // at 2 and the next starts at 3.
      const std::size_t end = TrimEnd(cps, start, b);
      if (font.MeasureRun(Slice(text, cps, start, end)) <= width) {
        best = b;
      } else {
        break;
      }
    }
    if (best == 0) {
      // The first word alone is too wide: take as many characters as fit, at least one.
      best = start + 1;
      // At the same 5 pixels and width 12, "abcdef" becomes "ab", "cd", "ef". Taking at least one
      // character keeps the outer loop moving even at width 0.
      while (best < n && !IsBlank(cps[best].c) &&
             font.MeasureRun(Slice(text, cps, start, best + 1)) <= width) {
        ++best;
      }
    }
    const std::size_t end = TrimEnd(cps, start, best);
    const std::size_t line_start = start;
    start = best;
    while (start < n && IsBlank(cps[start].c)) ++start;  // a wrapped line starts at its word
    // `end` lies before the dropped blanks and `next` after them, so each line's `next` is where
    // the following one begins.
    out.push_back({at(line_start), at(end), at(start)});
  }
}

void Ellipsize(const Font& font, int width, TextLine& line) {
  if (line.width <= width) return;
  static constexpr std::u16string_view kDots = u"...";
  const std::vector<CodePoint> cps = Decode(line.text);
  std::size_t keep = cps.size();
  std::u16string candidate;
  while (keep > 0) {
    --keep;
    // Blanks before the dots go too, giving "ab..." and not "ab ...". The dots are measured with
    // the text: at 5 pixels a character, "ab cd" in a width of 24 ends up as "a..." with 20.
    candidate = std::u16string(Slice(line.text, cps, 0, TrimEnd(cps, 0, keep)));
    candidate += kDots;
    if (font.MeasureRun(candidate) <= width) break;
  }
  // If nothing can be kept the dots stand alone, even where they are wider than `width`.
  if (keep == 0) candidate = std::u16string(kDots);
  line.text = std::move(candidate);
  // Alignment in PlaceText uses this width, so it must match the shortened text.
  line.width = font.MeasureRun(line.text);
}

}  // namespace

std::vector<LineSpan> BreakLines(const Font& font, std::u16string_view text, int width, bool wrap) {
  std::vector<LineSpan> lines;
  std::size_t begin = 0;
  const auto paragraph = [&](std::size_t end, std::size_t next) {
    if (wrap) {
      WrapParagraph(font, text.substr(begin, end - begin), begin, std::max(width, 0), lines);
      // WrapParagraph adds at least one line for any paragraph, so back() belongs to this one.
      lines.back().next = next;  // the paragraph's last line goes on after its line feed
    } else {
      lines.push_back({begin, end, next});
    }
    begin = next;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    // A carriage return followed by a line feed is one break: in "a\r\nb" the next paragraph
    // starts at 3. Either character alone also ends a paragraph.
    const std::size_t next = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? i + 2 : i + 1;
    paragraph(i, next);
    i = next - 1;
  }
  // Runs even with nothing left, so an empty text has one line and "a\n" has two, the second
  // empty.
  paragraph(text.size(), text.size());
  return lines;
}

std::vector<TextLine> LayoutText(const Font& font, std::u16string_view text, int width,
                                 UINT flags) {
  std::vector<TextLine> lines;
  // Takes precedence over DT_WORDBREAK. Each break character becomes its own blank, so "\r\n"
  // leaves two.
  if (flags & DT_SINGLELINE) {
    std::u16string one(text);
    for (auto& c : one) {
      if (c == u'\r' || c == u'\n') c = u' ';
    }
    const int measured = font.MeasureRun(one);
    lines.push_back({std::move(one), measured});
  } else {
    const bool wrap = flags & DT_WORDBREAK;
    for (const LineSpan& span : BreakLines(font, text, width, wrap)) {
      TextLine line{std::u16string(text.substr(span.begin, span.end - span.begin)), 0};
      line.width = font.MeasureRun(line.text);
      lines.push_back(std::move(line));
    }
  }
  if (flags & DT_END_ELLIPSIS) {
    for (auto& line : lines) Ellipsize(font, width, line);
  }
  return lines;
}

PlacedText PlaceText(const Font& font, std::u16string_view text, const RECT& rect, UINT flags) {
  PlacedText placed;
  placed.lines = LayoutText(font, text, rect.right - rect.left, flags);
  const int line_height = font.line_height();
  const int total = line_height * static_cast<int>(placed.lines.size());
  int top = rect.top;
  // Vertical alignment applies to single-line text only; several lines start at the top of the
  // rectangle.
  if (flags & DT_SINGLELINE) {
    if (flags & DT_VCENTER) {
      top = rect.top + (rect.bottom - rect.top - line_height) / 2;
    } else if (flags & DT_BOTTOM) {
      top = rect.bottom - line_height;
    }
  }
  int widest = 0;
  int y = top;
  for (const auto& line : placed.lines) {
    int x = rect.left;
    if (flags & DT_CENTER) {
      // A line wider than the rectangle sticks out on both sides: 30 pixels in a width of 20 start
      // at -5 from the left edge.
      x = rect.left + (rect.right - rect.left - line.width) / 2;
    } else if (flags & DT_RIGHT) {
      x = rect.right - line.width;
    }
    // One origin per line, in the same order; DrawText pairs them by index.
    placed.origins.push_back({x, y});
    widest = std::max(widest, line.width);
    y += line_height;
  }
  // Includes any gap above an aligned single line, unlike `bounds`, which holds the height of the
  // lines alone.
  placed.height = y - rect.top;
  placed.bounds = rect;
  placed.bounds.bottom = rect.top + total;
  // A wrapped text keeps the width it was given; a single line's width follows the text.
  if (!(flags & DT_WORDBREAK) || (flags & DT_SINGLELINE)) placed.bounds.right = rect.left + widest;
  return placed;
}

}  // namespace platform
