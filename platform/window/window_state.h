// The window system's own state: the window record, the handle table and the per-thread
// queues. Internal to platform/window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/damage.h"
#include "platform/window/backend.h"
#include "platform/window/window.h"

namespace platform::window {

class ThreadQueue;

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<ThreadQueue> queue;  // the owner thread's
  bool dialog = false;
  bool layered = false;
  bool click_through = false;
  HWND owner = nullptr;
  // A child (an edit box) lies inside its top-level parent at `bounds` in the parent's client
  // pixels, has no native window and is drawn over the parent's surface (ComposeChildren).
  HWND parent = nullptr;
  COLORREF background = 0xFFFFFF;
  // The DPI the window is shown at (a child's is its top-level's). Its client area and its
  // children's places stay in 96-DPI pixels; its surface holds that picture at the DPI.
  int dpi = 96;

  // Touched on the owner thread only.
  bool destroying = false;

  std::atomic<bool> modal{false};
  std::atomic<bool> end_requested{false};
  std::atomic<INT_PTR> end_result{0};
  std::atomic<bool> enabled{true};
  std::atomic<bool> paint_pending{false};

  // The procedure (SetWindowProc may run on any thread), geometry and look, under `mutex`.
  std::mutex mutex;
  WindowProc proc;
  RECT bounds{};  // screen coordinates
  bool visible = false;
  bool minimized = false;
  std::u16string title;
  std::vector<HWND> children;  // of a top-level, bottom to top
  HWND focus = nullptr;        // of a top-level: the child that gets its keys, if any

  // The client surface, under `surface_mutex`.
  std::recursive_mutex
      surface_mutex;  // recursive: a painter may draw a control straight to the window
  Bitmap surface;
  // What was drawn on the surface since the backend last showed it (its Present clears it), in
  // the surface's pixels, and how many times it was drawn on at all (SurfaceDrawCount); under
  // `surface_mutex`.
  Damage surface_changes;
  std::uint64_t surface_draws = 0;

  // Backend data.
  std::uint64_t native = 0;
  std::atomic<std::uint32_t> last_shot{0};  // real tick of the last automatic screenshot
  void* native_data = nullptr;

  RECT Bounds() {
    std::lock_guard lock(mutex);
    return bounds;
  }
  bool Visible() {
    std::lock_guard lock(mutex);
    return visible;
  }
  WindowProc Proc() {
    std::lock_guard lock(mutex);
    return proc;
  }
  // The procedure before; the caller lets it go outside the lock.
  WindowProc ExchangeProc(WindowProc next) {
    std::lock_guard lock(mutex);
    return std::exchange(proc, std::move(next));
  }
};

// Client pixels (96-DPI) and device pixels of a window at `dpi`: a pixel maps to the one
// under its centre, so that either way and back gives the pixel it started from; at 96 DPI
// both are the identity.
int ToDevice(int client, int dpi);
int ToClient(int device, int dpi);
// The client extent that covers `device` pixels (the page fills the window).
int ClientExtent(int device, int dpi);

std::shared_ptr<Window> Lookup(HWND hwnd);
// The top-level window a window lies in (itself for a top-level).
std::shared_ptr<Window> RootOf(const std::shared_ptr<Window>& window);
// Between the client coordinates of a window (its top-level's 96-DPI pixels) and the screen.
POINT ClientToScreenPoint(Window& window, POINT client);
POINT ScreenToClientPoint(Window& window, POINT screen);
// The client size of a window of the given device size: a top-level's scaled back to 96 DPI.
SIZE ClientSizeOf(const Window& window, int width, int height);
// The visible child of a top-level under a point of its client area, topmost first; null when
// none.
std::shared_ptr<Window> ChildAt(Window& root, int x, int y);
HWND Register(std::shared_ptr<Window> window);
void Unregister(HWND hwnd);
std::vector<std::shared_ptr<Window>> AllWindows();

Backend* CurrentBackend();
// The clock timers run on: the headless manual clock when a test turned it on, else the
// system tick count.
std::uint32_t Now();
bool ManualClock();

struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  LRESULT result = 0;
  bool done = false;  // under the sender's queue mutex
  std::shared_ptr<ThreadQueue> sender;
};

struct PostedMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  std::unique_ptr<UserPayload> payload;
};

struct Timer {
  HWND hwnd = nullptr;
  std::uintptr_t id = 0;
  UINT interval = 0;
  std::uint32_t due = 0;
};

class ThreadQueue {
 public:
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<PostedMessage> posted;
  std::vector<HWND> paint_requests;
  std::vector<Timer> timers;
  // Called once when the loop next finds nothing to do (headless WaitIdle). While one waits,
  // only timers that were due when it began fire first: a timer whose handler outlasts its
  // interval must not keep the waiter out.
  std::vector<std::function<void()>> idle_waiters;
  std::uint32_t idle_since = 0;  // Now() when the latest waiter began
  bool quit = false;
  int quit_code = 0;
  bool alive = true;
  std::thread::id thread = std::this_thread::get_id();

  bool poked = false;  // makes the loop return to its caller to re-check its condition

  void Notify(bool poke = false) {
    std::lock_guard lock(mutex);
    if (poke) poked = true;
    wake.notify_all();
  }
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
bool IsOwnerThread(const Window& window);
// Wakes every thread's loop (the manual clock moved, the composition changed).
void NotifyAllQueues();

// Runs the procedure with the default handling; owner thread only.
LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Waits for and dispatches one message of the calling thread; false once quit was posted
// (the quit stays posted). With `wait` false it returns false too when nothing is pending.
enum class Wait { Yes, No };
bool DispatchOne(Wait wait);
// Destroys a window on its owner thread.
// With `notify` false (the owner thread is ending) no message reaches the procedure.
void DestroyOnOwner(const std::shared_ptr<Window>& window, bool notify = true);
LRESULT SendTo(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam, LPARAM lparam);
// Runs `call` on the window's owner thread while the caller waits (at once when the caller is
// the owner); not at all when that thread has ended.
void RunOnOwner(const std::shared_ptr<Window>& window, const std::function<void()>& call);
// A child of the top-level `parent` at `rect` (its client pixels), shown, owned by the
// parent's thread (made there while the caller waits), sent WM_CREATE. Null when the parent is
// gone, is a child itself or is layered.
HWND CreateChildWindow(HWND parent, const RECT& rect, WindowProc proc);
// The dialog of the outermost modal loop that runs (the application's main dialog); null when
// none runs.
HWND OutermostModalDialog();
// Ends the modal loops that run nested inside the loop of `window` (on its thread, begun after
// it), as a box closed without a button.
void EndNestedModalLoops(const Window& window);
// Window move by pointer tracking, begun by WM_NCLBUTTONDOWN with HTCAPTION.
void BeginDrag(HWND hwnd, int screen_x, int screen_y);
// With PELMOR_SCREENSHOT_DIR set, saves what the window shows: throttled after painting, at
// once before it is destroyed.
enum class AutoShot { Throttled, Now };
void AutoScreenshot(Window& window, AutoShot when);
// Forgets capture and drag of a window that goes away.
void ForgetInputState(HWND hwnd);

// Draws the visible children of `root` over a copy of its surface held at `pixels` (rows
// `stride` pixels apart, the root's size), adding the rectangles drawn to `composed` when it is
// given. The caller holds the root's surface lock.
void ComposeChildren(Window& root, std::uint32_t* pixels, int stride,
                     std::vector<RECT>* composed = nullptr);
// Its surface with its children drawn over it, at the window's DPI.
Bitmap ComposedSurface(Window& window);
// What the display shows of it: the composed surface cut to the window's device size, as
// plain pixels.
Bitmap ShownSurface(Window& window);
// Notes that `area` of the surface (its pixels; null: all of it) was drawn on; the caller holds
// the surface lock.
void SurfaceDrawn(Window& window, const RECT* area = nullptr);
// Shows the top-level again after a child of it changed; on a top-level, Present.
void PresentWindow(Window& window);

}  // namespace platform::window
