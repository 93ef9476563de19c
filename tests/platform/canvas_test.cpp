#include "platform/canvas/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>
#include <string>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/damage.h"
#include "platform/canvas/font.h"
#include "platform/canvas/text_layout.h"
#include "tests/support/temp_home.h"

namespace {

using namespace platform;

TEST(Canvas, FillAndBlitAreClippedToBothBitmaps) {
  Bitmap target(10, 10, PixelFormat::Rgb24, 0);
  Canvas canvas(target);
  EXPECT_TRUE(canvas.FillRect({-5, -5, 3, 2}, RGB(0x11, 0x22, 0x33)));
  EXPECT_EQ(target.pixel(0, 0), 0x112233u);  // COLORREF in, 0x00RRGGBB stored
  EXPECT_EQ(target.pixel(2, 1), 0x112233u);
  EXPECT_EQ(target.pixel(3, 1), 0u);
  // The right edge is exclusive: column 10 is the first one outside a 10-wide target, so nothing
  // is left to fill and the call returns false.
  EXPECT_FALSE(canvas.FillRect({10, 0, 20, 5}, 0xFF));

  Bitmap source(4, 4, PixelFormat::Rgb24, 0xABCDEF);
  // One odd pixel marks the source's origin, so the checks below can tell which source column
  // landed where.
  source.set_pixel(0, 0, 0x010203);
  // Destination left of the target and source beyond its right edge: only the overlap moves.
  EXPECT_TRUE(canvas.BitBlt(-1, 5, 4, 4, source, 0, 0));
  // Target column -1 would have taken source column 0, so the marker is cut off and column 0
  // receives the plain colour.
  EXPECT_EQ(target.pixel(0, 5), 0xABCDEFu);  // source column 1
  EXPECT_EQ(target.pixel(2, 8), 0xABCDEFu);
  EXPECT_EQ(target.pixel(3, 5), 0u);
  // Both bitmaps cut this to 2x2: the target has columns 8 and 9 left, the source columns 2 and 3.
  // Target (9, 1) is therefore source (3, 3).
  EXPECT_TRUE(canvas.BitBlt(8, 0, 10, 10, source, 2, 2));
  EXPECT_EQ(target.pixel(9, 1), 0xABCDEFu);
  EXPECT_EQ(target.pixel(9, 2), 0u);  // source has only two rows left from row 2
  // A source start left of the source moves the destination on by as much.
  target.Fill(0);
  // One column is lost on the left: the destination becomes 2 + 1 = 3 and the width 3 - 1 = 2, so
  // columns 3 and 4 are written.
  EXPECT_TRUE(canvas.BitBlt(2, 0, 3, 1, source, -1, 0));
  EXPECT_EQ(target.pixel(2, 0), 0u);
  EXPECT_EQ(target.pixel(3, 0), 0x010203u);  // source column 0
  EXPECT_EQ(target.pixel(4, 0), 0xABCDEFu);
  EXPECT_EQ(target.pixel(5, 0), 0u);
  EXPECT_FALSE(canvas.BitBlt(0, 0, 0, 5, source, 0, 0));
}

// Source and destination overlap by two pixels. A plain left-to-right copy would read pixels it
// had just overwritten and spread the 1 over the whole row.
TEST(Canvas, BlitWithinOneBitmapCopiesWhatWasThere) {
  Bitmap target(4, 1);
  for (int x = 0; x < 4; ++x) target.set_pixel(x, 0, static_cast<std::uint32_t>(x + 1));
  Canvas canvas(target);
  canvas.BitBlt(1, 0, 3, 1, target, 0, 0);
  EXPECT_EQ(target.pixel(1, 0), 1u);
  EXPECT_EQ(target.pixel(2, 0), 2u);
  EXPECT_EQ(target.pixel(3, 0), 3u);
}

TEST(Canvas, TransparentBltLeavesKeyPixelsOut) {
  Bitmap target(3, 1, PixelFormat::Rgb24, 0x777777);
  Bitmap source(3, 1, PixelFormat::Rgb24, 0xFF00FF);
  source.set_pixel(1, 0, 0x123456);
  Canvas canvas(target);
  canvas.TransparentBlt(0, 0, 3, 1, source, 0, 0, RGB(0xFF, 0x00, 0xFF));
  EXPECT_EQ(target.pixel(0, 0), 0x777777u);
  EXPECT_EQ(target.pixel(1, 0), 0x123456u);
  EXPECT_EQ(target.pixel(2, 0), 0x777777u);
}

// Into a picture at another DPI the key is left out before the scaling: the edges blend the
// kept pixels with the target, never with the key colour.
TEST(Canvas, TransparentBltAtAnotherDpiBlendsNoKeyColour) {
  for (const int dpi : {120, 192}) {
    SCOPED_TRACE(dpi);
    Bitmap target = Bitmap::AtDpi(6, 2, dpi, PixelFormat::Rgb24, 0x777777);
    Bitmap source(6, 2, PixelFormat::Rgb24, 0xFF00FF);
    for (int x = 2; x < 5; ++x) {
      source.set_pixel(x, 0, 0xFF0000);
      source.set_pixel(x, 1, 0xFF0000);
    }
    Canvas canvas(target, dpi);
    canvas.TransparentBlt(0, 0, 6, 2, source, 0, 0, RGB(0xFF, 0x00, 0xFF));
    EXPECT_EQ(canvas.GetPixel(0, 0), 0x777777u);
    EXPECT_EQ(canvas.GetPixel(5, 1), 0x777777u);
    EXPECT_EQ(canvas.GetPixel(3, 0), RGB(0xFF, 0, 0));
    for (int x = 0; x < target.width(); ++x) {
      const std::uint32_t p = target.pixel(x, 0);
      // Grey and red blend with green equal to blue; the key would lift blue.
      EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << x;
      EXPECT_EQ(p >> 24, 0u) << x;
    }
  }
}

// Every drawing call of a canvas tells what it wrote: a picture drawn on through a damage
// canvas differs from the one before only inside the damage's rectangles (client pixels, at
// every DPI).
TEST(Damage, ADamageCanvasMarksEveryPixelItsCallsWrite) {
  const Bitmap source(5, 5, PixelFormat::Rgb24, 0x00FF00);
  const std::function<void(Canvas&)> calls[] = {
      [](Canvas& c) { c.FillRect({-4, 30, 3, 34}, 0x0000FF); },
      [&](Canvas& c) { c.BitBlt(47, 38, 5, 5, source, 0, 0); },
      [&](Canvas& c) { c.TransparentBlt(16, 16, 5, 5, source, 0, 0, 0x000000); },
      [](Canvas& c) { c.SetPixel(31, 0, 0x0000FF); },
      [](Canvas& c) {
        RECT rect{20, 2, 40, 12};
        c.SetBkMode(OPAQUE);
        c.DrawText(u"Ab", &rect, DT_SINGLELINE);
      },
      [](Canvas& c) { c.target().set_pixel(49, 0, 0x0000FF); },
  };
  for (const int dpi : {96, 144}) {
    for (std::size_t i = 0; i < std::size(calls); ++i) {
      Bitmap picture = Bitmap::AtDpi(50, 40, dpi, PixelFormat::Rgb24, 0xFFFFFF);
      Damage damage(50, 40);
      DamageCanvas canvas(picture, damage, dpi);
      calls[i](canvas);
      ASSERT_FALSE(damage.empty()) << "call " << i;
      Bitmap unmarked = Bitmap::AtDpi(50, 40, dpi, PixelFormat::Rgb24, 0xFFFFFF);
      for (const RECT& r : damage.Rects()) {
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 50 && r.bottom <= 40);
        Canvas(unmarked, dpi).BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, picture,
                                     r.left, r.top);
      }
      const std::size_t count = static_cast<std::size_t>(picture.width()) * picture.height();
      EXPECT_TRUE(std::equal(picture.data(), picture.data() + count, unmarked.data()))
          << "call " << i << " at " << dpi << " DPI";
    }
  }
}

