// The drop shadow's image, as a pure function of the parent's size and shape: a solid band of
// the shadow colour around the parent, soft edges stamped from a round kernel, and a fully
// transparent hole under the parent itself. Pixels are premultiplied ARGB (0xAARRGGBB).
#pragma once

#include <cstdint>
#include <span>

#include "platform/canvas/bitmap.h"
#include "platform/window/types.h"

struct ShadowParams {
  int size = 30;       // margin beyond the parent on each side (may be negative)
  int sharpness = 30;  // width of the soft edge
  int darkness = 30;   // alpha of the solid part, 0 to 255
  int x_offset = 0;
  int y_offset = 0;
  COLORREF colour = 0x323232;
};

// One row of the parent's shape: columns [begin, end); begin >= end is an empty row.
struct ShadowSpan {
  int begin = 0;
  int end = 0;
};

// ((R*a/255) << 16) | ((G*a/255) << 8) | (B*a/255), R the colour's low byte.
std::uint32_t PremultiplyColor(COLORREF colour, std::uint8_t alpha);

// The shadow of a parent `width` by `height`: an ARGB32 bitmap of (width + 2 size) by (height
// + 2 size), rows top-down; empty when that size is not positive. `rows` gives the parent's
// shape, one span per row (a row beyond the list is empty); an empty list is the full
// rectangle. Each row counts as one span from its first to its last pixel.
platform::Bitmap RasterizeShadow(int width, int height, const ShadowParams& params,
                                 std::span<const ShadowSpan> rows = {});
