/*
 * Both calls wrap the C library and keep no state; parsing works on the text alone, while
 * resolving may block on a lookup.
 */
#include "platform/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace platform {

std::uint32_t ParseIPv4(std::string_view text) {
  // A string_view need not end in a zero byte, which inet_pton requires, hence the copy.
  const std::string copy(text);
  in_addr address{};
  if (inet_pton(AF_INET, copy.c_str(), &address) != 1) return kInvalidAddress;
  return address.s_addr;
}

std::string ResolveIPv4(std::string_view host) {
  if (host.empty()) return {};
  const std::string name(host);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

}  // namespace platform
