// What the window system asks of a display backend (X11 or headless), and the input events a
// backend hands back. Internal to platform/window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/canvas/bitmap.h"
#include "platform/window/types.h"

namespace platform::window {

struct Window;

enum class InputKind { Move, Press, Release, MiddlePress, Wheel, Key, Text, Close, Repaint };

// Mouse positions are screen coordinates; the core turns them into client coordinates.
struct InputEvent {
  InputKind kind = InputKind::Move;
  HWND target = nullptr;  // the window under the pointer (or the one the key went to)
  int screen_x = 0;
  int screen_y = 0;
  bool button_down = false;  // the left button is held (Move)
  WPARAM key = 0;            // a VK_ code (Key)
  WPARAM modifiers = 0;      // MK_SHIFT, MK_CONTROL held (Key)
  int wheel = 0;             // notches times WHEEL_DELTA, positive away from the user (Wheel)
  std::u16string text;       // what the input method committed (Text)
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Called with the window's fields set and its surface allocated.
  virtual bool CreateNative(Window& window) = 0;
  virtual void DestroyNative(Window& window) = 0;
  virtual void SetVisible(Window& window, bool visible) = 0;
  virtual void SetMinimized(Window& window, bool minimized) = 0;
  virtual void SetBounds(Window& window, const RECT& bounds) = 0;
  virtual void SetTitle(Window& window, const std::u16string& title) = 0;
  virtual void SetIcon(Window& window, const Bitmap& icon) = 0;
  // Shows the window's surface; the caller holds the surface lock.
  virtual void Present(Window& window) = 0;
  // What the display shows of the window; the caller does not hold the surface lock.
  virtual std::optional<Bitmap> Capture(Window& window) = 0;
  virtual SIZE ScreenSize() = 0;
  virtual int Dpi() = 0;
  virtual bool CompositionEnabled() = 0;

  // Desktop services (desktop.h).
  virtual std::optional<std::u16string> ClipboardText() = 0;
  virtual bool SetTopmost(Window& window) = 0;
  virtual bool Activate(Window& window) = 0;
  virtual int ScreenSaverTimeout() = 0;
  virtual bool SetScreenSaverTimeout(int seconds) = 0;
  virtual bool EndScreenSaver() = 0;
};

// Hands an input event to the window system (any thread; the backend's event thread for X11).
void DeliverInput(const InputEvent& event);

}  // namespace platform::window
