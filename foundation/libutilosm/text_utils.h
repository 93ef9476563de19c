// The library's own text functions: Base64 decoding, UTF-8 validation and conversions, in-place
// work on NUL-terminated buffers, narrow-string helpers, hexadecimal blocks and a random UUID.
// The C-string functions never read or write past the terminator or the lengths they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace libutilosm {

// The same as the program's own text functions of the same names.
std::string Base64Encode(const void* data, std::size_t length);
std::string WideToUtf8(const std::u16string& wide);
std::string WideToAnsi(const std::u16string& wide);
std::u16string AnsiToWideCounted(const std::string& ansi);
std::string AnsiToUtf8(const std::string& ansi);
std::string UrlEncode(const std::string& text);
std::string UrlDecode(const std::string& text);
char HexDigit(int value);
int HexValue(char c);

// Decodes from the start up to the first "=" or the first character outside the alphabet; a
// last group of two or three characters gives one or two bytes, a single one nothing.
std::string Base64Decode(const std::string& text);
bool IsBase64Char(char c);
// Well-formed by RFC 3629: no bad lead byte, cut sequence, overlong form, surrogate or value
// above U+10FFFF.
bool IsValidUtf8(const std::string& text);
// Empty for text that is not valid UTF-8.
std::u16string Utf8ToWide(const std::string& utf8);
std::string Utf8ToAnsi(const std::string& utf8);
// Through the C library's multibyte conversion of the current locale, up to the first NUL; an
// unconvertible sequence ends the text.
std::u16string NarrowToWideCrt(const std::string& text);
std::string WideToNarrowCrt(const std::u16string& text);

// Null buffers are left alone.
void TrimBufferInPlace(char* buffer);  // tab, LF, CR, 31 and blank at both ends
char ToUpperAscii(char c);
char ToLowerAscii(char c);
// ASCII letters only; a byte of 129 to 254 and the byte after it stay as they are.
void UpperBufferInPlace(char* buffer);
void LowerBufferInPlace(char* buffer);
// Removes the first `count` characters (all of them when the text is shorter).
void EraseFrontInPlace(char* buffer, int count);

// `out` holds 2 * length + 1 characters; no bytes give an empty text.
void BytesToHexUpper(const unsigned char* bytes, char* out, int length);
// `length` bytes from 2 * length digits, high digit first (for one byte: the value of one
// digit). Digits missing at the end of the text count as 0; no text gives zero bytes.
void HexToBytes(const char* hex, unsigned char* out, int length);
// The digits aligned to the end of the `length` bytes; missing leading digits count as 0, and
// a longer text gives its first 2 * length digits.
void HexToBytesRightAligned(const char* hex, unsigned char* out, int length);
// The offset of the first whole occurrence of `needle` in the memory, or -1.
std::ptrdiff_t FindInMemory(const void* memory, const char* needle, std::size_t memoryLength);

std::string& TrimLeft(std::string& text);
std::string& TrimRight(std::string& text);
std::string& Trim(std::string& text);
std::string Trimmed(std::string text);
bool StartsWith(const std::string& text, const std::string& part);
bool EndsWith(const std::string& text, const std::string& part);
// A negative count is taken modulo the length: LeftPart(s, -n) is RightPart of the length
// less n, and the reverse.
std::string LeftPart(const std::string& text, int count);
std::string RightPart(const std::string& text, int count);
void ToUpperInPlace(std::string& text);
void ToLowerInPlace(std::string& text);
// Negative, 0 or positive; a null text counts as empty.
int CompareNoCase(const std::string& a, const char* b);
int CompareNoCase(const std::string& a, const std::string& b);

// A random version-4 UUID, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in lower case.
std::string NewUuidString();

}  // namespace libutilosm
