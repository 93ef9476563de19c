#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/window/desktop.h"
#include "platform/window/headless.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_loop_thread.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

WindowOptions Opts(int x, int y, int width, int height) {
  WindowOptions options;
  options.x = x;
  options.y = y;
  options.width = width;
  options.height = height;
  return options;
}

using testsupport::LoopThread;

class WindowSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the test framework skip the test body, so no test runs without a
    // window system.
    ASSERT_TRUE(InitWindowSystem(DisplayKind::Headless));
    headless::SetScreen(1920, 1080, 96);
  }
  void TearDown() override { ShutdownWindowSystem(); }
};

TEST_F(WindowSystem, AStaleHandleFailsEverywhere) {
  const HWND first = CreateWindow(Opts(0, 0, 10, 10), nullptr);
  ASSERT_TRUE(IsWindow(first));
  EXPECT_TRUE(DestroyWindow(first));
  const HWND second = CreateWindow(Opts(0, 0, 10, 10), nullptr);  // reuses the slot
  // The slot is the same but the handle differs, so an old handle cannot reach the window that
  // took its place. The calls below rely on that: each one fails although the slot is in use.
  EXPECT_NE(first, second);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(SendMessage(first, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(first, WM_USER, 0, 0));
  // Zero means failure, since a successful call returns the timer's id.
  EXPECT_EQ(SetTimer(first, 1, 10), 0u);
  EXPECT_FALSE(GetDC(first));
  EXPECT_FALSE(ShowWindow(first, SW_SHOW));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x12345678)));
  EXPECT_FALSE(IsWindow(nullptr));
  DestroyWindow(second);
}

TEST_F(WindowSystem, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  std::thread::id served_on;
  // Declared before the other thread because that one's procedure refers to this object. Locals
  // are destroyed in reverse order, so this one outlives its user.
  LoopThread b([&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m != WM_USER + 2) return 0;
    // B asks A back while A is waiting for B.
    return SendMessage(reinterpret_cast<HWND>(w), WM_USER + 3, 0, 0) + 1;
  });
  LoopThread a([&](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_USER + 3) {
      served_on = std::this_thread::get_id();
      return 41;
    }
    // The handle travels in WPARAM so that B knows whom to ask back. The chain is test to A, A to
    // B, B to A: A answers 41 from inside its own unfinished send, B adds 1, and 42 comes back
    // through A.
    if (m == WM_USER + 4) return SendMessage(b.hwnd, WM_USER + 2, reinterpret_cast<WPARAM>(h), 0);
    return 0;
  });
  EXPECT_EQ(SendMessage(a.hwnd, WM_USER + 4, 0, 0), 42);
  std::thread::id a_thread;
  a.Run([&] { a_thread = std::this_thread::get_id(); });
  // The nested request ran on A's own thread, so a waiting sender still serves its window and the
  // procedure is not entered from B's thread.
  EXPECT_EQ(served_on, a_thread);
}

TEST_F(WindowSystem, PostNeverBlocksAndThePayloadIsFreedAfterItsMessage) {
  struct Payload : UserPayload {
    explicit Payload(std::atomic<int>* freed) : freed(freed) {}
    ~Payload() override { ++*freed; }
    // Points at the test's counter, which is declared before the loop thread and so outlives every
    // queued payload.
    std::atomic<int>* freed;
    int value = 7;
  };
  std::atomic<int> freed{0};
  std::atomic<int> seen{-1};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  LoopThread t([&](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
    if (m == WM_USER + 5) released.wait();  // keeps the owner busy
    // Packs two facts into one number: the value 7, plus 100 for each payload already freed. A
    // payload destroyed before its message was handled would give 107 instead of 7.
    if (m == WM_APP_PAYLOAD) seen = reinterpret_cast<Payload*>(l)->value + freed.load() * 100;
    return 0;
  });
  // Has to be posted first. It holds the owner in its handler, so the payload posted next stays
  // queued until the promise is set.
  EXPECT_TRUE(PostMessage(t.hwnd, WM_USER + 5, 0, 0));
  EXPECT_TRUE(PostPayload(t.hwnd, 0, std::make_unique<Payload>(&freed)));  // returns at once
  // The payload is still queued or waiting behind the blocked handler, so nothing may have freed
  // it yet.
  EXPECT_EQ(freed.load(), 0);
  release.set_value();
  ASSERT_TRUE(headless::WaitIdle(t.hwnd));
  EXPECT_EQ(seen.load(), 7);  // alive while the procedure ran
  EXPECT_EQ(freed.load(), 1);
  t.Stop();
  // A window that is gone frees the payload at once.
  EXPECT_FALSE(PostPayload(t.hwnd, 0, std::make_unique<Payload>(&freed)));
  // A refused post still takes ownership, so the caller has nothing to clean up.
  EXPECT_EQ(freed.load(), 2);
}

