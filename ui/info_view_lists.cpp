/*
 * Paints the report table and the log list, and works out the log's scrolling. Neither list stores
 * pixel positions for its contents: row tops, page size and thumb are computed on each call from
 * the rectangle, the canvas's font and the stored texts. Painting and hit testing therefore agree
 * only when their canvases use the same font. The log's position is either "follow the end" or a
 * fixed first line, and TopIndex settles which one applies.
 */
#include "ui/info_view_lists.h"

#include <algorithm>

#include "platform/canvas/text_layout.h"

namespace {

constexpr COLORREF kListBack = 0xFFFFFF;
constexpr COLORREF kListBorder = 0x828790;
constexpr COLORREF kHeaderBack = 0xF7F7F7;
constexpr COLORREF kHeaderLine = 0xE5E5E5;
constexpr COLORREF kText = 0x000000;
constexpr COLORREF kTrack = 0xF0F0F0;
constexpr COLORREF kThumb = 0xCDCDCD;
constexpr int kCellPadding = 6;
constexpr UINT kCellFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;

void Frame(platform::Canvas& canvas, const RECT& r, COLORREF colour) {
  canvas.FillRect({r.left, r.top, r.right, r.top + 1}, colour);
  canvas.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, colour);
  canvas.FillRect({r.left, r.top, r.left + 1, r.bottom}, colour);
  canvas.FillRect({r.right - 1, r.top, r.right, r.bottom}, colour);
}

// Text in a cell, cut to the cell and to the list's inside.
void Cell(platform::Canvas& canvas, const std::u16string& text, RECT cell, const RECT& inside) {
  // A cell from 8 to 108 leaves the text 14 to 105: full padding on the left, half on the right.
  cell.left += kCellPadding;
  cell.right = std::min(cell.right - kCellPadding / 2, inside.right);
  cell.bottom = std::min(cell.bottom, inside.bottom);
  // A column that starts beyond the list's inside ends up with left past right and is dropped
  // here.
  if (cell.left >= cell.right || cell.top >= cell.bottom || text.empty()) return;
  canvas.DrawText(text, &cell, kCellFormat);
}

RECT Inside(const RECT& r) { return {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}; }

// The empty framed box of a list, ready for its text; returns the inside of the frame.
RECT PaintListBox(platform::Canvas& canvas, const RECT& r) {
  canvas.FillRect(r, kListBack);
  Frame(canvas, r, kListBorder);
  canvas.SetBkMode(TRANSPARENT);
  canvas.SetTextColor(kText);
  return Inside(r);
}

}  // namespace

int InfoReportView::HeaderHeight(const platform::Canvas& canvas) const {
  return canvas.font().line_height() + 8;
}

// With a line height of 13 the header takes 21 pixels and a row 17, so in a list whose top is 45,
// row 2 starts at 45 + 1 + 21 + 34 = 101.
int InfoReportView::RowTop(const platform::Canvas& canvas, int n) const {
  return rect_.top + 1 + HeaderHeight(canvas) + n * (canvas.font().line_height() + 4);
}

void InfoReportView::Paint(platform::Canvas& canvas) const {
  const RECT inside = PaintListBox(canvas, rect_);
  const int header = HeaderHeight(canvas);
  canvas.FillRect({inside.left, inside.top, inside.right, inside.top + header}, kHeaderBack);
  canvas.FillRect({inside.left, inside.top + header - 1, inside.right, inside.top + header},
                  kHeaderLine);
  int x = inside.left;
  for (const Column& column : columns_) {
    Cell(canvas, column.heading, {x, inside.top, x + column.width, inside.top + header}, inside);
    x += column.width;
    canvas.FillRect({x - 1, inside.top + 2, x, inside.top + header - 2}, kHeaderLine);
  }
  const int row_height = canvas.font().line_height() + 4;
  for (std::size_t n = 0; n < rows_.size(); ++n) {
    const int top = RowTop(canvas, static_cast<int>(n));
    // This list does not scroll; rows that start below the frame are not drawn.
    if (top >= inside.bottom) break;
    x = inside.left;
    // Bounded by both counts: a short row leaves its last columns blank, and surplus cells are
    // ignored.
    for (std::size_t c = 0; c < columns_.size() && c < rows_[n].size(); ++c) {
      Cell(canvas, rows_[n][c], {x, top, x + columns_[c].width, top + row_height}, inside);
      x += columns_[c].width;
    }
  }
}

