// Per-thread queues: sent messages (served first, also while the thread itself waits in a
// Send), posted messages, paint requests and timers, in that order of priority.
#include <algorithm>
#include <chrono>
#include <list>

#include "platform/window/window_state.h"

namespace platform::window {
namespace {

// Gives each thread a message queue and runs window procedures from it. A Send calls the procedure
// directly on the owner thread; from elsewhere it goes into the owner's queue, and the sender
// sleeps on its own queue until CompleteSend marks it done. Posts, timers and paint requests are
// recorded under the owner queue's mutex. DispatchOne takes one item per call and releases that
// mutex before running the procedure, so procedures may post, send or set timers; the two loop
// functions repeat it. When a thread ends, its QueueHolder refuses later messages and answers the
// senders still waiting.
struct QueueRegistry {
  std::mutex mutex;
  // Weak, so the list does not keep an ended thread's queue alive; CurrentQueue drops expired
  // entries when it adds a new one.
  std::list<std::weak_ptr<ThreadQueue>> queues;
};

QueueRegistry& Registry() {
  static QueueRegistry* registry = new QueueRegistry;  // outlives every thread's teardown
  return *registry;
}

// Writes done under the sender's mutex because SendTo tests it under that same mutex; otherwise
// the wake could fall between its test and its wait and be lost.
void CompleteSend(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
  const auto& sender = sent->sender;
  std::lock_guard lock(sender->mutex);
  sent->result = result;
  sent->done = true;
  sender->wake.notify_all();
}

// Ends the thread's queue: senders waiting on it get 0, its windows go away.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      // SendTo checks alive and pushes under this same lock, so a message is either in pending and
      // answered below, or refused.
      std::lock_guard lock(queue->mutex);
      queue->alive = false;
      pending.swap(queue->sent);
      for (auto& waiter : queue->idle_waiters) waiter();
      queue->idle_waiters.clear();
      queue->posted.clear();
      queue->timers.clear();
    }
    // Runs after the queue's lock is released, since CompleteSend locks the sender's queue.
    for (auto& sent : pending) CompleteSend(sent, 0);
    for (auto& window : AllWindows()) {
      // No WM_DESTROY or WM_NCDESTROY is sent during thread teardown. A child already destroyed
      // with its parent returns early on its destroying flag.
      if (window->queue == queue) DestroyOnOwner(window, false);
    }
  }
};

thread_local QueueHolder t_queue;

// The signed difference survives the tick counter's wrap: due 5 and now 0xFFFFFFFB give 10, so not
// yet due. It holds while the two are less than 2^31 ms apart.
bool Due(std::uint32_t due, std::uint32_t now) { return static_cast<std::int32_t>(due - now) <= 0; }

// The window may have gone since the message was queued; the sender then gets 0, but it must still
// be completed or it would wait forever.
void ServeSent(const std::shared_ptr<SentMessage>& sent) {
  const LRESULT result =
      Lookup(sent->hwnd) ? Dispatch(sent->hwnd, sent->message, sent->wparam, sent->lparam) : 0;
  CompleteSend(sent, result);
}

}  // namespace

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!t_queue.queue) {
    t_queue.queue = std::make_shared<ThreadQueue>();
    QueueRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.queues.remove_if([](const auto& weak) { return weak.expired(); });
    registry.queues.push_back(t_queue.queue);
  }
  return t_queue.queue;
}

bool IsOwnerThread(const Window& window) {
  return window.queue->thread == std::this_thread::get_id();
}

// Takes strong references under the registry lock and notifies after releasing it, so no queue
// mutex is taken inside the registry's.
void NotifyAllQueues() {
  QueueRegistry& registry = Registry();
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    std::lock_guard lock(registry.mutex);
    for (auto& weak : registry.queues) {
      if (auto queue = weak.lock()) queues.push_back(std::move(queue));
    }
  }
  for (auto& queue : queues) queue->Notify();
}