TEST_F(WindowSystem, SendToAWindowWhoseThreadEndedReturnsZero) {
  HWND orphan = nullptr;
  // The join matters: the thread has surely ended before its window is looked at, and the window
  // is expected to go with it.
  std::thread([&] { orphan = CreateWindow(Opts(0, 0, 10, 10), nullptr); }).join();
  EXPECT_FALSE(IsWindow(orphan));
  EXPECT_EQ(SendMessage(orphan, WM_USER, 0, 0), 0);
}

TEST_F(WindowSystem, TimersSetAndKilledFromAnotherThreadTickOnTheOwner) {
  // Time now moves just when the test advances it, so the due times below are exact and do not
  // depend on the speed of the machine.
  headless::UseManualClock(5000);
  std::vector<std::pair<WPARAM, std::thread::id>> ticks;
  LoopThread t([&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_TIMER) ticks.emplace_back(w, std::this_thread::get_id());
    return 0;
  });
  std::thread::id owner;
  t.Run([&] { owner = std::this_thread::get_id(); });
  EXPECT_EQ(SetTimer(t.hwnd, 3, 50), 3u);
  EXPECT_EQ(SetTimer(t.hwnd, 3, 200), 3u);  // the same id again: restarted, not doubled
  // The clock goes from 5000 to 5100. The first setting would have been due at 5050, the restarted
  // one is due at 5200, so a tick here would mean that the old interval survived.
  headless::AdvanceClock(100);
  ASSERT_TRUE(headless::WaitIdle(t.hwnd));
  EXPECT_TRUE(ticks.empty());
  // Now 5200, the due time of the restarted timer: exactly one tick.
  headless::AdvanceClock(100);
  ASSERT_TRUE(headless::WaitIdle(t.hwnd));
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0], (std::pair<WPARAM, std::thread::id>{3, owner}));
  EXPECT_TRUE(KillTimer(t.hwnd, 3));
  // The first kill removed the timer, so a second one finds nothing and says so.
  EXPECT_FALSE(KillTimer(t.hwnd, 3));
  headless::AdvanceClock(1000);
  ASSERT_TRUE(headless::WaitIdle(t.hwnd));
  EXPECT_EQ(ticks.size(), 1u);
  // Later tests, such as the next one with its 1 ms timer, need real time to pass.
  headless::UseRealClock();
}

TEST_F(WindowSystem, WaitIdleReturnsWhileATimerHandlerOutlastsItsInterval) {
  // Every tick takes longer than the interval, so a timer is always due again; the waiter only
  // waits for what was due when it began.
  std::atomic<int> ticks{0};
  LoopThread t([&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_TIMER) {
      ++ticks;
      std::this_thread::sleep_for(3ms);
    }
    return 0;
  });
  ASSERT_EQ(SetTimer(t.hwnd, 1, 1), 1u);
  // The result is not used here; the assertion below reports a timer that never got going.
  testsupport::WaitUntil([&] { return ticks >= 2; });
  ASSERT_GE(ticks.load(), 2);
  // Waiting for a moment with no timer due would use up the 3 seconds and return false. Repeating
  // it makes a lucky gap between ticks an unlikely explanation.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(headless::WaitIdle(t.hwnd, 3s));
  KillTimer(t.hwnd, 1);
}

