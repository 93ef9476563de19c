// Joinable threads with a timed wait. A handle joins its thread when it is destroyed, so
// nothing the thread touches can be freed under it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class Thread {
 public:
  // Starts `body` on a new thread. Null only when the system refuses a thread.
  static std::shared_ptr<Thread> Start(std::function<void()> body);

  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // A small process-wide number, for log lines that name the thread.
  int Id() const { return id_; }
  // True once the body has returned; waits at most `milliseconds` for it.
  bool WaitFor(std::uint32_t milliseconds);
  // Waits for the end without a bound. Safe to call more than once and from several threads;
  // called on the thread itself it only detaches, since a thread cannot wait for itself.
  void Join();
  bool IsCurrent() const;

 private:
  Thread() = default;

  // Shared with the running body, which may outlive a handle dropped on its own thread.
  struct State {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    // Read by IsCurrent while another thread may be joining `thread_`.
    std::atomic<std::thread::id> owner{};
  };

  int id_ = 0;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;
  std::mutex joinLock_;
};

}  // namespace platform
