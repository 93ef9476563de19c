// The edit box under the headless display: typing and editing keys through the focus, the
// selection, paste and the length limit, multi-line scrolling with its bar, and the box as a
// child window: hit testing, drawn over its parent's pixels, hidden and destroyed with it.
#include "platform/window/edit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "platform/canvas/font.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_loop_thread.h"

namespace {

using namespace platform;

constexpr COLORREF kParentColour = RGB(0x20, 0x40, 0xC0);
constexpr unsigned kBordered = kEditBorder;
constexpr unsigned kMultiScroll = kEditBorder | kEditMultiLine | kEditVerticalScroll;
// The box's look (edit.cpp).
constexpr COLORREF kFace = 0xFFFFFF;
constexpr COLORREF kDisabledFace = 0xF0F0F0;
constexpr COLORREF kBarThumb = 0xCDCDCD;

COLORREF At(const Bitmap& b, int x, int y) { return PixelToColorRef(b.pixel(x, y)); }

struct Step {
  WPARAM key = 0;  // a key, or text when 0
  WPARAM modifiers = 0;
  const char16_t* text = u"";
};
Step Key(WPARAM key, WPARAM modifiers = 0) { return {key, modifiers, u""}; }
Step Text(const char16_t* text) { return {0, 0, text}; }

class EditBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownWindowSystem();
    ASSERT_TRUE(InitWindowSystem(DisplayKind::Headless));
    headless::SetScreen(1920, 1080, 96);
    headless::UseManualClock();  // the caret's blink stays where it is
    headless::SetClipboardText(std::nullopt);
    loop_ = std::make_unique<testsupport::LoopThread>(
        [this](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
          if (m == WM_PAINT) {
            // The parent paints every pixel, the box's rectangle included.
            if (auto dc = GetDC(h)) dc->FillRect({0, 0, dc->width(), dc->height()}, kParentColour);
          }
          if (m == WM_LBUTTONDOWN) ++parent_presses_;
          if (m == WM_CHAR) ++parent_chars_;
          if (m == WM_KEYDOWN) parent_keys_.push_back(w);
          return 0;
        });
    parent_ = loop_->hwnd;
    loop_->Run([this] {
      MoveWindow(parent_, 100, 100, 400, 300, false);
      ShowWindow(parent_, SW_SHOW);
    });
  }
  void TearDown() override {
    loop_.reset();
    headless::UseRealClock();
    ShutdownWindowSystem();
  }

  // Made from the test thread: the box still belongs to the parent's thread.
  HWND Box(RECT rect, unsigned style) {
    const HWND box = CreateEditWindow(parent_, rect, style);
    EXPECT_TRUE(SetEditFont(box, &font_));
    return box;
  }
  void Idle() { ASSERT_TRUE(headless::WaitIdle(parent_)); }
  void Play(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      if (s.key) {
        headless::KeyPress(parent_, s.key, s.modifiers);
      } else {
        headless::TypeText(parent_, s.text);
      }
    }
    Idle();
  }
  Bitmap Shown() {
    Idle();
    return ReadWindowPixels(parent_).value_or(Bitmap());
  }

  // Every character of the test font is 5 pixels wide and 10 high.
  Font font_{FontSpec{kTestFontFace, -10, FW_NORMAL, false}};
  std::unique_ptr<testsupport::LoopThread> loop_;
  HWND parent_ = nullptr;
  std::atomic<int> parent_presses_{0};
  std::atomic<int> parent_chars_{0};
  std::vector<WPARAM> parent_keys_;  // the parent's thread writes, the test reads once idle
};

