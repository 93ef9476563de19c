#include "foundation/icon_cache.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/registry_store.h"
#include "platform/win_error.h"

namespace {

namespace reg = platform::reg;

constexpr int kDefaultIconSize = 32;
constexpr std::size_t kMaxValueChars = 255;

SettingChangeListener& Listener() {
  static SettingChangeListener listener;
  return listener;
}

void Broadcast() {
  if (const auto& listener = Listener()) listener(kWmWinIniChange, kSpiSetIconMetrics, 0);
}

struct StoredValue {
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> data;
};

std::optional<StoredValue> ReadIconSizeValue() {
  platform::RegKey key;
  if (reg::Open(HKEY_CURRENT_USER, kWindowMetricsKey, platform::RegAccess::Read,
                platform::RegView::Native, key) != ERROR_SUCCESS)
    return std::nullopt;
  StoredValue value;
  if (reg::QueryValue(key, kShellIconSizeValue, &value.type, &value.data) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// The text ends where the size read ends, or at an earlier NUL; at most 255 characters.
int IconSizeOf(const std::optional<StoredValue>& value) {
  if (!value || !reg::IsTextType(value->type)) return kDefaultIconSize;
  std::string text(value->data.begin(), value->data.end());
  text = text.substr(0, std::min(text.find('\0'), kMaxValueChars));
  long size = 0;
  if (std::sscanf(text.c_str(), "%ld", &size) != 1 || size <= 0 || size > 0x7fffffffL - 1)
    return kDefaultIconSize;
  return static_cast<int>(size);
}

// Runs `change` on the key opened for writing; a key that does not open is passed over.
template <typename Change>
void WithWritableKey(Change change) {
  platform::RegKey key;
  if (reg::Open(HKEY_CURRENT_USER, kWindowMetricsKey, platform::RegAccess::ReadWrite,
                platform::RegView::Native, key) == ERROR_SUCCESS)
    change(key);
}

// Puts the value back as it was read, when dropped: also when a listener throws.
class Restorer {
 public:
  explicit Restorer(std::optional<StoredValue> original) : original_(std::move(original)) {}
  ~Restorer() {
    WithWritableKey([this](const platform::RegKey& key) {
      if (original_)
        reg::SetValue(key, kShellIconSizeValue, original_->type, original_->data.data(),
                      original_->data.size());
      else
        reg::DeleteValue(key, kShellIconSizeValue);
    });
  }
  Restorer(const Restorer&) = delete;
  Restorer& operator=(const Restorer&) = delete;

 private:
  std::optional<StoredValue> original_;
};

}  // namespace

void SetSettingChangeListener(SettingChangeListener listener) { Listener() = std::move(listener); }

void RefreshDesktopIconCache() {
  const std::optional<StoredValue> original = ReadIconSizeValue();
  {
    std::optional<Restorer> restore;
    WithWritableKey([&](const platform::RegKey& key) {
      char text[16];
      const int length = std::snprintf(text, sizeof text, "%d", IconSizeOf(original) + 1);
      restore.emplace(original);  // from here on the value may have changed
      reg::SetValue(key, kShellIconSizeValue, REG_SZ, text, static_cast<std::size_t>(length));
    });
    Broadcast();
    platform::Sleep(kIconRefreshPauseMs);
  }
  Broadcast();
}
