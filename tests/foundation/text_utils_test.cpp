/*
 * Checks the libutilosm text helpers, mainly with tables that put ordinary input next to null,
 * empty, cut-short and out-of-range input, since those outcomes are fixed as well. The in-place
 * helpers get a fresh buffer for each case because they change it. The only state beyond a single
 * test is the process locale, which the CRT test switches and restores. The last test repeats
 * calls to functions that share their names with the program's own, to keep the results of both
 * the same.
 */
#include "foundation/libutilosm/text_utils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace libutilosm;

TEST(TextUtils, Base64Decode) {
  // Decoding ends at the first character outside the alphabet, be it a line break, a blank or an
  // equals sign, and returns what is complete by then. "YW" carries 12 bits, enough for one byte
  // with 4 bits dropped; "Y" carries only 6 and gives nothing.
  const struct {
    std::string in, out;
  } cases[] = {
      {"YWJj", "abc"},
      {"YWI=", "ab"},
      {"YW", "a"},
      {"Y", ""},
      {"", ""},
      {"YWJj\nZGVm", "abc"},
      {"YWJjZGVm", "abcdef"},
      {"YWJ=ZGVm", "ab"},
      {"AP8=", std::string("\0\xff", 2)},
      {"+/+/", "\xfb\xff\xbf"},
      {"YW Jj", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.in), c.out) << c.in;
  // The length is given because the data begins with a NUL.
  const std::string bytes("\x00\x01\xfe\xff hello", 10);
  EXPECT_EQ(Base64Decode(Base64Encode(bytes.data(), bytes.size())), bytes);
  EXPECT_TRUE(IsBase64Char('+'));
  EXPECT_TRUE(IsBase64Char('z'));
  EXPECT_FALSE(IsBase64Char('='));
  // Where char is signed this is a negative number, so it must not be used as a table index as it
  // stands.
  EXPECT_FALSE(IsBase64Char('\xc3'));
}