TEST_F(EditBoxTest, TypingAndEditingKeysChangeTheTextAtTheCaret) {
  const HWND box = Box({20, 40, 220, 66}, kBordered);
  headless::ClickIn(box, 5, 5);  // the focus follows the click
  Idle();
  ASSERT_EQ(GetFocus(parent_), box);
  const struct {
    const char16_t* start;
    std::vector<Step> steps;
    const char16_t* expected;
  } cases[] = {
      {u"", {Text(u"h\u00e9llo \u4e2d\u6587")}, u"h\u00e9llo \u4e2d\u6587"},
      {u"abc", {Key(VK_LEFT), Key(VK_LEFT), Text(u"X")}, u"aXbc"},
      {u"abc", {Key(VK_HOME), Text(u"<"), Key(VK_END), Text(u">")}, u"<abc>"},
      {u"abc", {Key(VK_BACK)}, u"ab"},
      {u"abc", {Key(VK_HOME), Key(VK_DELETE)}, u"bc"},
      {u"abc", {Key(VK_BACK), Key(VK_BACK), Key(VK_BACK), Key(VK_BACK)}, u""},
      {u"abcd", {Key(VK_LEFT, MK_SHIFT), Key(VK_LEFT, MK_SHIFT), Text(u"Z")}, u"abZ"},
      {u"abcd", {Key(VK_HOME), Key(VK_END, MK_SHIFT), Key(VK_LEFT, MK_SHIFT), Key(VK_DELETE)}, u"d"},
      {u"abcd", {Key(VK_LEFT, MK_SHIFT), Key(VK_LEFT), Text(u"|")}, u"abc|d"},  // to its start
      {u"old text", {Key('A', MK_CONTROL), Text(u"new")}, u"new"},
      {u"one two", {Key(VK_LEFT, MK_CONTROL), Text(u"X")}, u"one Xtwo"},
      // A surrogate pair is one character to the caret, to Backspace and to Delete.
      {u"a\U0001F600b", {Key(VK_LEFT), Key(VK_BACK)}, u"ab"},
      {u"a\U0001F600b", {Key(VK_HOME), Key(VK_RIGHT), Key(VK_DELETE)}, u"ab"},
      // Control characters from the input method are no text; Enter is no line in one line.
      {u"ab", {Text(u"\t\x01"), Key(VK_RETURN)}, u"ab"},
  };
  for (const auto& c : cases) {
    SetWindowText(box, c.start);
    headless::KeyPress(parent_, VK_END);
    Play(c.steps);
    EXPECT_EQ(GetWindowText(box), c.expected) << testing::PrintToString(GetWindowText(box));
  }
  EXPECT_EQ(parent_chars_.load(), 0);  // every character went to the box
}