void InfoLogList::AddString(std::u16string line) { lines_.push_back(std::move(line)); }

// Counts whole lines only, less 2 pixels for the frame: a height of 132 with 13-pixel lines gives
// 10. The lower bounds of 1 prevent a division by zero and make a page at least one line.
int InfoLogList::VisibleLines(const platform::Canvas& canvas) const {
  const int line = std::max(canvas.font().line_height(), 1);
  return std::max((rect_.bottom - rect_.top - 2) / line, 1);
}

// The largest first line that still fills the view: 25 lines with 10 visible give 15.
int InfoLogList::MaxTop(const platform::Canvas& canvas) const {
  return std::max(static_cast<int>(lines_.size()) - VisibleLines(canvas), 0);
}

int InfoLogList::TopIndex(const platform::Canvas& canvas) const {
  // top_ is capped because a larger rectangle or smaller font lowers MaxTop after top_ was stored.
  return follow_end_ ? MaxTop(canvas) : std::min(top_, MaxTop(canvas));
}

RECT InfoLogList::ThumbRect(const platform::Canvas& canvas) const {
  const RECT inside = Inside(rect_);
  const RECT track{inside.right - kScrollBarWidth, inside.top, inside.right, inside.bottom};
  const int total = std::max(static_cast<int>(lines_.size()), 1);
  const int visible = VisibleLines(canvas);
  const int height = track.bottom - track.top;
  // When everything fits, the thumb is the whole track, so no press can land above or below it.
  if (static_cast<int>(lines_.size()) <= visible) return track;
  // In a track of 130 pixels, 10 visible of 25 lines give a thumb of 52. At top index 15 it starts
  // 78 down and ends exactly at the track's end. The minimum of 8 keeps it visible in a long log.
  const int thumb = std::max(height * visible / total, 8);
  const int top = track.top + (height - thumb) * TopIndex(canvas) / std::max(MaxTop(canvas), 1);
  return {track.left, top, track.right, top + thumb};
}

// A press on the thumb itself returns true but moves nothing.
bool InfoLogList::OnPress(const platform::Canvas& canvas, int x, int y) {
  const RECT inside = Inside(rect_);
  if (x < inside.right - kScrollBarWidth || x >= inside.right || y < inside.top ||
      y >= inside.bottom)
    return false;
  const RECT thumb = ThumbRect(canvas);
  const int page = VisibleLines(canvas);
  const int top = TopIndex(canvas);
  if (y < thumb.top) {
    top_ = std::max(top - page, 0);
    follow_end_ = false;
  } else if (y >= thumb.bottom) {
    top_ = std::min(top + page, MaxTop(canvas));
    // Paging down to the end resumes following: with 25 lines and 10 visible, a page up goes from
    // 15 to 5, and a page down returns to 15 and sets the flag again.
    follow_end_ = top_ >= MaxTop(canvas);
  }
  return true;
}

void InfoLogList::Paint(platform::Canvas& canvas) const {
  const RECT inside = PaintListBox(canvas, rect_);
  const int line = canvas.font().line_height();
  const RECT text_area{inside.left, inside.top, inside.right - kScrollBarWidth, inside.bottom};
  int y = inside.top;
  for (std::size_t n = static_cast<std::size_t>(TopIndex(canvas));
       n < lines_.size() && y < inside.bottom; ++n) {
    RECT r{text_area.left + 2, y, text_area.right, std::min(y + line, inside.bottom)};
    if (!lines_[n].empty())
      canvas.DrawText(lines_[n], &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    // A blank line draws nothing but still takes its height.
    y += line;
  }
  canvas.FillRect({text_area.right, inside.top, inside.right, inside.bottom}, kTrack);
  const RECT thumb = ThumbRect(canvas);
  canvas.FillRect({thumb.left + 2, thumb.top + 1, thumb.right - 2, thumb.bottom - 1}, kThumb);
}
