#include "tests/support/window_test_dialog.h"

#include <chrono>

#include "platform/canvas/canvas.h"
#include "platform/window/window.h"

namespace testsupport {

// Returns 1 only when something was drawn. The state indexes the four fills, so it must lie
// between 0 and 3.
int TestButton::Draw(HDC hdc) {
  if (!m_bVisible) return 0;
  static constexpr COLORREF kFill[4] = {kButtonNormal, kButtonHover, kButtonPressed, 0x808080};
  m_crText = kCaptionColour;
  if (!hdc) return 0;
  RECT r = *m_rect.GetRect();
  FillSolidRect(hdc, &r, kFill[m_nState]);
  DrawCaption(hdc, r);
  return 1;
}

WindowTestDialog::WindowTestDialog(int width, int height) {
  m_bFixedSize = 1;
  m_nWidth = width;
  m_nHeight = height;
}

WindowTestDialog::~WindowTestDialog() {
  closing_ = true;
  // The thread calls Repaint on this object, so it must end before the members are destroyed.
  if (repaint_.joinable()) repaint_.join();
}

int WindowTestDialog::OnInitDialog(HWND hwnd) {
  CommonDlg::OnInitDialog(hwnd);
  const int w = m_nWidth, h = m_nHeight;
  auto add = [&](int id, int group, RECT r, const char16_t* text) {
    auto button = std::make_unique<TestButton>(hwnd, r.left, r.top, r.right, r.bottom);
    button->SetId(id);
    button->SetGroupId(group);
    button->SetText(text);
    button->SetFont(&font_);
    buttons.push_back(std::move(button));
  };
  // Positions follow the dialog's size: at 400 by 300 the "x" button spans 381 to 398 across, and
  // "OK" spans 240 to 272 down.
  add(1612, -1, {w - 19, 0, w - 2, 21}, u"x");
  add(1001, -1, {20, h - 60, 120, h - 28}, u"OK");
  add(2003, 2000, {140, h - 60, 240, h - 28}, u"Item");
  platform::SetTimer(hwnd, 7, 100);
  // The flag is read only here, so StartRepaintThread must be called before the dialog opens.
  if (repaint_wanted_) {
    repaint_ = std::thread([this] {
      while (!closing_) {
        Repaint();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  return 1;
}

INT_PTR WindowTestDialog::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  const int x = LOWORD(static_cast<std::uintptr_t>(lparam));
  // The cast keeps the sign for points above the window: a high word of 0xFFFB becomes -5.
  const int y = static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lparam)));
  int sum = 0;
  switch (message) {
    case WM_LBUTTONDOWN:
      ++presses;
      button_down_ = true;
      for (auto& b : buttons) sum += b->OnLButtonDown(x, y);
      return sum;
    case WM_LBUTTONUP:
      button_down_ = false;
      for (auto& b : buttons) sum += b->OnLButtonUp(x, y);
      return sum;
    case WM_MOUSEMOVE:
      for (auto& b : buttons) {
        // Either the message's own flag or the remembered press counts as held. The buttons get a
        // press or release before the move, without the presses counter changing.
        if ((wparam & MK_LBUTTON) || button_down_) {
          b->OnLButtonDown(x, y);
        } else {
          b->OnLButtonUp(x, y);
        }
        b->OnMouseMove(x, y);
      }
      return 0;
    case WM_TIMER:
      if (wparam == 7) ++timer_ticks;
      return 0;
    case WM_EXITSIZEMOVE:
      ++move_ends;
      return 0;
    case WM_DWMCOMPOSITIONCHANGED:
      ++composition_changes;
      return 0;
    case WM_ERASEBKGND:
      // A nonzero answer says the background is dealt with; OnPaint fills it.
      return 1;
    case WM_CLOSE:
      return OnClose();
    default:
      return 0;
  }
}

INT_PTR WindowTestDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
  // Counts commands that arrive while the painting lock is held, when a handler that joins the
  // repaint thread could deadlock.
  if (HoldsPaintLock()) ++commands_under_lock;
  {
    // Commands may be read from a test's thread while the dialog's thread adds to the list.
    std::lock_guard lock(commands_mutex_);
    commands_.emplace_back(wparam, lparam);
  }
  if (wparam == 1612) {
    SendClose();
    return 1;
  }
  return 0;
}