TEST(Damage, RectsAreTheMarkedTilesAlongEachBand) {
  Damage damage(40, 20);  // tiles of 16: three columns (the last 8 wide), two bands (4 high)
  EXPECT_TRUE(damage.empty());
  EXPECT_TRUE(damage.Rects().empty());
  damage.MarkRun(3, 4, 0);
  damage.Mark({30, 17, 100, 18});
  EXPECT_EQ(damage.Rects(), (std::vector<RECT>{{0, 0, 16, 16}, {16, 16, 40, 20}}));
  Damage other(40, 20);
  other.MarkRun(17, 33, 2);
  damage.Merge(other);
  EXPECT_EQ(damage.Rects(), (std::vector<RECT>{{0, 0, 40, 16}, {16, 16, 40, 20}}));
  damage.Merge(Damage(41, 20));  // nothing marked: nothing changes
  damage.Clear();
  EXPECT_TRUE(damage.empty());
  Damage bigger(41, 20);
  bigger.MarkRun(0, 1, 0);
  damage.Merge(bigger);  // another size: all of it
  EXPECT_EQ(damage.Rects(), (std::vector<RECT>{{0, 0, 40, 16}, {0, 16, 40, 20}}));
}

TEST(Bitmap, PngRoundTripKeepsPixelsAndRefusesGarbage) {
  // Red and blue differ here, so a swap of the channels in either direction alone would show in
  // the decoded pixel.
  Bitmap image(5, 3, PixelFormat::Rgb24, 0x00FF8000);
  image.set_pixel(4, 2, 0x0000FF);
  const auto png = EncodePng(image);
  ASSERT_FALSE(png.empty());
  const auto decoded = DecodePng(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->format(), PixelFormat::Rgb24);
  EXPECT_EQ(decoded->width(), 5);
  EXPECT_EQ(decoded->pixel(0, 0), 0xFF8000u);
  EXPECT_EQ(decoded->pixel(4, 2), 0x0000FFu);

  // Half of the bytes still holds the whole PNG signature, so the refusal has to come from the
  // incomplete data after it.
  const std::vector<std::uint8_t> truncated(png.begin(),
                                            png.begin() + static_cast<long>(png.size() / 2));
  EXPECT_FALSE(DecodePng(truncated));
  const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  EXPECT_FALSE(DecodePng(text));
  EXPECT_FALSE(DecodePng({}));
}

