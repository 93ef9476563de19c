/*
 * A font here is either a Pango description with cached measurements or a test font whose glyphs
 * are plain blocks of computed width. Construction maps the face to installed families and settles
 * the em, ascent and descent that layout relies on. MeasureRun and DrawRun build their layouts
 * through the same MakeLayout, so measured and drawn text agree. Pango work is serialised by one
 * process-wide lock, while the width cache and the fonts made by AtDpi have their own lock in each
 * font.
 */
#include "platform/canvas/font.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/text_chars.h"
#include "platform/utf.h"

namespace platform {
namespace {

constexpr int kDefaultEmPixels = 11;  // "MS Shell Dlg" 8 pt at 96 DPI
constexpr const char* kCjkFamily = "WenQuanYi Micro Hei";

// Pango's objects are not shared across threads safely; every use goes through this lock.
std::mutex& PangoLock() {
  static std::mutex* lock = new std::mutex;  // outlives static fonts destroyed at exit
  return *lock;
}

PangoContext* SharedContext() {
  // Created on the first call and kept for the life of the process. Callers already hold
  // PangoLock, since the context is used by every layout and metrics query.
  static PangoContext* context = [] {
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* ctx = pango_font_map_create_context(map);
    g_object_unref(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(ctx, 96.0);
    // Glyphs are placed on whole pixels, in keeping with the integer widths that MeasureRun
    // returns.
    pango_context_set_round_glyph_positions(ctx, TRUE);
    return ctx;
  }();
  return context;
}

std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) {
    // Only ASCII letters are folded; the Chinese face names below pass through unchanged.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

}  // namespace

std::string MapFontFace(std::u16string_view face) {
  // Cut to 31 units, the same limit the Font constructor puts on the stored face.
  const std::u16string name = Lower(face.substr(0, 31));
  std::string primary = "DejaVu Sans";
  if (name == u"arialmt" || name == u"arial" || name == u"liberation sans") {
    primary = "Liberation Sans";
  } else if (name == u"\u5FAE\u8F6F\u96C5\u9ED1" || name == u"microsoft yahei" ||
             name == u"microsoft yahei ui" || name == u"wenquanyi micro hei" ||
             name == u"\u5B8B\u4F53" || name == u"simsun" || name == u"meiryo" ||
             name == u"meiryo ui" || name == u"ms ui gothic") {
    return kCjkFamily;
  }
  // Pango tries the families in order, so Latin text uses the first and characters it lacks come
  // from the CJK family. A face not listed above gets DejaVu Sans first.
  return primary + "," + kCjkFamily;
}

struct Font::Impl {
  bool test = false;
  int em = kDefaultEmPixels;
  int ascent = 0;
  int descent = 0;
  PangoFontDescription* description = nullptr;
  PangoAttrList* attributes = nullptr;
  // Widths of recent runs: the dialogs repaint the same texts many times a second, and word
  // wrap measures the same prefixes again.
  std::mutex cache_mutex;
  std::unordered_map<std::u16string, int> widths;
  // The font at 96-DPI sizes for the canvases of other DPIs (AtDpi), made on first use.
  std::mutex scaled_mutex;
  std::vector<std::pair<int, std::unique_ptr<Font>>> scaled;

  ~Impl() {
    if (description) pango_font_description_free(description);
    if (attributes) pango_attr_list_unref(attributes);
  }

  // Caller holds PangoLock.
  PangoLayout* MakeLayout(std::u16string_view text) const {
    // The caller owns the returned layout and must release it with g_object_unref while still
    // holding the lock.
    PangoLayout* layout = pango_layout_new(SharedContext());
    pango_layout_set_font_description(layout, description);
    pango_layout_set_attributes(layout, attributes);
    // Line breaks inside the text do not start a new line, so a run always stays a single line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    const std::string utf8 = Utf16ToUtf8(text);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    return layout;
  }

  void MeasureMetrics() {
    PangoFontMetrics* metrics =
        pango_context_get_metrics(SharedContext(), description, pango_language_from_string("en"));
    // Rounded up to whole pixels so that glyphs are not cut at the top or bottom of a line. Needs
    // PangoLock, like MakeLayout.
    ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics));
    descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
  }
};

