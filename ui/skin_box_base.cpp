#include "ui/skin_box_base.h"

#include <chrono>

#include "platform/window/window.h"
#include "ui/skin.h"

void RepaintThread::Start(CommonDlg* dialog, int period_ms) {
  Stop();
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  thread_ = platform::Thread::Start([this, dialog, period_ms] {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      lock.unlock();
      dialog->Repaint();
      lock.lock();
      wake_.wait_for(lock, std::chrono::milliseconds(period_ms), [this] { return stop_; });
    }
  });
}

void RepaintThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // On its own thread (a repaint that ends the box) the thread is left to end by itself and
  // is joined by the next Stop from another thread.
  if (thread_ && !thread_->IsCurrent()) {
    thread_->Join();
    thread_.reset();
  }
}

bool RepaintThread::running() const { return thread_ != nullptr; }

INT_PTR DispatchButtonMouse(const std::vector<ButtonCtrlEx*>& buttons, UINT message, WPARAM wparam,
                            LPARAM lparam, bool& button_down) {
  // x unsigned, y signed: a captured pointer above or left of the window hits nothing.
  const int x = LOWORD(static_cast<std::uintptr_t>(lparam));
  // The cast to 32 bits before the shift keeps the sign: 0xFFFB000A gives x = 10 and y = -5.
  const int y = static_cast<std::int32_t>(lparam) >> 16;
  INT_PTR sum = 0;
  switch (message) {
    case WM_LBUTTONDOWN:
      button_down = true;
      for (ButtonCtrlEx* b : buttons) sum += b->OnLButtonDown(x, y);
      return sum;
    case WM_LBUTTONUP:
      button_down = false;
      for (ButtonCtrlEx* b : buttons) sum += b->OnLButtonUp(x, y);
      return sum;
    case WM_MOUSEMOVE:
      // Repeating the press while the button is held lets a press slide onto another button.
      if ((wparam & MK_LBUTTON) || button_down) {
        for (ButtonCtrlEx* b : buttons) b->OnLButtonDown(x, y);
      } else {
        // The results are dropped here, so a move adds nothing to the sum and returns 0.
        for (ButtonCtrlEx* b : buttons) b->OnLButtonUp(x, y);
      }
      for (ButtonCtrlEx* b : buttons) b->OnMouseMove(x, y);
      return 0;
    default:
      return 0;
  }
}

SkinBoxBase::~SkinBoxBase() {
  // The thread goes first, because painting walks the lists that are cleared next.
  repaint_.Stop();
  buttons_.clear();
  statics_.clear();
}

INT_PTR SkinBoxBase::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      return OnClose();
    case WM_DESTROY:
      // Escape and Alt+F4 end the box without WM_CLOSE: the thread stops here then.
      repaint_.Stop();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the box paints every pixel itself
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      return DispatchButtonMouse(button_ptrs_, message, wparam, lparam, button_down_);
    default:
      return 0;
  }
}

int SkinBoxBase::OnClose() {
  repaint_.Stop();
  return 0;
}

void SkinBoxBase::OnPaint() {
  if (!m_hWnd) return;
  RECT client{};
  if (!platform::GetClientRect(m_hWnd, &client)) return;
  // Painted off-screen at the screen's DPI, then copied in one go.
  const int dpi = platform::GetScreenDpi();
  platform::Bitmap memory = platform::Bitmap::AtDpi(m_nWidth, client.bottom - client.top, dpi);
  platform::Canvas canvas(memory, dpi);
  PaintBackground(canvas, client);
  for (const auto& ctrl : statics_) ctrl->Draw(&canvas);
  for (const auto& ctrl : buttons_) ctrl->Draw(&canvas);
  const std::unique_ptr<platform::Canvas> dc = platform::GetDC(m_hWnd);
  if (dc) dc->BitBlt(0, 0, m_nWidth, m_nHeight, memory, 0, 0);
}

void SkinBoxBase::Run(HWND parent, std::u16string_view title) {
  platform::WindowOptions options = DialogTemplateOptions(311, 177, parent);
  options.title = std::u16string(title);
  platform::DialogBox(options, [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DialogProc(hwnd, message, wparam, lparam);
  });
  // DialogBox returns once the box has ended, however that came about.
  repaint_.Stop();
}

// The button only borrows the font and bitmaps, which must outlive it. It is not registered here:
// it is painted once it is in buttons_ and gets mouse messages once it is in button_ptrs_.
std::unique_ptr<ButtonCtrlEx> SkinBoxBase::MakeSkinButton(int id, const RECT& rect, HFONT font,
                                                          HBITMAP normal, HBITMAP hover,
                                                          HBITMAP pressed, HBITMAP disabled) {
  constexpr COLORREF kWhite = 0xFFFFFF;
  auto button =
      std::make_unique<ButtonCtrlEx>(m_hWnd, rect.left, rect.top, rect.right, rect.bottom);
  button->SetDrawBitmap(1);
  button->SetId(id);
  button->SetFont(font);
  button->SetTextColor(kWhite);
  button->SetStateTextColors(kWhite, kWhite, kWhite, kWhite);
  button->SetStateBitmaps(normal, hover, pressed, disabled);
  return button;
}

HBITMAP SkinBoxBase::LoadBitmap(int id) {
  std::unique_ptr<platform::Bitmap> bitmap = LoadSkinBitmap(id);
  if (!bitmap) return nullptr;
  // The box owns the bitmap from here on. The list holds pointers, so the returned handle stays
  // valid when the list grows.
  bitmaps_.push_back(std::move(bitmap));
  return bitmaps_.back().get();
}

// Takes over the font and returns a handle that is valid as long as fonts_ keeps it.
HFONT SkinBoxBase::KeepFont(std::unique_ptr<platform::Font> font) {
  fonts_.push_back(std::move(font));
  return fonts_.back().get();
}
