// A message box, the debug information window and the drop shadow in real X windows (a
// private Xvfb): what the server shows matches what was painted, clicks travel through the
// server, and the shadow shows only while a compositor runs. Screenshots are kept under the
// build folder (tests/ui-screens/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>

#include "tests/support/temp_home.h"
#include "tests/support/window_test_dialog.h"
#include "tests/support/xvfb_fixture.h"
#include "tests/ui/ui_test_util.h"
#include "ui/info_view.h"
#include "ui/info_view_dlg.h"
#include "ui/skin_message_box.h"
#include "ui/wnd_shadow.h"

namespace {

using namespace platform;
using uitest::At;

std::filesystem::path ScreenDir() {
  const std::filesystem::path dir =
      std::filesystem::path(PELMOR_BINARY_DIR) / "tests" / "ui-screens";
  std::filesystem::create_directories(dir);
  return dir;
}

std::optional<Bitmap> ReadPng(const std::filesystem::path& path) {
  const std::string bytes = testsupport::ReadFileBytes(path);
  return DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Equal as shown: an RGB24 pixel's top byte is not shown.
bool SamePixels(const Bitmap& painted, const Bitmap& shown) {
  const std::uint32_t mask = painted.format() == PixelFormat::Argb32 ? 0xFFFFFFFF : 0xFFFFFF;
  const std::size_t count = static_cast<std::size_t>(painted.width()) * painted.height();
  for (std::size_t i = 0; i < count; ++i) {
    if ((painted.data()[i] & mask) != (shown.data()[i] & mask)) return false;
  }
  return true;
}

// What the server shows of the window, once the painting is `ready` and the server shows just
// that (bounded wait).
std::optional<Bitmap> ShownAsPainted(HWND hwnd, const std::filesystem::path& png,
                                     const std::function<bool(const Bitmap&)>& ready) {
  std::optional<Bitmap> shown;
  for (int i = 0; i < 100; ++i) {
    const std::optional<Bitmap> painted = ReadWindowPixels(hwnd);
    if (painted && ready(*painted) && SaveWindowScreenshot(hwnd, png.string())) {
      shown = ReadPng(png);
      if (shown && shown->width() == painted->width() && shown->height() == painted->height() &&
          SamePixels(*painted, *shown)) {
        return shown;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

class X11ControlsTest : public testsupport::XvfbTest {
 protected:
  testsupport::TempHome home_;
};

TEST_F(X11ControlsTest, MessageBoxShowsAndItsButtonAnswersThroughTheServer) {
  auto answer = std::async(std::launch::async, [] {
    return ShowSkinMessageBox(nullptr, u"Pelmor Setup", u"The download is complete.", u"OK");
  });
  const HWND hwnd = uitest::WaitForWindow(u"Pelmor Setup");
  // Whatever fails below, the box ends, so the worker can be joined.
  struct EndBox {
    HWND hwnd;
    ~EndBox() { EndDialog(hwnd, 0); }
  } end_box{hwnd};
  ASSERT_TRUE(hwnd);
  const auto shown = ShownAsPainted(hwnd, ScreenDir() / "skin_message_box.png",
                                    [](const Bitmap& b) { return At(b, 5, 5) == 0xB5474Au; });
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(At(*shown, 5, 5), 0xB5474Au);
  EXPECT_EQ(At(*shown, 5, 200), 0xFDFBF7u);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect, (RECT{720, 427, 1200, 652}));

  unsigned long xid = 0;
  testsupport::WaitUntil([&] { return (xid = client_->FindWindow("Pelmor Setup")) != 0; });
  ASSERT_NE(xid, 0u);
  // The OK button, centred at (240, 198) of the box.
  client_->Press(xid, rect.left + 240, rect.top + 198);
  client_->Release(xid, rect.left + 240, rect.top + 198);
  ASSERT_EQ(answer.wait_for(testsupport::kEventBound), std::future_status::ready);
  EXPECT_EQ(answer.get(), kBoxIdButton1);
}

TEST_F(X11ControlsTest, DebugInformationWindowShowsItsTableAndLog) {
  std::promise<HWND> ready;
  auto opened = ready.get_future();
  std::atomic<bool> stop{false};
  struct Owner {
    std::atomic<bool>& stop;
    std::thread thread;
    ~Owner() {
      stop = true;
      thread.join();
    }
  } owner{stop, std::thread([&] {
            OpenInfoView();
            ready.set_value(GetInfoViewWindow());
            while (!stop) {
              PumpPendingMessages();
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            CloseInfoView();
          })};
  const HWND hwnd = opened.get();
  ASSERT_TRUE(hwnd);
  std::vector<InfoViewItem> items = {
      {0, 0, 1048575, 524288, 204800, true, "Runing", "https://127.0.0.1:8443/setup.exe"},
      {1, 1048576, 2097151, 2097152, 0, false, "Succeed", "https://127.0.0.2:8443/setup.exe"},
  };
  UpdateInfoView(&items);
  for (int i = 0; i < 5; ++i) InfoViewLogEcho(("log line " + std::to_string(i) + "\n").c_str());
  // The window's thread owns the dialog's lists: read them only once it has taken the posts in.
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  InfoViewDlg* dialog = GetInfoViewDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->report().rows().size(), 3u);
  EXPECT_EQ(dialog->log().lines().size(), 5u);
  const RECT list = dialog->report().rect();
  const auto table = ShownAsPainted(
      hwnd, ScreenDir() / "info_view_table.png",
      [&](const Bitmap& b) { return At(b, list.left + 50, list.top + 3) == 0xF7F7F7u; });
  ASSERT_TRUE(table.has_value());

  RECT rect{};
  GetWindowRect(hwnd, &rect);
  const RECT log = dialog->ButtonRect(kInfoViewLogButton);
  const unsigned long xid = client_->FindWindow("Info View");
  ASSERT_NE(xid, 0u);
  client_->Press(xid, rect.left + log.left + 10, rect.top + log.top + 5);
  client_->Release(xid, rect.left + log.left + 10, rect.top + log.top + 5);
  // The click arrives through the server: wait for the log page on the screen, not on the
  // dialog's flag, which the window's thread writes.
  const auto lines = ShownAsPainted(hwnd, ScreenDir() / "info_view_log.png", [&](const Bitmap& b) {
    return At(b, list.left + 50, list.top + 3) != 0xF7F7F7u;
  });
  ASSERT_TRUE(lines.has_value());
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  EXPECT_TRUE(dialog->ShowsLog());
}

// As at start-up: the debug window is made on the thread that then runs the main dialog
// modally; that dialog's loop serves it, so the server shows it painted while the dialog runs.
TEST_F(X11ControlsTest, DebugWindowMadeBeforeTheMainDialogIsServedByItsLoop) {
  ASSERT_EQ(OpenInfoView(), 1);
  const HWND info = GetInfoViewWindow();
  InfoViewDlg* view = GetInfoViewDialog();
  ASSERT_TRUE(view);
  const RECT button = view->ButtonRect(kInfoViewInfoButton);
  const RECT list = view->report().rect();
  testsupport::WindowTestDialog main;
  main.StartRepaintThread();
  bool shown = false;
  std::thread check([&] {
    const HWND dialog = uitest::WaitForWindow(u"pelmor-test-dialog");
    // Places of the debug window the main dialog does not cover: a button and the table head.
    shown = testsupport::WaitUntil([&] {
      const auto png = ScreenDir() / "info_view_under_main_dialog.png";
      if (!SaveWindowScreenshot(info, png.string())) return false;
      const auto pixels = ReadPng(png);
      return pixels && At(*pixels, button.left + 3, button.top + 3) == 0xE1E1E1u &&
             At(*pixels, list.left + 50, list.top + 3) == 0xF7F7F7u;
    });
    EndDialog(dialog, 0);
  });
  WindowOptions options;
  options.width = 100;
  options.height = 100;
  options.title = u"pelmor-test-dialog";
  DialogBox(options, testsupport::ForwardTo(&main));
  check.join();
  CloseInfoView();
  EXPECT_TRUE(shown);
}

TEST_F(X11ControlsTest, ShadowShowsOnlyUnderACompositor) {
  RegisterShadowClass();
  WindowOptions options;
  options.x = 300;
  options.y = 200;
  options.width = 622;
  options.height = 405;
  options.title = u"Shadowed";
  const HWND parent = CreateWindow(options, nullptr);
  ASSERT_TRUE(parent);
  CWndShadow plain;
  ASSERT_TRUE(plain.AttachToParent(parent, true));
  ShowWindow(parent, SW_SHOW);
  PumpPendingMessages();
  EXPECT_FALSE(IsWindowVisible(plain.GetShadowWindow()));  // no compositor: it would be black

  client_->ActAsCompositor();
  ASSERT_TRUE(IsCompositionEnabled());
  WindowOptions second = options;
  second.title = u"Shadowed too";
  const HWND composited = CreateWindow(second, nullptr);
  CWndShadow shadow;
  ASSERT_TRUE(shadow.AttachToParent(composited, true));
  ShowWindow(composited, SW_SHOW);
  PumpPendingMessages();
  const HWND window = shadow.GetShadowWindow();
  EXPECT_TRUE(IsWindowVisible(window));
  const auto shown = ShownAsPainted(window, ScreenDir() / "wnd_shadow.png",
                                    [](const Bitmap& b) { return b.width() == 682; });
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->pixel(29, 200), 0x1D050505u);  // the soft edge, premultiplied ARGB
  EXPECT_EQ(shown->pixel(100, 100), 0u);          // the hole under the dialog
  DestroyWindow(composited);
  DestroyWindow(parent);
}

}  // namespace
