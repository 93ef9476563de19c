/*
 * Ties a control to a real window: caption and visibility are written to both the control's fields
 * and the window, and read back from the window while it exists. The inherited m_hParent holds the
 * button's own window here, not its parent. Painting starts with the owner, whose item structure
 * supplies the canvas and replaces the stored rectangle on each accepted DrawItem call.
 */
#include "ui/button_ctrl.h"

#include "platform/canvas/canvas.h"
#include "platform/window/window.h"

ButtonCtrl::ButtonCtrl(HWND window) : CommonCtrl(nullptr, 0, 0, 0, 0) {
  if (window) AttachWindow(window);
}

void ButtonCtrl::SetText(const char16_t* text) {
  CommonCtrl::SetText(text);
  if (m_hParent) platform::SetWindowText(m_hParent, m_strText);
}

std::u16string ButtonCtrl::GetText() {
  if (m_hParent && platform::IsWindow(m_hParent)) return platform::GetWindowText(m_hParent);
  return m_strText;
}

void ButtonCtrl::SetVisible(bool visible) {
  CommonCtrl::SetVisible(visible);
  if (m_hParent) platform::ShowWindow(m_hParent, visible ? SW_SHOW : SW_HIDE);
}

bool ButtonCtrl::IsVisible() {
  if (m_hParent && platform::IsWindow(m_hParent)) return platform::IsWindowVisible(m_hParent);
  return m_bVisible;
}

bool ButtonCtrl::AttachWindow(HWND hwnd) {
  m_hParent = hwnd;
  RECT client{};
  // With a null window `client` stays all zero, so the control gets an empty rectangle.
  if (hwnd) platform::GetClientRect(hwnd, &client);
  m_rect.SetRect(client.left, client.top, client.right, client.bottom);
  return hwnd != nullptr;
}

int ButtonCtrl::DrawItem(const DRAWITEMSTRUCT* dis) {
  if (!dis) return 0;
  // A negative id, the default, accepts items of any CtlID; with m_nId 5, an item with CtlID 6 is
  // refused. Testing the sign first keeps -1 from being compared as a huge unsigned number.
  if (m_nId >= 0 && dis->CtlID != static_cast<UINT>(m_nId)) return 0;
  if (!IsVisible()) return 0;
  HDC hdc = dis->hDC;
  if (!hdc) return 0;
  m_rect.SetRect(dis->rcItem.left, dis->rcItem.top, dis->rcItem.right, dis->rcItem.bottom);
  hdc->SetBkMode(TRANSPARENT);
  if (m_nBorderWidth > 0) FillSolidRect(hdc, m_rect.GetLocalRect(), m_crBorder);
  CommonRect back = m_rect;
  back.Deflate(m_nBorderWidth);
  FillSolidRect(hdc, back.GetRect(), (dis->itemState & ODS_SELECTED) ? m_crBackSelected : m_crBack);
  hdc->SetTextColor(m_crText);
  // The canvas belongs to the owner, so its font is put back after the text. Without a font of its
  // own the button draws in whatever is selected.
  HFONT previous = m_hFont ? hdc->SelectFont(m_hFont) : nullptr;
  RECT item = dis->rcItem;
  hdc->DrawText(GetText(), &item, m_nTextFormat);
  if (m_hFont) hdc->SelectFont(previous);
  return 1;
}
