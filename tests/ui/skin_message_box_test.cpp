// The skinned message boxes, run modally on worker threads under the headless display: the
// answers for every way a box ends, the layout, DPI, the repaint thread's end, and two boxes
// open at once on two threads.
#include "ui/skin_message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

#include "tests/support/wait_until.h"
#include "tests/ui/ui_test_util.h"
#include "ui/uninstall_message_box.h"

namespace {

using namespace platform;
using uitest::At;

constexpr COLORREF kBand = 0xB5474A;
constexpr COLORREF kFooter = 0xFDFBF7;

class MessageBoxTest : public uitest::HeadlessTest {};

// How a test ends a box.
using Ending = std::function<void(HWND)>;
Ending ClickAt(int x, int y) {
  // The coordinates are copied into the lambda, which runs long after ClickAt has returned.
  return [x, y](HWND hwnd) { headless::ClickIn(hwnd, x, y); };
}
const Ending kEscape = [](HWND hwnd) { headless::KeyPress(hwnd, VK_ESCAPE); };
const Ending kWindowManagerClose = [](HWND hwnd) { headless::RequestClose(hwnd); };

// Runs `show` on a worker thread, waits for its window titled `title`, ends it, returns the answer.
template <class Show>
auto RunBox(const std::u16string& title, Show show, const Ending& end) {
  auto answer = std::async(std::launch::async, show);
  const HWND hwnd = uitest::WaitForWindow(title);
  EXPECT_TRUE(hwnd);
  if (hwnd) {
    EXPECT_TRUE(headless::WaitIdle(hwnd));
    end(hwnd);
  }
  EXPECT_EQ(answer.wait_for(testsupport::kEventBound), std::future_status::ready);
  return answer.get();
}

// The box's own close button has an answer of its own, while Escape and a close request from the
// window manager share kBoxIdNoButton.
TEST_F(MessageBoxTest, OneButtonBoxAnswersWithWhatEndedIt) {
  struct Case {
    const char* name;
    Ending end;
    int answer;
  } cases[] = {
      {"button", ClickAt(240, 200), kBoxIdButton1},  // centred: 190..290, 182..214
      {"close button", ClickAt(470, 10), kBoxIdClose},
      {"escape", kEscape, kBoxIdNoButton},
      {"window manager", kWindowManagerClose, kBoxIdNoButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunBox(
                  u"Notice", [] { return ShowSkinMessageBox(nullptr, u"Notice", u"Done.", u"OK"); },
                  c.end),
              c.answer);
  }
}

// There is no separate answer for a dismissed box: closing it or pressing Escape counts as the
// second button, so a caller only has to compare with kBoxIdButton1.
TEST_F(MessageBoxTest, ConfirmBoxAnswersTheSecondButtonUnlessTheFirstWasPressed) {
  struct Case {
    const char* name;
    Ending end;
    int answer;
  } cases[] = {
      {"button 1", ClickAt(300, 200), kBoxIdButton1},  // 260..360
      {"button 2", ClickAt(420, 200), kBoxIdButton2},  // 370..470
      {"close button", ClickAt(470, 10), kBoxIdButton2},
      {"escape", kEscape, kBoxIdButton2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        RunBox(
            u"Confirm",
            [] { return ShowSkinConfirmBox(nullptr, u"Confirm", u"Sure?", u"Yes", u"No"); }, c.end),
        c.answer);
  }
}

TEST_F(MessageBoxTest, SizedBoxLaysItsButtonsOutFromItsSize) {
  // The margins match the default box: 520 - 10 = 510 on the right and 240 - 11 = 229 at the
  // bottom. The two clicks hit opposite extreme corners of the button pair.
  const auto show = [] {
    return ShowSkinConfirmBoxSized(nullptr, u"Sized", u"Text", u"Yes", u"No", 520, 240);
  };
  // Buttons at (300, 197, 400, 229) and (410, 197, 510, 229); edges count.
  EXPECT_EQ(RunBox(u"Sized", show, ClickAt(300, 197)), kBoxIdButton1);
  EXPECT_EQ(RunBox(u"Sized", show, ClickAt(510, 229)), kBoxIdButton2);
  EXPECT_EQ(RunBox(u"Sized", show,
                   [](HWND hwnd) {
                     RECT rect{};
                     GetWindowRect(hwnd, &rect);
                     // Centred on a 1920 by 1080 screen: (1920 - 520) / 2 = 700 and (1080 - 240) /
                     // 2 = 420.
                     EXPECT_EQ(rect, (RECT{700, 420, 1220, 660}));
                     headless::ClickIn(hwnd, 405, 210);  // between the buttons
                     // The click must have been handled before the window is checked, or a box
                     // wrongly closed by it could still look open.
                     headless::WaitIdle(hwnd);
                     EXPECT_TRUE(IsWindow(hwnd));
                     headless::KeyPress(hwnd, VK_ESCAPE);
                   }),
            kBoxIdButton2);
}

// Waits (ten seconds at most) until the box's repaint thread has shown its title band.
Bitmap WaitForPaint(HWND hwnd) {
  Bitmap shown;
  testsupport::WaitUntil([&] {
    shown = ReadWindowPixels(hwnd).value_or(Bitmap());
    return At(shown, 5, 5) == kBand;
  });
  // After a timeout this is the last picture read, and the caller's pixel checks then report the
  // missing paint.
  return shown;
}

TEST_F(MessageBoxTest, PaintsTitleBandMessageAndFooter) {
  RunBox(
      u"Paint", [] { return ShowSkinMessageBox(nullptr, u"Paint", u"Something happened.", u"OK"); },
      [](HWND hwnd) {
        // Painting happens on the repaint thread, so an idle message queue doesn't mean that the
        // picture is there yet.
        const Bitmap shown = WaitForPaint(hwnd);
        EXPECT_EQ(At(shown, 5, 5), kBand);
        // The band covers rows 0 to 35, the white middle 36 to 170 and the footer 171 to 224; the
        // checks sit on both sides of these edges.
        EXPECT_EQ(At(shown, 479, 35), kBand);
        EXPECT_EQ(At(shown, 200, 40), 0xFFFFFFu);
        EXPECT_EQ(At(shown, 5, 171), kFooter);
        EXPECT_EQ(At(shown, 479, 224), kFooter);
        // The message: dark text right of the icon, in the middle band.
        bool text = false;
        // Looks for any pixel that isn't white, so the test doesn't depend on the font or on where
        // the glyphs fall. Starting at x = 60 keeps the icon from counting as text.
        for (int y = 36; y < 171 && !text; ++y) {
          for (int x = 60; x < 470 && !text; ++x) text = At(shown, x, y) != 0xFFFFFFu;
        }
        EXPECT_TRUE(text);
        headless::KeyPress(hwnd, VK_ESCAPE);
      });
}

// At another DPI the window grows and shows its 96-DPI page scaled as a whole: the band
// reaches the right edge, the footer the bottom-right corner, and a click at the scaled centre
// of the button presses it.
TEST_F(MessageBoxTest, AtHigherDpiTheWindowShowsTheWholePageScaled) {
  const struct {
    int dpi, width, height;
  } cases[] = {{120, 600, 281}, {144, 720, 337}, {192, 960, 450}};  // 225 * 120 / 96 = 281.25
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    headless::SetScreen(1920, 1080, c.dpi);
    const int answer = RunBox(
        u"Dpi", [] { return ShowSkinMessageBox(nullptr, u"Dpi", u"Text", u"OK"); },
        [&](HWND hwnd) {
          RECT rect{};
          GetWindowRect(hwnd, &rect);
          EXPECT_EQ(rect.right - rect.left, c.width);
          EXPECT_EQ(rect.bottom - rect.top, c.height);
          RECT client{};
          GetClientRect(hwnd, &client);
          EXPECT_EQ(client.right, 480);
          EXPECT_EQ(client.bottom, 225);
          const Bitmap shown = WaitForPaint(hwnd);
          EXPECT_EQ(shown.width(), c.width);
          EXPECT_EQ(shown.height(), c.height);
          const auto scaled = [&](int n) { return n * c.dpi / 96; };
          EXPECT_EQ(At(shown, c.width - 1, scaled(35) - 1), kBand);
          EXPECT_EQ(At(shown, scaled(200), scaled(40) + 1), 0xFFFFFFu);
          EXPECT_EQ(At(shown, c.width - 1, c.height - 1), kFooter);
          // The button (190..290, 182..214) at its scaled centre.
          const int x = rect.left + scaled(240), y = rect.top + scaled(198);
          headless::MouseMove(x, y);
          headless::MouseDown(x, y);
          headless::MouseUp(x, y);
        });
    EXPECT_EQ(answer, kBoxIdButton1);
  }
}

