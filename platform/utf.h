// UTF-8 <-> UTF-16 conversion, the one place where the two meet at the system boundary.
// Malformed input never fails: a bad sequence becomes U+FFFD (or "?" towards UTF-8 when
// asked), so callers always get text back.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view text);
// A lone surrogate becomes `replacement` (U+FFFD by default, "?" for the narrow code pages).
std::string Utf16ToUtf8(std::u16string_view text, std::string_view replacement = "\xEF\xBF\xBD");
// True when the text holds no lone surrogate, so Utf16ToUtf8 replaces nothing.
bool IsWellFormedUtf16(std::u16string_view text);

}  // namespace platform
