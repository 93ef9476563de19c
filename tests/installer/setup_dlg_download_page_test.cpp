// The download page's row under the ring: which label, speed and percent it shows for what the
// downloader reports, drawn centred where the label goes. And the worker's own steps around
// the engine: when the download's time starts, and the statistics' look before the stop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "installer/setup_globals.h"
#include "platform/clock.h"
#include "tests/support/fake_clock.h"
#include "tests/support/idle_downloader.h"
#include "platform/canvas/font.h"
#include "tests/installer/setup_dlg_fixture.h"
#include "ui/lang.h"

namespace setuptest {
namespace {

// Reports the totals the test sets.
class FixedDownload : public testsupport::IdleDownloader {
 public:
  void Set(std::int64_t total, std::int64_t written) {
    std::lock_guard lock(mutex_);
    total_ = total;
    written_ = written;
  }
  int GetProgress(DownloadProgress& progress) override {
    std::lock_guard lock(mutex_);
    progress.totalSize = total_;
    progress.written = written_;
    DownloadItem& item = progress.items[0];
    item.end = total_ - 1;
    item.position = written_;
    item.speed = 1000;
    return 0;
  }

 private:
  std::mutex mutex_;
  std::int64_t total_ = 0;
  std::int64_t written_ = 0;
};

// The extent of what the row shows over the page's own picture, in `rect`.
std::pair<int, int> TextExtent(HWND hwnd, const platform::Bitmap& page, const RECT& rect) {
  const auto pixels = platform::ReadWindowPixels(hwnd);
  int low = -1, high = -1;
  for (int y = rect.top; pixels && y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      if ((pixels->pixel(x, y) & 0xFFFFFF) == (page.pixel(x, y) & 0xFFFFFF)) continue;
      if (low < 0 || x < low) low = x;
      high = std::max(high, x);
    }
  }
  return {low, high};
}

TEST_F(DialogTest, TheRowShowsTheLabelSpeedAndPercentTheFiguresCallFor) {
  static FixedDownload download;  // outlives the dialog, which the fixture ends last
  TestDialog& dialog = Make();
  dialog.worker = [](SetupDlg& d) {
    std::lock_guard lock(d.m_mxDownloader);
    d.m_pDownloader = &download;
  };
  ASSERT_TRUE(Start(dialog));
  Click(311, 374);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.installs == 1; }));
  platform::Bitmap page(622, 405);
  dialog.m_nDownloadPercent = 0;
  dialog.DrawCircularProgress(page);  // the page without its row

  struct Case {
    std::int64_t total, written;
    LangStringId label;
    bool figures;
  };
  for (const Case& c : {Case{0, 0, E_Lang_GatheringDownloadInfo, false},
                        Case{100, 0, E_Lang_CheckingData, false},
                        Case{100, 100, E_Lang_CheckingData, false},
                        Case{190, 95, E_Lang_DownloadingSetupFile, true}}) {
    download.Set(c.total, c.written);
    ASSERT_TRUE(WaitForPaint(dialog));
    const int width = dialog.m_hFontSmall->MeasureRun(GetLangString(c.label));
    const auto [low, high] = TextExtent(hwnd_, page, c.figures ? RECT{161, 358, 461, 378}
                                                               : RECT{40, 358, 582, 378});
    ASSERT_GE(low, 0) << c.label;
    EXPECT_NEAR(high - low + 1, width, 3) << c.label;
    EXPECT_NEAR((low + high) / 2, 311, 3) << c.label;
    EXPECT_EQ(TextExtent(hwnd_, page, {20, 358, 120, 378}).first >= 0, c.figures) << c.label;
    EXPECT_EQ(TextExtent(hwnd_, page, {502, 358, 602, 378}).first >= 0, c.figures) << c.label;
  }
  // The painters write these under the painting lock.
  const auto texts = [&] {
    CommonDlg::PaintGuard guard(dialog);
    return dialog.m_strPercentText + " " + dialog.m_strSpeedText;
  };
  EXPECT_TRUE(texts().starts_with("50% ")) << texts();
  EXPECT_TRUE(texts().ends_with("/s")) << texts();
  // The scheduled repaints show a change without being asked.
  download.Set(190, 114);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return texts().starts_with("60% "); }));
}

// What the worker asked of the engine, in order.
class CallLog {
 public:
  void Add(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// An engine whose start call takes ten minutes on the tick clock and whose download then has
// failed; it notes the start, the stop and the statistics' reading of its mirrors.
class SlowStartDownload : public testsupport::IdleDownloader {
 public:
  explicit SlowStartDownload(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  int DownloadFromConfigBuffer(const char*, int, std::string) override {
    log_->Add("start");
    platform::Sleep(600000);
    started_ = true;
    return 0;
  }
  bool IsDownloading() override { return !started_; }
  DownloadState GetState() override { return started_ ? kDownloadFailed : kDownloadUndecided; }
  int StopDownload() override {
    log_->Add("stop");
    return 0;
  }
  std::vector<UrlCfg> GetAllUrlConfigs() override {
    log_->Add("mirrors read");
    return {};
  }

 private:
  std::shared_ptr<CallLog> log_;
  std::atomic<bool> started_{false};
};

class SlowStartDialog : public TestDialog {
 public:
  explicit SlowStartDialog(std::shared_ptr<CallLog> log) : log_(std::move(log)) {
    worker = [](SetupDlg& d) { d.SetupDlg::DoInstall(); };
  }
  IDownloader* NewDownloader() override { return new SlowStartDownload(log_); }

 private:
  std::shared_ptr<CallLog> log_;
};

// The download's time counts from the engine's start call on, not from before it; and the
// statistics read the engine's mirrors before it is stopped.
TEST_F(DialogTest, TheDownloadTimeStartsAfterTheStartCallAndTheStatisticsReadBeforeTheStop) {
  const testsupport::JumpingClock clock;  // the start call's ten minutes pass at once
  const auto log = std::make_shared<CallLog>();
  SlowStartDialog dialog(log);
  // The window goes before the dialog, whichever way the test leaves.
  const std::unique_ptr<void, std::function<void(void*)>> end(this, [this](void*) { thread_.reset(); });
  g_downloadAlreadyPresent = false;
  ASSERT_TRUE(Start(dialog));
  Click(311, 374);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.m_ePage == E_Page_DownloadError; }));
  EXPECT_LT(g_downloadSeconds, 600);
  EXPECT_EQ(log->Calls(), (std::vector<std::string>{"start", "mirrors read", "stop"}));
}

}  // namespace
}  // namespace setuptest
