/*
 * Builds, feeds and paints a debug window that draws its own buttons and lists. OnInitDialog lays
 * them out and sets up the table columns; after that, payloads reach OnMessage, which moves their
 * contents into the matching list. Clicks and new data change the stored state and invalidate the
 * window, and OnPaint redraws the whole client area from that state, with shows_log_ choosing the
 * list. No lock guards the state here, so changes belong on the window's thread.
 */
#include "ui/info_view_dlg.h"

#include "platform/canvas/canvas.h"
#include "platform/canvas/text_layout.h"
#include "platform/window/window.h"
#include "ui/info_view_format.h"
#include "ui/info_view_payloads.h"
#include "ui/skin_box_base.h"

namespace {

// A COLORREF is 0x00BBGGRR, so 0xD77800 is blue 0xD7, green 0x78 and red 0.
constexpr COLORREF kFace = 0xF0F0F0;
constexpr COLORREF kGroupLine = 0xDCDCDC;
constexpr COLORREF kButtonBorder = 0xADADAD;
constexpr COLORREF kButtonFace = 0xE1E1E1;
constexpr COLORREF kButtonHotBorder = 0xD77800;
constexpr COLORREF kButtonHotFace = 0xFBF1E5;
constexpr COLORREF kButtonPressedFace = 0xF7E4CC;

}  // namespace

platform::WindowOptions InfoViewWindowOptions() {
  platform::WindowOptions options = DialogTemplateOptions(803, 410);
  options.title = u"Dialog";
  options.background = kFace;
  return options;
}

InfoViewDlg::InfoViewDlg() = default;

InfoViewDlg::~InfoViewDlg() = default;

// MulDiv rounds to the nearest pixel: 7 units across give 42 / 4 = 10.5, so 11; 24 units down give
// 39.
int InfoViewDlg::Dlu(int n, bool vertical) {
  // In 96-DPI pixels: the window shows them scaled to the screen's DPI.
  return vertical ? MulDiv(n, 13, 8) : MulDiv(n, 6, 4);
}

// Converts each edge, not the size, so Info is {11, 39, 86, 62} and Log {99, 39, 174, 62}. An id
// other than Info's gets Log's rectangle.
RECT InfoViewDlg::ButtonRect(int id) {
  const int x = id == kInfoViewInfoButton ? 7 : 66;
  return {Dlu(x, false), Dlu(24, true), Dlu(x + 50, false), Dlu(24 + 14, true)};
}

int InfoViewDlg::OnInitDialog(HWND hwnd) {
  const int result = CommonDlg::OnInitDialog(hwnd);
  platform::SetWindowText(hwnd, u"Info View");
  group_ = {Dlu(7, false), Dlu(7, true), Dlu(7 + 789, false), Dlu(7 + 396, true)};
  report_.SetRect({Dlu(7, false), Dlu(45, true), Dlu(7 + 789, false), Dlu(45 + 358, true)});
  log_.SetRect({Dlu(7, false), Dlu(43, true), Dlu(7 + 789, false), Dlu(43 + 360, true)});
  for (const auto& [id, caption] :
       {std::pair{kInfoViewInfoButton, u"Info"}, std::pair{kInfoViewLogButton, u"Log"}}) {
    const RECT r = ButtonRect(id);
    auto button = std::make_unique<ButtonColorCtrlEx>(hwnd, r.left, r.top, r.right, r.bottom);
    button->SetId(id);
    button->SetText(caption);
    button->SetBorderWidth(1);
    button->SetBorderColors(kButtonBorder, kButtonHotBorder, kButtonHotBorder, kButtonBorder);
    button->SetFillColors(kButtonFace, kButtonHotFace, kButtonPressedFace, kButtonFace);
    button->SetStateTextColors(0x010101, 0x010101, 0x010101, 0x6D6D6D);
    // Moving the unique_ptr leaves the button at the same heap address, so this pointer stays
    // valid while buttons_ owns it.
    button_ptrs_.push_back(button.get());
    buttons_.push_back(std::move(button));
  }
  InitListColumns();
  return result;
}

// InsertColumn appends, so a second call on the same object would double the headings.
void InfoViewDlg::InitListColumns() {
  for (const InfoViewColumn& column : kInfoViewColumns)
    report_.InsertColumn(column.heading, column.width);
  report_.DeleteAllItems();
  ShowPage(false);
}

void InfoViewDlg::ShowPage(bool log) {
  shows_log_ = log;
  if (m_hWnd) platform::InvalidateRect(m_hWnd);
}

