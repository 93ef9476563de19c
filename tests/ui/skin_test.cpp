/*
 * Checks that skin images decode to 32-bit pixels and that skin fonts scale with the screen's DPI.
 * The bitmap tests feed one object from PNG bytes made in memory or from numbered resources, so a
 * later load has to replace or clear what an earlier one left. The font test starts the headless
 * window system first, sets its DPI before creating a font, and shuts it down at the end.
 */
#include "ui/skin.h"

#include <gtest/gtest.h>

#include "platform/window/headless.h"
#include "platform/window/window.h"

namespace {

using namespace platform;

std::vector<std::uint8_t> Png(int width, int height, std::uint32_t pixel) {
  return EncodePng(Bitmap(width, height, PixelFormat::Rgb24, pixel));
}

TEST(BMData, LoadsPixelsAndReplacesWhatWasLoadedBefore) {
  BMData data;
  const auto big = Png(622, 405, 0x336699);
  ASSERT_TRUE(data.LoadPng(big.data(), big.size()));
  EXPECT_EQ(data.m_nWidth, 622);
  EXPECT_EQ(data.m_nHeight, 405);
  ASSERT_TRUE(data.m_pPixels);
  // The last pixel sits at width * height - 1 = 251909, so rows follow one another without
  // padding.
  EXPECT_EQ(data.m_pPixels[622 * 405 - 1], 0x336699u);
  EXPECT_EQ(static_cast<std::size_t>(data.m_nWidth) * data.m_nHeight * 4, 1007640u);
  ASSERT_TRUE(data.bitmap());
  EXPECT_EQ(data.bitmap()->width(), 622);

  const auto small = Png(3, 2, 0x010203);
  ASSERT_TRUE(data.LoadPng(small.data(), small.size()));
  EXPECT_EQ(data.m_nWidth, 3);
  EXPECT_EQ(data.m_pPixels[5], 0x010203u);

  const std::uint8_t junk[] = {1, 2, 3};
  // A failed load also drops the earlier 3x2 image: pixels and bitmap both become null.
  EXPECT_FALSE(data.LoadPng(junk, sizeof junk));
  EXPECT_FALSE(data.m_pPixels);
  EXPECT_FALSE(data.bitmap());
  EXPECT_FALSE(data.Load(99999));  // no such resource
  EXPECT_FALSE(LoadSkinBitmap(99999));
}

TEST(BMData, LoadsTheSkinBitmapsOfTheResourceTable) {
  BMData background;
  ASSERT_TRUE(background.Load(191));
  EXPECT_EQ(background.m_nWidth, 622);
  EXPECT_EQ(background.m_nHeight, 405);
  EXPECT_EQ(background.m_pPixels[0] & 0xFF000000u, 0u);  // 0x00RRGGBB
  ASSERT_TRUE(background.Load(179));                     // a second load replaces the first
  EXPECT_EQ(background.m_nWidth, 17);
  EXPECT_EQ(background.m_nHeight, 21);
  const auto close = LoadSkinBitmap(179);
  ASSERT_TRUE(close);
  EXPECT_EQ(std::equal(close->data(), close->data() + 17 * 21, background.m_pPixels.get()), true);
}

TEST(SkinFont, HeightsFollowTheDpiAndBoldIs700) {
  ASSERT_TRUE(InitWindowSystem(DisplayKind::Headless));
  EXPECT_EQ(std::u16string(GetDefaultFontFace()), u"ArialMT");
  const struct {
    int dpi, size;
    bool bold;
    int height, weight;
  } cases[] = {{96, 16, true, -16, 700}, {120, 14, false, -18, 0}, {144, 14, false, -21, 0}};
  for (const auto& c : cases) {
    // CreateSkinFont is given no DPI, so the screen must be set first. The height is -(size * dpi
    // / 96), rounded: 14 at 120 DPI is 17.5, hence -18.
    headless::SetScreen(1920, 1080, c.dpi);
    const auto font = CreateSkinFont(c.size, c.bold, nullptr, GetDefaultFontFace());
    EXPECT_EQ(font->spec().height, c.height) << c.dpi;
    EXPECT_EQ(font->spec().weight, c.weight) << c.dpi;
    EXPECT_EQ(font->pixel_size(), -c.height);
  }
  const auto long_face =
      CreateSkinFont(14, false, nullptr, u"a face name that is longer than thirty-one units");
  // The longer name is cut to 31 units, what a 32-unit LOGFONT face holds besides its terminator.
  EXPECT_EQ(long_face->spec().face.size(), 31u);
  headless::SetScreen(1920, 1080, 96);
  ShutdownWindowSystem();
}

}  // namespace
