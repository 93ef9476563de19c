/*
 * Checks how text is broken into lines, measured and placed, with a fixed-width test font so that
 * the expected numbers can be worked out by hand. A table of cases runs LayoutText through a
 * helper that keeps just the text of each line. The later tests measure through Canvas::DrawText
 * with DT_CALCRECT and read line positions from PlaceText. Results depend on how the flags
 * combine: wrapping needs DT_WORDBREAK, and vertical centring needs DT_SINGLELINE.
 */
#include "platform/canvas/text_layout.h"

#include <gtest/gtest.h>

#include "platform/canvas/canvas.h"

namespace {

using namespace platform;

// Test font at 10 pixels: Latin characters 5 wide, CJK 10 wide, lines 10 high.
const Font& TestFont() {
  // Built on the first call and kept until the program ends, so the address handed to SelectFont
  // stays valid.
  static const Font font(FontSpec{kTestFontFace, -10});
  return font;
}

std::vector<std::u16string> Lines(std::u16string_view text, int width, UINT flags) {
  std::vector<std::u16string> out;
  for (const auto& line : LayoutText(TestFont(), text, width, flags)) out.push_back(line.text);
  return out;
}

using V = std::vector<std::u16string>;

TEST(TextLayout, BreaksLinesTheWayDrawTextDoes) {
  struct Case {
    const char* name;
    std::u16string text;
    int width;
    UINT flags;
    V lines;
  };
  // Widths decide each row. "one two" is 7 * 5 = 35 and fits in 40, while the whole text needs 65.
  // "Dow..." is 6 * 5 = 30, so a line may fill its width exactly. The ideographic full stop may
  // not begin a line: two characters take 20 of 25, the stop would make 30, so the character
  // before it moves down with it.
  const Case cases[] = {
      {"fits", u"one two", 100, DT_WORDBREAK, {u"one two"}},
      {"at the last blank that fits", u"one two three", 40, DT_WORDBREAK, {u"one two", u"three"}},
      {"blanks at a break vanish", u"one    two", 20, DT_WORDBREAK, {u"one", u"two"}},
      {"too wide a word breaks between characters",
       u"abcdefgh ij",
       20,
       DT_WORDBREAK,
       {u"abcd", u"efgh", u"ij"}},
      {"between CJK characters",
       u"\u5B89\u88C5\u7A0B\u5E8F",
       25,
       DT_WORDBREAK,
       {u"\u5B89\u88C5", u"\u7A0B\u5E8F"}},
      {"CJK punctuation stays on its line",
       u"\u5B89\u88C5\u3002\u7A0B",
       25,
       DT_WORDBREAK,
       {u"\u5B89", u"\u88C5\u3002", u"\u7A0B"}},
      {"mixed Latin and CJK",
       u"Pelmor\u5B89\u88C5",
       35,
       DT_WORDBREAK,
       {u"Pelmor", u"\u5B89\u88C5"}},
      {"line feeds", u"a\nb\r\nc", 100, 0, {u"a", u"b", u"c"}},
      {"an empty line stays", u"a\n\nb", 100, DT_WORDBREAK, {u"a", u"", u"b"}},
      {"single line ignores feeds", u"a\nb", 100, DT_SINGLELINE | DT_WORDBREAK, {u"a b"}},
      {"no wrap without the flag", u"one two three", 20, 0, {u"one two three"}},
      {"end ellipsis", u"Downloading", 30, DT_SINGLELINE | DT_END_ELLIPSIS, {u"Dow..."}},
      {"ellipsis leaves a fitting text", u"abc", 30, DT_SINGLELINE | DT_END_ELLIPSIS, {u"abc"}},
      {"empty text is one empty line", u"", 50, DT_WORDBREAK, {u""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.text, c.width, c.flags), c.lines) << c.name;
  }
}

TEST(TextLayout, NeverSplitsASurrogatePair) {
  const std::u16string text = u"\U00020000\U00020001";  // two CJK extension B characters
  // Each character is 10 wide, so 15 holds one. Each is also two UTF-16 units, so a break counted
  // in units could land inside a pair.
  const auto lines = Lines(text, 15, DT_WORDBREAK);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"\U00020000");
  EXPECT_EQ(lines[1], u"\U00020001");
}

TEST(TextLayout, CalcRectMeasuresWhatDrawingPlaces) {
  Bitmap target(200, 100);
  Canvas canvas(target);
  canvas.SelectFont(&TestFont());
  // Single line: the width follows the text.
  RECT single{10, 10, 200, 40};
  // Returns the height, one line of 10. The right edge becomes 10 + 4 * 5 = 30, and DT_VCENTER
  // does not move the top while measuring.
  EXPECT_EQ(canvas.DrawText(u"abcd", &single, DT_SINGLELINE | DT_VCENTER | DT_CALCRECT), 10);
  EXPECT_EQ(single, (RECT{10, 10, 30, 20}));
  // Word break: the width stays and the height follows the lines.
  RECT wrapped{0, 0, 40, 100};
  // "one two" and "three" make two lines, so 20. The width stays 40 although the longer line needs
  // 35.
  EXPECT_EQ(canvas.DrawText(u"one two three", &wrapped, DT_WORDBREAK | DT_CALCRECT), 20);
  EXPECT_EQ(wrapped, (RECT{0, 0, 40, 20}));
  EXPECT_EQ(canvas.GetTextExtent(u"one two"), (SIZE{35, 10}));
}

TEST(TextLayout, PlacesLinesByTheAlignmentFlags) {
  const RECT rect{0, 0, 100, 50};
  // "ab" is 10 by 10, so centring gives (100 - 10) / 2 = 45 and (50 - 10) / 2 = 20. Right and
  // bottom alignment below give 90 and 40.
  const auto centred = PlaceText(TestFont(), u"ab", rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_EQ(centred.origins[0], (POINT{45, 20}));
  const auto right = PlaceText(TestFont(), u"ab", rect, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  EXPECT_EQ(right.origins[0], (POINT{90, 40}));
  // DT_VCENTER does nothing for several lines: they start at the top.
  const auto multi = PlaceText(TestFont(), u"a\nb", rect, DT_VCENTER);
  EXPECT_EQ(multi.origins[1], (POINT{0, 10}));
}

}  // namespace