int WindowTestDialog::OnClose() {
  // Set before the join, or the repaint loop would never end. Once joined, the thread is no longer
  // joinable, so a second close or the destructor skips the wait.
  closing_ = true;
  if (repaint_.joinable()) {
    repaint_.join();  // waits for a repaint that may want the painting lock
    close_joined = true;
  }
  return 0;
}

void WindowTestDialog::OnPaint() {
  auto dc = platform::GetDC(m_hWnd);
  if (!dc) return;
  RECT client{};
  platform::GetClientRect(m_hWnd, &client);
  // The picture is composed in memory and copied in one step, so no half-drawn state reaches the
  // window.
  platform::Bitmap memory(m_nWidth, client.bottom);
  platform::Canvas canvas(memory, dc->dpi());
  RECT all{0, 0, m_nWidth, client.bottom};
  FillSolidRect(&canvas, &all, kBackColour);
  RECT band{0, 0, m_nWidth, 36};
  FillSolidRect(&canvas, &band, kBandColour);
  canvas.SelectFont(&font_);
  canvas.SetBkMode(TRANSPARENT);
  canvas.SetTextColor(0xFFFFFF);
  RECT title{10, 5, m_nWidth - 100, 30};
  canvas.DrawText(u"Pelmor 12", &title, 0x24);
  for (auto& b : buttons) b->Draw(&canvas);
  dc->BitBlt(0, 0, m_nWidth, m_nHeight, memory, 0, 0);
  // Counted after the copy; a paint that found no device context is left out.
  ++paints;
}

void WindowTestDialog::StartRepaintThread() { repaint_wanted_ = true; }

std::vector<std::pair<WPARAM, LPARAM>> WindowTestDialog::Commands() {
  std::lock_guard lock(commands_mutex_);
  return commands_;
}

// Holds only the pointer, so the dialog must outlive the returned procedure.
platform::WindowProc ForwardTo(CommonDlg* dialog) {
  return [dialog](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return dialog->DialogProc(hwnd, message, wparam, lparam);
  };
}

DialogThread::DialogThread(CommonDlg* dialog, HWND owner) : finished_(done_.get_future()) {
  auto ready = ready_.get_future();
  thread_ = std::thread([this, dialog, owner] {
    platform::WindowOptions options;
    options.width = 100;
    options.height = 100;
    options.owner = owner;
    options.title = u"pelmor-test-dialog";
    bool announced = false;
    platform::WindowProc forward = ForwardTo(dialog);
    platform::DialogBox(options, [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
      const INT_PTR r = forward(hwnd, message, wparam, lparam);
      // The first paint comes after ShowWindow has put the window on screen.
      if (message == WM_PAINT && !announced) {
        announced = true;
        ready_.set_value(hwnd);
      }
      return r;
    });
    if (!announced) ready_.set_value(nullptr);
    done_.set_value();
  });
  if (ready.wait_for(kEventBound) == std::future_status::ready) hwnd_ = ready.get();
}

DialogThread::~DialogThread() {
  if (thread_.joinable()) {
    // The dialog may already have ended by itself; otherwise its modal loop must be ended, or the
    // join would not return.
    if (platform::IsWindow(hwnd_)) platform::EndDialog(hwnd_, 0);
    thread_.join();
  }
}

bool DialogThread::Join(std::chrono::milliseconds timeout) {
  // On a timeout the thread is left running for a later Join or the destructor. After a true
  // result it is already joined, so Join must not be called again.
  if (finished_.wait_for(timeout) != std::future_status::ready) return false;
  thread_.join();
  return true;
}

}  // namespace testsupport
