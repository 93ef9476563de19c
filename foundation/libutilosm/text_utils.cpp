/*
 * Text helpers without shared state, in three groups. The first forwards to global functions of
 * the same names, the second edits or fills caller-owned C buffers in place, and the third works
 * on std::string. Malformed input ends or empties a result, or counts as zero, instead of raising
 * an error. The buffer functions change ASCII letters only and step over double-byte characters,
 * while the std::string ones follow the C locale byte by byte.
 */
#include "foundation/libutilosm/text_utils.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cuchar>
#include <random>

#include "foundation/text_convert.h"

namespace libutilosm {
namespace {

// The 6-bit value of a Base64 character, or -1. Base64Decode stops at -1, so padding, blanks and
// line breaks all end the decoding.
int Base64Index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A narrower set than the isspace of Trim: vertical tab and form feed are kept here.
bool IsTrimmedByte(char c) { return c == '\t' || c == '\n' || c == '\r' || c == 31 || c == ' '; }

// The parameter is unsigned because a plain char above 127 may be negative and would miss the
// range.
bool IsLeadByte(unsigned char c) { return c >= 129 && c <= 254; }

// The hex value of a digit, 0 for anything else.
unsigned char Nibble(char c) {
  const int value = HexValue(c);
  return value >= 0 && value < 16 ? static_cast<unsigned char>(value) : 0;
}

// `count` modulo the length, for the negative counts of LeftPart and RightPart.
std::size_t Wrap(int count, std::size_t length) {
  // With length 5, -2 gives 3, -7 also gives 3 and -5 gives 0. The length must not be 0, so the
  // callers return early for an empty text.
  const long long n = static_cast<long long>(length);
  return static_cast<std::size_t>(((count % n) + n) % n);
}

}  // namespace

std::string Base64Encode(const void* data, std::size_t length) {
  // The leading :: selects the global function; without it this wrapper, like the ones below,
  // would call itself forever.
  return ::Base64Encode(data, length);
}
std::string WideToUtf8(const std::u16string& wide) { return ::WideToUtf8(wide); }
std::string WideToAnsi(const std::u16string& wide) { return ::WideToAnsi(wide); }
std::u16string AnsiToWideCounted(const std::string& ansi) { return ::AnsiToWideCounted(ansi); }
std::string AnsiToUtf8(const std::string& ansi) { return ::AnsiToUtf8(ansi); }
std::string UrlEncode(const std::string& text) { return ::UrlEncode(text); }
std::string UrlDecode(const std::string& text) { return ::UrlDecode(text); }
char HexDigit(int value) { return ::HexDigit(value); }
int HexValue(char c) { return ::HexValue(c); }

std::string Base64Decode(const std::string& text) {
  std::string bytes;
  std::uint32_t group = 0;
  int filled = 0;
  for (const char c : text) {
    const int index = Base64Index(c);
    if (index < 0) break;  // "=" included
    group = group << 6 | static_cast<std::uint32_t>(index);
    if (++filled == 4) {
      bytes += static_cast<char>(group >> 16);
      bytes += static_cast<char>(group >> 8 & 0xFF);
      bytes += static_cast<char>(group & 0xFF);
      group = 0;
      filled = 0;
    }
  }
  if (filled >= 2) {
    // Shifts a short group to where a full one would stand. "TQ" gives 19 * 64 + 16 = 1232, and
    // after 12 more bits the top byte is 77, "M".
    group <<= 6 * (4 - filled);
    bytes += static_cast<char>(group >> 16);
    if (filled == 3) bytes += static_cast<char>(group >> 8 & 0xFF);
  }
  return bytes;
}

bool IsBase64Char(char c) { return Base64Index(c) >= 0; }

bool IsValidUtf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    std::size_t length;
    std::uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, cp = b & 0x07;
    } else {
      return false;  // continuation byte, 0xC0/0xC1 (always overlong) or beyond 0xF4
    }
    // Has to come before the continuation bytes are read, or a sequence cut off at the end would
    // be read past the text.
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (s[i + k] & 0x3F);
    }
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // The minimum for the length rejects overlong forms: E0 80 80 decodes to 0, below 0x800. ED A0
    // 80 decodes to 0xD800 and fails as a surrogate.
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::u16string Utf8ToWide(const std::string& utf8) {
  // Validation comes first because the conversion is the unchecked one. An empty result therefore
  // means either empty or invalid input.
  return IsValidUtf8(utf8) ? Utf8ToWideUnchecked(utf8) : std::u16string();
}

