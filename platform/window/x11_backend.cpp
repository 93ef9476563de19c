// The X11 display: a borderless window per window, pixels pushed with MIT-SHM (plain
// XPutImage when the server is remote), a 32-bit ARGB visual for layered windows, and one
// thread that reads the server's events and hands them to the window system.
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/thread.h"
#include "platform/utf.h"
#include "platform/window/window_state.h"
#include "platform/window/x11_parts.h"

// After our own headers: Xlib's macros (None, Status, KeyPress, ...) would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <langinfo.h>
#include <locale.h>

namespace platform::window {
namespace {

// Xlib's default handler ends the process on any protocol error; a vanished window or a
// failed read-back is no reason for that.
std::atomic<int> g_last_x_error{0};
// Xlib ignores the return value. Errors arrive some time after the request that caused them, so a
// caller that wants to know clears g_last_x_error, sends the request, calls XSync and then reads
// it, as MakeImage does.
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
  // The request that last put `image` from shared memory: the server may read the memory
  // until it has processed that request (it says so with a completion event).
  unsigned long put_serial = 0;
  std::vector<std::uint32_t> plain;  // XPutImage buffer when there is no MIT-SHM
  XIC ic = nullptr;                  // the input method's context, when one runs
  // The composed picture last put on screen and the one being composed, at the window's DPI
  // (surface lock).
  Bitmap shown;
  Bitmap next;
  std::vector<RECT> children_shown;  // where `shown` holds children
  std::vector<Bitmap> icons;         // one per size, for _NET_WM_ICON
};

// The class the desktop groups our windows by: RESOURCE_NAME or the program's name, and one
// class for every window of the setup.
constexpr char kWindowClass[] = "Pelmor-setup";

// Set on the thread that reads the server's events.
thread_local bool t_event_thread = false;

// Takes a zero-terminated string. Code points from 0x10000 up become a surrogate pair: U+1F600
// leaves 0xF600 after the subtraction, whose upper ten bits give 0xD83D and lower ten 0xDE00.
std::u16string CodePointsToUtf16(const char32_t* text) {
  std::u16string out;
  for (; *text; ++text) {
    if (*text >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((*text - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((*text - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(*text);
    }
  }
  return out;
}

std::string ResourceName() {
  const char* name = std::getenv("RESOURCE_NAME");
  if (name && *name) return name;
  return program_invocation_short_name;
}

// _NET_WM_ICON wants straight (not premultiplied) ARGB.
unsigned long StraightArgb(const Bitmap& icon, int x, int y) {
  const std::uint32_t p = icon.pixel(x, y);
  if (icon.format() == PixelFormat::Rgb24) return p | 0xFF000000u;
  const std::uint32_t a = p >> 24;
  // Leaves early because the division below is by alpha.
  if (a == 0) return 0;
  const auto channel = [&](int shift) {
    // Adding a / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
    // clamp catches a channel larger than its alpha, which would otherwise spill into the
    // neighbouring one.
    return std::min<std::uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a) << shift;
  };
  return (a << 24) | channel(16) | channel(8) | channel(0);
}

class X11Backend : public Backend {
 public:
  explicit X11Backend(Display* display) : display_(display) {
    screen_ = DefaultScreen(display_);
    int major, minor;
    Bool pixmaps;
    // MIT-SHM works only when client and server share the machine; a remote $DISPLAY gets none.
    has_shm_ = XShmQueryVersion(display_, &major, &minor, &pixmaps) == True;
    if (has_shm_) shm_completion_ = XShmGetEventBase(display_) + ShmCompletion;
    const char* host = DisplayString(display_);
    if (host && host[0] != ':' && std::strncmp(host, "unix:", 5) != 0) has_shm_ = false;
    wm_delete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    wm_protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    selection_ = std::make_unique<x11::SelectionReader>(display_);
    // The desktop's input method (XMODIFIERS), else Xlib's own, which still maps every key
    // symbol of the layout to its character.
    XSetLocaleModifiers("");
    im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (!im_) {
      XSetLocaleModifiers("@im=none");
      im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    }
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
    composition_ = CompositionEnabled();
    last_composition_check_ = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(BackendsMutex());
      Backends()[display_] = this;
    }
    XSetAfterFunction(display_, AfterRequest);
    thread_ = platform::Thread::Start([this] { EventLoop(); });
  }

  ~X11Backend() override {
    stopping_ = true;
    Wake();
    if (thread_) thread_->Join();
    XSetAfterFunction(display_, nullptr);
    {
      std::lock_guard lock(BackendsMutex());
      Backends().erase(display_);
    }
    if (wake_pipe_[0] >= 0) close(wake_pipe_[0]);
    if (wake_pipe_[1] >= 0) close(wake_pipe_[1]);
    selection_.reset();
    if (im_) XCloseIM(im_);
    XCloseDisplay(display_);
  }

  bool CreateNative(Window& window) override {
    auto native = std::make_unique<NativeWindow>();
    XVisualInfo info{};
    // A layered window wants a 32-bit visual for its alpha channel. If the server offers none it
    // falls back to the 24-bit one, and creation fails only when that is missing too.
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
    // Needed with the colormap above: when a window's depth or visual differs from its parent's,
    // the inherited border and colormap do not match and the server refuses the window with
    // BadMatch.
    attributes.border_pixel = 0;
    // Pixel 0 on a 32-bit visual is fully transparent, so a layered window shows no solid block
    // before its first frame.
    attributes.background_pixel = window.layered ? 0 : ColorRefToPixel(window.background);
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | StructureNotifyMask | FocusChangeMask;
    const RECT b = window.bounds;
    // X refuses a window of zero width or height, hence the minimum of 1 here and in SetBounds.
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
    // Format 32 property data is passed to Xlib as an array of C longs whatever their size, so the
    // fields are longs and the count is 5 items, not bytes. Flag 2 marks the decorations field as
    // valid, and its 0 asks for none.
    XChangeProperty(display_, native->xid, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&hints), 5);
    XSizeHints size{};
    // The flags mark the position as chosen, so that a window manager keeps it instead of placing
    // the window itself.
    size.flags = USPosition | PPosition;
    size.x = b.left;
    size.y = b.top;
    XSetWMNormalHints(display_, native->xid, &size);
    // Taking part in WM_DELETE_WINDOW makes the manager send a client message, which Handle turns
    // into InputKind::Close. Without it a manager typically closes the window by cutting the
    // client's connection.
    Atom protocols[] = {wm_delete_};
    XSetWMProtocols(display_, native->xid, protocols, 1);
    SetDesktopProperties(native->xid);
    if (im_) {
      // These styles leave composition feedback to the input method, so nothing is drawn for it
      // here. The context may come back null; HandleKey then translates keys without one.
      native->ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                             XNClientWindow, native->xid, XNFocusWindow, native->xid, nullptr);
      unsigned long wanted = 0;
      // XGetICValues returns null on success. The events the input method filters on are added to
      // the window's own mask, since XFilterEvent in the loop can only pass on what the server
      // sends.
      if (native->ic && !XGetICValues(native->ic, XNFilterEvents, &wanted, nullptr)) {
        XSelectInput(display_, native->xid, attributes.event_mask | static_cast<long>(wanted));
      }
    }
    if (window.click_through) {
      // An input shape of zero rectangles leaves no point that can take the pointer, so mouse
      // events go to whatever lies beneath while the picture stays.
      XShapeCombineRectangles(display_, native->xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet,
                              YXBanded);
    }
    // Both fields are filled in before the map entry exists, because Handle drops events of an
    // unmapped xid and from then on may look the window up and use native_data.
    window.native = native->xid;
    window.native_data = native.get();
    {
      std::lock_guard lock(map_mutex_);
      by_xid_[native->xid] = window.handle;
    }
    // Ownership has passed to window.native_data; DestroyNative deletes it.
    native.release();
    SetTitle(window, window.title);
    XFlush(display_);
    return true;
  }

  // Does nothing when there is no native window, so a second call is harmless. The map entry goes
  // first, so that events still queued for the xid find no handle and are dropped.
  void DestroyNative(Window& window) override {
    auto* native = static_cast<NativeWindow*>(window.native_data);
    if (!native) return;
    {
      std::lock_guard lock(map_mutex_);
      by_xid_.erase(native->xid);
    }
    // The image, the input context and the graphics context are released while the window they
    // were made for still exists.
    DropImage(*native);
    if (native->ic) XDestroyIC(native->ic);
    XFreeGC(display_, native->gc);
    XDestroyWindow(display_, native->xid);
    XFreeColormap(display_, native->colormap);
    XFlush(display_);
    delete native;
    // Present, SetIcon and the key and focus handling test this pointer for null before using it.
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
    // Requests wait in Xlib's output buffer; the flush sends them now instead of with some later
    // call.
    XFlush(display_);
  }

  void SetMinimized(Window& window, bool minimized) override {
    if (minimized) {
      // Iconifying is a request to the window manager, whereas mapping the window again brings it
      // back.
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
    std::string utf8 = Utf16ToUtf8(title, "?");
    // WM_NAME as STRING (Latin-1) when it can be, else COMPOUND_TEXT; _NET_WM_NAME in UTF-8.
    char* list[] = {utf8.data()};
    XTextProperty legacy{};
    // A positive result counts characters that could not be converted and still yields a usable
    // property; only negative values are errors, hence the comparison with Success instead of
    // equality.
    if (Xutf8TextListToTextProperty(display_, list, 1, XStdICCTextStyle, &legacy) >= Success) {
      XSetWMName(display_, window.native, &legacy);
      XFree(legacy.value);
    }
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom type = XInternAtom(display_, "UTF8_STRING", False);
    XChangeProperty(display_, window.native, name, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    XSync(display_, False);  // there for every client once this returns
  }

  // The property is replaced as a whole, so it is rebuilt from the icons kept so far. With a 16x16
  // and a 32x32 icon the data has 2 + 256 + 2 + 1024 = 1284 longs.
  void SetIcon(Window& window, const Bitmap& icon) override {
    auto* native = static_cast<NativeWindow*>(window.native_data);
    if (!native) return;
    // The big and the small icon (WM_SETICON) both stay: an icon replaces the one of its size.
    std::erase_if(native->icons, [&](const Bitmap& b) {
      return b.width() == icon.width() && b.height() == icon.height();
    });
    native->icons.push_back(icon);
    // _NET_WM_ICON is, per icon, width, height, then ARGB pixels, each in a C long.
    std::vector<long> data;
    for (const Bitmap& each : native->icons) {
      data.push_back(each.width());
      data.push_back(each.height());
      for (int y = 0; y < each.height(); ++y) {
        for (int x = 0; x < each.width(); ++x)
          data.push_back(static_cast<long>(StraightArgb(each, x, y)));
      }
    }
    const Atom atom = XInternAtom(display_, "_NET_WM_ICON", False);
    XChangeProperty(display_, window.native, atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    XSync(display_, False);  // there for every client once this returns
  }

  // Puts on screen what changed since the last present: the window's picture (held at its DPI)
  // is composed, compared with the one shown, and only the tiles that changed are sent.
  void Present(Window& window) override {
    auto* native = static_cast<NativeWindow*>(window.native_data);
    const Bitmap& surface = window.surface;
    if (!native || surface.empty()) return;
    const RECT b = window.Bounds();
    const int w = std::max(1, int(b.right - b.left)), h = std::max(1, int(b.bottom - b.top));
    if (!native->image || native->image->width != w || native->image->height != h) {
      DropImage(*native);
      if (!MakeImage(*native, w, h)) return;
      native->shown = Bitmap();
    }
    bool children;
    {
      std::lock_guard lock(window.mutex);
      children = !window.children.empty();
    }
    // The surface can differ from `shown` only where it was drawn on since, and where children
    // were shown (they may have gone, moved or been hidden since).
    std::vector<RECT> drawn = window.surface_changes.Rects();
    window.surface_changes.Clear();
    drawn.insert(drawn.end(), native->children_shown.begin(), native->children_shown.end());
    native->children_shown.clear();
    // Without children the surface is the picture: it is compared as it stands. With them,
    // `next` is kept equal to `shown` and brought up to date only where the surface differs
    // from it and where the children are (they are copied over the surface as they stand).
    Bitmap& next = native->next;
    Bitmap& shown = native->shown;
    const auto same_shape = [&](const Bitmap& a) {
      return a.width() == surface.width() && a.height() == surface.height() &&
             a.format() == surface.format();
    };
    std::vector<RECT> changed;
    if (!children) {
      next = Bitmap();  // no longer follows `shown`
      changed = ChangedParts(shown, surface, &drawn);
      if (changed.empty()) return;
      if (!same_shape(shown)) {
        shown = surface;
      } else {
        CopyParts(surface, shown, changed);
      }
    } else if (!same_shape(shown) || !same_shape(next)) {
      next = surface;
      ComposeChildren(window, next.data(), next.width(), &native->children_shown);
      shown = next;
      changed = {RECT{0, 0, surface.width(), surface.height()}};
    } else {
      std::vector<RECT> look = ChangedParts(shown, surface, &drawn);
      CopyParts(surface, next, look);
      ComposeChildren(window, next.data(), next.width(), &native->children_shown);
      look.insert(look.end(), native->children_shown.begin(), native->children_shown.end());
      changed = ChangedParts(shown, next, &look);
      if (changed.empty()) return;
      CopyParts(next, shown, changed);
    }
    XImage* image = native->image;
    WaitUntilRead(*native);
    std::vector<RECT> areas;
    for (RECT area : changed) {
      // The picture may reach beyond the window by a pixel's rounding: that is not shown.
      area = {std::max(0, int(area.left)), std::max(0, int(area.top)),
              std::min({w, int(area.right), shown.width()}),
              std::min({h, int(area.bottom), shown.height()})};
      if (area.left >= area.right || area.top >= area.bottom) continue;
      const int stride = image->bytes_per_line / 4;
      for (int y = area.top; y < area.bottom; ++y) {
        std::memcpy(reinterpret_cast<std::uint32_t*>(image->data) + std::size_t(y) * stride +
                        area.left,
                    shown.row(y) + area.left, std::size_t(area.right - area.left) * 4);
      }
      areas.push_back(area);
    }
    // The puts go out as one run so the last one's serial is known; only that one asks for a
    // completion event, which tells that the server has read all of them.
    XLockDisplay(display_);
    for (std::size_t i = 0; i < areas.size(); ++i) {
      const RECT& area = areas[i];
      const int aw = area.right - area.left, ah = area.bottom - area.top;
      if (native->uses_shm) {
        XShmPutImage(display_, native->xid, native->gc, image, area.left, area.top, area.left,
                     area.top, aw, ah, i + 1 == areas.size() ? True : False);
        native->put_serial = XNextRequest(display_) - 1;
      } else {
        // XPutImage copies the pixels into the request: the memory is free at once.
        XPutImage(display_, native->xid, native->gc, image, area.left, area.top, area.left,
                  area.top, aw, ah);
      }
    }
    XUnlockDisplay(display_);
    XFlush(display_);
  }

  // The next frame is drawn into the same shared memory: the server must be done reading the
  // last one. Its completion event, read by the event thread, usually has said so already;
  // else a round trip makes sure.
  void WaitUntilRead(NativeWindow& native) {
    if (!native.uses_shm || native.put_serial == 0) return;
    XLockDisplay(display_);
    const bool read = static_cast<long>(XLastKnownRequestProcessed(display_) -
                                        native.put_serial) >= 0;
    XUnlockDisplay(display_);
    if (!read) XSync(display_, False);
    native.put_serial = 0;
  }


  // Reads the pixels back from the server, so it returns what is displayed there, not
  // window.surface. XGetImage fails on a window that is not viewable; RecordXError keeps that from
  // ending the process, and the result is nullopt.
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
        // XGetPixel hides the image's row padding and byte order. In a 24-bit window the top byte
        // carries no colour and is masked off.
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
    // Read once and then kept, so a later change of the resource is not noticed.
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
        // atoi gives 0 for text that is no number, which the range refuses along with absurd
        // values; "144.5" is read as 144. In the refused cases dpi_ stays 96.
        if (dpi >= 48 && dpi <= 480) dpi_ = dpi;
      }
      XrmDestroyDatabase(db);
    });
    return dpi_;
  }

