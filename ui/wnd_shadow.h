// A soft drop shadow for a borderless dialog: a layered, click-through window owned by the
// dialog, larger than it by a margin on every side, whose premultiplied-alpha image comes from
// RasterizeShadow. The shadow follows the dialog by subclassing its window procedure: it moves
// with it, redraws after size changes, hides while the dialog is minimised or hidden, and
// goes with it.
//
// A layered window shows its alpha only under a compositing manager; without one it would
// cover the desktop with black. So the shadow shows only while a compositor runs, and hides
// when the compositor goes (WM_DWMCOMPOSITIONCHANGED).
//
// Attach on the dialog's own thread; everything after runs on that thread.
#pragma once

#include <cstdint>

#include "platform/window/types.h"
#include "ui/wnd_shadow_raster.h"

enum ShadowStatus : std::uint8_t {
  SS_ENABLED = 1,
  SS_VISABLE = 2,  // the shadow window is shown
  SS_PARENTVISIBLE = 4,
  SS_NOCOMPOSITOR = 8,  // hidden: no compositing manager runs
};

// Makes shadows available to AttachToParent; false when it already ran.
bool RegisterShadowClass();

class CWndShadow {
 public:
  CWndShadow() = default;
  // Forgets the parent (its procedure then passes everything on); leaves the windows alone.
  virtual ~CWndShadow();
  CWndShadow(const CWndShadow&) = delete;
  CWndShadow& operator=(const CWndShadow&) = delete;

  // Gives `parent` this shadow and shows it when `show` is set (and the parent is visible).
  // Once per object and at most one shadow per parent: false, and nothing changed, when this
  // object was attached before, the parent has a shadow already, shadows are not registered,
  // or the shadow window cannot be made.
  bool AttachToParent(HWND parent, bool show);

  HWND GetShadowWindow() const { return m_hWnd; }
  std::uint8_t GetStatus() const { return m_Status; }
  bool IsAttached() const { return m_bAttached != 0; }

 private:
  // Follows the parent's message; the subclassing procedure passes it on.
  void ParentWndProc(HWND parent, UINT message, WPARAM wparam, LPARAM lparam);
  void Redraw(HWND parent);
  // `showing`: the parent is being shown (its visible flag is set only afterwards).
  void ApplyVisibility(HWND parent, bool showing = false);

  HWND m_hWnd = nullptr;
  std::uint8_t m_Status = 0;
  ShadowParams m_params;
  LPARAM m_WndSize = 50;
  bool m_bUpdate = false;
  int m_bAttached = 0;
  HWND m_hParent = nullptr;
};