TEST_F(EditBoxTest, PasteTakesTheClipboardWithinTheLimitAndTheBoxsLineRules) {
  const HWND one = Box({20, 40, 220, 66}, kBordered);
  const HWND multi = Box({20, 100, 220, 163}, kMultiScroll);
  const struct {
    HWND box;
    int limit;
    const char16_t* start;
    const char16_t* clipboard;
    Step paste;
    const char16_t* expected;
    EditOverflow overflow = EditOverflow::Cut;
  } cases[] = {
      {one, 0, u"ab", u"123", Key('V', MK_CONTROL), u"ab123"},
      {one, 0, u"ab", u"123", Key(VK_INSERT, MK_SHIFT), u"ab123"},
      {one, 8, u"ab", u"pasted text", Key('V', MK_CONTROL), u"abpasted"},  // cut to the limit
      {one, 3, u"ab", u"\U0001F600", Key('V', MK_CONTROL), u"ab"},  // never half a character
      {one, 0, u"", u"line 1\nline 2", Key('V', MK_CONTROL), u"line 1"},
      {multi, 0, u"", u"line 1\nline 2\r\n", Key('V', MK_CONTROL), u"line 1\r\nline 2\r\n"},
      {multi, 9, u"", u"ab\ncd\nef", Key('V', MK_CONTROL), u"ab\r\ncd\r\ne"},  // CR LF stays whole
      // Refusing whole: a paste that does not fit leaves the box as it was.
      {one, 8, u"ab", u"pasted text", Key('V', MK_CONTROL), u"ab", EditOverflow::Refuse},
      {one, 8, u"ab", u"pasted", Key('V', MK_CONTROL), u"abpasted", EditOverflow::Refuse},
      {one, 8, u"ab", u"pasted\n", Key('V', MK_CONTROL), u"abpasted", EditOverflow::Refuse},
      {multi, 9, u"", u"ab\ncd\nef", Key('V', MK_CONTROL), u"", EditOverflow::Refuse},
  };
  for (const auto& c : cases) {
    headless::ClickIn(c.box, 5, 5);
    SetEditLimit(c.box, c.limit, c.overflow);
    SetWindowText(c.box, c.start);  // the limit binds typing and pasting, not the program
    headless::SetClipboardText(std::u16string(c.clipboard));
    Play({Key(VK_END, MK_CONTROL), c.paste});
    EXPECT_EQ(GetWindowText(c.box), c.expected) << testing::PrintToString(c.clipboard);
  }
  // Typing stops at the limit too; the middle button pastes where it points.
  SetEditLimit(one, 4);
  SetWindowText(one, u"ab");
  headless::ClickIn(one, 5, 5);
  Play({Key(VK_END), Text(u"cdef")});
  EXPECT_EQ(GetWindowText(one), u"abcd");
  SetEditLimit(one, 5, EditOverflow::Refuse);  // typed characters one by one, as they fit
  Play({Text(u"ef")});
  EXPECT_EQ(GetWindowText(one), u"abcde");
  SetEditLimit(one, 0);
  SetWindowText(one, u"abcd");
  Play({Key(VK_END)});
  headless::SetClipboardText(std::u16string(u"-"));
  headless::MiddleClickIn(one, 3 + 10, 5);  // between "ab" and "cd"
  Idle();
  EXPECT_EQ(GetWindowText(one), u"ab-cd");
  // An empty clipboard pastes nothing.
  headless::SetClipboardText(std::nullopt);
  Play({Key('V', MK_CONTROL)});
  EXPECT_EQ(GetWindowText(one), u"ab-cd");
}

