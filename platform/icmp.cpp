#include "platform/icmp.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

RawIcmpSocket::~RawIcmpSocket() {
  if (fd_ >= 0) close(fd_);
}

bool RawIcmpSocket::Open() {
  if (fd_ >= 0) return true;
  fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd_ < 0) lastError_ = errno;
  return fd_ >= 0;
}

long RawIcmpSocket::SendTo(std::uint32_t address, const void* data, std::size_t length) {
  if (fd_ < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  long sent;
  do {
    sent = sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) lastError_ = errno;
  return sent;
}

bool RawIcmpSocket::WaitReadable(std::uint32_t milliseconds) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(milliseconds));
  return ready > 0 && (p.revents & POLLIN) != 0;
}

long RawIcmpSocket::Receive(void* buffer, std::size_t capacity) {
  if (fd_ < 0) return -1;
  long got;
  do {
    got = recv(fd_, buffer, capacity, MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got < 0) lastError_ = errno;
  return got;
}

}  // namespace platform