TEST_F(WindowSystem, CaptureSendsThePointerOutsideInSignedClientCoordinates) {
  std::vector<std::pair<UINT, POINT>> mouse;
  LoopThread t([&](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_MOUSEMOVE) {
      // LOWORD and HIWORD give unsigned values, so the cast to 16 signed bits is what brings
      // negative coordinates back: -10 travels as 0xFFF6 and would otherwise read as 65526.
      mouse.push_back({m,
                       {static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(l))),
                        static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(l)))}});
    }
    return 0;
  });
  // The window covers x from 100 to 199 and y from 100 to 179, so both points used below lie
  // outside it.
  MoveWindow(t.hwnd, 100, 100, 100, 80, false);
  ShowWindow(t.hwnd, SW_SHOW);
  headless::MouseDown(50, 50);  // outside, no capture: nobody gets it
  headless::MouseUp(50, 50);
  ASSERT_TRUE(headless::WaitIdle(t.hwnd));
  EXPECT_TRUE(mouse.empty());
  SetCapture(t.hwnd);
  EXPECT_EQ(GetCapture(), t.hwnd);
  headless::MouseMove(90, 95);
  headless::MouseUp(90, 95);
  ASSERT_TRUE(headless::WaitIdle(t.hwnd));
  ASSERT_EQ(mouse.size(), 2u);
  EXPECT_EQ(mouse[1].first, WM_LBUTTONUP);
  // Client coordinates are taken from the window's corner: 90 - 100 = -10 and 95 - 100 = -5.
  EXPECT_EQ(mouse[1].second, (POINT{-10, -5}));
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // A disabled window gets no mouse.
  EnableWindow(t.hwnd, false);
  headless::ClickIn(t.hwnd, 10, 10);
  ASSERT_TRUE(headless::WaitIdle(t.hwnd));
  EXPECT_EQ(mouse.size(), 2u);
}

// At another DPI a window keeps its client area in 96-DPI pixels and shows that picture scaled
// to its size; the pointer reaches it divided back, and its fonts are laid out at their 96-DPI
// sizes.
TEST_F(WindowSystem, AtEveryDpiTheClientStaysIn96DpiPixelsAndShowsScaled) {
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    headless::SetScreen(1920, 1080, dpi);
    std::atomic<LPARAM> pressed{-1};
    LoopThread t([&](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
      if (m == WM_LBUTTONDOWN) pressed = l;
      return 0;
    });
    const int width = 200 * dpi / 96, height = 100 * dpi / 96;
    MoveWindow(t.hwnd, 100, 100, width, height, false);
    ShowWindow(t.hwnd, SW_SHOW);
    RECT client{};
    ASSERT_TRUE(GetClientRect(t.hwnd, &client));
    EXPECT_EQ(client, (RECT{0, 0, 200, 100}));
    {
      const auto dc = GetDC(t.hwnd);
      ASSERT_TRUE(dc);
      EXPECT_EQ(dc->width(), 200);
      dc->FillRect({0, 0, 100, 100}, 0x0000FF);
      dc->FillRect({100, 0, 200, 100}, 0xFF0000);
    }
    // The device pixel under the centre of a client pixel.
    const auto device = [dpi](int n) { return static_cast<int>((n + 0.5) * dpi / 96); };
    const auto shown = ReadWindowPixels(t.hwnd);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), width);
    EXPECT_EQ(shown->height(), height);
    EXPECT_EQ(PixelToColorRef(shown->pixel(device(97), device(50))), 0x0000FFu);
    EXPECT_EQ(PixelToColorRef(shown->pixel(device(102), device(50))), 0xFF0000u);
    EXPECT_EQ(PixelToColorRef(shown->pixel(width - 1, height - 1)), 0xFF0000u);  // no margin
    for (int x = 0; x < 200; ++x) {
      POINT p{x, x / 2};
      ClientToScreen(t.hwnd, &p);
      EXPECT_EQ(p.x, 100 + device(x));
      ScreenToClient(t.hwnd, &p);
      EXPECT_EQ(p, (POINT{x, x / 2}));
    }
    headless::MouseDown(100 + device(150), 100 + device(30));
    headless::MouseUp(100 + device(150), 100 + device(30));
    ASSERT_TRUE(headless::WaitIdle(t.hwnd));
    EXPECT_EQ(pressed.load(), MAKELPARAM(150, 30));

    // A font made for the DPI draws in the canvas as its 96-DPI size does at 96.
    Bitmap a(200, 40), b(200, 40);
    Canvas at_dpi(a, dpi), at_96(b, 96);
    const Font made(FontSpec{u"ArialMT", -MulDiv(14, dpi, 96)});
    const Font plain(FontSpec{u"ArialMT", -14});
    at_dpi.SelectFont(&made);
    at_96.SelectFont(&plain);
    EXPECT_EQ(at_dpi.font().pixel_size(), 14);
    EXPECT_EQ(at_dpi.GetTextExtent(u"Click to Install"), at_96.GetTextExtent(u"Click to Install"));
  }
}

