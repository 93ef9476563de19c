// The edit box: a child window whose procedure keeps an EditText, lays it out in the box's
// font (one line, scrolled sideways; or wrapped lines, scrolled up and down, with a scroll
// bar under WS_VSCROLL) and paints text, selection, caret, border and bar into its surface.
#include "platform/window/edit.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/canvas/text_layout.h"
#include "platform/window/desktop.h"
#include "platform/window/edit_text.h"
#include "platform/window/window_state.h"

namespace platform {
namespace {

using window::EditText;

// The box's own messages (SendMessage carries them to its thread).
constexpr UINT kSetFont = 0x0030;     // WM_SETFONT: wparam the HFONT
constexpr UINT kSetRect = 0x00B3;     // EM_SETRECT: lparam a const RECT*
constexpr UINT kLimitText = 0x00C5;   // EM_LIMITTEXT: wparam the units, lparam 1 to refuse whole
constexpr std::uintptr_t kBlink = 1;  // the caret's timer
constexpr UINT kBlinkMs = 530;
constexpr int kBar = 17;  // scroll bar width and arrow height
constexpr int kWheelLines = 3;

constexpr COLORREF kFace = 0xFFFFFF;
constexpr COLORREF kDisabledFace = 0xF0F0F0;
constexpr COLORREF kTextColour = 0x000000;
constexpr COLORREF kDisabledText = 0x6D6D6D;
constexpr COLORREF kBorder = 0x7A7A7A;
// A COLORREF holds blue in the high byte and red in the low one, so this is red 0x00, green 0x78,
// blue 0xD7.
constexpr COLORREF kFocusBorder = 0xD77800;
constexpr COLORREF kDisabledBorder = 0xCCCCCC;
constexpr COLORREF kSelection = 0xD77800;
constexpr COLORREF kSelectedText = 0xFFFFFF;
constexpr COLORREF kBarTrack = 0xF0F0F0;
constexpr COLORREF kBarThumb = 0xCDCDCD;
constexpr COLORREF kBarArrow = 0x606060;

// The cast to 16 bits keeps the sign: 0xFFFB reads as -5. Captured drags need this, as the pointer
// may then lie left of or above the box.
int X(LPARAM lparam) { return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lparam))); }
int Y(LPARAM lparam) { return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lparam))); }

