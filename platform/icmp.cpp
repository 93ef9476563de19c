#include "platform/icmp.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

IcmpSocket::~IcmpSocket() {
  if (fd_ >= 0) close(fd_);
}

bool IcmpSocket::Open(IcmpRoads roads) {
  // A second call keeps the socket already open, whatever `roads` says.
  if (fd_ >= 0) return true;
  if (roads == IcmpRoads::RawThenDatagram) {
    fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ >= 0) return true;
    // Saved before the next socket call can overwrite errno; it stays set even when the datagram
    // socket then opens.
    rawError_ = errno;
  }
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd_ < 0) {
    datagramError_ = errno;
    return false;
  }
  datagram_ = true;
  // The reply's TTL comes as ancillary data here, since no IP header is handed over.
  const int on = 1;
  setsockopt(fd_, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  return true;
}

bool IcmpSocket::RefusedByHost() const {
  const auto refused = [](int error) { return error == EPERM || error == EACCES; };
  return fd_ < 0 && refused(datagramError_) && (rawError_ == 0 || refused(rawError_));
}

long IcmpSocket::SendTo(std::uint32_t address, const void* data, std::size_t length) {
  if (fd_ < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  long sent;
  do {
    sent = sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

bool IcmpSocket::WaitReadable(std::uint32_t milliseconds) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(milliseconds));
  return ready > 0 && (p.revents & POLLIN) != 0;
}

bool IcmpSocket::Receive(unsigned char* buffer, std::size_t capacity, IcmpReply& reply) {
  if (fd_ < 0) return false;
  iovec io{buffer, capacity};
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))];
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  long got;
  do {
    // Does not block, even if the message poll announced is gone by now.
    got = recvmsg(fd_, &message, MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  // Clears what an earlier message left, so an unknown TTL reads as -1.
  reply = IcmpReply{};
  if (!datagram_) {
    // A raw socket hands over the IP header too.
    const std::size_t header = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
    // A first byte of 0x45 means 5 words, a header of 20 bytes, so at least 28 bytes must have
    // come. The test for 9 covers a length field of 0, where 8 bytes would pass although buffer[8]
    // is read below.
    if (static_cast<std::size_t>(got) < header + 8 || got < 9) return false;
    reply.ipHeaderLength = header;
    reply.timeToLive = buffer[8];
    reply.message = buffer + header;
    reply.length = static_cast<std::size_t>(got) - header;
    return true;
  }
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
      std::memcpy(&reply.timeToLive, CMSG_DATA(c), sizeof(int));
    }
  }
  // Points into the caller's buffer, so the reply is valid only as long as that buffer is left
  // alone.
  reply.message = buffer;
  reply.length = static_cast<std::size_t>(got);
  return true;
}

}  // namespace platform
