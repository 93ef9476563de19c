// The X11 display in a private Xvfb: what a desktop reads of our windows (class, process,
// names, icon, stacking), typing through the server into an edit box, the clipboard of another
// client and the screen saver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/canvas/font.h"
#include "platform/utf.h"
#include "platform/window/desktop.h"
#include "platform/window/edit.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "platform/window/window_state.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_loop_thread.h"
#include "tests/support/window_test_dialog.h"
#include "tests/support/window_xvfb.h"
#include "tests/support/xvfb_fixture.h"

// Key symbols, spelled out: Xlib's headers stay out of the suites.
namespace keysym {
constexpr unsigned long a = 0x61, h = 0x68, i = 0x69, z = 0x7a, BackSpace = 0xff08,
                        Left = 0xff51, eacute = 0xe9, cyrillic_zhe = 0x6d6,
                        cjk_zhong = 0x01004e2d, emoji = 0x0101f600;
constexpr unsigned ShiftMask = 1, ControlMask = 4;
}  // namespace keysym

namespace {

using namespace platform;
using testsupport::WaitUntil;

class X11WindowTest : public testsupport::XvfbTest {
 protected:
  void TearDown() override {
    loop_.reset();
    XvfbTest::TearDown();
  }

  // A shown window on a loop thread, and its X window.
  unsigned long Show(const std::u16string& title, int x, int y, int w, int h) {
    loop_ = std::make_unique<testsupport::LoopThread>();
    loop_->Run([&] {
      SetWindowText(loop_->hwnd, title);
      MoveWindow(loop_->hwnd, x, y, w, h, false);
      ShowWindow(loop_->hwnd, SW_SHOW);
    });
    EXPECT_TRUE(headless::WaitIdle(loop_->hwnd));
    return client_->FindWindow(Utf16ToUtf8(title));
  }

