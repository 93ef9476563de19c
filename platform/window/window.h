// The window system: checked window handles, one message queue per thread, synchronous Send
// and non-blocking Post, nested modal loops, timers, mouse capture, window dragging, and the
// painting surface of each window. Two backends sit behind it: X11 and an in-memory headless
// one (PELMOR_DISPLAY=headless); see headless.h for what tests can do with the second.
//
// A window belongs to the thread that created it: its messages are dispatched on that thread,
// by whatever loop the thread runs (RunMessageLoop, a modal dialog, or a Send it is waiting
// in). Every function here may be called from any thread unless it says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/canvas.h"
#include "platform/window/types.h"

namespace platform {

using WindowProc = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;

// The owned payload of a WM_APP_PAYLOAD message: LPARAM points at it while the receiver's
// procedure runs, and it is deleted afterwards (also when the window is gone by then).
struct UserPayload {
  virtual ~UserPayload() = default;
};

struct WindowOptions {
  int x = 0;
  int y = 0;
  int width = 0;  // client size = window size: the windows have no frame
  int height = 0;
  std::u16string title;
  HWND owner = nullptr;            // disabled while a modal dialog it owns runs
  bool layered = false;            // per-pixel alpha surface (ARGB32, premultiplied)
  bool click_through = false;      // never receives the mouse
  COLORREF background = 0xFFFFFF;  // what an unpainted pixel shows
};

enum class DisplayKind { Headless, X11 };

// Picks the backend: PELMOR_DISPLAY=headless gives the headless one, anything else X11 on
// $DISPLAY. Called by the first window creation; false when no display can be opened.
bool InitWindowSystem();
bool InitWindowSystem(DisplayKind kind);
// Closes the backend; every window must be destroyed first. A later InitWindowSystem may pick
// another backend (tests).
void ShutdownWindowSystem();

// Creates a window owned by the calling thread, hidden, and sends it WM_CREATE. Null when the
// window system cannot start.
HWND CreateWindow(const WindowOptions& options, WindowProc proc);
// Destroys the window (WM_DESTROY, then WM_NCDESTROY) on its owner thread; a caller on another
// thread waits for it. The handle is dead afterwards.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
// Replaces the window's procedure and returns the one before (for subclassing).
WindowProc SetWindowProc(HWND hwnd, WindowProc proc);
// Default handling of the messages the system acts on: WM_CLOSE destroys a window (a dialog
// turns it into WM_COMMAND IDCANCEL), WM_NCLBUTTONDOWN with HTCAPTION starts a window move,
// WM_ERASEBKGND fills the background, WM_SETICON takes the icon from LPARAM (an HBITMAP).
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Dialogs: the procedure's zero answers get the default handling above, plus Escape/Enter
// as IDCANCEL/IDOK. DialogBox creates the dialog on the calling thread, sends WM_CREATE and
// WM_INITDIALOG with `init`, shows it, disables the owner and runs a nested loop until
// EndDialog; then destroys it and returns EndDialog's result (-1 when it could not be made).
INT_PTR DialogBox(const WindowOptions& options, WindowProc proc, LPARAM init = 0);
// A modeless dialog: created and initialised like DialogBox, hidden until ShowWindow.
HWND CreateDialog(const WindowOptions& options, WindowProc proc, LPARAM init = 0);
// Ends a modal dialog's loop (from any thread); a modeless dialog is hidden.
bool EndDialog(HWND hwnd, INT_PTR result);

// Runs the procedure on the owner thread and returns its answer; while it waits, the caller's
// own windows keep being served, so two threads sending to each other do not deadlock. 0 when
// the window is gone or its thread has ended.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Queues a message for the owner thread and returns at once; false when the window is gone.
bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
bool PostPayload(HWND hwnd, WPARAM wparam, std::unique_ptr<UserPayload> payload);

// Dispatches the calling thread's messages until PostQuitMessage; returns the quit code.
int RunMessageLoop();
void PostQuitMessage(int code);
// Dispatches what is pending now, without waiting; false once a quit was posted.
bool PumpPendingMessages();

// A timer on the window's owner thread: WM_TIMER with wparam = id every `ms` milliseconds, at
// most one pending per id. Setting an id again restarts it. Returns the id, 0 on failure.
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT ms);
bool KillTimer(HWND hwnd, std::uintptr_t id);

// Mouse capture: the captured window gets every mouse message, in its client coordinates
// (which may be negative), until ReleaseCapture.
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();

// SW_HIDE, SW_SHOW, SW_SHOWNA, SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMINIMIZED, SW_RESTORE.
// Returns whether the window was visible before.
bool ShowWindow(HWND hwnd, int command);
bool IsWindowVisible(HWND hwnd);
bool IsIconic(HWND hwnd);
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);
// Window rectangles are device pixels of the screen. A top-level window at another DPI than 96
// keeps its client area in 96-DPI pixels (GetClientRect, the mouse, painting, its children)
// and is shown scaled by DPI / 96 as one picture: its canvas draws at the screen's resolution.
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);
bool GetWindowRect(HWND hwnd, RECT* rect);
bool GetClientRect(HWND hwnd, RECT* rect);
bool ClientToScreen(HWND hwnd, POINT* point);
bool ScreenToClient(HWND hwnd, POINT* point);
bool SetWindowText(HWND hwnd, std::u16string_view text);
std::u16string GetWindowText(HWND hwnd);
bool SetWindowIcon(HWND hwnd, const Bitmap& icon);
// Keyboard focus. The display hands keys to a top-level window; they go on to the child of it
// that has the focus (when that child is visible and enabled), else to the top-level itself.
// A press on a child gives it the focus; a press elsewhere on its top-level takes it away.
// SetFocus(child) gives the child the focus, SetFocus(top-level) takes it from its children;
// the windows hear it through WM_KILLFOCUS and WM_SETFOCUS (posted). Both return the window
// that had the focus before (the top-level when no child had it).
HWND SetFocus(HWND hwnd);
// Where the keys of the top-level `hwnd` lies in (or of `hwnd` itself) go now.
HWND GetFocus(HWND hwnd);
// Asks for a WM_PAINT; several requests before it is dispatched give one.
bool InvalidateRect(HWND hwnd);

// The window's drawing surface (its client area). What is drawn shows when the canvas is
// destroyed. Null when the window is gone. The surface stays locked while the canvas lives:
// keep it for one painting pass.
std::unique_ptr<Canvas> GetDC(HWND hwnd);
// How many times the window's surface has been drawn on (by its DCs, its background, a
// resize). A painter that finds the count it read after its last drawing, while it holds a DC,
// knows that the surface still holds what it drew. 0 when the window is gone.
std::uint64_t SurfaceDrawCount(HWND hwnd);
// What the window shows as last drawn: a top-level with its children, scaled to its size.
std::optional<Bitmap> ReadWindowPixels(HWND hwnd);
// What the display shows of the window (X11: read back from the server). Written as PNG.
bool SaveWindowScreenshot(HWND hwnd, const std::string& path);

// SM_CXSCREEN, SM_CYSCREEN of the primary screen.
int GetSystemMetrics(int index);
int GetScreenDpi();
// Whether a compositing manager runs (the shadow window shows only then).
bool IsCompositionEnabled();

}  // namespace platform
