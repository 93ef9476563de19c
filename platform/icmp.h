// Raw ICMP over IPv4. Opening the socket needs root (CAP_NET_RAW); without it Open fails and
// every echo built on it fails too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class RawIcmpSocket {
 public:
  RawIcmpSocket() = default;
  ~RawIcmpSocket();
  RawIcmpSocket(const RawIcmpSocket&) = delete;
  RawIcmpSocket& operator=(const RawIcmpSocket&) = delete;

  // False when the raw socket cannot be made; LastError then tells why (an errno value).
  bool Open();
  bool IsOpen() const { return fd_ >= 0; }
  // `address` in network byte order. Returns the bytes sent, or -1.
  long SendTo(std::uint32_t address, const void* data, std::size_t length);
  // True when a datagram can be read within `milliseconds`.
  bool WaitReadable(std::uint32_t milliseconds);
  // Reads one datagram (with its IP header), or -1.
  long Receive(void* buffer, std::size_t capacity);
  int LastError() const { return lastError_; }

 private:
  int fd_ = -1;
  int lastError_ = 0;
};

}  // namespace platform
