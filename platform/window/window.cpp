// Window records: creation and destruction, the procedure call with the default handling,
// geometry, visibility and the painting surface.
#include <algorithm>
#include <functional>
#include <utility>

#include "platform/window/window_state.h"

namespace platform::window {
namespace {

// Sent to the owner thread by DestroyWindow from another thread.
constexpr UINT kDestroyRequest = WM_USER - 1;
// Runs a std::function<void()>* (LPARAM) on the owner thread; WPARAM is the tag.
constexpr UINT kOwnerCall = WM_USER - 2;
// Must accompany kOwnerCall before Dispatch treats LPARAM as a function pointer, so a window's own
// message with the same number still reaches its procedure.
constexpr WPARAM kOwnerCallTag = 0x4F43414C;

// The window DC: the surface stays locked while it lives and is shown when it goes. A child's
// lock goes first: showing it locks its top-level, whose painters lock the children in turn.
class WindowCanvas : public Canvas {
 public:
  WindowCanvas(std::shared_ptr<Window> window, int dpi)
      : Canvas(window->surface, dpi), window_(std::move(window)), lock_(window_->surface_mutex) {}
  ~WindowCanvas() override {
    // Present runs under the surface lock, so neither the pixels nor the native window can change
    // underneath it: DestroyOnOwner takes the same lock before destroying the native window. The
    // lock is released before the screenshot, which goes through the backend again.
    if (!window_->parent) {
      if (Backend* backend = CurrentBackend()) backend->Present(*window_);
      lock_.unlock();
      AutoScreenshot(*window_, AutoShot::Throttled);
      return;
    }
    lock_.unlock();
    PresentWindow(*window_);
    // Shots are kept per top-level window, so a child's painting updates its root's picture.
    if (const auto root = RootOf(window_)) AutoScreenshot(*root, AutoShot::Throttled);
  }

 protected:
  void Touched(const RECT& area) override {
    const RECT pixels = ToPixels(area);
    SurfaceDrawn(*window_, &pixels);
  }

 private:
  // Must stay declared before lock_: the lock is built from window_, and on destruction it is
  // released before this reference, which keeps the mutex and surface alive.
  std::shared_ptr<Window> window_;
  std::unique_lock<std::recursive_mutex> lock_;
};

void FillBackground(Window& window) {
  std::lock_guard lock(window.surface_mutex);
  window.surface.Fill(window.layered ? 0u : ColorRefToPixel(window.background));
  SurfaceDrawn(window);
}

}  // namespace

void SurfaceDrawn(Window& window, const RECT* area) {
  Damage& changes = window.surface_changes;
  if (changes.width() != window.surface.width() || changes.height() != window.surface.height()) {
    changes = Damage(window.surface.width(), window.surface.height());
    changes.MarkAll();
  } else if (area) {
    changes.Mark(*area);
  } else {
    changes.MarkAll();
  }
  ++window.surface_draws;
}

// Must run on the owner thread; SendTo and DispatchOne see to that. Internal requests are handled
// first, then the procedure, then the dialog defaults. The local shared_ptr keeps the record valid
// even if the procedure destroys the window.
LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto window = Lookup(hwnd);
  if (!window) return 0;
  // All three values must equal kDestroyRequest (0x3FF), so a procedure's own message with that id
  // alone is passed on as usual.
  if (message == kDestroyRequest && wparam == kDestroyRequest && lparam == kDestroyRequest) {
    DestroyOnOwner(window);
    return 0;
  }
  if (message == kOwnerCall && wparam == kOwnerCallTag && lparam) {
    (*reinterpret_cast<const std::function<void()>*>(lparam))();
    return 0;
  }
  // A copy: the procedure may replace itself (subclassing) while it runs.
  const WindowProc proc = window->Proc();
  const LRESULT result = proc ? proc(hwnd, message, wparam, lparam) : 0;
  // A plain window gets no defaults here; its procedure calls DefWindowProc itself.
  if (!window->dialog) return result;
  // A nonzero result from a dialog procedure means handled. Returning 1 for WM_CLOSE, for example,
  // stops the IDCANCEL command below.
  if (result != 0) return result;
  switch (message) {
    case WM_CLOSE:
      // Close and Escape both turn into IDCANCEL, so a dialog has one cancel path and is not
      // destroyed by WM_CLOSE itself.
      return Dispatch(hwnd, WM_COMMAND, IDCANCEL, 0);
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) return Dispatch(hwnd, WM_COMMAND, IDCANCEL, 0);
      if (wparam == VK_RETURN) return Dispatch(hwnd, WM_COMMAND, IDOK, 0);
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_ERASEBKGND:
    case WM_SETICON:
      return DefWindowProc(hwnd, message, wparam, lparam);
    default:
      return 0;
  }
}

