#include "stats/log_mask.h"

#include <cctype>
#include <cstdint>

#include "foundation/log.h"

namespace {

// Matches parts of a key in any letter case, so "accessToken" and "MACHINE_ID" both count.
bool IsSecretKey(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("token") != std::string::npos || lower.find("email") != std::string::npos ||
         lower.find("machine") != std::string::npos;
}

// JSON readers take every byte up to the blank as white space (cJSON does).
bool IsJsonSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The four hex digits at `at` as a number; false when they are not there.
bool HexUnit(std::string_view text, std::size_t at, std::uint32_t& unit) {
  if (at + 4 > text.size()) return false;
  unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    const int digit = c <= '9' ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    unit = unit << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// The text of a string literal (quotes included) as a JSON reader decodes it, so that a key
// spelt with escapes is the key it names.
std::string Decoded(std::string_view quoted) {
  const std::string_view body = quoted.substr(1, quoted.size() >= 2 ? quoted.size() - 2 : 0);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 >= body.size()) {
      out += body[i];
      continue;
    }
    const char escape = body[++i];
    std::uint32_t unit = 0;
    if (escape == 'u' && HexUnit(body, i + 1, unit)) {
      i += 4;
      std::uint32_t low = 0;
      if (unit >= 0xD800 && unit < 0xDC00 && i + 2 < body.size() && body[i + 1] == '\\' && body[i + 2] == 'u' &&
          HexUnit(body, i + 3, low) && low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 6;
      }
      AppendUtf8(out, unit);
      continue;
    }
    switch (escape) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: out += escape;  // '"', '\\', '/', and what no reader takes
    }
  }
  return out;
}

// The end of the string that opens at `at` (a quote): the index after its closing quote.
std::size_t StringEnd(std::string_view text, std::size_t at) {
  // A backslash skips the character after it, so an escaped quote does not end the string. An
  // unclosed string runs to the end of the text.
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i + 1;
  }
  return text.size();
}

// The end of the value that starts at `at`: a string, a nested array or object, or a scalar.
std::size_t ValueEnd(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '"') return StringEnd(text, at);
  if (text[at] == '[' || text[at] == '{') {
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      if (text[i] == '"') {
        // The loop's own increment follows, hence the minus one. Brackets inside strings are thus
        // not counted.
        i = StringEnd(text, i) - 1;
      } else if (text[i] == '[' || text[i] == '{') {
        ++depth;
      } else if ((text[i] == ']' || text[i] == '}') && --depth == 0) {
        return i + 1;
      }
    }
    return text.size();
  }
  // Stops before the delimiter, which stays in the output: {"token": 12} becomes {"token": "***"}.
  std::size_t i = at;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
  return i;
}

}  // namespace

std::string MaskSecrets(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const std::size_t end = StringEnd(text, i);
    const std::string_view quoted = text.substr(i, end - i);
    out.append(quoted);
    i = end;
    std::size_t colon = end;
    while (colon < text.size() && IsJsonSpace(text[colon])) ++colon;
    if (colon >= text.size() || text[colon] != ':' || !IsSecretKey(Decoded(quoted))) continue;
    std::size_t value = colon + 1;
    while (value < text.size() && IsJsonSpace(text[value])) ++value;
    out.append(text.substr(end, value - end));
    out += "\"***\"";
    i = ValueEnd(text, value);
  }
  return out;
}

std::string DescribeForLog(std::string_view text) {
  const std::string masked = MaskSecrets(text);
  std::string prefix = masked.substr(0, kLogPrefixLength);
  // Exactly 96 masked bytes print whole; the 97th brings the dots.
  if (masked.size() > kLogPrefixLength) prefix += "...";
  return std::to_string(text.size()) + " bytes: " + LogSafe(prefix);
}
