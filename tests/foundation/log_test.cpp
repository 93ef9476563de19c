/*
 * Checks the install log byte by byte: its run header, elapsed-time stamps, line endings, echo
 * callback and length limit, and the escaping done by LogSafe. The log is a process-wide instance,
 * so the fixture destroys it before and after each test and replaces the tick source with g_now,
 * which the tests advance by hand. Later tests cover what Init does when something else already
 * sits at the log's path, and the permissions it gives to new files and folders.
 */
#include "foundation/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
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
    // Lies 65536 ms below the sign bit of a 32-bit tick, so the larger time steps also check that
    // elapsed time is computed unsigned.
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
  // 43 is two line feeds, 40 dashes and one more; 24 is the 11-character stamp, the 12-character
  // message and its line feed.
  EXPECT_EQ(kHeader.size(), 43u + 24u + 4u);  // plus one CR per line feed
  // A second Init appends another header and keeps the earlier run's text.
  GetLog()->Init(WidePath());
  EXPECT_EQ(testsupport::ReadFileBytes(path_), kHeader + kHeader);
}

TEST_F(LogTest, StampsAndLineFeeds) {
  GetLog()->Init(WidePath());
  WriteLog("Setup Init. Version %s", "1.0.6.0");
  // 3725 seconds are 01:02:05, and the extra 999 ms are cut off, not rounded up. The hours field
  // is not limited to two digits, as the later 101 shows.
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
  // 8192 + 61000 = 69192 ms, which is 1 minute and 9 whole seconds. Unsigned subtraction gives
  // this although the counter now reads lower than at the start.
  g_now = 0x00001000u + 61000u;  // 8192 ms across the wrap, plus 61 s
  EXPECT_EQ(GetLog()->GetElapsedStamp(), "00:01:09 : ");
}

TEST_F(LogTest, EchoGetsTheMessageAsGivenAlsoBeforeInit) {
  GetLog()->SetEchoCallback(Echo);
  WriteLog("before %d", 1);
  EXPECT_FALSE(std::filesystem::exists(path_));
  GetLog()->Init(WidePath());
  WriteLog("Test Mode : true\n");
  // The echo gets the formatted text without stamp or added line end, and the header written by
  // Init is not echoed.
  EXPECT_EQ(g_echoed, (std::vector<std::string>{"before 1", "Test Mode : true\n"}));
}

TEST_F(LogTest, OverlongMessageIsCut) {
  GetLog()->Init(WidePath());
  const std::string big(20000, 'x');
  WriteLog("%s", big.c_str());
  const std::string text = testsupport::ReadFileBytes(path_);
  // 11 characters of stamp, the message cut to leave room for its terminator, and the closing CR
  // LF.
  EXPECT_EQ(text.size(), kHeader.size() + 11 + (kLogMessageCapacity - 1) + 2);
}

// Control bytes become \xHH and a backslash is doubled, so an entry stays on one line and its
// escapes remain unambiguous. UTF-8 text is kept, and the UTF-16 overload produces UTF-8.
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

namespace {

namespace fs = std::filesystem;

// The log is written by a setup that may run as root: a link planted where install.log goes
// is not followed (the file it names stays as it was), a fifo planted there does not stall the
// setup, and a new log and its folders are the user's alone, whatever the umask.
TEST_F(LogTest, LogFollowsNoPlantedLinkAndIsPrivate) {
  const fs::path victim = home_.root() / "etc-shadow";
  testsupport::WriteFileBytes(victim, "root:secret\n");
  fs::create_directories(path_.parent_path());
  fs::create_symlink(victim, path_);
  GetLog()->Init(WidePath());
  WriteLog("Setup Init. Version %s", "1.0.6.0");
  EXPECT_EQ(testsupport::ReadFileBytes(victim), "root:secret\n");

  fs::remove(path_);
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  // Opening a fifo for writing normally blocks until a reader appears, so Init runs on another
  // thread with a time limit. If it does hang, a reader must be opened first, because waiting on
  // the future would otherwise not return.
  auto init = std::async(std::launch::async, [&] { GetLog()->Init(WidePath()); });
  if (init.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the log waits on a fifo";
    const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
    init.wait();
    close(reader);
  }

  fs::remove(path_);
  // The existing folders were made by the test itself, so they must go before Init can create its
  // own.
  fs::remove_all(home_.root() / "Documents");
  // A zero mask removes no permission bits, so the modes seen below are the ones Init asked for.
  // The mask is process-wide and is restored at once.
  const mode_t old = umask(0);
  GetLog()->Init(WidePath());
  umask(old);
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms(0600));
  for (fs::path folder = path_.parent_path(); folder != home_.root(); folder = folder.parent_path())
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms(0700)) << folder;
}

}  // namespace