void DestroyOnOwner(const std::shared_ptr<Window>& window, bool notify) {
  if (window->destroying) return;
  window->destroying = true;
  const HWND hwnd = window->handle;
  if (notify) Dispatch(hwnd, WM_DESTROY, 0, 0);
  // The last shot, while the children still show.
  if (!window->parent) AutoScreenshot(*window, AutoShot::Now);
  // Children go with their parent, after it has heard of its end and before it is gone.
  std::vector<HWND> children;
  {
    std::lock_guard lock(window->mutex);
    children = window->children;
  }
  for (HWND child : children) {
    if (const auto record = Lookup(child)) DestroyOnOwner(record, notify);
  }
  // Owned windows go with their owner too. A modal box owned by this window may run on another
  // thread (a worker's question): its loop is ended there, never waited for here, so that
  // thread does not stay in a box nobody sees. So do the boxes nested in its own loop.
  if (window->modal) EndNestedModalLoops(*window);
  for (const auto& owned : AllWindows()) {
    if (owned->owner == hwnd && owned->dialog && owned->modal) {
      owned->end_requested = true;
      owned->queue->Notify(true);
    }
  }
  if (notify) Dispatch(hwnd, WM_NCDESTROY, 0, 0);
  ForgetInputState(hwnd);
  const auto parent = window->parent ? Lookup(window->parent) : nullptr;
  if (parent) {
    {
      std::lock_guard lock(parent->mutex);
      std::erase(parent->children, hwnd);
      if (parent->focus == hwnd) parent->focus = nullptr;
    }
    if (!parent->destroying) PresentWindow(*parent);
  }
  {
    std::lock_guard lock(window->queue->mutex);
    std::erase_if(window->queue->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase(window->queue->paint_requests, hwnd);
  }
  if (Backend* backend = CurrentBackend(); backend && !window->parent) {
    std::lock_guard lock(window->surface_mutex);
    backend->DestroyNative(*window);
  }
  Unregister(hwnd);
  window->ExchangeProc(nullptr);
}

// Passing the address of call is sound because SendTo blocks until the owner has run it. If the
// window or its queue has ended, call is not run and nothing is reported, so callers must detect
// that themselves, as CreateChildWindow does with made.
void RunOnOwner(const std::shared_ptr<Window>& window, const std::function<void()>& call) {
  if (IsOwnerThread(*window)) {
    call();
    return;
  }
  SendTo(window, kOwnerCall, kOwnerCallTag, reinterpret_cast<LPARAM>(&call));
}

HWND CreateChildWindow(HWND parent, const RECT& rect, WindowProc proc) {
  const auto top = Lookup(parent);
  if (!top || top->parent || top->layered) return nullptr;
  HWND made = nullptr;
  RunOnOwner(top, [&] {
    if (!Lookup(parent)) return;
    auto window = std::make_shared<Window>();
    window->queue = top->queue;
    window->parent = parent;
    window->dpi = top->dpi;
    window->background = 0xFFFFFF;
    window->proc = std::move(proc);
    window->visible = true;
    const int width = std::max(rect.right - rect.left, 0);
    const int height = std::max(rect.bottom - rect.top, 0);
    window->bounds = {rect.left, rect.top, rect.left + width, rect.top + height};
    window->surface = Bitmap::AtDpi(width, height, window->dpi, PixelFormat::Rgb24, 0xFFFFFF);
    if (!Register(window)) return;
    {
      std::lock_guard lock(top->mutex);
      top->children.push_back(window->handle);
    }
    made = window->handle;
    Dispatch(made, WM_CREATE, 0, 0);
    if (Lookup(made)) InvalidateRect(made);
  });
  return made;
}

std::shared_ptr<Window> CreateRecord(const WindowOptions& options, WindowProc proc, bool dialog) {
  if (!CurrentBackend() && !InitWindowSystem()) return nullptr;
  auto window = std::make_shared<Window>();
  window->queue = CurrentQueue();
  window->dialog = dialog;
  window->layered = options.layered;
  window->click_through = options.click_through;
  window->owner = options.owner;
  window->background = options.background;
  window->proc = std::move(proc);
  window->bounds = {options.x, options.y, options.x + std::max(options.width, 0),
                    options.y + std::max(options.height, 0)};
  window->title = options.title;
  window->dpi = std::max(CurrentBackend()->Dpi(), 1);
  const SIZE client = ClientSizeOf(*window, std::max(options.width, 0), std::max(options.height, 0));
  window->surface = Bitmap::AtDpi(client.cx, client.cy, window->dpi,
                                  options.layered ? PixelFormat::Argb32 : PixelFormat::Rgb24);
  FillBackground(*window);
  if (!Register(window)) return nullptr;
  bool created;
  {
    std::lock_guard lock(window->surface_mutex);
    created = CurrentBackend()->CreateNative(*window);
  }
  if (!created) {
    Unregister(window->handle);
    return nullptr;
  }
  return window;
}

}  // namespace platform::window

