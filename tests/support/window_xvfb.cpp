#include "tests/support/window_xvfb.h"

#include "platform/window/window.h"
#include "tests/support/wait_until.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Last: Xlib's macros would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace testsupport {
namespace {

// Looks in three fixed directories and ignores PATH; the first executable match wins. An empty
// result means not installed, both to Installed() and to the constructor.
std::string FindXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/Xvfb";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

}  // namespace

bool XvfbServer::Installed() { return !FindXvfb().empty(); }

// Blocks until the server reports its display number, for about ten seconds at most. If no number
// comes, display_ stays empty and running() is false, but pid_ is kept so that the destructor
// still stops the child.
XvfbServer::XvfbServer() {
  const std::string xvfb = FindXvfb();
  if (xvfb.empty()) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end goes to fd 3 in the child, without close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Drops the server's stderr output; if /dev/null could not be opened, the child keeps the
  // parent's stderr.
  if (devnull >= 0) posix_spawn_file_actions_adddup2(&actions, devnull, 2);
  std::vector<std::string> args = {xvfb,           "-displayfd", "3",   "-screen", "0",
                                   "1920x1080x24", "-nolisten",  "tcp", "-noreset"};
  // These pointers refer into the strings of args, which must stay alive and unchanged until the
  // spawn returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (devnull >= 0) close(devnull);
  // With the parent's write end closed, a server that dies early makes read return 0 and ends the
  // wait at once instead of after the full ten seconds.
  close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  // Xvfb writes the display number once it accepts connections.
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  // A hundred turns of 100 ms. The number may come in pieces, so only the newline ends it: "1"
  // followed by "2\n" gives display ":12".
  for (int waited = 0; waited < 100; ++waited) {
    if (poll(&pfd, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (!number.empty()) display_ = ":" + number;
}

// SIGTERM lets the server remove its lock file and socket. The WNOHANG wait returns 0 while it
// still runs and reaps it once it has ended; after five seconds SIGKILL and a blocking wait take
// over, so no zombie is left.
XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  if (WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5)))
    return;
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

XClient::XClient(const std::string& display) { display_ = XOpenDisplay(display.c_str()); }

XClient::~XClient() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

// Looks only at direct children of the root, so a window that a window manager has put inside a
// frame is not found. The name must match exactly, and the lowest match in the stacking order
// wins.
unsigned long XClient::FindWindow(const std::string& name) {
  auto* dpy = static_cast<Display*>(display_);
  ::Window root_return, parent;
  ::Window* children = nullptr;
  unsigned int count = 0;
  unsigned long found = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* window_name = nullptr;
    // XFetchName returns only names stored as type STRING; a WM_NAME of another type is passed
    // over.
    if (XFetchName(dpy, children[i], &window_name) && window_name) {
      if (name == window_name) found = children[i];
      XFree(window_name);
    }
  }
  if (children) XFree(children);
  return found;
}

