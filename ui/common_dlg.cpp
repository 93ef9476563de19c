/*
 * Handles a dialog's messages and keeps its painting and mouse handling from overlapping between
 * threads. DialogProc offers a message to OnMessage first, then applies the default action, often
 * guided by OnMessage's result. Painting and mouse messages hold the paint lock through
 * PaintGuard. A WM_COMMAND arriving on the thread that holds the lock is queued, and the end of
 * the outermost guard delivers it, so command handlers run without that lock.
 */
#include "ui/common_dlg.h"

#include <cstdio>
#include <cstdlib>

#include "platform/canvas/canvas.h"
#include "platform/test_switches.h"

namespace {

// The debugger output of the pump; quiet unless PELMOR_DEBUG_OUTPUT is set.
void DebugOutput(const char* line) {
  // The switch is read once, on the first call; later changes to it have no effect.
  static const bool enabled = platform::ReadTestSwitch(platform::TestSwitch::DebugOutput).has_value();
  if (enabled) std::fputs(line, stderr);
}

}  // namespace

CommonDlg::PaintGuard::PaintGuard(CommonDlg& dialog) : dialog_(dialog) {
  dialog_.paint_mutex_.lock();
  // Guards nest, for instance when a mouse handler calls Repaint, so only the first one records
  // the holding thread. The depth is touched only under the mutex.
  if (dialog_.paint_depth_++ == 0) dialog_.paint_holder_ = std::this_thread::get_id();
}

CommonDlg::PaintGuard::~PaintGuard() {
  // The result is kept in a local because the depth may not be read once the mutex is free. The
  // holder is cleared before unlocking, or it could wipe the id of the next thread. Delivery comes
  // last, since a command sent while still holding the lock would just be queued again.
  const bool outermost = --dialog_.paint_depth_ == 0;
  if (outermost) dialog_.paint_holder_ = std::thread::id();
  dialog_.paint_mutex_.unlock();
  if (outermost) dialog_.DeliverDeferredCommands();
}

bool CommonDlg::HoldsPaintLock() const {
  // Needs no lock: only the calling thread ever stores its own id, so a match can't come from
  // another thread.
  return paint_holder_.load() == std::this_thread::get_id();
}

void CommonDlg::Repaint() {
  PaintGuard guard(*this);
  OnPaint();
}

void CommonDlg::DeliverDeferredCommands() {
  for (;;) {
    Command command;
    HWND hwnd;
    {
      std::lock_guard lock(deferred_mutex_);
      // A repaint thread that lets the lock go must not run the dialog's commands.
      if (deferred_.empty() || deferred_thread_ != std::this_thread::get_id()) return;
      // Commands leave one at a time, oldest first. The queue's mutex is released before
      // DialogProc runs, because the handler may queue more commands, which the next round picks
      // up.
      command = deferred_.front();
      deferred_.erase(deferred_.begin());
      hwnd = deferred_hwnd_;
    }
    DialogProc(hwnd, WM_COMMAND, command.wparam, command.lparam);
  }
}

int CommonDlg::OnInitDialog(HWND hwnd) {
  m_hWnd = hwnd;
  const int screen_width = platform::GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = platform::GetSystemMetrics(SM_CYSCREEN);
  RECT rect{};
  platform::GetWindowRect(hwnd, &rect);
  // A fixed size is given for 96 DPI: a width of 622 becomes 933 at 144 DPI. On a screen 1920 wide
  // that puts the left edge at (1920 - 933) / 2 = 493.
  if (m_bFixedSize) rect = {0, 0, ScaleByDpi(m_nWidth), ScaleByDpi(m_nHeight)};
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  platform::MoveWindow(hwnd, (screen_width - width) / 2, (screen_height - height) / 2, width,
                       height, false);
  return 1;
}

