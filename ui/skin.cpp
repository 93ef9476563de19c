/*
 * Turns PNG resources into bitmaps and builds fonts scaled to the screen. BMData keeps a decoded
 * bitmap together with a separate copy of its pixels, while LoadSkinBitmap hands over just the
 * bitmap. A failed load leaves BMData empty, so BlitSkinBitmap then draws nothing.
 */
#include "ui/skin.h"

#include <cstring>
#include <string>

#include "platform/canvas/canvas.h"
#include "platform/resources.h"
#include "platform/window/window.h"

bool BMData::LoadPng(const std::uint8_t* bytes, std::size_t size) {
  // Cleared before decoding, so that each early return leaves nothing of the previous bitmap.
  m_hBitmap.reset();
  m_pPixels.reset();
  m_nWidth = m_nHeight = 0;
  std::optional<platform::Bitmap> decoded = platform::DecodePng({bytes, size});
  if (!decoded || decoded->empty()) return false;
  const std::size_t count = static_cast<std::size_t>(decoded->width()) * decoded->height();
  // With nothrow, a lack of memory for the copy gives null and a false return; the sizes are still
  // 0 then.
  m_pPixels.reset(new (std::nothrow) std::uint32_t[count]);
  if (!m_pPixels) return false;
  m_nWidth = decoded->width();
  m_nHeight = decoded->height();
  // The copy has to come before the move below, which takes the pixels out of decoded.
  std::memcpy(m_pPixels.get(), decoded->data(), count * 4);
  m_hBitmap = std::make_unique<platform::Bitmap>(std::move(*decoded));
  return true;
}

bool BMData::Load(int id) {
  const auto resource = platform::FindResource("bitmap", id);
  if (!resource) {
    m_hBitmap.reset();
    m_pPixels.reset();
    m_nWidth = m_nHeight = 0;
    return false;
  }
  return LoadPng(resource->data(), resource->size());
}

void BlitSkinBitmap(platform::Canvas& canvas, const BMData& bitmap, int x, int y) {
  if (bitmap.bitmap()) canvas.BitBlt(x, y, bitmap.m_nWidth, bitmap.m_nHeight, *bitmap.bitmap(), 0, 0);
}

std::unique_ptr<platform::Bitmap> LoadSkinBitmap(int id) {
  const auto resource = platform::FindResource("bitmap", id);
  if (!resource) return nullptr;
  std::optional<platform::Bitmap> decoded = platform::DecodePng(*resource);
  if (!decoded) return nullptr;
  return std::make_unique<platform::Bitmap>(std::move(*decoded));
}

const char16_t* GetDefaultFontFace() { return u"ArialMT"; }

std::unique_ptr<platform::Font> CreateSkinFont(int size, bool bold, HWND, const char16_t* face) {
  // One screen: the window's DPI is the screen's.
  const int dpi = platform::GetScreenDpi();
  platform::FontSpec spec;
  // Size 12 at 144 DPI gives -18; a DPI of 0 or less counts as 96.
  spec.height = -MulDiv(size, dpi > 0 ? dpi : 96, 96);
  spec.weight = bold ? FW_BOLD : 0;
  spec.face = face ? std::u16string(face).substr(0, 31) : std::u16string();
  return std::make_unique<platform::Font>(std::move(spec));
}
