/*
 * Pins the results of the text helpers (code page and UTF-8 conversion, base64, URL encoding,
 * replacing, splitting, number formatting and setup file names) with fixed pairs of input and
 * output. No state is shared between the tests. Several helpers come in near twins that differ in
 * one rule, such as stopping at a NUL or going by the length, or keeping or dropping empty pieces,
 * and the cases are chosen to show that difference.
 */
#include "foundation/text_convert.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TextConvert, CodePagesAreUtf8WithQuestionMarkForUnencodable) {
  EXPECT_EQ(WideToAnsi(u"caf\u00e9"), "caf\xC3\xA9");
  // The length is passed to the constructor because the literal alone would end at its inner NUL.
  EXPECT_EQ(WideToAnsi(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));  // counted
  EXPECT_EQ(WStringToString(std::u16string(u"a\0b", 3)), "a");                // up to NUL
  // A surrogate without its partner has no encoding and becomes a question mark. In the other
  // direction, a bad byte becomes U+FFFD.
  EXPECT_EQ(WideToAnsi(u"x\xD800y"), "x?y");                                  // lone surrogate
  std::string oem;
  WideToOem(u"\u20ac", oem);
  EXPECT_EQ(oem, "\xE2\x82\xAC");
  // A null text empties the output, which still held the euro sign.
  WideToOemBuffer(nullptr, oem);
  EXPECT_EQ(oem, "");

  EXPECT_EQ(StringToWString(std::string("a\0b", 3)), u"a");
  EXPECT_EQ(AnsiToWideCounted(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  std::u16string wide;
  AnsiToWide(wide, "\xE2\x82\xAC");
  EXPECT_EQ(wide, u"\u20ac");
  EXPECT_EQ(StringToWString("bad\xFF"), u"bad\uFFFD");
}

TEST(TextConvert, Utf8EncoderAndDecoder) {
  EXPECT_EQ(WideToUtf8(u"\u00e9"), "\xC3\xA9");
  EXPECT_EQ(WideToUtf8(u"\u20ac"), "\xE2\x82\xAC");
  // A surrogate pair is one character: four bytes of valid UTF-8.
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWideUnchecked("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf8ToWideUnchecked("\xC3"), u"\uFFFD");  // cut short
  EXPECT_EQ(Utf8ToAnsi("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(AnsiToUtf8(std::string("a\0\xC3\xA9", 4)), std::string("a\0\xC3\xA9", 4));
}

TEST(TextConvert, Base64) {
  // The lengths cover each kind of padding. "f" is 01100110, split into 011001 (25, Z) and 10
  // filled up to 100000 (32, g), then two equals signs complete the group of four.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"}};
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.in, std::strlen(c.in)), c.out) << c.in;
}

TEST(TextConvert, UrlEncodingAndHex) {
  EXPECT_EQ(UrlEncode("a b&c~"), "a+b%26c~");
  // The byte E9 is escaped as it stands, with no conversion to UTF-8 first.
  EXPECT_EQ(UrlEncode("\xE9-_.Z9/"), "%E9-_.Z9%2F");
  EXPECT_EQ(UrlDecode("a+b%26c%e9"), "a b&c\xE9");
  // An escape that is cut short or has bad digits is copied unchanged, and decoding goes on after
  // it: in "%zz%41" the second escape still gives A.
  EXPECT_EQ(UrlDecode("100%"), "100%");
  EXPECT_EQ(UrlDecode("%4"), "%4");
  EXPECT_EQ(UrlDecode("%zz%41"), "%zzA");
  EXPECT_EQ(HexDigit(0), '0');
  EXPECT_EQ(HexDigit(15), 'F');
  EXPECT_EQ(HexValue('a'), 10);
  // Letters past F go on counting, 10 + 25 = 35 for Z, so a result that is not negative does not
  // prove a hex digit.
  EXPECT_EQ(HexValue('Z'), 35);
  EXPECT_EQ(HexValue('%'), -1);
  // The new part goes in front of the existing query, joined with an ampersand.
  EXPECT_EQ(InsertUrlQuery("http://h/p?a=1", "b=2"), "http://h/p?b=2&a=1");
  EXPECT_EQ(InsertUrlQuery("http://h/p", "b=2"), "http://h/p?b=2");
}

TEST(TextConvert, Replacing) {
  std::string text = "aaa";
  // The search goes on behind the inserted text. Starting again at the match would find the new
  // "a" each time and never end.
  EXPECT_EQ(ReplaceAll(text, "a", "aa"), "aaaaaa");
  EXPECT_EQ(text, "aaaaaa");
  text = "abc";
  EXPECT_EQ(ReplaceAll(text, "", "x"), "abc");  // an empty old text changes nothing
  std::u16string wide = u"x.y.z";
  EXPECT_EQ(ReplaceAllW(wide, u".", u"/"), u"x/y/z");
  EXPECT_EQ(ReplaceAllW(wide, u"", u"/"), u"x/y/z");

  EXPECT_EQ(ReplaceAllC("aaa", "a", "aa"), "aaaaaa");
  // Three replacements: aaaa, aaa, aa, a.
  EXPECT_EQ(ReplaceAllC("aaaa", "aa", "a"), "a");  // resumes at the match: "aa" joins again
  EXPECT_EQ(ReplaceAllC("xabcabc", "abc", ""), "x");
  EXPECT_EQ(ReplaceAllC("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAllC(nullptr, "a", "b"), "");
}

TEST(TextConvert, Splitting) {
  std::vector<std::string> pieces = {"kept"};
  // Pieces are appended to what the list holds, empty ones are dropped, and the result counts only
  // the new ones.
  EXPECT_EQ(SplitString(pieces, "a:b::c:", ":"), 3);
  EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "a", "b", "c"}));
  EXPECT_EQ(SplitString(pieces, "", ":"), 0);
  EXPECT_EQ(SplitString(pieces, "a", ""), 0);
  std::vector<std::u16string> wide;
  // Each character of the last argument is a separator by itself, unlike in SplitWString, where
  // the whole string is one.
  EXPECT_EQ(SplitStringW(wide, u";a, b", u",; "), 2);
  EXPECT_EQ(wide, (std::vector<std::u16string>{u"a", u"b"}));

  // Here empty pieces in front and in the middle are kept, so positions stay meaningful; only the
  // one after a final separator is left out.
  EXPECT_EQ(SplitWString(u"a,,b", u","), (std::vector<std::u16string>{u"a", u"", u"b"}));
  EXPECT_EQ(SplitWString(u"a,", u","), (std::vector<std::u16string>{u"a"}));
  EXPECT_EQ(SplitWString(u",a", u","), (std::vector<std::u16string>{u"", u"a"}));
  EXPECT_EQ(SplitWString(u"a::b", u"::"), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_TRUE(SplitWString(u"", u",").empty());
  EXPECT_TRUE(SplitWString(u"a", u"").empty());
}

TEST(TextConvert, Numbers) {
  // Written as a difference because 2147483648 does not fit an int, so its negative cannot be
  // written directly.
  EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
  char buffer[32];
  // A size moves up a unit only when it exceeds the limit: 1048576 is still shown in KB and one
  // byte more is shown in MB.
  EXPECT_STREQ(FormatByteSize(1048576, buffer, sizeof buffer), "1024.00KB");
  EXPECT_STREQ(FormatByteSize(1048577, buffer, sizeof buffer), "1.00MB");
  EXPECT_STREQ(FormatByteSize(1024, buffer, sizeof buffer), "1024Byte");
  EXPECT_STREQ(FormatByteSize(1536, buffer, sizeof buffer), "1.50KB");
  EXPECT_STREQ(FormatByteSize(1048577, buffer, 4), "1.0");  // cut to the buffer

  // Blanks at either end are allowed, and the value must fit a 32-bit int: 2147483648 is one too
  // many.
  for (const char* yes : {"42", "-7", "12  ", "  +3", "2147483647", "-2147483648"})
    EXPECT_TRUE(IsInteger(yes)) << yes;
  for (const char* no : {"12a", "0x10", "", "  ", "-", "99999999999", "2147483648", "1 2"})
    EXPECT_FALSE(IsInteger(no)) << no;
}

TEST(TextConvert, SetupFileName) {
  struct Case {
    const char16_t* path;
    const char* option;
    const char* source;
  };
  // The name is split at underscores and its first piece dropped. The number then divides the
  // rest: in pelmor12setup_official_1234_google_ads, "official" is the option and "google_ads" the
  // source. Both are lower-cased, and empty pieces do not count.
  const Case cases[] = {
      {u"/tmp/pelmor12setup_official_1234_google_ads.exe", "official", "google_ads"},
      {u"/tmp/Setup_77_Web", "", "web"},
      {u"/x/PELMOR12SETUP_A_B_5_C", "a_b", "c"},
      {u"/x/setup__official__9__", "official", ""},
      {u"/tmp/pelmor12setup_official.exe", "old-option", "old-source"},  // no number
      {u"/tmp/pelmor12setup.exe", "old-option", "old-source"},           // one piece
      {u"/tmp/a.b_1_c.exe", "", "c"},  // only the last dot starts the extension
  };
  for (const Case& c : cases) {
    // A name without a number leaves both strings as they were. A number with nothing on one side
    // sets that side to empty.
    std::string option = "old-option", source = "old-source";
    ParseSetupFileNameOf(c.path, option, source);
    EXPECT_EQ(option, c.option) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    EXPECT_EQ(source, c.source);
  }
  std::string option = "o", source = "s";
  ParseSetupFileName(option, source);  // this test program's name carries no number piece
  EXPECT_EQ(option, "o");
}

}  // namespace
