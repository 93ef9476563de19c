/*
 * Walks a table of embedded resources from the front and returns a view of the first entry whose
 * id and type both match. The public lookup passes the program's own table, and no bytes are
 * copied.
 */
#include "platform/resources.h"

#include "platform/resources_table.h"

namespace platform {

namespace detail {

namespace {

// Folds only `type`, so `lower` must already be lower case: "PNG" matches an entry "png".
bool SameType(std::string_view lower, std::string_view type) {
  if (lower.size() != type.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    char c = type[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> FindResourceIn(const ResourceTable& table,
                                                            std::string_view type, int id) {
  for (std::size_t i = 0; i < table.count; ++i) {
    const ResourceEntry& entry = table.entries[i];
    if (entry.id == id && SameType(entry.type, type))
      return std::span<const std::uint8_t>(entry.data, static_cast<std::size_t>(*entry.size));
  }
  return std::nullopt;
}

}  // namespace detail

std::optional<std::span<const std::uint8_t>> FindResource(std::string_view type, int id) {
  return detail::FindResourceIn(detail::kResourceTable, type, id);
}

}  // namespace platform