// Fills in root coordinates only: x, y and time stay 0, so the receiver has to work from x_root
// and y_root. The server's real pointer does not move. button_held matters for motion alone, where
// it sets Button1Mask.
void XClient::Send(unsigned long xid, int type, int x, int y, bool button_held) {
  auto* dpy = static_cast<Display*>(display_);
  XEvent event{};
  if (type == MotionNotify) {
    event.xmotion.type = MotionNotify;
    event.xmotion.window = xid;
    event.xmotion.root = DefaultRootWindow(dpy);
    event.xmotion.x_root = x;
    event.xmotion.y_root = y;
    event.xmotion.state = button_held ? Button1Mask : 0;
    event.xmotion.same_screen = True;
    XSendEvent(dpy, xid, True, PointerMotionMask, &event);
  } else {
    event.xbutton.type = type;
    event.xbutton.window = xid;
    event.xbutton.root = DefaultRootWindow(dpy);
    event.xbutton.x_root = x;
    event.xbutton.y_root = y;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    XSendEvent(dpy, xid, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
  }
  // The round trip ensures that the server has processed the event before the caller goes on.
  XSync(dpy, False);
}

void XClient::Press(unsigned long xid, int x, int y) { Send(xid, ButtonPress, x, y, true); }
void XClient::Release(unsigned long xid, int x, int y) { Send(xid, ButtonRelease, x, y, false); }
void XClient::Motion(unsigned long xid, int x, int y, bool held) {
  Send(xid, MotionNotify, x, y, held);
}

void XClient::SetResources(const std::string& text) {
  auto* dpy = static_cast<Display*>(display_);
  // By name: XA_STRING would name the member Atom here.
  XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "RESOURCE_MANAGER", False),
                  XInternAtom(dpy, "STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  XSync(dpy, False);
}

void XClient::ActAsCompositor() {
  auto* dpy = static_cast<Display*>(display_);
  const ::Window owner = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  // The S0 suffix stands for screen 0. The owner window is never mapped, and the selection is
  // given up when this client's connection closes.
  XSetSelectionOwner(dpy, XInternAtom(dpy, "_NET_WM_CM_S0", False), owner, CurrentTime);
  XSync(dpy, False);
}

namespace {

// A property's format, type and data as the server holds them.
struct RawProperty {
  // Bits per item (8, 16 or 32), or 0 when the property does not exist; count is in items, not
  // bytes.
  int format = 0;
  ::Atom type = None;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  ~RawProperty() {
    if (data) XFree(data);
  }
};

// The length is given in 32-bit units, so this reads up to 4 MiB. Any type is accepted and the
// property is left in place.
void ReadProperty(Display* dpy, unsigned long xid, const char* name, RawProperty& out) {
  unsigned long after = 0;
  XGetWindowProperty(dpy, xid, XInternAtom(dpy, name, False), 0, 1 << 20, False, AnyPropertyType,
                     &out.type, &out.format, &out.count, &after, &out.data);
}

}  // namespace

std::string XClient::Property8(unsigned long xid, const char* name, std::string* type_name) {
  auto* dpy = static_cast<Display*>(display_);
  RawProperty raw;
  ReadProperty(dpy, xid, name, raw);
  std::string out;
  // The explicit length keeps embedded zero bytes. A property that is missing or not 8-bit gives
  // an empty string, but the type name is still reported, so a caller can tell an absent property
  // from an empty one.
  if (raw.data && raw.format == 8) out.assign(reinterpret_cast<const char*>(raw.data), raw.count);
  if (type_name) {
    char* text = raw.type != None ? XGetAtomName(dpy, raw.type) : nullptr;
    *type_name = text ? text : "";
    if (text) XFree(text);
  }
  return out;
}

std::vector<long> XClient::Property32(unsigned long xid, const char* name) {
  RawProperty raw;
  ReadProperty(static_cast<Display*>(display_), xid, name, raw);
  std::vector<long> out;
  if (!raw.data || raw.format != 32) return out;
  // Xlib hands 32-bit values out in longs, sign-extended.
  const long* values = reinterpret_cast<const long*>(raw.data);
  // An item with all bits set arrives as -1 and is returned as 4294967295.
  for (unsigned long i = 0; i < raw.count; ++i) out.push_back(values[i] & 0xFFFFFFFFL);
  return out;
}

std::string XClient::WmName(unsigned long xid) {
  auto* dpy = static_cast<Display*>(display_);
  XTextProperty property{};
  std::string out;
  if (!XGetWMName(dpy, xid, &property)) return out;
  char** list = nullptr;
  int count = 0;
  // A positive result counts characters that could not be converted, so a partly converted name is
  // still accepted; errors are negative.
  if (Xutf8TextPropertyToTextList(dpy, &property, &list, &count) >= Success && count > 0)
    out = list[0];
  if (list) XFreeStringList(list);
  XFree(property.value);
  return out;
}

std::pair<std::string, std::string> XClient::WmClass(unsigned long xid) {
  XClassHint hint{};
  std::pair<std::string, std::string> out;
  if (XGetClassHint(static_cast<Display*>(display_), xid, &hint)) {
    out = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return out;
}

unsigned long XClient::Atom(const char* name) {
  return XInternAtom(static_cast<Display*>(display_), name, False);
}

// The result can also be 0 (no focus) or 1 (PointerRoot), neither of which is a window.
unsigned long XClient::FocusedWindow() {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(static_cast<Display*>(display_), &focus, &revert);
  return focus;
}

void XClient::MapKeys(const std::vector<unsigned long>& keysyms) {
  auto* dpy = static_cast<Display*>(display_);
  for (const unsigned long keysym : keysyms) {
    if (XKeysymToKeycode(dpy, keysym) != 0) continue;
    // A key code without symbols gets this one; every client hears of the new map.
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(dpy, &min, &max);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min), max - min + 1, &per);
    KeyCode code = 0;
    // Searches from the highest key code down. Each code has `per` entries, so with min 8 and per
    // 7, code 10 owns entries 14 to 20. The map is fetched anew for each symbol, so a code filled
    // in the last turn no longer counts as empty.
    for (int c = max; c >= min && code == 0; --c) {
      bool empty = true;
      for (int i = 0; i < per; ++i) empty = empty && map[(c - min) * per + i] == NoSymbol;
      if (empty) code = static_cast<KeyCode>(c);
    }
    XFree(map);
    // The symbol fills both the plain and the shifted column, so Shift does not change it.
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(dpy, code, 2, syms, 1);
    XSync(dpy, False);
  }
}

