#include "ui/info_view.h"

#include <memory>
#include <mutex>
#include <utility>

#include "foundation/debug_switches.h"
#include "foundation/text_convert.h"
#include "platform/clock.h"
#include "platform/window/window.h"
#include "ui/info_view_dlg.h"
#include "ui/info_view_payloads.h"

namespace {

// The one window. The handle is what other threads use; the object is touched by the thread
// that opened the window and by that window's procedure only.
struct InfoViewState {
  // Held across the whole opening, so callers racing to open make one window between them.
  std::mutex opening;
  std::mutex mutex;
  std::unique_ptr<InfoViewDlg> dialog;
  HWND hwnd = nullptr;
  bool refreshed = false;
  std::uint32_t last_refresh = 0;
};

InfoViewState& State() {
  static InfoViewState state;
  return state;
}

HWND Window() {
  InfoViewState& state = State();
  std::lock_guard lock(state.mutex);
  return state.hwnd;
}

}  // namespace

int OpenInfoView() {
  InfoViewState& state = State();
  std::lock_guard opening(state.opening);
  {
    std::lock_guard lock(state.mutex);
    if (state.hwnd) return 1;
  }
  auto dialog = std::make_unique<InfoViewDlg>();
  InfoViewDlg* raw = dialog.get();
  const HWND hwnd = platform::CreateDialog(
      InfoViewWindowOptions(),
      [raw](HWND h, UINT m, WPARAM w, LPARAM l) { return raw->DialogProc(h, m, w, l); });
  if (!hwnd) return 0;
  {
    std::lock_guard lock(state.mutex);
    state.dialog = std::move(dialog);
    state.hwnd = hwnd;
    state.refreshed = false;
  }
  platform::ShowWindow(hwnd, SW_SHOW);
  return 1;
}

int ShowInfoView() {
  if (ReadDebugIniValue(u"show_info_view", 0) != 1) return 1;
  OpenInfoView();
  return 1;
}

int UpdateInfoView(const std::vector<InfoViewItem>* items) {
  InfoViewState& state = State();
  HWND hwnd;
  {
    std::lock_guard lock(state.mutex);
    if (!state.hwnd) return 0;
    const std::uint32_t now = platform::GetTickCount();
    if (state.refreshed && now - state.last_refresh < 1000) return 0;
    state.refreshed = true;
    state.last_refresh = now;
    hwnd = state.hwnd;
  }
  if (!items) return 1;
  auto payload = std::make_unique<InfoViewRowsPayload>();
  payload->rows = BuildInfoViewRows(*items);
  return platform::PostPayload(hwnd, 0, std::move(payload)) ? 1 : 0;
}

int InfoViewLogEcho(const char* text) {
  if (!text) return 1;
  const HWND hwnd = Window();
  if (!hwnd) return 1;
  auto payload = std::make_unique<InfoViewLogPayload>();
  AnsiToWide(payload->text, text);
  platform::PostPayload(hwnd, 0, std::move(payload));
  return 1;
}

int CloseInfoView() {
  InfoViewState& state = State();
  std::unique_ptr<InfoViewDlg> dialog;
  HWND hwnd;
  {
    std::lock_guard lock(state.mutex);
    dialog = std::move(state.dialog);
    hwnd = std::exchange(state.hwnd, nullptr);
  }
  // Destroyed before the object goes, so no message reaches a deleted dialog.
  if (hwnd) platform::DestroyWindow(hwnd);
  return 1;
}

HWND GetInfoViewWindow() { return Window(); }

InfoViewDlg* GetInfoViewDialog() {
  InfoViewState& state = State();
  std::lock_guard lock(state.mutex);
  return state.dialog.get();
}
