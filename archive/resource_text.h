// Text resources of the setup's own executable: the download manifests ("xml" 501 and 502) and the
// version texts ("txt" 503 and 504).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// True when the resource of that id and type (matched without regard to case) exists and is not
// empty; the text then holds its bytes up to the first zero byte. Otherwise false, and the text is
// left as it was.
bool LoadResourceText(int id, const char16_t* type, std::string& text);

// The same rules for resource bytes found by the caller.
bool ResourceBytesToText(std::optional<std::span<const std::uint8_t>> bytes, std::string& text);
