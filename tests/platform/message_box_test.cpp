// The plain message box and the folder chooser under the headless display: where the box
// runs and whom it holds, its buttons and keys, scripted answers; the chooser's command line,
// its answers and failures through a stand-in zenity, and the owner's loop while it is open.
#include "platform/window/message_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/utf.h"
#include "platform/win_error.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_find.h"
#include "tests/support/window_loop_thread.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

// Gives each test a fresh headless window system and an owner window that lives on a loop thread
// of its own, so that tests can tell the owner's thread from the caller's.
class PlainBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownWindowSystem();
    ASSERT_TRUE(InitWindowSystem(DisplayKind::Headless));
    // Size and resolution are fixed because the tests compute positions in pixels.
    headless::SetScreen(1920, 1080, 96);
    headless::ClearMessageBoxScript();
    headless::ClearFolderScript();
    owner_ = std::make_unique<testsupport::LoopThread>();
    // This runs on the loop's thread, so the id stored here is the one a box shown for this owner
    // must report.
    owner_->Run([this] {
      MoveWindow(owner_->hwnd, 200, 200, 600, 400, false);
      ShowWindow(owner_->hwnd, SW_SHOW);
      owner_thread_ = std::this_thread::get_id();
    });
  }
  void TearDown() override {
    // The owner's window and thread go first, while the window system they depend on is still up.
    owner_.reset();
    headless::ClearMessageBoxScript();
    headless::ClearFolderScript();
    ShutdownWindowSystem();
  }

  std::unique_ptr<testsupport::LoopThread> owner_;
  std::thread::id owner_thread_;
};

TEST_F(PlainBoxTest, FromAWorkerItRunsOnItsOwnersThreadAndHoldsTheOwnerUntilAnswered) {
  // MessageBox blocks until answered, so it is called from a worker while the test thread plays
  // the user.
  auto answer = std::async(std::launch::async, [&] {
    return MessageBox(owner_->hwnd, u"Install again?", u"Question", MB_YESNO | MB_ICONWARNING);
  });
  const HWND box = testsupport::WaitForWindow(u"Question");
  ASSERT_TRUE(box);
  ASSERT_TRUE(headless::WaitIdle(box));
  EXPECT_FALSE(IsWindowEnabled(owner_->hwnd));  // modal for its owner
  const Bitmap shown = ReadWindowPixels(box).value();
  RECT client{};
  GetClientRect(box, &client);
  // Centred on the owner, the text drawn, two buttons in the footer.
  RECT where{};
  GetWindowRect(box, &where);
  // The owner spans 200 to 800 across, so its centre is at 500; one pixel is allowed for rounding.
  EXPECT_NEAR((where.left + where.right) / 2, 500, 1);
  // Counts dark pixels in the text area only, leaving out the top, the left margin and the 44
  // pixel footer. The mask drops the alpha byte, which would otherwise make every opaque pixel
  // look bright.
  int dark = 0;
  for (int y = 40; y < client.bottom - 44; ++y) {
    for (int x = 56; x < client.right - 12; ++x) dark += (shown.pixel(x, y) & 0xFFFFFF) < 0x404040u;
  }
  EXPECT_GT(dark, 20);
  const int button_y = client.bottom - 44 + 22;
  // Buttons are laid out from the right edge: 12 of margin and 40 to the middle of No, then 88
  // further left to the middle of Yes. In a client area 400 wide that gives 348 and 260.
  const int no_x = client.right - 12 - 40, yes_x = no_x - 88;
  // Sampled 35 pixels left of the middle, still on the button but clear of its label.
  EXPECT_EQ(PixelToColorRef(shown.pixel(yes_x - 35, button_y)), 0xE1E1E1u);
  headless::ClickIn(box, no_x, button_y);
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get(), IDNO);
  EXPECT_TRUE(IsWindowEnabled(owner_->hwnd));
  // The record of boxes shown confirms that the owner's thread ran the box although a worker asked
  // for it.
  const auto boxes = headless::MessageBoxesShown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].thread, owner_thread_);
  EXPECT_EQ(boxes[0].owner, owner_->hwnd);
}