TEST_F(WindowSystem, NestedModalLoopsEndInOrderAndAQuitReachesTheOuterLoop) {
  // Each box announces itself from WM_INITDIALOG; the test waits for that, not for a time.
  std::vector<int> order;
  // A promise can be set just once, so the outer box, which is opened twice in this test, needs
  // one for each opening.
  std::promise<HWND> first_outer, inner_box, second_outer;
  std::promise<HWND>* outer_ready = &first_outer;  // touched on the loop thread only
  // Runs a modal box and returns what EndDialog was given, ten times the depth. The depth is
  // copied into the handler; the rest is captured by reference.
  auto box = [&](int depth) {
    return DialogBox(Opts(0, 0, 50, 50), [&, depth](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
      if (m == WM_INITDIALOG && depth == 2) inner_box.set_value(h);
      if (m == WM_COMMAND && w == IDOK) {
        EndDialog(h, depth * 10);
        return 1;
      }
      return 0;
    });
  };
  LoopThread t([&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_USER + 6) {
      // A modal box whose own handler opens a second one.
      order.push_back(static_cast<int>(
          DialogBox(Opts(0, 0, 60, 60), [&](HWND h, UINT m2, WPARAM, LPARAM) -> INT_PTR {
            // Announces this box and moves the pointer on in one step, so the next outer box sets
            // the second promise. Setting the first again would throw.
            if (m2 == WM_INITDIALOG) std::exchange(outer_ready, &second_outer)->set_value(h);
            if (m2 == WM_USER + 7) {
              order.push_back(static_cast<int>(box(2)));
              EndDialog(h, 1);
              return 1;
            }
            return 0;
          })));
    }
    return 0;
  });
  // Gives up after 10 seconds with a null handle, so a box that never opens fails the test instead
  // of hanging it. Call it once for each promise, since a future can be taken from it just once.
  auto wait = [](std::promise<HWND>& ready) {
    auto future = ready.get_future();
    return future.wait_for(10s) == std::future_status::ready ? future.get() : nullptr;
  };
  PostMessage(t.hwnd, WM_USER + 6, 0, 0);
  // Post to the first box once to open the second (a second post would reach the first box
  // again from inside the nested loop), then end the second from here.
  const HWND outer = wait(first_outer);
  ASSERT_TRUE(outer);
  PostMessage(outer, WM_USER + 7, 0, 0);
  const HWND inner = wait(inner_box);
  ASSERT_TRUE(inner);
  SendMessage(inner, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(headless::WaitIdle(t.hwnd));
  // The inner box ends first and records 2 * 10 = 20 while the outer handler is still running;
  // that handler then ends its own box with 1.
  EXPECT_EQ(order, (std::vector<int>{20, 1}));
  EXPECT_FALSE(IsWindow(outer));
  EXPECT_FALSE(IsWindow(inner));
  // A quit inside a modal loop ends it and stays posted for the thread's own loop.
  PostMessage(t.hwnd, WM_USER + 6, 0, 0);
  ASSERT_TRUE(wait(second_outer));
  // Run executes this on the loop thread, inside the modal loop, which is where the quit has to be
  // posted to reach that loop first.
  t.Run([] { PostQuitMessage(0); });
  t.Stop();  // returns only when the outer loop saw the quit
  // The quit made the third DialogBox return 0. Reading the vector is fine here because the loop
  // has ended.
  EXPECT_EQ(order, (std::vector<int>{20, 1, 0}));
}

