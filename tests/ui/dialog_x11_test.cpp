// The test dialog in a real X window (a private Xvfb): its screenshot matches the pixels the
// headless backend paints for it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_test_dialog.h"
#include "tests/support/window_xvfb.h"

namespace {

using namespace platform;

Bitmap PaintHeadless() {
  EXPECT_TRUE(InitWindowSystem(DisplayKind::Headless));
  headless::SetScreen(1920, 1080, 96);
  testsupport::WindowTestDialog dialog;
  testsupport::DialogThread thread(&dialog);
  EXPECT_TRUE(headless::WaitIdle(thread.hwnd()));
  Bitmap pixels = ReadWindowPixels(thread.hwnd()).value_or(Bitmap());
  EndDialog(thread.hwnd(), 0);
  EXPECT_TRUE(thread.Join());
  ShutdownWindowSystem();
  return pixels;
}

TEST(X11Dialog, ShowsInARealWindowAndItsScreenshotMatchesTheHeadlessPixels) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  const Bitmap expected = PaintHeadless();
  ASSERT_EQ(expected.width(), 622);
  ASSERT_EQ(expected.height(), 405);

  testsupport::TempHome home;
  testsupport::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running());
  testsupport::ScopedEnv display("DISPLAY", xvfb.display().c_str());
  ASSERT_TRUE(InitWindowSystem(DisplayKind::X11));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_FALSE(IsCompositionEnabled());

  testsupport::WindowTestDialog dialog;
  testsupport::DialogThread thread(&dialog);
  const HWND hwnd = thread.hwnd();
  ASSERT_TRUE(hwnd);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 649);
  EXPECT_EQ(rect.top, 337);

  // The server shows the window once it has mapped it; poll its screenshot until it matches.
  const std::string png = (home.root() / "dialog.png").string();
  std::optional<Bitmap> shown;
  const bool same = testsupport::WaitUntil([&] {
    InvalidateRect(hwnd);
    headless::WaitIdle(hwnd);
    if (!SaveWindowScreenshot(hwnd, png)) return false;
    const std::string bytes = testsupport::ReadFileBytes(png);
    shown = DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return shown && shown->width() == expected.width() && shown->height() == expected.height() &&
           std::equal(expected.data(), expected.data() + 622 * 405, shown->data());
  });
  ASSERT_TRUE(shown.has_value());
  EXPECT_TRUE(same);
  EXPECT_EQ(PixelToColorRef(shown->pixel(5, 5)), testsupport::kBandColour);

  EndDialog(hwnd, 0);
  EXPECT_TRUE(thread.Join());
  ShutdownWindowSystem();
}

// Input through the X server: synthetic pointer events sent to the dialog's X window by a
// second client move it by dragging and press its close button.
TEST(X11Dialog, TakesPointerInputFromTheServer) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  testsupport::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running());
  testsupport::ScopedEnv display("DISPLAY", xvfb.display().c_str());
  ASSERT_TRUE(InitWindowSystem(DisplayKind::X11));

  testsupport::WindowTestDialog dialog;
  testsupport::DialogThread thread(&dialog);
  const HWND hwnd = thread.hwnd();
  ASSERT_TRUE(hwnd);
  ASSERT_TRUE(headless::WaitIdle(hwnd));

  testsupport::XClient client(xvfb.display());
  ASSERT_TRUE(client.ok());
  const unsigned long xid = client.FindWindow("pelmor-test-dialog");
  ASSERT_NE(xid, 0u);

  // Drag from empty skin by (+50, +30). The move starts when the dialog has seen the press.
  // Every wait below is for the event the next step needs: under load the server, its event
  // thread and the dialog thread may each lag by seconds.
  client.Press(xid, 649 + 300, 337 + 200);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.presses == 1; }));
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  client.Motion(xid, 649 + 350, 337 + 230, true);
  client.Release(xid, 649 + 350, 337 + 230);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog.move_ends == 1; }));
  RECT moved{};
  GetWindowRect(hwnd, &moved);
  EXPECT_EQ(moved, (RECT{699, 367, 699 + 622, 367 + 405}));
  // The server has it where the window system put it once it has read the move request.
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return client.Position(xid) == std::pair<int, int>{699, 367}; }));

  // A compositing manager that starts is noticed and announced to the windows.
  EXPECT_FALSE(IsCompositionEnabled());
  client.ActAsCompositor();
  EXPECT_TRUE(IsCompositionEnabled());
  EXPECT_TRUE(testsupport::WaitUntil([&] { return dialog.composition_changes == 1; }));
  ASSERT_TRUE(headless::WaitIdle(hwnd));
  EXPECT_EQ(dialog.composition_changes.load(), 1);
  EXPECT_EQ(dialog.move_ends.load(), 1);

  // The close button (client 603..620, 0..21) closes the dialog.
  client.Press(xid, 699 + 610, 367 + 10);
  client.Release(xid, 699 + 610, 367 + 10);
  EXPECT_TRUE(thread.Join());
  ShutdownWindowSystem();
}

}  // namespace
