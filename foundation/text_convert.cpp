/*
 * Converts text between UTF-16 and UTF-8 and does the small encoding, replacing, splitting and
 * number jobs built around it. The conversions all end in platform::Utf8ToUtf16 or
 * platform::Utf16ToUtf8 and differ mainly in whether UpToNul cuts the text first. The narrow and
 * wide forms of replacing and of splitting at a set share one template each. ParseSetupFileNameOf
 * chains these helpers: it strips folder and extension, lowers the case, converts, splits at "_"
 * and sorts the pieces with IsInteger. The only state kept between calls is the locale that
 * LowerUnit creates on first use.
 */
#include "foundation/text_convert.h"

#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/module_path.h"
#include "platform/utf.h"

namespace {

// What Windows calls MAX_PATH: a module path longer than this is not taken.
constexpr std::size_t kMaxPath = 260;

// Built during static initialisation, so Base64Encode must not be called from the initialiser of a
// global in another source file.
const std::string kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

template <typename Text>
Text UpToNul(const Text& text) {
  // value_type{} is the zero character of whichever string kind is passed, which lets one body
  // serve both.
  const auto nul = text.find(typename Text::value_type{});
  return nul == Text::npos ? text : text.substr(0, nul);
}

template <typename Text>
Text ReplaceEvery(Text& text, const Text& from, const Text& to) {
  // An empty search text matches at every position, so the loop below would never end.
  if (from.empty()) return text;
  // Resumes behind the inserted text: "a" to "aa" in "aba" matches at 0, goes on at 2, matches at
  // 3 and ends as "aabaa". Searching from the match itself would find the new "a" again and never
  // finish.
  for (std::size_t at = text.find(from); at != Text::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

template <typename Text>
int SplitAtAny(std::vector<Text>& pieces, const Text& text, const Text& delimiters) {
  if (text.empty() || delimiters.empty()) return 0;
  int count = 0;
  std::size_t from = 0;
  while (from < text.size()) {
    // For "__a_b" and "_" the first round finds start 2 and end 3, the second start 4 and end 5;
    // runs of delimiters are skipped here, which is why no empty piece appears.
    const std::size_t start = text.find_first_not_of(delimiters, from);
    // Only delimiters are left, as after a trailing "_".
    if (start == Text::npos) break;
    std::size_t end = text.find_first_of(delimiters, start);
    if (end == Text::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    ++count;
    from = end;
  }
  return count;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The Windows CharLowerW of one BMP code unit, through the C.UTF-8 character tables.
char16_t LowerUnit(char16_t unit) {
  // Created once and kept for the life of the process. If the system lacks this locale the handle
  // is null and only A to Z are lowered.
  static const locale_t kLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // Half of a surrogate pair is no character by itself; passing it through keeps the pair intact.
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
  if (unit < 0x80 || !kLocale) return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit;
  const wint_t lower = towlower_l(unit, kLocale);
  // A result that does not fit one UTF-16 unit is dropped in favour of the original, so the text
  // never changes length.
  return lower <= 0xFFFF ? static_cast<char16_t>(lower) : unit;
}

}  // namespace

void AnsiToWide(std::u16string& wide, std::string ansi) { wide = StringToWString(ansi); }

std::u16string StringToWString(const std::string& ansi) { return AnsiToWideCounted(UpToNul(ansi)); }

std::u16string AnsiToWideCounted(const std::string& ansi) { return platform::Utf8ToUtf16(ansi); }

void WideToOem(std::u16string wide, std::string& oem) { oem = WStringToString(wide); }

void WideToOemBuffer(const char16_t* wide, std::string& oem) {
  oem = wide ? WideToAnsi(std::u16string(wide)) : std::string();
}

std::string WStringToString(const std::u16string& wide) { return WideToAnsi(UpToNul(wide)); }

std::string WideToAnsi(const std::u16string& wide) { return platform::Utf16ToUtf8(wide, "?"); }

std::string WideToUtf8(const std::u16string& wide) { return platform::Utf16ToUtf8(wide, "?"); }

std::u16string Utf8ToWideUnchecked(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

// The detour through UTF-16 is not a plain copy: invalid bytes come back as the UTF-8 form of
// U+FFFD.
std::string Utf8ToAnsi(const std::string& utf8) { return WideToAnsi(Utf8ToWideUnchecked(utf8)); }

std::string AnsiToUtf8(const std::string& ansi) { return WideToUtf8(AnsiToWideCounted(ansi)); }

std::string Base64Encode(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string out;
  if (!bytes || length == 0) return out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((length + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    // Three bytes form 24 bits, read as four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5,
    // 46 and so "TWFu". The first index needs no mask because nothing lies above bit 23.
    const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += kBase64Alphabet[group >> 18];
    out += kBase64Alphabet[(group >> 12) & 0x3F];
    out += kBase64Alphabet[(group >> 6) & 0x3F];
    out += kBase64Alphabet[group & 0x3F];
  }
  // One or two bytes remain, and the missing ones count as zero bits. "M" alone gives the indexes
  // 19 and 16, then two padding signs: "TQ==".
  if (const std::size_t rest = length - i) {
    const std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += kBase64Alphabet[group >> 18];
    out += kBase64Alphabet[(group >> 12) & 0x3F];
    out += rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

// 55 is 'A' - 10, so 10 gives 65, which is 'A'. The value must be 0 to 15.
char HexDigit(int value) { return static_cast<char>(value < 10 ? value + 48 : value + 55); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Letters past F give 16 and more ('G' is 71 - 55 = 16), so a caller that wants hexadecimal has
  // to check the upper bound, as UrlDecode does.
  if (c >= 'A' && c <= 'Z') return c - 55;
  if (c >= 'a' && c <= 'z') return c - 87;
  return -1;
}

std::string UrlEncode(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and the shift below would give a wrong
    // digit. As unsigned, 0xC3 becomes "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '_' || byte == '.' || byte == '~') {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      out += HexDigit(byte >> 4);
      out += HexDigit(byte & 0x0F);
    }
  }
  return out;
}

std::string UrlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
      continue;
    }
    // Both digits must still lie inside the text, so a final "%4" is copied as it stands.
    if (c == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      // "%41" gives 4 * 16 + 1 = 65, "A". In "%%41" the first sign is followed by "%4", fails here
      // and is kept, and the next round decodes the rest: "%A".
      if (high >= 0 && high < 16 && low >= 0 && low < 16) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string InsertUrlQuery(const std::string& url, const std::string& query) {
  if (url.find('?') == std::string::npos) return url + "?" + query;
  std::string result = url;
  // The inserted text holds a "?" itself; this ends only because ReplaceAll resumes behind what it
  // inserted.
  ReplaceAll(result, "?", "?" + query + "&");
  return result;
}

std::u16string ReplaceAllW(std::u16string& text, const std::u16string& from, const std::u16string& to) {
  return ReplaceEvery(text, from, to);
}

std::string ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  return ReplaceEvery(text, from, to);
}

std::string ReplaceAllC(const char* text, const char* from, const char* to) {
  std::string result = text ? text : "";
  const std::string old = from ? from : "", replacement = to ? to : "";
  if (old.empty()) return result;
  for (std::size_t at = result.find(old); at != std::string::npos;) {
    result.replace(at, old.size(), replacement);
    // The sum can fall below zero when the new text is shorter, hence the signed type: from "abcd"
    // to "" at 0 gives -3, and the search restarts at 0. The loop still ends, since each round
    // leaves less text to search or a shorter text.
    const long long next = static_cast<long long>(at) + static_cast<long long>(replacement.size()) -
                           static_cast<long long>(old.size()) + 1;
    at = result.find(old, next < 0 ? 0 : static_cast<std::size_t>(next));
  }
  return result;
}

int SplitString(std::vector<std::string>& pieces, const std::string& text, const std::string& delimiters) {
  return SplitAtAny(pieces, text, delimiters);
}

int SplitStringW(std::vector<std::u16string>& pieces, const std::u16string& text,
                 const std::u16string& delimiters) {
  return SplitAtAny(pieces, text, delimiters);
}

std::vector<std::u16string> SplitWString(const std::u16string& text, const std::u16string& delimiter) {
  std::vector<std::u16string> pieces;
  if (text.empty() || delimiter.empty()) return pieces;
  std::size_t from = 0;
  while (from < text.size()) {
    // "a||b|" at "|" gives "a", "" and "b"; the last delimiter moves from to the end of the text,
    // which stops the loop without another piece.
    const std::size_t at = text.find(delimiter, from);
    if (at == std::u16string::npos) {
      pieces.push_back(text.substr(from));
      break;
    }
    pieces.push_back(text.substr(from, at - from));
    from = at + delimiter.size();
  }
  return pieces;
}

std::string IntToString(std::int32_t value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return buffer;
}

char* FormatByteSize(std::uint32_t bytes, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return buffer;
  std::memset(buffer, 0, size);
  // The limits are exclusive: 1,048,576 bytes print as "1024.00KB" and 1,024 as "1024Byte".
  if (bytes > 1048576u) std::snprintf(buffer, size, "%.2fMB", bytes / 1048576.0);
  else if (bytes > 1024u) std::snprintf(buffer, size, "%.2fKB", bytes / 1024.0);
  else std::snprintf(buffer, size, "%dByte", static_cast<int>(bytes));
  return buffer;
}

bool IsInteger(const std::string& text) {
  // strtoll stops at a NUL, so anything behind an embedded one would go unchecked.
  if (text.empty() || text.find('\0') != std::string::npos) return false;
  const char* start = text.c_str();
  while (IsBlank(*start)) ++start;
  if (*start == '+' || *start == '-') ++start;
  if (*start < '0' || *start > '9') return false;  // no digits, or "0x", handled by strtol
  // strtoll sets errno on overflow but never clears it; an old ERANGE would reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // ERANGE catches what exceeds 64 bits, the comparisons what exceeds 32: "2147483648" parses well
  // and is refused here.
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  while (IsBlank(*end)) ++end;
  return *end == '\0';
}

void ParseSetupFileNameOf(const std::u16string& modulePath, std::string& option, std::string& installSource) {
  // Every early return, here and below, leaves option and installSource as the caller passed them.
  if (modulePath.empty() || modulePath.size() > kMaxPath) return;
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
  // name.
  std::u16string name = modulePath.substr(modulePath.find_last_of(u'/') + 1);
  if (const std::size_t dot = name.find_last_of(u'.'); dot != std::u16string::npos) name.resize(dot);
  for (char16_t& unit : name) unit = LowerUnit(unit);
  std::string narrow;
  WideToOem(name, narrow);

  std::vector<std::string> pieces;
  if (SplitString(pieces, narrow, "_") < 2) return;
  bool seenNumber = false;
  std::string optionText, sourceText;
  // Piece 0 is the program's name and is skipped. Pieces before the first number form the option,
  // later ones the source, and further numbers are dropped: "setup_a_b_1_c_2_d" gives "a_b" and
  // "c_d".
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (IsInteger(pieces[i])) {
      seenNumber = true;
      continue;
    }
    std::string& target = seenNumber ? sourceText : optionText;
    // Splitting removed the underscores, so they are put back between joined pieces; a doubled one
    // comes back single.
    if (!target.empty()) target += '_';
    target += pieces[i];
  }
  if (!seenNumber) return;
  // Either text may be empty: "setup_1234" assigns "" to both.
  option = optionText;
  installSource = sourceText;
}

void ParseSetupFileName(std::string& option, std::string& installSource) {
  ParseSetupFileNameOf(platform::Utf8ToUtf16(platform::ModuleFilePath()), option, installSource);
}
