// The debug information window: its texts, the once-a-second refresh, the log echo from many
// threads, and the Info and Log pages, under the headless display.
#include "ui/info_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/clock.h"
#include "tests/support/temp_home.h"
#include "tests/ui/ui_test_util.h"
#include "ui/info_view_dlg.h"

namespace {

using namespace platform;
using uitest::At;

// Pure formatting checks, with no window and no clock, so they run outside the fixture below.
TEST(InfoViewFormat, SizesRatesAndRows) {
  // A unit changes only above its limit, not at it: 1024 is still bytes, and 1025 / 1024 gives
  // 1.00KB. In the same way 1048576 stays 1024.00KB and one more byte makes it 1.00MB. In the last
  // entry 0x100000400 keeps only 0x400, which is 1024.
  const std::pair<std::uint64_t, const char16_t*> sizes[] = {
      {0, u"0Byte"},           {1024, u"1024Byte"},  {1025, u"1.00KB"},
      {1048576, u"1024.00KB"}, {1048577, u"1.00MB"}, {0x100000400ull, u"1024Byte"},  // low 32 bits
  };
  for (const auto& [n, text] : sizes) EXPECT_EQ(InfoViewFormatSize(n), text) << n;

  // The length is end - start, not one more: 1 of 0..3 is 1 / 3, so 33.33. With an empty or
  // reversed range the answer is 0.00 at the start and 100.00 past it, as for 12 in 10..4.
  struct Rate {
    std::int64_t start, end, position;
    const char16_t* text;
  } rates[] = {
      {0, 999999, 500000, u"50.00"}, {100, 200, 100, u"0.00"},
      {0, 3, 1, u"33.33"},           {5, 5, 5, u"0.00"},
      {5, 5, 6, u"100.00"},  // a range without length never divides by zero
      {10, 4, 12, u"100.00"},
  };
  for (const Rate& r : rates)
    EXPECT_EQ(InfoViewFormatRate(r.start, r.end, r.position), r.text) << r.start;

  // The items go in as 7, then 3, and must come out the other way round. The total row follows
  // them.
  std::vector<InfoViewItem> items(2);
  items[0] = {7, 1048576, 2097151, 1572864, 2048, false, "Succeed", "https://127.0.0.1/b"};
  items[1] = {3, 0, 1048575, 524288, 3000, true, "Runing", "https://127.0.0.1/a"};
  const auto rows = BuildInfoViewRows(items);
  ASSERT_EQ(rows.size(), 3u);
  // The end 1048575 is 1023.999 KB and rounds to 1024.00KB; the speed is 3000 / 1024 = 2.93. Had
  // the finished item's 2048 been added, the total would read 4.93KB.
  EXPECT_EQ(rows[0],
            (std::vector<std::u16string>{u"3", u"0Byte", u"1024.00KB", u"512.00KB", u"50.00",
                                         u"2.93KB/s", u"Runing", u"https://127.0.0.1/a"}));
  EXPECT_EQ(rows[1][0], u"7");
  EXPECT_EQ(rows[2][0], u"Total Speed:");
  EXPECT_EQ(rows[2][1], u"2.93KB");  // the running item only, without "/s"
}

// Runs the window on a thread of its own, as the main dialog's thread would.
class InfoViewWindowTest : public uitest::HeadlessTest {
 protected:
  // Ticks come from now_, so a test decides when a second has passed instead of sleeping.
  void SetUp() override {
    uitest::HeadlessTest::SetUp();
    platform::SetTickSource([this] { return now_.load(); });
  }
  // The window thread is joined first, since it may still ask for ticks. The tick source captures
  // this fixture, so it is removed before the fixture goes away.
  void TearDown() override {
    Stop();
    platform::SetTickSource(nullptr);
    uitest::HeadlessTest::TearDown();
  }

