// Character classes the text layout needs: blanks, wide (CJK) characters and where a line may
// not break around CJK punctuation. Internal to the canvas.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

constexpr bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

constexpr bool IsWideChar(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3040 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// Closing punctuation that must not start a line, opening punctuation that must not end one.
constexpr bool NoBreakBefore(char32_t c) {
  constexpr std::u32string_view set =
      U"\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF01\uFF09\u300B\u300D\u300F\u3011\u201D\u2019"
      U"\u2026)]}.,;:!?%";
  return set.find(c) != std::u32string_view::npos;
}
constexpr bool NoBreakAfter(char32_t c) {
  constexpr std::u32string_view set = U"\uFF08\u300A\u300C\u300E\u3010\u201C\u2018([{";
  return set.find(c) != std::u32string_view::npos;
}

// Calls f(code point, offset, length in UTF-16 units) for every code point; a lone surrogate
// counts as one code point of its own.
template <typename F>
void ForEachCodePoint(std::u16string_view text, F&& f) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = text[i];
    std::size_t n = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      n = 2;
    }
    f(c, i, n);
    i += n;
  }
}

}  // namespace platform
