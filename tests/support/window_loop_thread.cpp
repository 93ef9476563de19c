/*
 * Owns a window on its own thread and carries work to it through messages. The constructor returns
 * once the window exists; Stop posts a close, which ends the loop, and joins.
 */
#include "tests/support/window_loop_thread.h"

#include <future>
#include <utility>

namespace testsupport {
namespace {

constexpr UINT kRun = WM_USER + 1;  // wparam: a std::function<void()>* to run on the owner

}  // namespace

LoopThread::LoopThread(platform::WindowProc proc) {
  std::promise<HWND> ready;
  auto future = ready.get_future();
  thread_ = std::thread([&ready, proc = std::move(proc)] {
    platform::WindowOptions options;
    options.width = 100;
    options.height = 80;
    const HWND hwnd = platform::CreateWindow(
        options, [proc](HWND h, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
          // Runs on the window's thread, the one that pumps its messages.
          if (m == kRun) {
            (*reinterpret_cast<std::function<void()>*>(w))();
            return 1;
          }
          if (m == WM_CLOSE) platform::PostQuitMessage(0);
          return proc ? proc(h, m, w, l) : 0;
        });
    ready.set_value(hwnd);
    platform::RunMessageLoop();
    platform::DestroyWindow(hwnd);
  });
  // Waiting here also keeps the promise, captured by reference, alive for the thread.
  hwnd = future.get();
}

void LoopThread::Stop() {
  if (!thread_.joinable()) return;
  platform::PostMessage(hwnd, WM_CLOSE, 0, 0);
  thread_.join();
}

void LoopThread::Run(std::function<void()> f) {
  // SendMessage blocks until the function has run, so a pointer to the local is enough.
  platform::SendMessage(hwnd, kRun, reinterpret_cast<WPARAM>(&f), 0);
}

}  // namespace testsupport
