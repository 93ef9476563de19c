// The progress bar (done part, clamping, empty range, bitmap mode, painting on the parent) and
// the static text (vertical centring, line widths in character and word mode).
#include <gtest/gtest.h>

#include "platform/canvas/text_layout.h"
#include "platform/host_profile.h"
#include "tests/ui/ui_test_util.h"
#include "ui/progress_ctrl.h"
#include "ui/static_ctrl.h"

namespace {

using namespace platform;
using uitest::At;
using uitest::Solid;

constexpr COLORREF kBack = 0xEEEEEE;
// A COLORREF keeps red in its low byte, so these are red, green and blue. Being distinct, they let
// a single pixel tell which part of the bar painted it.
constexpr COLORREF kBorder = 0x0000FF, kDone = 0x00FF00, kRest = 0xFF0000;

TEST(ProgressDoneWidth, FollowsThePositionClampedToTheRange) {
  struct Case {
    // The result is rounded down: 999 * 100 / 1000 = 99.9 gives 99, so the bar isn't full before
    // the end is reached. The last case spans 2^32 - 1, more than an int can hold, so the
    // differences need a wider type; position 0 is its middle and gives 50.
    int min, max, pos, width, done;
  } cases[] = {
      {0, 100, 33, 198, 65},  // 33 * 198 / 100 = 65.34
      {0, 100, 0, 198, 0},     {0, 100, 100, 198, 198},
      {0, 100, 150, 198, 198}, {0, 100, -20, 198, 0},
      {50, 50, 50, 198, 0},  // empty range
      {100, 0, 50, 198, 0},  // reversed range
      {0, 1000, 999, 100, 99}, {INT32_MIN, INT32_MAX, 0, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " @" << c.pos);
    EXPECT_EQ(ProgressDoneWidth(c.min, c.max, c.pos, c.width), c.done);
  }
}

TEST(ProcessCtrl, ColourBarDrawsBorderDoneAndRest) {
  Bitmap target(300, 40, PixelFormat::Rgb24, ColorRefToPixel(kBack));
  Canvas canvas(target);
  // The box is 200 pixels wide with exclusive right and bottom edges. The one-pixel border leaves
  // 198 for the bar, x = 11 to 208, and the last border pixel is (209, 29). No range is set, so
  // the default of 0 to 100 applies.
  ProcessCtrl bar(nullptr, 10, 10, 210, 30);
  bar.SetBorder(1, kBorder);
  bar.SetBarColors(kDone, kRest);
  bar.SetPos(33);  // no parent window: paints nothing and says so
  EXPECT_EQ(At(target, 12, 20), kBack);
  ASSERT_EQ(bar.Draw(&canvas), 1);
  EXPECT_EQ(At(target, 10, 10), kBorder);
  EXPECT_EQ(At(target, 209, 29), kBorder);
  EXPECT_EQ(At(target, 11, 11), kDone);
  EXPECT_EQ(At(target, 11 + 64, 20), kDone);  // 65 done pixels of 198
  EXPECT_EQ(At(target, 11 + 65, 20), kRest);
  EXPECT_EQ(At(target, 208, 28), kRest);

  // Out of range: clamped, so the bar is all done or all rest, never beyond its box.
  bar.SetPos(250);
  bar.Draw(&canvas);
  EXPECT_EQ(At(target, 208, 20), kDone);
  // The first column right of the box and its border keeps the background.
  EXPECT_EQ(At(target, 210, 20), kBack);
  bar.SetPos(-5);
  bar.Draw(&canvas);
  EXPECT_EQ(At(target, 11, 20), kRest);
}

TEST(ProcessCtrl, EmptyRangeDrawsNothing) {
  Bitmap target(100, 20, PixelFormat::Rgb24, ColorRefToPixel(kBack));
  Canvas canvas(target);
  ProcessCtrl bar(nullptr, 0, 0, 100, 20);
  bar.SetBorder(1, kBorder);
  bar.SetBarColors(kDone, kRest);
  bar.SetRange(5, 5);
  // Set directly because SetPos would also try to paint on a parent, and this bar has none.
  bar.m_nPos = 5;
  EXPECT_EQ(bar.Draw(&canvas), 0);
  // Two of the points are corners where the border would be, so an empty range suppresses the
  // border as well as the bar.
  for (const auto& [x, y] : {std::pair{0, 0}, {50, 10}, {99, 19}})
    EXPECT_EQ(At(target, x, y), kBack);
}

TEST(ProcessCtrl, BitmapBarCopiesTheLeftOfTheFullBarOverTheEmptyOne) {
  Bitmap target(120, 20, PixelFormat::Rgb24, ColorRefToPixel(kBack));
  Canvas canvas(target);
  const Bitmap empty = Solid(100, 10, 0x404040), full = Solid(100, 10, 0x00C000);
  ProcessCtrl bar(nullptr, 10, 5, 110, 15);
  bar.SetDrawBitmap(1);
  bar.SetStateBitmaps(&empty, &full, nullptr, nullptr);
  bar.SetRange(0, 1000);
  // 250 of 1000 over 100 pixels is 25, so the full picture covers x = 10 to 34 and the empty one
  // shows from 35 on.
  bar.m_nPos = 250;
  bar.Draw(&canvas);
  EXPECT_EQ(At(target, 10, 5), 0x00C000u);
  EXPECT_EQ(At(target, 34, 14), 0x00C000u);
  EXPECT_EQ(At(target, 35, 10), 0x404040u);
  EXPECT_EQ(At(target, 109, 14), 0x404040u);
}

class ParentPaintTest : public uitest::HeadlessTest {};

TEST_F(ParentPaintTest, SetPosPaintsStraightIntoTheParentWindow) {
  WindowOptions options;
  options.width = 200;
  options.height = 40;
  const HWND window = CreateWindow(options, nullptr);
  ProcessCtrl bar(window, 0, 0, 200, 20);
  bar.SetBarColors(kDone, kRest);
  // With a parent SetPos draws at once and returns 1; the pixels are read back without any message
  // being processed in between. Without a border all 200 pixels count, so half is x = 0 to 99.
  EXPECT_EQ(bar.SetPos(50), 1);
  const Bitmap shown = ReadWindowPixels(window).value();
  EXPECT_EQ(At(shown, 99, 10), kDone);
  EXPECT_EQ(At(shown, 100, 10), kRest);
  StaticCtrl text(window, 0, 20, 200, 40);
  const Font font(uitest::TestFont(10));
  text.SetFont(&font);
  text.SetTextColor(0x0000AA);
  text.SetText(u"W");
  EXPECT_EQ(text.Draw(nullptr), 1);
  // This is the middle of the text's box, 0..200 by 20..40, so a single small letter reaches it
  // only when centred both ways.
  EXPECT_EQ(At(ReadWindowPixels(window).value(), 99, 30), 0x0000AAu);
  DestroyWindow(window);
}

TEST(StaticCtrl, WrappedEditControlTextIsCentredVertically) {
  Bitmap target(100, 80, PixelFormat::Rgb24, ColorRefToPixel(kBack));
  Canvas canvas(target);
  const Font font(uitest::TestFont(16));  // 8 pixels a character, 16-pixel lines
  StaticCtrl text(nullptr, 0, 10, 50, 70);
  text.SetFont(&font);
  text.SetTextColor(0x0000AA);
  // DrawText's own vertical centring works for single lines only, so wrapped text has to be
  // measured first and then shifted down.
  text.SetTextFormat(DT_EDITCONTROL | DT_WORDBREAK);
  // Nine characters of 8 pixels need 72, more than the box's 50, so the text breaks at the blank;
  // 32 is the height of both lines together.
  text.SetText(u"WWWW WWWW");  // two lines of 32 pixels
  ASSERT_EQ(text.Draw(&canvas), 1);
  // (60 - 32) / 2 = 14 below the top.
  EXPECT_EQ(At(target, 1, 10 + 13), kBack);
  EXPECT_EQ(At(target, 1, 10 + 14), 0x0000AAu);
  EXPECT_EQ(At(target, 1, 10 + 14 + 31), 0x0000AAu);
  EXPECT_EQ(At(target, 1, 10 + 14 + 32), kBack);
  RECT bounds{};
  text.GetTextBounds(&bounds);
  EXPECT_EQ(bounds.bottom - bounds.top, 32);
}

TEST(StaticCtrl, BitmapIsDrawnBehindTheText) {
  Bitmap target(60, 30, PixelFormat::Rgb24, ColorRefToPixel(kBack));
  Canvas canvas(target);
  const Bitmap picture = Solid(30, 30, 0x336699);
  StaticCtrl icon(nullptr, 20, 0, 50, 30);
  icon.SetDrawBitmap(1);
  icon.SetStateBitmaps(&picture, nullptr, nullptr, nullptr);
  icon.Draw(&canvas);
  EXPECT_EQ(At(target, 20, 0), 0x336699u);
  EXPECT_EQ(At(target, 49, 29), 0x336699u);
  EXPECT_EQ(At(target, 50, 29), kBack);
  // A hidden control draws nothing and reports that with 0.
  icon.SetVisible(false);
  EXPECT_EQ(icon.Draw(&canvas), 0);
}

// Builds a new control for each caption, because a control measures its lines only once. The
// measuring happens inside Draw, so Draw has to come before GetLineWidths.
std::vector<int> LineWidths(const std::u16string& caption, int width) {
  Bitmap target(400, 40);
  Canvas canvas(target);
  const Font font(uitest::TestFont(10));  // 5 pixels a character, the blank too
  StaticCtrl text(nullptr, 0, 0, width, 40);
  text.SetFont(&font);
  text.SetTextFormat(DT_WORDBREAK);
  text.SetMeasureLines(true);
  text.SetText(caption.c_str());
  text.Draw(&canvas);
  return text.GetLineWidths();
}

TEST(StaticCtrl, MeasuresLineWidthsByWordsOrCharacters) {
  // The line breaking depends on the system's language, so it is pinned here rather than taken
  // from the machine that runs the test.
  HostProfile english;
  english.uiLanguage = 0x0409;
  ScopedHostProfile profile(english);
  // In "aaaa bb cc" the first word takes 20, and a blank plus "bb" would make 35, more than 30, so
  // the line closes at 20. The next holds 10 + 5 + 10 = 25. An overlong first word closes the
  // still empty line before it, which gives the leading 0.
  struct Case {
    std::u16string caption;
    int width;
    std::vector<int> lines;
  } cases[] = {
      {u"abc", 100, {15}},                // fits: its extent
      {u"abcdefghij", 22, {20, 20, 10}},  // no blank: between characters
      {u"aaaa bb cc", 30, {20, 25}},      // words; the break drops the blank of "bb"
      {u"aaaaaaaa bb", 30, {0, 40, 10}},  // a first word wider than the line
      {u"aa  bb", 20, {15, 15}},          // the empty word between two blanks adds a blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caption.begin(), c.caption.end()));
    EXPECT_EQ(LineWidths(c.caption, c.width), c.lines);
  }
}

TEST(StaticCtrl, ChineseSystemsBreakEveryCaptionBetweenCharacters) {
  HostProfile chinese;
  chinese.uiLanguage = 0x0804;
  ScopedHostProfile profile(chinese);
  // The same caption breaks by words on an English system. Here six characters make exactly 30,
  // which still fits, and the other four make 20.
  EXPECT_EQ(LineWidths(u"aaaa bb cc", 30), (std::vector<int>{30, 20}));
}

TEST(StaticCtrl, MeasuresOnceEvenWhenTheCaptionChanges) {
  Bitmap target(100, 20);
  Canvas canvas(target);
  const Font font(uitest::TestFont(10));
  StaticCtrl text(nullptr, 0, 0, 100, 20);
  text.SetFont(&font);
  EXPECT_TRUE(text.GetLineWidths().empty());
  text.SetMeasureLines(true);
  text.SetText(u"ab");
  text.Draw(&canvas);
  text.SetText(u"abcdef");
  text.Draw(&canvas);
  // Still the width of "ab", 2 * 5; the second caption would have measured 30.
  EXPECT_EQ(text.GetLineWidths(), std::vector<int>{10});
}

}  // namespace