// The event carries a key code, which the receiver translates through the shared keyboard map; a
// symbol the keyboard lacks must therefore go through MapKeys first.
void XClient::Key(unsigned long xid, unsigned long keysym, unsigned state) {
  auto* dpy = static_cast<Display*>(display_);
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  for (const int type : {KeyPress, KeyRelease}) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.window = xid;
    event.xkey.root = DefaultRootWindow(dpy);
    event.xkey.keycode = code;
    event.xkey.state = state;
    event.xkey.same_screen = True;
    XSendEvent(dpy, xid, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  }
  XSync(dpy, False);
}

// In seconds; 0 means the screen saver is disabled.
int XClient::ScreenSaverTimeout() {
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(static_cast<Display*>(display_), &timeout, &interval, &blanking, &exposures);
  return timeout;
}

void XClient::ActivateScreenSaver() {
  XForceScreenSaver(static_cast<Display*>(display_), ScreenSaverActive);
  XSync(static_cast<Display*>(display_), False);
}

XvfbSession::XvfbSession() {
  if (!server_.running()) return;
  const char* display = std::getenv("DISPLAY");
  // Copied now, because setenv may invalidate the pointer from getenv.
  if (display) saved_display_ = display;
  setenv("DISPLAY", server_.display().c_str(), 1);
  platform::ShutdownWindowSystem();
  if (!platform::InitWindowSystem(platform::DisplayKind::X11)) return;
  client_ = std::make_unique<XClient>(server_.display());
  ok_ = client_->ok();
}

// Both connections close here while the server still runs, since server_ is destroyed after this
// body. Xlib by default ends the process when it loses its server.
XvfbSession::~XvfbSession() {
  platform::ShutdownWindowSystem();
  client_.reset();
  if (saved_display_) {
    setenv("DISPLAY", saved_display_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

ClipboardOwner::ClipboardOwner(const std::string& display, std::string text)
    : text_(std::move(text)) {
  auto* dpy = XOpenDisplay(display.c_str());
  if (!dpy || pipe2(wake_, O_CLOEXEC) != 0) return;
  // Set only once the pipe exists too, so ok() and the destructor can take a non-null display_ to
  // mean that both are there.
  display_ = dpy;
  window_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, XInternAtom(dpy, "CLIPBOARD", False), window_, CurrentTime);
  XSync(dpy, False);
  // From here until the join only the thread uses this connection, so its Xlib calls need no
  // locking.
  thread_ = std::thread([this] { Serve(); });
}

ClipboardOwner::~ClipboardOwner() {
  if (!display_) return;
  // The byte wakes the thread out of its endless poll; the pipe and connection are closed only
  // after the join, as the thread uses both.
  const char byte = 1;
  [[maybe_unused]] auto n = write(wake_[1], &byte, 1);
  thread_.join();
  close(wake_[0]);
  close(wake_[1]);
  XCloseDisplay(static_cast<Display*>(display_));
}

void ClipboardOwner::Serve() {
  auto* dpy = static_cast<Display*>(display_);
  const ::Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    // Empties Xlib's own queue before polling: events already read from the socket would not wake
    // poll.
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type != SelectionRequest) continue;
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.time = request.time;
      // None tells the requestor that the conversion was refused. This is the answer to every
      // target but UTF8_STRING, TARGETS included.
      reply.xselection.property = None;
      if (request.target == utf8) {
        XChangeProperty(dpy, request.requestor, request.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data()),
                        static_cast<int>(text_.size()));
        reply.xselection.property = request.property;
      }
      XSendEvent(dpy, request.requestor, False, 0, &reply);
      // poll does not flush Xlib's output buffer, so without this the reply could sit there while
      // the thread sleeps.
      XFlush(dpy);
    }
    poll(fds, 2, -1);
    if (fds[1].revents) return;
  }
}

// The server reports a position relative to the parent, so these are screen coordinates only for a
// direct child of the root.
std::pair<int, int> XClient::Position(unsigned long xid) {
  auto* dpy = static_cast<Display*>(display_);
  ::Window root;
  int x = 0, y = 0;
  unsigned int w, h, border, depth;
  XGetGeometry(dpy, xid, &root, &x, &y, &w, &h, &border, &depth);
  return {x, y};
}

}  // namespace testsupport
