// The plain message box: a modal dialog of its own drawing (caption band, icon, wrapped text,
// buttons), run on the thread of the window it belongs to while the caller waits.
#include "platform/window/message_box.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/canvas/text_layout.h"
#include "platform/window/headless.h"
#include "platform/window/window_state.h"

namespace platform {
namespace {

// Draws and runs a modal message box, and lets tests answer it in advance. MessageBox picks the
// thread and hands over to RunBox, which records the call, takes the next scripted answer, builds
// a Box and runs it in DialogBox until Proc ends it. Box computes its layout once, in 96-DPI
// client pixels, and both painting and hit testing use those rectangles. The scripted answers and
// the record of shown boxes are shared between threads behind one mutex, while a Box is used by
// the thread that runs it and has no lock.
constexpr int kPad = 12;
constexpr int kCaption = 28;
constexpr int kFooter = 44;
constexpr int kIcon = 32;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kMinText = 220;
constexpr int kMaxText = 420;
constexpr UINT kScriptedAnswer = WM_USER + 0x51;

constexpr COLORREF kBody = 0xFFFFFF;
constexpr COLORREF kFooterFace = 0xF0F0F0;
constexpr COLORREF kCaptionFace = 0xE8E8E8;
constexpr COLORREF kFrame = 0x999999;
constexpr COLORREF kInk = 0x202020;
constexpr COLORREF kButtonFace = 0xE1E1E1;
constexpr COLORREF kButtonBorder = 0xADADAD;
constexpr COLORREF kButtonHotFace = 0xFBF1E5;
// The byte order is 0x00BBGGRR, so this is red 0x00, green 0x78, blue 0xD7: a blue, not an orange.
constexpr COLORREF kButtonHotBorder = 0xD77800;
constexpr COLORREF kButtonPressedFace = 0xF7E4CC;

// The mutex guards both containers; each function that touches them takes it first.
struct Scripts {
  std::mutex mutex;
  std::deque<int> answers;
  std::vector<headless::ShownMessageBox> shown;
};

Scripts& TheScripts() {
  static Scripts scripts;
  return scripts;
}

struct Button {
  int id;
  // Points at a string literal, so nothing is owned or freed.
  const char16_t* text;
  RECT rect{};
};

// The constructor must choose buttons and icon before it calls Layout, which sizes the box from
// both.
class Box {
 public:
  Box(std::u16string_view text, std::u16string_view caption, UINT type, std::optional<int> answer)
      : text_(text), caption_(caption), type_(type), scripted_(answer) {
    if ((type & 0xF) == MB_OKCANCEL) {
      buttons_ = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    } else if ((type & 0xF) == MB_YESNO) {
      buttons_ = {{IDYES, u"Yes"}, {IDNO, u"No"}};
    } else {
      buttons_ = {{IDOK, u"OK"}};
    }
    // The icon field is compared as a whole, not bit by bit: MB_ICONWARNING (0x30) contains the
    // bit of MB_ICONERROR (0x10). Any other value leaves the glyph null, which Layout and Paint
    // take as no icon.
    const UINT icon = type & 0xF0;
    if (icon == MB_ICONERROR) icon_ = {RGB(0xD0, 0x30, 0x30), u"\u00D7"};
    if (icon == MB_ICONWARNING) icon_ = {RGB(0xE8, 0xA8, 0x00), u"!"};
    if (icon == MB_ICONINFORMATION) icon_ = {RGB(0x1E, 0x78, 0xD7), u"i"};
    Layout();
  }

  int width() const { return width_; }
  int height() const { return height_; }
  int result() const { return result_; }

  INT_PTR Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  struct Icon {
    COLORREF colour = 0;
    const char16_t* glyph = nullptr;
  };

  // Example with an icon, OK and Cancel and one short line: left is 12+32+12 = 56, the text gets
  // its minimum of 220, so the width is 56+220+12 = 288. The buttons take 2*88-8 = 168 and start
  // at 288-12-168 = 108. With a line no taller than the icon the height is 28+12+32+12+44 = 128,
  // and the buttons span 94 to 118.
  void Layout() {
    const Font& font = DefaultFont();
    const int left = kPad + (icon_.glyph ? kIcon + kPad : 0);
    const int widest = std::clamp(font.MeasureRun(text_), kMinText, kMaxText);
    const std::vector<TextLine> lines = LayoutText(font, text_, widest, DT_WORDBREAK);
    int text_width = 0;
    // The real line widths count, so wrapped text can make the box narrower than the wrapping
    // limit.
    for (const TextLine& line : lines) text_width = std::max(text_width, line.width);
    text_width = std::max(text_width, kMinText);
    const int buttons = static_cast<int>(buttons_.size()) * (kButtonWidth + 8) - 8;
    width_ = std::max(left + text_width + kPad, buttons + 2 * kPad);
    const int text_height = static_cast<int>(lines.size()) * font.line_height();
    const int body = std::max(text_height, icon_.glyph ? kIcon : 0);
    height_ = kCaption + kPad + body + kPad + kFooter;
    text_rect_ = {left, kCaption + kPad, left + text_width, kCaption + kPad + text_height};
    int x = width_ - kPad - buttons;
    for (Button& b : buttons_) {
      const int top = height_ - kFooter + (kFooter - kButtonHeight) / 2;
      b.rect = {x, top, x + kButtonWidth, top + kButtonHeight};
      x += kButtonWidth + 8;
    }
  }