TEST(Bitmap, WritePngReplacesTheFileWholeAndLeavesNothingWhenItCannot) {
  testsupport::TempHome home;
  const auto path = home.root() / "shot.png";
  ASSERT_TRUE(WritePng(Bitmap(2, 2, PixelFormat::Rgb24, 0x123456), path.string()));
  ASSERT_TRUE(WritePng(Bitmap(3, 1, PixelFormat::Rgb24, 0x654321), path.string()));
  const std::string bytes = testsupport::ReadFileBytes(path);
  const auto read = DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width(), 3);
  EXPECT_EQ(read->pixel(2, 0), 0x654321u);
  // A folder stands where the file should go: the rename fails, and no ".part" stays behind.
  const auto folder = home.root() / "taken.png";
  std::filesystem::create_directories(folder);
  EXPECT_FALSE(WritePng(Bitmap(1, 1), folder.string()));
  EXPECT_FALSE(std::filesystem::exists(folder.string() + ".part"));
  // A missing parent folder is a failure too; it is not created on the way.
  EXPECT_FALSE(WritePng(Bitmap(1, 1), (home.root() / "missing" / "x.png").string()));
  EXPECT_FALSE(WritePng(Bitmap(), path.string()));  // nothing to write: the old file stays
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(Bitmap, ResizeKeepsTheTopLeftAndFillsTheRest) {
  Bitmap image(2, 2, PixelFormat::Rgb24, 1);
  // Grows one way and shrinks the other: row 1 is dropped, and the new column 2 takes the fill
  // value 9.
  image.Resize(3, 1, 9);
  EXPECT_EQ(image.width(), 3);
  EXPECT_EQ(image.pixel(1, 0), 1u);
  EXPECT_EQ(image.pixel(2, 0), 9u);
}

