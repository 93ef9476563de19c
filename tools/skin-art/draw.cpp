/*
 * Wraps cairo and Pango in small drawing helpers: colour mixing, filled and stroked shapes,
 * gradients, crops, glyphs and text. A shape helper adds a path to the context, sets a source,
 * then fills or strokes, which empties the path again. RoundedRect only builds the path and
 * FillWithGradient only consumes one, so callers pair them. The context is the shared state: the
 * source and the line settings stay changed after most calls, so each helper sets what it relies
 * on.
 */
#include "draw.h"

#include <pango/pangocairo.h>

#include <cmath>

namespace skinart {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The emblem's colours, with the same values as the constants in art.cpp. Both sets are local to
// their file, so change them together.
constexpr Rgb kAccent{0x4747A7};
constexpr Rgb kAccentDeep{0x42237E};
constexpr Rgb kWhite{0xFFFFFF};

// Strokes the path the caller has built, including anything left over from before, so the path
// must be empty when a glyph starts.
void StrokeLine(cairo_t* cr, double width, Rgb color) {
  SetColor(cr, color);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// The caller owns the returned layout and must release it with g_object_unref.
PangoLayout* MakeLayout(cairo_t* cr, const char* text, const char* family, double pixelSize, bool bold) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family);
  // An absolute size is in device units times PANGO_SCALE, so the text does not depend on a screen
  // resolution setting; 18 pixels become 18 * 1024 = 18432.
  pango_font_description_set_absolute_size(font, pixelSize * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  // The layout has its own copy of the description, so this one can go.
  pango_font_description_free(font);
  pango_layout_set_text(layout, text, -1);
  return layout;
}

}  // namespace

// Blends each channel linearly: t = 0 gives a, t = 1 gives b. For 0x47 towards 0xFF at 0.16 that
// is 71 + 184 * 0.16 = 100.44, rounded to 100. Keep t within 0 to 1, as the mask cuts off high
// bits and does not clamp.
Rgb Mix(Rgb a, Rgb b, double t) {
  const auto channel = [t](std::uint32_t x, std::uint32_t y) {
    // The cast to double keeps the difference negative when y is smaller than x; unsigned
    // subtraction would wrap.
    return static_cast<std::uint32_t>(std::lround(x + (static_cast<double>(y) - x) * t)) & 0xFF;
  };
  return Rgb{(channel(a.value >> 16 & 0xFF, b.value >> 16 & 0xFF) << 16) |
             (channel(a.value >> 8 & 0xFF, b.value >> 8 & 0xFF) << 8) | channel(a.value & 0xFF, b.value & 0xFF)};
}

void SetColor(cairo_t* cr, Rgb color, double alpha) { cairo_set_source_rgba(cr, color.r(), color.g(), color.b(), alpha); }

void Fill(cairo_t* cr, Rgb color) {
  SetColor(cr, color);
  // Paints the whole clip area whatever the current path is.
  cairo_paint(cr);
}

void FillRect(cairo_t* cr, double x, double y, double w, double h, Rgb color) {
  cairo_rectangle(cr, x, y, w, h);
  SetColor(cr, color);
  cairo_fill(cr);
}

// Adds the outline without drawing it. The arcs run clockwise from the top right, and cairo joins
// them with straight sides. The radius should not exceed half the shorter side; at exactly half,
// the ends become semicircles.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -kPi / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kPi / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, kPi / 2, kPi);
  cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void FillRoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb color) {
  RoundedRect(cr, x, y, w, h, radius);
  SetColor(cr, color);
  cairo_fill(cr);
}

void FillCircle(cairo_t* cr, double cx, double cy, double radius, Rgb color, double alpha) {
  // Prevents a line from an earlier current point to the start of the arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
  SetColor(cr, color, alpha);
  cairo_fill(cr);
}

void StrokeCircle(cairo_t* cr, double cx, double cy, double radius, double width, Rgb color, double alpha) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
  SetColor(cr, color, alpha);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// The gradient line starts at (0, 0), not at the shape, so a shape elsewhere needs a translated
