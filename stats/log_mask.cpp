/*
 * Copies JSON-like text through in one pass and replaces the values of keys that look secret.
 * MaskSecrets finds each string, asks IsSecretKey about those followed by a colon, and uses
 * ValueEnd to jump over the value. DescribeForLog masks the whole text before cutting it.
 */
#include "stats/log_mask.h"

#include <cctype>

#include "foundation/log.h"

namespace {

// Matches parts of a key in any letter case, so "accessToken" and "MACHINE_ID" both count.
bool IsSecretKey(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("token") != std::string::npos || lower.find("email") != std::string::npos ||
         lower.find("machine") != std::string::npos;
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
    while (colon < text.size() && std::isspace(static_cast<unsigned char>(text[colon]))) ++colon;
    // A string without a colon after it is a value, and stays as copied.
    if (colon >= text.size() || text[colon] != ':' || !IsSecretKey(quoted)) continue;
    std::size_t value = colon + 1;
    while (value < text.size() && std::isspace(static_cast<unsigned char>(text[value]))) ++value;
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