  std::unique_ptr<testsupport::LoopThread> loop_;
};

TEST_F(X11WindowTest, TheDesktopReadsClassProcessNamesIconAndStacking) {
  const unsigned long xid = Show(u"Pelmor-Setup", 100, 100, 300, 200);
  ASSERT_NE(xid, 0u);
  EXPECT_EQ(client_->WmClass(xid), (std::pair<std::string, std::string>{
                                       program_invocation_short_name, "Pelmor-setup"}));
  EXPECT_EQ(client_->Property32(xid, "_NET_WM_PID"), (std::vector<long>{getpid()}));
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(client_->Property8(xid, "WM_CLIENT_MACHINE"), host);

  // A name outside Latin-1: UTF-8 in _NET_WM_NAME, and WM_NAME as compound text, not raw bytes.
  const std::u16string title = u"Pelmor 12 Installer \u2014 \u00e9\u4e2d\u6587";
  SetWindowText(loop_->hwnd, title);
  std::string type;
  EXPECT_EQ(client_->Property8(xid, "_NET_WM_NAME", &type), Utf16ToUtf8(title));
  EXPECT_EQ(type, "UTF8_STRING");
  client_->Property8(xid, "WM_NAME", &type);
  EXPECT_EQ(type, "COMPOUND_TEXT");
  EXPECT_EQ(client_->WmName(xid), Utf16ToUtf8(title));
  SetWindowText(loop_->hwnd, u"Caf\u00e9");
  client_->Property8(xid, "WM_NAME", &type);
  EXPECT_EQ(type, "STRING");
  EXPECT_EQ(client_->WmName(xid), "Caf\xc3\xa9");

  // The big and the small icon both stay; alpha goes to the desktop unpremultiplied.
  Bitmap big(2, 1, PixelFormat::Argb32);
  big.set_pixel(0, 0, 0x80400000u);  // half-transparent red, premultiplied
  big.set_pixel(1, 0, 0x00000000u);
  const Bitmap small(1, 1, PixelFormat::Rgb24, 0x00123456u);
  EXPECT_TRUE(SetWindowIcon(loop_->hwnd, big));
  DefWindowProc(loop_->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(&small));
  EXPECT_TRUE(SetWindowIcon(loop_->hwnd, small));  // the same size again replaces it
  EXPECT_EQ(client_->Property32(xid, "_NET_WM_ICON"),
            (std::vector<long>{2, 1, static_cast<long>(0x80800000u), 0, 1, 1,
                               static_cast<long>(0xFF123456u)}));

  // Kept above, and given the input (no window manager runs here to do it).
  EXPECT_TRUE(SetTopmost(loop_->hwnd));
  EXPECT_EQ(client_->Property32(xid, "_NET_WM_STATE"),
            (std::vector<long>{static_cast<long>(client_->Atom("_NET_WM_STATE_ABOVE"))}));
  EXPECT_TRUE(ActivateWindow(loop_->hwnd));
  EXPECT_TRUE(WaitUntil([&] { return client_->FocusedWindow() == xid; }));
  ShowWindow(loop_->hwnd, SW_HIDE);
  EXPECT_FALSE(ActivateWindow(loop_->hwnd));  // nothing to bring to the front
}

TEST_F(X11WindowTest, TypingThroughTheServerReachesTheFocusedEditBox) {
  const unsigned long xid = Show(u"typing", 200, 150, 400, 200);
  ASSERT_NE(xid, 0u);
  const Font font(FontSpec{kTestFontFace, -10, FW_NORMAL, false});
  const HWND box = CreateEditWindow(loop_->hwnd, {20, 40, 220, 66}, kEditBorder);
  ASSERT_TRUE(SetEditFont(box, &font));
  using namespace keysym;
  client_->MapKeys({eacute, cyrillic_zhe, cjk_zhong, emoji});
  // The click gives the box the focus, so the keys of the top-level window go to it. It comes
  // after the new keyboard map, so once it has arrived the map has too.
  client_->Press(xid, 200 + 30, 150 + 50);
  client_->Release(xid, 200 + 30, 150 + 50);
  ASSERT_TRUE(WaitUntil([&] { return GetFocus(loop_->hwnd) == box; }));
  for (unsigned long k : {h, i, eacute, cyrillic_zhe, cjk_zhong, emoji}) client_->Key(xid, k);
  client_->Key(xid, BackSpace);  // the emoji, both halves
  client_->Key(xid, Left, ShiftMask);
  client_->Key(xid, z);  // over the selected character
  const std::u16string expected = u"hi\u00e9\u0436z";
  EXPECT_TRUE(WaitUntil([&] { return GetWindowText(box) == expected; }))
      << Utf16ToUtf8(GetWindowText(box));
  client_->Key(xid, a, ControlMask);  // select all, then type over it
  client_->Key(xid, z);
  EXPECT_TRUE(WaitUntil([&] { return GetWindowText(box) == u"z"; }))
      << Utf16ToUtf8(GetWindowText(box));
  // What the server shows of the window includes the box.
  ASSERT_TRUE(headless::WaitIdle(loop_->hwnd));
  const testsupport::TempHome home;  // a folder of this test's own, not a shared name in /tmp
  const std::string shot = (home.root() / "typing.png").string();
  EXPECT_TRUE(WaitUntil([&] {
    InvalidateRect(box);
    headless::WaitIdle(loop_->hwnd);
    if (!SaveWindowScreenshot(loop_->hwnd, shot)) return false;
    const std::string bytes = testsupport::ReadFileBytes(shot);
    const auto png = DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return png && png->pixel(20, 40 + 10) == ColorRefToPixel(0xD77800) &&  // focused border
           png->pixel(10, 10) == 0xFFFFFFu && png->pixel(20 + 3 + 1, 40 + 2 + 5) == 0u;  // "z"
  }));
}

// The server is sent only the tiles that changed: a child repainted, moved or hidden and the
// parent drawn beside it all reach the screen, which then shows what the window holds.
TEST_F(X11WindowTest, TheServerShowsEveryChangeOfTheParentAndItsChild) {
  ASSERT_NE(Show(u"tiles", 100, 100, 300, 200), 0u);
  const HWND parent = loop_->hwnd;
  std::atomic<COLORREF> colour{0x00A000};
  const HWND child = window::CreateChildWindow(parent, {40, 40, 140, 100},
                                       [&](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
                                         if (m != WM_PAINT) return 0;
                                         if (auto dc = GetDC(h))
                                           dc->FillRect({0, 0, 100, 60}, colour.load());
                                         return 0;
                                       });
  ASSERT_TRUE(child);
  const testsupport::TempHome home;
  const std::string shot = (home.root() / "tiles.png").string();
  // True once the server's picture of the window is what the window holds and has `want` at
  // (x, y).
  const auto shows = [&](int x, int y, COLORREF want) {
    return WaitUntil([&] {
      headless::WaitIdle(parent);
      const auto held = ReadWindowPixels(parent);
      if (!held || held->pixel(x, y) != ColorRefToPixel(want)) return false;
      if (!SaveWindowScreenshot(parent, shot)) return false;
      const std::string bytes = testsupport::ReadFileBytes(shot);
      const auto png =
          DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      return png && png->width() == held->width() && png->height() == held->height() &&
             std::equal(held->data(), held->data() + held->width() * held->height(), png->data());
    });
  };
  if (auto dc = GetDC(parent)) dc->FillRect({0, 0, 300, 200}, 0x808080);
  InvalidateRect(child);
  EXPECT_TRUE(shows(50, 50, 0x00A000));
  colour = 0x0000C0;
  InvalidateRect(child);
  EXPECT_TRUE(shows(50, 50, 0x0000C0));
  if (auto dc = GetDC(parent)) dc->FillRect({200, 150, 210, 160}, 0xC00000);
  EXPECT_TRUE(shows(205, 155, 0xC00000));
  loop_->Run([&] { MoveWindow(child, 150, 20, 100, 60, true); });
  EXPECT_TRUE(shows(160, 30, 0x0000C0));
  loop_->Run([&] { ShowWindow(child, SW_HIDE); });
  EXPECT_TRUE(shows(205, 155, 0xC00000));
  const auto held = ReadWindowPixels(parent);
  ASSERT_TRUE(held);
  EXPECT_NE(held->pixel(160, 30), ColorRefToPixel(0x0000C0));
  // Scattered single pixels, a write through the canvas's bitmap, and the child going away
  // for good all reach the server (the window compares only what was drawn on).
  loop_->Run([&] { ShowWindow(child, SW_SHOW); });
  EXPECT_TRUE(shows(160, 30, 0x0000C0));
  if (auto dc = GetDC(parent)) {
    for (int i = 0; i < 12; ++i) dc->SetPixel(7 + i * 23, 3 + i * 17, 0x00C0C0);
  }
  EXPECT_TRUE(shows(7 + 11 * 23, 3 + 11 * 17, 0x00C0C0));
  if (auto dc = GetDC(parent)) dc->target().set_pixel(299, 199, 0xC000C0);
  EXPECT_TRUE(shows(299, 199, 0xC000C0));
  loop_->Run([&] { DestroyWindow(child); });
  EXPECT_TRUE(shows(160, 30, 0x808080));
}

TEST_F(X11WindowTest, ClipboardTextComesFromTheClientThatOwnsIt) {
  EXPECT_EQ(GetClipboardText(), std::nullopt);  // nobody owns it
  {
    testsupport::ClipboardOwner owner(session_->display(), "Gr\xc3\xbc\xc3\x9f" "e \xe4\xb8\xad");
    ASSERT_TRUE(owner.ok());
    EXPECT_EQ(GetClipboardText(), u"Gr\u00fc\u00dfe \u4e2d");
    EXPECT_EQ(GetClipboardText(), u"Gr\u00fc\u00dfe \u4e2d");  // and again
  }
}

TEST_F(X11WindowTest, ScreenSaverTimeoutAndEnd) {
  EXPECT_TRUE(SetScreenSaverTimeout(321));
  EXPECT_EQ(client_->ScreenSaverTimeout(), 321);
  EXPECT_EQ(GetScreenSaverTimeout(), 321);
  EXPECT_TRUE(SetScreenSaverTimeout(0));
  EXPECT_EQ(GetScreenSaverTimeout(), 0);
  EXPECT_FALSE(SetScreenSaverTimeout(-5));
  SetScreenSaverTimeout(600);
  EXPECT_FALSE(EndScreenSaver());  // none runs
  client_->ActivateScreenSaver();
  EXPECT_TRUE(EndScreenSaver());
  EXPECT_FALSE(EndScreenSaver());
}

}  // namespace