namespace platform {

using namespace window;

HWND CreateWindow(const WindowOptions& options, WindowProc proc) {
  auto window = CreateRecord(options, std::move(proc), false);
  if (!window) return nullptr;
  // The result is ignored, so a procedure cannot refuse creation by returning -1 here.
  Dispatch(window->handle, WM_CREATE, 0, 0);
  return window->handle;
}

bool DestroyWindow(HWND hwnd) {
  const auto window = Lookup(hwnd);
  if (!window) return false;
  if (IsOwnerThread(*window)) {
    DestroyOnOwner(window);
    return true;
  }
  // Destroying belongs to the owner: ask it through a Send with an internal message.
  SendTo(window, kDestroyRequest, kDestroyRequest, kDestroyRequest);
  // SendTo gives 0 whether the window was destroyed or its queue had already ended, so success is
  // judged by the handle being gone.
  return !Lookup(hwnd);
}

bool IsWindow(HWND hwnd) { return Lookup(hwnd) != nullptr; }

// Returns the previous procedure, so that a subclass can forward to it the messages it does not
// handle.
WindowProc SetWindowProc(HWND hwnd, WindowProc proc) {
  const auto window = Lookup(hwnd);
  if (!window) return nullptr;
  return window->ExchangeProc(std::move(proc));
}

// Called by plain window procedures for messages they leave alone, and by Dispatch for three
// dialog messages. WM_CLOSE destroys the window directly, so this must run on the owner thread.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto window = Lookup(hwnd);
  if (!window) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyOnOwner(window);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wparam == HTCAPTION) {
        // The 16-bit casts restore the sign of the packed coordinates: a low word of 0xFFF6
        // becomes -10, as happens left of the screen's origin.
        BeginDrag(hwnd, static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lparam))),
                  static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lparam))));
      }
      return 0;
    case WM_ERASEBKGND:
      FillBackground(*window);
      // Nonzero tells the sender that the background has been erased.
      return 1;
    case WM_SETICON:
      if (lparam) SetWindowIcon(hwnd, *reinterpret_cast<HBITMAP>(lparam));
      return 0;
    default:
      return 0;
  }
}

