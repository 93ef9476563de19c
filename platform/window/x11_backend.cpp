// The X11 display: a borderless window per window, pixels pushed with MIT-SHM (plain
// XPutImage when the server is remote), a 32-bit ARGB visual for layered windows, and one
// thread that reads the server's events and hands them to the window system.
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/utf.h"
#include "platform/window/window_state.h"

// After our own headers: Xlib's macros (None, Status, KeyPress, ...) would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace platform::window {
namespace {

// Xlib's default handler ends the process on any protocol error; a vanished window or a
// failed read-back is no reason for that.
std::atomic<int> g_last_x_error{0};
int RecordXError(Display*, XErrorEvent* error) {
  g_last_x_error = error->error_code;
  return 0;
}

struct NativeWindow {
  ::Window xid = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 24;
  Colormap colormap = 0;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool uses_shm = false;
  std::vector<std::uint32_t> plain;  // XPutImage buffer when there is no MIT-SHM
};

class X11Backend : public Backend {
 public:
  explicit X11Backend(Display* display) : display_(display) {
    screen_ = DefaultScreen(display_);
    int major, minor;
    Bool pixmaps;
    // MIT-SHM works only when client and server share the machine; a remote $DISPLAY gets none.
    has_shm_ = XShmQueryVersion(display_, &major, &minor, &pixmaps) == True;
    const char* host = DisplayString(display_);
    if (host && host[0] != ':' && std::strncmp(host, "unix:", 5) != 0) has_shm_ = false;
    wm_delete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    wm_protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    if (pipe2(wake_pipe_, O_CLOEXEC) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
    composition_ = CompositionEnabled();
    last_composition_check_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this] { EventLoop(); });
  }

  ~X11Backend() override {
    stopping_ = true;
    if (wake_pipe_[1] >= 0) {
      const char byte = 1;
      [[maybe_unused]] auto n = write(wake_pipe_[1], &byte, 1);
    }
    thread_.join();
    if (wake_pipe_[0] >= 0) close(wake_pipe_[0]);
    if (wake_pipe_[1] >= 0) close(wake_pipe_[1]);
    XCloseDisplay(display_);
  }

