// The desktop refresh after links were placed: the icon size in the user's window metrics is
// bumped by one and put back, with a setting-change broadcast after each step, so a desktop
// that watches them redraws its icons.
#pragma once

#include <cstdint>
#include <functional>

inline constexpr const char* kWindowMetricsKey = "Control Panel\\Desktop\\WindowMetrics";
inline constexpr const char* kShellIconSizeValue = "Shell Icon Size";
inline constexpr std::uint32_t kIconRefreshPauseMs = 200;

// Reads "Shell Icon Size" (32 when missing, empty or not above 0), writes it + 1, broadcasts,
// waits 200 ms (platform::Sleep), puts the value back as it was (removes it again when there
// was none) and broadcasts again. The key is never created; the value is put back on every
// path once it was changed. Both broadcasts go out whatever the registry allowed.
void RefreshDesktopIconCache();

// The broadcast: WM_WININICHANGE with SPI_SETICONMETRICS to every top-level window. No window of
// this system listens for it and no desktop here takes it from another process, so it reaches
// only the listener set here (none in the setup; tests set one). Empty: none.
inline constexpr std::uint32_t kWmWinIniChange = 0x001A;
inline constexpr std::uintptr_t kSpiSetIconMetrics = 42;
using SettingChangeListener =
    std::function<void(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;
void SetSettingChangeListener(SettingChangeListener listener);
