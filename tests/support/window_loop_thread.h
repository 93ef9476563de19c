// A thread with one window and a message loop, for the window-system suites: the test thread
// sends it work (Run) and injects input while the loop serves the window as a dialog's would.
#pragma once

#include <functional>
#include <thread>

#include "platform/window/window.h"

namespace testsupport {

class LoopThread {
 public:
  // `proc` handles the window's messages (100 by 80 at (0, 0), hidden); WM_CLOSE ends the loop.
  explicit LoopThread(platform::WindowProc proc = nullptr);
  ~LoopThread() { Stop(); }
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  void Stop();
  // Runs `f` on the loop's thread and waits for it.
  void Run(std::function<void()> f);

  HWND hwnd = nullptr;

 private:
  std::thread thread_;
};

}  // namespace testsupport