TEST(FontMap, FacesMapToTheInstalledFamiliesInCode) {
  EXPECT_EQ(MapFontFace(u"ArialMT"), "Liberation Sans,WenQuanYi Micro Hei");
  EXPECT_EQ(MapFontFace(u"\u5FAE\u8F6F\u96C5\u9ED1"), "WenQuanYi Micro Hei");
  EXPECT_EQ(MapFontFace(u"MS Shell Dlg"), "DejaVu Sans,WenQuanYi Micro Hei");
  EXPECT_EQ(MapFontFace(u"No Such Face"), "DejaVu Sans,WenQuanYi Micro Hei");
}

TEST(Font, RealFontsMeasureWhatTheyDraw) {
  // Liberation Sans: a wider text is wider, bold is wider than regular, and the drawn ink
  // stays inside the measured width.
  Font regular(FontSpec{u"ArialMT", -16, FW_NORMAL, false});
  Font bold(FontSpec{u"ArialMT", -16, FW_BOLD, false});
  const int w = regular.MeasureRun(u"Install now");
  EXPECT_GT(w, regular.MeasureRun(u"Install"));
  EXPECT_GT(bold.MeasureRun(u"Install now"), w);
  EXPECT_GE(regular.line_height(), 16);
  // Full-width characters advance by about the font size, so two at 14 come to roughly 28; one
  // alone would not pass 14.
  EXPECT_GT(Font(FontSpec{u"\u5FAE\u8F6F\u96C5\u9ED1", -14}).MeasureRun(u"\u5B89\u88C5"), 14);

  Bitmap target(200, 40, PixelFormat::Rgb24, 0xFFFFFF);
  regular.DrawRun(target.data(), 200, 40, {0, 0, 200, 40}, 10, 25, u"Install now", 0x000000);
  // With no ink at all, rightmost stays -1 and the last check fails, although the first two would
  // hold.
  int leftmost = 200, rightmost = -1;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (target.pixel(x, y) != 0xFFFFFFu) {
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
    }
  }
  EXPECT_GE(leftmost, 10);
  EXPECT_LE(rightmost, 10 + w);
  // The lower bound catches a run that stops early, which the two outer bounds would let through.
  EXPECT_GT(rightmost, 10 + w / 2);
}

