// Every picture of the skin: its resource, size, where the setup shows it, and how it is drawn.
#pragma once

#include <cairo.h>

#include <span>

namespace skinart {

// The two page backgrounds, drawn first: the pictures placed on them copy their pixels, so
// that a button or a ring sits on exactly the background it covers.
struct Scene {
  cairo_surface_t* welcome;  // bitmap 191
  cairo_surface_t* finish;   // bitmap 185
};

using Painter = void (*)(cairo_t* cr, int width, int height, const Scene& scene);

struct Picture {
  const char* type;  // resource type folder: "bitmap" or "icon"
  int id;
  int width;
  int height;
  bool alpha;  // 32 bits per pixel; the others are 24
  const char* use;
  Painter paint;
};

std::span<const Picture> Pictures();

void PaintWelcomeBackground(cairo_t* cr, int width, int height, const Scene& scene);
void PaintFinishBackground(cairo_t* cr, int width, int height, const Scene& scene);

}  // namespace skinart
