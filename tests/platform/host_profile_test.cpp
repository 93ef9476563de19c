/*
 * Checks what the program takes its host to be: a Windows version parsed from text or from an
 * environment variable, elevation and bitness, and the network adapters found in a folder tree.
 * Overrides and variables are scoped objects, so each lasts only as long as its block. The adapter
 * test builds its own tree shaped like /sys/class/net, which keeps the real machine's hardware out
 * of the result.
 */
#include "platform/host_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// A version is exactly three numbers joined by dots, with nothing before or after, not even a
// blank. A part too large for 32 bits, such as 99999999999, makes the whole text invalid instead
// of wrapping round.
TEST(HostProfile, ParsesWindowsVersions) {
  const struct {
    const char* text;
    bool valid;
    std::uint32_t major, minor, build;
  } cases[] = {
      {"10.0.22631", true, 10, 0, 22631},
      {"6.1.7601", true, 6, 1, 7601},
      {"6.0.6002", true, 6, 0, 6002},
      {"10.0", false, 0, 0, 0},
      {"10.0.1.2", false, 0, 0, 0},
      {"10..19045", false, 0, 0, 0},
      {"a.b.c", false, 0, 0, 0},
      {"10.0.19045 ", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"-1.0.0", false, 0, 0, 0},
      {"10.0.99999999999", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto version = platform::ParseWindowsVersion(c.text);
    ASSERT_EQ(version.has_value(), c.valid) << c.text;
    // A rejected text has no version to look into; the zeros in its row are not compared.
    if (!version) continue;
    EXPECT_EQ(version->major, c.major);
    EXPECT_EQ(version->minor, c.minor);
    EXPECT_EQ(version->build, c.build);
  }
}

TEST(HostProfile, WindowsVersionFromTheEnvironmentNeverTheKernel) {
  // Starts with no value, so that a variable set on the machine running the test can't replace the
  // default 10.0.19045 expected below.
  testsupport::ScopedEnv variable("PELMOR_WINDOWS_VERSION", nullptr);
  auto version = platform::DetectHostProfile().version;
  EXPECT_EQ(version.major, 10u);
  EXPECT_EQ(version.minor, 0u);
  EXPECT_EQ(version.build, 19045u);
  variable.Set("6.1.7601");
  EXPECT_EQ(platform::HostWindowsVersion().minor, 1u);
  EXPECT_EQ(platform::DetectHostProfile().version.build, 7601u);
  // Text that doesn't parse falls back to the default version, the same as no variable at all.
  variable.Set("garbage");
  EXPECT_EQ(platform::HostWindowsVersion().build, 19045u);
}

TEST(HostProfile, OverrideWinsAndScopesNest) {
  platform::HostProfile outer;
  outer.elevated = true;
  outer.is64Bit = false;
  platform::ScopedHostProfile first(outer);
  EXPECT_TRUE(platform::HostIsElevated());
  EXPECT_FALSE(platform::HostIs64Bit());
  {
    platform::HostProfile inner;
    inner.elevated = false;
    // The two profiles disagree on elevation, so the check after this block shows that the outer
    // override is back in force.
    platform::ScopedHostProfile second(inner);
    EXPECT_FALSE(platform::HostIsElevated());
  }
  EXPECT_TRUE(platform::HostIsElevated());
}

// One adapter folder; with a bus, a device link as the kernel makes for hardware.
void Adapter(const fs::path& root, const std::string& name, const std::string& type,
             const std::string& mac, int index, const char* bus) {
  const fs::path net = root / "net";
  testsupport::WriteFileBytes(net / name / "type", type + "\n");
  testsupport::WriteFileBytes(net / name / "address", mac + "\n");
  testsupport::WriteFileBytes(net / name / "ifindex", std::to_string(index) + "\n");
  // An adapter without a bus gets no device link, which is how the reader is expected to tell
  // docker0 from hardware.
  if (!bus) return;
  const fs::path device = root / "devices" / name;
  fs::create_directories(device);
  fs::create_directories(root / "bus" / bus);
  // The bus is named by the last part of this link's target: a link to bus/usb must be reported as
  // "usb".
  fs::create_directory_symlink(root / "bus" / bus, device / "subsystem");
  fs::create_directory_symlink(device, net / name / "device");
}

// Six adapters go in and three come out. Dropped are lo for its type 772, dummy for its all-zero
// address and broken for an address of three bytes instead of six. The result agrees with rising
// ifindex, eth0 (2), wlan0 (3), docker0 (4), and not with the order of creation or of names.
TEST(HostProfile, ReadsAdaptersFromSysClassNet) {
  testsupport::TempHome home;
  const fs::path net = home.root() / "net";
  Adapter(home.root(), "wlan0", "1", "00:1a:2b:3c:4d:5e", 3, "pci");
  Adapter(home.root(), "eth0", "1", "00:0A:0B:0C:0D:0E", 2, "usb");
  Adapter(home.root(), "lo", "772", "00:00:00:00:00:00", 1, nullptr);
  Adapter(home.root(), "docker0", "1", "02:42:ac:11:00:02", 4, nullptr);
  Adapter(home.root(), "dummy", "1", "00:00:00:00:00:00", 5, nullptr);
  Adapter(home.root(), "broken", "1", "00:1a:2b", 6, nullptr);
  const auto adapters = platform::ReadNetAdapters(net.string());
  ASSERT_EQ(adapters.size(), 3u);
  EXPECT_EQ(adapters[0].name, "eth0");
  EXPECT_EQ(adapters[0].mac, (std::array<std::uint8_t, 6>{0x00, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e}));
  EXPECT_TRUE(adapters[0].physical);
  EXPECT_EQ(adapters[0].bus, "usb");
  EXPECT_EQ(adapters[1].name, "wlan0");
  EXPECT_EQ(adapters[1].bus, "pci");
  EXPECT_EQ(adapters[2].name, "docker0");
  EXPECT_FALSE(adapters[2].physical);
  // A folder that doesn't exist gives an empty list, not an error.
  EXPECT_TRUE(platform::ReadNetAdapters((home.root() / "none").string()).empty());
}

}  // namespace