  // Right and bottom edges are exclusive. 0 means no button, which works because no button id is
  // 0.
  int ButtonAt(int x, int y) const {
    for (const Button& b : buttons_) {
      if (x >= b.rect.left && x < b.rect.right && y >= b.rect.top && y < b.rect.bottom) return b.id;
    }
    return 0;
  }
  // Escape, the close request and Enter end the box the way its buttons would.
  int Mapped(int command) const {
    if (command == IDCANCEL) return (type_ & 0xF) == MB_YESNO ? IDNO : IDCANCEL;
    if (command == IDOK) return buttons_.front().id;
    return command;
  }
  void Paint(HWND hwnd);

  std::u16string text_, caption_;
  UINT type_;
  std::optional<int> scripted_;
  std::vector<Button> buttons_;
  Icon icon_;
  int width_ = 0, height_ = 0;
  RECT text_rect_{};
  // Button ids, 0 for none: the one under the pointer and the one the press began on.
  int hot_ = 0, pressed_ = 0;
  // Stays 0 until an answer arrives; RunBox reads 0 as closed without a button.
  int result_ = 0;
};

void Box::Paint(HWND hwnd) {
  const std::unique_ptr<Canvas> dc = GetDC(hwnd);
  if (!dc) return;
  Canvas& c = *dc;
  // Backgrounds come first and the frame last, because the bands reach the edges and would cover
  // it.
  c.FillRect({0, 0, width_, height_}, kBody);
  c.FillRect({0, 0, width_, kCaption}, kCaptionFace);
  c.FillRect({0, height_ - kFooter, width_, height_}, kFooterFace);
  c.SetBkMode(TRANSPARENT);
  c.SetTextColor(kInk);
  RECT caption{kPad, 0, width_ - kPad, kCaption};
  c.DrawText(caption_, &caption, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (icon_.glyph) {
    // A filled disc with its sign.
    const int cx = kPad + kIcon / 2, cy = text_rect_.top + kIcon / 2, r = kIcon / 2;
    for (int y = -r; y < r; ++y) {
      for (int x = -r; x < r; ++x) {
        // Tests pixel centres, doubled to stay in integers, so the disc is symmetric. With r = 16
        // the limit is 1024: x = -16, y = -4 gives 961+49 = 1010 and is painted, y = -5 gives 1042
        // and is not.
        if ((2 * x + 1) * (2 * x + 1) + (2 * y + 1) * (2 * y + 1) <= 4 * r * r)
          c.SetPixel(cx + x, cy + y, icon_.colour);
      }
    }
    c.SetTextColor(0xFFFFFF);
    RECT sign{kPad, text_rect_.top, kPad + kIcon, text_rect_.top + kIcon};
    c.DrawText(icon_.glyph, &sign, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    c.SetTextColor(kInk);
  }
  // A copy, so nothing DrawText writes through the pointer can alter the stored layout.
  RECT text = text_rect_;
  c.DrawText(text_, &text, DT_WORDBREAK | DT_NOPREFIX);
  for (const Button& b : buttons_) {
    // A held button looks pressed only while the pointer is over it, matching the release rule in
    // Proc.
    const bool pressed = pressed_ == b.id && hot_ == b.id;
    const bool hot = hot_ == b.id;
    c.FillRect(b.rect, hot ? kButtonHotBorder : kButtonBorder);
    c.FillRect({b.rect.left + 1, b.rect.top + 1, b.rect.right - 1, b.rect.bottom - 1},
               pressed ? kButtonPressedFace : (hot ? kButtonHotFace : kButtonFace));
    RECT label = b.rect;
    c.DrawText(b.text, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  // The frame the window manager does not draw.
  c.FillRect({0, 0, width_, 1}, kFrame);
  c.FillRect({0, height_ - 1, width_, height_}, kFrame);
  c.FillRect({0, 0, 1, height_}, kFrame);
  c.FillRect({width_ - 1, 0, width_, height_}, kFrame);
}

INT_PTR Box::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Sign-extended, because under capture the pointer may be left of or above the window: 0xFFFB
  // must read as -5, not 65531.
  const int x = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lparam)));
  const int y = static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lparam)));
  switch (message) {
    case WM_PAINT:
      Paint(hwnd);
      // A scripted answer ends the box once it has been drawn.
      if (scripted_) PostMessage(hwnd, kScriptedAnswer, static_cast<WPARAM>(*std::exchange(scripted_, std::nullopt)), 0);
      return 1;
    case WM_ERASEBKGND:
      // Nothing to erase: Paint fills the whole box itself.
      return 1;
    case kScriptedAnswer:
      result_ = static_cast<int>(wparam);
      EndDialog(hwnd, result_);
      return 1;
    case WM_COMMAND:
      result_ = Mapped(static_cast<int>(LOWORD(wparam)));
      EndDialog(hwnd, result_);
      return 1;
    case WM_LBUTTONDOWN:
      pressed_ = hot_ = ButtonAt(x, y);
      if (pressed_) {
        // With the capture, a release outside the window still arrives here and clears pressed_.
        SetCapture(hwnd);
        InvalidateRect(hwnd);
      } else if (y < kCaption) {
        POINT screen{x, y};
        ClientToScreen(hwnd, &screen);
        SendMessage(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
      }
      return 1;
    case WM_MOUSEMOVE: {
      const int hot = ButtonAt(x, y);
      if (hot != hot_) {
        hot_ = hot;
        InvalidateRect(hwnd);
      }
      return 1;
    }
    case WM_LBUTTONUP: {
      const int released = ButtonAt(x, y);
      const int pressed = std::exchange(pressed_, 0);
      ReleaseCapture();
      InvalidateRect(hwnd);
      // Sliding off the button before the release cancels the click. The first test matters
      // because a press and release on empty space gives 0 for both, which would otherwise count
      // as a match.
      if (pressed && released == pressed) {
        result_ = pressed;
        EndDialog(hwnd, result_);
      }
      return 1;
    }
    default:
      return 0;
  }
}