  bool CompositionEnabled() override {
    // The selection is named per screen, _NET_WM_CM_S0 for screen 0, and a running compositing
    // manager is its owner.
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
    const Atom atom = XInternAtom(display_, name.c_str(), False);
    return XGetSelectionOwner(display_, atom) != None;
  }

  std::optional<std::u16string> ClipboardText() override {
    // The events of the reader's own window come in on the event thread, where Handle passes them
    // to selection_.
    const auto utf8 = selection_->Read("CLIPBOARD", std::chrono::seconds(2));
    if (!utf8) return std::nullopt;
    return Utf8ToUtf16(*utf8);
  }

  bool SetTopmost(Window& window) override {
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(display_, "_NET_WM_STATE_ABOVE", False);
    // The property is what a manager reads when it maps the window; a mapped one is asked.
    XChangeProperty(display_, window.native, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
    // The last two values say that there is no second state to change and that the request comes
    // from an ordinary application.
    if (Viewable(window)) SendToRoot(window, state, {1 /* add */, static_cast<long>(above), 0, 1});
    XRaiseWindow(display_, window.native);
    XSync(display_, False);  // there for every client once this returns
    return true;
  }

  bool Activate(Window& window) override {
    // XSetInputFocus on a window that is not viewable is a protocol error, so such a window is
    // refused before anything is sent.
    if (!Viewable(window)) return false;
    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    SendToRoot(window, active, {1 /* an application asks */, CurrentTime, 0, 0});
    XRaiseWindow(display_, window.native);
    // Without a manager nobody acts on the request: take the input ourselves.
    if (!ManagerRuns()) XSetInputFocus(display_, window.native, RevertToParent, CurrentTime);
    XSync(display_, False);  // there for every client once this returns
    return true;
  }

  int ScreenSaverTimeout() override {
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
    return timeout;
  }

  bool SetScreenSaverTimeout(int seconds) override {
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    // XSetScreenSaver sets four values at once; reading them first lets the other three go back
    // unchanged.
    XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
    XSetScreenSaver(display_, seconds, interval, blanking, exposures);
    XSync(display_, False);
    return true;
  }

  bool EndScreenSaver() override {
    bool active = false;
    int event_base = 0, error_base = 0;
    // The state has to be asked before the reset below, which ends it. Without the extension the
    // answer is false, but the reset is still sent.
    if (XScreenSaverQueryExtension(display_, &event_base, &error_base)) {
      if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
        if (XScreenSaverQueryInfo(display_, RootWindow(display_, screen_), info))
          active = info->state == ScreenSaverOn;
        XFree(info);
      }
    }
    XForceScreenSaver(display_, ScreenSaverReset);
    XSync(display_, False);
    return active;
  }