Font::Font(FontSpec spec) : spec_(std::move(spec)), impl_(std::make_unique<Impl>()) {
  if (spec_.face.size() > 31) spec_.face.resize(31);
  const int requested = spec_.height;
  // A negative height is the em itself, and 0 takes the default of 11. A positive one is only a
  // first guess, corrected below once the metrics are known.
  impl_->em = requested < 0 ? -requested : (requested > 0 ? requested : kDefaultEmPixels);
  impl_->em = std::clamp(impl_->em, 1, 1000);
  if (spec_.face == kTestFontFace) {
    // A test font has no descent and returns before touching Pango, so its description stays null
    // and its measurements do not depend on installed fonts.
    impl_->test = true;
    impl_->ascent = impl_->em;
    return;
  }
  std::lock_guard lock(PangoLock());
  impl_->description = pango_font_description_new();
  pango_font_description_set_family(impl_->description, MapFontFace(spec_.face).c_str());
  pango_font_description_set_weight(
      impl_->description,
      static_cast<PangoWeight>(std::clamp(spec_.weight <= 0 ? 400 : spec_.weight, 100, 1000)));
  pango_font_description_set_absolute_size(impl_->description, impl_->em * PANGO_SCALE);
  impl_->attributes = pango_attr_list_new();
  if (spec_.underline)
    pango_attr_list_insert(impl_->attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  impl_->MeasureMetrics();
  if (requested > 0 && impl_->ascent + impl_->descent > 0) {
    // A positive height is the cell height: shrink the em so ascent + descent fit it.
    impl_->em = std::max(1, requested * impl_->em / (impl_->ascent + impl_->descent));
    pango_font_description_set_absolute_size(impl_->description, impl_->em * PANGO_SCALE);
    impl_->MeasureMetrics();
  }
}

Font::~Font() {
  impl_->scaled.clear();  // before the lock: each takes it itself
  if (impl_->test) return;
  std::lock_guard lock(PangoLock());
  // Released explicitly while the lock is held, because freeing the description and attributes is
  // Pango work too.
  impl_.reset();
}

bool Font::is_test_font() const { return impl_->test; }

const Font& Font::AtDpi(int dpi) const {
  if (dpi <= 0 || dpi == 96 || spec_.height == 0) return *this;
  std::lock_guard lock(impl_->scaled_mutex);
  // The list holds pointers to fonts, so references returned earlier stay valid when it grows.
  // They last as long as this font does.
  for (const auto& [at, font] : impl_->scaled) {
    if (at == dpi) return *font;
  }
  FontSpec spec = spec_;
  // A height of -14 made for 120 DPI becomes -11.2, rounded to -11. The sign is kept, and with it
  // the meaning of em or cell height.
  spec.height = static_cast<int>(std::lround(spec_.height * 96.0 / dpi));
  // Height 0 would select the default size, so a tiny font stays at one pixel: -1 at 240 DPI
  // rounds to 0 and is put back to -1.
  if (spec.height == 0) spec.height = spec_.height < 0 ? -1 : 1;
  impl_->scaled.emplace_back(dpi, std::make_unique<Font>(std::move(spec)));
  return *impl_->scaled.back().second;
}
int Font::pixel_size() const { return impl_->em; }
int Font::ascent() const { return impl_->ascent; }
int Font::descent() const { return impl_->descent; }

namespace {

int TestAdvance(char32_t c, int em) { return IsWideChar(c) ? em : std::max(1, em / 2); }

}  // namespace

int Font::MeasureRun(std::u16string_view text) const {
  if (text.empty()) return 0;
  if (impl_->test) {
    int width = 0;
    ForEachCodePoint(
        text, [&](char32_t c, std::size_t, std::size_t) { width += TestAdvance(c, impl_->em); });
    return width;
  }
  {
    // The cache lock is let go before PangoLock is taken, so a cached width never waits for
    // drawing elsewhere. Two threads may measure the same text at once; emplace then keeps the
    // first result.
    std::lock_guard lock(impl_->cache_mutex);
    const auto it = impl_->widths.find(std::u16string(text));
    if (it != impl_->widths.end()) return it->second;
  }
  int width = 0;
  {
    std::lock_guard lock(PangoLock());
    PangoLayout* layout = impl_->MakeLayout(text);
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
  }
  std::lock_guard lock(impl_->cache_mutex);
  // The whole cache is dropped at 1024 entries, which bounds its memory without tracking age.
  if (impl_->widths.size() >= 1024) impl_->widths.clear();
  impl_->widths.emplace(text, width);
  return width;
}

void Font::DrawRun(std::uint32_t* pixels, int width, int height, const RECT& clip, int x,
                   int baseline, std::u16string_view text, std::uint32_t pixel, int dpi) const {
  const RECT c{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, width),
               std::min(clip.bottom, height)};
  if (text.empty() || c.left >= c.right || c.top >= c.bottom) return;
  dpi = dpi > 0 ? dpi : 96;
  if (impl_->test) {
    int pen = x;
    const int top = std::max(DeviceEdge(baseline - impl_->em, dpi), int(c.top));
    const int bottom = std::min(DeviceEdge(baseline, dpi), int(c.bottom));
    ForEachCodePoint(text, [&](char32_t ch, std::size_t, std::size_t) {
      const int advance = TestAdvance(ch, impl_->em);
      if (!IsBlank(ch)) {
        const int left = std::max(DeviceEdge(pen, dpi), int(c.left));
        // The block stops one client pixel short of the advance, leaving a gap between characters.
        // At em 11 a narrow character advances 5 and fills 4 columns at 96 DPI.
        const int right = std::min(DeviceEdge(pen + advance - 1, dpi), int(c.right));
        for (int y = top; y < bottom; ++y) {
          std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
          for (int px = left; px < right; ++px) row[px] = pixel;
        }
      }
      // Blanks move the pen too, keeping drawn positions in step with MeasureRun.
      pen += advance;
    });
    return;
  }
  std::lock_guard lock(PangoLock());
  // Cairo draws straight into the caller's buffer, which must hold width * height pixels without
  // row padding and outlive the surface.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24, width, height, width * 4);
  cairo_t* cr = cairo_create(surface);
  // The clip is in device pixels, so it must be set before the scale; afterwards cairo would
  // multiply it by dpi / 96.
  cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
  cairo_clip(cr);
  const double scale = dpi / 96.0;
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgb(cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0,
                       (pixel & 0xFF) / 255.0);
  PangoLayout* layout = impl_->MakeLayout(text);
  // Scaled, the layout stays the one measured at 96 DPI (the context is not told the scale):
  // the glyphs sit where the 96-DPI run has them, scaled, and only their shapes are drawn at
  // the buffer's resolution.
  if (dpi == 96) pango_cairo_update_layout(cr, layout);
  const int layout_baseline = PANGO_PIXELS(pango_layout_get_baseline(layout));
  // Pango draws from the layout's top left corner, so its own baseline is subtracted to put the
  // text's baseline where the caller asked.
  cairo_move_to(cr, x, baseline - layout_baseline);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

}  // namespace platform
