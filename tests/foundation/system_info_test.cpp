#include "foundation/system_info.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "foundation/libutilosm/machine_id.h"
#include "foundation/log.h"
#include "platform/host_profile.h"
#include "platform/power.h"
#include "platform/utf.h"
#include "tests/support/temp_home.h"

namespace {

platform::HostProfile Version(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  platform::HostProfile profile;
  profile.version.major = major;
  profile.version.minor = minor;
  profile.version.build = build;
  return profile;
}

// The callback is a plain function without a context argument, so the lines it collects have to
// live in a global.
std::vector<std::string> g_logged;
int Collect(const char* message) {
  g_logged.emplace_back(message);
  return 0;
}

class LoggedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptied before the callback is set, so that a test sees only its own lines.
    g_logged.clear();
    GetLog()->SetEchoCallback(Collect);
  }
  // The log outlives the fixture; left in place, the callback would go on collecting lines from
  // later tests.
  void TearDown() override { GetLog()->SetEchoCallback(nullptr); }
};

TEST(SystemInfo, OsNamesOfVersions) {
  // Version 10.0 splits at build 22000, and only the low 16 bits of the build count: 0xF0004A65
  // gives 0x4A65 = 19045, hence win10, although the full number is far above 22000. The name and
  // the win7 flag are independent: 6.4 has no known name but still counts as later than 6.1.
  const struct {
    std::uint32_t major, minor, build;
    const char* name;
    bool win7;
  } cases[] = {
      {10, 0, 22631, "win11", true},       {10, 0, 22000, "win11", true},
      {10, 0, 21999, "win10", true},       {10, 0, 19045, "win10", true},
      {10, 0, 0xF0004A65u, "win10", true},  // flag bits, 19045
      {10, 0, 0xF00055F0u, "win11", true},  // flag bits, 22000
      {6, 3, 9600, "win8.1", true},        {6, 2, 9200, "win8", true},
      {6, 1, 7601, "win7", true},          {6, 0, 6002, "vista", false},
      {6, 4, 0, "unknown", true},          {5, 1, 2600, "xp", false},
      {11, 0, 0, "win10", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OsNameOf(c.major, c.minor, c.build), c.name) << c.major << "." << c.minor;
    EXPECT_EQ(IsWin7OrLaterVersion(c.major, c.minor), c.win7) << c.major << "." << c.minor;
  }
}

TEST_F(LoggedTest, VersionComesFromTheHostProfile) {
  platform::ScopedHostProfile profile(Version(6, 3, 9600));
  std::uint32_t major = 0, minor = 0, build = 0;
  GetWindowsVersion(major, minor, build);
  EXPECT_EQ(major, 6u);
  EXPECT_EQ(minor, 3u);
  EXPECT_EQ(build, 9600u);
  EXPECT_EQ(GetOsName(), "win8.1");
  EXPECT_TRUE(IsWin7OrLater());
  // The three calls above leave a single line in all, and it holds major and minor but not the
  // build.
  EXPECT_EQ(g_logged, std::vector<std::string>{"Window Version : 6,3"});
}

TEST(SystemInfo, SixtyFourBit) {
  for (bool is64 : {true, false}) {
    platform::HostProfile profile;
    profile.is64Bit = is64;
    platform::ScopedHostProfile scoped(profile);
    EXPECT_EQ(Is64BitOS(), is64);
    SystemInfoRecord info;
    GetNativeSystemInfoOrFallback(&info);
    EXPECT_EQ(info.processorArchitecture,
              is64 ? kProcessorArchitectureAmd64 : kProcessorArchitectureIntel);
    EXPECT_GT(info.pageSize, 0u);
  }
  // A null record must be accepted without a crash; there is no result to check.
  GetNativeSystemInfoOrFallback(nullptr);
}

TEST(SystemInfo, DiskFree) {
  EXPECT_EQ(FreeBytesToMB(10485760), 10);
  // One byte short of 10 * 1048576, so the division rounds down to 9.
  EXPECT_EQ(FreeBytesToMB(10485759), 9);
  EXPECT_EQ(FreeBytesToMB(0), 0);
  EXPECT_EQ(GetDiskFreeMB(""), 0);
  testsupport::TempHome home;
  struct statvfs info {};
  ASSERT_EQ(statvfs(home.root().c_str(), &info), 0);
  // Free blocks are counted in units of f_frsize. The widening comes before the multiplication, so
  // the product is formed in 64 bits.
  const auto expected = FreeBytesToMB(static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize);
  // A folder not made yet is measured where it will be made.
  const auto measured = GetDiskFreeMB((home.root() / "not/made/yet").string());
  // Other processes may write to the disk between the two measurements, hence the margin of 64 MB.
  EXPECT_NEAR(static_cast<double>(measured), static_cast<double>(expected), 64.0);
}

