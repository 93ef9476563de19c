/*
 * Answers questions about the host, either from a profile set by a test or by looking at the
 * system. Each getter hands OverrideOr two functions, one that picks its fact out of the override
 * and one that detects it. The override is shared by the whole process and guarded by a mutex;
 * ScopedHostProfile swaps it in and out. Nothing detected is cached, so two calls may differ when
 * the machine changes between them.
 */
#include "platform/host_profile.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/file_stream.h"
#include "platform/locale.h"
#include "platform/test_switches.h"

namespace platform {
namespace {

std::mutex g_overrideLock;
std::optional<HostProfile> g_override;

// The whole text must be decimal digits: from_chars takes no blanks or signs for an unsigned type,
// and the end check refuses a tail such as "12a". A number beyond 32 bits fails through `ec`.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  std::uint32_t value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Cuts the line feed that sysfs puts after a value, so that "1\n" compares equal to "1". Text
// without a line feed comes back whole.
std::string ReadFirstLine(const std::filesystem::path& path) {
  std::string text;
  ReadFileText(path.string(), text, 4096);
  return text.substr(0, text.find('\n'));
}

std::optional<std::array<std::uint8_t, 6>> ParseMac(std::string_view text) {
  std::array<std::uint8_t, 6> mac{};
  if (text.size() != 17) return std::nullopt;
  for (std::size_t i = 0; i < 6; ++i) {
    // Byte i starts at character i * 3, so its colon is the character before: for i = 1 the colon
    // is at 2 and the digits are at 3 and 4.
    if (i > 0 && text[i * 3 - 1] != ':') return std::nullopt;
    const char* first = text.data() + i * 3;
    auto [end, ec] = std::from_chars(first, first + 2, mac[i], 16);
    // The end check demands two hex digits; "a:" would otherwise pass as the single digit a.
    if (ec != std::errc() || end != first + 2) return std::nullopt;
  }
  return mac;
}

bool MachineIs64Bit() {
  utsname name{};
  // Without uname the pointer size of this build is the best answer left.
  if (uname(&name) != 0) return sizeof(void*) == 8;
  const std::string_view machine = name.machine;
  // Names such as "x86_64" and "aarch64" carry the 64; "s390x" is 64-bit without saying so.
  return machine.find("64") != std::string_view::npos || machine == "s390x";
}

bool ProcessIsElevated() {
  if (geteuid() == 0) return true;
  return ReadTestSwitch(TestSwitch::Elevated) == "1";
}

}  // namespace

std::optional<WindowsVersionInfo> ParseWindowsVersion(std::string_view text) {
  std::array<std::uint32_t, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i + 1 == parts.size();
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    auto number = ParseNumber(text.substr(0, dot));
    if (!number) return std::nullopt;
    parts[i] = *number;
    text = last ? std::string_view() : text.substr(dot + 1);
  }
  WindowsVersionInfo version;
  version.major = parts[0];
  version.minor = parts[1];
  version.build = parts[2];
  return version;
}

std::vector<NetAdapter> ReadNetAdapters(const std::string& sysClassNet) {
  namespace fs = std::filesystem;
  std::vector<NetAdapter> adapters;
  std::error_code ec;
  // Stepping with an error code of its own: a range-for would throw when a step fails.
  std::error_code step;
  // A folder that cannot be opened sets `step` at once, so the result is empty; an error midway
  // keeps the adapters found so far.
  for (fs::directory_iterator it(sysClassNet, step), last; !step && it != last; it.increment(step)) {
    const fs::path dir = it->path();
    if (ReadFirstLine(dir / "type") != "1") continue;  // ARPHRD_ETHER only: no loopback, tunnels
    auto mac = ParseMac(ReadFirstLine(dir / "address"));
    if (!mac || *mac == std::array<std::uint8_t, 6>{}) continue;
    NetAdapter adapter;
    adapter.name = dir.filename().string();
    adapter.mac = *mac;
    // An unreadable index becomes 0, which sorts before the positive ones.
    adapter.ifIndex = ParseNumber(ReadFirstLine(dir / "ifindex")).value_or(0);
    adapter.physical = fs::exists(dir / "device", ec);
    if (adapter.physical) {
      // The link's last name is the bus: a target ending in "bus/pci" gives "pci". If the link
      // cannot be read, `bus` stays empty but the adapter is still listed as physical.
      const fs::path subsystem = fs::read_symlink(dir / "device" / "subsystem", ec);
      if (!ec) adapter.bus = subsystem.filename().string();
    }
    adapters.push_back(std::move(adapter));
  }
  std::sort(adapters.begin(), adapters.end(), [](const NetAdapter& a, const NetAdapter& b) {
    // The name breaks ties, so the order does not depend on how the folder was listed.
    return a.ifIndex != b.ifIndex ? a.ifIndex < b.ifIndex : a.name < b.name;
  });
  return adapters;
}

namespace {

// The Windows version this system stands for: PELMOR_WINDOWS_VERSION, else the default.
WindowsVersionInfo DetectWindowsVersion() {
  const auto text = ReadTestSwitch(TestSwitch::WindowsVersion);
  auto version = text ? ParseWindowsVersion(*text) : std::nullopt;
  return version.value_or(WindowsVersionInfo{});
}

// One fact of the test override when one is set, else `detect()`.
template <typename Fact, typename Detect>
auto OverrideOr(Fact fact, Detect detect) -> decltype(detect()) {
  {
    // The lock covers only the look at the override and the copy of the fact; it is released
    // before `detect` runs, so slow file reads hold up no other caller.
    std::lock_guard guard(g_overrideLock);
    if (g_override) return fact(*g_override);
  }
  return detect();
}

}  // namespace

HostProfile DetectHostProfile() {
  // `dpi` is not detected and keeps the default of its declaration.
  HostProfile profile;
  profile.version = DetectWindowsVersion();
  profile.is64Bit = MachineIs64Bit();
  profile.elevated = ProcessIsElevated();
  profile.uiLanguage = SystemUiLanguage();
  profile.adapters = ReadNetAdapters();
  return profile;
}

HostProfile GetHostProfile() {
  return OverrideOr([](const HostProfile& p) { return p; }, DetectHostProfile);
}

WindowsVersionInfo HostWindowsVersion() {
  return OverrideOr([](const HostProfile& p) { return p.version; }, DetectWindowsVersion);
}

bool HostIsElevated() {
  return OverrideOr([](const HostProfile& p) { return p.elevated; }, ProcessIsElevated);
}

bool HostIs64Bit() {
  return OverrideOr([](const HostProfile& p) { return p.is64Bit; }, MachineIs64Bit);
}

std::vector<NetAdapter> HostNetAdapters() {
  // The lambda supplies the default folder, because a default argument is lost when a function is
  // passed as a value.
  return OverrideOr([](const HostProfile& p) { return p.adapters; }, [] { return ReadNetAdapters(); });
}

ScopedHostProfile::ScopedHostProfile(HostProfile profile) {
  std::lock_guard guard(g_overrideLock);
  // Moving from an optional leaves it engaged with a moved-from profile, so the assignment below
  // must follow under the same lock.
  previous_ = std::move(g_override);
  g_override = std::move(profile);
}

ScopedHostProfile::~ScopedHostProfile() {
  std::lock_guard guard(g_overrideLock);
  // An empty `previous_` switches detection back on. Nested scopes must end in reverse order, or
  // an older profile would be put back too early.
  g_override = std::move(previous_);
}

}  // namespace platform