bool Inside(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The state of one box, driven through Proc. Input changes the text, caret or scroll position and
// then calls Changed, or just invalidates when only the view moved; Paint draws from that state.
// Positions are UTF-16 offsets into text_, and lines_ must be rebuilt by Relayout before they are
// looked up in a changed text.
class EditBox {
 public:
  EditBox(HWND parent, unsigned style)
      : parent_(parent),
        multi_(style & kEditMultiLine),
        bar_(multi_ && (style & kEditVerticalScroll)),
        border_(style & kEditBorder),
        text_(multi_) {}

  INT_PTR Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  // The box draws in its top-level's 96-DPI pixels, as the canvas it paints on does.
  const Font& font() const { return font_ ? font_->AtDpi(dpi_) : DefaultFont(); }
  // At least 1, because VisibleLines and PositionAt divide by it.
  int line_height() const { return std::max(1, font().line_height()); }
  bool focused() const { return GetFocus(hwnd_) == hwnd_; }

  RECT Client() const {
    RECT r{};
    GetClientRect(hwnd_, &r);
    return r;
  }
  // Inside the border.
  RECT Inner() const {
    RECT r = Client();
    if (border_) r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    return r;
  }
  RECT BarRect() const {
    const RECT in = Inner();
    return bar_ ? RECT{std::max(in.left, in.right - kBar), in.top, in.right, in.bottom} : RECT{};
  }
  // Where text shows: the format rectangle, cut to what lies inside the border and the bar.
  RECT TextArea() const {
    // A bordered box of 100 by 20 without a bar has the inner area 1..99 by 1..19, and the default
    // margins leave 3..97 by 2..18 for text.
    RECT in = Inner();
    if (bar_) in.right = BarRect().left;
    RECT r = format_.value_or(RECT{in.left + 2, in.top + 1, in.right - 2, in.bottom - 1});
    r = {std::max(r.left, in.left), std::max(r.top, in.top), std::min(r.right, in.right),
         std::min(r.bottom, in.bottom)};
    // A box too small for its margins gets an empty area, not a negative width or height that the
    // scroll sums would carry on.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
  }
  // Counts whole lines: 50 pixels at a line height of 16 give 3. Paint draws one line more for the
  // part that remains.
  int VisibleLines() const {
    const RECT area = TextArea();
    return std::max(1, (area.bottom - area.top) / line_height());
  }
  int MaxFirstLine() const {
    return std::max(0, static_cast<int>(lines_.size()) - VisibleLines());
  }

  int Measure(std::size_t begin, std::size_t end) const {
    return end > begin ? font().MeasureRun(std::u16string_view(text_.text()).substr(begin, end - begin))
                       : 0;
  }
  // Needed after a change of text, font, size or format rectangle. Changed calls it only for text,
  // so the other cases in Proc call it first themselves.
  void Relayout() {
    const RECT area = TextArea();
    if (multi_) {
      lines_ = BreakLines(font(), text_.text(), area.right - area.left, true);
    } else {
      lines_ = {{0, text_.text().size(), text_.text().size()}};
    }
    // The new layout may have fewer lines than the one the view was scrolled in.
    first_line_ = std::clamp(first_line_, 0, MaxFirstLine());
  }
  std::size_t LineOf(std::size_t position) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (position < lines_[i].next) return i;
    }
    return lines_.size() - 1;
  }
  // The last caret position on a line: before its line feed, or before the blank (or last
  // character) a wrap broke at, since the position after it starts the next line.
  std::size_t LineLast(std::size_t line) const {
    const LineSpan& span = lines_[line];
    // No line follows the last one, so the end of the text is itself a caret position there.
    if (line + 1 == lines_.size()) return span.next;
    return std::max(span.begin, text_.Previous(span.next));
  }
  // Caret position nearest to x (text-area pixels, unscrolled) on a line.
  std::size_t PositionOnLine(std::size_t line, int x) const {
    // Walks the caret positions and keeps the nearest; a tie keeps the earlier one. With edges at
    // 0, 8 and 16, x = 11 picks the edge at 8, and the walk stops at 16, as later edges only lie
    // further away.
    const std::size_t begin = lines_[line].begin;
    const std::size_t last = LineLast(line);
    std::size_t best = begin;
    int best_distance = std::abs(x);
    for (std::size_t p = begin; p < last;) {
      p = text_.Next(p);
      const int distance = std::abs(Measure(begin, p) - x);
      if (distance < best_distance) {
        best = p;
        best_distance = distance;
      }
      if (Measure(begin, p) > x) break;
    }
    return best;
  }
  std::size_t PositionAt(int x, int y) const {
    const RECT area = TextArea();
    // Division would round a point just above the area to row 0. Row -1 instead takes the line
    // above the view, so dragging a selection upwards scrolls.
    const int row = (y - area.top) >= 0 ? (y - area.top) / line_height() : -1;
    const int line = std::clamp(first_line_ + row, 0, static_cast<int>(lines_.size()) - 1);
    return PositionOnLine(static_cast<std::size_t>(line), x - area.left + scroll_x_);
  }
  int CaretX() const {
    const std::size_t line = LineOf(text_.caret());
    return Measure(lines_[line].begin, text_.caret());
  }

  void ScrollToCaret() {
    const RECT area = TextArea();
    if (multi_) {
      const int line = static_cast<int>(LineOf(text_.caret()));
      if (line < first_line_) first_line_ = line;
      if (line >= first_line_ + VisibleLines()) first_line_ = line - VisibleLines() + 1;
      first_line_ = std::clamp(first_line_, 0, MaxFirstLine());
      return;
    }
    const int width = area.right - area.left;
    const int x = CaretX();
    // Leaves a third of the width before the caret, so moving left does not scroll at each step:
    // width 90 and caret at 200 scroll to 170.
    if (x < scroll_x_) scroll_x_ = std::max(0, x - width / 3);
    // Puts the caret on the last pixel column: width 90 and caret at 300 scroll to 211, which
    // shows it at 89.
    if (x > scroll_x_ + width - 1) scroll_x_ = x - width + 1;
    // The extra pixel holds the caret after the last character. The upper limit also pulls the
    // view back once text has been deleted.
    scroll_x_ = std::clamp(scroll_x_, 0, std::max(0, Measure(0, text_.text().size()) - width + 1));
  }
  // Moves the view alone. The caret may leave it until the next Changed scrolls back.
  void ScrollLines(int lines) {
    first_line_ = std::clamp(first_line_ + lines, 0, MaxFirstLine());
    InvalidateRect(hwnd_);
  }

  // After every edit or caret move: the text to the window, the caret seen and steady.
  void Changed(bool text_changed) {
    if (text_changed) {
      // The window's title is the copy of the text that others read, so it is written under the
      // window's mutex. That lock ends before the layout starts.
      if (const auto window = window::Lookup(hwnd_)) {
        std::lock_guard lock(window->mutex);
        window->title = text_.text();
      }
      Relayout();
    }
    ScrollToCaret();
    caret_on_ = true;
    if (focused()) SetTimer(hwnd_, kBlink, kBlinkMs);
    InvalidateRect(hwnd_);
  }

  void Paste() {
    if (const auto clip = GetClipboardText()) Changed(text_.Replace(*clip));
  }

  // Keys the box does not use go on to its dialog (Escape, Tab; Enter in a one-line box).
  bool OnKey(WPARAM key, WPARAM modifiers);
  void OnChar(char16_t unit);
  bool OnBarPress(int x, int y);
  void OnThumbDrag(int y);

  struct BarParts {
    RECT up, down, track, thumb;
  };
  BarParts Bar() const;
  void Paint();
  void PaintBar(Canvas& canvas);

  HWND hwnd_ = nullptr;
  int dpi_ = 96;
  HWND parent_;
  // Members are initialised in this order: bar_ and text_ are built from multi_, which must stay
  // declared before them.
  bool multi_, bar_, border_;
  EditText text_;
  // Not owned: the box never frees it, and font() reads through it at each use, so the font must
  // outlive its use here. Null selects the default font.
  HFONT font_ = nullptr;
  // Set by EM_SETRECT, in client coordinates; while empty, TextArea uses its own margins.
  std::optional<RECT> format_;
  // Starts with one empty line, so that lookups which take size() - 1 hold before the first
  // Relayout.
  std::vector<LineSpan> lines_{{0, 0, 0}};
  int first_line_ = 0;  // multi-line: the top line shown
  int scroll_x_ = 0;    // one line: pixels scrolled to the left
  // The x that a run of vertical moves aims for; -1 when there is none.
  int preferred_x_ = -1;
  bool caret_on_ = true;
  bool selecting_ = false;
  bool thumb_drag_ = false;
  // How far below the thumb's top it was grabbed, so it does not jump to the pointer when a drag
  // starts.
  int thumb_grab_ = 0;
  char16_t high_surrogate_ = 0;
};