// Records paints that reach a window already gone, and whether the thread was stopped.
class ProbeBox : public SkinMessageBox {
 public:
  ProbeBox() : SkinMessageBox(1) {}
  void OnPaint() override {
    ++paints;
    // Checked before the base class paints, so the count reflects the window's state as the paint
    // arrives.
    if (!IsWindow(m_hWnd)) ++late_paints;
    SkinMessageBox::OnPaint();
  }
  // Atomic because the repaint thread increments the counters while the test thread reads them.
  std::atomic<int> paints{0};
  std::atomic<int> late_paints{0};
};

TEST_F(MessageBoxTest, RepaintThreadIsJoinedBeforeTheBoxGoesWhicheverWayItEnds) {
  const Ending endings[] = {ClickAt(240, 200), ClickAt(470, 10), kEscape, kWindowManagerClose};
  for (const Ending& end : endings) {
    // The test keeps ownership and the worker gets a plain pointer, so the counters can still be
    // read after Show has returned and the window is gone.
    auto box = std::make_unique<ProbeBox>();
    box->SetTexts(u"Probe", u"Text", u"OK", u"");
    ProbeBox* raw = box.get();
    RunBox(
        u"Probe", [raw] { return raw->Show(nullptr); }, end);
    EXPECT_FALSE(box->RepaintThreadRunning());
    const int paints = box->paints;
    EXPECT_GT(paints, 0);
    // Gives a repaint thread that was left running time to paint again; an unchanged count shows
    // that it has stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(box->paints, paints);
    EXPECT_EQ(box->late_paints, 0);
  }
}

