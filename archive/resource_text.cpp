#include "archive/resource_text.h"

#include <cstring>

#include "platform/resources.h"
#include "platform/utf.h"

bool LoadResourceText(int id, const char16_t* type, std::string& text) {
  if (!type) return false;
  return ResourceBytesToText(platform::FindResource(platform::Utf16ToUtf8(type), id), text);
}

bool ResourceBytesToText(std::optional<std::span<const std::uint8_t>> bytes, std::string& text) {
  if (!bytes || bytes->empty()) return false;
  const char* data = reinterpret_cast<const char*>(bytes->data());
  // Read as a zero-terminated copy would be: the text ends at the first zero byte.
  text.assign(data, strnlen(data, bytes->size()));
  return true;
}
