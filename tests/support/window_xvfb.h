// A private Xvfb for one test: started on a display number it picks itself (-displayfd), so
// parallel suites never collide; stopped and reaped by the destructor.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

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

 private:
  void Send(unsigned long xid, int type, int x, int y, bool button_held);
  void* display_ = nullptr;
};

}  // namespace testsupport
