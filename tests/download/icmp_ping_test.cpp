// The echo: its packet, the pinger's two socket roads, and CheckPing's answer on systems that
// send no echo.
#include "download/icmp_ping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "foundation/log.h"
#include "platform/icmp.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(IcmpTest, ChecksumOfAnEmptyEchoRequest) {
  unsigned char packet[kEchoPacketSize] = {};
  packet[0] = 8;
  EXPECT_EQ(IcmpChecksum(packet, sizeof packet), 0xFFF7);
  BuildEchoRequest(packet, 0, 0, 0);
  EXPECT_EQ(packet[2], 0xF7);
  EXPECT_EQ(packet[3], 0xFF);
  // A packet with its checksum in place sums to zero.
  BuildEchoRequest(packet, 0x1234, 7, 0xDEADBEEF);
  EXPECT_EQ(IcmpChecksum(packet, sizeof packet), 0);
  const unsigned char odd[3] = {1, 2, 3};
  EXPECT_EQ(IcmpChecksum(odd, 3), static_cast<std::uint16_t>(~(0x0201 + 3)));
}

TEST(PingTest, OlderSystemsSendNoEcho) {
  // The version is read once per process; this test runs in a process of its own.
  testsupport::ScopedEnv version("PELMOR_WINDOWS_VERSION", "6.3.9600");
  std::int32_t time = 77;
  EXPECT_TRUE(CheckPing("http://no-such-host.invalid/download/x", time));
  EXPECT_EQ(time, 0);
}

TEST(PingTest, EchoToLoopbackNeedsAnIcmpSocket) {
  testsupport::ScopedEnv version("PELMOR_WINDOWS_VERSION", nullptr);
  std::int32_t time = -1;
  const bool answered = CheckPing("http://127.0.0.3:9/download/x", time);
  // Root has a raw socket; another user a datagram one where the system lets it. A user the
  // system refuses both sends no echo, and the mirror counts as answered in no time.
  platform::IcmpSocket socket;
  const bool opened = socket.Open();
  EXPECT_EQ(answered, opened || socket.RefusedByHost());
  if (answered) {
    EXPECT_GE(time, 0);
  }
  if (!opened && socket.RefusedByHost()) {
    EXPECT_EQ(time, 0);
  }
  EXPECT_FALSE(CheckPing("http://127.0.0.3/no-download-part", time));
  IcmpPinger pinger;
  PingResult result;
  EXPECT_EQ(pinger.Ping("not-an-address", &result, 200), 0);
}

}  // namespace

namespace {

TEST(PingTest, ReplyToAnEarlierRequestIsIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "raw ICMP needs root";
  // Both pingers share the process id; the listener's socket also gets the reply to the
  // other's request, which carries an earlier sequence number.
  IcmpPinger listener;
  IcmpPinger other;
  ASSERT_TRUE(listener.IsReady() && other.IsReady());
  ASSERT_EQ(other.Ping("127.0.0.1", nullptr, 500), 1);  // sent, reply left unread
  usleep(50000);
  PingResult result;
  ASSERT_EQ(listener.Ping("127.0.0.1", &result, 500), 1);
  // Taking the earlier reply would show its older send time: a round trip of 50 ms or more.
  EXPECT_LT(result.roundTripMs, 40u);
  EXPECT_GE(result.dataLength, 32);
  EXPECT_GT(result.timeToLive, 0);
}

}  // namespace

namespace {

// Sets net.ipv4.ping_group_range (who may open ICMP datagram sockets) and puts the old value
// back at the end. The setting is the machine's, so only one test changes it.
class PingGroupRange {
 public:
  PingGroupRange() {
    std::ifstream in(kPath);
    std::getline(in, old_);
  }
  ~PingGroupRange() {
    if (changed_) Set(old_.c_str());
  }
  bool Set(const char* range) {
    std::ofstream out(kPath);
    out << range << std::endl;
    changed_ = changed_ || out.good();
    return out.good();
  }

 private:
  static constexpr const char* kPath = "/proc/sys/net/ipv4/ping_group_range";
  std::string old_;
  bool changed_ = false;
};

int g_reasons = 0;

// Two pingers that may not open any socket, and how often the log said why.
[[noreturn]] void PingWithoutAnySocket() {
  GetLog()->SetEchoCallback([](const char* line) {
    g_reasons += std::strstr(line, "Download_Ping : no ICMP socket") != nullptr;
    return 0;
  });
  IcmpPinger first(platform::IcmpRoads::DatagramOnly);
  IcmpPinger second(platform::IcmpRoads::DatagramOnly);
  PingResult result;
  const bool failed = !first.IsReady() && !second.IsReady() &&
                      first.Ping("127.0.0.1", &result, 200) == 0 &&
                      second.Ping("127.0.0.1", &result, 200) == 0;
  _exit(failed ? g_reasons : 100);
}

TEST(PingTest, DatagramRoadWhereRawIsNotAllowed) {
  PingGroupRange range;
  if (!range.Set("1 0")) GTEST_SKIP() << "net.ipv4.ping_group_range cannot be set here";
  // Neither road open: every echo fails, and the reason is logged once (in a process of its
  // own, so that nothing logged before counts).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PingWithoutAnySocket(), ::testing::ExitedWithCode(1), "");

  ASSERT_TRUE(range.Set("0 2147483647"));
  IcmpPinger pinger(platform::IcmpRoads::DatagramOnly);
  ASSERT_TRUE(pinger.IsReady());
  PingResult result;
  ASSERT_EQ(pinger.Ping("127.0.0.1", &result, 500), 1);
  EXPECT_EQ(result.dataLength, 32);  // the same 44-byte request, its reply read the same way
  EXPECT_GT(result.timeToLive, 0);
  EXPECT_LT(result.roundTripMs, 40u);
  // A reply to an earlier request of the same socket is passed over: its sequence is older.
  ASSERT_EQ(pinger.Ping("127.0.0.1", nullptr, 500), 1);
  usleep(50000);
  ASSERT_EQ(pinger.Ping("127.0.0.1", &result, 500), 1);
  EXPECT_LT(result.roundTripMs, 40u);
  if (geteuid() == 0) {
    IcmpPinger raw;
    PingResult rawResult;
    ASSERT_EQ(raw.Ping("127.0.0.1", &rawResult, 500), 1);
    EXPECT_EQ(rawResult.dataLength, result.dataLength);
    EXPECT_EQ(rawResult.timeToLive, result.timeToLive);
  }
}

}  // namespace
