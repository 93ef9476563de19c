/*
 * Turns X key symbols into virtual-key codes and characters, and fetches the text of a selection.
 * A read crosses two threads: Read sends the request and sleeps, while Handle, fed from the event
 * thread, collects the reply on a hidden window and wakes it through Finish. The transfer state
 * they share is guarded by mutex_, and waiting_ decides whether an event counts at all. A large
 * text may come in parts, which Handle appends until an empty one arrives.
 */
#include "platform/window/x11_parts.h"

// After our own headers: Xlib's macros would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace platform::window::x11 {
namespace {

constexpr std::size_t kMaxSelection = 16u << 20;  // more text than any box takes

}  // namespace

WPARAM VirtualKey(unsigned long keysym) {
  // Letters map by offset whatever the shift state: XK_c is two past XK_a, so it gives 'A' + 2,
  // which is 'C'.
  if (keysym >= XK_a && keysym <= XK_z) return 'A' + (keysym - XK_a);
  if (keysym >= XK_A && keysym <= XK_Z) return 'A' + (keysym - XK_A);
  switch (keysym) {
    case XK_BackSpace:
      return VK_BACK;
    case XK_Tab:
    // Shift+Tab commonly arrives as this symbol rather than XK_Tab.
    case XK_ISO_Left_Tab:
      return VK_TAB;
    case XK_Return:
    case XK_KP_Enter:
      return VK_RETURN;
    case XK_Escape:
      return VK_ESCAPE;
    case XK_Prior:
    case XK_KP_Prior:
      return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next:
      return VK_NEXT;
    case XK_End:
    case XK_KP_End:
      return VK_END;
    case XK_Home:
    case XK_KP_Home:
      return VK_HOME;
    case XK_Left:
    case XK_KP_Left:
      return VK_LEFT;
    case XK_Up:
    case XK_KP_Up:
      return VK_UP;
    case XK_Right:
    case XK_KP_Right:
      return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down:
      return VK_DOWN;
    case XK_Insert:
    case XK_KP_Insert:
      return VK_INSERT;
    case XK_Delete:
    case XK_KP_Delete:
      return VK_DELETE;
    default:
      return 0;
  }
}

char32_t KeysymToUnicode(unsigned long keysym) {
  // These ranges equal their Latin-1 code points; the gap from 0x7F to 0x9F holds control codes.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
    return static_cast<char32_t>(keysym);
  // Unicode key symbols carry the code point in the low 24 bits: 0x010020AC gives U+20AC. Control
  // codes, surrogates and values past 0x10FFFF give 0.
  if ((keysym & 0xFF000000u) == 0x01000000u) {
    const char32_t c = static_cast<char32_t>(keysym & 0x00FFFFFFu);
    return c >= 0x20 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) ? c : 0;
  }
  return 0;
}

SelectionReader::SelectionReader(_XDisplay* display) : display_(display) {
  property_ = XInternAtom(display_, "SETUP_SELECTION_TEXT", False);
  utf8_ = XInternAtom(display_, "UTF8_STRING", False);
  incr_ = XInternAtom(display_, "INCR", False);
  window_ = MakeWindow();
}

SelectionReader::~SelectionReader() { XDestroyWindow(display_, window_); }

unsigned long SelectionReader::MakeWindow() {
  XSetWindowAttributes attributes{};
  // Without this mask no PropertyNotify would come, and transfers in parts would stall after the
  // first reply.
  attributes.event_mask = PropertyChangeMask;
  const ::Window made = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0,
                                      InputOnly, CopyFromParent, CWEventMask, &attributes);
  XFlush(display_);
  return made;
}

// Called with mutex_ held. Clearing waiting_ makes Handle drop whatever still arrives for this
// request.
void SelectionReader::Finish(bool ok) {
  ok_ = ok;
  done_ = true;
  waiting_ = false;
  done_cv_.notify_all();
}

void SelectionReader::Handle(const _XEvent& event) {
  const XEvent& e = event;
  std::lock_guard lock(mutex_);
  if (!waiting_) return;
  if (e.type == SelectionNotify) {
    // The owner refused, or cannot supply UTF8_STRING.
    if (e.xselection.property == None) return Finish(false);
  } else if (e.type != PropertyNotify || !incremental_ || e.xproperty.atom != property_ ||
             e.xproperty.state != PropertyNewValue) {
    // Property changes count only once a transfer in parts has begun. Our own deletions also raise
    // PropertyNotify, but with another state, so they are skipped here.
    return;
  }
  // Each read deletes the property: for an incremental transfer that asks for the next part.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  // The length is counted in 32-bit units, hence the division by 4. The property is deleted only
  // if it was read to its end.
  if (XGetWindowProperty(display_, window_, property_, 0, static_cast<long>(kMaxSelection / 4),
                         True, AnyPropertyType, &type, &format, &count, &after,
                         &bytes) != Success) {
    return Finish(false);
  }
  // Text has format 8, where count is in bytes. An INCR reply has another format and so gives an
  // empty chunk.
  const std::size_t size = format == 8 ? count : 0;
  std::string chunk(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
  if (bytes) XFree(bytes);
  XFlush(display_);
  // The reply only announces a transfer in parts; having deleted the property, we wait for the
  // first part.
  if (e.type == SelectionNotify && type == incr_) {
    incremental_ = true;
    return;
  }
  if (after != 0 || data_.size() + chunk.size() > kMaxSelection) return Finish(false);
  if (!incremental_) {
    data_ = std::move(chunk);
    return Finish(type == utf8_);
  }
  if (chunk.empty()) return Finish(true);  // an empty part ends an incremental transfer
  data_ += chunk;
}

std::optional<std::string> SelectionReader::Read(const char* selection,
                                                 std::chrono::milliseconds bound) {
  std::lock_guard one(one_at_a_time_);
  const Atom name = XInternAtom(display_, selection, False);
  if (XGetSelectionOwner(display_, name) == None) return std::nullopt;
  // Held from the reset until the wait releases it, so a quick reply cannot be handled before the
  // state is ready.
  std::unique_lock lock(mutex_);
  waiting_ = true;
  incremental_ = done_ = ok_ = false;
  data_.clear();
  XConvertSelection(display_, name, utf8_, property_, window_, CurrentTime);
  XFlush(display_);
  // The bound covers the whole transfer, not each part.
  if (!done_cv_.wait_for(lock, bound, [this] { return done_; })) {
    waiting_ = false;
    lock.unlock();
    // Late parts of this answer must not reach the next request.
    const unsigned long old = window_.exchange(MakeWindow());
    XDestroyWindow(display_, old);
    XFlush(display_);
    return std::nullopt;
  }
  if (!ok_) return std::nullopt;
  return std::move(data_);
}

}  // namespace platform::window::x11
