#include "ui/wnd_shadow.h"

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "platform/canvas/canvas.h"
#include "platform/window/window.h"

namespace {

std::atomic<bool> g_registered{false};

// Parent -> its shadow. Never destroyed, so a shadow that outlives static destruction is safe.
struct ShadowMap {
  // Guards the map alone, not the shadows in it: ShadowOf releases it before its result is used,
  // so a shadow must be used and destroyed on its parent's thread.
  std::mutex mutex;
  std::map<HWND, CWndShadow*> by_parent;
};
ShadowMap& Shadows() {
  static auto* map = new ShadowMap;
  return *map;
}

CWndShadow* ShadowOf(HWND parent) {
  ShadowMap& map = Shadows();
  std::lock_guard lock(map.mutex);
  const auto it = map.by_parent.find(parent);
  return it == map.by_parent.end() ? nullptr : it->second;
}

// The shadow's picture is in the parent's client pixels (96-DPI) and shown scaled as the
// parent is: its offsets from the parent follow the screen's DPI.
int ToScreen(int n) {
  const int dpi = platform::GetScreenDpi();
  return static_cast<int>(std::floor(n * dpi / 96.0));
}

}  // namespace

// exchange returns the old value, so the first call gives true and later ones false.
bool RegisterShadowClass() { return !g_registered.exchange(true); }

CWndShadow::~CWndShadow() {
  if (!m_hParent) return;
  ShadowMap& map = Shadows();
  std::lock_guard lock(map.mutex);
  const auto it = map.by_parent.find(m_hParent);
  // The entry is removed only if it is still this object's own, so another shadow registered for
  // the same handle keeps its place.
  if (it != map.by_parent.end() && it->second == this) map.by_parent.erase(it);
}

bool CWndShadow::AttachToParent(HWND parent, bool show) {
  if (m_bAttached || !g_registered || !platform::IsWindow(parent)) return false;
  {
    ShadowMap& map = Shadows();
    std::lock_guard lock(map.mutex);
    // One shadow per window: a second would subclass the parent twice and stack two images.
    if (!map.by_parent.emplace(parent, this).second) return false;
  }
  platform::WindowOptions options;
  options.layered = true;
  options.click_through = true;
  options.owner = parent;
  m_hWnd =
      platform::CreateWindow(options, [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        return platform::DefWindowProc(hwnd, message, wparam, lparam);
      });
  if (!m_hWnd) {
    ShadowMap& map = Shadows();
    std::lock_guard lock(map.mutex);
    map.by_parent.erase(parent);
    return false;
  }
  m_bAttached = 1;
  m_hParent = parent;
  // Shown once the parent is visible, and only under a compositor.
  m_Status = SS_ENABLED;
  if (!platform::IsCompositionEnabled()) m_Status |= SS_NOCOMPOSITOR;
  // Without show the window stays hidden until a later message from the parent brings it up.
  if (show) ApplyVisibility(parent);

  // The previous procedure is kept by the new one, so the chain stays whole even after this
  // object is gone.
  auto previous = std::make_shared<platform::WindowProc>();
  *previous = platform::SetWindowProc(parent, [previous](HWND hwnd, UINT message, WPARAM wparam,
                                                         LPARAM lparam) {
    const auto pass_on = [&] { return *previous ? (*previous)(hwnd, message, wparam, lparam) : 0; };
    // Looked up for each message instead of capturing this, so once the object is destroyed the
    // procedure finds nothing and just passes messages on.
    CWndShadow* shadow = ShadowOf(hwnd);
    if (!shadow) return pass_on();
    if (message == WM_SHOWWINDOW) {
      // The dialog handles its showing first; the shadow follows.
      const LRESULT result = pass_on();
      shadow->ParentWndProc(hwnd, message, wparam, lparam);
      return result;
    }
    // Other messages reach the shadow first; at WM_NCDESTROY the map entry is therefore gone
    // before the dialog's own procedure runs.
    shadow->ParentWndProc(hwnd, message, wparam, lparam);
    return pass_on();
  });
  return true;
}

