// A private Xvfb for one test: started on a display number it picks itself (-displayfd), so
// parallel suites never collide; stopped and reaped by the destructor.
#pragma once

#include <string>
#include <sys/types.h>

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

}  // namespace testsupport
