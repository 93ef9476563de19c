/*
 * Checks the debug log from its settings to its output: whether a line is let through at all, how
 * it is stamped and cut, and whether it reaches a file, a sink or a capture buffer. The fixture
 * works on the object from GetDbgLog, which lasts from test to test, so it saves the mode and
 * flags first and puts them back afterwards. The elapsed-time format is called directly, without
 * the fixture.
 */
#include "foundation/libutilosm/dbg_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"

namespace {

using namespace libutilosm;

// Collect gets nothing but the line, so what it gathers has to live outside any object; SetUp
// empties it before each test.
std::vector<std::string> g_lines;
void Collect(const char* line) { g_lines.emplace_back(line); }

class DbgLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    log_ = GetDbgLog();
    saved_ = {log_->outputMode, log_->timeFlag, log_->threadFlag};
  }
  // The capture buffers are locals of the test bodies and are gone by now, so the log has to let
  // go of them here.
  void TearDown() override {
    SetDbgEnabled(0);
    SetDbgSink(nullptr);
    SetCaptureBuffer(log_, nullptr);
    SetLogFilePath(log_, "");
    log_->outputMode = saved_.mode;
    log_->timeFlag = saved_.time;
    log_->threadFlag = saved_.thread;
  }

  DbgLog* log_ = nullptr;
  struct {
    int mode;
    bool time, thread;
  } saved_{};
  testsupport::TempHome home_;
};

TEST_F(DbgLogTest, SilentUntilEnabled) {
  const std::string path = (home_.root() / "dbg.log").string();
  SetLogFilePath(log_, path.c_str());
  SetOutputMode(log_, kDbgToFile);
  DbgPrint("failed to call %s\n", "GetAdaptersInfo");
  SetDbgSink(Collect);
  DbgPrint("still off\n");
  EXPECT_TRUE(g_lines.empty());
  SetDbgSink(nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(path), "");

  SetDbgEnabled(1);
  DbgPrint("failed to call %s\n", "GetAdaptersInfo");
  DbgPrint("%s", "second\n");
  EXPECT_EQ(testsupport::ReadFileBytes(path), "failed to call GetAdaptersInfo\nsecond\n");
}

// A path cut to its first 259 characters names another file: it is refused, and the lines go
// on to the file set before. The file is created 0600 and a link planted there is not followed.
TEST_F(DbgLogTest, PathIsRefusedWhenTooLongAndFollowsNoLink) {
  namespace fs = std::filesystem;
  const std::string path = (home_.root() / "dbg.log").string();
  EXPECT_EQ(SetLogFilePath(log_, path.c_str()), 1);
  const std::string folder = (home_.root() / std::string(200, 'd')).string();
  // The folder has to exist: were the path cut, a file could then be created at the cut name, so
  // its absence below proves something.
  fs::create_directories(folder);
  std::string overlong = folder + "/" + std::string(300 - folder.size(), 'x');
  const std::string cut = overlong.substr(0, kDbgPathCapacity - 1);
  EXPECT_EQ(SetLogFilePath(log_, overlong.c_str()), 0);
  EXPECT_STREQ(log_->logFilePath, path.c_str());
  SetOutputMode(log_, kDbgToFile);
  SetDbgEnabled(1);
  // With a mask of 0 nothing is stripped from the mode, so 0600 has to come from the log itself.
  const mode_t old = umask(0);
  DbgPrint("line\n");
  umask(old);
  EXPECT_FALSE(fs::exists(cut));
  EXPECT_EQ(testsupport::ReadFileBytes(path), "line\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0600));

  const fs::path victim = home_.root() / "victim";
  testsupport::WriteFileBytes(victim, "keep");
  fs::remove(path);
  fs::create_symlink(victim, path);
  DbgPrint("planted\n");
  EXPECT_EQ(testsupport::ReadFileBytes(victim), "keep");
}

TEST_F(DbgLogTest, LinesAreStampedAndCut) {
  SetDbgEnabled(1);
  SetDbgSink(Collect);
  log_->timeFlag = true;
  log_->threadFlag = true;
  DbgPrint("x\n");
  log_->threadFlag = false;
  DbgPrint("y\n");
  log_->timeFlag = false;
  DbgPrint("%s", std::string(20000, 'z').c_str());
  ASSERT_EQ(g_lines.size(), 3u);
  const std::string stamp = R"(\d{4}\.\d{2}\.\d{2}-\d{2}:\d{2}:\d{2}\.\d{6})";
  EXPECT_TRUE(std::regex_match(g_lines[0], std::regex(stamp + R"( \(\d+\): x\n)"))) << g_lines[0];
  EXPECT_TRUE(std::regex_match(g_lines[1], std::regex(stamp + ": y\n"))) << g_lines[1];
  EXPECT_EQ(g_lines[2].size(), kDbgLineCapacity - 1);
}

TEST_F(DbgLogTest, CaptureTakesOnlyWhatFits) {
  std::vector<char> buffer(kDbgCaptureLimit, '\0');
  SetCaptureBuffer(log_, buffer.data());
  SetLogFilePath(log_, "");
  log_->outputMode = kDbgToFile;
  DbgLogWrite(log_, "lost\n");  // a file log without a path writes nowhere, captures nothing
  EXPECT_EQ(buffer[0], '\0');

  log_->outputMode = kDbgToDebugger;
  const std::string big(102390, 'a');
  ::testing::internal::CaptureStderr();
  DbgLogWrite(log_, big.c_str());
  DbgLogWrite(log_, std::string(20, 'b').c_str());  // 102,410 would not stay below the limit
  DbgLogWrite(log_, "ccccccccc");                   // 102,399 does
  // This would make 102,400, which is refused too: the last place is kept for the terminating
  // null.
  DbgLogWrite(log_, "d");
  ::testing::internal::GetCapturedStderr();
  const std::string captured(buffer.data());
  EXPECT_EQ(captured, big + "ccccccccc");

  std::vector<char> small(8, '\0');
  // A size of 8 holds 7 characters and the null: after 1234, adding 5678 would make 8 and is
  // dropped whole, while 567 makes 7 and still fits.
  SetCaptureBuffer(log_, small.data(), small.size());
  ::testing::internal::CaptureStderr();
  DbgLogWrite(log_, "1234");
  DbgLogWrite(log_, "5678");
  DbgLogWrite(log_, "567");
  ::testing::internal::GetCapturedStderr();
  EXPECT_STREQ(small.data(), "1234567");
}

TEST(DbgLogFormat, ElapsedPrefix) {
  // The time is in microseconds: 75,500,000 is 75.5 s, or 1 min 15.50 s.
  EXPECT_EQ(FormatElapsedLine(75500000, false, 0, "go\n"), " 1m 15.50s: go\n");
  EXPECT_EQ(FormatElapsedLine(75500000, true, 42, "go\n"), " 1m 15.50s (42): go\n");
  EXPECT_EQ(FormatElapsedLine(0, false, 0, ""), " 0m 00.00s: ");
  // Hundredths are cut, not rounded: 59.999999 s must not show as 60.00.
  EXPECT_EQ(FormatElapsedLine(3599999999ull, false, 0, "x"), "59m 59.99s: x");
  // Minutes run on past 59, as there is no field for hours.
  EXPECT_EQ(FormatElapsedLine(6000000000ull, false, 0, "x"), "100m 00.00s: x");
  EXPECT_EQ(FormatElapsedLine(0, false, 0, std::string(2000, 'q').c_str()).size(), 1023u);
}

}  // namespace
