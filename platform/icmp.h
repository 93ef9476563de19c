// ICMP echo sockets over IPv4. A raw socket needs CAP_NET_RAW (root); without it an unprivileged
// datagram socket (SOCK_DGRAM, IPPROTO_ICMP) is used where net.ipv4.ping_group_range lets the
// process's group have one. Only when neither opens does Open fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Which sockets Open may try; tests force the datagram road as root.
enum class IcmpRoads { RawThenDatagram, DatagramOnly };

// One received ICMP message, the same on both roads.
struct IcmpReply {
  const unsigned char* message = nullptr;  // the ICMP header and what follows
  std::size_t length = 0;                  // bytes of the message
  std::size_t ipHeaderLength = 0;          // bytes of IP header before it (0 on the datagram road)
  int timeToLive = -1;                     // of the reply's IP header; -1 when unknown
};

class IcmpSocket {
 public:
  IcmpSocket() = default;
  ~IcmpSocket();
  IcmpSocket(const IcmpSocket&) = delete;
  IcmpSocket& operator=(const IcmpSocket&) = delete;

  // False when no socket of the allowed roads can be made; RawError and DatagramError (errno
  // values, 0 for a road not tried) then tell why.
  bool Open(IcmpRoads roads = IcmpRoads::RawThenDatagram);
  bool IsOpen() const { return fd_ >= 0; }
  // On the datagram road the kernel replaces the echo's identifier by one of its own (and its
  // checksum), and hands this socket only the replies to it.
  bool IsDatagram() const { return datagram_; }
  // `address` in network byte order. Returns the bytes sent, or -1.
  long SendTo(std::uint32_t address, const void* data, std::size_t length);
  // True when a message can be read within `milliseconds`.
  bool WaitReadable(std::uint32_t milliseconds);
  // Reads one message into `buffer` and describes it in `reply`; false when nothing was read.
  bool Receive(unsigned char* buffer, std::size_t capacity, IcmpReply& reply);
  int RawError() const { return rawError_; }
  int DatagramError() const { return datagramError_; }
  // True when Open failed because the host refuses this user every road it tried (EPERM or
  // EACCES: its policy, not a mirror's answer), so no echo can be sent at all.
  bool RefusedByHost() const;

 private:
  int fd_ = -1;
  bool datagram_ = false;
  int rawError_ = 0;
  int datagramError_ = 0;
};

}  // namespace platform