TEST_F(PlainBoxTest, KeysAndScriptedAnswersEndIt) {
  // Escape and Enter answer as the box's buttons would.
  const struct {
    UINT type;
    WPARAM key;
    int expected;
  } keys[] = {{MB_OK, VK_RETURN, IDOK},        {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
              {MB_YESNO, VK_ESCAPE, IDNO},     {MB_YESNO, VK_RETURN, IDYES},
              {MB_OKCANCEL, VK_RETURN, IDOK}};
  // The answer is collected before the next round begins, so the shared caption cannot lead to a
  // box from the round before.
  for (const auto& k : keys) {
    auto answer = std::async(std::launch::async,
                             [&] { return MessageBox(owner_->hwnd, u"Text", u"Keys", k.type); });
    const HWND box = testsupport::WaitForWindow(u"Keys");
    ASSERT_TRUE(box);
    headless::KeyPress(box, k.key);
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answer.get(), k.expected) << k.type << " " << k.key;
  }
  // A scripted box still runs on the owner's thread and is drawn; it answers at once.
  headless::ScriptMessageBoxAnswer(IDCANCEL);
  // Nobody presses anything here; get returns only because the scripted answer ends the box.
  const int scripted = std::async(std::launch::async, [&] {
                         return MessageBox(owner_->hwnd, u"Install Failed!", u"ERROR", MB_OKCANCEL);
                       }).get();
  EXPECT_EQ(scripted, IDCANCEL);
  const auto boxes = headless::MessageBoxesShown();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().caption, u"ERROR");
  EXPECT_EQ(boxes.back().thread, owner_thread_);
}

TEST_F(PlainBoxTest, WithoutAnOwnerItRunsOnTheMainDialogsThreadOrTheCallers) {
  // No modal loop runs: the caller's own thread shows it.
  headless::ScriptMessageBoxAnswer(IDOK);
  // The box runs on the test's own thread, so without the answer scripted above this call would
  // block with nobody left to answer.
  EXPECT_EQ(MessageBox(nullptr, u"Alone", u"None", MB_OK), IDOK);
  EXPECT_EQ(headless::MessageBoxesShown().back().thread, std::this_thread::get_id());

  std::promise<HWND> made;
  std::thread::id main_thread;
  std::thread main([&] {
    // Stored before the dialog hands over its handle through the promise, so the test thread can
    // read it once it has that handle.
    main_thread = std::this_thread::get_id();
    DialogBox(WindowOptions{}, [&](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
      if (m == WM_INITDIALOG) made.set_value(h);
      return 0;
    });
  });
  const HWND dialog = made.get_future().get();
  // The dialog's loop must be running before the worker asks, since it is the loop that takes the
  // box over.
  ASSERT_TRUE(headless::WaitIdle(dialog));
  headless::ScriptMessageBoxAnswer(IDOK);
  const int answer =
      std::async(std::launch::async, [] { return MessageBox(nullptr, u"From a worker", u"W", MB_OK); })
          .get();
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(headless::MessageBoxesShown().back().thread, main_thread);
  // The dialog lends its thread but does not become the owner.
  EXPECT_EQ(headless::MessageBoxesShown().back().owner, nullptr);
  // Ends the dialog's modal loop; without it the join below would never return.
  EndDialog(dialog, 0);
  main.join();
}

// A box without owner runs nested in the main dialog's loop, which can only return once the
// box has: ending the dialog ends the box too, unanswered, so nobody has to dismiss it.
TEST_F(PlainBoxTest, EndingTheMainDialogEndsTheOwnerlessBoxNestedInItsLoop) {
  std::promise<HWND> made;
  auto main = std::async(std::launch::async, [&] {
    return DialogBox(WindowOptions{}, [&](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
      if (m == WM_INITDIALOG) made.set_value(h);
      return 0;
    });
  });
  const HWND dialog = made.get_future().get();
  ASSERT_TRUE(headless::WaitIdle(dialog));
  auto answer = std::async(std::launch::async, [] { return MessageBox(nullptr, u"Orphan", u"ERROR", MB_OK); });
  const HWND box = testsupport::WaitForWindow(u"ERROR");
  ASSERT_TRUE(box);
  EndDialog(dialog, 7);
  const bool ended = main.wait_for(10s) == std::future_status::ready;
  if (!ended) headless::KeyPress(box, VK_RETURN);  // or the dialog's thread never ends
  EXPECT_TRUE(ended);
  EXPECT_EQ(main.get(), 7);
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get(), IDCANCEL);  // as a box closed without a button
  EXPECT_FALSE(IsWindow(box));
}