INT_PTR CommonDlg::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // A queued command skips OnMessage for now and passes through it on delivery. TRUE tells the
  // sender only that it was accepted.
  if (message == WM_COMMAND && HoldsPaintLock()) {
    std::lock_guard lock(deferred_mutex_);
    deferred_.push_back({wparam, lparam});
    deferred_hwnd_ = hwnd;
    deferred_thread_ = std::this_thread::get_id();
    return TRUE;
  }
  INT_PTR r;
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE) {
    // The guard ends with this block, so a click queued by OnMessage is delivered here, before the
    // capture handling in the switch below.
    PaintGuard guard(*this);
    r = OnMessage(message, wparam, lparam);
  } else {
    r = OnMessage(message, wparam, lparam);
  }
  switch (message) {
    case WM_INITDIALOG:
      // OnMessage has already seen WM_INITDIALOG by the time this call stores m_hWnd and centres
      // the window.
      OnInitDialog(hwnd);
      return TRUE;
    case WM_CREATE:
      OnCreate();
      return TRUE;
    case WM_PAINT: {
      PaintGuard guard(*this);
      OnPaint();
      return r;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      // Bit 2 of m_nEndFlags lets OK close the dialog and bit 1 lets Cancel; 3 allows both and 0
      // sends both to OnCommand. Either way the dialog ends with result 0.
      if (id == IDOK && (m_nEndFlags & 2)) {
        platform::EndDialog(hwnd, 0);
        return TRUE;
      }
      if (id == IDCANCEL && (m_nEndFlags & 1)) {
        platform::EndDialog(hwnd, 0);
        return TRUE;
      }
      return OnCommand(wparam, lparam);
    }
    case WM_LBUTTONDOWN:
      // A nonzero result means a control took the press, and the capture keeps moves and the
      // release coming even outside the window. Otherwise the press is passed on as one on the
      // title bar, so the window can be dragged by its background. That message needs screen
      // coordinates, hence the conversion.
      if (r != 0) {
        DebugOutput("WM_LBUTTONDOWN  SetCapture\n");
        platform::SetCapture(m_hWnd);
      } else {
        POINT point{LOWORD(static_cast<std::uintptr_t>(lparam)),
                    HIWORD(static_cast<std::uintptr_t>(lparam))};
        platform::ClientToScreen(hwnd, &point);
        platform::SendMessage(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
      }
      return r;
    case WM_LBUTTONUP:
      DebugOutput("WM_LBUTTONDOWN  ReleaseCapture\n");
      platform::ReleaseCapture();
      return r;
    default:
      return r;
  }
}

INT_PTR CommonDlg::OnMessage(UINT, WPARAM, LPARAM) { return 0; }
INT_PTR CommonDlg::OnCommand(WPARAM, LPARAM) { return 0; }

int CommonDlg::GetDpiX() {
  // The DPI of the screen the window is on; one screen here. Never 0, so sizes never vanish.
  const int dpi = platform::GetScreenDpi();
  return dpi > 0 ? dpi : 96;
}

// Multiplying first keeps the fraction: 5 at 120 DPI gives 600 / 96 = 6, while 120 / 96 first
// would leave it at 5.
int CommonDlg::ScaleByDpi(int n) { return n * GetDpiX() / 96; }

int CommonDlg::FillSolidRect(HDC hdc, const RECT* rect, COLORREF colour) {
  if (!hdc || !rect) return 0;
  return hdc->FillRect(*rect, colour) ? 1 : 0;
}

void CommonDlg::SendClose() { platform::SendMessage(m_hWnd, WM_CLOSE, 0, 0); }

platform::WindowOptions DialogTemplateOptions(int cx_dlu, int cy_dlu, HWND owner) {
  const int dpi = platform::GetScreenDpi();
  platform::WindowOptions options;
  // Dialog units are a quarter of the character width and an eighth of its height, here 6 by 13
  // pixels. At 96 DPI 200 by 100 units become 300 by 163, as MulDiv rounds 162.5 up.
  options.width = MulDiv(MulDiv(cx_dlu, 6, 4), dpi, 96);
  options.height = MulDiv(MulDiv(cy_dlu, 13, 8), dpi, 96);
  options.owner = owner;
  return options;
}
