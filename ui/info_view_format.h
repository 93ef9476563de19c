// The texts of the debug information window's table: one row per byte range of the download,
// then a total-speed row. Pure functions of the rows handed in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One byte range as the window shows it (the download page converts its progress record).
struct InfoViewItem {
  std::int32_t id = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;       // last byte, inclusive
  std::int64_t position = 0;  // next byte to write
  std::uint32_t speed = 0;    // bytes per second
  bool running = false;       // counts towards the total speed
  std::string status;         // the status name
  std::string url;
};

// The table's columns.
struct InfoViewColumn {
  const char16_t* heading;
  int width;  // pixels
};
inline constexpr InfoViewColumn kInfoViewColumns[] = {
    {u"Num", 100}, {u"Start", 100}, {u"End", 100},    {u"Current", 100},
    {u"Rate", 50}, {u"Speed", 100}, {u"Status", 150}, {u"Url", 450},
};
inline constexpr int kInfoViewColumnCount = 8;

// "%.2fMB" above 1,048,576, "%dByte" below 1,025, else "%.2fKB"; of the low 32 bits of n.
std::u16string InfoViewFormatSize(std::uint64_t n);
// "%.2f" of the percentage of the range written. A range without length shows 100.00 once its
// byte is written and 0.00 before, instead of dividing by zero.
std::u16string InfoViewFormatRate(std::int64_t start, std::int64_t end, std::int64_t position);
// The rows in id order, each of kInfoViewColumnCount texts, then "Total Speed:" with the sum
// of the running items' speeds.
std::vector<std::vector<std::u16string>> BuildInfoViewRows(std::vector<InfoViewItem> items);