// A zenity of our own on PATH: records its arguments, then answers as the test says.
class ChooserTest : public PlainBoxTest {
 protected:
  void SetUp() override {
    PlainBoxTest::SetUp();
    bin_ = home_.root() / "bin";
    std::filesystem::create_directories(bin_);
    path_ = std::make_unique<testsupport::ScopedEnv>(
        "PATH", (bin_.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")).c_str());
  }
  // Arguments are written one per line before the body runs, so they are on record even when the
  // body exits with an error. Each run overwrites the last one's.
  void StandIn(const std::string& body) {
    const auto script = bin_ / "zenity";
    testsupport::WriteScript(
        script, "printf '%s\\n' \"$@\" > '" + (home_.root() / "argv").string() + "'\n" + body + "\n",
        std::filesystem::perms(0755));
  }
  std::string Argv() { return testsupport::ReadFileBytes(home_.root() / "argv"); }

  testsupport::TempHome home_;
  std::filesystem::path bin_;
  std::unique_ptr<testsupport::ScopedEnv> path_;
};

TEST_F(ChooserTest, ScriptedAnswersRunNoChooser) {
  // Answers are used up in the order they were scripted; the empty one stands for a cancelled
  // chooser.
  headless::ScriptFolderAnswer(std::u16string(u"/chosen/folder"));
  headless::ScriptFolderAnswer(std::nullopt);
  EXPECT_EQ(BrowseForFolder(owner_->hwnd, u"Pick", u"/opt/x"), u"/chosen/folder");
  std::string failure = "stale";
  EXPECT_EQ(BrowseForFolder(owner_->hwnd, u"Pick again", u"/opt/y", &failure), std::nullopt);
  // Cancelling is not a failure, so the text left from before is cleared rather than kept.
  EXPECT_EQ(failure, "");
  const auto requests = headless::FolderRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].title, u"Pick again");
  EXPECT_EQ(requests[1].initial, u"/opt/y");
}

TEST_F(ChooserTest, RunsZenityWithTheNearestExistingFolderAndReadsItsAnswer) {
  const auto existing = home_.root() / "Programs";
  std::filesystem::create_directories(existing);
  const std::string initial = (existing / "Pelmor" / "Pelmor12").string();
  const struct {
    const char* body;
    std::optional<std::u16string> chosen;
    bool failed;
    std::uint32_t error;
  } cases[] = {
      {"echo '/home/u/Vid\xc3\xa9os'; exit 0", u"/home/u/Vid\u00e9os", false, 0},
      {"exit 1", std::nullopt, false, 0},  // cancelled
      {"echo 'Gtk-WARNING: no display' >&2; exit 5", std::nullopt, true, 5},
      {"echo 'relative/path'; exit 0", std::nullopt, true, ERROR_INVALID_DATA},
  };
  for (const auto& c : cases) {
    StandIn(c.body);
    std::string failure;
    std::uint32_t error = 77;
    EXPECT_EQ(BrowseForFolder(owner_->hwnd, u"Choose the folder \u00e0 installer",
                              platform::Utf8ToUtf16(initial), &failure, &error),
              c.chosen)
        << c.body;
    EXPECT_EQ(!failure.empty(), c.failed) << c.body << ": " << failure;
    EXPECT_EQ(error, c.error) << c.body;
    EXPECT_EQ(Argv(), "--file-selection\n--directory\n--title=Choose the folder \xc3\xa0 installer\n"
                      "--filename=" + existing.string() + "/\n");
  }
  EXPECT_FALSE(std::filesystem::exists(existing / "Pelmor"));  // nothing was created

  // No chooser at all: nothing, and why.
  testsupport::ScopedEnv empty_path("PATH", bin_.c_str());
  std::filesystem::remove(bin_ / "zenity");
  std::string failure;
  std::uint32_t error = 0;
  EXPECT_EQ(BrowseForFolder(owner_->hwnd, u"Pick", u"/", &failure, &error), std::nullopt);
  EXPECT_NE(failure.find("not installed"), std::string::npos) << failure;
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

TEST_F(ChooserTest, TheOwnersLoopKeepsServingItsWindowsWhileTheChooserIsOpen) {
  // Two pipes: the stand-in says it runs through one and waits for the other.
  const auto started = home_.root() / "started", gate = home_.root() / "gate";
  // Opening a pipe blocks until its other end is opened too, so the two sides meet without sleeps
  // or guessed delays.
  ASSERT_EQ(mkfifo(started.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  StandIn("echo up > '" + started.string() + "'; read line < '" + gate.string() +
          "'; echo /srv; exit 0");
  std::optional<std::u16string> chosen;
  // Run does not return while the chooser is open, so it gets a thread of its own and the test
  // thread stays free to probe the owner.
  std::thread browse([&] {
    owner_->Run([&] { chosen = BrowseForFolder(owner_->hwnd, u"Pick", u"/"); });
  });
  std::string up;
  std::ifstream(started) >> up;
  ASSERT_EQ(up, "up");
  // The owner's thread waits in the chooser and still dispatches what comes for its window.
  for (int i = 0; i < 3; ++i) {
    // Each invalidation gives the owner's thread a repaint to do. It can only become idle again
    // within the limit if its loop is still dispatching.
    InvalidateRect(owner_->hwnd);
    EXPECT_TRUE(headless::WaitIdle(owner_->hwnd, 5s));
  }
  std::ofstream(gate) << "go\n";
  // The join comes before the comparison because chosen is written on the owner's thread.
  browse.join();
  EXPECT_EQ(chosen, u"/srv");
}

}  // namespace
