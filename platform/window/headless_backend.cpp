// The in-memory display: a window is its surface, a stacking order and nothing else. What it
// shows is its surface while it is visible and not minimised.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/headless.h"
#include "platform/window/window_state.h"

namespace platform::window {

void SetManualClock(bool on, std::uint32_t now);
void AdvanceManualClock(std::uint32_t ms);

namespace {

// The one display shared by the backend, which windows' threads call, and the functions that
// inject input. The mutex guards every field and is not recursive, so code holding it must release
// it before calling Raise, Unstack or WindowAt, which lock it themselves.
struct HeadlessDisplay {
  std::mutex mutex;
  std::vector<HWND> stacking;  // bottom to top, visible windows only
  // A window stays listed here while hidden, so showing it again puts it back in the upper layer;
  // DestroyNative removes it.
  std::vector<HWND> topmost;   // kept above the others
  std::optional<std::u16string> clipboard;
  int saver_timeout = 600;  // the X server's default
  SIZE screen{1920, 1080};
  int dpi = 96;
  bool composition = false;
  POINT pointer{};
  // Carried from one event to the next, so that a move between press and release reports the
  // button as held.
  bool button = false;
};

HeadlessDisplay& Display() {
  static HeadlessDisplay display;
  return display;
}

class HeadlessBackend : public Backend {
 public:
  bool CreateNative(Window&) override { return true; }
  void DestroyNative(Window& window) override {
    // Runs before the lock below is taken, because Unstack locks the same mutex.
    Unstack(window.handle);
    std::lock_guard lock(Display().mutex);
    std::erase(Display().topmost, window.handle);
  }
  void SetVisible(Window& window, bool visible) override {
    // Hiding ends here, as stacking holds visible windows only; showing puts the window on top of
    // its layer.
    Unstack(window.handle);
    if (visible) Raise(window.handle);
  }
  void SetMinimized(Window&, bool) override {}
  void SetBounds(Window&, const RECT&) override {}
  void SetTitle(Window&, const std::u16string&) override {}
  void SetIcon(Window&, const Bitmap&) override {}
  // The surface is what it shows: nothing to send.
  void Present(Window& window) override { window.surface_changes.Clear(); }
  std::optional<Bitmap> Capture(Window& window) override { return ShownSurface(window); }
  SIZE ScreenSize() override {
    std::lock_guard lock(Display().mutex);
    return Display().screen;
  }
  int Dpi() override {
    std::lock_guard lock(Display().mutex);
    return Display().dpi;
  }
  bool CompositionEnabled() override {
    std::lock_guard lock(Display().mutex);
    return Display().composition;
  }

  std::optional<std::u16string> ClipboardText() override {
    std::lock_guard lock(Display().mutex);
    return Display().clipboard;
  }
  bool SetTopmost(Window& window) override {
    {
      std::lock_guard lock(Display().mutex);
      auto& topmost = Display().topmost;
      if (std::find(topmost.begin(), topmost.end(), window.handle) == topmost.end())
        topmost.push_back(window.handle);
    }
    // A hidden window must not enter stacking; it gets its place when SetVisible raises it.
    if (window.Visible()) Raise(window.handle);
    return true;
  }
  bool Activate(Window& window) override {
    if (!window.Visible()) return false;
    Raise(window.handle);
    return true;
  }
  int ScreenSaverTimeout() override {
    std::lock_guard lock(Display().mutex);
    return Display().saver_timeout;
  }
  bool SetScreenSaverTimeout(int seconds) override {
    if (seconds < 0) return false;
    std::lock_guard lock(Display().mutex);
    Display().saver_timeout = seconds;
    return true;
  }
  bool EndScreenSaver() override { return false; }  // no saver ever runs here

