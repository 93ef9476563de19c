// A private Xvfb for one test: started on a display number it picks itself (-displayfd), so
// parallel suites never collide; stopped and reaped by the destructor.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  static bool Installed();
  bool running() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A second X client for tests: finds a window by name, sends it synthetic pointer events and
// reads where the server has it.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool ok() const { return display_ != nullptr; }
  // A top-level window whose WM_NAME is `name`; 0 when none.
  unsigned long FindWindow(const std::string& name);
  // Screen coordinates; the button is the left one.
  void Press(unsigned long xid, int x, int y);
  void Release(unsigned long xid, int x, int y);
  void Motion(unsigned long xid, int x, int y, bool button_held);
  std::pair<int, int> Position(unsigned long xid);
  // Owns the selection a compositing manager owns, as if one had started.
  void ActAsCompositor();
  // Replaces the resource database (RESOURCE_MANAGER on the root window), as xrdb does: what
  // clients that connect afterwards read, "Xft.dpi: 144" for a desktop scaled by 1.5.
  void SetResources(const std::string& text);

  // Properties as the server holds them: the raw bytes and type name of an 8-bit one, the
  // (unsigned) values of a 32-bit one, WM_NAME as text, WM_CLASS as (name, class).
  std::string Property8(unsigned long xid, const char* name, std::string* type = nullptr);
  std::vector<long> Property32(unsigned long xid, const char* name);
  std::string WmName(unsigned long xid);
  std::pair<std::string, std::string> WmClass(unsigned long xid);
  unsigned long Atom(const char* name);
  unsigned long FocusedWindow();
  // Gives each key symbol the keyboard lacks a spare key code. The other clients hear of the
  // new map with their next events.
  void MapKeys(const std::vector<unsigned long>& keysyms);
  // A key press and release of `keysym` (on the keyboard, or mapped by MapKeys), with
  // ShiftMask / ControlMask in `state`.
  void Key(unsigned long xid, unsigned long keysym, unsigned state = 0);
  int ScreenSaverTimeout();
  void ActivateScreenSaver();

 private:
  void Send(unsigned long xid, int type, int x, int y, bool button_held);
  void* display_ = nullptr;
};

// A private Xvfb that this process's window system runs on (DISPLAY points at it meanwhile),
// with a second client to it: what an X11 test needs.
class XvfbSession {
 public:
  XvfbSession();
  ~XvfbSession();  // shuts the window system down, DISPLAY as it was
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool ok() const { return ok_; }
  const std::string& display() const { return server_.display(); }
  XClient& client() { return *client_; }

 private:
  XvfbServer server_;
  std::optional<std::string> saved_display_;
  std::unique_ptr<XClient> client_;
  bool ok_ = false;
};

// Another client that owns the CLIPBOARD with a UTF-8 text and answers requests for it on a
// thread of its own.
class ClipboardOwner {
 public:
  ClipboardOwner(const std::string& display, std::string text);
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;
  bool ok() const { return display_ != nullptr; }

 private:
  void Serve();
  void* display_ = nullptr;
  unsigned long window_ = 0;
  std::string text_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace testsupport