  // Calls ShowInfoView on the window thread; the thread then serves its messages.
  void Start() {
    // Start returns only after ShowInfoView has returned on the new thread. By then control_ is
    // set as well, and hwnd_ is null if no window was opened.
    std::promise<HWND> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] {
      WindowOptions options;
      // A second window whose only task is to carry Stop's request to this thread, so that
      // CloseInfoView runs on the thread that opened the window. It exists even when ShowInfoView
      // opens nothing.
      control_ = CreateWindow(options, [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_USER) {
          CloseInfoView();
          PostQuitMessage(0);
        }
        return 0;
      });
      ShowInfoView();
      ready.set_value(GetInfoViewWindow());
      RunMessageLoop();
      DestroyWindow(control_);
    });
    hwnd_ = started.get();
  }
  // Tests may call this before TearDown does; the second call finds no joinable thread and
  // returns.
  void Stop() {
    if (!thread_.joinable()) return;
    PostMessage(control_, WM_USER, 0, 0);
    thread_.join();
  }
  void WriteIni(const char* text) {
    testsupport::WriteFileBytes(home_.home() / "Documents" / "LumDebugConfig.ini", text);
  }

  testsupport::TempHome home_;
  // Atomic because the test thread advances it while the window thread may be reading it.
  std::atomic<std::uint32_t> now_{50000};
  std::thread thread_;
  HWND control_ = nullptr;
  HWND hwnd_ = nullptr;
};

// ShowInfoView returns 1 even when it opens nothing, so the window handle is what tells. A value
// of 2 counts as off, just like 0.
TEST_F(InfoViewWindowTest, OpensOnlyWhenTheDebugIniAsks) {
  for (const char* ini : {"", "[root]\nshow_info_view=0\n", "[root]\nshow_info_view=2\n"}) {
    if (*ini) WriteIni(ini);
    EXPECT_EQ(ShowInfoView(), 1);
    EXPECT_EQ(GetInfoViewWindow(), nullptr) << ini;
  }
  // Without the window every entry point does nothing.
  EXPECT_EQ(InfoViewLogEcho("line"), 1);
  std::vector<InfoViewItem> items(1);
  EXPECT_EQ(UpdateInfoView(&items), 0);
  EXPECT_EQ(CloseInfoView(), 1);
}