// Answers are used up in the order they were queued, one per box; with none left the box waits for
// the user.
std::optional<int> NextScriptedAnswer() {
  Scripts& scripts = TheScripts();
  std::lock_guard lock(scripts.mutex);
  if (scripts.answers.empty()) return std::nullopt;
  const int answer = scripts.answers.front();
  scripts.answers.pop_front();
  return answer;
}

// Runs the box on the calling thread.
int RunBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) {
  {
    // The inner scope must end before NextScriptedAnswer locks the same non-recursive mutex.
    // Recording first also makes the box visible to MessageBoxesShown while it is still open.
    Scripts& scripts = TheScripts();
    std::lock_guard lock(scripts.mutex);
    scripts.shown.push_back({std::u16string(text), std::u16string(caption), type, owner,
                             std::this_thread::get_id()});
  }
  Box box(text, caption, type, NextScriptedAnswer());
  WindowOptions options;
  // Laid out in 96-DPI pixels and shown scaled to the screen's DPI.
  const int dpi = GetScreenDpi();
  // Multiplied before dividing to keep precision: 288 at 144 DPI becomes 432.
  options.width = box.width() * dpi / 96;
  options.height = box.height() * dpi / 96;
  options.title = std::u16string(caption);
  options.owner = owner;
  RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &over);
  // Centred over the owner, or the screen without one: an owner from 100 to 700 and a box 244 wide
  // give 100+(600-244)/2 = 278.
  options.x = over.left + (over.right - over.left - options.width) / 2;
  options.y = over.top + (over.bottom - over.top - options.height) / 2;
  const INT_PTR ended = DialogBox(options, [&box](HWND h, UINT m, WPARAM w, LPARAM l) {
    return box.Proc(h, m, w, l);
  });
  if (ended < 0) return 0;
  // Closed without a button (a window manager's close, a quit): as Escape.
  return box.result() ? box.result() : ((type & 0xF) == MB_YESNO ? IDNO : IDCANCEL);
}

}  // namespace

int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) {
  const auto owner_window = window::RootOf(window::Lookup(owner));
  const HWND owner_top = owner_window ? owner_window->handle : nullptr;
  // The host only decides the thread. Without an owner owner_top stays null, so the box is centred
  // on the screen even when a modal dialog hosts it.
  const auto host = owner_window ? owner_window : window::Lookup(window::OutermostModalDialog());
  if (!host || window::IsOwnerThread(*host))
    return RunBox(owner_top, text, caption, type);
  // Written by reference from the other thread, which is valid only because this call waits for
  // it.
  int answer = 0;
  // On the dialog's thread: its loop runs the box while this thread waits (and still serves
  // whatever is sent to it meanwhile).
  window::RunOnOwner(host, [&] { answer = RunBox(owner_top, text, caption, type); });
  return answer;
}

}  // namespace platform

namespace platform::headless {

void ScriptMessageBoxAnswer(int answer) {
  Scripts& scripts = TheScripts();
  std::lock_guard lock(scripts.mutex);
  scripts.answers.push_back(answer);
}

// Returns a copy made under the lock, so the caller can read it while other boxes are being
// recorded.
std::vector<ShownMessageBox> MessageBoxesShown() {
  Scripts& scripts = TheScripts();
  std::lock_guard lock(scripts.mutex);
  return scripts.shown;
}

// Drops unused answers as well as the record, so neither carries over into the next test.
void ClearMessageBoxScript() {
  Scripts& scripts = TheScripts();
  std::lock_guard lock(scripts.mutex);
  scripts.answers.clear();
  scripts.shown.clear();
}

}  // namespace platform::headless
