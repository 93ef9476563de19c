// Skin bitmaps and fonts: bitmaps come from the resource table as PNG ("bitmap", id); fonts are
// made in pixel sizes at 96 DPI that follow the screen's DPI.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/font.h"
#include "platform/window/types.h"

namespace platform {
class Canvas;
}

// A skin bitmap with a copy of its pixels for the software renderer.
class BMData {
 public:
  BMData() = default;
  virtual ~BMData() = default;
  BMData(const BMData&) = delete;
  BMData& operator=(const BMData&) = delete;

  // Loads the bitmap resource `id`, replacing what was loaded before. False (and nothing
  // loaded) when the resource is missing or not a PNG.
  bool Load(int id);
  // The same from PNG bytes already in memory.
  bool LoadPng(const std::uint8_t* bytes, std::size_t size);

  HBITMAP bitmap() const { return m_hBitmap.get(); }

  std::unique_ptr<platform::Bitmap> m_hBitmap;
  int m_nWidth = 0;
  int m_nHeight = 0;
  // m_nWidth * m_nHeight pixels, rows from the top, 0x00RRGGBB; null when none.
  std::unique_ptr<std::uint32_t[]> m_pPixels;
};

// Copies the whole of `bitmap` to (x, y) of the canvas; nothing when none is loaded.
void BlitSkinBitmap(platform::Canvas& canvas, const BMData& bitmap, int x, int y);

// The bitmap resource `id`; null when it is missing. The caller owns it.
std::unique_ptr<platform::Bitmap> LoadSkinBitmap(int id);

// "ArialMT".
const char16_t* GetDefaultFontFace();

// A font of `size` pixels at 96 DPI: height -MulDiv(size, the window's DPI, 96), weight 700
// when bold (else the default), the face cut to 31 characters. The caller owns it.
std::unique_ptr<platform::Font> CreateSkinFont(int size, bool bold, HWND hwnd,
                                               const char16_t* face);
