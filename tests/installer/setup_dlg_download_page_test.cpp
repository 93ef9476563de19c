// The download page's row under the ring: which label, speed and percent it shows for what the
// downloader reports, drawn centred where the label goes.
#include <gtest/gtest.h>

#include <mutex>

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

}  // namespace
}  // namespace setuptest
