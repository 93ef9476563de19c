/*
 * Tells whether a mirror answers an ICMP echo and how fast. CheckPing takes the host from a URL
 * and sends an echo through an IcmpPinger, first to the name read as an address, then to the
 * resolved one. The send time travels inside the packet, so the round trip is worked out from the
 * reply itself. Where the system is too old or the host refuses the sockets, a mirror counts as
 * answered with time 0.
 */
#include "download/icmp_ping.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "download/engine_settings.h"
#include "download/mirror_probe.h"
#include "download/os_version.h"
#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/icmp.h"
#include "platform/resolver.h"

namespace {

// Shared by all pingers of the process: their identifier is the same process id, so the sequence
// is what tells their replies apart. It wraps to 0 after 65535.
std::atomic<std::uint16_t> g_sequence{0};

std::uint16_t Read16(const unsigned char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
std::uint32_t Read32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// Sums 16-bit words in memory order, so the result is stored back without a byte swap. Two folds
// are needed because the first can carry again: 0x1FFFF becomes 0x10000, then 0x10001, whose low
// half 0x0001 is inverted to 0xFFFE.
std::uint16_t IcmpChecksum(const void* buffer, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < length; i += 2) sum += Read16(bytes + i);
  if (i < length) sum += bytes[i];
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<std::uint16_t>(~sum);
}

std::uint64_t GetMilliseconds() {
  // The wall clock, anchored once to the tick count so that the value only moves forward.
  static std::once_flag anchored;
  static std::uint32_t firstTick = 0;
  static std::chrono::steady_clock::time_point firstTime;
  std::call_once(anchored, [] {
    firstTick = platform::GetTickCount();
    firstTime = std::chrono::steady_clock::now();
  });
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - firstTime);
  return firstTick + static_cast<std::uint64_t>(elapsed.count());
}

// The checksum goes in last: it covers the whole packet with its own field still zero, so a later
// change to any field would make it wrong.
void BuildEchoRequest(unsigned char* packet, std::uint16_t identifier, std::uint16_t sequence,
                      std::uint32_t sendTime) {
  std::memset(packet, 0, kEchoPacketSize);
  packet[0] = 8;
  std::memcpy(packet + 4, &identifier, 2);
  std::memcpy(packet + 6, &sequence, 2);
  std::memcpy(packet + 8, &sendTime, 4);
  const std::uint16_t checksum = IcmpChecksum(packet, kEchoPacketSize);
  std::memcpy(packet + 2, &checksum, 2);
}

IcmpPinger::IcmpPinger(platform::IcmpRoads roads)
    : socket_(std::make_unique<platform::IcmpSocket>()) {
  identifier_ = static_cast<std::uint32_t>(getpid());
  if (!socket_->Open(roads)) {
    // Pingers are made per check, so this flag keeps the reason to one log entry per process.
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
      const int raw = socket_->RawError();
      WriteLog("Download_Ping : no ICMP socket, raw(%s), datagram(%s); %s.\n",
               raw != 0 ? std::strerror(raw) : "not tried", std::strerror(socket_->DatagramError()),
               socket_->RefusedByHost()
                   ? "this user may send no echo, so none is sent and every mirror counts as answered"
                   : "every echo fails");
    }
    return;
  }
  ready_ = 1;
}

IcmpPinger::~IcmpPinger() = default;

int IcmpPinger::Ping(const char* address, PingResult* result, std::uint32_t timeoutMs) {
  if (address == nullptr) return 0;
  return PingAddress(platform::ParseIPv4(address), result, timeoutMs);
}

int IcmpPinger::PingAddress(std::uint32_t address, PingResult* result, std::uint32_t timeoutMs) {
  if (!ready_) return 0;
  // Cut to 32 bits to fit the packet. Unsigned subtraction stays right across the wrap: sent at
  // 0xFFFFFFF0 and received at 0x10 gives 32 ms.
  const auto sendTime = static_cast<std::uint32_t>(GetMilliseconds());
  const std::uint16_t sequence = ++g_sequence;
  const auto identifier = static_cast<std::uint16_t>(identifier_ & 0xFFFF);
  BuildEchoRequest(packet_, identifier, sequence, sendTime);
  if (address == platform::kInvalidAddress) return 0;  // the all-ones address is refused
  if (socket_->SendTo(address, packet_, kEchoPacketSize) < 0) return 0;
  // Without a result to fill, success means only that the request was sent; no reply is awaited.
  if (result == nullptr) return 1;
  while (static_cast<std::uint32_t>(GetMilliseconds()) - sendTime < timeoutMs) {
    // Waits in slices of 100 ms so the deadline is checked again between them; a timeout can
    // therefore be overrun by about one slice.
    if (!socket_->WaitReadable(100)) continue;
    unsigned char buffer[256];
    platform::IcmpReply reply;
    const bool got = socket_->Receive(buffer, sizeof buffer, reply);
    const auto receiveTime = static_cast<std::uint32_t>(GetMilliseconds());
    // Twelve bytes are the 8-byte ICMP header plus the 4-byte send time read below; anything
    // shorter cannot be measured.
    if (!got || reply.length < 12) continue;
    const unsigned char* icmp = reply.message;
    // On the datagram road the kernel wrote an identifier of its own into the request and
    // hands this socket only the replies to it.
    const bool ours = socket_->IsDatagram() || Read16(icmp + 4) == identifier;
    // Other traffic and late replies to earlier echoes are passed over, and the wait goes on until
    // the same deadline. Type 0 is an echo reply.
    if (!ours || icmp[0] != 0 || Read16(icmp + 6) != sequence) continue;
    result->sequence = sequence;
    result->roundTripMs = receiveTime - Read32(icmp + 8);
    result->dataLength = static_cast<std::int32_t>(reply.length - 12);
    result->timeToLive = static_cast<std::uint8_t>(std::max(0, reply.timeToLive));
    return 1;
  }
  return 0;
}

std::string ResolveHostIp(const std::string& host) { return platform::ResolveIPv4(host); }

namespace {

// A host with a port ("127.0.0.2:8080") is pinged at its address.
std::string WithoutPort(const std::string& host) {
  const std::size_t colon = host.rfind(':');
  // A bracketed IPv6 host is returned whole, since its last colon may belong to the address.
  if (colon == std::string::npos || host.find(']') != std::string::npos) return host;
  return host.substr(0, colon);
}

}  // namespace

// `pingTime` is written only when true is returned. A silent host can cost two echo timeouts, one
// for each attempt.
bool CheckPing(const std::string& url, std::int32_t& pingTime) {
  if (GetOsNameAndCode(nullptr) < kOsCodeWindows10) {
    pingTime = 0;
    return true;
  }
  const std::string host = GetHostFromUrl(url);
  if (host.empty()) return false;
  const std::string name = WithoutPort(host);
  const std::uint32_t timeout = GetDownloadTimings().echoTimeoutMs;
  IcmpPinger pinger(GetEchoRoads());
  // A host that lets this user open no ICMP socket is a system that sends no echo: what the
  // ping would tell is unknown, so the probe's HEAD request alone decides.
  if (pinger.IsRefusedByHost()) {
    pingTime = 0;
    return true;
  }
  PingResult result;
  if (pinger.Ping(name.c_str(), &result, timeout)) {
    pingTime = static_cast<std::int32_t>(result.roundTripMs);
    return true;
  }
  const std::string address = ResolveHostIp(name);
  if (!address.empty() && pinger.Ping(address.c_str(), &result, timeout)) {
    pingTime = static_cast<std::int32_t>(result.roundTripMs);
    return true;
  }
  return false;
}