// True when the box used the key; on false, Proc posts it to the parent.
bool EditBox::OnKey(WPARAM key, WPARAM modifiers) {
  const bool shift = modifiers & MK_SHIFT;
  const bool control = modifiers & MK_CONTROL;
  const std::size_t caret = text_.caret();
  const auto move = [&](std::size_t to) {
    text_.MoveCaret(to, shift);
    Changed(false);
  };
  const bool vertical = key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT;
  if (!vertical) preferred_x_ = -1;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      const bool left = key == VK_LEFT;
      // A plain arrow key drops the selection and goes to its edge instead of moving one character
      // from the caret.
      if (text_.has_selection() && !shift && !control) {
        move(left ? text_.selection_begin() : text_.selection_end());
      } else if (control) {
        move(left ? text_.PreviousWord(caret) : text_.NextWord(caret));
      } else {
        move(left ? text_.Previous(caret) : text_.Next(caret));
      }
      return true;
    }
    case VK_HOME:
      move(control ? 0 : lines_[LineOf(caret)].begin);
      return true;
    case VK_END:
      // Stops at LineLast because the line's `next` already counts as the start of the following
      // line.
      move(control ? text_.text().size() : LineLast(LineOf(caret)));
      return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multi_) {
        if (key == VK_UP || key == VK_DOWN) move(key == VK_UP ? text_.Previous(caret) : text_.Next(caret));
        return key == VK_UP || key == VK_DOWN;
      }
      if (preferred_x_ < 0) preferred_x_ = CaretX();
      const int step = key == VK_UP || key == VK_DOWN ? 1 : VisibleLines();
      const int line = static_cast<int>(LineOf(caret)) + (key == VK_UP || key == VK_PRIOR ? -step : step);
      const int last = static_cast<int>(lines_.size()) - 1;
      std::size_t to;
      if (line < 0) {
        to = 0;
      } else if (line > last) {
        to = text_.text().size();
      } else {
        to = PositionOnLine(static_cast<std::size_t>(line), preferred_x_);
      }
      const int keep = preferred_x_;
      move(to);
      preferred_x_ = keep;
      return true;
    }
    case VK_BACK:
      // When nothing was deleted, Changed(false) skips the title and layout but still brings the
      // caret into view.
      Changed(text_.DeleteBackward());
      return true;
    case VK_DELETE:
      Changed(text_.DeleteForward());
      return true;
    case VK_INSERT:
      if (!shift) return false;
      Paste();
      return true;
    case VK_RETURN:
      if (!multi_) return false;
      Changed(text_.Replace(u"\r\n"));
      return true;
    // Letter keys carry the code of their capital letter, whether Shift is held or not.
    case 'A':
      if (!control) return false;
      text_.SelectAll();
      Changed(false);
      return true;
    case 'V':
      if (!control) return false;
      Paste();
      return true;
    default:
      return false;
  }
}

