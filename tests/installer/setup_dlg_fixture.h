// The setup dialog under the headless display for the dialog suites: a private home, a manual
// clock for the timers, the dialog on a thread of its own, an install worker the test writes,
// the process log in the private home, and a recorder standing in for the browser.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "installer/pelmor_setup_dlg.h"
#include "installer/product_config.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/service_server.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_test_dialog.h"

namespace setuptest {

using namespace std::chrono_literals;

// The product's dialog with short pauses and the test's own install worker.
class TestDialog : public PelmorSetupDlg {
 public:
  TestDialog() {
    m_timings.stillFrame = 1ms;
    m_timings.progressEnd = 0ms;
    m_timings.repairCheck = 1ms;
  }
  ~TestDialog() override { StopThreads(); }

  void DoInstall() override {
    ++installs;
    if (worker) worker(*this);
    ++installsEnded;
  }

  // The done page may show before the uninstall worker ends: the data folders go after it.
  void UninstallWork() override {
    PelmorSetupDlg::UninstallWork();
    uninstallWorkEnded = true;
  }

  std::atomic<int> installs{0};
  std::atomic<int> installsEnded{0};  // the worker has returned
  // What the stand-in worker does; set before the install starts. Nothing by default.
  std::function<void(SetupDlg&)> worker;
  std::atomic<bool> uninstallWorkEnded{false};
};

class ScopedProductConfig;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A dialog the fixture owns (it outlives the dialog's window thread).
  TestDialog& Make();
  // Runs the dialog modally on its own thread; the window once it has been painted.
  HWND Start(SetupDlg& dialog);
  // Ends the modal loop (if it still runs) and waits for the thread.
  bool Join();
  // Asks for a paint and waits until one has been presented.
  bool WaitForPaint(SetupDlg& dialog);
  bool WaitIdle() { return platform::headless::WaitIdle(hwnd_, testsupport::kEventBound); }
  // What shows of the client pixel (x, y) (at another DPI, scaled) and a click on it.
  COLORREF Pixel(int x, int y) const;
  void Click(int x, int y);
  // A click at the screen point the client point (x, y) of a window at `dpi` lies under,
  // reckoned from the window's rectangle alone: (x, y) scaled by dpi / 96.
  void ClickScaled(int x, int y, int dpi);
  std::string Log() const;
  // The addresses the browser stand-in was asked to open, one a line, in order.
  std::vector<std::string> OpenedPages() const;
  bool WaitForPages(std::size_t count) const;
  // Runs `fn` on the dialog's own thread and waits for it (what only that thread may do:
  // layouts that show or hide the edit boxes).
  void OnDialogThread(const std::function<void()>& fn);
  // The page the dialog composed last (held at the window's DPI) and what the window at
  // `dpi` shows, taken together on the dialog's thread (where it paints), once the window
  // shows that page and `ready` (if given) holds; false when that never comes.
  bool SnapshotPage(SetupDlg& dialog, int dpi, platform::Bitmap* page, platform::Bitmap* shown,
                    const std::function<bool()>& ready = {});
  // A control drawn alone, on the dialog's thread, over `under` in a picture of the page's
  // client size held at `held_dpi`, by a canvas that reports `dpi`: at 96 it is the control's
  // 96-DPI picture, at `dpi` what the page should show of it.
  platform::Bitmap DrawControl(CommonCtrl* control, int dpi, int held_dpi, COLORREF under);

  testsupport::TempHome home_;
  // Where the dialog's statistics, profile and web-API requests go unless the test serves
  // them: the deployment's loopback addresses are the machine's, which another program may
  // serve.
  testsupport::RefusingPort refused_;
  std::unique_ptr<ScopedProductConfig> refusedStats_;  // the statistics endpoint there
  testsupport::ScopedEnv lcAll_{"LC_ALL", nullptr};
  testsupport::ScopedEnv lcMessages_{"LC_MESSAGES", nullptr};
  testsupport::ScopedEnv lang_{"LANG", "en_US.UTF-8"};
  std::unique_ptr<testsupport::ScopedEnv> path_;
  std::unique_ptr<TestDialog> dialog_;
  std::unique_ptr<testsupport::DialogThread> thread_;
  HWND hwnd_ = nullptr;
  bool subclassed_ = false;
};

// The product configuration with some answers of the test's own, for one scope.
class ScopedProductConfig {
 public:
  struct Answers {
    std::optional<bool> hasSurvey = std::nullopt;
    std::optional<std::vector<SurveyReason>> reasons = std::nullopt;
    std::optional<std::vector<RecommendedProduct>> products = std::nullopt;
    // The statistics endpoint, and the web site ("https://host:port") every https page of
    // the product's site moves to.
    std::optional<std::string> statsUrl = std::nullopt;
    std::optional<std::string> webSite = std::nullopt;
  };
  explicit ScopedProductConfig(Answers answers);
  ~ScopedProductConfig();

 private:
  std::shared_ptr<IProductConfig> saved_;
};

// The pixel of a skin bitmap at (x, y) as a COLORREF; 0xFFFFFFFF when it cannot be read.
COLORREF SkinPixel(int bitmapId, int x, int y);
// The fewest and most x of pixels in the rows [top, bottom) of `rect` whose colour is not
// `background`; {-1, -1} when there are none.
std::pair<int, int> InkExtent(HWND hwnd, const RECT& rect, COLORREF background);
// How many pixels of `rect` have exactly `colour`.
int CountColour(HWND hwnd, const RECT& rect, COLORREF colour);
// Whether any pixel of `rect` differs from `background`.
bool HasInk(HWND hwnd, const RECT& rect, COLORREF background);

// Whether no channel of the two colours differs by more than `tolerance`.
bool Near(COLORREF a, COLORREF b, int tolerance);
// The pixel of a picture held at its DPI under the centre of the client pixel (x, y).
COLORREF ClientPixel(const platform::Bitmap& picture, int x, int y);
// Whether `shown` shows `page` at every flat point (ExpectScaledPicture's test, without its
// failures): what a wait for the window to show its page asks.
bool ShowsScaled(const platform::Bitmap& page, const platform::Bitmap& shown, int dpi);
// `page`, the 96-DPI layout held at `dpi`, is what the window shows, scaled by dpi / 96: the
// window's size is the client size scaled, and wherever the page is flat around a client point
// (every 5 pixels) the pixel under that point has the page's colour; the bottom-right corner
// shows the page's (no margin).
void ExpectScaledPicture(const platform::Bitmap& page, const platform::Bitmap& shown, int dpi,
                         const char* what);
// A button's caption shows whole and sharp: its ink (pixels off its `fill`) lies inside the
// scaled button and spans the 96-DPI ink (`at96`, DrawControl at 96) scaled, and the window
// shows there, pixel for pixel, the button drawn at the screen's resolution (`at_dpi`).
void ExpectButtonTextScaled(const platform::Bitmap& at96, const platform::Bitmap& at_dpi,
                            const platform::Bitmap& shown, int dpi, const RECT& button,
                            COLORREF fill);

}  // namespace setuptest