TEST_F(InfoViewWindowTest, OpeningFromSeveralThreadsAtOnceMakesOneWindow) {
  constexpr int kThreads = 4;
  std::atomic<int> opened{0};
  // Holds the openers back until all are created, so that their calls overlap as far as possible.
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::promise<void> done;
  std::shared_future<void> finish = done.get_future().share();
  std::vector<std::thread> openers;
  for (int i = 0; i < kThreads; ++i) {
    openers.emplace_back([&] {
      start.wait();
      OpenInfoView();
      ++opened;
      // Serves any window it made until the test is done with them.
      while (finish.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        PumpPendingMessages();
    });
  }
  go.set_value();
  while (opened < kThreads) std::this_thread::yield();
  // Counted while the openers still wait on `finish`: the one that made the window must stay alive
  // and keep pumping, also during CloseInfoView below.
  int windows = 0;
  for (const auto& window : window::AllWindows())
    windows += GetWindowText(window->handle) == u"Info View";
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(IsWindow(GetInfoViewWindow()));
  CloseInfoView();
  done.set_value();
  for (auto& t : openers) t.join();
}

TEST_F(InfoViewWindowTest, ShowsTheTableAndRefreshesItAtMostOnceASecond) {
  WriteIni("[root]\nshow_info_view=1\n");
  Start();
  ASSERT_TRUE(hwnd_);
  EXPECT_EQ(GetWindowText(hwnd_), u"Info View");
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  // 803 * 6 / 4 = 1204.5, rounded to 1205, and 410 * 13 / 8 = 666.25, rounded to 666.
  EXPECT_EQ(rect.right - rect.left, 1205);  // 803 by 410 dialog units
  EXPECT_EQ(rect.bottom - rect.top, 666);

  std::vector<InfoViewItem> items(1);
  items[0] = {0, 0, 999999, 500000, 1000, true, "Runing", "https://127.0.0.1/setup.exe"};
  EXPECT_EQ(UpdateInfoView(&items), 1);
  // Half a second after the accepted update the call is refused with 0, and the table keeps 50.00.
  // The next 500 ms make exactly 1000 since the accepted one, which is enough: a refused call does
  // not restart the wait.
  now_ += 500;
  items[0].position = 999999;
  EXPECT_EQ(UpdateInfoView(&items), 0);
  ASSERT_TRUE(headless::WaitIdle(hwnd_));
  InfoViewDlg* dialog = GetInfoViewDialog();
  ASSERT_TRUE(dialog);
  // One item and the total row.
  ASSERT_EQ(dialog->report().rows().size(), 2u);
  EXPECT_EQ(dialog->report().rows()[0][4], u"50.00");
  ASSERT_EQ(dialog->report().columns().size(), 8u);
  EXPECT_EQ(dialog->report().columns()[7].heading, u"Url");
  now_ += 500;
  EXPECT_EQ(UpdateInfoView(&items), 1);
  ASSERT_TRUE(headless::WaitIdle(hwnd_));
  EXPECT_EQ(dialog->report().rows()[0][4], u"100.00");

  // Painted: the header band, dark text in the first row's cells.
  InvalidateRect(hwnd_);
  headless::WaitIdle(hwnd_);
  const Bitmap shown = ReadWindowPixels(hwnd_).value();
  const RECT list = dialog->report().rect();
  EXPECT_EQ(At(shown, list.left + 50, list.top + 3), 0xF7F7F7u);
  // RowTop asks for a canvas, so a one-pixel bitmap supplies one; nothing is drawn on it.
  Bitmap probe(1, 1);
  Canvas canvas(probe);
  const int row = dialog->report().RowTop(canvas, 0);
  int dark = 0;
  for (int y = row; y < row + 14; ++y) {
    for (int x = list.left; x < list.left + 100; ++x) dark += At(shown, x, y) < 0x808080u;
  }
  EXPECT_GT(dark, 0);
}

TEST_F(InfoViewWindowTest, LogPageShowsEveryLineEchoedSoFarFromAnyThread) {
  WriteIni("[root]\nshow_info_view=1\n");
  Start();
  ASSERT_TRUE(hwnd_);
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 20; ++i)
        InfoViewLogEcho(
            ("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n").c_str());
    });
  }
  // All writers must have finished before WaitIdle, or the window could be idle with lines still
  // to come.
  for (auto& w : writers) w.join();
  ASSERT_TRUE(headless::WaitIdle(hwnd_));
  InfoViewDlg* dialog = GetInfoViewDialog();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->ShowsLog());
  // 3 threads of 20 lines each, collected although the Info page is the one showing.
  EXPECT_EQ(dialog->log().lines().size(), 60u);

  const RECT log_button = dialog->ButtonRect(kInfoViewLogButton);
  headless::ClickIn(hwnd_, (log_button.left + log_button.right) / 2,
                    (log_button.top + log_button.bottom) / 2);
  ASSERT_TRUE(headless::WaitIdle(hwnd_));
  EXPECT_TRUE(dialog->ShowsLog());
  InfoViewLogEcho("the last line");
  ASSERT_TRUE(headless::WaitIdle(hwnd_));
  EXPECT_EQ(dialog->log().lines().back(), u"the last line");
  // The order between the writers is not fixed, so only the part common to all their lines is
  // checked.
  EXPECT_EQ(dialog->log().lines().front().substr(0, 7), u"thread ");

  const Bitmap shown = ReadWindowPixels(hwnd_).value();
  const RECT list = dialog->log().rect();
  EXPECT_NE(At(shown, list.left + 50, list.top + 3), 0xF7F7F7u);  // the table's header is gone
  int dark = 0;
  for (int y = list.top; y < list.bottom; ++y) {
    for (int x = list.left; x < list.left + 200; ++x) dark += At(shown, x, y) < 0x808080u;
  }
  EXPECT_GT(dark, 100);

  const RECT info_button = dialog->ButtonRect(kInfoViewInfoButton);
  headless::ClickIn(hwnd_, info_button.left + 5, info_button.top + 5);
  ASSERT_TRUE(headless::WaitIdle(hwnd_));
  EXPECT_FALSE(dialog->ShowsLog());

  // Escape hides the window; the object and the echo stay until CloseInfoView.
  headless::KeyPress(hwnd_, VK_ESCAPE);
  ASSERT_TRUE(headless::WaitIdle(hwnd_));
  EXPECT_FALSE(IsWindowVisible(hwnd_));
  InfoViewLogEcho("while hidden");
  ASSERT_TRUE(headless::WaitIdle(hwnd_));
  EXPECT_EQ(dialog->log().lines().back(), u"while hidden");
  // Called here rather than left to TearDown, so the checks below see the window gone. `dialog`
  // must not be used after this.
  Stop();
  EXPECT_FALSE(IsWindow(hwnd_));
  EXPECT_EQ(GetInfoViewWindow(), nullptr);
}

}  // namespace
