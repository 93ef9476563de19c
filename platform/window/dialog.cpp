// Dialogs: creation with WM_INITDIALOG, the nested modal loop and EndDialog.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/window/window_state.h"

namespace platform::window {

std::shared_ptr<Window> CreateRecord(const WindowOptions& options, WindowProc proc, bool dialog);

namespace {

// The modal dialogs whose loops run, outermost first.
std::mutex g_modal_mutex;
std::vector<HWND> g_modal;

struct ModalEntry {
  explicit ModalEntry(HWND hwnd) : hwnd(hwnd) {
    std::lock_guard lock(g_modal_mutex);
    g_modal.push_back(hwnd);
  }
  ~ModalEntry() {
    std::lock_guard lock(g_modal_mutex);
    std::erase(g_modal, hwnd);
  }
  HWND hwnd;
};

// A modal dialog is marked so before its procedure runs: an EndDialog from any thread then only
// ends the loop, and never waits on the owner to hide a window the loop is about to destroy.
std::shared_ptr<Window> MakeDialog(const WindowOptions& options, WindowProc proc, LPARAM init,
                                   bool modal) {
  auto window = CreateRecord(options, std::move(proc), true);
  if (!window) return nullptr;
  window->modal = modal;
  Dispatch(window->handle, WM_CREATE, 0, 0);
  if (!Lookup(window->handle)) return nullptr;
  Dispatch(window->handle, WM_INITDIALOG, 0, init);
  if (!Lookup(window->handle)) return nullptr;  // destroyed while initialising
  return window;
}

}  // namespace

void EndNestedModalLoops(const Window& window) {
  std::vector<HWND> later;
  {
    std::lock_guard lock(g_modal_mutex);
    const auto at = std::find(g_modal.begin(), g_modal.end(), window.handle);
    if (at == g_modal.end()) return;
    later.assign(at + 1, g_modal.end());
  }
  for (HWND hwnd : later) {
    const auto inner = Lookup(hwnd);
    if (!inner || inner->queue != window.queue) continue;  // another thread's loop
    inner->end_requested = true;
    inner->queue->Notify(true);
  }
}

HWND OutermostModalDialog() {
  std::lock_guard lock(g_modal_mutex);
  for (HWND hwnd : g_modal) {
    if (Lookup(hwnd)) return hwnd;
  }
  return nullptr;
}

}  // namespace platform::window

namespace platform {

using namespace window;

INT_PTR DialogBox(const WindowOptions& options, WindowProc proc, LPARAM init) {
  const auto window = MakeDialog(options, std::move(proc), init, true);
  if (!window) return -1;
  const HWND hwnd = window->handle;
  const bool owner_was_enabled = options.owner && IsWindowEnabled(options.owner);
  if (owner_was_enabled) EnableWindow(options.owner, false);
  if (!window->end_requested) ShowWindow(hwnd, SW_SHOW);
  const ModalEntry running(hwnd);
  while (!window->end_requested && Lookup(hwnd)) {
    // A quit ends the modal loop and stays posted for the outer loop.
    if (!DispatchOne(Wait::Yes)) break;
  }
  if (owner_was_enabled) EnableWindow(options.owner, true);
  if (Lookup(hwnd)) {
    ShowWindow(hwnd, SW_HIDE);
    DestroyOnOwner(window);
  }
  return window->end_result;
}

HWND CreateDialog(const WindowOptions& options, WindowProc proc, LPARAM init) {
  const auto window = MakeDialog(options, std::move(proc), init, false);
  return window ? window->handle : nullptr;
}

bool EndDialog(HWND hwnd, INT_PTR result) {
  const auto window = Lookup(hwnd);
  if (!window || !window->dialog) return false;
  window->end_result = result;
  window->end_requested = true;
  // Its loop returns only after the loops nested in it have (a box without owner that a
  // worker showed on this thread, say): they end with it, unanswered.
  if (window->modal) EndNestedModalLoops(*window);
  window->queue->Notify(true);
  if (!window->modal) ShowWindow(hwnd, SW_HIDE);
  return true;
}

}  // namespace platform
