/*
 * Builds made-up network adapters, puts them in force as a scoped host profile and compares the
 * machine id that comes out with the expected text. The id is cached for the whole process, so a
 * test sees its own adapters only if the cache was emptied first; the fixture does that around
 * each test. The registry tests write adapter keys and then ask the two registry checks about
 * them, while the text helpers for sorting, joining and formatting are called directly.
 */
#include "foundation/libutilosm/machine_id.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/libutilosm/dbg_log.h"
#include "foundation/libutilosm/reg_key.h"
#include "platform/host_profile.h"
#include "tests/support/temp_home.h"

namespace {

using namespace libutilosm;

platform::NetAdapter Nic(const char* name, std::array<std::uint8_t, 6> mac, bool physical) {
  platform::NetAdapter adapter;
  adapter.name = name;
  adapter.mac = mac;
  adapter.physical = physical;
  return adapter;
}

platform::HostProfile WithAdapters(std::vector<platform::NetAdapter> adapters) {
  platform::HostProfile profile;
  profile.elevated = true;
  profile.adapters = std::move(adapters);
  return profile;
}

class MachineIdTest : public ::testing::Test {
 protected:
  // An id cached by an earlier test would be returned whatever profile this test sets up, so the
  // cache is emptied on both sides.
  void SetUp() override { ResetMachineIdCache(); }
  void TearDown() override { ResetMachineIdCache(); }
  testsupport::TempHome home_;
};

// The sorting tests list kA ahead of kB, but kB is the smaller text (00-0a before 00-1a), so an
// unsorted result would show.
const std::array<std::uint8_t, 6> kA{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const std::array<std::uint8_t, 6> kB{0x00, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
const std::array<std::uint8_t, 6> kVmware{0x00, 0x0c, 0x29, 0x01, 0x02, 0x03};
const std::array<std::uint8_t, 6> kVbox{0x08, 0x00, 0x27, 0x01, 0x02, 0x03};
const std::array<std::uint8_t, 6> kC{0x02, 0x42, 0xac, 0x11, 0x00, 0x02};
const std::array<std::uint8_t, 6> kD{0x00, 0x1a, 0x2b, 0x00, 0x00, 0x01};

TEST_F(MachineIdTest, IdentityOfAdapters) {
  // In the third case the first three adapters are kA, kVmware and kC; dropping the
  // virtual-machine one leaves two, and kB in fourth place is not drawn in to fill the gap. In the
  // last case that filter would leave nothing, so both addresses stay and are merely sorted.
  const struct {
    const char* what;
    std::vector<platform::NetAdapter> adapters;
    const char* id;
  } cases[] = {
      {"two physical, either order",
       {Nic("wlan0", kA, true), Nic("eth0", kB, true)},
       "00-0a-0b-0c-0d-0e:00-1a-2b-3c-4d-5e"},
      {"only physical ones count",
       {Nic("docker0", kC, false), Nic("eth0", kA, true)},
       "00-1a-2b-3c-4d-5e"},
      {"none physical: first three less virtual-machine ones",
       {Nic("v1", kA, false), Nic("v2", kVmware, false), Nic("v3", kC, false),
        Nic("v4", kB, false)},
       "00-1a-2b-3c-4d-5e:02-42-ac-11-00-02"},
      {"a physical fourth adapter still counts",
       {Nic("v1", kC, false), Nic("v2", kC, false), Nic("v3", kC, false), Nic("eth3", kD, true)},
       "00-1a-2b-00-00-01"},
      {"all virtual-machine ones: the first three as they are",
       {Nic("v1", kVbox, false), Nic("v2", kVmware, false)},
       "00-0c-29-01-02-03:08-00-27-01-02-03"},
  };
  for (const auto& c : cases) {
    // The fixture empties the cache once per test, not per case; without this each later case
    // would get the first case's id.
    ResetMachineIdCache();
    platform::ScopedHostProfile profile(WithAdapters(c.adapters));
    EXPECT_EQ(GetMachineId(), c.id) << c.what;
  }
}

TEST_F(MachineIdTest, EmptyIsNotKept) {
  std::vector<std::string> lines;
  // A lambda without captures cannot reach a local vector, so it goes through a static pointer.
  static std::vector<std::string>* sink = nullptr;
  // Assigned apart from the declaration because a static is initialized once only; a repeated run
  // would otherwise keep a pointer to a dead vector.
  sink = &lines;
  SetDbgEnabled(1);
  SetDbgSink([](const char* line) { sink->emplace_back(line); });
  {
    platform::ScopedHostProfile none(WithAdapters({}));
    EXPECT_EQ(GetMachineId(), "");
  }
  // The sink is detached before the later calls, so lines holds just what the failed call wrote,
  // and nothing can reach the vector after it is gone.
  SetDbgSink(nullptr);
  SetDbgEnabled(0);
  EXPECT_EQ(lines, std::vector<std::string>{"failed to call GetAdaptersInfo\n"});
  // The empty result above was not cached, so this call looks at the adapters again and finds kA.
  platform::ScopedHostProfile one(WithAdapters({Nic("eth0", kA, true)}));
  EXPECT_EQ(GetMachineId(), "00-1a-2b-3c-4d-5e");
  platform::ScopedHostProfile other(WithAdapters({Nic("eth0", kB, true)}));
  EXPECT_EQ(GetMachineId(), "00-1a-2b-3c-4d-5e");  // kept for the process's life
}

TEST_F(MachineIdTest, ThreadsShareOneResult) {
  platform::ScopedHostProfile profile(WithAdapters({Nic("eth0", kA, true), Nic("eth1", kB, true)}));
  // Sized before the threads start, because each thread keeps a reference to its own element and a
  // growing vector would move them.
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  // The cache is empty here, so the threads may compete to compute the first id.
  for (auto& result : results) threads.emplace_back([&result] { result = GetMachineId(); });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, "00-0a-0b-0c-0d-0e:00-1a-2b-3c-4d-5e");
}

TEST_F(MachineIdTest, RegistryTestsOfAdapters) {
  platform::ScopedHostProfile profile(
      WithAdapters({Nic("nic-guid", kA, false), Nic("pci-guid", kB, false)}));
  const std::string classKey =
      "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";
  // One key object serves throughout: each Create moves it to another key, and the values set next
  // belong to that one.
  CMyRegKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, (classKey + "\\0000").c_str()), 0);
  // The first subkey holds another adapter's id, so the search has to go on to 0001 to find
  // nic-guid.
  ASSERT_EQ(key.SetString("NetCfgInstanceId", "other"), 0);
  ASSERT_EQ(key.SetDword("Characteristics", 0x4), 0);
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, (classKey + "\\0001").c_str()), 0);
  ASSERT_EQ(key.SetString("NetCfgInstanceId", "nic-guid"), 0);
  ASSERT_EQ(key.SetDword("Characteristics", 0x84), 0);
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, (classKey + "\\0002").c_str()), 0);
  ASSERT_EQ(key.SetString("NetCfgInstanceId", "soft-guid"), 0);
  ASSERT_EQ(key.SetDword("Characteristics", 0x1), 0);
  EXPECT_TRUE(IsPhysicalAdapterByClass("nic-guid"));
  EXPECT_FALSE(IsPhysicalAdapterByClass("NIC-GUID"));  // the id compares exactly
  EXPECT_FALSE(IsPhysicalAdapterByClass("soft-guid"));
  EXPECT_FALSE(IsPhysicalAdapterByClass("missing"));

  const std::string network =
      "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
  // The PCI text must stand at the start of the instance id: ";PCI" contains it one character
  // later and is refused.
  const struct {
    const char* adapter;
    const char* pnp;
    bool pci;
  } cases[] = {{"pci-guid", "PCI\\VEN_8086&DEV_15B8\\3&11583659", true},
               {"usb-guid", "USB\\VID_0BDA&PID_8153\\0001", false},
               {"odd-guid", ";PCI", false}};
  for (const auto& c : cases) {
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, (network + c.adapter + "\\Connection").c_str()), 0);
    ASSERT_EQ(key.SetString("PnpInstanceID", c.pnp), 0);
    EXPECT_EQ(IsPciAdapterByConnection(c.adapter), c.pci) << c.pnp;
  }
  // No Connection key was written for this adapter, nor for the 300-character name below; both
  // give false rather than an error.
  EXPECT_FALSE(IsPciAdapterByConnection("nic-guid"));
  EXPECT_FALSE(IsPciAdapterByConnection(std::string(300, 'x')));
  // The profile flags neither adapter as physical, yet both addresses are expected, the smaller
  // first.
  EXPECT_EQ(GetMachineId(), "00-0a-0b-0c-0d-0e:00-1a-2b-3c-4d-5e");
}