// Returns the earlier visibility, not success. State is read and written under the window's mutex,
// but messages are sent with it released, because the owner's procedure may call back into these
// functions.
bool ShowWindow(HWND hwnd, int command) {
  const auto window = Lookup(hwnd);
  Backend* backend = CurrentBackend();
  if (!window || !backend) return false;
  bool was_visible, was_minimized;
  {
    std::lock_guard lock(window->mutex);
    was_visible = window->visible;
    was_minimized = window->minimized;
  }
  const bool show = command != SW_HIDE;
  const bool minimize = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED;
  // SW_SHOW and SW_SHOWNA leave a minimized window minimized. SW_RESTORE, SW_SHOWNORMAL and other
  // nonzero, non-minimizing commands bring it back.
  const bool restore =
      command == SW_RESTORE || command == SW_SHOWNORMAL ||
      (show && !minimize && was_minimized && command != SW_SHOWNA && command != SW_SHOW);
  if (show != was_visible) {
    // Sent before the flag changes, so the procedure still sees the old visibility.
    SendTo(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
    {
      std::lock_guard lock(window->mutex);
      window->visible = show;
    }
    // A child has no native window: showing it means painting it, and hiding it means presenting
    // the area again without it.
    if (window->parent) {
      if (show) {
        InvalidateRect(hwnd);
      } else {
        PresentWindow(*window);
      }
      return was_visible;
    }
    backend->SetVisible(*window, show);
    if (show) InvalidateRect(hwnd);
  }
  if (window->parent) return was_visible;
  // A hidden window was already made visible above, because the minimize commands also count as
  // showing.
  if (minimize && !was_minimized) {
    {
      std::lock_guard lock(window->mutex);
      window->minimized = true;
    }
    backend->SetMinimized(*window, true);
    SendTo(window, WM_SIZE, SIZE_MINIMIZED, 0);
  } else if (restore && was_minimized) {
    RECT bounds;
    {
      std::lock_guard lock(window->mutex);
      window->minimized = false;
      bounds = window->bounds;
    }
    backend->SetMinimized(*window, false);
    // WM_SIZE carries the kept bounds' size: left 10 and right 410 give a width of 400.
    SendTo(window, WM_SIZE, SIZE_RESTORED,
           MAKELPARAM(bounds.right - bounds.left, bounds.bottom - bounds.top));
    InvalidateRect(hwnd);
  }
  return was_visible;
}

bool IsWindowVisible(HWND hwnd) {
  const auto window = Lookup(hwnd);
  if (!window || !window->Visible()) return false;
  // A child shows only while its parent does.
  const auto root = RootOf(window);
  return root && root->Visible();
}

bool IsIconic(HWND hwnd) {
  const auto window = Lookup(hwnd);
  if (!window) return false;
  std::lock_guard lock(window->mutex);
  return window->minimized;
}

bool EnableWindow(HWND hwnd, bool enable) {
  const auto window = Lookup(hwnd);
  if (!window) return false;
  // The state changed when was_disabled equals enable: disabled and now enabled, or enabled and
  // now disabled. Only then does a child need repainting.
  const bool was_disabled = !window->enabled.exchange(enable);
  // A child shows whether it is enabled.
  if (window->parent && was_disabled == enable) InvalidateRect(hwnd);
  return was_disabled;
}

bool IsWindowEnabled(HWND hwnd) {
  const auto window = Lookup(hwnd);
  return window && window->enabled;
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
  const auto window = Lookup(hwnd);
  Backend* backend = CurrentBackend();
  if (!window || !backend) return false;
  width = std::max(width, 0);
  height = std::max(height, 0);
  RECT before;
  const RECT after{x, y, x + width, y + height};
  {
    std::lock_guard lock(window->mutex);
    before = window->bounds;
    window->bounds = after;
  }
  const bool resized = before.right - before.left != width || before.bottom - before.top != height;
  if (resized) {
    std::lock_guard lock(window->surface_mutex);
    // Pixels never painted show the background, not stale memory.
    const SIZE client = ClientSizeOf(*window, width, height);
    window->surface.Resize(client.cx, client.cy,
                           window->layered ? 0u : ColorRefToPixel(window->background));
    SurfaceDrawn(*window);
  }
  if (window->parent) {
    PresentWindow(*window);  // uncovers what the child left
  } else {
    backend->SetBounds(*window, after);
  }
  if (before.left != x || before.top != y) SendTo(window, WM_MOVE, 0, MAKELPARAM(x, y));
  if (resized) SendTo(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  if (repaint || resized || window->parent) InvalidateRect(hwnd);
  return true;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
  const auto window = Lookup(hwnd);
  if (!window || !rect) return false;
  const RECT b = window->Bounds();
  if (!window->parent) {
    *rect = b;
    return true;
  }
  const POINT origin = ClientToScreenPoint(*window, {0, 0});
  const POINT end = ClientToScreenPoint(*window, {b.right - b.left, b.bottom - b.top});
  *rect = {origin.x, origin.y, end.x, end.y};
  return true;
}

bool GetClientRect(HWND hwnd, RECT* rect) {
  const auto window = Lookup(hwnd);
  if (!window || !rect) return false;
  const RECT b = window->Bounds();
  const SIZE client = ClientSizeOf(*window, b.right - b.left, b.bottom - b.top);
  *rect = {0, 0, client.cx, client.cy};
  return true;
}

bool ClientToScreen(HWND hwnd, POINT* point) {
  const auto window = Lookup(hwnd);
  if (!window || !point) return false;
  *point = ClientToScreenPoint(*window, *point);
  return true;
}

bool ScreenToClient(HWND hwnd, POINT* point) {
  const auto window = Lookup(hwnd);
  if (!window || !point) return false;
  *point = ScreenToClientPoint(*window, *point);
  return true;
}

bool SetWindowText(HWND hwnd, std::u16string_view text) {
  const auto window = Lookup(hwnd);
  Backend* backend = CurrentBackend();
  if (!window || !backend) return false;
  std::u16string title(text);
  {
    std::lock_guard lock(window->mutex);
    window->title = title;
  }
  if (!window->parent) {
    backend->SetTitle(*window, title);
  } else if (IsOwnerThread(*window)) {
    // Carries no text; the procedure reads the new title with GetWindowText, which works because
    // it was stored first.
    Dispatch(hwnd, WM_SETTEXT, 0, 0);
  } else {
    PostMessage(hwnd, WM_SETTEXT, 0, 0);  // never waits for the owner: the text is set already
  }
  return true;
}

std::u16string GetWindowText(HWND hwnd) {
  const auto window = Lookup(hwnd);
  if (!window) return {};
  std::lock_guard lock(window->mutex);
  return window->title;
}

bool SetWindowIcon(HWND hwnd, const Bitmap& icon) {
  const auto window = Lookup(hwnd);
  Backend* backend = CurrentBackend();
  if (!window || !backend || icon.empty() || window->parent) return false;
  std::lock_guard lock(window->surface_mutex);  // the native window stays while it is set
  backend->SetIcon(*window, icon);
  return true;
}

std::unique_ptr<Canvas> GetDC(HWND hwnd) {
  auto window = Lookup(hwnd);
  Backend* backend = CurrentBackend();
  if (!window || !backend) return nullptr;
  const int dpi = window->dpi;
  return std::make_unique<WindowCanvas>(std::move(window), dpi);
}

std::uint64_t SurfaceDrawCount(HWND hwnd) {
  const auto window = Lookup(hwnd);
  if (!window) return 0;
  std::lock_guard lock(window->surface_mutex);
  return window->surface_draws;
}

std::optional<Bitmap> ReadWindowPixels(HWND hwnd) {
  const auto window = Lookup(hwnd);
  if (!window) return std::nullopt;
  return ShownSurface(*window);
}

bool SaveWindowScreenshot(HWND hwnd, const std::string& path) {
  const auto window = Lookup(hwnd);
  Backend* backend = CurrentBackend();
  if (!window || !backend) return false;
  // A top-level is captured from the backend, as really shown; a child has no native window and is
  // composed from surfaces.
  const std::optional<Bitmap> shown =
      window->parent ? std::optional<Bitmap>(ComposedSurface(*window)) : backend->Capture(*window);
  return shown && WritePng(*shown, path);
}

HWND SetFocus(HWND hwnd) {
  const auto window = Lookup(hwnd);
  const auto root = RootOf(window);
  if (!window || !root) return nullptr;
  // Focus is kept in the root, with null standing for the root itself.
  const HWND next = window->parent ? hwnd : nullptr;
  HWND previous;
  {
    std::lock_guard lock(root->mutex);
    previous = std::exchange(root->focus, next);
  }
  if (previous != next) {
    // Posted: the pointer's thread must never wait for a window's owner.
    if (previous) PostMessage(previous, WM_KILLFOCUS, 0, 0);
    // Only children hear about focus. Moving it from a child to its top-level posts WM_KILLFOCUS
    // to the child and nothing to the top-level.
    if (next) PostMessage(next, WM_SETFOCUS, 0, 0);
  }
  return previous ? previous : root->handle;
}

HWND GetFocus(HWND hwnd) {
  const auto root = RootOf(Lookup(hwnd));
  if (!root) return nullptr;
  std::lock_guard lock(root->mutex);
  return root->focus ? root->focus : root->handle;
}

int GetSystemMetrics(int index) {
  Backend* backend = CurrentBackend();
  if (!backend && !InitWindowSystem()) return 0;
  // Read again, because backend is still null if InitWindowSystem has just created one.
  const SIZE size = CurrentBackend()->ScreenSize();
  if (index == SM_CXSCREEN) return size.cx;
  if (index == SM_CYSCREEN) return size.cy;
  return 0;
}

int GetScreenDpi() {
  // 96 is the standard unscaled DPI, so layout still works without a window system.
  if (!CurrentBackend() && !InitWindowSystem()) return 96;
  return CurrentBackend()->Dpi();
}

bool IsCompositionEnabled() {
  if (!CurrentBackend() && !InitWindowSystem()) return false;
  return CurrentBackend()->CompositionEnabled();
}

}  // namespace platform
