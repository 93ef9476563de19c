// The engine's state for one range request (DownloadItem::transfer); private to download/.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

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
  // No byte for this long ends the transfer as libcurl's low-speed limit (1 byte per second
  // for that long) would; libcurl measures it over a moving average and ends it seconds late.
  std::uint32_t lowSpeedAbortMs = 0;
  bool timedOut = false;
  // Received bytes not yet in the file: they begin at `pendingAt` and end at the item's
  // position, which counts them already. Written in large blocks, and always before the
  // transfer's handle goes, so no end check can see the range short of them.
  std::vector<char> pending;
  std::int64_t pendingAt = 0;
  // The socket's low-water mark (SO_RCVLOWAT) last set, and what the rate is measured from.
  int socket = -1;  // the connection's, from libcurl's socket callback
  int lowWater = 1;
  std::int64_t received = 0;
  std::uint32_t firstDataTime = 0;
  // Held by the range's thread while it clips a piece, moves its position and writes, and by
  // the dispatcher while it reads the position to cut the range or lowers its end. Taken last:
  // nothing else is locked while it is held.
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
