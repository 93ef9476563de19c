// Pieces of the X11 display kept apart from its window code: the key map and the reading of
// a selection (the clipboard). Internal to platform/window; no X11 header here, so Xlib's
// macros stay out of whoever includes it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/window/types.h"

struct _XDisplay;
union _XEvent;

namespace platform::window::x11 {

// The VK_ code of a key symbol (letters as their upper-case codes); 0 for keys the window
// system does not pass on as keys.
WPARAM VirtualKey(unsigned long keysym);
// The character a key symbol stands for (Latin-1 and Unicode key symbols); 0 when none.
char32_t KeysymToUnicode(unsigned long keysym);

// Asks a selection's owner for its text as UTF8_STRING and waits a bounded time for it. The
// backend's event thread hands the replies in (Handle); Read may be called from any thread.
class SelectionReader {
 public:
  explicit SelectionReader(_XDisplay* display);
  ~SelectionReader();
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  // The window the replies come to.
  unsigned long window() const { return window_.load(); }
  // Event thread: a SelectionNotify or PropertyNotify for window().
  void Handle(const _XEvent& event);
  // The selection's text; nothing when it has no owner, the owner has no text or does not
  // answer within `bound`.
  std::optional<std::string> Read(const char* selection, std::chrono::milliseconds bound);

 private:
  void Finish(bool ok);
  unsigned long MakeWindow();

  _XDisplay* display_;
  // Replaced after a request timed out, so a late reply cannot pass for the next one's.
  std::atomic<unsigned long> window_{0};
  unsigned long property_ = 0, utf8_ = 0, incr_ = 0;
  std::mutex one_at_a_time_;  // one request in flight
  std::mutex mutex_;          // the fields below
  std::condition_variable done_cv_;
  bool waiting_ = false, incremental_ = false, done_ = false, ok_ = false;
  std::string data_;
};

}  // namespace platform::window::x11