TEST(SystemInfo, MacListDropsVirtualMachines) {
  platform::HostProfile profile;
  auto nic = [](std::array<std::uint8_t, 6> mac) {
    platform::NetAdapter adapter;
    adapter.mac = mac;
    return adapter;
  };
  // The first and the last adapter are to be dropped. The two kept ones are given in descending
  // order, so the expected list also shows the sorting.
  profile.adapters = {nic({0x08, 0x00, 0x27, 1, 2, 3}), nic({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}),
                      nic({0x00, 0x0A, 0, 0, 0, 1}), nic({0x00, 0x01, 0, 0, 0, 1})};
  platform::ScopedHostProfile scoped(profile);
  // The old entry must be gone afterwards: the list is replaced, not extended.
  std::vector<std::string> list = {"stale"};
  GetMacAddressList(list);
  EXPECT_EQ(list, (std::vector<std::string>{"00-0a-00-00-00-01", "00-1a-2b-3c-4d-5e"}));
  // The machine id is cached, so it is reset here to be worked out under this profile, and again
  // at the end so that later tests do not inherit it.
  libutilosm::ResetMachineIdCache();
  EXPECT_EQ(QueryMachineId(), libutilosm::GetMachineId());
  libutilosm::ResetMachineIdCache();
}

TEST(SystemInfo, IdentifiersAreRandomPerProcess) {
  const std::regex guid("[0-9A-F]{32}");
  const std::regex hexId("[0-9a-f]{32}");
  std::set<std::string> guids, ids;
  for (int i = 0; i < 20; ++i) {
    const std::string g = NewGuidString();
    EXPECT_TRUE(std::regex_match(g, guid)) << g;
    guids.insert(g);
    const std::string id = RandomHexId();
    EXPECT_TRUE(std::regex_match(id, hexId)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(guids.size(), 20u);
  EXPECT_EQ(ids.size(), 20u);

  // Two fresh processes from the same state, as two machines starting the setup, still differ.
  std::vector<std::string> fromChildren;
  for (int child = 0; child < 2; ++child) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A child starts with a copy of the parent's memory. A generator that relied on state held
    // there alone would give both children the same values.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string id = RandomHexId() + NewGuidString();
      (void)!write(fds[1], id.data(), id.size());
      // Leaves at once, without running exit handlers or flushing output buffers copied from the
      // parent.
      _exit(0);
    }
    // As long as the parent holds its own write end open, read would never report the end of the
    // data.
    close(fds[1]);
    char buffer[64] = {};
    std::size_t got = 0;
    ssize_t n;
    // A pipe may deliver the text in pieces, so reading goes on until all 64 characters are in or
    // the child has closed its end.
    while (got < sizeof buffer && (n = read(fds[0], buffer + got, sizeof buffer - got)) > 0)
      got += static_cast<std::size_t>(n);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    fromChildren.emplace_back(buffer, got);
  }
  ASSERT_EQ(fromChildren[0].size(), 64u);
  // The two halves are compared on their own; otherwise one identifier that repeats would be
  // hidden by the other that differs.
  EXPECT_NE(fromChildren[0].substr(0, 32), fromChildren[1].substr(0, 32));
  EXPECT_NE(fromChildren[0].substr(32), fromChildren[1].substr(32));
}

TEST_F(LoggedTest, RandomChanceBounds) {
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(RandomChance(0));
    EXPECT_TRUE(RandomChance(100));
  }
  // Two calls in each of 20 rounds, with one line for each call. The line shows the limit and the
  // index drawn, which has at most two digits.
  ASSERT_EQ(g_logged.size(), 40u);
  EXPECT_TRUE(
      std::regex_match(g_logged[0], std::regex(R"(Random : max\(0\), index\(\d{1,2}\)\.\n)")))
      << g_logged[0];
}

TEST_F(LoggedTest, RebootIsOnlyLogged) {
  // The counter belongs to the whole process and may already have been raised, so only the
  // difference counts.
  const unsigned before = platform::PowerRequestCount();
  RebootSystem();
  EXPECT_EQ(platform::PowerRequestCount(), before + 1);
  EXPECT_EQ(g_logged,
            (std::vector<std::string>{
                "Do Restart ...", "Power request not performed: reboot (flags 0x6, reason 0x0)"}));
  EXPECT_TRUE(EnableShutdownPrivilege());
}

TEST(SystemInfo, MiniDump) {
  testsupport::TempHome home;
  const auto path = home.root() / "crash.dmp";
  siginfo_t info{};
  info.si_signo = SIGSEGV;
  ASSERT_TRUE(WriteMiniDump(&info, platform::Utf8ToUtf16(path.string())));
  const std::string dump = testsupport::ReadFileBytes(path);
  EXPECT_NE(dump.find("signal 11"), std::string::npos);
  EXPECT_NE(dump.find("VmRSS"), std::string::npos);
  EXPECT_FALSE(
      WriteMiniDump(nullptr, platform::Utf8ToUtf16((home.root() / "no/such/dir/x").string())));
  // A lone surrogate would make it "crash?.dmp", another file.
  testsupport::WriteFileBytes(home.root() / "crash?.dmp", "keep");
  EXPECT_FALSE(WriteMiniDump(
      &info, platform::Utf8ToUtf16((home.root() / "crash").string()) + u'\xD800' + u".dmp"));
  EXPECT_EQ(testsupport::ReadFileBytes(home.root() / "crash?.dmp"), "keep");
}

}  // namespace
