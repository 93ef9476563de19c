/*
 * Forwards desktop requests to the platform layer, adding a bounded UTF-8 clipboard copy and a
 * remembered screen saver time-out with which a suspension can be undone.
 */
#include "foundation/libutilosm/desktop_calls.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/utf.h"
#include "platform/window/desktop.h"

namespace libutilosm {
namespace {

int KeptScreenSaverTimeout() {
  static std::once_flag once;
  static int kept = -1;
  std::call_once(once, [] { kept = platform::GetScreenSaverTimeout(); });
  return kept;
}

}  // namespace

bool MakeTopmost(HWND window) { return platform::SetTopmost(window); }
bool SwitchToWindow(HWND window) { return platform::ActivateWindow(window); }

bool GetClipboardText(char* buffer, std::size_t size) {
  return CopyClipboardText(platform::GetClipboardText(), buffer, size);
}

bool CopyClipboardText(const std::optional<std::u16string>& text, char* buffer, std::size_t size) {
  if (!text || !buffer || size == 0) return false;
  const std::string utf8 = platform::Utf16ToUtf8(*text, "?");
  // One byte is kept for the NUL. For the bytes 61 C3 A9 and size 3 the length starts at 2, but
  // byte 2 continues a character, so it drops to 1.
  std::size_t length = std::min(utf8.size(), size - 1);
  // A cut inside a character would leave a broken sequence at the end.
  while (length < utf8.size() && length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
    --length;
  std::memcpy(buffer, utf8.data(), length);
  buffer[length] = '\0';
  return true;
}

int SetScreenSaverSuspended(bool suspend) {
  // This must run before the time-out is set to 0; a first reading after that would keep the 0 as
  // the value to restore.
  const int kept = KeptScreenSaverTimeout();
  if (suspend) return platform::SetScreenSaverTimeout(0) ? 1 : 0;
  if (kept < 0) return -1;
  return platform::SetScreenSaverTimeout(kept) ? 1 : 0;
}

bool CloseScreenSaver() { return platform::EndScreenSaver(); }

}  // namespace libutilosm
