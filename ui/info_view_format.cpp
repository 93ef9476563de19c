/*
 * Turns the download's byte ranges into the table's texts. BuildInfoViewRows sorts its own copy of
 * the items, passes the numbers through the size and rate formatters, and closes with a row that
 * sums the running speeds.
 */
#include "ui/info_view_format.h"

#include <algorithm>
#include <cstdio>

#include "foundation/text_convert.h"

namespace {

std::u16string Narrow(const char* text) { return StringToWString(text); }

}  // namespace

std::u16string InfoViewFormatSize(std::uint64_t n) {
  char buffer[64];
  return Narrow(FormatByteSize(static_cast<std::uint32_t>(n), buffer, sizeof buffer));
}

std::u16string InfoViewFormatRate(std::int64_t start, std::int64_t end, std::int64_t position) {
  float rate;
  if (end - start <= 0) {
    rate = position > start ? 100.0f : 0.0f;
  } else {
    // With start 0, end 200 and position 50 this gives 25.00.
    rate = static_cast<float>(position - start) * 100.0f / static_cast<float>(end - start);
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(rate));
  return Narrow(buffer);
}

std::vector<std::vector<std::u16string>> BuildInfoViewRows(std::vector<InfoViewItem> items) {
  // The sort is stable, so items with equal ids keep the order they came in.
  std::stable_sort(items.begin(), items.end(),
                   [](const InfoViewItem& a, const InfoViewItem& b) { return a.id < b.id; });
  std::vector<std::vector<std::u16string>> rows;
  std::uint64_t total = 0;
  for (const InfoViewItem& item : items) {
    std::u16string status, url;
    AnsiToWide(status, item.status);
    AnsiToWide(url, item.url);
    rows.push_back({
        Narrow(std::to_string(item.id).c_str()),
        InfoViewFormatSize(static_cast<std::uint64_t>(item.start)),
        InfoViewFormatSize(static_cast<std::uint64_t>(item.end)),
        InfoViewFormatSize(static_cast<std::uint64_t>(item.position - item.start)),
        InfoViewFormatRate(item.start, item.end, item.position),
        InfoViewFormatSize(item.speed) + u"/s",
        status,
        url,
    });
    // The sum is 64 bits wide, so adding several 32-bit speeds does not wrap it.
    if (item.running) total += item.speed;
  }
  // Created at full width, so the cells after the first two stay empty and the row is as long as
  // the others.
  std::vector<std::u16string> last(kInfoViewColumnCount);
  last[0] = u"Total Speed:";
  last[1] = InfoViewFormatSize(total);
  rows.push_back(std::move(last));
  return rows;
}
