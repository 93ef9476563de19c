/*
 * Draws the pictures of a setup program's skin with cairo and lists them in a table that ties a
 * resource id to a size, a place and a painter. The two page backgrounds come first: the caller
 * renders them, puts both surfaces in a Scene, then runs the painters that Pictures() returns.
 * Painters for things that lie on a page copy their patch of it from the Scene, while the others
 * fill a flat colour matching what is behind the control. States of one control usually share a
 * helper and differ only in the colours or flags passed to it. Coordinates are pixels within the
 * picture, with y growing downward.
 */
#include "art.h"

#include <array>
#include <cmath>

#include "draw.h"

namespace skinart {
namespace {

// Dialog geometry: 622 x 405, the 255 x 255 centre pictures at (184, 52).
constexpr int kLogoX = 184;
constexpr int kLogoY = 52;
// Middle of a 255-pixel side, used for both x and y because the ring pictures are square. The half
// pixel makes a circle symmetric about the centre pixel.
constexpr double kRingCentre = 127.5;

// The product's colours.
constexpr Rgb kAccent{0x4747A7};  // skin border and fill colour
// Also the colour left out when picture 133 is drawn, so a change here has to be matched where
// that picture is shown.
constexpr Rgb kAccentDeep{0x42237E};  // the finish colour
constexpr Rgb kAccentLight{0xE9E9FF};  // skin fill, normal
constexpr Rgb kText{0x373737};
constexpr Rgb kWhite{0xFFFFFF};
constexpr Rgb kBlack{0x000000};
constexpr Rgb kGlyphGrey{0x8C8C99};
constexpr Rgb kFrameGrey{0xB8B8C8};
// Shared by the empty ring and the empty progress bar.
constexpr Rgb kTrack{0xE4E4F2};
constexpr Rgb kAlert{0xE5484D};

// Backgrounds the pictures sit on, as the painters fill them (COLORREF values converted).
constexpr Rgb kBottomBand = FromColorRef(0xFDFBF7);
// A COLORREF is laid out as 0x00BBGGRR, so 0xFFFEFC means red FC, green FE, blue FF. These colours
// show at the edges and rounded corners of the controls, so each must equal what is painted behind
// the control, or a visible box appears around it.
constexpr Rgb kCustomArea = FromColorRef(0xFFFEFC);
constexpr Rgb kUninstallBack = FromColorRef(0xFAF8F7);
constexpr Rgb kEvenRow = FromColorRef(0xFCFAFA);
constexpr Rgb kBoxTopBand = FromColorRef(0xB5474A);
constexpr Rgb kBoxLowerBand = FromColorRef(0xF5F3F2);
constexpr Rgb kCustomLabel = FromColorRef(0xCEC0A3);
constexpr Rgb kCustomLabelHover = FromColorRef(0xE3A378);

// Mix rounds each channel: 16% towards white turns 0x4747A7 into 0x6464B5, and 18% towards black
// gives 0x3A3A89 for the pressed shade. Mix is an ordinary function, so these are computed at
// start-up and cannot be constexpr.
const Rgb kAccentHover = Mix(kAccent, kWhite, 0.16);
const Rgb kAccentPressed = Mix(kAccent, kBlack, 0.18);
const Rgb kDisabled{0xC5C5D6};

// Text widths depend on this font being installed, as Pango substitutes another family when it is
// not. The logo measures its text, so the badge still follows the name.
constexpr const char* kFace = "Liberation Sans";

// --- backgrounds -------------------------------------------------------------------------------

void Welcome(cairo_t* cr, int w, int h, const Scene&) {
  // White stays visible in the top 60 rows, which the gradient does not touch.
  Fill(cr, kWhite);
  cairo_save(cr);
  // VerticalGradient starts at the origin, so the origin moves down 60 rows and the height shrinks
  // by as much. In a 405-row picture the gradient covers rows 60 to 405, from white to 0xEEEEF7;
  // because it starts at white, no seam shows at row 60.
  cairo_translate(cr, 0, 60);
  VerticalGradient(cr, w, h - 60, kWhite, Mix(kWhite, kAccent, 0.09));
  cairo_restore(cr);
  // Three faint discs, placed relative to the edges and partly outside them; the surface clips the
  // rest. Painters that copy from this page pick the discs up too, which is why they crop it
  // instead of filling a flat colour.
  FillCircle(cr, -30, h - 70, 170, kAccent, 0.035);
  FillCircle(cr, w + 40, 120, 150, kAccent, 0.03);
  FillCircle(cr, w - 90, h - 40, 60, kAccent, 0.025);
}

void Finish(cairo_t* cr, int w, int h, const Scene&) {
  // The gradient has to come first because the translucent white discs below lighten whatever is
  // already there.
  DiagonalGradient(cr, w, h, Mix(kAccent, kWhite, 0.08), kAccentDeep);
  FillCircle(cr, -40, h + 10, 220, kWhite, 0.04);
  FillCircle(cr, w + 30, -20, 180, kWhite, 0.05);
  // In page coordinates x is 184 + 50 + 77.5 = 311.5, the middle of a 155-pixel picture placed at
  // 234, and y is 52 + 127.5 = 179.5.
  const double cx = kLogoX + 50 + 77.5;  // where the finish picture 133 puts its circle
  const double cy = kLogoY + kRingCentre;
  // Two translucent halos, then the solid disc. Inside radius 80 both halos add up, so the glow
  // gets stronger towards the disc. The disc radius 62 and the tick size 26 with width 9 repeat
  // those in FinishPicture; change them together, or the picture and the page under it no longer
  // coincide.
  FillCircle(cr, cx, cy, 96, kWhite, 0.08);
  FillCircle(cr, cx, cy, 80, kWhite, 0.10);
  FillCircle(cr, cx, cy, 62, kWhite);
  DrawTick(cr, cx, cy, 26, 9, kAccentDeep);
}

// --- centre pictures -----------------------------------------------------------------------------

void Emblem(cairo_t* cr, double size) {
  // Turns the centre into a top left corner: a size of 92 gives 127.5 - 46 = 81.5.
  DrawEmblem(cr, kRingCentre - size / 2, kRingCentre - size / 2, size, false);
}

// The empty and the full ring differ only in the stroke colour, so going from one to the other
// changes nothing but the ring. The crop offset must be the place where the picture is shown, or
// the page's gradient breaks at the picture's edge.
void Ring(cairo_t* cr, const Scene& scene, bool full) {
  PaintCrop(cr, scene.welcome, kLogoX, kLogoY);
  // A stroke 14 wide on radius 112 covers radii 105 to 119, which leaves 8.5 pixels to the edge of
  // the picture.
  StrokeCircle(cr, kRingCentre, kRingCentre, 112, 14, full ? kAccent : kTrack);
  Emblem(cr, 92);
}

void RingEmpty(cairo_t* cr, int, int, const Scene& scene) { Ring(cr, scene, false); }
void RingFull(cairo_t* cr, int, int, const Scene& scene) { Ring(cr, scene, true); }

void RippleOverlay(cairo_t* cr, int, int, const Scene&) {
  Fill(cr, kWhite);  // white is left out when it is drawn over the ripple
  // Same size and centre as in Ring, so the emblem does not jump between this picture and the ring
  // pictures.
  Emblem(cr, 92);
}

void FinishPicture(cairo_t* cr, int w, int h, const Scene&) {
  Fill(cr, kAccentDeep);  // the finish colour is left out when it is drawn
  FillCircle(cr, w / 2.0, h / 2.0, 62, kWhite);
  // The tick has the left-out colour as well, so its pixels show what lies beneath; Finish paints
  // an equal tick at that spot.
  DrawTick(cr, w / 2.0, h / 2.0, 26, 9, kAccentDeep);
}

void DownloadFailed(cairo_t* cr, int, int, const Scene&) {
  Fill(cr, kWhite);
  // Only the top: the message is written across the middle of this picture.
  FillCircle(cr, kRingCentre, 38, 30, Mix(kAlert, kWhite, 0.88));
  // The bar of an exclamation mark. With its round caps it reaches from y = 21.5 to 44.5, and the
  // dot below begins at 48.8, so a gap of about 4 pixels separates them.
  cairo_move_to(cr, kRingCentre, 24);
  cairo_line_to(cr, kRingCentre, 42);
  SetColor(cr, kAlert);
  cairo_set_line_width(cr, 5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  FillCircle(cr, kRingCentre, 52, 3.2, kAlert);
}

void UninstallPicture(cairo_t* cr, int, int, const Scene&) {
  Fill(cr, kUninstallBack);
  // The screen of a monitor, centred on x = 171, half of the 342-pixel width. Neck, foot and
  // emblem keep to the same axis, and the parts are painted back to front.
  RoundedRect(cr, 86, 24, 170, 118, 8);
  SetColor(cr, kWhite);
  // Keeps the path so that the stroke below can outline the same shape; a plain fill would discard
  // it.
  cairo_fill_preserve(cr);
  SetColor(cr, kFrameGrey);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  // The neck ends at row 168 and the foot starts at row 166. The two rows of overlap keep a gap
  // from showing between them.
  FillRect(cr, 160, 142, 22, 26, kFrameGrey);
  FillRoundedRect(cr, 126, 166, 90, 8, 4, kFrameGrey);
  // 141 + 30 = 171 and 53 + 30 = 83, the middle of the screen, which spans rows 24 to 142.
  DrawEmblem(cr, 141, 53, 60, false);
  // The badge goes last because it covers the lower right corner of the screen.
  FillCircle(cr, 250, 140, 24, kAlert);
  DrawMinus(cr, 250, 140, 10, 4, kWhite);
}

// --- logos --------------------------------------------------------------------------------------

void Logo(cairo_t* cr, cairo_surface_t* background, bool light, bool x64) {
  // The logo is shown at (0, 0) of its page, so the crop needs no offset.
  PaintCrop(cr, background, 0, 0);
  // 9 + 13.5 = 22.5, half of the 45-row picture. The name and the badge are centred on the same
  // row.
  DrawEmblem(cr, 14, 9, 27, light);
  // The measured width places the badge, so the name can change without moving numbers by hand.
  // With the badge, the name may take at most 206 - 49 - 7 - 30 = 120 pixels before the badge is
  // cut off at the right edge.
  const double width = DrawText(cr, "Pelmor 12", kFace, 18, true, 49, 22.5, light ? kWhite : kText);
  if (x64) {
    const double x = 49 + width + 7;
    FillRoundedRect(cr, x, 15, 30, 15, 4, light ? Mix(kAccent, kWhite, 0.3) : kAccentLight);
    DrawTextCentred(cr, "x64", kFace, 10, true, x + 15, 22.5, light ? kWhite : kAccent);
  }
}

void LogoX86(cairo_t* cr, int, int, const Scene& s) { Logo(cr, s.welcome, false, false); }
void LogoX64(cairo_t* cr, int, int, const Scene& s) { Logo(cr, s.welcome, false, true); }
void FinishLogoX86(cairo_t* cr, int, int, const Scene& s) { Logo(cr, s.finish, true, false); }
void FinishLogoX64(cairo_t* cr, int, int, const Scene& s) { Logo(cr, s.finish, true, true); }

// The emblem is square and sized by the width alone, so the picture has to be square too. The fill
// shows only outside its rounded corners.
void SmallLogo(cairo_t* cr, int w, int, const Scene&) {
  Fill(cr, kUninstallBack);
  DrawEmblem(cr, 0, 0, w, false);
}

void WindowIcon(cairo_t* cr, int w, int, const Scene&) {
  // CLEAR sets every pixel to transparent, alpha included, which the icon needs around its rounded
  // corners. The operator must go back to OVER before the emblem is drawn, or the emblem would
  // erase instead of paint. A margin of 2 on each side makes it 44 pixels wide in a 48-pixel icon.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  DrawEmblem(cr, 2, 2, w - 4, false);
}

// --- title bar buttons (17 x 21) ------------------------------------------------------------------

constexpr double kCloseX = 600;     // 622 - 22
constexpr double kMinimizeX = 580;  // 622 - 42

// The crop starts where the button sits, column 600 of the page, so the button blends into the
// background and only the cross stands out.
void CloseWelcome(cairo_t* cr, int w, int h, const Scene& s) {
  PaintCrop(cr, s.welcome, kCloseX, 0);
  DrawCross(cr, w / 2.0, h / 2.0, 3.6, 1.5, kGlyphGrey);
}
void CloseFinish(cairo_t* cr, int w, int h, const Scene& s) {
  PaintCrop(cr, s.finish, kCloseX, 0);
  DrawCross(cr, w / 2.0, h / 2.0, 3.6, 1.5, kWhite);
}
// Hover and pressed are shared by both pages, so they cover their background.
void CloseHover(cairo_t* cr, int w, int h, const Scene&) {
  Fill(cr, kAlert);
  DrawCross(cr, w / 2.0, h / 2.0, 3.6, 1.5, kWhite);
}
void ClosePressed(cairo_t* cr, int w, int h, const Scene&) {
  // Opaque like the hover picture, so it needs nothing from the Scene.
  Fill(cr, Mix(kAlert, kBlack, 0.18));
  DrawCross(cr, w / 2.0, h / 2.0, 3.6, 1.5, kWhite);
}

// A shade of 0 leaves the copied page as it is and shadeColor is then unused; 1 hides the page
// completely; values between tint it. The line is drawn 3 pixels below the middle, at y = 13.5 in
// a 21-row button.
void Minimize(cairo_t* cr, int w, int h, cairo_surface_t* background, double shade, Rgb shadeColor, Rgb glyph) {
  PaintCrop(cr, background, kMinimizeX, 0);
  if (shade > 0) {
    cairo_rectangle(cr, 0, 0, w, h);
    SetColor(cr, shadeColor, shade);
    cairo_fill(cr);
  }
  DrawMinus(cr, w / 2.0, h / 2.0 + 3, 4, 1.5, glyph);
}
void MinimizeWelcome(cairo_t* cr, int w, int h, const Scene& s) { Minimize(cr, w, h, s.welcome, 0, kWhite, kGlyphGrey); }
void MinimizeWelcomeHover(cairo_t* cr, int w, int h, const Scene& s) {
  // On the light page the hover and pressed shades are solid. The finish page uses 0.18 instead,
  // so its gradient still shows through the tint.
  Minimize(cr, w, h, s.welcome, 1, kAccentLight, kAccent);
}
void MinimizeWelcomePressed(cairo_t* cr, int w, int h, const Scene& s) {
  Minimize(cr, w, h, s.welcome, 1, Mix(kAccentLight, kAccent, 0.15), kAccentDeep);
}
void MinimizeFinish(cairo_t* cr, int w, int h, const Scene& s) { Minimize(cr, w, h, s.finish, 0, kWhite, kWhite); }
void MinimizeFinishHover(cairo_t* cr, int w, int h, const Scene& s) {
  Minimize(cr, w, h, s.finish, 0.18, kWhite, kWhite);
}
void MinimizeFinishPressed(cairo_t* cr, int w, int h, const Scene& s) {
  Minimize(cr, w, h, s.finish, 0.18, kBlack, kWhite);
}

// The band behind this button is one flat colour, so a fill replaces the page crop. The states
// differ in the back colour, and the cross stays white.
void BoxClose(cairo_t* cr, int w, int h, Rgb back) {
  Fill(cr, back);
  DrawCross(cr, w / 2.0, h / 2.0, 3.6, 1.5, kWhite);
}
void BoxCloseNormal(cairo_t* cr, int w, int h, const Scene&) { BoxClose(cr, w, h, kBoxTopBand); }
void BoxCloseHover(cairo_t* cr, int w, int h, const Scene&) { BoxClose(cr, w, h, Mix(kBoxTopBand, kWhite, 0.2)); }
void BoxClosePressed(cairo_t* cr, int w, int h, const Scene&) { BoxClose(cr, w, h, Mix(kBoxTopBand, kBlack, 0.2)); }

// Here the states differ only in the colour of the cross. In an 8-pixel picture the arms reach 3
// pixels from the middle plus 0.65 for the round cap, which just fits.
void SmallClose(cairo_t* cr, int w, int h, Rgb glyph) {
  Fill(cr, kUninstallBack);
  DrawCross(cr, w / 2.0, h / 2.0, 3, 1.3, glyph);
}
void SmallCloseNormal(cairo_t* cr, int w, int h, const Scene&) { SmallClose(cr, w, h, Rgb{0x9A9AA8}); }
void SmallCloseHover(cairo_t* cr, int w, int h, const Scene&) { SmallClose(cr, w, h, kText); }
void SmallClosePressed(cairo_t* cr, int w, int h, const Scene&) { SmallClose(cr, w, h, kAccent); }

// --- push buttons (100 x 32; the caption is drawn by the control) ----------------------------------

void Button(cairo_t* cr, int w, int h, Rgb back, Rgb face) {
  // The back colour survives only in the corners outside the 3-pixel radius. These pictures have
  // no alpha, so the same face needs its own set for each background it is placed on.
  Fill(cr, back);
  FillRoundedRect(cr, 0, 0, w, h, 3, face);
}
void BoxButton(cairo_t* cr, int w, int h, const Scene&) { Button(cr, w, h, kBottomBand, kAccent); }
void BoxButtonHover(cairo_t* cr, int w, int h, const Scene&) { Button(cr, w, h, kBottomBand, kAccentHover); }
void BoxButtonPressed(cairo_t* cr, int w, int h, const Scene&) { Button(cr, w, h, kBottomBand, kAccentPressed); }
void PlainButton(cairo_t* cr, int w, int h, const Scene&) { Button(cr, w, h, kUninstallBack, kAccent); }
void PlainButtonHover(cairo_t* cr, int w, int h, const Scene&) { Button(cr, w, h, kUninstallBack, kAccentHover); }
void PlainButtonPressed(cairo_t* cr, int w, int h, const Scene&) { Button(cr, w, h, kUninstallBack, kAccentPressed); }
void UninstallButton(cairo_t* cr, int w, int h, const Scene&) { Button(cr, w, h, kBoxLowerBand, kAccent); }
void UninstallButtonHover(cairo_t* cr, int w, int h, const Scene&) { Button(cr, w, h, kBoxLowerBand, kAccentHover); }
void UninstallButtonPressed(cairo_t* cr, int w, int h, const Scene&) {
  Button(cr, w, h, kBoxLowerBand, kAccentPressed);
}
void UninstallButtonDisabled(cairo_t* cr, int w, int h, const Scene&) { Button(cr, w, h, kBoxLowerBand, kDisabled); }

// --- check boxes, radio items, the Custom arrow, browse --------------------------------------------

void CheckBox(cairo_t* cr, bool checked, bool hover) {
  Fill(cr, kCustomArea);
  // The half-pixel offset puts a 1-pixel outline exactly on the outer row and column of the 14 x
  // 14 picture; on whole coordinates it would blur over two pixels.
  RoundedRect(cr, 0.5, 0.5, 13, 13, 2.5);
  if (checked) {
    SetColor(cr, hover ? kAccentHover : kAccent);
    // This fill must use up the box path before DrawTick adds its own, because DrawTick strokes
    // whatever path is current and would outline the box too.
    cairo_fill(cr);
    DrawTick(cr, 7, 7, 3.8, 1.8, kWhite);
  } else {
    SetColor(cr, kWhite);
    // The path is kept here because the outline still has to be stroked.
    cairo_fill_preserve(cr);
    SetColor(cr, hover ? kAccent : kFrameGrey);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}
void CheckOff(cairo_t* cr, int, int, const Scene&) { CheckBox(cr, false, false); }
void CheckOffHover(cairo_t* cr, int, int, const Scene&) { CheckBox(cr, false, true); }
void CheckOn(cairo_t* cr, int, int, const Scene&) { CheckBox(cr, true, false); }
void CheckOnHover(cairo_t* cr, int, int, const Scene&) { CheckBox(cr, true, true); }

// Hover changes the ring only, and a selected item already has that ring colour. So selected and
// hovered would look the same, and the table uses one picture for both.
void Radio(cairo_t* cr, Rgb back, bool selected, bool hover) {
  Fill(cr, back);
  FillCircle(cr, 8, 8, 7, kWhite);
  // The stroke covers radii 5.9 to 7.1 and so hides the edge of the white disc at 7.
  StrokeCircle(cr, 8, 8, 6.5, 1.2, selected || hover ? kAccent : kFrameGrey);
  if (selected) FillCircle(cr, 8, 8, 3.6, kAccent);
}
void RadioEven(cairo_t* cr, int, int, const Scene&) { Radio(cr, kEvenRow, false, false); }
void RadioEvenHover(cairo_t* cr, int, int, const Scene&) { Radio(cr, kEvenRow, false, true); }
void RadioEvenOn(cairo_t* cr, int, int, const Scene&) { Radio(cr, kEvenRow, true, false); }
void RadioOdd(cairo_t* cr, int, int, const Scene&) { Radio(cr, kWhite, false, false); }
void RadioOddHover(cairo_t* cr, int, int, const Scene&) { Radio(cr, kWhite, false, true); }
void RadioOddOn(cairo_t* cr, int, int, const Scene&) { Radio(cr, kWhite, true, false); }

// The chevron points up when the area is open and down when it is closed. The colour marks hover
// independently of that, which gives four pictures.
void CustomArrow(cairo_t* cr, int w, int h, bool open, Rgb color) {
  Fill(cr, kBottomBand);
  DrawChevron(cr, w / 2.0, h / 2.0, 3.6, 1.5, open, color);
}
void CustomClosed(cairo_t* cr, int w, int h, const Scene&) { CustomArrow(cr, w, h, false, kCustomLabel); }
void CustomClosedHover(cairo_t* cr, int w, int h, const Scene&) { CustomArrow(cr, w, h, false, kCustomLabelHover); }
void CustomOpen(cairo_t* cr, int w, int h, const Scene&) { CustomArrow(cr, w, h, true, kCustomLabel); }
void CustomOpenHover(cairo_t* cr, int w, int h, const Scene&) { CustomArrow(cr, w, h, true, kCustomLabelHover); }

void Browse(cairo_t* cr, int w, int h, Rgb face, Rgb frame, Rgb glyph) {
  Fill(cr, kCustomArea);
  // Inset by half a pixel on each side, so the 1-pixel frame falls on whole pixels.
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  SetColor(cr, face);
  cairo_fill_preserve(cr);
  SetColor(cr, frame);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Half of the 14 x 11 folder is subtracted to centre it: in a 29 x 26 button it starts at (7.5,
  // 7.5).
  DrawFolder(cr, w / 2.0 - 7, h / 2.0 - 5.5, 14, 11, glyph);
}
void BrowseNormal(cairo_t* cr, int w, int h, const Scene&) { Browse(cr, w, h, kWhite, Rgb{0xC8C8D4}, Rgb{0x9A9AB0}); }
void BrowseHover(cairo_t* cr, int w, int h, const Scene&) { Browse(cr, w, h, kAccentLight, kAccent, kAccent); }
void BrowsePressed(cairo_t* cr, int w, int h, const Scene&) {
  Browse(cr, w, h, Mix(kAccentLight, kAccent, 0.15), kAccent, kAccentDeep);
}

// --- progress bar (the done part is copied over the whole bar from the left) ----------------------

void BarEmpty(cairo_t* cr, int w, int h, const Scene&) {
  Fill(cr, kUninstallBack);
  // A radius of half the height makes both ends semicircles. BarFull has to use the same outline,
  // because its left part is copied over this picture.
  FillRoundedRect(cr, 0, 0, w, h, h / 2.0, kTrack);
}
void BarFull(cairo_t* cr, int w, int h, const Scene&) {
  Fill(cr, kUninstallBack);
  RoundedRect(cr, 0, 0, w, h, h / 2.0);
  // The gradient runs along x over the full width, so a bar that is half done ends in the middle
  // shade and reaches the deepest one only at the end.
  FillWithGradient(cr, w, 0, kAccentHover, kAccentDeep);
}

// --- message box icons ------------------------------------------------------------------------------

void InfoIcon(cairo_t* cr, int w, int, const Scene&) {
  Fill(cr, kWhite);
  // Everything is scaled from the width, since one painter serves both the 30 and the 52 pixel
  // icon. At 30 the dot sits at y = 8.4 with radius 1.95, and the stem runs from 12.9 to 21.9 with
  // width 3.3.
  const double c = w / 2.0;
  FillCircle(cr, c, c, c - 1, kAccent);
  FillCircle(cr, c, c * 0.56, w * 0.065, kWhite);
  cairo_move_to(cr, c, c * 0.86);
  cairo_line_to(cr, c, c * 1.46);
  SetColor(cr, kWhite);
  cairo_set_line_width(cr, w * 0.11);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

// --- recommendation tiles (62 x 62) -----------------------------------------------------------------

void Tile(cairo_t* cr, int w, int h, Rgb top, Rgb bottom) {
  Fill(cr, kEvenRow);  // the tile's fill colour
  // The 1-pixel margin leaves room for smooth edges. The path stays current for FillWithGradient,
  // which fills whatever path it finds.
  RoundedRect(cr, 1, 1, w - 2, h - 2, 14);
  FillWithGradient(cr, 0, h, top, bottom);
}
void TileDownloader(cairo_t* cr, int w, int h, const Scene&) {
  Tile(cr, w, h, Rgb{0x23B386}, Rgb{0x12795B});
  DrawDownloadArrow(cr, w / 2.0, h / 2.0, 16, 4.5, kWhite);
}
void TilePlayer(cairo_t* cr, int w, int h, const Scene&) {
  Tile(cr, w, h, Rgb{0xF5A53C}, Rgb{0xD9621A});
  DrawPlayTriangle(cr, w / 2.0, h / 2.0, 14, kWhite);
}
void TileEnhancer(cairo_t* cr, int w, int h, const Scene&) {
  Tile(cr, w, h, Rgb{0x7B5CF0}, Rgb{0x3A1F9E});
  // The large star is centred at (27, 34) and the small one at (44, 18) in a 62-pixel tile. Their
  // bounding boxes overlap, but the concave sides keep the shapes apart.
  DrawSparkle(cr, w / 2.0 - 4, h / 2.0 + 3, 17, kWhite);
  DrawSparkle(cr, w / 2.0 + 13, h / 2.0 - 13, 7, kWhite);
}

// Every picture the setup loads, by id. "Shown" names the control or painter and its place.
constexpr Picture kPictures[] = {
    {"bitmap", 132, 255, 255, false, "install page: idle frame and ripple overlay at (184, 52), white left out",
     RippleOverlay},
    {"bitmap", 133, 155, 255, false, "install page: finish frame at (234, 52) on 0x42237E, that colour left out",
     FinishPicture},
    {"bitmap", 138, 206, 45, false, "logo (0, 0), 32-bit package", LogoX86},
    {"bitmap", 139, 206, 45, false, "second logo on the finish page (0, 0), 32-bit package", FinishLogoX86},
    {"bitmap", 140, 17, 21, false, "close button 1612 (600, 0), normal", CloseWelcome},
    {"bitmap", 142, 17, 21, false, "close button 1612, pressed (both pages)", ClosePressed},
    {"bitmap", 143, 17, 21, false, "close button 1612, hover (both pages)", CloseHover},
    {"bitmap", 144, 17, 21, false, "minimize button 1613 (580, 0), normal", MinimizeWelcome},
    {"bitmap", 146, 17, 21, false, "minimize button 1613, pressed", MinimizeWelcomePressed},
    {"bitmap", 147, 17, 21, false, "minimize button 1613, hover", MinimizeWelcomeHover},
    {"bitmap", 148, 17, 21, false, "close button 1612 on the finish page, normal", CloseFinish},
    {"bitmap", 149, 17, 21, false, "minimize button 1613 on the finish page, normal", MinimizeFinish},
    {"bitmap", 150, 17, 21, false, "minimize button 1613 on the finish page, pressed", MinimizeFinishPressed},
    {"bitmap", 151, 17, 21, false, "minimize button 1613 on the finish page, hover", MinimizeFinishHover},
    {"bitmap", 154, 342, 228, false, "plain uninstaller: picture (140, 70)", UninstallPicture},
    {"bitmap", 155, 602, 10, false, "uninstall progress bars: done part", BarFull},
    {"bitmap", 156, 602, 10, false, "uninstall progress bars: whole bar", BarEmpty},
    {"bitmap", 157, 14, 14, false, "check boxes: unchecked normal; checked pressed", CheckOff},
    {"bitmap", 158, 14, 14, false, "check boxes: unchecked hover", CheckOffHover},
    {"bitmap", 159, 14, 14, false, "check boxes: unchecked pressed; checked normal", CheckOn},
    {"bitmap", 160, 14, 14, false, "check boxes: checked hover", CheckOnHover},
    {"bitmap", 161, 100, 32, false, "plain uninstaller: Uninstall 1625 and Cancel 1626, normal", PlainButton},
    {"bitmap", 162, 100, 32, false, "plain uninstaller: Uninstall and Cancel, hover", PlainButtonHover},
    {"bitmap", 163, 100, 32, false, "plain uninstaller: Uninstall and Cancel, pressed", PlainButtonPressed},
    {"bitmap", 165, 14, 8, false, "Custom box 1615 arrow, closed: normal", CustomClosed},
    {"bitmap", 166, 14, 8, false, "Custom box 1615 arrow, closed: hover and pressed", CustomClosedHover},
    {"bitmap", 167, 14, 8, false, "Custom box 1615 arrow, open: normal", CustomOpen},
    {"bitmap", 168, 14, 8, false, "Custom box 1615 arrow, open: hover and pressed", CustomOpenHover},
    {"bitmap", 169, 29, 26, true, "browse button 1619 (549, H + 43), pressed", BrowsePressed},
    {"bitmap", 170, 29, 26, true, "browse button 1619, hover", BrowseHover},
    {"bitmap", 171, 29, 26, true, "browse button 1619, normal", BrowseNormal},
    {"bitmap", 174, 100, 32, false, "message box buttons 1629, 1630: hover", BoxButtonHover},
    {"bitmap", 175, 30, 30, false, "message box: small icon", InfoIcon},
    {"bitmap", 176, 100, 32, false, "message box buttons 1629, 1630: normal", BoxButton},
    {"bitmap", 177, 100, 32, false, "message box buttons 1629, 1630: pressed", BoxButtonPressed},
    {"bitmap", 178, 17, 21, false, "message box close 1612: hover", BoxCloseHover},
    {"bitmap", 179, 17, 21, false, "message box close 1612: normal", BoxCloseNormal},
    {"bitmap", 180, 17, 21, false, "message box close 1612: pressed", BoxClosePressed},
    {"bitmap", 182, 255, 255, false, "download-error page: picture at (184, 52) on white", DownloadFailed},
    {"bitmap", 183, 255, 255, false, "download page: the full ring at (184, 52)", RingFull},
    {"bitmap", 185, 622, 405, false, "finish page background; revealed by the ripple", Finish},
    {"bitmap", 187, 206, 45, false, "logo (0, 0), 64-bit package", LogoX64},
    {"bitmap", 188, 206, 45, false, "second logo on the finish page (0, 0), 64-bit package", FinishLogoX64},
    {"bitmap", 190, 255, 255, false, "centre picture, start frame and the empty ring at (184, 52)", RingEmpty},
    {"bitmap", 191, 622, 405, false, "welcome, download and start-frame background", Welcome},
    {"bitmap", 192, 52, 52, false, "message box: large icon", InfoIcon},
    {"bitmap", 195, 16, 16, false, "survey items at even positions: pressed; checked normal and hover", RadioEvenOn},
    {"bitmap", 197, 16, 16, false, "survey items at even positions: normal; checked pressed", RadioEven},
    {"bitmap", 198, 16, 16, false, "survey items at even positions: hover", RadioEvenHover},
    {"bitmap", 199, 16, 16, false, "survey items at odd positions: pressed; checked normal and hover", RadioOddOn},
    {"bitmap", 201, 16, 16, false, "survey items at odd positions: normal; checked pressed", RadioOdd},
    {"bitmap", 202, 16, 16, false, "survey items at odd positions: hover", RadioOddHover},
    {"bitmap", 300, 24, 24, false, "survey uninstaller: small logo (20, 11)", SmallLogo},
    {"bitmap", 302, 100, 32, false, "uninstall box and survey buttons: normal", UninstallButton},
    {"bitmap", 303, 100, 32, false, "uninstall box and survey buttons: hover (survey action: also pressed)",
     UninstallButtonHover},
    {"bitmap", 304, 100, 32, false, "uninstall box and survey buttons: pressed", UninstallButtonPressed},
    {"bitmap", 305, 100, 32, false, "uninstall box buttons: disabled", UninstallButtonDisabled},
    {"bitmap", 306, 8, 8, false, "survey uninstaller: close 1612 (W - 32, 20), normal", SmallCloseNormal},
    {"bitmap", 307, 8, 8, false, "survey uninstaller: close 1612, hover", SmallCloseHover},
    {"bitmap", 308, 8, 8, false, "survey uninstaller: close 1612, pressed", SmallClosePressed},
    {"bitmap", 354, 62, 62, false, "recommendation tile 1 (Vantoro): icon", TileDownloader},
    {"bitmap", 355, 62, 62, false, "recommendation tile 2 (Orbisel): icon", TilePlayer},
    {"bitmap", 356, 62, 62, false, "recommendation tile 3 (Kelvaris): icon", TileEnhancer},
    {"icon", 107, 48, 48, true, "window icon, big and small", WindowIcon},
};

}  // namespace

// The table is constexpr at namespace scope, so the span stays valid for the whole run. Its order
// is not a drawing order: backgrounds 185 and 191 stand among pictures that copy from them. A
// row's size has to suit its painter, as many use fixed coordinates; UninstallPicture, for one, is
// laid out for 342 pixels across.
std::span<const Picture> Pictures() { return kPictures; }

// Runs the same painter as row 191, so the caller can fill the Scene surface before other painters
// read it. Neither background painter looks at its scene argument, so the surfaces in it may still
// be undrawn. They should be 622 x 405, because the crop offsets assume that page size.
void PaintWelcomeBackground(cairo_t* cr, int width, int height, const Scene& scene) {
  Welcome(cr, width, height, scene);
}
void PaintFinishBackground(cairo_t* cr, int width, int height, const Scene& scene) {
  Finish(cr, width, height, scene);
}

}  // namespace skinart
