// Reading Windows-style ini files: "[section]" headers and "key=value" lines. Section and key
// names match without regard to ASCII case and with blanks around them trimmed; the first
// match wins; lines starting with ";" are comments. The file is UTF-8 (a byte-order mark is
// skipped) or UTF-16LE with its byte-order mark. Every call reads the file afresh.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The trimmed value of the key, or nothing when the file, the section or the key is missing.
std::optional<std::u16string> ReadIniString(const std::u16string& path, const std::u16string& section,
                                            const std::u16string& key);

// The key's value as a decimal integer (leading blanks and a sign allowed, the digits end at
// the first other character). A missing file, section or key, a value without digits or one
// beyond 32 bits reads as `defaultValue`.
int ReadIniInt(const std::u16string& path, const std::u16string& section, const std::u16string& key,
               int defaultValue);

}  // namespace platform
