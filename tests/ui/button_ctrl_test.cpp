// The clickable controls: the press/move/release protocol and what each draws in each state.
#include "ui/button_ctrl.h"

#include <gtest/gtest.h>

#include "platform/canvas/text_layout.h"
#include "tests/ui/ui_test_util.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/link_ctrl.h"
#include "ui/skin_box_base.h"

namespace {

using namespace platform;
using uitest::At;
using uitest::Solid;

// None of the controls below paints this grey, so a pixel that still has it was not touched.
constexpr COLORREF kBack = 0xEEEEEE;

class ButtonTest : public uitest::HeadlessTest {
 protected:
  // The base class is set up first and torn down last, so the sink and its window live wholly
  // within its span.
  void SetUp() override {
    uitest::HeadlessTest::SetUp();
    sink_ = std::make_unique<uitest::CommandSink>();
  }
  void TearDown() override {
    sink_.reset();
    uitest::HeadlessTest::TearDown();
  }
  HWND parent() { return sink_->hwnd; }
  std::vector<std::pair<WPARAM, LPARAM>>& commands() { return sink_->commands; }

  // Declared before canvas_, which is built on it. Tests read the pixels back from here after
  // drawing through the canvas.
  Bitmap target_{200, 100, PixelFormat::Rgb24, ColorRefToPixel(kBack)};
  Canvas canvas_{target_};
  Font font_{uitest::TestFont(10)};
  std::unique_ptr<uitest::CommandSink> sink_;
};

TEST_F(ButtonTest, ReleaseInsideClicksOnceEvenAfterLeavingAndComingBack) {
  ButtonCtrlEx button(parent(), 10, 10, 110, 42);
  button.SetId(1629);
  std::vector<ButtonCtrlEx*> buttons{&button};
  // The dispatcher keeps the press in this variable between calls, so one gesture has to pass the
  // same one throughout.
  bool down = false;
  const auto send = [&](UINT message, int x, int y, WPARAM keys = 0) {
    return DispatchButtonMouse(buttons, message, keys, MAKELPARAM(x, y), down);
  };
  send(WM_MOUSEMOVE, 20, 20);
  EXPECT_EQ(button.m_nState, E_CtrlState_Hover);
  EXPECT_EQ(send(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON), 1);
  EXPECT_EQ(button.m_nState, E_CtrlState_Pressed);
  // x 150 lies beyond the right edge at 110. The button drops its pressed look but the press is
  // not forgotten: coming back with the key held shows it pressed again.
  send(WM_MOUSEMOVE, 150, 20, MK_LBUTTON);
  EXPECT_EQ(button.m_nState, E_CtrlState_Normal);
  send(WM_MOUSEMOVE, 30, 30, MK_LBUTTON);
  EXPECT_EQ(button.m_nState, E_CtrlState_Pressed);
  EXPECT_EQ(send(WM_LBUTTONUP, 30, 30), 1);
  EXPECT_EQ(button.m_nState, E_CtrlState_Hover);
  ASSERT_EQ(commands().size(), 1u);
  // Without a group id the button's own id travels in WPARAM and LPARAM is 0.
  EXPECT_EQ(commands()[0], std::make_pair(WPARAM{1629}, LPARAM{0}));
  // Released outside: no click.
  send(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
  // No button lies under the pointer, so the release is reported as unhandled and the command
  // count stays at one.
  EXPECT_EQ(send(WM_LBUTTONUP, 180, 90), 0);
  EXPECT_EQ(button.m_nState, E_CtrlState_Normal);
  EXPECT_EQ(commands().size(), 1u);
}

// The click belongs to the button under the release, not to the one first pressed. x 10 is in the
// first box (0 to 50) and x 70 in the second (60 to 110).
TEST_F(ButtonTest, APressThatSlidesOntoAnotherButtonClicksThatOne) {
  ButtonCtrlEx a(parent(), 0, 0, 50, 20), b(parent(), 60, 0, 110, 20);
  a.SetId(1);
  b.SetGroupId(2000);
  b.SetId(2003);
  std::vector<ButtonCtrlEx*> buttons{&a, &b};
  bool down = false;
  DispatchButtonMouse(buttons, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), down);
  DispatchButtonMouse(buttons, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 10), down);
  EXPECT_EQ(a.m_nState, E_CtrlState_Normal);
  EXPECT_EQ(b.m_nState, E_CtrlState_Pressed);
  DispatchButtonMouse(buttons, WM_LBUTTONUP, 0, MAKELPARAM(70, 10), down);
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0], std::make_pair(WPARAM{2000}, LPARAM{2003}));  // group id, then id
}