INT_PTR InfoViewDlg::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && !HoldsPaintLock()) {
    // The whole wparam is compared, so a command with a notification code in its high word
    // switches no page.
    if (wparam == kInfoViewInfoButton) ShowPage(false);
    if (wparam == kInfoViewLogButton) ShowPage(true);
  }
  return CommonDlg::DialogProc(hwnd, message, wparam, lparam);
}

INT_PTR InfoViewDlg::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_APP_PAYLOAD: {
      auto* payload = reinterpret_cast<platform::UserPayload*>(lparam);
      // The cast picks the list by the payload's real type; a null or unknown payload changes
      // nothing.
      if (auto* line = dynamic_cast<InfoViewLogPayload*>(payload)) {
        AppendLog(std::move(line->text));
      } else if (auto* rows = dynamic_cast<InfoViewRowsPayload*>(payload)) {
        SetRows(std::move(rows->rows));
      }
      return 1;
    }
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased; OnPaint covers the whole client area, so erasing
      // first would add flicker.
      return 1;
    case WM_LBUTTONDOWN: {
      const INT_PTR taken =
          DispatchButtonMouse(button_ptrs_, message, wparam, lparam, button_down_);
      if (taken || !shows_log_) return taken;
      // The log's scroll bar.
      platform::Bitmap probe(1, 1);
      // Nothing is drawn here: the list needs a canvas for its line height, at the same DPI that
      // OnPaint uses.
      platform::Canvas canvas(probe, GetDpiX());
      const int x = LOWORD(static_cast<std::uintptr_t>(lparam));
      // The signed shift keeps y's sign: a high word of 0xFFFF gives -1.
      const int y = static_cast<std::int32_t>(lparam) >> 16;
      if (log_.OnPress(canvas, x, y)) {
        platform::InvalidateRect(m_hWnd);
        return 1;
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: {
      const INT_PTR r = DispatchButtonMouse(button_ptrs_, message, wparam, lparam, button_down_);
      platform::InvalidateRect(m_hWnd);
      return r;
    }
    default:
      return 0;
  }
}

void InfoViewDlg::SetRows(std::vector<std::vector<std::u16string>> rows) {
  report_.DeleteAllItems();
  for (auto& row : rows) report_.AddRow(std::move(row));
  platform::InvalidateRect(m_hWnd);
}

// Strips trailing line ends, so "abc\r\n" is stored as "abc"; a bare "\r\n" still adds an empty
// line.
void InfoViewDlg::AppendLog(std::u16string line) {
  while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
  log_.AddString(std::move(line));
  // While the table shows, no repaint is needed: ShowPage invalidates when the log is chosen.
  if (shows_log_) platform::InvalidateRect(m_hWnd);
}

void InfoViewDlg::OnPaint() {
  if (!m_hWnd) return;
  RECT client{};
  if (!platform::GetClientRect(m_hWnd, &client)) return;
  // Drawn off screen and copied in one step, so no half-painted state is visible.
  platform::Bitmap memory = platform::Bitmap::AtDpi(client.right, client.bottom, GetDpiX());
  platform::Canvas canvas(memory, GetDpiX());
  canvas.FillRect(client, kFace);
  // The group box: a frame with its label on the top line.
  const int label_height = canvas.font().line_height();
  // The top line runs through the middle of the label: a line height of 16 puts it 8 pixels below
  // group_.top.
  const int line_y = group_.top + label_height / 2;
  canvas.FillRect({group_.left, line_y, group_.right, line_y + 1}, kGroupLine);
  canvas.FillRect({group_.left, group_.bottom - 1, group_.right, group_.bottom}, kGroupLine);
  canvas.FillRect({group_.left, line_y, group_.left + 1, group_.bottom}, kGroupLine);
  canvas.FillRect({group_.right - 1, line_y, group_.right, group_.bottom}, kGroupLine);
  RECT label{group_.left + 8, group_.top, group_.left + 8 + canvas.GetTextExtent(u"Info :").cx + 4,
             group_.top + label_height};
  // Wipes the frame line behind the label, so this must follow the frame and precede the text.
  canvas.FillRect(label, kFace);
  canvas.SetBkMode(TRANSPARENT);
  canvas.SetTextColor(0);
  label.left += 2;
  canvas.DrawText(u"Info :", &label, DT_LEFT | DT_TOP | DT_SINGLELINE);
  for (const auto& button : buttons_) button->Draw(&canvas);
  if (shows_log_) {
    log_.Paint(canvas);
  } else {
    report_.Paint(canvas);
  }
  if (const std::unique_ptr<platform::Canvas> dc = platform::GetDC(m_hWnd)) {
    dc->BitBlt(0, 0, client.right, client.bottom, memory, 0, 0);
  }
}