std::string Utf8ToAnsi(const std::string& utf8) { return WideToAnsi(Utf8ToWide(utf8)); }

std::u16string NarrowToWideCrt(const std::string& text) {
  std::u16string wide;
  std::mbstate_t state{};
  const char* at = text.c_str();
  const char* end = at + std::strlen(at);
  while (true) {
    char16_t unit = 0;
    const auto left = static_cast<std::size_t>(end - at);
    const std::size_t used = std::mbrtoc16(&unit, at, left, &state);
    // Tested before the end of the input, because this half consumes no bytes and can still be due
    // when none are left.
    if (used == static_cast<std::size_t>(-3)) {  // the second half of a surrogate pair
      wide += unit;
      continue;
    }
    // The error results -1 and -2 are huge as size_t, so "used > left" catches them along with the
    // ordinary end.
    if (left == 0 || used == 0 || used > left) break;
    wide += unit;
    at += used;
  }
  return wide;
}

std::string WideToNarrowCrt(const std::u16string& text) {
  std::string narrow;
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (const char16_t unit : text) {
    if (unit == 0) break;
    const std::size_t used = std::c16rtomb(bytes, unit, &state);
    if (used == static_cast<std::size_t>(-1)) break;
    // The first half of a surrogate pair can yield 0 bytes; the state holds it until the second
    // half completes the character.
    narrow.append(bytes, used);
  }
  return narrow;
}

void TrimBufferInPlace(char* buffer) {
  if (!buffer) return;
  std::size_t length = std::strlen(buffer);
  std::size_t start = 0;
  while (start < length && IsTrimmedByte(buffer[start])) ++start;
  while (length > start && IsTrimmedByte(buffer[length - 1])) --length;
  // The ranges may overlap, hence memmove. For an all-blank text start equals length, nothing
  // moves and the buffer becomes empty.
  std::memmove(buffer, buffer + start, length - start);
  buffer[length - start] = '\0';
}

char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

namespace {

// Maps every single-byte character; a double-byte one (lead byte and the byte after it) stays.
void MapBufferInPlace(char* buffer, char (*map)(char)) {
  if (!buffer) return;
  for (char* p = buffer; *p; ++p) {
    if (IsLeadByte(static_cast<unsigned char>(*p))) {
      if (!p[1]) break;  // a lead byte right before the terminator: never step past it
      ++p;
      continue;
    }
    *p = map(*p);
  }
}

}  // namespace

// The bytes 0x81 "a" "a" become 0x81 "a" "A": the first letter belongs to the double-byte
// character.
void UpperBufferInPlace(char* buffer) { MapBufferInPlace(buffer, ToUpperAscii); }
void LowerBufferInPlace(char* buffer) { MapBufferInPlace(buffer, ToLowerAscii); }

void EraseFrontInPlace(char* buffer, int count) {
  if (!buffer || count <= 0) return;
  const std::size_t length = std::strlen(buffer);
  const std::size_t cut = std::min(static_cast<std::size_t>(count), length);
  // The extra 1 carries the terminator along, so cutting the whole text leaves an empty one.
  std::memmove(buffer, buffer + cut, length - cut + 1);
}

void BytesToHexUpper(const unsigned char* bytes, char* out, int length) {
  if (!out) return;
  // Even without input, `out` needs room for the terminator.
  if (!bytes || length <= 0) {
    out[0] = '\0';
    return;
  }
  for (int i = 0; i < length; ++i) {
    out[2 * i] = HexDigit(bytes[i] >> 4);
    out[2 * i + 1] = HexDigit(bytes[i] & 0x0F);
  }
  out[2 * length] = '\0';
}

void HexToBytes(const char* hex, unsigned char* out, int length) {
  if (!out || length <= 0) return;
  std::memset(out, 0, static_cast<std::size_t>(length));
  if (!hex) return;
  const std::size_t digits = std::strlen(hex);
  // One byte takes one digit only: "25" gives 2, not 0x25.
  if (length == 1) {
    out[0] = digits ? Nibble(hex[0]) : 0;
    return;
  }
  for (int i = 0; i < length; ++i) {
    // "123" into two bytes gives 0x12 0x30. A character that is not a digit counts as 0 and still
    // takes its place.
    const std::size_t at = 2 * static_cast<std::size_t>(i);
    const unsigned char high = at < digits ? Nibble(hex[at]) : 0;
    const unsigned char low = at + 1 < digits ? Nibble(hex[at + 1]) : 0;
    out[i] = static_cast<unsigned char>(high << 4 | low);
  }
}

