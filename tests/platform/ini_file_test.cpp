/*
 * Checks reading numbers and strings from INI files by section and key. Each case writes real
 * bytes to a file in a temporary home and reads them back by path, which brings line ends and
 * encodings into the test as well.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "platform/utf.h"
#include "tests/support/temp_home.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  // The same test.ini is rewritten on each call, so a reader that kept earlier content for a path
  // would fail the loop over the integer cases.
  std::u16string Write(const std::string& bytes) {
    testsupport::WriteFileBytes(home_.root() / "test.ini", bytes);
    return platform::Utf8ToUtf16((home_.root() / "test.ini").string());
  }
  testsupport::TempHome home_;
};

TEST_F(IniFileTest, IntegerRules) {
  struct Case {
    const char* value;
    int expected;  // with the default 7
  };
  // The number at the start counts and the rest is dropped: "12abc" gives 12, and "0x10" stops at
  // the x and gives 0. Without digits, or outside the 32-bit range, the default 7 comes back;
  // 2147483648 is not clamped to the largest int.
  const Case cases[] = {
      {"1", 1},      {"  42  ", 42}, {"-1", -1},    {"+5", 5},      {"12abc", 12},
      {"abc", 7},    {"", 7},        {"0x10", 0},   {"2147483647", 2147483647},
      {"-2147483648", -2147483648},  {"2147483648", 7},             {"99999999999999999999", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::u16string path = Write(std::string("[root]\nkey=") + c.value + "\n");
    EXPECT_EQ(platform::ReadIniInt(path, u"root", u"key", 7), c.expected);
  }
}

// Names match without regard to case or surrounding blanks, so "[ Root ]" answers for root. The
// first match wins, for keys and for sections alike: setup_test_mode is 1, not the later 2, and
// the commented 3 is skipped.
TEST_F(IniFileTest, SectionsKeysAndComments) {
  const std::u16string path = Write(
      "; a comment\r\n"
      "top=9\r\n"
      "[other]\r\n"
      "setup_test_mode=5\r\n"
      "[ Root ]\r\n"
      ";setup_test_mode=3\r\n"
      "  SETUP_TEST_MODE = 1 \r\n"
      "setup_test_mode=2\r\n"
      "noequals\r\n"
      "[root]\r\n"
      "later=4\r\n");
  EXPECT_EQ(platform::ReadIniInt(path, u"root", u"setup_test_mode", 0), 1);
  EXPECT_EQ(platform::ReadIniInt(path, u"other", u"setup_test_mode", 0), 5);
  EXPECT_EQ(platform::ReadIniInt(path, u"root", u"top", 0), 0);      // before any section
  EXPECT_EQ(platform::ReadIniInt(path, u"root", u"later", 0), 0);    // second section of the name
  EXPECT_EQ(platform::ReadIniInt(path, u"missing", u"setup_test_mode", 8), 8);
  EXPECT_EQ(platform::ReadIniInt(path, u"root", u"missing", 8), 8);
  EXPECT_EQ(platform::ReadIniInt(path + u".none", u"root", u"setup_test_mode", 8), 8);
  // A line without an equals sign is no key at all, so the result is nullopt and not an empty
  // string.
  EXPECT_EQ(platform::ReadIniString(path, u"root", u"noequals"), std::nullopt);
}

TEST_F(IniFileTest, ReadsUtf8AndUtf16Files) {
  // The byte order mark must be removed before parsing, or the first line would not be recognised
  // as [root].
  std::u16string path = Write("\xEF\xBB\xBF[root]\nname=caf\xC3\xA9\n");
  EXPECT_EQ(platform::ReadIniString(path, u"root", u"name"), u"caf\u00e9");

  // FF FE marks UTF-16 with the low byte first, so each ASCII character is followed by a zero
  // byte.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[root]\r\nshow_info_view=1\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  path = Write(utf16);
  EXPECT_EQ(platform::ReadIniInt(path, u"root", u"show_info_view", 0), 1);
}

}  // namespace
