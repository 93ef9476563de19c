// IPv4 name lookup and dotted-address parsing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kInvalidAddress = 0xFFFFFFFFu;

// The dotted IPv4 address in network byte order, or kInvalidAddress for any other text (so a
// host name never parses as an address).
std::uint32_t ParseIPv4(std::string_view text);
// The first IPv4 address of `host` as dotted text; empty when the lookup fails.
std::string ResolveIPv4(std::string_view host);

}  // namespace platform