void CWndShadow::ParentWndProc(HWND parent, UINT message, WPARAM wparam, LPARAM lparam) {
  const bool active = (m_Status & SS_ENABLED) && !(m_Status & SS_NOCOMPOSITOR);
  switch (message) {
    case WM_DESTROY:
      platform::DestroyWindow(m_hWnd);
      break;
    case WM_MOVE:
      if (m_Status & SS_VISABLE) {
        RECT parent_rect{}, shadow_rect{};
        platform::GetWindowRect(parent, &parent_rect);
        platform::GetWindowRect(m_hWnd, &shadow_rect);
        platform::MoveWindow(m_hWnd, parent_rect.left + ToScreen(m_params.x_offset - m_params.size),
                             parent_rect.top + ToScreen(m_params.y_offset - m_params.size),
                             shadow_rect.right - shadow_rect.left,
                             shadow_rect.bottom - shadow_rect.top, false);
      }
      break;
    case WM_SIZE:
      if (!active) break;
      if (wparam == SIZE_MAXIMIZED || wparam == SIZE_MINIMIZED) {
        platform::ShowWindow(m_hWnd, SW_HIDE);
        m_Status &= ~SS_VISABLE;
      } else if (platform::IsWindowVisible(parent)) {
        m_Status |= SS_PARENTVISIBLE;
        if (!(m_Status & SS_VISABLE)) {
          m_Status |= SS_VISABLE;
          Redraw(parent);
          platform::ShowWindow(m_hWnd, SW_SHOWNA);
          m_bUpdate = true;
        } else if (LOWORD(lparam) > LOWORD(m_WndSize) || HIWORD(lparam) > HIWORD(m_WndSize)) {
          // Growing: the dialog has not painted its new area yet; redraw at its WM_PAINT.
          m_bUpdate = true;
        } else {
          Redraw(parent);
        }
        m_WndSize = lparam;
      }
      break;
    case WM_PAINT:
      if (m_bUpdate) {
        Redraw(parent);
        m_bUpdate = false;
      }
      break;
    case WM_SHOWWINDOW:
      if (!active) break;
      if (wparam) {
        m_bUpdate = true;
        ApplyVisibility(parent, true);
      } else {
        platform::ShowWindow(m_hWnd, SW_HIDE);
        m_Status &= ~(SS_VISABLE | SS_PARENTVISIBLE);
      }
      break;
    case WM_NCDESTROY: {
      ShadowMap& map = Shadows();
      std::lock_guard lock(map.mutex);
      map.by_parent.erase(parent);
      m_hParent = nullptr;
      break;
    }
    case WM_EXITSIZEMOVE:
      if (m_Status & SS_VISABLE) Redraw(parent);
      break;
    case WM_DWMCOMPOSITIONCHANGED:
      if (platform::IsCompositionEnabled()) {
        m_Status &= ~SS_NOCOMPOSITOR;
      } else {
        m_Status |= SS_NOCOMPOSITOR;
        m_Status &= ~SS_VISABLE;
      }
      ApplyVisibility(parent);
      break;
    default:
      break;
  }
}

void CWndShadow::ApplyVisibility(HWND parent, bool showing) {
  const bool active = (m_Status & SS_ENABLED) && !(m_Status & SS_NOCOMPOSITOR);
  if (active && (showing || platform::IsWindowVisible(parent))) {
    m_Status |= SS_PARENTVISIBLE;
    if (!platform::IsIconic(parent)) m_Status |= SS_VISABLE;
  }
  if (active && (m_Status & SS_VISABLE)) {
    // SW_SHOWNA shows the shadow without activating it, so the dialog keeps the focus.
    platform::ShowWindow(m_hWnd, SW_SHOWNA);
    Redraw(parent);
  } else {
    platform::ShowWindow(m_hWnd, SW_HIDE);
  }
}

void CWndShadow::Redraw(HWND parent) {
  RECT r{}, client{};
  if (!platform::GetWindowRect(parent, &r) || !platform::GetClientRect(parent, &client)) return;
  const platform::Bitmap image = RasterizeShadow(client.right, client.bottom, m_params);
  if (image.empty()) return;
  platform::MoveWindow(m_hWnd, r.left + ToScreen(m_params.x_offset - m_params.size),
                       r.top + ToScreen(m_params.y_offset - m_params.size),
                       ToScreen(image.width()), ToScreen(image.height()), false);
  if (const std::unique_ptr<platform::Canvas> dc = platform::GetDC(m_hWnd)) {
    dc->BitBlt(0, 0, image.width(), image.height(), image, 0, 0);
  }
}