// Returns true when the caller should call again, and false on a pending quit or, with Wait::No,
// when nothing is ready.
bool DispatchOne(Wait wait) {
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  std::unique_lock lock(queue->mutex);
  for (;;) {
    // A poke returns true with nothing dispatched, so a loop around this call can recheck its own
    // end condition.
    if (queue->poked) {
      queue->poked = false;
      return true;
    }
    if (!queue->sent.empty()) {
      auto sent = std::move(queue->sent.front());
      queue->sent.pop_front();
      lock.unlock();
      ServeSent(sent);
      return true;
    }
    // Quit overtakes posted messages but not sent ones. It stays set here, so nested loops see it
    // too; RunMessageLoop clears it.
    if (queue->quit) return false;
    if (!queue->posted.empty()) {
      PostedMessage message = std::move(queue->posted.front());
      queue->posted.pop_front();
      lock.unlock();
      if (Lookup(message.hwnd)) {
        // With a payload, lparam is a raw pointer that is valid only during the dispatch.
        const LPARAM lparam =
            message.payload ? reinterpret_cast<LPARAM>(message.payload.get()) : message.lparam;
        Dispatch(message.hwnd, message.message, message.wparam, lparam);
      }
      return true;  // the payload dies here, after the procedure
    }
    if (!queue->paint_requests.empty()) {
      const HWND hwnd = queue->paint_requests.front();
      queue->paint_requests.erase(queue->paint_requests.begin());
      lock.unlock();
      if (auto window = Lookup(hwnd)) {
        // Cleared before the dispatch, so an InvalidateRect made while painting queues a new
        // request instead of being swallowed as already pending.
        window->paint_pending = false;
        Dispatch(hwnd, WM_PAINT, 0, 0);
      }
      return true;
    }
    const std::uint32_t now = Now();
    std::optional<std::uint32_t> next_due;
    const bool waiter = !queue->idle_waiters.empty();
    for (Timer& timer : queue->timers) {
      // While idle waiters exist, only timers due by idle_since go first, so a periodic timer
      // cannot hold them off. With idle_since 1000, a timer due at 990 runs now, but one due at
      // 1010 waits even when now is 1020.
      if (Due(timer.due, now) && (!waiter || Due(timer.due, queue->idle_since))) {
        // A copy, because the procedure may set or kill timers once the lock is gone, which can
        // invalidate the reference.
        const Timer fired = timer;
        // The next one counts from now: a late loop gets one WM_TIMER, not a burst.
        timer.due = now + std::max<UINT>(timer.interval, 1);
        lock.unlock();
        if (Lookup(fired.hwnd)) Dispatch(fired.hwnd, WM_TIMER, fired.id, 0);
          return true;
      }
      if (!next_due || static_cast<std::int32_t>(timer.due - *next_due) < 0) next_due = timer.due;
    }
    if (!queue->idle_waiters.empty()) {
      // Moved out so they run once and without the lock; the loop then starts over, as messages
      // may have arrived meanwhile.
      auto waiters = std::move(queue->idle_waiters);
      queue->idle_waiters.clear();
      lock.unlock();
      for (auto& waiter : waiters) waiter();
      lock.lock();
      continue;
    }
    if (wait == Wait::No) return false;
    // No waiters are left here, so each overdue timer has already fired and the remaining wait is
    // positive: due 1050 at now 1000 waits 50 ms. A manual clock does not follow real time, so
    // there only a notification wakes the thread.
    if (next_due && !ManualClock()) {
      queue->wake.wait_for(lock,
                           std::chrono::milliseconds(static_cast<std::int32_t>(*next_due - now)));
    } else {
      queue->wake.wait(lock);
    }
  }
}

LRESULT SendTo(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (IsOwnerThread(*window)) return Dispatch(window->handle, message, wparam, lparam);
  // Creates a queue even for a thread without windows, since the reply is signalled on it.
  const std::shared_ptr<ThreadQueue> me = CurrentQueue();
  auto sent = std::make_shared<SentMessage>();
  *sent = SentMessage{window->handle, message, wparam, lparam, 0, false, me};
  {
    std::lock_guard lock(window->queue->mutex);
    if (!window->queue->alive) return 0;
    window->queue->sent.push_back(sent);
    window->queue->wake.notify_all();
  }
  // The owner's lock is already released, so two threads sending to each other do not hold both
  // mutexes. Posts, paints and timers stay queued during this wait.
  std::unique_lock lock(me->mutex);
  while (!sent->done) {
    if (!me->sent.empty()) {
      // Someone sends to us while we wait: serve it, or the two threads would wait forever.
      auto incoming = std::move(me->sent.front());
      me->sent.pop_front();
      lock.unlock();
      ServeSent(incoming);
      lock.lock();
      continue;
    }
    me->wake.wait(lock);
  }
  return sent->result;
}

}  // namespace platform::window