TEST(Canvas, DrawTextWithTheTestFontPaintsGlyphBoxes) {
  Font font(FontSpec{kTestFontFace, -10});
  Bitmap target(40, 20, PixelFormat::Rgb24, 0xFFFFFF);
  Canvas canvas(target);
  canvas.SelectFont(&font);
  canvas.SetBkMode(TRANSPARENT);
  canvas.SetTextColor(RGB(0xFF, 0, 0));
  // With DT_VCENTER the result is the distance from the rectangle's top to the text's bottom: (20
  // - 10) / 2 + 10 = 15. That it equals the first glyph's x is a coincidence of these sizes.
  RECT rect{0, 0, 40, 20};
  // "ab" is 10 pixels wide, centred in 40: glyphs at x 15 (4 wide) and 20; 10 high, vcentred.
  EXPECT_EQ(canvas.DrawText(u"ab", &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 15);
  EXPECT_EQ(target.pixel(15, 5), 0xFF0000u);
  // The last pixel of the first box, which covers columns 15 to 18 and rows 5 to 14; rows 4 and 15
  // below must stay white.
  EXPECT_EQ(target.pixel(18, 14), 0xFF0000u);
  EXPECT_EQ(target.pixel(19, 5), 0xFFFFFFu);  // the gap between the boxes
  EXPECT_EQ(target.pixel(20, 5), 0xFF0000u);
  EXPECT_EQ(target.pixel(15, 4), 0xFFFFFFu);
  EXPECT_EQ(target.pixel(15, 15), 0xFFFFFFu);

  // Clipped to the rectangle.
  target.Fill(0xFFFFFF);
  // The second box covers columns 5 to 8, so an edge at 7 cuts through it: column 5 is painted and
  // column 7, still within the glyph, is not.
  RECT narrow{0, 0, 7, 20};
  canvas.DrawText(u"abc", &narrow, DT_LEFT | DT_TOP);
  EXPECT_EQ(target.pixel(5, 0), 0xFF0000u);
  EXPECT_EQ(target.pixel(7, 0), 0xFFFFFFu);

  // An opaque background fills the text's band with the background colour.
  target.Fill(0xFFFFFF);
  canvas.SetBkMode(OPAQUE);
  canvas.SetBkColor(RGB(0, 0, 0xFF));
  RECT at{0, 0, 40, 20};
  canvas.DrawText(u"a", &at, DT_LEFT);
  // Column 4 is the gap after the 4-wide box. It belongs to the glyph's advance of 5, so the
  // background covers it and ends before column 5.
  EXPECT_EQ(target.pixel(4, 0), 0x0000FFu);
  EXPECT_EQ(target.pixel(5, 0), 0xFFFFFFu);
}

// Over a picture held at another DPI a canvas works in 96-DPI pixels and draws at the
// picture's resolution: rectangles and glyph boxes cover whole device pixels between their
// edges' device pixels, with no blend; a 96-DPI skin picture is scaled with a filter.
TEST(Canvas, AtEveryDpiShapesAndTextAreDrawnAtThePicturesResolution) {
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    const auto dev = [dpi](int n) { return DeviceEdge(n, dpi); };
    Bitmap picture = Bitmap::AtDpi(40, 30, dpi, PixelFormat::Rgb24, 0xFFFFFF);
    ASSERT_EQ(picture.width(), dev(40));
    ASSERT_EQ(picture.height(), dev(30));
    Canvas canvas(picture, dpi);
    EXPECT_EQ(canvas.width(), 40);
    EXPECT_EQ(canvas.height(), 30);

    canvas.FillRect({3, 2, 13, 9}, RGB(0xFF, 0, 0));
    // A font made for the DPI is laid out at its 96-DPI size: "ab" in 10-pixel boxes, the
    // first glyph 4 pixels wide (one less than its advance), from client (20, 0).
    const Font font(FontSpec{kTestFontFace, -MulDiv(10, dpi, 96)});
    canvas.SelectFont(&font);
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextColor(RGB(0, 0, 0xFF));
    RECT rect{20, 0, 40, 30};
    EXPECT_EQ(canvas.DrawText(u"ab", &rect, DT_LEFT | DT_TOP | DT_SINGLELINE), 10);
    const auto inside = [](int x, int y, int left, int top, int right, int bottom) {
      return x >= left && x < right && y >= top && y < bottom;
    };
    int wrong = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        std::uint32_t expected = 0xFFFFFF;
        if (inside(x, y, dev(3), dev(2), dev(13), dev(9))) expected = 0xFF0000;
        if (inside(x, y, dev(20), 0, dev(24), dev(10)) ||
            inside(x, y, dev(25), 0, dev(29), dev(10)))
          expected = 0x0000FF;
        wrong += picture.pixel(x, y) != expected;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(canvas.GetPixel(12, 8), RGB(0xFF, 0, 0));
    EXPECT_EQ(canvas.GetPixel(13, 8), RGB(0xFF, 0xFF, 0xFF));

    // A skin picture at 96 DPI, black with a white right half, shows scaled and filtered: its
    // halves keep their colours away from the edge, and at another DPI the edge is a blend.
    Bitmap skin(8, 4, PixelFormat::Rgb24, 0);
    for (int y = 0; y < 4; ++y) {
      for (int x = 4; x < 8; ++x) skin.set_pixel(x, y, 0xFFFFFF);
    }
    canvas.BitBlt(0, 20, 8, 4, skin, 0, 0);
    EXPECT_EQ(canvas.GetPixel(1, 21), 0u);
    EXPECT_EQ(canvas.GetPixel(6, 22), 0xFFFFFFu);
    bool blend = false;
    for (int x = 0; x < dev(8); ++x) {
      const std::uint32_t p = picture.pixel(x, dev(22));
      blend = blend || (p != 0 && p != 0xFFFFFF);
    }
    EXPECT_EQ(blend, dpi != 96);
    // A picture at the same DPI is copied pixel for pixel.
    Bitmap copy = Bitmap::AtDpi(40, 30, dpi);
    Canvas(copy, dpi).BitBlt(0, 0, 40, 30, picture, 0, 0);
    EXPECT_EQ(std::vector<std::uint32_t>(copy.data(), copy.data() + copy.width() * copy.height()),
              std::vector<std::uint32_t>(picture.data(),
                                         picture.data() + picture.width() * picture.height()));
  }
}

