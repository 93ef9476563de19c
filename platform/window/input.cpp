// Mouse and key input from the backends: capture, disabled windows, and moving a window by
// our own pointer tracking (a press on the caption area, then moves until the release).
#include <mutex>
#include <utility>

#include "platform/window/window_state.h"

namespace platform::window {
namespace {

struct InputState {
  std::mutex mutex;
  HWND capture = nullptr;
  HWND dragging = nullptr;
  POINT drag_pointer{};  // screen position where the move began
  POINT drag_origin{};   // window position then
  bool button_down = false;
};

InputState& State() {
  static InputState state;
  return state;
}

// The pointer in the window's client pixels: at another DPI than 96 divided back to 96.
LPARAM ClientPoint(Window& window, int screen_x, int screen_y) {
  const POINT client = ScreenToClientPoint(window, {screen_x, screen_y});
  return MAKELPARAM(client.x, client.y);
}

// Where the keys of a top-level go: its focused child while that is visible and enabled.
HWND KeyTarget(Window& root) {
  HWND focus;
  {
    std::lock_guard lock(root.mutex);
    focus = root.focus;
  }
  const auto child = Lookup(focus);
  return child && child->Visible() && child->enabled ? focus : root.handle;
}

}  // namespace

void BeginDrag(HWND hwnd, int screen_x, int screen_y) {
  const auto window = Lookup(hwnd);
  if (!window) return;
  const RECT bounds = window->Bounds();
  InputState& state = State();
  std::lock_guard lock(state.mutex);
  // The button may already be up again (a quick click): then there is nothing to move.
  if (!state.button_down) return;
  state.dragging = hwnd;
  state.drag_pointer = {screen_x, screen_y};
  state.drag_origin = {bounds.left, bounds.top};
}

void ForgetInputState(HWND hwnd) {
  InputState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.capture == hwnd) state.capture = nullptr;
  if (state.dragging == hwnd) state.dragging = nullptr;
}

void DeliverInput(const InputEvent& event) {
  InputState& state = State();
  HWND target = event.target;
  HWND dragging = nullptr;
  POINT drag_pointer{}, drag_origin{};
  {
    std::lock_guard lock(state.mutex);
    if (event.kind == InputKind::Press) state.button_down = true;
    if (event.kind == InputKind::Release) state.button_down = false;
    if (event.kind == InputKind::Move) state.button_down = event.button_down;
    dragging = state.dragging;
    drag_pointer = state.drag_pointer;
    drag_origin = state.drag_origin;
    if (dragging && (event.kind == InputKind::Release ||
                     (event.kind == InputKind::Move && !event.button_down))) {
      state.dragging = nullptr;
    }
    const bool mouse = event.kind == InputKind::Move || event.kind == InputKind::Press ||
                       event.kind == InputKind::Release || event.kind == InputKind::MiddlePress ||
                       event.kind == InputKind::Wheel;
    if (mouse && state.capture) target = state.capture;
  }
  if (dragging && (event.kind == InputKind::Move || event.kind == InputKind::Release)) {
    const auto window = Lookup(dragging);
    if (!window) return;
    const RECT bounds = window->Bounds();
    const int x = drag_origin.x + event.screen_x - drag_pointer.x;
    const int y = drag_origin.y + event.screen_y - drag_pointer.y;
    if (x != bounds.left || y != bounds.top) {
      {
        std::lock_guard lock(window->mutex);
        window->bounds = {x, y, x + bounds.right - bounds.left, y + bounds.bottom - bounds.top};
      }
      if (Backend* backend = CurrentBackend()) backend->SetBounds(*window, window->Bounds());
      PostMessage(dragging, WM_MOVE, 0, MAKELPARAM(x, y));
    }
    if (event.kind == InputKind::Release || !event.button_down)
      PostMessage(dragging, WM_EXITSIZEMOVE, 0, 0);
    if (event.kind == InputKind::Move) return;
  }
  auto window = Lookup(target);
  if (!window) return;
  switch (event.kind) {
    case InputKind::Repaint:
      InvalidateRect(target);
      return;
    case InputKind::Close:
      PostMessage(target, WM_CLOSE, 0, 0);
      return;
    case InputKind::Key:
    case InputKind::Text: {
      const auto root = RootOf(window);
      if (!root || !root->enabled) return;
      const HWND to = KeyTarget(*root);
      if (event.kind == InputKind::Key) {
        PostMessage(to, WM_KEYDOWN, event.key, static_cast<LPARAM>(event.modifiers));
      } else {
        for (char16_t unit : event.text) PostMessage(to, WM_CHAR, unit, 0);
      }
      return;
    }
    default:
      break;
  }
  bool captured;
  {
    std::lock_guard lock(state.mutex);
    captured = state.capture == target;
  }
  // A disabled window (the owner of a running modal dialog) and a click-through one get no
  // mouse, unless they hold the capture.
  if (!captured && (!window->enabled || window->click_through)) return;
  const bool press = event.kind == InputKind::Press || event.kind == InputKind::MiddlePress;
  if (!captured && !window->parent) {
    // A child under the pointer takes it from its parent (and from the parent's windowless
    // controls beneath it); a disabled child swallows it.
    const POINT at = ScreenToClientPoint(*window, {event.screen_x, event.screen_y});
    if (auto child = ChildAt(*window, at.x, at.y)) {
      if (!child->enabled) return;
      window = std::move(child);
      target = window->handle;
    }
    if (press) SetFocus(target);
  }
  const LPARAM point = ClientPoint(*window, event.screen_x, event.screen_y);
  switch (event.kind) {
    case InputKind::Move:
      PostMessage(target, WM_MOUSEMOVE, event.button_down ? MK_LBUTTON : 0, point);
      break;
    case InputKind::Press:
      PostMessage(target, WM_LBUTTONDOWN, MK_LBUTTON, point);
      break;
    case InputKind::Release:
      PostMessage(target, WM_LBUTTONUP, 0, point);
      break;
    case InputKind::MiddlePress:
      PostMessage(target, WM_MBUTTONDOWN, 0, point);
      break;
    case InputKind::Wheel:
      PostMessage(target, WM_MOUSEWHEEL,
                  static_cast<WPARAM>(static_cast<std::uint16_t>(event.wheel)) << 16, point);
      break;
    default:
      break;
  }
}

}  // namespace platform::window

namespace platform {

HWND SetCapture(HWND hwnd) {
  if (!window::Lookup(hwnd)) return nullptr;
  auto& state = window::State();
  std::lock_guard lock(state.mutex);
  return std::exchange(state.capture, hwnd);
}

bool ReleaseCapture() {
  auto& state = window::State();
  std::lock_guard lock(state.mutex);
  state.capture = nullptr;
  return true;
}

HWND GetCapture() {
  auto& state = window::State();
  std::lock_guard lock(state.mutex);
  return state.capture;
}

}  // namespace platform
