// Small drawing helpers over cairo for the skin art: colours, shapes, glyphs and text.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace skinart {

// 0xRRGGBB, the pixel order of the skin (COLORREF values are converted where they are named).
struct Rgb {
  std::uint32_t value;
  double r() const { return ((value >> 16) & 0xFF) / 255.0; }
  double g() const { return ((value >> 8) & 0xFF) / 255.0; }
  double b() const { return (value & 0xFF) / 255.0; }
};

// A COLORREF (0x00BBGGRR) as the skin pixel colour.
constexpr Rgb FromColorRef(std::uint32_t colorRef) {
  return Rgb{((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF)};
}

Rgb Mix(Rgb a, Rgb b, double t);  // a at t = 0, b at t = 1

void SetColor(cairo_t* cr, Rgb color, double alpha = 1.0);
void Fill(cairo_t* cr, Rgb color);
void FillRect(cairo_t* cr, double x, double y, double w, double h, Rgb color);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void FillRoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb color);
void FillCircle(cairo_t* cr, double cx, double cy, double radius, Rgb color, double alpha = 1.0);
void StrokeCircle(cairo_t* cr, double cx, double cy, double radius, double width, Rgb color, double alpha = 1.0);
// Fills the current path with a linear gradient from (0, 0) to (x1, y1).
void FillWithGradient(cairo_t* cr, double x1, double y1, Rgb from, Rgb to);
void VerticalGradient(cairo_t* cr, double w, double h, Rgb top, Rgb bottom);
void DiagonalGradient(cairo_t* cr, double w, double h, Rgb from, Rgb to);

// Copies the pixels of `source` whose top-left lies at (x, y) to this surface's origin.
void PaintCrop(cairo_t* cr, cairo_surface_t* source, double x, double y);

// Glyphs centred on (cx, cy) with the given half size.
void DrawCross(cairo_t* cr, double cx, double cy, double half, double width, Rgb color);
void DrawTick(cairo_t* cr, double cx, double cy, double half, double width, Rgb color);
void DrawMinus(cairo_t* cr, double cx, double cy, double half, double width, Rgb color);
void DrawChevron(cairo_t* cr, double cx, double cy, double half, double width, bool up, Rgb color);
void DrawPlayTriangle(cairo_t* cr, double cx, double cy, double half, Rgb color);
void DrawDownloadArrow(cairo_t* cr, double cx, double cy, double half, double width, Rgb color);
void DrawSparkle(cairo_t* cr, double cx, double cy, double half, Rgb color);
void DrawFolder(cairo_t* cr, double x, double y, double w, double h, Rgb color);

// The product emblem: a rounded square in the accent gradient with a white play triangle.
// `light` draws it white with an accent triangle, for dark backgrounds.
void DrawEmblem(cairo_t* cr, double x, double y, double size, bool light);

// One line of text with its left edge at x and its vertical centre at cy; returns its width.
double DrawText(cairo_t* cr, const char* text, const char* family, double pixelSize, bool bold, double x,
                double cy, Rgb color);
// The same centred on (cx, cy).
void DrawTextCentred(cairo_t* cr, const char* text, const char* family, double pixelSize, bool bold, double cx,
                     double cy, Rgb color);

}  // namespace skinart