TEST(MachineIdText, SortJoinAndFormat) {
  // Empty items are kept and sort first: "b::a" splits into b, nothing and a, which gives ":a:b".
  // Letters keep their case.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},           {"b", "b"},       {"b:a", "a:b"},
               {"c:a:b", "a:b:c"}, {"b::a", ":a:b"}, {"00-1a:00-0A", "00-0A:00-1a"}};
  for (const auto& c : cases) EXPECT_EQ(SortMacList(c.in), c.out) << c.in;
  EXPECT_EQ(JoinStrings({}, ":"), "");
  EXPECT_EQ(JoinStrings({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(FormatMac({0xAB, 0, 1, 2, 3, 0xff}), "ab-00-01-02-03-ff");
  EXPECT_TRUE(HasVirtualMachinePrefix("00-0c-29-aa-bb-cc"));
  // Capital hex digits match too.
  EXPECT_TRUE(HasVirtualMachinePrefix("00-1C-14-00-00-00"));
  EXPECT_FALSE(HasVirtualMachinePrefix("00-1a-2b-3c-4d-5e"));
}

TEST_F(MachineIdTest, FirstMacAddressesAreUnfiltered) {
  platform::ScopedHostProfile profile(WithAdapters(
      {Nic("a", kVmware, false), Nic("b", kC, false), Nic("c", kA, true), Nic("d", kB, true)}));
  // The first three addresses come in adapter order, unsorted, with the virtual-machine one kept;
  // the fourth is left out although it is physical.
  EXPECT_EQ(GetFirstMacAddresses(), "00-0c-29-01-02-03:02-42-ac-11-00-02:00-1a-2b-3c-4d-5e");
}

}  // namespace
