// The table behind FindResource, generated at build time by resources/ResourceTable.cmake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform::detail {

struct ResourceEntry {
  const char* type;  // lower case
  int id;
  const std::uint8_t* data;
  const std::uint64_t* size;
};

struct ResourceTable {
  const ResourceEntry* entries;
  std::size_t count;
};

// The resources of this executable.
extern const ResourceTable kResourceTable;

// The lookup of FindResource over any table; the type matches without regard to ASCII case.
std::optional<std::span<const std::uint8_t>> FindResourceIn(const ResourceTable& table,
                                                            std::string_view type, int id);

}  // namespace platform::detail