TEST_F(ButtonTest, DisabledOrInvisibleButtonsIgnoreTheMouse) {
  ButtonCtrlEx button(parent(), 0, 0, 100, 20);
  button.SetEnabled(false);
  // Disabling changes the state at once, unlike enabling, and the three mouse handlers then return
  // 0.
  EXPECT_EQ(button.m_nState, E_CtrlState_Disabled);
  EXPECT_EQ(button.OnLButtonDown(5, 5), 0);
  EXPECT_EQ(button.OnLButtonUp(5, 5), 0);
  EXPECT_EQ(button.OnMouseMove(5, 5), 0);
  // Enabled again it keeps the disabled look until the next move.
  button.SetEnabled(true);
  EXPECT_EQ(button.m_nState, E_CtrlState_Disabled);
  button.OnMouseMove(5, 5);
  EXPECT_EQ(button.m_nState, E_CtrlState_Hover);

  ButtonCtrlEx hidden(parent(), 0, 0, 100, 20);
  hidden.SetVisible(false);
  EXPECT_EQ(hidden.OnLButtonDown(5, 5), 0);
  // An invisible control reports 0 from Draw, where a drawn one reports 1.
  EXPECT_EQ(hidden.Draw(&canvas_), 0);
  EXPECT_TRUE(commands().empty());
  // Edges count as inside; one beyond does not.
  EXPECT_TRUE(button.HitTest(100, 20));
  EXPECT_FALSE(button.HitTest(101, 20));
}

TEST_F(ButtonTest, BitmapButtonDrawsTheBitmapAndCaptionColourOfEachState) {
  // The four colours differ, so a sampled pixel tells which bitmap was drawn.
  const COLORREF faces[4] = {0x0000AA, 0x00AA00, 0xAA0000, 0x555555};
  const Bitmap bitmaps[4] = {Solid(60, 20, faces[0]), Solid(60, 20, faces[1]),
                             Solid(60, 20, faces[2]), Solid(60, 20, faces[3])};
  ButtonCtrlEx button(parent(), 20, 30, 80, 50);
  button.SetDrawBitmap(1);
  button.SetStateBitmaps(&bitmaps[0], &bitmaps[1], &bitmaps[2], &bitmaps[3]);
  button.SetFont(&font_);
  button.SetText(u"W");  // one 4 by 10 box, centred: columns 48-51, rows 35-44
  // Nothing here sets caption colours, so these are the control's defaults, one for each state.
  const COLORREF text[4] = {0x333333, 0x666666, 0x111111, 0x999999};
  for (int state = 0; state < 4; ++state) {
    SCOPED_TRACE(state);
    // The loop index is both the state and the index into the two colour tables. The enumerators
    // must therefore keep the order in which the setters take their arguments.
    button.m_nState = static_cast<CtrlState>(state);
    EXPECT_EQ(button.Draw(&canvas_), 1);
    // The samples sit one pixel inside opposite corners of the box from 20,30 to 80,50, with a
    // third in the glyph. The last one, at x 19, is just left of the box and must stay background.
    EXPECT_EQ(At(target_, 21, 31), faces[state]);
    EXPECT_EQ(At(target_, 79, 49), faces[state]);
    EXPECT_EQ(At(target_, 49, 40), text[state]);
    EXPECT_EQ(At(target_, 19, 31), kBack);
  }
  RECT bounds{};
  button.GetTextBounds(&bounds);
  // With no text rectangle set, the caption's bounds are the whole control.
  EXPECT_EQ(bounds, (RECT{20, 30, 80, 50}));
  EXPECT_EQ(button.Draw(nullptr), 0);
}

