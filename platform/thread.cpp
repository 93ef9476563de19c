/*
 * Runs a function on its own thread, with the end of the run recorded in a state block that handle
 * and thread share. The thread's wrapper sets `done` under the lock and notifies; WaitFor sleeps
 * on that, while Join takes a separate lock, so a long join does not hold up timed waits.
 */
#include "platform/thread.h"

#include <atomic>
#include <system_error>

namespace platform {

std::shared_ptr<Thread> Thread::Start(std::function<void()> body) {
  static std::atomic<int> nextId{1};
  std::shared_ptr<Thread> handle(new Thread());
  handle->id_ = nextId++;
  try {
    handle->thread_ = std::thread([state = handle->state_, body = std::move(body)] {
      // Stored before the body runs, so a Join made from inside the body recognises its own
      // thread.
      state->owner = std::this_thread::get_id();
      body();
      std::lock_guard guard(state->lock);
      state->done = true;
      state->ended.notify_all();
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return handle;
}

Thread::~Thread() { Join(); }

bool Thread::WaitFor(std::uint32_t milliseconds) {
  std::unique_lock guard(state_->lock);
  return state_->ended.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                [this] { return state_->done; });
}

bool Thread::IsCurrent() const { return state_->owner == std::this_thread::get_id(); }

void Thread::Join() {
  std::lock_guard guard(joinLock_);
  if (!thread_.joinable()) return;
  if (IsCurrent()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

}  // namespace platform
