/*
 * Reads debug settings from an ini file under a temporary home and checks which values count as
 * on. The switches compare with exactly 1, while ReadDebugIniValue hands back the number as
 * written. Each WriteIni replaces the whole file and later reads see the change, except that setup
 * test mode stays on once it has been seen on.
 */
#include "foundation/debug_switches.h"

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace {

class DebugSwitchesTest : public ::testing::Test {
 protected:
  void WriteIni(const std::string& text) {
    testsupport::WriteFileBytes(home_.home() / "Documents/LumDebugConfig.ini", text);
  }
  testsupport::TempHome home_;
};

TEST_F(DebugSwitchesTest, OnlyOneTurnsASwitchOn) {
  // The order matters: the value reader below makes the folder, so the check that there is none
  // has to come first.
  EXPECT_FALSE(IsDebugSwitchOn(u"root", u"test_token_from_cookies"));  // no file
  EXPECT_FALSE(std::filesystem::exists(home_.home() / "Documents"));   // and nothing made
  EXPECT_EQ(ReadDebugIniValue(u"setup_test_language", 0), 0);
  EXPECT_TRUE(std::filesystem::exists(home_.home() / "Documents"));    // the path maker makes it

  for (const auto& [value, on] : {std::pair{"1", true}, {"2", false}, {"-1", false}, {"x", false}}) {
    SCOPED_TRACE(value);
    WriteIni(std::string("[root]\ntest_token_from_cookies=") + value + "\n");
    EXPECT_EQ(IsTestTokenFromCookies(), on);
  }
  WriteIni("[other]\ntest_token_from_cookies=1\n");
  EXPECT_FALSE(IsTestTokenFromCookies());
  WriteIni("[root]\nsetup_test_language=1031\nshow_info_view=2\n");
  EXPECT_EQ(ReadDebugIniValue(u"setup_test_language", 0), 1031);
  EXPECT_EQ(ReadDebugIniValue(u"show_info_view", 0), 2);
}

// The only test of the process-wide test-mode flag: once on, it stays on.
TEST_F(DebugSwitchesTest, SetupTestModeIsRememberedOnceOn) {
  // The 2 has to come before the 1; afterwards the flag would answer true whatever the file holds.
  WriteIni("[root]\nsetup_test_mode=2\n");
  EXPECT_FALSE(IsSetupTestMode());
  WriteIni("[root]\nsetup_test_mode=1\n");
  EXPECT_TRUE(IsSetupTestMode());
  WriteIni("[root]\nsetup_test_mode=0\n");
  EXPECT_TRUE(IsSetupTestMode());
}

}  // namespace
