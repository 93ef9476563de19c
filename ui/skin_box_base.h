// What the two skinned message boxes share: their controls (owned, drawn in list order, the
// buttons last and on top), the mouse protocol over the buttons, the fonts and bitmaps they
// own, a repaint thread that paints every 30 ms, and the modal run.
//
// Each box is bound to its own window: its procedure forwards to the box object itself, and
// its repaint thread paints that box only, so boxes open at once on two threads never mix.
// The repaint thread is stopped and joined whichever way the box ends (a button, the close
// button, WM_CLOSE, Escape): at WM_CLOSE, at WM_DESTROY, and at the latest in the destructor.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/thread.h"
#include "ui/button_ctrl_ex.h"
#include "ui/common_dlg.h"

// Calls a dialog's Repaint every period until stopped.
class RepaintThread {
 public:
  RepaintThread() = default;
  ~RepaintThread() { Stop(); }
  RepaintThread(const RepaintThread&) = delete;
  RepaintThread& operator=(const RepaintThread&) = delete;

  void Start(CommonDlg* dialog, int period_ms = 30);
  // Ends the thread and joins it; returns at once when it is not running.
  void Stop();
  bool running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::shared_ptr<platform::Thread> thread_;
};

// The mouse protocol of the skinned dialogs over their buttons, in list order: a press (or a
// move with the button held) presses, a release releases, then every button sees the move.
// Returns what the pump expects: for a press the sum of the buttons' answers.
INT_PTR DispatchButtonMouse(const std::vector<ButtonCtrlEx*>& buttons, UINT message, WPARAM wparam,
                            LPARAM lparam, bool& button_down);

class SkinBoxBase : public CommonDlg {
 public:
  SkinBoxBase() = default;
  ~SkinBoxBase() override;

  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnPaint() override;
  void OnCreate() override {}
  // Stops the repaint thread; 0, so the default handling turns WM_CLOSE into IDCANCEL.
  virtual int OnClose();

  // Shows the box modally on the calling thread until it ends. The window's title is `title`.
  void Run(HWND parent, std::u16string_view title);
  bool RepaintThreadRunning() const { return repaint_.running(); }

 protected:
  virtual void PaintBackground(platform::Canvas& canvas, const RECT& client) = 0;
  void StartRepainting() { repaint_.Start(this); }
  // Subclasses call it first in their destructors: the thread calls their OnPaint.
  void StopRepainting() { repaint_.Stop(); }

  // The box keeps what it is given; a control drawn under the buttons, or a button.
  template <class Ctrl>
  Ctrl* AddStatic(std::unique_ptr<Ctrl> ctrl) {
    Ctrl* raw = ctrl.get();
    statics_.push_back(std::move(ctrl));
    return raw;
  }
  template <class Ctrl>
  Ctrl* AddButton(std::unique_ptr<Ctrl> ctrl) {
    Ctrl* raw = ctrl.get();
    buttons_.push_back(std::move(ctrl));
    button_ptrs_.push_back(raw);
    return raw;
  }
  // A button of the boxes: drawn from its state bitmaps, with a white caption in every state.
  std::unique_ptr<ButtonCtrlEx> MakeSkinButton(int id, const RECT& rect, HFONT font, HBITMAP normal,
                                               HBITMAP hover, HBITMAP pressed, HBITMAP disabled);
  // A skin bitmap the box keeps; null when the resource is missing.
  HBITMAP LoadBitmap(int id);
  HFONT KeepFont(std::unique_ptr<platform::Font> font);

 private:
  // Declared first, destroyed last: controls go before the fonts and bitmaps they borrow.
  std::vector<std::unique_ptr<platform::Bitmap>> bitmaps_;
  std::vector<std::unique_ptr<platform::Font>> fonts_;
  std::vector<std::unique_ptr<CommonCtrl>> statics_;
  std::vector<std::unique_ptr<ButtonCtrlEx>> buttons_;
  std::vector<ButtonCtrlEx*> button_ptrs_;
  bool button_down_ = false;
  RepaintThread repaint_;
};
