// Child windows: where they lie, which one is under a point, and how they are drawn over their
// top-level's surface. A child has no native window; what the display shows of a top-level is
// its own surface with the surfaces of its visible children copied over it.
#include <algorithm>
#include <cstring>

#include "platform/window/window_state.h"

namespace platform::window {
namespace {

// Copies the handles under the root's mutex and looks them up after letting it go. A handle that
// no longer resolves is skipped, and the shared pointers keep the rest alive while the caller
// works. List order is kept: ComposeChildren and ChildAt depend on it.
std::vector<std::shared_ptr<Window>> Children(Window& root) {
  std::vector<HWND> handles;
  {
    std::lock_guard lock(root.mutex);
    handles = root.children;
  }
  std::vector<std::shared_ptr<Window>> out;
  for (HWND h : handles) {
    if (auto child = Lookup(h)) out.push_back(std::move(child));
  }
  return out;
}

}  // namespace

// Climbs one level only, so a child's parent is taken to be a top-level. Null when that parent is
// gone.
std::shared_ptr<Window> RootOf(const std::shared_ptr<Window>& window) {
  if (!window || !window->parent) return window;
  return Lookup(window->parent);
}

namespace {

// C++ division rounds towards zero, this one downwards: -1 / 192 gives -1, not 0. b must be
// positive.
int FloorDiv(long long a, long long b) {
  const long long q = a / b;
  return static_cast<int>(q * b > a ? q - 1 : q);
}

}  // namespace

// Maps the pixel's centre, (client + 0.5) * dpi / 96. At 144 DPI client 1 gives 432 / 192, so 2,
// and ToClient(2) gives 240 / 144, so 1 again.
int ToDevice(int client, int dpi) { return FloorDiv((2LL * client + 1) * dpi, 192); }
int ToClient(int device, int dpi) { return FloorDiv((2LL * device + 1) * 48, dpi); }
// Rounds up, so a partly covered last unit counts: 101 pixels at 144 DPI are 67.3 units and give
// 68.
int ClientExtent(int device, int dpi) {
  return device <= 0 ? 0 : -FloorDiv(-96LL * device, dpi);
}

// A child's bounds are in its parent's client units and a top-level's in screen pixels, so the
// child's offset is added before scaling and the root's after it.
POINT ClientToScreenPoint(Window& window, POINT client) {
  const auto parent = window.parent ? Lookup(window.parent) : nullptr;
  Window& root = parent ? *parent : window;
  if (parent) {
    const RECT b = window.Bounds();
    client.x += b.left;
    client.y += b.top;
  }
  const RECT r = root.Bounds();
  return {r.left + ToDevice(client.x, root.dpi), r.top + ToDevice(client.y, root.dpi)};
}

POINT ScreenToClientPoint(Window& window, POINT screen) {
  const auto parent = window.parent ? Lookup(window.parent) : nullptr;
  Window& root = parent ? *parent : window;
  const RECT r = root.Bounds();
  POINT client{ToClient(screen.x - r.left, root.dpi), ToClient(screen.y - r.top, root.dpi)};
  if (parent) {
    const RECT b = window.Bounds();
    client.x -= b.left;
    client.y -= b.top;
  }
  return client;
}

SIZE ClientSizeOf(const Window& window, int width, int height) {
  if (window.parent) return {width, height};
  return {ClientExtent(width, window.dpi), ClientExtent(height, window.dpi)};
}

// Searches backwards because ComposeChildren draws later children over earlier ones: the topmost
// hit wins. x and y are client units of the root; null means the point is on no visible child.
std::shared_ptr<Window> ChildAt(Window& root, int x, int y) {
  const auto children = Children(root);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Window& child = **it;
    if (!child.Visible()) continue;
    const RECT b = child.Bounds();
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return *it;
  }
  return nullptr;
}

// The stride counts pixels, not bytes, and `pixels` must have the size of the root's surface.
// ComposedSurface calls this holding the root's surface lock, and each child's is taken inside it:
// root first, then child.
void ComposeChildren(Window& root, std::uint32_t* pixels, int stride,
                     std::vector<RECT>* composed) {
  const int width = root.surface.width();
  const int height = root.surface.height();
  const int dpi = root.surface.dpi();
  for (const auto& child : Children(root)) {
    if (!child->Visible()) continue;
    const RECT b = child->Bounds();
    std::lock_guard lock(child->surface_mutex);
    const Bitmap& from = child->surface;
    // The child's place in the root's pixels (both hold the root's DPI), clipped to the root
    // and to the child's own surface.
    const int x = DeviceEdge(b.left, dpi), y = DeviceEdge(b.top, dpi);
    // A child at x = -5 starts at root column 0, and the copy below then reads from its own column
    // 5.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min({DeviceEdge(b.right, dpi), width, x + from.width()});
    const int bottom = std::min({DeviceEdge(b.bottom, dpi), height, y + from.height()});
    if (left >= right || top >= bottom) continue;
    if (composed) composed->push_back({left, top, right, bottom});
    for (int row = top; row < bottom; ++row) {
      std::memcpy(pixels + static_cast<std::size_t>(row) * stride + left,
                  from.row(row - y) + (left - x), static_cast<std::size_t>(right - left) * 4);
    }
  }
}

// The children go into the copy, so the window's own surface stays without them. A child window
// yields just its own surface.
Bitmap ComposedSurface(Window& window) {
  std::lock_guard lock(window.surface_mutex);
  Bitmap out = window.surface;
  if (!window.parent && !out.empty()) ComposeChildren(window, out.data(), out.width());
  return out;
}

Bitmap ShownSurface(Window& window) {
  const Bitmap composed = ComposedSurface(window);
  if (window.parent || composed.dpi() == 96 || composed.empty()) return composed.AsPixels();
  // The picture covers the window; what it holds beyond the window's size is not shown.
  const RECT b = window.Bounds();
  // Rounding up to whole client units can make the picture larger than the window: 101 pixels at
  // 144 DPI are 68 units, which span 102 pixels. Taking the smaller size also keeps the copy
  // inside the picture.
  Bitmap shown(std::min<int>(b.right - b.left, composed.width()),
               std::min<int>(b.bottom - b.top, composed.height()), composed.format());
  for (int y = 0; y < shown.height(); ++y)
    std::memcpy(shown.row(y), composed.row(y), static_cast<std::size_t>(shown.width()) * 4);
  return shown;
}

void PresentWindow(Window& window) {
  Backend* backend = CurrentBackend();
  if (!backend) return;
  const auto root = window.parent ? Lookup(window.parent) : nullptr;
  Window& top = root ? *root : window;
  // Without its top-level a child has nothing to be shown on, and `top` would be the child itself,
  // which has no native window.
  if (window.parent && !root) return;
  std::lock_guard lock(top.surface_mutex);
  backend->Present(top);
}

}  // namespace platform::window
