// The handle table: a handle is a slot index and that slot's generation, so a handle whose
// window is gone (and whose slot may hold a newer window) is refused.
#include <mutex>
#include <vector>

#include "platform/window/window_state.h"

namespace platform::window {
namespace {

constexpr std::uintptr_t kIndexBits = 16;
// The index part stores slot index plus one, so 0xFFFF is the largest value that fits and Register
// refuses once 65535 slots are in use.
constexpr std::uintptr_t kIndexMask = (std::uintptr_t{1} << kIndexBits) - 1;

struct Slot {
  std::uint32_t generation = 1;
  std::shared_ptr<Window> window;
};

struct Table {
  std::mutex mutex;
  std::vector<Slot> slots;
  // Slots given back by Unregister, reused last in, first out; their generation has already moved
  // on.
  std::vector<std::size_t> free;
};

Table& GetTable() {
  static Table table;
  return table;
}

// Index plus one keeps the low 16 bits nonzero, which lets Lookup refuse null at once. Slot 0 in
// generation 1 gives 0x10001, and after one reuse 0x20001.
HWND MakeHandle(std::size_t index, std::uint32_t generation) {
  return reinterpret_cast<HWND>(
      ((static_cast<std::uintptr_t>(generation) << kIndexBits) | (index + 1)));
}

}  // namespace

HWND Register(std::shared_ptr<Window> window) {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  std::size_t index;
  if (!table.free.empty()) {
    index = table.free.back();
    table.free.pop_back();
  } else {
    if (table.slots.size() >= kIndexMask) return nullptr;
    index = table.slots.size();
    table.slots.emplace_back();
  }
  Slot& slot = table.slots[index];
  window->handle = MakeHandle(index, slot.generation);
  slot.window = std::move(window);
  return slot.window->handle;
}

std::shared_ptr<Window> Lookup(HWND hwnd) {
  const auto value = reinterpret_cast<std::uintptr_t>(hwnd);
  const std::uintptr_t index = value & kIndexMask;
  if (index == 0) return nullptr;
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  if (index - 1 >= table.slots.size()) return nullptr;
  const Slot& slot = table.slots[index - 1];
  // The whole handle is compared, not just the index: with 0x20001 in slot 0, a stale 0x10001
  // finds the slot but not the window.
  if (!slot.window || slot.window->handle != hwnd) return nullptr;
  return slot.window;
}

void Unregister(HWND hwnd) {
  const auto value = reinterpret_cast<std::uintptr_t>(hwnd);
  const std::uintptr_t index = value & kIndexMask;
  Table& table = GetTable();
  // Locals die in reverse order, so it must be declared before the lock to outlive it.
  std::shared_ptr<Window> dropped;  // released outside the lock
  std::lock_guard lock(table.mutex);
  if (index == 0 || index - 1 >= table.slots.size()) return;
  Slot& slot = table.slots[index - 1];
  if (!slot.window || slot.window->handle != hwnd) return;
  dropped = std::move(slot.window);
  // Generations skip 0 so that no handle value is ever null.
  slot.generation = (slot.generation + 1) & 0xFFFFFFu;
  if (slot.generation == 0) slot.generation = 1;
  table.free.push_back(index - 1);
}

// A snapshot in slot order. The shared pointers keep the records alive, but a window in it may be
// unregistered before the caller reaches it.
std::vector<std::shared_ptr<Window>> AllWindows() {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  std::vector<std::shared_ptr<Window>> out;
  for (const Slot& slot : table.slots) {
    if (slot.window) out.push_back(slot.window);
  }
  return out;
}

}  // namespace platform::window