// Text arrives one UTF-16 unit at a time. U+1F600 comes as D83D, which is held back, and then
// DE00, and both enter as one edit. Control characters are dropped here: Backspace, Enter and
// Ctrl+V have already acted in OnKey.
void EditBox::OnChar(char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_surrogate_ = unit;
    return;
  }
  std::u16string typed;
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (!high_surrogate_) return;  // half a character: nothing to type
    typed = {high_surrogate_, unit};
  } else if (unit >= 0x20 && unit != 0x7F) {
    typed = {unit};
  }
  // A unit that is not a low half also discards a waiting high half, so it cannot pair with a
  // later one.
  high_surrogate_ = 0;
  if (!typed.empty()) Changed(text_.Replace(typed));
}

EditBox::BarParts EditBox::Bar() const {
  const RECT bar = BarRect();
  // In a bar under 34 pixels high the arrows share the height: at 20 they take 10 each and leave
  // no track.
  const int arrow = std::min(kBar, (bar.bottom - bar.top) / 2);
  BarParts parts;
  parts.up = {bar.left, bar.top, bar.right, bar.top + arrow};
  parts.down = {bar.left, bar.bottom - arrow, bar.right, bar.bottom};
  parts.track = {bar.left, parts.up.bottom, bar.right, parts.down.top};
  const int track = parts.track.bottom - parts.track.top;
  const int total = static_cast<int>(lines_.size());
  const int shown = VisibleLines();
  // An empty thumb marks a bar that cannot scroll; callers test its height before using it.
  if (total <= shown || track <= 0) {
    parts.thumb = {};
    return parts;
  }
  const int height = std::max(std::min(8, track), track * shown / total);
  const int top = parts.track.top + (track - height) * first_line_ / std::max(1, MaxFirstLine());
  parts.thumb = {bar.left + 1, top, bar.right - 1, top + height};
  return parts;
}

// False lets the press go on to the text. A press on the bar counts as used even when there is
// nothing to scroll.
bool EditBox::OnBarPress(int x, int y) {
  if (!bar_ || !Inside(BarRect(), x, y)) return false;
  const BarParts parts = Bar();
  if (Inside(parts.up, x, y)) {
    ScrollLines(-1);
  } else if (Inside(parts.down, x, y)) {
    ScrollLines(1);
  } else if (parts.thumb.bottom > parts.thumb.top && Inside(parts.thumb, x, y)) {
    thumb_drag_ = true;
    thumb_grab_ = y - parts.thumb.top;
    SetCapture(hwnd_);
  } else if (parts.thumb.bottom > parts.thumb.top) {
    // A press on the track beside the thumb moves one page towards the pointer.
    ScrollLines(y < parts.thumb.top ? -VisibleLines() : VisibleLines());
  }
  return true;
}

void EditBox::OnThumbDrag(int y) {
  const BarParts parts = Bar();
  const int room = (parts.track.bottom - parts.track.top) - (parts.thumb.bottom - parts.thumb.top);
  if (room <= 0) return;
  const int offset = std::clamp(y - thumb_grab_ - parts.track.top, 0, room);
  first_line_ = (offset * MaxFirstLine() + room / 2) / room;
  InvalidateRect(hwnd_);
}

