/*
 * Has six threads write through the one shared log, then reads the file back and checks that each
 * entry is intact and that all 900 arrived.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "platform/utf.h"
#include "tests/support/temp_home.h"

namespace {

// Entries from several threads never interleave: every line is whole, and none is lost.
TEST(LogThreads, EntriesStayWhole) {
  testsupport::TempHome home;
  ILog::DestroyInstance();
  const auto path = home.root() / "Log/install.log";
  GetLog()->Init(platform::Utf8ToUtf16(path.string()));

  constexpr int kThreads = 6, kEntries = 150;
  const std::string payload(300, 'p');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &payload] {
      for (int i = 0; i < kEntries; ++i) WriteLog("thread %d entry %d %s", t, i, payload.c_str());
    });
  }
  // Joining comes first, so no thread still uses the instance when it is destroyed.
  for (std::thread& thread : threads) thread.join();
  ILog::DestroyInstance();

  std::istringstream lines(testsupport::ReadFileBytes(path));
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("thread ") == std::string::npos) continue;
    // getline removes the line feed, so a whole entry still ends in its CR.
    ASSERT_EQ(line.back(), '\r');
    const std::size_t at = line.find("thread ");
    ASSERT_EQ(at, 11u);  // "00:00:00 : " before it
    ASSERT_EQ(line.substr(line.size() - 1 - payload.size()), payload + "\r");
    // Keeps only the label, such as "thread 3 entry 17", by dropping the payload, the space before
    // it and the CR. Labels are unique, so a lost entry lowers the set's size.
    seen.insert(line.substr(at, line.size() - at - payload.size() - 2));
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEntries));
}

}  // namespace