TEST_F(EditBoxTest, ChildDrawsOverItsParentAndTakesThePointerInsideItsRectangle) {
  const RECT r{20, 40, 220, 66};
  const HWND box = Box(r, kBordered);
  SetWindowText(box, u"abc");
  Bitmap shown = Shown();
  // The parent filled its whole surface; the box shows over it, text, border and all.
  EXPECT_EQ(At(shown, 10, 10), kParentColour);
  EXPECT_EQ(At(shown, r.left + 100, r.top + 20), kFace);
  EXPECT_NE(At(shown, r.left, r.top + 10), kParentColour);       // the border
  EXPECT_EQ(At(shown, r.left + 3 + 1, r.top + 2 + 5), 0x000000u);  // "a" at the text area
  EXPECT_EQ(At(shown, r.left + 3 + 4, r.top + 2 + 5), kFace);      // the gap after it

  // A click inside goes to the box (caret there, no press for the parent), outside to the
  // parent, which then gets the keys itself.
  headless::ClickIn(parent_, r.left + 3 + 6, r.top + 10);  // after "a"
  Play({Text(u"X")});
  EXPECT_EQ(GetWindowText(box), u"aXbc");
  EXPECT_EQ(parent_presses_.load(), 0);
  Play({Key(VK_END)});
  EXPECT_EQ(At(Shown(), r.left + 3 + 20, r.top + 5), 0x000000u);  // the caret, after "aXbc"
  headless::ClickIn(parent_, 300, 200);
  Play({Text(u"Y")});
  EXPECT_EQ(parent_presses_.load(), 1);
  EXPECT_EQ(parent_chars_.load(), 1);
  EXPECT_EQ(GetFocus(parent_), parent_);
  EXPECT_EQ(GetWindowText(box), u"aXbc");
  EXPECT_EQ(At(Shown(), r.left + 3 + 20, r.top + 5), kFace);  // no caret without the focus

  // Child coordinates: the box's rectangle is in the parent's client pixels.
  RECT screen{};
  ASSERT_TRUE(GetWindowRect(box, &screen));
  EXPECT_EQ(screen, (RECT{100 + r.left, 100 + r.top, 100 + r.right, 100 + r.bottom}));

  // Disabled: its own look, and it swallows the pointer.
  EnableWindow(box, false);
  shown = Shown();
  EXPECT_EQ(At(shown, r.left + 100, r.top + 20), kDisabledFace);
  headless::ClickIn(box, 50, 10);
  Play({Text(u"Z")});
  EXPECT_EQ(parent_presses_.load(), 1);
  EXPECT_EQ(GetWindowText(box), u"aXbc");
  EnableWindow(box, true);

  // Hidden: the parent's pixels show again and the pointer reaches the parent.
  ShowWindow(box, SW_HIDE);
  shown = Shown();
  EXPECT_EQ(At(shown, r.left + 100, r.top + 20), kParentColour);
  headless::ClickIn(parent_, r.left + 50, r.top + 10);
  Idle();
  EXPECT_EQ(parent_presses_.load(), 2);
  ShowWindow(box, SW_SHOW);
  // Moved: shown at its new place only.
  MoveWindow(box, 20, 200, 200, 26, false);
  shown = Shown();
  EXPECT_EQ(At(shown, r.left + 100, r.top + 20), kParentColour);
  EXPECT_EQ(At(shown, r.left + 100, 200 + 20), kFace);

  // Hidden with its parent, and gone with it.
  ShowWindow(parent_, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(box));
  ShowWindow(parent_, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(box));
  HWND other = nullptr;
  loop_->Run([&] { other = CreateWindow(WindowOptions{}, nullptr); });
  const HWND orphan = CreateEditWindow(other, {0, 0, 50, 20}, 0);
  ASSERT_TRUE(IsWindow(orphan));
  loop_->Run([&] { DestroyWindow(other); });
  EXPECT_FALSE(IsWindow(orphan));
  EXPECT_TRUE(IsWindow(box));
}

TEST_F(EditBoxTest, ScreenshotsOfTheParentShowTheBox) {
  testsupport::TempHome home;
  const auto dir = home.root() / "shots";
  std::filesystem::create_directories(dir);
  const auto shows_box = [&](const std::filesystem::path& path) {
    const std::string bytes = testsupport::ReadFileBytes(path);
    const auto png = DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return png && At(*png, 120, 60) == kFace && At(*png, 10, 10) == kParentColour;
  };
  const HWND box = Box({20, 40, 220, 66}, kBordered);
  SetWindowText(box, u"abc");
  Idle();
  ASSERT_TRUE(SaveWindowScreenshot(parent_, (dir / "parent.png").string()));
  EXPECT_TRUE(shows_box(dir / "parent.png"));
  // The automatic shot a window leaves when it goes is taken before its children go.
  testsupport::ScopedEnv shots("PELMOR_SCREENSHOT_DIR", dir.c_str());
  loop_->Run([this] { SetWindowText(parent_, u"Closing"); });
  loop_.reset();
  EXPECT_TRUE(shows_box(dir / "Closing.png"));
}

// Lines "a", "aa", "aaa", ...: the line at a row shows as many 4-pixel glyphs as its number.
int GlyphsOnRow(const Bitmap& b, int left, int right, int y) {
  int dark = 0;
  for (int x = left; x < right; ++x) dark += b.pixel(x, y) == 0;
  return dark / 4;
}