// The scaled copy a skin picture is drawn from is made once, and again after the picture
// changes; a copy of the picture that changes leaves the first one's copy alone.
TEST(Bitmap, AScaledCopyIsKeptUntilThePictureChanges) {
  Bitmap skin(4, 4, PixelFormat::Rgb24, 0x102030);
  const Bitmap& first = skin.ScaledTo(192);
  EXPECT_EQ(first.dpi(), 192);
  EXPECT_EQ(first.width(), 8);
  EXPECT_EQ(first.pixel(7, 7), 0x102030u);
  EXPECT_EQ(&skin.ScaledTo(192), &first);
  EXPECT_EQ(&skin.ScaledTo(96), &skin);

  Bitmap other = skin;
  other.Fill(0x405060);
  EXPECT_EQ(other.ScaledTo(192).pixel(0, 0), 0x405060u);
  EXPECT_EQ(skin.ScaledTo(192).pixel(0, 0), 0x102030u);
  skin.set_pixel(0, 0, 0xFFFFFF);
  EXPECT_EQ(skin.ScaledTo(192).pixel(0, 0), 0xFFFFFFu);

  // A picture that keeps changing is scaled again only where it changed, to the pixels a
  // whole scaling of it gives (within the filter's rounding, as it steps from where it starts:
  // 2 of 255).
  for (const int dpi : {120, 144, 192}) {
    SCOPED_TRACE(dpi);
    Bitmap frame(150, 90);
    for (int y = 0; y < 90; ++y) {
      for (int x = 0; x < 150; ++x) frame.set_pixel(x, y, 0x010101u * static_cast<std::uint32_t>(x + y));
    }
    for (int change = 0; change < 4; ++change) {
      Canvas(frame).FillRect({31 + change * 29, 40 - change * 9, 33 + change * 29, 64}, 0xFF);
      frame.set_pixel(change * 31, 89 - change, 0xFFFFFF);
      const Bitmap& scaled = frame.ScaledTo(dpi);
      const Bitmap whole = frame.AsPixels().ScaledTo(dpi);
      ASSERT_EQ(scaled.width(), whole.width());
      int differ = 0;
      for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
          for (int shift = 0; shift < 24; shift += 8) {
            const int a = (scaled.pixel(x, y) >> shift) & 0xFF, b = (whole.pixel(x, y) >> shift) & 0xFF;
            differ += std::abs(a - b) > 2;
          }
        }
      }
      EXPECT_EQ(differ, 0) << "after change " << change;
    }
  }
}

}  // namespace
