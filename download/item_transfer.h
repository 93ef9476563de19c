// The engine's state for one range request (DownloadItem::transfer); private to download/.
#pragma once

#include <cstdint>
#include <mutex>

#include "download/downloader.h"

struct ItemTransfer {
  // What the current response said about itself; reset by every status line, so only the
  // final response after redirects counts. Touched by the range's own thread only.
  struct Response {
    long status = 0;
    std::int64_t rangeStart = -1;  // first byte of the Content-Range
    int verdict = 0;               // 0 not checked, 1 data, -1 refused
  } response;
  // The request was never made: the proxy was refused.
  bool refused = false;
  // Held by the range's thread while it clips and writes a piece and moves its position, and
  // by the dispatcher while it reads the position to cut the range or lowers its end. Taken
  // last: nothing else is locked while it is held.
  std::mutex rangeLock;
};

// Runs `change` on the item's range while its thread cannot write (items without a request
// have no writer).
template <class Change>
auto WithRangeHeld(DownloadItem& item, Change change) {
  if (!item.transfer) return change();
  std::lock_guard guard(item.transfer->rangeLock);
  return change();
}
