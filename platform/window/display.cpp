// Which backend runs, and the clock the timers follow.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/test_switches.h"
#include "platform/window/window_state.h"

namespace platform::window {

std::unique_ptr<Backend> MakeHeadlessBackend();
std::unique_ptr<Backend> MakeX11Backend();  // null when no display can be opened

namespace {

std::mutex g_init_mutex;
std::unique_ptr<Backend> g_backend;
// Mirrors g_backend, so that CurrentBackend can read it without taking g_init_mutex, which guards
// the other two.
std::atomic<Backend*> g_current{nullptr};
std::optional<DisplayKind> g_kind;

std::atomic<bool> g_manual_clock{false};
std::atomic<std::uint32_t> g_manual_now{0};

}  // namespace

Backend* CurrentBackend() { return g_current.load(std::memory_order_acquire); }

std::uint32_t Now() { return g_manual_clock ? g_manual_now.load() : GetTickCount(); }
bool ManualClock() { return g_manual_clock; }

void SetManualClock(bool on, std::uint32_t now) {
  // The time is stored before the switch, so a reader that sees the manual clock come on does not
  // get a stale time.
  g_manual_now = now;
  g_manual_clock = on;
  NotifyAllQueues();
}

void AdvanceManualClock(std::uint32_t ms) {
  g_manual_now += ms;
  NotifyAllQueues();
}

}  // namespace platform::window

namespace platform {

using namespace window;

bool InitWindowSystem(DisplayKind kind) {
  std::lock_guard lock(g_init_mutex);
  // A running backend is not replaced: asking again succeeds only for the same kind.
  if (g_backend) return g_kind == kind;
  g_backend = kind == DisplayKind::Headless ? MakeHeadlessBackend() : MakeX11Backend();
  if (!g_backend) return false;
  g_kind = kind;
  // Pairs with the acquire load in CurrentBackend: whoever sees the pointer also sees the finished
  // backend.
  g_current.store(g_backend.get(), std::memory_order_release);
  return true;
}

bool InitWindowSystem() {
  // Two threads may both pass this check; the lock in the other overload lets the second find the
  // first one's backend.
  if (CurrentBackend()) return true;
  const bool headless = ReadTestSwitch(TestSwitch::Display) == "headless";
  if (InitWindowSystem(headless ? DisplayKind::Headless : DisplayKind::X11)) return true;
  std::fprintf(stderr, "pelmor: cannot open the display\n");
  return false;
}

void ShutdownWindowSystem() {
  std::lock_guard lock(g_init_mutex);
  // Windows go while the backend still runs, and only those the calling thread owns are destroyed.
  for (auto& window : AllWindows()) {
    if (IsOwnerThread(*window)) DestroyOnOwner(window, false);
  }
  g_current.store(nullptr, std::memory_order_release);
  g_backend.reset();
  g_kind.reset();
}

}  // namespace platform
