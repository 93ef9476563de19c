#include "platform/resources.h"

namespace platform {

std::optional<std::span<const std::uint8_t>> FindResource(std::string_view, int) {
  return std::nullopt;
}

}  // namespace platform
