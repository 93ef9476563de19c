// Text between the system's string kinds and its encodings. Wide text is UTF-16. The "ANSI"
// and "OEM" code pages are both UTF-8 here; a character that cannot be encoded (a lone
// surrogate) becomes "?", and bytes that are not UTF-8 become U+FFFD in wide text.
// "Up to NUL" functions stop at the first NUL; "counted" ones keep embedded NULs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Code-page conversions.
void AnsiToWide(std::u16string& wide, std::string ansi);          // up to NUL
std::u16string StringToWString(const std::string& ansi);          // up to NUL
std::u16string AnsiToWideCounted(const std::string& ansi);        // counted
void WideToOem(std::u16string wide, std::string& oem);            // up to NUL
void WideToOemBuffer(const char16_t* wide, std::string& oem);     // up to NUL; null gives ""
std::string WStringToString(const std::u16string& wide);          // OEM, up to NUL
std::string WideToAnsi(const std::u16string& wide);               // counted

// UTF-8.
std::string WideToUtf8(const std::u16string& wide);
std::u16string Utf8ToWideUnchecked(const std::string& utf8);
std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

// Encodings.
std::string Base64Encode(const void* data, std::size_t length);  // RFC 4648, "=" padding
// Letters, digits and "-_.~" stay; a space becomes "+"; every other byte "%XX".
std::string UrlEncode(const std::string& text);
// "+" becomes a space and "%XX" its byte; a "%" not followed by two hexadecimal digits stays.
std::string UrlDecode(const std::string& text);
char HexDigit(int value);  // 0-15 -> "0"-"9", "A"-"F"
// 0-9 for digits, 10-35 for the letters of either case, -1 for anything else.
int HexValue(char c);
// Puts `query` in front of the URL's own parameters: "u?a=1" + "b=2" -> "u?b=2&a=1".
std::string InsertUrlQuery(const std::string& url, const std::string& query);

// Replacing. Every occurrence, left to right; inserted text is never searched again. An empty
// old text leaves the text as it is. Returns a copy of the changed text.
std::u16string ReplaceAllW(std::u16string& text, const std::u16string& from, const std::u16string& to);
std::string ReplaceAll(std::string& text, const std::string& from, const std::string& to);
// After each replacement the search resumes at the match + size(to) - size(from) + 1 (never
// before the start). Null texts count as empty.
std::string ReplaceAllC(const char* text, const char* from, const char* to);

// Splitting at any of the delimiter characters, empty pieces dropped; appends the pieces and
// returns their count (0 for an empty text or delimiter set).
int SplitString(std::vector<std::string>& pieces, const std::string& text, const std::string& delimiters);
int SplitStringW(std::vector<std::u16string>& pieces, const std::u16string& text,
                 const std::u16string& delimiters);
// Splitting at the whole delimiter: inner empty pieces stay, a trailing delimiter adds none;
// an empty text or delimiter gives no pieces.
std::vector<std::u16string> SplitWString(const std::u16string& text, const std::u16string& delimiter);

// Numbers.
std::string IntToString(std::int32_t value);
// "%.2fMB" above 1,048,576 bytes, "%.2fKB" above 1,024, else "%dByte"; zero-fills the buffer
// first and returns it. The text is cut to fit the buffer.
char* FormatByteSize(std::uint32_t bytes, char* buffer, std::size_t size);
// A signed 32-bit decimal with optional leading blanks and sign and only blanks after it.
bool IsInteger(const std::string& text);

// Reads the option and the install source from the setup's own file name
// ("pelmor12setup_official_1234_google_ads" -> "official", "google_ads"). Assigns both only
// when the name holds a number piece.
void ParseSetupFileName(std::string& option, std::string& installSource);
// The same rule applied to a given file name or path.
void ParseSetupFileNameOf(const std::u16string& modulePath, std::string& option, std::string& installSource);