TEST_F(WindowSystem, EndDialogFromAnotherThreadNeverWaitsOnTheModalLoop) {
  // The box shows itself while it initialises and is ended from another thread then; that
  // thread must return at once, not wait for the owner to hide the box.
  std::thread ender;
  std::future<void> ended;
  bool returned_in_time = false;
  const INT_PTR result =
      DialogBox(Opts(0, 0, 40, 40), [&](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m != WM_INITDIALOG) return 0;
        ShowWindow(h, SW_SHOW);
        // The future becomes ready when EndDialog has returned on the other thread, which is
        // exactly what is being timed.
        std::packaged_task<void()> task([h] { EndDialog(h, 5); });
        ended = task.get_future();
        ender = std::thread(std::move(task));
        // This thread is inside WM_INITDIALOG and handles no messages during the wait. If
        // EndDialog needed an answer from it, the 5 seconds would run out.
        returned_in_time = ended.wait_for(5s) == std::future_status::ready;
        return 1;
      });
  PumpPendingMessages();  // lets a blocked ender go, should there be one
  ender.join();
  EXPECT_TRUE(returned_in_time);
  // The box was ended before initialising was over, and the result still arrives.
  EXPECT_EQ(result, 5);
}

TEST_F(WindowSystem, DestroyFromAnotherThreadRunsOnTheOwner) {
  std::thread::id destroyed_on;
  LoopThread t;
  std::thread::id owner;
  t.Run([&] { owner = std::this_thread::get_id(); });
  HWND child = nullptr;
  // Created through Run, so the loop thread owns the child and not the test's thread.
  t.Run([&] {
    child = CreateWindow(Opts(0, 0, 5, 5), [&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
      if (m == WM_DESTROY) destroyed_on = std::this_thread::get_id();
      return 0;
    });
  });
  // Destroying returns after the owner has handled WM_DESTROY, so the recorded thread can be read
  // without a further wait.
  EXPECT_TRUE(DestroyWindow(child));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(destroyed_on, owner);
}

TEST_F(WindowSystem, AProcedureReplacedFromAnotherThreadTakesOverWhileTheOwnerDispatches) {
  std::atomic<int> handled{0};
  std::promise<void> last_seen;
  LoopThread t;
  // Each new procedure handles the test message and hands the rest (the loop's own) on.
  for (int i = 0; i < 200; ++i) {
    // The new procedure needs the one it replaces, but that is known just when SetWindowProc
    // returns. Both sides share this holder, and the copy in the lambda keeps it alive as long as
    // the procedure.
    auto previous = std::make_shared<WindowProc>();
    *previous = SetWindowProc(
        t.hwnd, [&, previous, i](HWND h, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
          // Other messages walk back through the earlier procedures, up to 200 of them, to the one
          // LoopThread installed.
          if (m != WM_USER + 8) return (*previous)(h, m, w, l);
          ++handled;
          // The last message is posted after the last replacement, so procedure 199 surely handles
          // it. Earlier messages may meet a newer procedure than the one they were posted with,
          // which is why the total is checked and not who handled what.
          if (i == 199 && w == 199) last_seen.set_value();
          return i;
        });
    ASSERT_TRUE(*previous);
    PostMessage(t.hwnd, WM_USER + 8, static_cast<WPARAM>(i), 0);
  }
  ASSERT_EQ(last_seen.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(handled.load(), 200);
  // Sent with WPARAM 0, so the promise is not set a second time; the answer is the number of the
  // newest procedure.
  EXPECT_EQ(SendMessage(t.hwnd, WM_USER + 8, 0, 0), 199);
}

TEST_F(WindowSystem, ShowMinimiseRestoreAndMoveReportTheirMessages) {
  std::vector<std::pair<UINT, WPARAM>> seen;
  const HWND hwnd =
      CreateWindow(Opts(10, 10, 40, 30), [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_SHOWWINDOW || m == WM_SIZE || m == WM_MOVE) seen.emplace_back(m, w);
        return 0;
      });
  // The return value tells whether the window was visible before: false here, true when it is
  // hidden below.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd));
  // The point lies inside the window's rectangle, x 10 to 49 and y 10 to 39, but a minimised
  // window is not found there.
  EXPECT_EQ(headless::WindowAt(20, 20), nullptr);
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(IsIconic(hwnd));
  MoveWindow(hwnd, 20, 20, 50, 30, false);
  EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
  // The one MoveWindow call changes both position and size, so it accounts for the WM_MOVE and the
  // WM_SIZE after it. An ordinary resize carries SIZE_RESTORED too.
  const std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_SHOWWINDOW, 1}, {WM_SIZE, SIZE_MINIMIZED}, {WM_SIZE, SIZE_RESTORED},
      {WM_MOVE, 0},       {WM_SIZE, SIZE_RESTORED},  {WM_SHOWWINDOW, 0}};
  EXPECT_EQ(seen, expected);
  RECT r{};
  GetClientRect(hwnd, &r);
  EXPECT_EQ(r, (RECT{0, 0, 50, 30}));
  SetWindowText(hwnd, u"Pelmor");
  EXPECT_EQ(GetWindowText(hwnd), u"Pelmor");
  DestroyWindow(hwnd);
}