void HexToBytesRightAligned(const char* hex, unsigned char* out, int length) {
  if (!out || length <= 0) return;
  std::memset(out, 0, static_cast<std::size_t>(length));
  if (!hex) return;
  const std::size_t room = 2 * static_cast<std::size_t>(length);
  const std::size_t digits = std::min(std::strlen(hex), room);
  // Digit k of the text lands at nibble (room - digits + k) of the output.
  for (std::size_t k = 0; k < digits; ++k) {
    // "123" into two bytes has room 4 and fills nibbles 1 to 3, giving 0x01 0x23. The bytes must
    // be zeroed beforehand, as the digits are OR-ed in.
    const std::size_t nibble = room - digits + k;
    const unsigned char value = Nibble(hex[k]);
    out[nibble / 2] |= nibble % 2 ? value : static_cast<unsigned char>(value << 4);
  }
}

std::ptrdiff_t FindInMemory(const void* memory, const char* needle, std::size_t memoryLength) {
  if (!memory || !needle) return -1;
  const std::size_t size = std::strlen(needle);
  if (size > memoryLength) return -1;
  const auto* begin = static_cast<const char*>(memory);
  const auto* end = begin + memoryLength;
  const auto* found = std::search(begin, end, needle, needle + size);
  // std::search returns the end when nothing matches. An empty needle matches at offset 0, even in
  // empty memory, where begin and end coincide.
  return found == end && size > 0 ? -1 : found - begin;
}

std::string& TrimLeft(std::string& text) {
  const auto first =
      std::find_if(text.begin(), text.end(), [](unsigned char c) { return !std::isspace(c); });
  text.erase(text.begin(), first);
  return text;
}

std::string& TrimRight(std::string& text) {
  const auto last =
      std::find_if(text.rbegin(), text.rend(), [](unsigned char c) { return !std::isspace(c); });
  // base() points just past the last character kept; for an all-space text it is the beginning, so
  // everything goes.
  text.erase(last.base(), text.end());
  return text;
}

std::string& Trim(std::string& text) { return TrimLeft(TrimRight(text)); }

// Works on its own copy, so the caller's text stays unchanged.
std::string Trimmed(std::string text) { return Trim(text); }

bool StartsWith(const std::string& text, const std::string& part) {
  return part.size() <= text.size() && text.compare(0, part.size(), part) == 0;
}

bool EndsWith(const std::string& text, const std::string& part) {
  // The size test keeps the subtraction below from wrapping around.
  return part.size() <= text.size() &&
         text.compare(text.size() - part.size(), part.size(), part) == 0;
}

std::string LeftPart(const std::string& text, int count) {
  if (count == 0 || text.empty()) return {};
  // LeftPart("abcde", -2) becomes RightPart("abcde", 3), "cde". The wrapped count is never
  // negative, so the two functions hand over at most once; a multiple of the length gives an empty
  // text.
  if (count < 0) return RightPart(text, static_cast<int>(Wrap(count, text.size())));
  return text.substr(0, static_cast<std::size_t>(count));
}

std::string RightPart(const std::string& text, int count) {
  if (count == 0 || text.empty()) return {};
  if (count < 0) return LeftPart(text, static_cast<int>(Wrap(count, text.size())));
  const std::size_t n = std::min(static_cast<std::size_t>(count), text.size());
  return text.substr(text.size() - n);
}

void ToUpperInPlace(std::string& text) {
  // The cast matters: toupper is undefined for negative values other than EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void ToLowerInPlace(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

int CompareNoCase(const std::string& a, const char* b) {
  return CompareNoCase(a, std::string(b ? b : ""));
}

int CompareNoCase(const std::string& a, const std::string& b) {
  std::string left = a;
  std::string right = b;
  ToLowerInPlace(left);
  ToLowerInPlace(right);
  const int order = left.compare(right);
  // Reduces the comparison to exactly -1, 0 or 1.
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::string NewUuidString() {
  std::random_device source;  // the system's cryptographic random source
  std::seed_seq seed{source(), source(), source(), source(),
                     source(), source(), source(), source()};
  std::mt19937 generator(seed);
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; i += 4) {
    const std::uint32_t word = generator();
    std::memcpy(bytes + i, &word, 4);
  }
  // Keeps the low four bits and sets the high digit: 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  // The top two bits become 10, so this digit is 8, 9, a or b: 0xFF becomes 0xBF.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 digits, 4 hyphens and the terminator.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace libutilosm
