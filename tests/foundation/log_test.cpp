#include "foundation/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/utf.h"
#include "tests/support/temp_home.h"

namespace {

std::uint32_t g_now = 0;
std::vector<std::string> g_echoed;

int Echo(const char* message) {
  g_echoed.emplace_back(message);
  return 0;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ILog::DestroyInstance();
    g_now = 0x7fff0000;
    g_echoed.clear();
    platform::SetTickSource([] { return g_now; });
    path_ = home_.root() / "Documents/Pelmor/Pelmor12/Log/install.log";
  }
  void TearDown() override {
    platform::SetTickSource({});
    ILog::DestroyInstance();
  }
  std::u16string WidePath() const { return platform::Utf8ToUtf16(path_.string()); }

  testsupport::TempHome home_;
  std::filesystem::path path_;
};

const std::string kHeader = "\r\n\r\n" + std::string(40, '-') + "\r\n00:00:00 : Init Log OK.\r\n";

TEST_F(LogTest, RunHeaderCreatesFoldersAndRepeatsPerRun) {
  GetLog()->Init(WidePath());
  EXPECT_EQ(testsupport::ReadFileBytes(path_), kHeader);
  EXPECT_EQ(kHeader.size(), 43u + 24u + 4u);  // plus one CR per line feed
  GetLog()->Init(WidePath());
  EXPECT_EQ(testsupport::ReadFileBytes(path_), kHeader + kHeader);
}

TEST_F(LogTest, StampsAndLineFeeds) {
  GetLog()->Init(WidePath());
  WriteLog("Setup Init. Version %s", "1.0.6.0");
  g_now += 3725 * 1000 + 999;
  WriteLog("Test Mode : true\n");
  g_now += 100u * 3600 * 1000;
  WriteLog("late");
  EXPECT_EQ(testsupport::ReadFileBytes(path_),
            kHeader + "00:00:00 : Setup Init. Version 1.0.6.0\r\n" +
                "01:02:05 : Test Mode : true\r\n\r\n" + "101:02:05 : late\r\n");
}

TEST_F(LogTest, StampWrapsWithTheTickCounter) {
  g_now = 0xFFFFF000u;
  GetLog()->Init(WidePath());
  g_now = 0x00001000u + 61000u;  // 8192 ms across the wrap, plus 61 s
  EXPECT_EQ(GetLog()->GetElapsedStamp(), "00:01:09 : ");
}

TEST_F(LogTest, EchoGetsTheMessageAsGivenAlsoBeforeInit) {
  GetLog()->SetEchoCallback(Echo);
  WriteLog("before %d", 1);
  EXPECT_FALSE(std::filesystem::exists(path_));
  GetLog()->Init(WidePath());
  WriteLog("Test Mode : true\n");
  EXPECT_EQ(g_echoed, (std::vector<std::string>{"before 1", "Test Mode : true\n"}));
}

TEST_F(LogTest, OverlongMessageIsCut) {
  GetLog()->Init(WidePath());
  const std::string big(20000, 'x');
  WriteLog("%s", big.c_str());
  const std::string text = testsupport::ReadFileBytes(path_);
  EXPECT_EQ(text.size(), kHeader.size() + 11 + (kLogMessageCapacity - 1) + 2);
}

TEST(LogSafeTest, ControlCharactersCannotForgeLines) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text", "plain text"},
      {"reply\r\n00:00:01 : forged", "reply\\x0D\\x0A00:00:01 : forged"},
      {std::string("nul\0in", 6), "nul\\x00in"},
      {"tab\tdel\x7F", "tab\\x09del\\x7F"},
      {"C:\\x0A", "C:\\\\x0A"},  // a literal backslash stays distinguishable
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogSafe(c.in), c.out) << c.in;
  EXPECT_EQ(LogSafe(std::u16string_view(u"a\nb\u00E9")), "a\\x0Ab\xC3\xA9");
}

}  // namespace