TEST_F(WindowSystem, ScreenshotDirectoryGetsWhatTheWindowShows) {
  testsupport::TempHome home;
  const auto dir = home.root() / "shots";
  std::filesystem::create_directories(dir);
  {
    // The variable covers the window's whole life, from creation to destruction, and is put back
    // before the file is read.
    testsupport::ScopedEnv shots("PELMOR_SCREENSHOT_DIR", dir.c_str());
    WindowOptions options = Opts(0, 0, 8, 6);
    options.title = u"Setup window";
    const HWND hwnd = CreateWindow(options, nullptr);
    if (auto dc = GetDC(hwnd)) dc->FillRect({0, 0, 8, 6}, RGB(0x10, 0x20, 0x30));
    DestroyWindow(hwnd);
  }
  // The file is named after the title, with the blank turned into an underscore.
  const std::string bytes = testsupport::ReadFileBytes(dir / "Setup_window.png");
  const auto png = DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(png);
  // The last pixel of the 8 by 6 window. RGB puts red in the lowest byte, while a bitmap pixel has
  // it highest, so the colour reads 0x102030 here.
  EXPECT_EQ(png->pixel(7, 5), 0x102030u);
}

}  // namespace

namespace {

using namespace platform;

TEST_F(WindowSystem, HeadlessDesktopKeepsTopmostWindowsAboveAndAClipboardTestsSet) {
  const HWND low = CreateWindow(Opts(0, 0, 100, 100), nullptr);
  const HWND high = CreateWindow(Opts(0, 0, 100, 100), nullptr);
  EXPECT_TRUE(SetTopmost(low));  // before it shows: it is kept above once it does
  ShowWindow(low, SW_SHOW);
  ShowWindow(high, SW_SHOW);
  // The other window was shown later and would normally be in front, so topmost is what decides.
  EXPECT_EQ(headless::WindowAt(50, 50), low);
  EXPECT_TRUE(ActivateWindow(high));  // to the front of the windows that are not topmost
  EXPECT_EQ(headless::WindowAt(50, 50), low);
  ShowWindow(low, SW_HIDE);
  EXPECT_FALSE(ActivateWindow(low));
  EXPECT_EQ(headless::WindowAt(50, 50), high);
  ShowWindow(low, SW_SHOW);
  // Being topmost survives hiding and showing again.
  EXPECT_EQ(headless::WindowAt(50, 50), low);
  DestroyWindow(low);
  DestroyWindow(high);
  EXPECT_FALSE(SetTopmost(low));

  headless::SetClipboardText(std::nullopt);
  EXPECT_EQ(GetClipboardText(), std::nullopt);
  headless::SetClipboardText(std::u16string(u"copied"));
  EXPECT_EQ(GetClipboardText(), u"copied");
  headless::SetClipboardText(std::nullopt);

  EXPECT_TRUE(SetScreenSaverTimeout(30));
  EXPECT_EQ(GetScreenSaverTimeout(), 30);
  EXPECT_FALSE(SetScreenSaverTimeout(-1));
  // The refused value left the earlier setting alone.
  EXPECT_EQ(GetScreenSaverTimeout(), 30);
  EXPECT_FALSE(EndScreenSaver());  // no saver runs on the in-memory display
  SetScreenSaverTimeout(600);
}

}  // namespace