 private:
  void SetDesktopProperties(::Window xid) {
    // XClassHint takes non-const pointers, so the names live in local strings until XSetClassHint
    // has used them.
    std::string name = ResourceName();
    std::string type = kWindowClass;
    XClassHint hint{name.data(), type.data()};
    XSetClassHint(display_, xid, &hint);
    // A long, not a pid_t, because format 32 data is read as C longs.
    const long pid = getpid();
    XChangeProperty(display_, xid, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // Zeroed and filled to one byte less than its size, so the name stays terminated even when
    // gethostname cuts it. A process id means something only together with its machine, so
    // desktops read this beside _NET_WM_PID.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
      char* list[] = {host};
      XTextProperty machine{};
      if (XStringListToTextProperty(list, 1, &machine)) {
        XSetWMClientMachine(display_, xid, &machine);
        XFree(machine.value);
      }
    }
  }

  // Asks the server, so it costs a round trip. IsViewable requires the ancestors to be mapped too;
  // a vanished window makes the call fail and gives false.
  bool Viewable(Window& window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window.native, &attributes) &&
           attributes.map_state == IsViewable;
  }

  bool ManagerRuns() {
    // True means the atom is looked up but not created: None shows that no client on this server
    // has ever used the name, so there is no manager of this kind.
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The call also succeeds when the property is missing or has another type, returning no items;
    // the count is what proves that it is there.
    const bool found = XGetWindowProperty(display_, RootWindow(display_, screen_), check, 0, 1,
                                          False, XA_WINDOW, &type, &format, &count, &after,
                                          &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    return found;
  }

  // A client message about the window to the window manager (EWMH).
  void SendToRoot(Window& window, Atom type, std::array<long, 4> values) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.native;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    // The message has room for five longs; the fifth stays 0 from the initialisation.
    for (std::size_t i = 0; i < values.size(); ++i) event.xclient.data.l[i] = values[i];
    // Window managers select for these two masks on the root window, which is how a message sent
    // there reaches them.
    XSendEvent(display_, RootWindow(display_, screen_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }

  // Expects that native holds no image; Present calls DropImage first. It tries shared memory and,
  // if any step fails, cleans up, turns has_shm_ off for the whole backend and goes on with a
  // plain buffer.
  bool MakeImage(NativeWindow& native, int w, int h) {
    if (has_shm_) {
      native.image = XShmCreateImage(display_, native.visual, native.depth, ZPixmap, nullptr,
                                     &native.shm, w, h);
      if (native.image) {
        native.shm.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(native.image->bytes_per_line) * h,
                   IPC_CREAT | 0600);
        if (native.shm.shmid >= 0) {
          // shmat reports failure as -1, not null, so the tests below compare with that value.
          native.shm.shmaddr = native.image->data =
              static_cast<char*>(shmat(native.shm.shmid, nullptr, 0));
          native.shm.readOnly = False;
          // XShmAttach only queues the request, and a refusal comes back as an X error. Clearing
          // the record here and synchronising below makes that error visible before the segment is
          // used.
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
        // The segment is no longer mapped here, so the image must not keep pointing at it when it
        // is destroyed.
        native.image->data = nullptr;
        XDestroyImage(native.image);
        native.image = nullptr;
      }
      has_shm_ = false;  // the server refused; plain images from now on
    }
    // The image points into this vector, which therefore must not be resized while the image
    // lives. Rows have no padding: 300 x 200 pixels take 60000 elements and 1200 bytes per row.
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
    native.put_serial = 0;
    native.image->data = nullptr;  // not Xlib's to free
    XDestroyImage(native.image);
    native.image = nullptr;
    native.uses_shm = false;
  }

  // Null for a window that is not ours or whose native part is already being destroyed; Handle
  // then ignores the event.
  HWND HandleOf(::Window xid) {
    std::lock_guard lock(map_mutex_);
    const auto it = by_xid_.find(xid);
    return it == by_xid_.end() ? nullptr : it->second;
  }

  // Another thread's round trip may read events off the connection into Xlib's queue, where
  // the event thread's poll does not see them: Xlib calls this after every request, and the
  // event thread is woken when events wait.
  static int AfterRequest(Display* display) {
    if (t_event_thread || XEventsQueued(display, QueuedAlready) == 0) return 0;
    std::lock_guard lock(BackendsMutex());
    const auto it = Backends().find(display);
    if (it != Backends().end()) it->second->Wake();
    return 0;
  }

  static std::mutex& BackendsMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::map<Display*, X11Backend*>& Backends() {
    static std::map<Display*, X11Backend*> backends;
    return backends;
  }

  void Wake() {
    if (wake_pipe_[1] < 0 || wake_pending_.exchange(true)) return;
    const char byte = 1;
    [[maybe_unused]] auto n = write(wake_pipe_[1], &byte, 1);
  }

  // Blocks until the server or another thread has something; besides, once a second for the
  // compositing manager's selection.
  void EventLoop() {
    t_event_thread = true;
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    bool woken = true;
    while (!stopping_) {
      if (woken && wake_pipe_[0] >= 0) {
        char drain[64];
        while (read(wake_pipe_[0], drain, sizeof drain) > 0) {
        }
      }
      wake_pending_ = false;  // a later wake writes again
      std::vector<XEvent> events;
      XLockDisplay(display_);
      // XPending reads what the connection holds; the rest of the batch is queued already.
      for (int n = XPending(display_); n > 0; n = XEventsQueued(display_, QueuedAlready)) {
        XEvent event;
        XNextEvent(display_, &event);
        // It has moved the last request the server processed on, which is all it says.
        if (event.type == shm_completion_) continue;
        // A new keyboard map counts for the keys read after it.
        if (event.type == MappingNotify) {
          XRefreshKeyboardMapping(&event.xmapping);
          continue;
        }
        // The input method takes the key events it composes from.
        if (!XFilterEvent(&event, None)) events.push_back(event);
      }
      XUnlockDisplay(display_);
      for (const XEvent& event : events) Handle(event);
      WatchComposition();
      woken = false;
      // Round trips made while handling may have queued more.
      if (stopping_ || XEventsQueued(display_, QueuedAlready) > 0) continue;
      const auto next_check = last_composition_check_ + std::chrono::seconds(1);
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
          next_check - std::chrono::steady_clock::now());
      poll(fds, wake_pipe_[0] >= 0 ? 2 : 1,
           static_cast<int>(std::clamp<long long>(wait.count(), 0, 1000)));
      woken = wake_pipe_[0] >= 0 && (fds[1].revents & POLLIN);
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
    // Posted, not sent, so the event thread does not wait for the windows' threads.
    for (auto& window : AllWindows()) PostMessage(window->handle, WM_DWMCOMPOSITIONCHANGED, 0, 0);
  }

  void Handle(const XEvent& event) {
    if (event.xany.window == selection_->window()) {
      selection_->Handle(event);
      return;
    }
    InputEvent input;
    input.target = HandleOf(event.xany.window);
    if (!input.target) return;
    switch (event.type) {
      case Expose:
        if (event.xexpose.count != 0) return;
        if (const auto window = Lookup(input.target)) {
          // The surface is the backing store: show it again at once, then let the owner paint.
          std::lock_guard lock(window->surface_mutex);
          if (auto* native = static_cast<NativeWindow*>(window->native_data))
            native->shown = Bitmap();  // the server has lost what it showed
          Present(*window);
        }
        input.kind = InputKind::Repaint;
        break;
      case ButtonPress:
      case ButtonRelease:
        input.screen_x = event.xbutton.x_root;
        input.screen_y = event.xbutton.y_root;
        if (event.xbutton.button == Button1) {
          input.kind = event.type == ButtonPress ? InputKind::Press : InputKind::Release;
        } else if (event.type == ButtonRelease) {
          return;
        } else if (event.xbutton.button == Button2) {
          input.kind = InputKind::MiddlePress;
        } else if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
          input.kind = InputKind::Wheel;
          input.wheel = event.xbutton.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
        } else {
          return;
        }
        break;
      case MotionNotify:
        input.kind = InputKind::Move;
        input.screen_x = event.xmotion.x_root;
        input.screen_y = event.xmotion.y_root;
        input.button_down = (event.xmotion.state & Button1Mask) != 0;
        break;
      case KeyPress:
        HandleKey(input, event.xkey);
        return;
      case FocusIn:
      case FocusOut:
        // The input method composes for the window that has the keyboard.
        if (const auto window = Lookup(input.target)) {
          std::lock_guard lock(window->surface_mutex);
          auto* native = static_cast<NativeWindow*>(window->native_data);
          if (native && native->ic) {
            if (event.type == FocusIn) {
              XSetICFocus(native->ic);
            } else {
              XUnsetICFocus(native->ic);
            }
          }
        }
        return;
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

  // A key: its VK_ code as a key, and what the input method made of it as text.
  void HandleKey(InputEvent& input, XKeyEvent key) {
    std::string text;
    KeySym sym = NoSymbol;
    // Used for lookups only under the lock below; afterwards it merely tells whether a context
    // existed.
    XIC ic = nullptr;
    if (const auto window = Lookup(input.target)) {
      std::lock_guard lock(window->surface_mutex);  // the context goes with the native window
      if (auto* native = static_cast<NativeWindow*>(window->native_data)) ic = native->ic;
      if (ic) {
        Status status = 0;
        char buffer[64];
        int n = Xutf8LookupString(ic, &key, buffer, sizeof buffer, &sym, &status);
        // On overflow nothing was stored and n is the size needed, so the lookup is repeated with
        // a string of exactly that length. A status without characters leaves the text empty.
        if (status == XBufferOverflow) {
          text.resize(static_cast<std::size_t>(n));
          n = Xutf8LookupString(ic, &key, text.data(), n, &sym, &status);
          text.resize(status == XLookupChars || status == XLookupBoth ? n : 0);
        } else if (status == XLookupChars || status == XLookupBoth) {
          text.assign(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    if (!ic) {
      // The Latin buffer is only there for the call; the character comes from the key symbol,
      // which also covers what Latin-1 lacks.
      char latin[8];
      XLookupString(&key, latin, sizeof latin, &sym, nullptr);
      if (const char32_t c = x11::KeysymToUnicode(sym)) {
        const char32_t one[] = {c, 0};
        text = Utf16ToUtf8(CodePointsToUtf16(one));
      }
    }
    const bool control = key.state & ControlMask;
    // Input methods commit composed text through a key event with keycode 0. No physical key
    // belongs to it, so it yields text alone.
    if (key.keycode != 0) {
      // Index 0 is the symbol without modifiers, so "a" and Shift+"a" give the same key code and
      // differ only in the modifiers.
      if (const WPARAM vk = x11::VirtualKey(XLookupKeysym(&key, 0))) {
        InputEvent press = input;
        press.kind = InputKind::Key;
        press.key = vk;
        press.modifiers = ((key.state & ShiftMask) ? MK_SHIFT : 0) | (control ? MK_CONTROL : 0);
        // The key is delivered before its text, the order in which Windows programs expect a key
        // message and its character.
        DeliverInput(press);
      }
    }
    // Control characters (Enter, Tab, Ctrl+letter) are keys, not text.
    if (text.empty() || control || static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F)
      return;
    // Testing the first byte was enough to sort out control characters, because a character of
    // several bytes in UTF-8 starts above 0x7F.
    input.kind = InputKind::Text;
    input.text = Utf8ToUtf16(text);
    DeliverInput(input);
  }

  Display* display_;
  int screen_ = 0;
  std::unique_ptr<x11::SelectionReader> selection_;
  XIM im_ = nullptr;
  std::atomic<bool> has_shm_{false};  // windows make their images under their own locks
  Atom wm_delete_ = 0;
  Atom wm_protocols_ = 0;
  int wake_pipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> wake_pending_{false};
  int shm_completion_ = -1;  // the completion event's type
  std::shared_ptr<platform::Thread> thread_;
  // Guards by_xid_, which is changed as windows come and go and read by the event thread.
  std::mutex map_mutex_;
  std::map<::Window, HWND> by_xid_;
  // This and composition_ belong to the event thread once the constructor has started it, so they
  // need no lock.
  std::chrono::steady_clock::time_point last_composition_check_{};
  bool composition_ = false;
  std::once_flag dpi_once_;
  int dpi_ = 96;
};

}  // namespace

std::unique_ptr<Backend> MakeX11Backend() {
  // Runs once per process, however many backends are made. XInitThreads has to come before other
  // Xlib calls, and the error handler and locale are process-wide too.
  static std::once_flag threads_once;
  std::call_once(threads_once, [] {
    XInitThreads();
    XSetErrorHandler(RecordXError);
    // The input method speaks the locale's encoding: make the character type UTF-8 (the
    // user's own when it is, else C.UTF-8), as the system's code pages are.
    const std::string before = setlocale(LC_CTYPE, nullptr) ? setlocale(LC_CTYPE, nullptr) : "C";
    const auto utf8 = [] { return std::string_view(nl_langinfo(CODESET)) == "UTF-8"; };
    // The tests stop at the first locale that works: the current one if it is UTF-8 already, then
    // the user's, then C.UTF-8. The last two must also be supported by Xlib.
    if (!utf8() && !(setlocale(LC_CTYPE, "") && utf8() && XSupportsLocale()) &&
        !(setlocale(LC_CTYPE, "C.UTF-8") && utf8() && XSupportsLocale())) {
      // Both attempts failed but may have changed the locale on the way, so the old one is put
      // back from a copy; setlocale may overwrite the string it returned earlier.
      setlocale(LC_CTYPE, before.c_str());
    }
  });
  // A null name makes Xlib use $DISPLAY. Failure gives a null backend, not an exception.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::make_unique<X11Backend>(display);
}

}  // namespace platform::window