// context. Beyond either end the end colour continues.
void FillWithGradient(cairo_t* cr, double x1, double y1, Rgb from, Rgb to) {
  cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, x1, y1);
  cairo_pattern_add_color_stop_rgb(pattern, 0, from.r(), from.g(), from.b());
  cairo_pattern_add_color_stop_rgb(pattern, 1, to.r(), to.g(), to.b());
  cairo_set_source(cr, pattern);
  cairo_fill(cr);
  // The context holds its own reference to the pattern; this drops only ours.
  cairo_pattern_destroy(pattern);
}

void VerticalGradient(cairo_t* cr, double w, double h, Rgb top, Rgb bottom) {
  cairo_rectangle(cr, 0, 0, w, h);
  FillWithGradient(cr, 0, h, top, bottom);
}

void DiagonalGradient(cairo_t* cr, double w, double h, Rgb from, Rgb to) {
  cairo_rectangle(cr, 0, 0, w, h);
  // The colour depends on the distance along the diagonal. At 622 x 405 the top right corner is
  // already 70% of the way to the second colour.
  FillWithGradient(cr, w, h, from, to);
}

// Shifts the source so that its pixel (x, y) lands on (0, 0); whole offsets copy pixels exactly.
// It replaces everything drawn before, alpha included, so it has to come first. The restore brings
// back the previous operator and source.
void PaintCrop(cairo_t* cr, cairo_surface_t* source, double x, double y) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, -x, -y);
  cairo_paint(cr);
  cairo_restore(cr);
}

void DrawCross(cairo_t* cr, double cx, double cy, double half, double width, Rgb color) {
  cairo_move_to(cr, cx - half, cy - half);
  cairo_line_to(cr, cx + half, cy + half);
  cairo_move_to(cr, cx + half, cy - half);
  cairo_line_to(cr, cx - half, cy + half);
  StrokeLine(cr, width, color);
}

void DrawTick(cairo_t* cr, double cx, double cy, double half, double width, Rgb color) {
  // For a half of 26 the points relative to the centre are (-26, 1.3), (-7.8, 18.2) and (26,
  // -16.9).
  cairo_move_to(cr, cx - half, cy + 0.05 * half);
  cairo_line_to(cr, cx - 0.3 * half, cy + 0.7 * half);
  cairo_line_to(cr, cx + half, cy - 0.65 * half);
  StrokeLine(cr, width, color);
}

void DrawMinus(cairo_t* cr, double cx, double cy, double half, double width, Rgb color) {
  cairo_move_to(cr, cx - half, cy);
  cairo_line_to(cr, cx + half, cy);
  StrokeLine(cr, width, color);
}

void DrawChevron(cairo_t* cr, double cx, double cy, double half, double width, bool up, Rgb color) {
  // As y grows downward, a negative dy lifts the tip above the ends: with half 3.6 and up set, the
  // tip is 1.8 above cy and the ends 1.8 below.
  const double dy = (up ? -1 : 1) * half * 0.5;
  cairo_move_to(cr, cx - half, cy - dy);
  cairo_line_to(cr, cx, cy + dy);
  cairo_line_to(cr, cx + half, cy - dy);
  StrokeLine(cr, width, color);
}

