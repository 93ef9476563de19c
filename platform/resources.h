// The resources embedded at build time, looked up by (type, id): manifests "xml" 501/502,
// version texts "txt" 503/504, strings, skin bitmaps (PNG), the window icon.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// The bytes of one resource; they live as long as the program. Empty when there is none.
std::optional<std::span<const std::uint8_t>> FindResource(std::string_view type, int id);

}  // namespace platform