void EditBox::PaintBar(Canvas& canvas) {
  const BarParts parts = Bar();
  canvas.FillRect(BarRect(), kBarTrack);
  if (parts.thumb.bottom > parts.thumb.top) canvas.FillRect(parts.thumb, kBarThumb);
  const bool usable = parts.thumb.bottom > parts.thumb.top && IsWindowEnabled(hwnd_);
  // The arrows: small triangles, grey when there is nothing to scroll.
  const COLORREF arrow = usable ? kBarArrow : kDisabledBorder;
  for (const bool up : {true, false}) {
    const RECT& box = up ? parts.up : parts.down;
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    for (int row = 0; row < 4; ++row) {
      // Rows are 1, 3, 5 and 7 pixels wide. The up arrow grows downwards from its tip, the down
      // arrow upwards.
      const int y = up ? cy - 2 + row : cy + 1 - row;
      canvas.FillRect({cx - row, y, cx + row + 1, y + 1}, arrow);
    }
  }
}

void EditBox::Paint() {
  const std::unique_ptr<Canvas> dc = GetDC(hwnd_);
  if (!dc) return;
  const bool enabled = IsWindowEnabled(hwnd_);
  const bool focus = enabled && focused();
  const RECT client = Client();
  // Covers the whole box, since WM_ERASEBKGND is answered without drawing.
  dc->FillRect(client, enabled ? kFace : kDisabledFace);
  if (border_) {
    const COLORREF edge = !enabled ? kDisabledBorder : (focus ? kFocusBorder : kBorder);
    dc->FillRect({client.left, client.top, client.right, client.top + 1}, edge);
    dc->FillRect({client.left, client.bottom - 1, client.right, client.bottom}, edge);
    dc->FillRect({client.left, client.top, client.left + 1, client.bottom}, edge);
    dc->FillRect({client.right - 1, client.top, client.right, client.bottom}, edge);
  }
  if (bar_) PaintBar(*dc);

  const RECT area = TextArea();
  const Font& f = font();
  const int height = line_height();
  const std::u16string& text = text_.text();
  // Without focus the selection is empty, so each line falls into the last run and is drawn plain.
  const std::size_t sel_begin = focus ? text_.selection_begin() : 0;
  const std::size_t sel_end = focus ? text_.selection_end() : 0;
  const COLORREF plain = enabled ? kTextColour : kDisabledText;
  const int last = std::min(static_cast<int>(lines_.size()), first_line_ + VisibleLines() + 1);
  for (int i = first_line_; i < last; ++i) {
    const LineSpan& line = lines_[static_cast<std::size_t>(i)];
    const int top = area.top + (i - first_line_) * height;
    const int left = area.left - scroll_x_;
    RECT clip = area;
    clip.top = std::max(clip.top, top);
    clip.bottom = std::min(clip.bottom, top + height);
    if (clip.top >= clip.bottom) continue;
    // Three runs: before, inside and after the selection.
    const std::size_t cuts[] = {line.begin, std::clamp(sel_begin, line.begin, line.end),
                                std::clamp(sel_end, line.begin, line.end), line.end};
    for (int run = 0; run < 3; ++run) {
      const std::size_t from = cuts[run], to = cuts[run + 1];
      if (from >= to) continue;
      const int x = left + Measure(line.begin, from);
      if (run == 1) {
        RECT band{x, top, left + Measure(line.begin, to), top + height};
        band = {std::max(band.left, clip.left), band.top, std::min(band.right, clip.right), band.bottom};
        dc->FillRect({band.left, clip.top, band.right, clip.bottom}, kSelection);
      }
      dc->DrawRun(f, clip, x, top + f.ascent(), std::u16string_view(text).substr(from, to - from),
                  run == 1 ? kSelectedText : plain);
    }
  }
  if (focus && caret_on_) {
    const int line = static_cast<int>(LineOf(text_.caret()));
    const int top = area.top + (line - first_line_) * height;
    const int x = area.left - scroll_x_ + CaretX();
    RECT caret{x, std::max(top, area.top), x + 1, std::min(top + height, area.bottom)};
    // The caret still shows in an area of no width, where right equals left.
    if (caret.left >= area.left && caret.left < std::max(area.right, area.left + 1))
      dc->FillRect(caret, kTextColour);
  }
}

