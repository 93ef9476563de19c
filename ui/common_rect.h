// The rectangle every windowless control carries: its edges in the parent's client pixels and
// a cached local rectangle {0, 0, width, height}.
#pragma once

#include "platform/window/types.h"

class CommonRect {
 public:
  CommonRect() { UpdateSize(); }
  CommonRect(int left, int top, int right, int bottom) : m_rcEdges{left, top, right, bottom} {
    UpdateSize();
  }
  CommonRect(const CommonRect& other) : m_rcEdges(other.m_rcEdges) { UpdateSize(); }
  CommonRect& operator=(const CommonRect& other) {
    m_rcEdges = other.m_rcEdges;
    UpdateSize();
    return *this;
  }
  virtual ~CommonRect() = default;

  void SetRect(int left, int top, int right, int bottom) {
    m_rcEdges = {left, top, right, bottom};
    UpdateSize();
  }
  // Callers that edit the edges through this pointer call UpdateSize afterwards.
  RECT* GetRect() { return &m_rcEdges; }
  const RECT* GetRect() const { return &m_rcEdges; }
  const RECT* GetLocalRect() const { return &m_rcLocal; }
  int GetWidth() const { return m_rcLocal.right; }
  int GetHeight() const { return m_rcLocal.bottom; }
  void UpdateSize() {
    m_rcLocal = {0, 0, m_rcEdges.right - m_rcEdges.left, m_rcEdges.bottom - m_rcEdges.top};
  }

  // Grows by n on every side; left and top stop at 0.
  void Inflate(int n) {
    m_rcEdges.left = m_rcEdges.left - n < 0 ? 0 : m_rcEdges.left - n;
    m_rcEdges.top = m_rcEdges.top - n < 0 ? 0 : m_rcEdges.top - n;
    m_rcEdges.right += n;
    m_rcEdges.bottom += n;
    UpdateSize();
  }
  // Shrinks by n on every side; left and top stop at 0.
  void Deflate(int n) {
    m_rcEdges.left = m_rcEdges.left + n < 0 ? 0 : m_rcEdges.left + n;
    m_rcEdges.top = m_rcEdges.top + n < 0 ? 0 : m_rcEdges.top + n;
    m_rcEdges.right -= n;
    m_rcEdges.bottom -= n;
    UpdateSize();
  }

  RECT m_rcEdges{};
  RECT m_rcLocal{};
};
