/*
 * Looks up single values in an ini file. LoadText turns the file into UTF-16, ReadIniString scans
 * it line by line, and ReadIniInt parses the string found. The scan works on views into the loaded
 * text and copies only the value it returns.
 */
#include "platform/ini_file.h"

#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/file_stream.h"
#include "platform/utf.h"

namespace platform {
namespace {

// An ini file larger than this is not a settings file; it is not read.
constexpr std::size_t kMaxIniBytes = 1u << 20;

std::optional<std::u16string> LoadText(const std::u16string& path) {
  std::string bytes;
  if (!ReadFileText(NativePath(path), bytes, kMaxIniBytes)) return std::nullopt;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    std::u16string text;
    // Joins low byte and high byte: 41 00 becomes 0x0041. An odd last byte is dropped. The casts
    // to unsigned char keep bytes from 0x80 up from being sign-extended into the other half.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
  }
  std::string_view utf8 = bytes;
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  return Utf8ToUtf16(utf8);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The result is a view into the caller's text, which must outlive it.
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Letters outside A to Z are left as they are, so names differing in the case of an accented
// letter do not match.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

}  // namespace

std::optional<std::u16string> ReadIniString(const std::u16string& path, const std::u16string& section,
                                            const std::u16string& key) {
  const std::optional<std::u16string> text = LoadText(path);
  if (!text) return std::nullopt;
  const std::u16string_view wantedSection = Trim(section), wantedKey = Trim(key);
  std::u16string_view rest = *text;
  bool inSection = false;
  while (!rest.empty()) {
    const std::size_t end = rest.find(u'\n');
    const std::u16string_view line = Trim(rest.substr(0, end));
    // The last line may lack a line feed; `rest` then becomes empty and ends the loop. The CR of a
    // CR LF pair was trimmed off with the blanks.
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      const std::size_t close = line.find(u']');
      if (inSection) return std::nullopt;  // only the first section of the name is read
      // For "[Main]" the bracket is at 5, so 4 characters from 1 are compared. Text after the
      // bracket is ignored, and a header without one matches no section.
      inSection = close != std::u16string_view::npos &&
                  SameName(Trim(line.substr(1, close - 1)), wantedSection);
      continue;
    }
    if (!inSection) continue;
    // Only the first "=" splits the line: "a=b=c" gives "b=c" for a, and "a=" gives an empty
    // string, not a missing value.
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) continue;
    if (SameName(Trim(line.substr(0, equals)), wantedKey))
      return std::u16string(Trim(line.substr(equals + 1)));
  }
  return std::nullopt;
}

int ReadIniInt(const std::u16string& path, const std::u16string& section, const std::u16string& key,
               int defaultValue) {
  const std::optional<std::u16string> value = ReadIniString(path, section, key);
  if (!value) return defaultValue;
  std::size_t i = 0;
  bool negative = false;
  if (i < value->size() && ((*value)[i] == u'-' || (*value)[i] == u'+')) negative = (*value)[i++] == u'-';
  std::int64_t number = 0;
  const std::size_t digitsFrom = i;
  for (; i < value->size() && (*value)[i] >= u'0' && (*value)[i] <= u'9'; ++i) {
    number = number * 10 + ((*value)[i] - u'0');
    // Lets 2147483648 through, since "-2147483648" is a valid int, and stops anything larger
    // before `number` can overflow.
    if (number > std::int64_t{INT32_MAX} + 1) return defaultValue;
  }
  if (i == digitsFrom) return defaultValue;
  if (negative) number = -number;
  // Refuses 2147483648 when no minus sign came before it.
  if (number > INT32_MAX || number < INT32_MIN) return defaultValue;
  return static_cast<int>(number);
}

}  // namespace platform