namespace platform {

using namespace window;

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto window = Lookup(hwnd);
  return window ? SendTo(window, message, wparam, lparam) : 0;
}

namespace {

// True means queued, not handled. The message is taken by value, so on failure its payload is
// freed here.
bool PostTo(HWND hwnd, PostedMessage message) {
  const auto window = Lookup(hwnd);
  if (!window) return false;
  ThreadQueue& queue = *window->queue;
  std::lock_guard lock(queue.mutex);
  if (!queue.alive) return false;
  if (message.message == WM_MOUSEMOVE && !queue.posted.empty()) {
    // Moves are coalesced: only the newest position of a run of moves matters.
    PostedMessage& last = queue.posted.back();
    // Only the last entry is compared, which keeps the order: move, click, move stays three
    // messages. No wake is needed, as the replaced entry already caused one.
    if (last.message == WM_MOUSEMOVE && last.hwnd == hwnd) {
      last = std::move(message);
      return true;
    }
  }
  queue.posted.push_back(std::move(message));
  queue.wake.notify_all();
  return true;
}

}  // namespace

bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return PostTo(hwnd, PostedMessage{hwnd, message, wparam, lparam, nullptr});
}

bool PostPayload(HWND hwnd, WPARAM wparam, std::unique_ptr<UserPayload> payload) {
  return PostTo(hwnd, PostedMessage{hwnd, WM_APP_PAYLOAD, wparam, 0, std::move(payload)});
}

int RunMessageLoop() {
  while (DispatchOne(Wait::Yes)) {
  }
  const auto queue = CurrentQueue();
  std::lock_guard lock(queue->mutex);
  // Cleared so that a later loop on this thread can run.
  queue->quit = false;
  return queue->quit_code;
}

void PostQuitMessage(int code) {
  const auto queue = CurrentQueue();
  std::lock_guard lock(queue->mutex);
  queue->quit = true;
  queue->quit_code = code;
  queue->wake.notify_all();
}

// Leaves quit set, so an enclosing RunMessageLoop still ends.
bool PumpPendingMessages() {
  // DispatchOne without waiting says false once nothing is left (or a quit is posted).
  while (DispatchOne(Wait::No)) {
  }
  const auto queue = CurrentQueue();
  std::lock_guard lock(queue->mutex);
  return !queue->quit;
}

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT ms) {
  const auto window = Lookup(hwnd);
  // Id 0 is refused because 0 is the failure result. An existing id is rearmed rather than added
  // twice.
  if (!window || id == 0) return 0;
  ThreadQueue& queue = *window->queue;
  std::lock_guard lock(queue.mutex);
  if (!queue.alive) return 0;
  const std::uint32_t due = Now() + std::max<UINT>(ms, 1);
  auto it = std::find_if(queue.timers.begin(), queue.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != queue.timers.end()) {
    it->interval = ms;
    it->due = due;
  } else {
    queue.timers.push_back(Timer{hwnd, id, ms, due});
  }
  queue.wake.notify_all();
  return id;
}

// WM_TIMER is dispatched straight from this list and not queued, so after a call on the owner
// thread no stale tick follows.
bool KillTimer(HWND hwnd, std::uintptr_t id) {
  const auto window = Lookup(hwnd);
  if (!window) return false;
  ThreadQueue& queue = *window->queue;
  std::lock_guard lock(queue.mutex);
  const auto before = queue.timers.size();
  std::erase_if(queue.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return queue.timers.size() != before;
}

bool InvalidateRect(HWND hwnd) {
  const auto window = Lookup(hwnd);
  if (!window) return false;
  // The exchange lets one caller queue the request; until DispatchOne clears the flag, further
  // calls merge into it.
  if (window->paint_pending.exchange(true)) return true;
  ThreadQueue& queue = *window->queue;
  std::lock_guard lock(queue.mutex);
  queue.paint_requests.push_back(hwnd);
  queue.wake.notify_all();
  return true;
}

}  // namespace platform