TEST_F(EditBoxTest, MultiLineBoxScrollsToTheCaretAndByItsBar) {
  // 63 pixels high: the inner text area holds 5 lines of 10 pixels.
  const RECT r{20, 40, 220, 103};
  const HWND box = Box(r, kMultiScroll);
  headless::ClickIn(box, 5, 5);
  for (int i = 1; i <= 9; ++i) {
    if (i > 1) Play({Key(VK_RETURN)});  // Enter is a new line here, not the dialog's
    Play({Text(std::u16string(static_cast<std::size_t>(i), u'a').c_str())});
  }
  EXPECT_EQ(GetWindowText(box).substr(0, 10), u"a\r\naa\r\naaa");
  EXPECT_TRUE(parent_keys_.empty());
  const int left = r.left + 3, right = r.left + 150;
  const auto top_line = [&] { return GlyphsOnRow(Shown(), left, right, r.top + 2 + 5); };
  EXPECT_EQ(top_line(), 5);  // lines 5 to 9 show, the caret's last
  Bitmap shown = Shown();
  int thumb = 0;
  for (int y = r.top; y < r.bottom; ++y) thumb += At(shown, r.right - 9, y) == kBarThumb;
  EXPECT_GT(thumb, 0);

  headless::ClickIn(box, 200 - 9, 5);  // the bar's up arrow
  Idle();
  EXPECT_EQ(top_line(), 4);
  headless::WheelIn(box, 50, 20, WHEEL_DELTA);  // three lines a notch
  Idle();
  EXPECT_EQ(top_line(), 1);
  headless::ClickIn(box, 200 - 9, 63 - 25);  // the track below the thumb: a page down
  Idle();
  EXPECT_EQ(top_line(), 5);
  // Up and Page Up move the caret by lines, and the view follows it.
  Play({Key(VK_PRIOR), Key(VK_UP)});
  EXPECT_EQ(top_line(), 3);
  Play({Key(VK_HOME, MK_CONTROL), Text(u"#")});
  EXPECT_EQ(GetWindowText(box).substr(0, 4), u"#a\r\n");
  EXPECT_EQ(top_line(), 2);  // "#a" at the top

  // Long text wraps at blanks within the box's width.
  SetWindowText(box, u"one two three four five six seven eight nine ten eleven");
  shown = Shown();
  EXPECT_GT(GlyphsOnRow(shown, left, right, r.top + 2 + 10 + 5), 0);  // a second line
}

TEST_F(EditBoxTest, KeysTheBoxDoesNotUseReachItsDialog) {
  std::vector<WPARAM> commands;
  std::promise<HWND> made;
  std::thread dialog([&] {
    WindowOptions options;
    options.width = 300;
    options.height = 200;
    DialogBox(options, [&](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
      if (m == WM_INITDIALOG) {
        made.set_value(h);
        return 1;
      }
      if (m != WM_COMMAND) return 0;
      commands.push_back(w);
      if (w == IDCANCEL) EndDialog(h, 0);
      return 1;
    });
  });
  const HWND hwnd = made.get_future().get();
  const HWND one = CreateEditWindow(hwnd, {10, 10, 200, 36}, kBordered);
  const HWND multi = CreateEditWindow(hwnd, {10, 50, 200, 113}, kMultiScroll);
  headless::ClickIn(multi, 5, 5);
  headless::TypeText(hwnd, u"x");
  headless::KeyPress(hwnd, VK_RETURN);  // a line break in the multi-line box
  // The box holds the mouse until its release is served; a second click injected before that
  // would still go to it.
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  headless::ClickIn(one, 5, 5);
  headless::KeyPress(hwnd, VK_RETURN);  // the dialog's IDOK from the one-line box
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  EXPECT_EQ(GetWindowText(multi), u"x\r\n");
  EXPECT_EQ(commands, (std::vector<WPARAM>{IDOK}));
  headless::KeyPress(hwnd, VK_ESCAPE);  // Escape ends the dialog from inside the box
  dialog.join();
  EXPECT_EQ(commands, (std::vector<WPARAM>{IDOK, IDCANCEL}));
  EXPECT_FALSE(IsWindow(one));
}

}  // namespace