TEST(TextUtils, Utf8Validation) {
  // The bad cases are each wrong for one reason. C0 AF, for example, has the right shape but
  // spells 2F in two bytes where one is enough, and ED A0 80 spells a surrogate.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9", true},           // U+00E9
      {"\xe2\x82\xac", true},       // U+20AC
      {"\xf0\x9f\x98\x80", true},   // U+1F600
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong
      {"\xf0\x80\x80\xaf", false},  // overlong
      {"\xed\xa0\x80", false},      // U+D800
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe2\x82", false},          // cut short
      {"\x80", false},              // lone continuation
      {"\xff", false},
      {"a\xc3", false},
      {"\xc3\x28", false},  // bad continuation
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
  // The literal is split so that the b is not read as a further hex digit. One bad sequence
  // rejects the whole text; the good letters around it are not returned.
  EXPECT_EQ(Utf8ToWide("a\xc0\xaf"
                       "b"),
            u"");
  EXPECT_EQ(Utf8ToWide("\xe2\x82\xac"), u"\u20ac");
  EXPECT_EQ(Utf8ToWide("\xf0\x9f\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf8ToAnsi("\xc0\xaf"), "");
  EXPECT_EQ(Utf8ToAnsi("\xc3\xa9"), "\xc3\xa9");
}

TEST(TextUtils, CrtConversions) {
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  // Copied at once, because the next setlocale call may overwrite the string that the pointer
  // refers to.
  const std::string saved = old ? old : "C";
  // If this locale is not available the call changes nothing, so leaving the test here needs no
  // restoring.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(NarrowToWideCrt("h\xc3\xa9llo\xf0\x9f\x98\x80"), u"h\u00e9llo\U0001F600");
  // The locale conversions stop at the first NUL, even though the string knows its full length.
  EXPECT_EQ(NarrowToWideCrt(std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(WideToNarrowCrt(u"h\u00e9\u4e2d\U0001F600"), "h\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
  EXPECT_EQ(WideToNarrowCrt(std::u16string(u"ab\0cd", 5)), "ab");
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(TextUtils, BuffersInPlace) {
  const struct {
    const char* in;
    const char* out;
  } trims[] = {{" \t\r\n\x1f"
                "a b \x1f\n",
                "a b"},
               {"", ""},
               {"   ", ""},
               {"x", "x"}};
  for (const auto& c : trims) {
    char buffer[32];
    // The helpers write into their argument, so each literal is copied to a buffer that may be
    // changed.
    std::strcpy(buffer, c.in);
    TrimBufferInPlace(buffer);
    EXPECT_STREQ(buffer, c.out);
  }
  char mixed[] =
      "aZ\xc3"
      "b\xe9"
      "cD";
  UpperBufferInPlace(mixed);
  EXPECT_STREQ(mixed,
               "AZ\xc3"
               "b\xe9"
               "cD");  // the byte after a lead byte stays
  LowerBufferInPlace(mixed);
  EXPECT_STREQ(mixed,
               "az\xc3"
               "b\xe9"
               "cd");

  // A lead byte right before the terminator must not carry the walk past it.
  char guarded[8] = {'a', '\xc3', '\0', 'x', 'y', '\0', 0, 0};
  UpperBufferInPlace(guarded);
  // Compared over six bytes, since a string comparison would stop at the NUL and miss a change to
  // the x and y behind it.
  EXPECT_EQ(std::string(guarded, 6), std::string("A\xc3\0xy\0", 6));
  LowerBufferInPlace(guarded);
  EXPECT_EQ(std::string(guarded, 6), std::string("a\xc3\0xy\0", 6));

  // A count at or beyond the length empties the text, and zero or a negative count leaves it
  // alone.
  const struct {
    int count;
    const char* out;
  } erases[] = {{0, "abcdef"}, {2, "cdef"}, {6, ""}, {99, ""}, {-3, "abcdef"}};
  for (const auto& c : erases) {
    char buffer[8] = "abcdef";
    EraseFrontInPlace(buffer, c.count);
    EXPECT_STREQ(buffer, c.out) << c.count;
  }
  TrimBufferInPlace(nullptr);
  UpperBufferInPlace(nullptr);
  EraseFrontInPlace(nullptr, 3);
  EXPECT_EQ(ToUpperAscii('q'), 'Q');
  EXPECT_EQ(ToLowerAscii('Q'), 'q');
  // Only ASCII letters change, whatever the locale says about this byte.
  EXPECT_EQ(ToUpperAscii('\xe9'), '\xe9');
}

TEST(TextUtils, HexBlocks) {
  // Two digits for each of three bytes, and the terminator.
  char hex[7];
  const unsigned char bytes[] = {0x00, 0xAB, 0x1F};
  BytesToHexUpper(bytes, hex, 3);
  EXPECT_STREQ(hex, "00AB1F");
  // A null source yields an empty string, so the digits of the previous call do not remain.
  BytesToHexUpper(nullptr, hex, 3);
  EXPECT_STREQ(hex, "");

  // The second column fills from the left, the third from the right: "abc" in two bytes is AB C0
  // or 0A BC. With too many digits, as in "123456", both take the leading ones. In a single byte
  // the plain form reads just one digit, into the low half, so "7f" gives 07 there.
  const struct {
    const char* hex;
    int length;
    std::vector<unsigned char> plain, right;
  } cases[] = {
      {"0aBc", 2, {0x0A, 0xBC}, {0x0A, 0xBC}},
      {"abc", 2, {0xAB, 0xC0}, {0x0A, 0xBC}},
      {"1", 2, {0x10, 0x00}, {0x00, 0x01}},
      {"f", 1, {0x0F}, {0x0F}},
      {"7f", 1, {0x07}, {0x7F}},
      {"123456", 2, {0x12, 0x34}, {0x12, 0x34}},
      {"", 2, {0x00, 0x00}, {0x00, 0x00}},
      {nullptr, 3, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    // Filled with EE beforehand, so a byte that was not written shows up; even null input has to
    // set every byte to zero.
    std::vector<unsigned char> out(static_cast<std::size_t>(c.length), 0xEE);
    HexToBytes(c.hex, out.data(), c.length);
    EXPECT_EQ(out, c.plain) << (c.hex ? c.hex : "null");
    std::fill(out.begin(), out.end(), 0xEE);
    HexToBytesRightAligned(c.hex, out.data(), c.length);
    EXPECT_EQ(out, c.right) << (c.hex ? c.hex : "null");
  }

  const char memory[] = {'x', 'a', 'b', '\0', 'a', 'b', 'c'};
  // The NUL at index 3 does not end the search, and the "ab" at index 1 is no full match.
  EXPECT_EQ(FindInMemory(memory, "abc", sizeof memory), 4);
  EXPECT_EQ(FindInMemory(memory, "ab", sizeof memory), 1);
  EXPECT_EQ(FindInMemory(memory, "bcd", sizeof memory), -1);  // would end past the memory
  // The match at index 4 needs 7 bytes, but only 6 may be read.
  EXPECT_EQ(FindInMemory(memory, "abc", 6), -1);
  EXPECT_EQ(FindInMemory(memory, "", sizeof memory), 0);
  EXPECT_EQ(FindInMemory(nullptr, "a", 4), -1);
}

TEST(TextUtils, NarrowStrings) {
  // The two trims work on the same string in turn, so the second starts from the result of the
  // first.
  std::string text = " \t a b \n";
  EXPECT_EQ(TrimLeft(text), "a b \n");
  EXPECT_EQ(TrimRight(text), "a b");
  EXPECT_EQ(Trimmed("  x  "), "x");
  text = "\n\n";
  EXPECT_EQ(Trim(text), "");

  EXPECT_TRUE(StartsWith("abc", "ab"));
  EXPECT_TRUE(StartsWith("abc", ""));
  EXPECT_FALSE(StartsWith("ab", "abc"));
  EXPECT_TRUE(EndsWith("abc", "bc"));
  EXPECT_FALSE(EndsWith("abc", "Bc"));
  EXPECT_FALSE(EndsWith("c", "abc"));

  // A negative count has the length added until it is no longer negative, then selects from the
  // opposite end: for six letters -7 becomes -1 and then 5, so LeftPart gives the last five. For
  // an empty text adding 0 would never end, so that case has to be settled beforehand.
  const struct {
    const char* text;
    int count;
    const char *left, *right;
  } parts[] = {
      {"abcdef", 2, "ab", "ef"},
      {"abcdef", 10, "abcdef", "abcdef"},
      {"abcdef", 0, "", ""},
      {"abcdef", -1, "bcdef", "abcde"},
      {"abcdef", -6, "", ""},
      {"abcdef", -7, "bcdef", "abcde"},
      {"", -3, "", ""},
      {"", 3, "", ""},
      {"abc", -2147483647 - 1, "c", "a"},  // -2^31 + 3k first reaches 1
  };
  for (const auto& c : parts) {
    EXPECT_EQ(LeftPart(c.text, c.count), c.left) << c.text << " " << c.count;
    EXPECT_EQ(RightPart(c.text, c.count), c.right) << c.text << " " << c.count;
  }

  text = "MiXed 1";
  ToUpperInPlace(text);
  EXPECT_EQ(text, "MIXED 1");
  ToLowerInPlace(text);
  EXPECT_EQ(text, "mixed 1");
  EXPECT_EQ(CompareNoCase("Abc", "aBC"), 0);
  // When one text is the beginning of the other, the shorter one sorts first.
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_GT(CompareNoCase(std::string("b"), std::string("A")), 0);
  // A null sorts below a text and is not dereferenced.
  EXPECT_GT(CompareNoCase("a", nullptr), 0);
}

TEST(TextUtils, UuidsAreRandomVersionFour) {
  // The third group must begin with the version, 4. The fourth begins with 8, 9, a or b, since its
  // top two bits are fixed at 10 and the other two are random.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string uuid = NewUuidString();
    EXPECT_TRUE(std::regex_match(uuid, shape)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 50u);
}

// The using directive makes these plain names refer to the library's functions.
TEST(TextUtils, NamesakesAgreeWithTheProgramsOwn) {
  EXPECT_EQ(UrlEncode("a b&c~"), "a+b%26c~");
  EXPECT_EQ(UrlDecode("a+b%26c"), "a b&c");
  EXPECT_EQ(WideToUtf8(u"\u00e9"), "\xc3\xa9");
  EXPECT_EQ(AnsiToWideCounted(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(HexDigit(11), 'B');
  EXPECT_EQ(HexValue('f'), 15);
  EXPECT_EQ(Base64Encode("ab", 2), "YWI=");
}

}  // namespace