void DrawPlayTriangle(cairo_t* cr, double cx, double cy, double half, Rgb color) {
  // Rounded corners; shifted right a little so that it looks centred.
  cairo_save(cr);
  cairo_translate(cr, cx + half * 0.12, cy);
  cairo_move_to(cr, -half * 0.7, -half);
  cairo_line_to(cr, half * 0.95, 0);
  cairo_line_to(cr, -half * 0.7, half);
  cairo_close_path(cr);
  SetColor(cr, color);
  cairo_set_line_width(cr, half * 0.25);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // Filling and then stroking the same path rounds the corners through the round joins, and
  // enlarges the triangle by half the line width.
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void DrawDownloadArrow(cairo_t* cr, double cx, double cy, double half, double width, Rgb color) {
  // Shaft, arrow head and base line are separate pieces of one path, so they are stroked together.
  cairo_move_to(cr, cx, cy - half);
  cairo_line_to(cr, cx, cy + half * 0.45);
  cairo_move_to(cr, cx - half * 0.55, cy - half * 0.1);
  cairo_line_to(cr, cx, cy + half * 0.45);
  cairo_line_to(cr, cx + half * 0.55, cy - half * 0.1);
  cairo_move_to(cr, cx - half * 0.8, cy + half);
  cairo_line_to(cr, cx + half * 0.8, cy + half);
  StrokeLine(cr, width, color);
}

void DrawSparkle(cairo_t* cr, double cx, double cy, double half, Rgb color) {
  // A four-pointed star with concave sides.
  cairo_move_to(cr, cx, cy - half);
  // Both control points lie close to the centre, which bends the side inward: its midpoint is only
  // 0.215 * half from the centre on each axis.
  cairo_curve_to(cr, cx + half * 0.12, cy - half * 0.12, cx + half * 0.12, cy - half * 0.12, cx + half, cy);
  cairo_curve_to(cr, cx + half * 0.12, cy + half * 0.12, cx + half * 0.12, cy + half * 0.12, cx, cy + half);
  cairo_curve_to(cr, cx - half * 0.12, cy + half * 0.12, cx - half * 0.12, cy + half * 0.12, cx - half, cy);
  cairo_curve_to(cr, cx - half * 0.12, cy - half * 0.12, cx - half * 0.12, cy - half * 0.12, cx, cy - half);
  cairo_close_path(cr);
  SetColor(cr, color);
  cairo_fill(cr);
}

void DrawFolder(cairo_t* cr, double x, double y, double w, double h, Rgb color) {
  const double tab = w * 0.42;
  cairo_move_to(cr, x, y + 1);
  cairo_line_to(cr, x + tab - 1.5, y + 1);
  // The slope from the tab down to the body. For 14 x 11 it falls from y + 1 to y + 2.42.
  cairo_line_to(cr, x + tab + 0.5, y + h * 0.22);
  cairo_line_to(cr, x + w, y + h * 0.22);
  cairo_line_to(cr, x + w, y + h);
  cairo_line_to(cr, x, y + h);
  cairo_close_path(cr);
  SetColor(cr, color);
  cairo_fill(cr);
}

void DrawEmblem(cairo_t* cr, double x, double y, double size, bool light) {
  const double radius = size * 0.26;
  RoundedRect(cr, x, y, size, size, radius);
  if (light) {
    SetColor(cr, kWhite);
    cairo_fill(cr);
  } else {
    // FillWithGradient would start at the origin, so the pattern is built here to run from corner
    // to corner of the square wherever it sits.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x, y, x + size, y + size);
    cairo_pattern_add_color_stop_rgb(pattern, 0, Mix(kAccent, kWhite, 0.12).r(), Mix(kAccent, kWhite, 0.12).g(),
                                     Mix(kAccent, kWhite, 0.12).b());
    cairo_pattern_add_color_stop_rgb(pattern, 1, kAccentDeep.r(), kAccentDeep.g(), kAccentDeep.b());
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
  }
  DrawPlayTriangle(cr, x + size / 2, y + size / 2, size * 0.22, light ? kAccent : kWhite);
}

// x is the left edge and cy the vertical middle. The result is the width in pixels, for placing
// something after the text.
double DrawText(cairo_t* cr, const char* text, const char* family, double pixelSize, bool bold, double x, double cy,
                Rgb color) {
  PangoLayout* layout = MakeLayout(cr, text, family, pixelSize, bold);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  // Pango draws a layout down from its top left corner, so half the measured height is taken off.
  cairo_move_to(cr, x, cy - height / 2.0);
  SetColor(cr, color);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return width;
}

void DrawTextCentred(cairo_t* cr, const char* text, const char* family, double pixelSize, bool bold, double cx,
                     double cy, Rgb color) {
  PangoLayout* layout = MakeLayout(cr, text, family, pixelSize, bold);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  // Here half the width is taken off too, which centres the text both ways.
  cairo_move_to(cr, cx - width / 2.0, cy - height / 2.0);
  SetColor(cr, color);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

}  // namespace skinart
