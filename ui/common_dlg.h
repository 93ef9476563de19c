// The base of every skinned window: the message pump with its virtual hooks, the optional
// fixed size (pixels at 96 DPI, scaled to the screen), centring, dragging by any point that is
// not a control, and the painting lock.
//
// The painting lock covers painting and the controls' state changes. The pump holds it while
// the mouse messages reach OnMessage and while WM_PAINT reaches OnPaint; a WM_COMMAND that a
// control sends meanwhile is delivered once the lock is released, so a command that closes the
// dialog (and joins its repaint thread) never runs under the lock.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/window/types.h"
#include "platform/window/window.h"

class CommonDlg {
 public:
  CommonDlg() = default;
  virtual ~CommonDlg() = default;
  CommonDlg(const CommonDlg&) = delete;
  CommonDlg& operator=(const CommonDlg&) = delete;

  virtual int OnInitDialog(HWND hwnd);
  virtual INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  virtual INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  virtual INT_PTR OnCommand(WPARAM wparam, LPARAM lparam);
  virtual int OnExtra(int, int) { return 0; }
  virtual void OnPaint() {}
  virtual void OnCreate() {}
  // The screen's DPI (96 when it cannot be read).
  virtual int GetDpiX();
  virtual int ScaleByDpi(int n);
  virtual int FillSolidRect(HDC hdc, const RECT* rect, COLORREF colour);

  void SendClose();

  // Holds the painting lock for a scope; repaint threads take it around OnPaint (Repaint).
  class PaintGuard {
   public:
    explicit PaintGuard(CommonDlg& dialog);
    ~PaintGuard();
    PaintGuard(const PaintGuard&) = delete;
    PaintGuard& operator=(const PaintGuard&) = delete;

   private:
    CommonDlg& dialog_;
  };
  // OnPaint under the painting lock: what a repaint thread calls.
  void Repaint();
  // True when the calling thread holds the painting lock.
  bool HoldsPaintLock() const;

  HWND m_hWnd = nullptr;
  int m_bFixedSize = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nEndFlags = 3;

 private:
  struct Command {
    WPARAM wparam;
    LPARAM lparam;
  };
  void DeliverDeferredCommands();

  std::recursive_mutex paint_mutex_;
  std::atomic<std::thread::id> paint_holder_{};
  int paint_depth_ = 0;  // under paint_mutex_
  std::mutex deferred_mutex_;
  std::vector<Command> deferred_;
  HWND deferred_hwnd_ = nullptr;
  std::thread::id deferred_thread_;  // the dialog's thread, the only one that delivers them
};

// The debugger output of the dialogs (standard error); quiet unless PELMOR_DEBUG_OUTPUT is set.
void DebugOutput(const char* line);

// The window options of an empty borderless dialog template of cx by cy dialog units in
// "MS Shell Dlg" 8 (base units 6 by 13 pixels at 96 DPI, scaled to the screen's DPI).
platform::WindowOptions DialogTemplateOptions(int cx_dlu, int cy_dlu, HWND owner = nullptr);
