// Every Windows fact the setup asks of the machine, answered for this system: the Windows
// version it pretends to be (never the Linux kernel's), 64-bit or not, elevated or not, the UI
// language, the DPI and the network adapters. Tests install a profile of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct WindowsVersionInfo {
  std::uint32_t major = 10;
  std::uint32_t minor = 0;
  std::uint32_t build = 19045;
  std::uint16_t servicePackMajor = 0;
  std::uint16_t servicePackMinor = 0;
  std::uint8_t productType = 1;  // VER_NT_WORKSTATION
};

struct NetAdapter {
  std::string name;  // interface name; stands where Windows has the adapter's GUID text
  std::array<std::uint8_t, 6> mac{};
  unsigned ifIndex = 0;
  bool physical = false;  // backed by a device (PCI, USB, ...) rather than made in software
  std::string bus;        // "pci", "usb", ... or empty
};

struct HostProfile {
  WindowsVersionInfo version;
  bool is64Bit = true;
  bool elevated = false;
  std::uint16_t uiLanguage = 0x0409;
  unsigned dpi = 96;
  std::vector<NetAdapter> adapters;  // in interface-index order
};

// "major.minor.build" with decimal numbers; nullopt for anything else.
std::optional<WindowsVersionInfo> ParseWindowsVersion(std::string_view text);

// Ethernet-type adapters below a /sys/class/net-shaped folder, loopback and zero addresses left
// out, sorted by interface index.
std::vector<NetAdapter> ReadNetAdapters(const std::string& sysClassNet = "/sys/class/net");

// The profile of this machine, read afresh: PELMOR_WINDOWS_VERSION (default 10.0.19045),
// the machine's word size, root or PELMOR_ELEVATED=1 (the simulated elevation), the locale.
HostProfile DetectHostProfile();

// The profile in force: the test override when one is set, else DetectHostProfile().
HostProfile GetHostProfile();
WindowsVersionInfo HostWindowsVersion();
bool HostIsElevated();
bool HostIs64Bit();
std::vector<NetAdapter> HostNetAdapters();

// Test seam: replaces the profile for one scope and restores the previous state.
class ScopedHostProfile {
 public:
  explicit ScopedHostProfile(HostProfile profile);
  ~ScopedHostProfile();
  ScopedHostProfile(const ScopedHostProfile&) = delete;
  ScopedHostProfile& operator=(const ScopedHostProfile&) = delete;

 private:
  std::optional<HostProfile> previous_;
};

}  // namespace platform
