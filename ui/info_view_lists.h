// The two painted lists of the debug information window: a report view (a header of column
// headings, then rows of cells) and a list box of log lines with a vertical scroll bar. They
// hold their texts and paint them; the window decides which one shows.
#pragma once

#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/window/types.h"

class InfoReportView {
 public:
  struct Column {
    std::u16string heading;
    int width = 0;
  };

  void SetRect(const RECT& rect) { rect_ = rect; }
  const RECT& rect() const { return rect_; }
  void InsertColumn(std::u16string heading, int width) {
    columns_.push_back({std::move(heading), width});
  }
  void DeleteAllItems() { rows_.clear(); }
  void AddRow(std::vector<std::u16string> cells) { rows_.push_back(std::move(cells)); }
  const std::vector<Column>& columns() const { return columns_; }
  const std::vector<std::vector<std::u16string>>& rows() const { return rows_; }

  // The header band and the top of row n, in the canvas's current font.
  int HeaderHeight(const platform::Canvas& canvas) const;
  int RowTop(const platform::Canvas& canvas, int n) const;
  void Paint(platform::Canvas& canvas) const;

 private:
  RECT rect_{};
  std::vector<Column> columns_;
  std::vector<std::vector<std::u16string>> rows_;
};

class InfoLogList {
 public:
  static constexpr int kScrollBarWidth = 16;

  void SetRect(const RECT& rect) { rect_ = rect; }
  const RECT& rect() const { return rect_; }
  // Keeps every line; while the view shows the end it follows new lines.
  void AddString(std::u16string line);
  const std::vector<std::u16string>& lines() const { return lines_; }
  // The first line shown, given the canvas's font for the line height.
  int TopIndex(const platform::Canvas& canvas) const;
  // A press on the scroll bar pages up (above the thumb) or down (below it); true when it
  // was on the scroll bar.
  bool OnPress(const platform::Canvas& canvas, int x, int y);
  void Paint(platform::Canvas& canvas) const;

 private:
  int VisibleLines(const platform::Canvas& canvas) const;
  int MaxTop(const platform::Canvas& canvas) const;
  RECT ThumbRect(const platform::Canvas& canvas) const;

  RECT rect_{};
  std::vector<std::u16string> lines_;
  bool follow_end_ = true;
  int top_ = 0;  // used while not following the end
};