  bool CreateNative(Window& window) override {
    auto native = std::make_unique<NativeWindow>();
    XVisualInfo info{};
    if (window.layered && XMatchVisualInfo(display_, screen_, 32, TrueColor, &info)) {
      native->visual = info.visual;
      native->depth = 32;
    } else if (XMatchVisualInfo(display_, screen_, 24, TrueColor, &info)) {
      native->visual = info.visual;
      native->depth = 24;
    } else {
      return false;
    }
    const ::Window root = RootWindow(display_, screen_);
    native->colormap = XCreateColormap(display_, root, native->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = native->colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = window.layered ? 0 : ColorRefToPixel(window.background);
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | StructureNotifyMask;
    const RECT b = window.bounds;
    native->xid = XCreateWindow(
        display_, root, b.left, b.top, std::max(1, int(b.right - b.left)),
        std::max(1, int(b.bottom - b.top)), 0, native->depth, InputOutput, native->visual,
        CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
    if (!native->xid) return false;
    native->gc = XCreateGC(display_, native->xid, 0, nullptr);
    // No frame: the skin draws the whole window, dragging is ours.
    struct {
      unsigned long flags, functions, decorations;
      long input_mode;
      unsigned long status;
    } hints{2, 0, 0, 0, 0};
    const Atom motif = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display_, native->xid, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
    XSizeHints size{};
    size.flags = USPosition | PPosition;
    size.x = b.left;
    size.y = b.top;
    XSetWMNormalHints(display_, native->xid, &size);
    Atom protocols[] = {wm_delete_};
    XSetWMProtocols(display_, native->xid, protocols, 1);
    if (window.click_through) {
      XShapeCombineRectangles(display_, native->xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet,
                              YXBanded);
    }
    window.native = native->xid;
    window.native_data = native.get();
    {
      std::lock_guard lock(map_mutex_);
      by_xid_[native->xid] = window.handle;
    }
    native.release();
    SetTitle(window, window.title);
    XFlush(display_);
    return true;
  }

  void DestroyNative(Window& window) override {
    auto* native = static_cast<NativeWindow*>(window.native_data);
    if (!native) return;
    {
      std::lock_guard lock(map_mutex_);
      by_xid_.erase(native->xid);
    }
    DropImage(*native);
    XFreeGC(display_, native->gc);
    XDestroyWindow(display_, native->xid);
    XFreeColormap(display_, native->colormap);
    XFlush(display_);
    delete native;
    window.native_data = nullptr;
  }

  void SetVisible(Window& window, bool visible) override {
    if (visible) {
      XMapRaised(display_, window.native);
      const RECT b = window.Bounds();
      XMoveWindow(display_, window.native, b.left, b.top);  // some managers place on map
    } else {
      XUnmapWindow(display_, window.native);
    }
    XFlush(display_);
  }

  void SetMinimized(Window& window, bool minimized) override {
    if (minimized) {
      XIconifyWindow(display_, window.native, screen_);
    } else {
      XMapRaised(display_, window.native);
    }
    XFlush(display_);
  }

  void SetBounds(Window& window, const RECT& b) override {
    XMoveResizeWindow(display_, window.native, b.left, b.top, std::max(1, int(b.right - b.left)),
                      std::max(1, int(b.bottom - b.top)));
    XFlush(display_);
  }

  void SetTitle(Window& window, const std::u16string& title) override {
    const std::string utf8 = Utf16ToUtf8(title, "?");
    XStoreName(display_, window.native, utf8.c_str());
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom type = XInternAtom(display_, "UTF8_STRING", False);
    XChangeProperty(display_, window.native, name, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    XFlush(display_);
  }

  void SetIcon(Window& window, const Bitmap& icon) override {
    // _NET_WM_ICON is width, height, then ARGB pixels, each in a C long.
    std::vector<long> data;
    data.reserve(2 + static_cast<std::size_t>(icon.width()) * icon.height());
    data.push_back(icon.width());
    data.push_back(icon.height());
    for (int y = 0; y < icon.height(); ++y) {
      for (int x = 0; x < icon.width(); ++x) {
        const std::uint32_t p = icon.pixel(x, y);
        data.push_back(
            static_cast<long>(icon.format() == PixelFormat::Rgb24 ? (p | 0xFF000000u) : p));
      }
    }
    const Atom atom = XInternAtom(display_, "_NET_WM_ICON", False);
    XChangeProperty(display_, window.native, atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    XFlush(display_);
  }

  void Present(Window& window) override {
    auto* native = static_cast<NativeWindow*>(window.native_data);
    const Bitmap& surface = window.surface;
    if (!native || surface.empty()) return;
    if (!native->image || native->image->width != surface.width() ||
        native->image->height != surface.height()) {
      DropImage(*native);
      if (!MakeImage(*native, surface.width(), surface.height())) return;
    }
    XImage* image = native->image;
    for (int y = 0; y < surface.height(); ++y) {
      std::memcpy(image->data + static_cast<std::size_t>(y) * image->bytes_per_line, surface.row(y),
                  static_cast<std::size_t>(surface.width()) * 4);
    }
    if (native->uses_shm) {
      XShmPutImage(display_, native->xid, native->gc, image, 0, 0, 0, 0, surface.width(),
                   surface.height(), False);
    } else {
      XPutImage(display_, native->xid, native->gc, image, 0, 0, 0, 0, surface.width(),
                surface.height());
    }
    // The next frame is copied into the same memory: wait until the server has read it.
    XSync(display_, False);
  }

  std::optional<Bitmap> Capture(Window& window) override {
    const RECT b = window.Bounds();
    const int w = b.right - b.left, h = b.bottom - b.top;
    if (w <= 0 || h <= 0) return std::nullopt;
    XSync(display_, False);
    XImage* image = XGetImage(display_, window.native, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    Bitmap out(w, h, window.layered ? PixelFormat::Argb32 : PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        out.set_pixel(x, y,
                      window.layered ? static_cast<std::uint32_t>(p)
                                     : static_cast<std::uint32_t>(p & 0xFFFFFF));
      }
    }
    XDestroyImage(image);
    return out;
  }

  SIZE ScreenSize() override {
    return {DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
  }

  int Dpi() override {
    std::call_once(dpi_once_, [this] {
      // Xft.dpi is what desktops set for scaled screens; without it the screen is 96 DPI.
      XrmInitialize();
      const char* resources = XResourceManagerString(display_);
      if (!resources) return;
      XrmDatabase db = XrmGetStringDatabase(resources);
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const int dpi = std::atoi(value.addr);
        if (dpi >= 48 && dpi <= 480) dpi_ = dpi;
      }
      XrmDestroyDatabase(db);
    });
    return dpi_;
  }

  bool CompositionEnabled() override {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
    const Atom atom = XInternAtom(display_, name.c_str(), False);
    return XGetSelectionOwner(display_, atom) != None;
  }

 private:
  bool MakeImage(NativeWindow& native, int w, int h) {
    if (has_shm_) {
      native.image = XShmCreateImage(display_, native.visual, native.depth, ZPixmap, nullptr,
                                     &native.shm, w, h);
      if (native.image) {
        native.shm.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(native.image->bytes_per_line) * h,
                   IPC_CREAT | 0600);
        if (native.shm.shmid >= 0) {
          native.shm.shmaddr = native.image->data =
              static_cast<char*>(shmat(native.shm.shmid, nullptr, 0));
          native.shm.readOnly = False;
          g_last_x_error = 0;
          const bool attached = native.shm.shmaddr != reinterpret_cast<char*>(-1) &&
                                XShmAttach(display_, &native.shm);
          XSync(display_, False);
          // Marked for removal now: it goes away with the last detach, even after a crash.
          shmctl(native.shm.shmid, IPC_RMID, nullptr);
          if (attached && g_last_x_error == 0) {
            native.uses_shm = true;
            return true;
          }
          if (native.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(native.shm.shmaddr);
        }
        native.image->data = nullptr;
        XDestroyImage(native.image);
        native.image = nullptr;
      }
      has_shm_ = false;  // the server refused; plain images from now on
    }
    native.plain.assign(static_cast<std::size_t>(w) * h, 0);
    native.image = XCreateImage(display_, native.visual, native.depth, ZPixmap, 0,
                                reinterpret_cast<char*>(native.plain.data()), w, h, 32, w * 4);
    return native.image != nullptr;
  }

  void DropImage(NativeWindow& native) {
    if (!native.image) return;
    if (native.uses_shm) {
      XShmDetach(display_, &native.shm);
      XSync(display_, False);
      shmdt(native.shm.shmaddr);
    }
    native.image->data = nullptr;  // not Xlib's to free
    XDestroyImage(native.image);
    native.image = nullptr;
    native.uses_shm = false;
  }

  HWND HandleOf(::Window xid) {
    std::lock_guard lock(map_mutex_);
    const auto it = by_xid_.find(xid);
    return it == by_xid_.end() ? nullptr : it->second;
  }

  void EventLoop() {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    while (!stopping_) {
      std::vector<XEvent> events;
      XLockDisplay(display_);
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        events.push_back(event);
      }
      XUnlockDisplay(display_);
      for (const XEvent& event : events) Handle(event);
      if (events.empty()) poll(fds, wake_pipe_[0] >= 0 ? 2 : 1, 20);
      WatchComposition();
    }
  }

  // A compositing manager announces itself only by owning a selection; look once a second
  // and tell every window when that changes.
  void WatchComposition() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_composition_check_ < std::chrono::seconds(1)) return;
    last_composition_check_ = now;
    const bool enabled = CompositionEnabled();
    if (enabled == composition_) return;
    composition_ = enabled;
    for (auto& window : AllWindows()) PostMessage(window->handle, WM_DWMCOMPOSITIONCHANGED, 0, 0);
  }

  void Handle(const XEvent& event) {
    InputEvent input;
    input.target = HandleOf(event.xany.window);
    if (!input.target) return;
    switch (event.type) {
      case Expose:
        if (event.xexpose.count != 0) return;
        if (const auto window = Lookup(input.target)) {
          // The surface is the backing store: show it again at once, then let the owner paint.
          std::lock_guard lock(window->surface_mutex);
          Present(*window);
        }
        input.kind = InputKind::Repaint;
        break;
      case ButtonPress:
      case ButtonRelease:
        if (event.xbutton.button != Button1) return;
        input.kind = event.type == ButtonPress ? InputKind::Press : InputKind::Release;
        input.screen_x = event.xbutton.x_root;
        input.screen_y = event.xbutton.y_root;
        break;
      case MotionNotify:
        input.kind = InputKind::Move;
        input.screen_x = event.xmotion.x_root;
        input.screen_y = event.xmotion.y_root;
        input.button_down = (event.xmotion.state & Button1Mask) != 0;
        break;
      case KeyPress: {
        XKeyEvent key = event.xkey;
        const KeySym sym = XLookupKeysym(&key, 0);
        if (sym == XK_Escape) {
          input.key = VK_ESCAPE;
        } else if (sym == XK_Return || sym == XK_KP_Enter) {
          input.key = VK_RETURN;
        } else {
          return;
        }
        input.kind = InputKind::Key;
        break;
      }
      case ClientMessage:
        if (event.xclient.message_type != wm_protocols_ ||
            static_cast<Atom>(event.xclient.data.l[0]) != wm_delete_) {
          return;
        }
        input.kind = InputKind::Close;
        break;
      default:
        return;
    }
    DeliverInput(input);
  }

  Display* display_;
  int screen_ = 0;
  std::atomic<bool> has_shm_{false};  // windows make their images under their own locks
  Atom wm_delete_ = 0;
  Atom wm_protocols_ = 0;
  int wake_pipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex map_mutex_;
  std::map<::Window, HWND> by_xid_;
  std::chrono::steady_clock::time_point last_composition_check_{};
  bool composition_ = false;
  std::once_flag dpi_once_;
  int dpi_ = 96;
};

}  // namespace

std::unique_ptr<Backend> MakeX11Backend() {
  static std::once_flag threads_once;
  std::call_once(threads_once, [] {
    XInitThreads();
    XSetErrorHandler(RecordXError);
  });
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::make_unique<X11Backend>(display);
}

}  // namespace platform::window