 private:
  static void Unstack(HWND hwnd) {
    std::lock_guard lock(Display().mutex);
    std::erase(Display().stacking, hwnd);
  }
  // To the top of its layer: a topmost window above every other, the rest below the topmost.
  static void Raise(HWND hwnd) {
    std::lock_guard lock(Display().mutex);
    auto& stacking = Display().stacking;
    const auto& topmost = Display().topmost;
    const auto is_topmost = [&](HWND h) {
      return std::find(topmost.begin(), topmost.end(), h) != topmost.end();
    };
    std::erase(stacking, hwnd);
    if (is_topmost(hwnd)) {
      stacking.push_back(hwnd);
      return;
    }
    const auto first_topmost = std::find_if(stacking.begin(), stacking.end(), is_topmost);
    // Inserting before the first topmost window keeps the two layers apart. With A, B, T from
    // bottom to top and T topmost, raising A gives B, A, T. When no window is topmost, find_if
    // returns the end and the window goes on top.
    stacking.insert(first_topmost, hwnd);
  }
};

// Updates the pointer state, then hands the event to the topmost window at that point. A middle
// press leaves the held button as it was.
void Deliver(InputKind kind, int x, int y) {
  HeadlessDisplay& display = Display();
  bool button;
  {
    std::lock_guard lock(display.mutex);
    display.pointer = {x, y};
    if (kind == InputKind::Press) display.button = true;
    if (kind == InputKind::Release) display.button = false;
    button = display.button;
  }
  InputEvent event;
  event.kind = kind;
  event.target = headless::WindowAt(x, y);
  event.screen_x = x;
  event.screen_y = y;
  event.button_down = button;
  DeliverInput(event);
}

POINT ToScreen(HWND hwnd, int x, int y) {
  POINT point{x, y};
  ClientToScreen(hwnd, &point);
  return point;
}

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace platform::window

namespace platform::headless {

using namespace window;

void SetScreen(int width, int height, int dpi) {
  std::lock_guard lock(Display().mutex);
  Display().screen = {width, height};
  // A DPI of zero or less falls back to 96; width and height are taken as given.
  Display().dpi = dpi > 0 ? dpi : 96;
}

void SetComposition(bool enabled) {
  {
    std::lock_guard lock(Display().mutex);
    Display().composition = enabled;
  }
  for (auto& window : AllWindows()) PostMessage(window->handle, WM_DWMCOMPOSITIONCHANGED, 0, 0);
}

void UseManualClock(std::uint32_t start) { SetManualClock(true, start); }
void AdvanceClock(std::uint32_t ms) { AdvanceManualClock(ms); }
void UseRealClock() { SetManualClock(false, 0); }

void MouseMove(int x, int y) { Deliver(InputKind::Move, x, y); }
void MouseDown(int x, int y) { Deliver(InputKind::Press, x, y); }
void MouseUp(int x, int y) { Deliver(InputKind::Release, x, y); }

// Here and in the calls below, `hwnd` only fixes the screen point: the target is looked up from
// that point, so a window covering it gets the event instead.
void MouseMoveIn(HWND hwnd, int x, int y) {
  const POINT p = ToScreen(hwnd, x, y);
  MouseMove(p.x, p.y);
}
void MouseDownIn(HWND hwnd, int x, int y) {
  const POINT p = ToScreen(hwnd, x, y);
  MouseDown(p.x, p.y);
}
void MouseUpIn(HWND hwnd, int x, int y) {
  const POINT p = ToScreen(hwnd, x, y);
  MouseUp(p.x, p.y);
}
// The pointer arrives before the press, as with a real mouse. Each step converts the coordinates
// anew, so the click follows a window that moves in between.
void ClickIn(HWND hwnd, int x, int y) {
  MouseMoveIn(hwnd, x, y);
  MouseDownIn(hwnd, x, y);
  MouseUpIn(hwnd, x, y);
}

// Keys, unlike the mouse, are aimed at `hwnd` itself, with no lookup by position.
void KeyPress(HWND hwnd, WPARAM key, WPARAM modifiers) {
  InputEvent event;
  event.kind = InputKind::Key;
  event.target = hwnd;
  event.key = key;
  event.modifiers = modifiers;
  DeliverInput(event);
}

// The whole string travels in one event, not one per character.
void TypeText(HWND hwnd, std::u16string_view text) {
  InputEvent event;
  event.kind = InputKind::Text;
  event.target = hwnd;
  event.text = text;
  DeliverInput(event);
}

void MiddleClickIn(HWND hwnd, int x, int y) {
  const POINT p = ToScreen(hwnd, x, y);
  MouseMove(p.x, p.y);
  Deliver(InputKind::MiddlePress, p.x, p.y);
}

// Builds its own event rather than using Deliver, so the stored pointer position stays unchanged.
void WheelIn(HWND hwnd, int x, int y, int delta) {
  const POINT p = ToScreen(hwnd, x, y);
  InputEvent event;
  event.kind = InputKind::Wheel;
  event.target = WindowAt(p.x, p.y);
  event.screen_x = p.x;
  event.screen_y = p.y;
  event.wheel = delta;
  DeliverInput(event);
}

void SetClipboardText(std::optional<std::u16string> text) {
  std::lock_guard lock(Display().mutex);
  Display().clipboard = std::move(text);
}

// Only passes on the request; nothing here destroys the window.
void RequestClose(HWND hwnd) {
  InputEvent event;
  event.kind = InputKind::Close;
  event.target = hwnd;
  DeliverInput(event);
}

HWND WindowAt(int x, int y) {
  std::vector<HWND> stacking;
  {
    std::lock_guard lock(Display().mutex);
    stacking = Display().stacking;
  }
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    const auto window = Lookup(*it);
    // A click-through window (the shadow) lets the pointer reach the window below.
    if (!window || window->click_through || IsIconic(*it)) continue;
    const RECT b = window->Bounds();
    // Right and bottom edges are outside: a window from 0 to 100 holds x = 99 but not x = 100, so
    // adjoining windows never both match.
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return *it;
  }
  return nullptr;
}

// On another thread, leaves a callback in the window's queue and sleeps until it runs or the time
// is up.
bool WaitIdle(HWND hwnd, std::chrono::milliseconds timeout) {
  const auto window = Lookup(hwnd);
  if (!window) return false;
  if (IsOwnerThread(*window)) {
    // The owner cannot wait for itself: it dispatches what is pending instead.
    PumpPendingMessages();
    // Asked again after the pumping, since a dispatched message may have destroyed the window.
    return IsWindow(hwnd);
  }
  // Shared with the callback, which may run after this call has timed out and its locals are gone.
  auto signal = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto reached = std::make_shared<bool>(false);
  {
    ThreadQueue& queue = *window->queue;
    std::lock_guard lock(queue.mutex);
    // Checked under the queue's lock, so no waiter is added to a queue already marked dead.
    if (!queue.alive) return false;
    queue.idle_since = Now();
    queue.idle_waiters.push_back([signal, reached] {
      std::lock_guard inner(signal->first);
      *reached = true;
      signal->second.notify_all();
    });
    // Wakes a thread sleeping on the queue so that it notices the new waiter.
    queue.wake.notify_all();
  }
  std::unique_lock lock(signal->first);
  // The predicate covers a callback that ran before the wait began as well as spurious wake-ups.
  return signal->second.wait_for(lock, timeout, [&] { return *reached; }) && IsWindow(hwnd);
}

}  // namespace platform::headless