TEST_F(ButtonTest, ColourButtonBorderIsTheRingTheFillLeaves) {
  ButtonColorCtrlEx button(parent(), 10, 10, 60, 30);
  // With a width of 2 the box from 10,10 to 60,30 leaves a fill from 12,12 up to but not including
  // 58,28. So 57,27 is the last filled pixel and 58,28 the first of the ring again.
  button.SetBorderWidth(2);
  // Arguments run normal, hover, pressed, disabled. A COLORREF has red in its low byte, so
  // 0x0000FF is red.
  button.SetBorderColors(0x0000FF, 0x00FF00, 0, 0);
  button.SetFillColors(0xFF0000, 0, 0, 0);
  button.Draw(&canvas_);
  EXPECT_EQ(At(target_, 10, 10), 0x0000FFu);
  EXPECT_EQ(At(target_, 11, 29), 0x0000FFu);
  EXPECT_EQ(At(target_, 12, 12), 0xFF0000u);
  EXPECT_EQ(At(target_, 57, 27), 0xFF0000u);
  EXPECT_EQ(At(target_, 58, 28), 0x0000FFu);
  // Hover: border set, fill 0: a solid block of the border colour.
  button.m_nState = E_CtrlState_Hover;
  button.Draw(&canvas_);
  EXPECT_EQ(At(target_, 30, 20), 0x00FF00u);
  EXPECT_EQ(At(target_, 10, 10), 0x00FF00u);
  // Pressed: neither part painted.
  target_.Fill(ColorRefToPixel(kBack));
  button.m_nState = E_CtrlState_Pressed;
  EXPECT_EQ(button.Draw(&canvas_), 1);
  EXPECT_EQ(At(target_, 30, 20), kBack);
}

TEST_F(ButtonTest, TileDrawsIconTitleAndCaptionAtTheirOffsets) {
  const Bitmap icon = Solid(80, 80, 0x123456);
  ButtonColorWithTitleCtrl tile(parent(), 10, 0, 190, 100);
  tile.SetFillColors(0xF0F0F0, 0, 0, 0);
  tile.SetIcon(&icon);
  // Position and size, relative to the tile: with the tile at x 10 the icon starts at 10 + 15 =
  // 25, and its last pixel is 25 + 61 = 86.
  tile.SetIconRect(15, 27, 62, 62);
  tile.SetTitle(u"T");
  tile.SetTitleColor(0x0000AA);
  tile.SetTitleFont(&font_);
  tile.SetTitleRect(100, 0, 180, 20);
  tile.SetText(u"C");
  tile.SetFont(&font_);
  tile.SetTextRect(100, 50, 180, 70);
  tile.SetStateTextColors(0x00AA00, 0, 0, 0);
  tile.Draw(&canvas_);
  EXPECT_EQ(At(target_, 25, 27), 0x123456u);
  EXPECT_EQ(At(target_, 25 + 61, 27 + 61), 0x123456u);
  EXPECT_EQ(At(target_, 25 + 62, 27 + 62), 0xF0F0F0u);  // only 62 by 62 of the icon
  // Centred single lines: title columns 148-151 rows 5-14; caption rows 55-64.
  EXPECT_EQ(At(target_, 149, 10), 0x0000AAu);
  EXPECT_EQ(At(target_, 149, 60), 0x00AA00u);
}

TEST_F(ButtonTest, LinkSwitchesToItsHoverFontUnderThePointer) {
  // Declared before the link, which is given only its address.
  const Font big(uitest::TestFont(20));
  HyLinkCtrlEx link(parent(), 0, 0, 100, 40);
  link.SetFont(&font_);
  link.SetHoverFont(&big);
  link.SetText(u"W");
  link.SetStateTextColors(0x0000FF, 0xFF0000, 0xFF0000, 0x888888);
  link.Draw(&canvas_);
  // Normal: a 10-high glyph in rows 15-24; row 12 stays empty.
  EXPECT_EQ(At(target_, 50, 20), 0x0000FFu);
  EXPECT_EQ(At(target_, 50, 12), kBack);
  // The move alone switches the state to hover; no press is needed. Row 12 tells the fonts apart:
  // a 10-high glyph in 40 rows starts at 15, a 20-high one at 10.
  link.OnMouseMove(50, 20);
  link.Draw(&canvas_);
  // Hover: a 20-high glyph in rows 10-29.
  EXPECT_EQ(At(target_, 50, 12), 0xFF0000u);
}