TEST_F(MessageBoxTest, BoxesOpenAtOnceOnTwoThreadsKeepToThemselves) {
  auto first = std::async(std::launch::async,
                          [] { return ShowSkinConfirmBox(nullptr, u"First", u"1", u"A", u"B"); });
  auto second = std::async(std::launch::async, [] {
    return ShowSkinConfirmBoxSized(nullptr, u"Second", u"2", u"A", u"B", 300, 150);
  });
  const HWND a = uitest::WaitForWindow(u"First");
  const HWND b = uitest::WaitForWindow(u"Second");
  ASSERT_TRUE(a && b);
  ASSERT_NE(a, b);
  headless::WaitIdle(a);
  headless::WaitIdle(b);
  // Each window paints its own box at its own size.
  EXPECT_EQ(ReadWindowPixels(a)->width(), 480);
  EXPECT_EQ(ReadWindowPixels(b)->width(), 300);
  // A command to one box ends that box only.
  PostMessage(b, WM_COMMAND, kBoxIdButton1, 0);
  EXPECT_EQ(second.wait_for(testsupport::kEventBound), std::future_status::ready);
  EXPECT_EQ(second.get(), kBoxIdButton1);
  EXPECT_TRUE(IsWindow(a));
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  headless::KeyPress(a, VK_ESCAPE);
  EXPECT_EQ(first.wait_for(testsupport::kEventBound), std::future_status::ready);
  EXPECT_EQ(first.get(), kBoxIdButton2);
}

TEST_F(MessageBoxTest, UninstallBoxConfirmsOnlyWithRemove) {
  struct Case {
    const char* name;
    Ending end;
    bool confirmed;
  } cases[] = {
      {"remove", ClickAt(320, 165), true},  // Remove 270..370, 149..181
      {"cancel", ClickAt(430, 165), false}, {"close button", ClickAt(490, 10), false},
      {"escape", kEscape, false},           {"window manager", kWindowManagerClose, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as true and must come back false, so the function has to write the flag even when the
    // box is cancelled or closed.
    bool remove_config = true;
    // The lambda may refer to the local flag because RunBox returns only after the worker has
    // delivered its answer.
    const bool confirmed = RunBox(
        u"Pelmor 12", [&] { return ShowUninstallConfirm(nullptr, u"Pelmor 12", &remove_config); },
        c.end);
    EXPECT_EQ(confirmed, c.confirmed);
    EXPECT_FALSE(remove_config);
  }
}

TEST_F(MessageBoxTest, UninstallBoxReportsTheCheckBox) {
  // One click ticks the box and a second clears it again, so only the odd count may report true.
  for (const int clicks : {1, 2}) {
    SCOPED_TRACE(clicks);
    // Starts as false here, so a true result can only come from the ticked box.
    bool remove_config = false;
    const bool confirmed = RunBox(
        u"Pelmor 12", [&] { return ShowUninstallConfirm(nullptr, u"Pelmor 12", &remove_config); },
        [clicks](HWND hwnd) {
          // The check box is given relative to the 36-pixel title band, which puts the click at y
          // = 106.
          for (int i = 0; i < clicks; ++i) headless::ClickIn(hwnd, 25, 36 + 70);
          headless::ClickIn(hwnd, 320, 165);
        });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(remove_config, clicks == 1);
  }
}

}  // namespace
