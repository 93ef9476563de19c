// One ICMP echo per try to a mirror's host, with a bounded wait for the matching reply; sent
// only on Windows 10 and later, and only where the host lets this user send one. Otherwise no
// echo is sent: every mirror counts as answered, time 0, and the ranking keeps manifest order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/icmp.h"

struct PingResult {
  std::uint16_t sequence = 0;
  std::uint32_t roundTripMs = 0;
  std::int32_t dataLength = 0;
  std::uint8_t timeToLive = 0;
};

inline constexpr std::size_t kEchoPacketSize = 44;

class IcmpPinger {
 public:
  // A raw socket where allowed, else a datagram one (`roads` can rule out the raw one); when
  // neither opens, the pinger is not ready and the log says why, once per process.
  explicit IcmpPinger(platform::IcmpRoads roads = platform::IcmpRoads::RawThenDatagram);
  ~IcmpPinger();
  IcmpPinger(const IcmpPinger&) = delete;
  IcmpPinger& operator=(const IcmpPinger&) = delete;

  bool IsReady() const { return ready_ != 0; }
  // Not ready because the host refuses this user every ICMP socket.
  bool IsRefusedByHost() const { return socket_->RefusedByHost(); }
  // A dotted address; any other text becomes the all-ones address and fails.
  int Ping(const char* address, PingResult* result, std::uint32_t timeoutMs);
  // `address` in network byte order.
  int PingAddress(std::uint32_t address, PingResult* result, std::uint32_t timeoutMs);

 private:
  std::unique_ptr<platform::IcmpSocket> socket_;
  std::uint32_t identifier_ = 0;
  unsigned char packet_[kEchoPacketSize] = {};
  int ready_ = 0;
};

// The internet checksum (RFC 1071) over 16-bit words in machine order.
std::uint16_t IcmpChecksum(const void* buffer, std::size_t length);
// Milliseconds, counted from the tick count at the first call.
std::uint64_t GetMilliseconds();
std::string ResolveHostIp(const std::string& host);
// True with the round trip in pingTime when the host answered; on systems older than Windows
// 10, and where this user may open no ICMP socket, true with 0 and no echo.
bool CheckPing(const std::string& url, std::int32_t& pingTime);
// Builds the 44-byte echo request into `packet`.
void BuildEchoRequest(unsigned char* packet, std::uint16_t identifier, std::uint16_t sequence,
                      std::uint32_t sendTime);
