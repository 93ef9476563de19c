// Runs one download through the engine and records what it reports.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "download/downloader.h"
#include "download/engine_settings.h"
#include "foundation/log.h"
#include "tests/support/mirror_fixture.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_until.h"

namespace enginetest {

struct Notice {
  std::int32_t code;
  std::uint32_t value;
  std::intptr_t extra;
};

// Short timings so that take-overs and time-outs happen within a second or two.
inline DownloadTimings FastTimings() {
  DownloadTimings t;
  t.roundMs = 150;
  t.stallMs = 600;
  t.lowSpeedTimeS = 2;
  t.echoTimeoutMs = 500;
  t.connectTimeoutS = 2;
  t.headTimeoutS = 2;
  t.fullnessTimeoutS = 3;
  t.transferTimeoutS = 60;
  t.itemJoinWaitMs = 5000;
  return t;
}

// A mirror that serves no faster than `bytesPerSecond`.
inline testsupport::MirrorFaults Rate(std::uint64_t bytesPerSecond = 4000000) {
  testsupport::MirrorFaults f;
  f.rateBytesPerSecond = bytesPerSecond;
  return f;
}

// The ranges a mirror was asked for: its GETs but those of the status file.
inline std::set<std::string> RangesAsked(testsupport::MirrorServer& mirror) {
  std::set<std::string> ranges;
  for (const auto& r : mirror.Requests()) {
    if (r.method == "GET" && r.path != "/flag.php") ranges.insert(r.range);
  }
  return ranges;
}

inline std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}
inline std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}
inline int CaptureLog(const char* message) {
  std::lock_guard guard(LogLock());
  LogLines().emplace_back(message);
  return 0;
}
inline std::vector<std::string> LogCopy() {
  std::lock_guard guard(LogLock());
  return LogLines();
}
inline bool LogHas(const std::string& text) {
  std::lock_guard guard(LogLock());
  for (const auto& line : LogLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class Harness {
 public:
  Harness() {
    CreateDownloader(&downloader_);
    downloader_->SetNotifyCallback(
        [this](std::int32_t code, std::uint32_t value, std::intptr_t extra) {
          if (hook_) hook_(code, value, extra);
          std::lock_guard guard(lock_);
          if (code == kNotifyWritten) {
            if (writes_++ == 0) ended_.notify_all();
            return 0;
          }
          notices_.push_back({code, value, extra});
          if (code == kNotifyFailed || code == kNotifyFinished) ended_.notify_all();
          return 0;
        });
  }
  ~Harness() { delete downloader_; }

  // Called with every notify, on the engine's thread, before it is recorded. Set it before the
  // download starts.
  void SetHook(std::function<void(std::int32_t, std::uint32_t, std::intptr_t)> hook) {
    hook_ = std::move(hook);
  }

  IDownloader& operator*() { return *downloader_; }
  IDownloader* operator->() { return downloader_; }
  IDownloader* Release() {
    IDownloader* d = downloader_;
    downloader_ = nullptr;
    return d;
  }

  // Waits for the final notify and for the engine to settle; false on time-out.
  bool WaitEnd(int seconds = 30) {
    std::unique_lock guard(lock_);
    const bool ended = ended_.wait_for(guard, std::chrono::seconds(seconds), [this] {
      for (const auto& n : notices_) {
        if (n.code == kNotifyFailed || n.code == kNotifyFinished) return true;
      }
      return false;
    });
    guard.unlock();
    if (ended) {
      testsupport::WaitUntil([this] { return !downloader_->IsDownloading(); },
                             std::chrono::seconds(5));
    }
    // A little more, so that a second final notify would show.
    usleep(300000);
    return ended;
  }
  // Waits until the first bytes were written; false on time-out.
  bool WaitFirstWrite(int seconds = 30) {
    std::unique_lock guard(lock_);
    return ended_.wait_for(guard, std::chrono::seconds(seconds), [this] { return writes_ > 0; });
  }
  std::vector<Notice> Finals() {
    std::lock_guard guard(lock_);
    std::vector<Notice> finals;
    for (const auto& n : notices_) {
      if (n.code == kNotifyFailed || n.code == kNotifyFinished) finals.push_back(n);
    }
    return finals;
  }
  int CountOf(std::int32_t code) {
    std::lock_guard guard(lock_);
    int count = 0;
    for (const auto& n : notices_) count += n.code == code ? 1 : 0;
    return count;
  }
  int Writes() {
    std::lock_guard guard(lock_);
    return writes_;
  }

 private:
  IDownloader* downloader_ = nullptr;
  std::function<void(std::int32_t, std::uint32_t, std::intptr_t)> hook_;
  std::mutex lock_;
  std::condition_variable ended_;
  std::vector<Notice> notices_;
  int writes_ = 0;
};

// A private home, short timings and a captured log for each test. Without root no echo can be
// sent, so the emulated system is then one that sends none.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDownloadTimings(FastTimings());
    if (geteuid() != 0) setenv("PELMOR_WINDOWS_VERSION", "6.3.9600", 1);
    {
      std::lock_guard guard(LogLock());
      LogLines().clear();
    }
    GetLog()->SetEchoCallback(CaptureLog);
  }
  void TearDown() override {
    GetLog()->SetEchoCallback(nullptr);
    if (std::getenv("PELMOR_TEST_LOG")) {  // the engine's log, for a failing test
      std::lock_guard guard(LogLock());
      for (const auto& line : LogLines()) std::fputs(line.c_str(), stderr);
    }
  }

  std::string Target() const { return (home_.root() / "setup.exe").string(); }
  std::string TargetBytes() const { return testsupport::ReadFileBytes(Target()); }

  testsupport::TempHome home_;
};

}  // namespace enginetest