TEST_F(ButtonTest, CheckBoxDrawsOnlyItsImageBoxAndSwapsBitmapsWhenChecked) {
  const Bitmap unchecked = Solid(30, 30, 0x0000AA), checked = Solid(30, 30, 0x00AA00);
  CheckButtonCtrlEx check(parent(), 20, 20, 480, 50);
  check.SetDrawBitmap(1);
  check.SetStateBitmaps(&unchecked, &unchecked, &unchecked, nullptr);
  check.SetCheckedBitmaps(&checked, &checked, &checked, nullptr);
  // Offset and size within the control: the image covers columns 20 to 33 and rows 23 to 36. The
  // samples below take its two opposite corners and the first pixel beyond it on each side.
  check.SetCheckImageRect(0, 3, 14, 14);
  // Also offset and size: the label starts at 20 + 24 = 44 and 20 + 2 = 22, and is 435 wide.
  check.SetLabelRect(24, 2, 435, 30);
  check.SetTextFormat(DT_WORDBREAK);
  check.SetFont(&font_);
  check.SetText(u"Remove");
  // The control reaches to x 480, past the fixture's 200-pixel bitmap.
  Bitmap wide(500, 60, PixelFormat::Rgb24, ColorRefToPixel(kBack));
  Canvas canvas(wide);
  check.Draw(&canvas);
  EXPECT_EQ(At(wide, 20, 23), 0x0000AAu);
  EXPECT_EQ(At(wide, 33, 36), 0x0000AAu);
  EXPECT_EQ(At(wide, 34, 23), kBack);
  EXPECT_EQ(At(wide, 20, 37), kBack);
  EXPECT_EQ(At(wide, 45, 25), 0x333333u);  // the label's first glyph, top left of its box
  RECT bounds{};
  check.GetTextBounds(&bounds);
  // The measured label: a word-breaking format keeps the box's width, the height is one line.
  EXPECT_EQ(bounds, (RECT{44, 22, 44 + 435, 32}));
  // Flipped from code, as a click handler would do it; the next Draw picks the bitmap from the new
  // check state.
  check.SetCheck(!check.GetCheck());
  check.Draw(&canvas);
  EXPECT_EQ(At(wide, 25, 28), 0x00AA00u);

  // The plain two-state button covers its whole box with the bitmap of its check state.
  CheckButtonCtrl toggle(parent(), 100, 10, 130, 40);
  // The box is 30 by 30, the size of the bitmaps, so 129,39 is the last pixel covered and 130,40
  // lies outside.
  toggle.SetDrawBitmap(1);
  toggle.SetStateBitmaps(&unchecked, &unchecked, &unchecked, nullptr);
  toggle.SetCheckedBitmaps(&checked, &checked, &checked, nullptr);
  EXPECT_EQ(toggle.Draw(&canvas_), 1);
  EXPECT_EQ(At(target_, 129, 39), 0x0000AAu);
  toggle.SetCheck(1);
  toggle.Draw(&canvas_);
  EXPECT_EQ(At(target_, 100, 10), 0x00AA00u);
  EXPECT_EQ(At(target_, 129, 39), 0x00AA00u);
  EXPECT_EQ(At(target_, 130, 40), kBack);
}

TEST_F(ButtonTest, WindowedButtonPaintsTheItemItIsAskedFor) {
  WindowOptions options;
  options.width = 80;
  options.height = 24;
  const HWND window = CreateWindow(options, nullptr);
  ButtonCtrl button(window);
  // DrawItem compares this with CtlID and leaves items of other ids alone, as the call with 8
  // shows.
  button.SetId(7);
  button.SetBorder(1, 0x0000FF);
  // The selected colour comes first, the unselected one second.
  button.SetBackColors(0x00FF00, 0xFF0000);
  button.SetText(u"OK");
  // The caption is also passed on to the window, so it can be read back from there.
  EXPECT_EQ(GetWindowText(window), u"OK");
  DRAWITEMSTRUCT dis{7, 0, &canvas_, {0, 0, 80, 24}};
  ShowWindow(window, SW_SHOW);
  EXPECT_EQ(button.DrawItem(&dis), 1);
  EXPECT_EQ(At(target_, 0, 0), 0x0000FFu);
  // 3,3 is past the border of 1 pixel and clear of the centred caption, so it shows the background
  // colour.
  EXPECT_EQ(At(target_, 3, 3), 0xFF0000u);
  dis.itemState = ODS_SELECTED;
  button.DrawItem(&dis);
  EXPECT_EQ(At(target_, 3, 3), 0x00FF00u);
  dis.CtlID = 8;
  EXPECT_EQ(button.DrawItem(&dis), 0);
  button.SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(window));
  DestroyWindow(window);
}

}  // namespace