INT_PTR EditBox::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      // Must come before Relayout, which asks for the client rectangle through hwnd_.
      hwnd_ = hwnd;
      if (const auto window = window::Lookup(hwnd)) dpi_ = window->dpi;
      Relayout();
      return 0;
    case kSetFont:
      font_ = reinterpret_cast<HFONT>(wparam);
      Relayout();
      Changed(false);
      return 1;
    case kSetRect:
      if (!lparam) return 0;
      format_ = *reinterpret_cast<const RECT*>(lparam);
      Relayout();
      Changed(false);
      return 1;
    case kLimitText:
      text_.SetLimit(wparam, lparam == 1);
      return 1;
    case WM_SETTEXT:
      // The new text is read from the window's title, so that must be set before this message
      // arrives. Changed then writes the text back as text_ holds it.
      text_.SetText(GetWindowText(hwnd));
      first_line_ = scroll_x_ = 0;
      Changed(true);
      return 1;
    case WM_SIZE:
      Relayout();
      Changed(false);
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFOCUS:
      // Changed sets the blink timer only while the box has the focus.
      if (focused()) Changed(false);  // starts the caret
      return 0;
    case WM_KILLFOCUS:
      KillTimer(hwnd_, kBlink);
      selecting_ = thumb_drag_ = false;
      InvalidateRect(hwnd_);
      return 0;
    case WM_TIMER:
      if (wparam != kBlink) return 0;
      if (!focused()) {
        KillTimer(hwnd_, kBlink);
      } else {
        caret_on_ = !caret_on_;
      }
      InvalidateRect(hwnd_);
      return 0;
    case WM_KEYDOWN:
      // For this message lparam carries the modifier keys. A disabled box uses no key, so all of
      // them go to the parent.
      if (IsWindowEnabled(hwnd_) && OnKey(wparam, static_cast<WPARAM>(lparam))) return 1;
      PostMessage(parent_, WM_KEYDOWN, wparam, lparam);
      return 0;
    case WM_CHAR:
      if (IsWindowEnabled(hwnd_)) OnChar(static_cast<char16_t>(wparam));
      return 1;
    case WM_LBUTTONDOWN: {
      if (OnBarPress(X(lparam), Y(lparam))) return 1;
      text_.MoveCaret(PositionAt(X(lparam), Y(lparam)), false);
      selecting_ = true;
      SetCapture(hwnd_);
      Changed(false);
      return 1;
    }
    case WM_MOUSEMOVE:
      if (thumb_drag_) {
        OnThumbDrag(Y(lparam));
      } else if (selecting_) {
        // True keeps the other end of the selection where the press put it, so the drag extends
        // it.
        text_.MoveCaret(PositionAt(X(lparam), Y(lparam)), true);
        Changed(false);
      }
      return 1;
    case WM_LBUTTONUP:
      // The flags are read before they are cleared: capture is released only if a drag in this box
      // took it.
      if (selecting_ || thumb_drag_) ReleaseCapture();
      selecting_ = thumb_drag_ = false;
      return 1;
    case WM_MBUTTONDOWN:
      text_.MoveCaret(PositionAt(X(lparam), Y(lparam)), false);
      Paste();
      return 1;
    case WM_MOUSEWHEEL: {
      if (!multi_) return 1;
      const int notches = static_cast<std::int16_t>(HIWORD(wparam)) / WHEEL_DELTA;
      // Turning the wheel away from the user is positive and must lower the first line: one notch
      // gives -3 lines.
      ScrollLines(-notches * kWheelLines);
      return 1;
    }
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}

}  // namespace

HWND CreateEditWindow(HWND parent, const RECT& rect, unsigned style) {
  // The procedure holds the box by shared pointer, so the box lives as long as any copy of it, and
  // copies work on the same state.
  auto box = std::make_shared<EditBox>(parent, style);
  return window::CreateChildWindow(
      parent, rect, [box](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        return box->Proc(hwnd, message, wparam, lparam);
      });
}

bool SetEditFont(HWND edit, HFONT font) {
  return SendMessage(edit, kSetFont, reinterpret_cast<WPARAM>(font), 1) != 0;
}

// The caller's rectangle is passed by address and needs to last only for the call: SendMessage
// waits for the answer, and Proc copies the value.
bool SetEditFormatRect(HWND edit, const RECT& rect) {
  return SendMessage(edit, kSetRect, 0, reinterpret_cast<LPARAM>(&rect)) != 0;
}

bool SetEditLimit(HWND edit, int units, EditOverflow overflow) {
  // A negative count becomes 0 first, since the unsigned WPARAM would turn it into a huge limit.
  return SendMessage(edit, kLimitText, static_cast<WPARAM>(std::max(units, 0)),
                     overflow == EditOverflow::Refuse ? 1 : 0) != 0;
}

}  // namespace platform
