/*
 * Runs the setup dialog on a thread of its own under the headless window system, with its files in
 * a temporary home, a script in place of the browser and statistics hosts that refuse. A test
 * calls Make, then Start, and drives the window by clicks or by functions run on the dialog's
 * thread; TearDown takes everything down in the reverse direction. Effects are read back from the
 * log, from the list of opened pages and from the window's pixels. The free functions compare such
 * pictures across DPI settings, and ScopedProductConfig swaps single answers of the product's
 * configuration for as long as it lives.
 */
#include "tests/installer/setup_dlg_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/text_convert.h"
#include "platform/window/window_state.h"
#include "stats/stats_settings.h"
#include "tests/support/stats_timings.h"
#include "ui/skin.h"

namespace setuptest {
namespace {

// Both the script that writes the list and OpenedPages, which reads it, take the path from here.
std::filesystem::path RecorderFile(const testsupport::TempHome& home) {
  return home.root() / "opened-pages.txt";
}

}  // namespace

void DialogTest::SetUp() {
  // The browser stand-in records what it was asked to open.
  const auto bin = home_.root() / "bin";
  std::filesystem::create_directories(bin);
  const auto recorder = bin / "xdg-open";
  // Appends one line per call, so the file keeps the order and the number of the openings.
  testsupport::WriteScript(recorder,
                           "printf '%s\\n' \"$1\" >> '" + RecorderFile(home_).string() + "'\n",
                           std::filesystem::perms(0755));
  const char* path = std::getenv("PATH");
  // The folder goes in front, so that its programs are found before the system's of the same name;
  // a test can add further ones to it later. The old PATH stays behind it because the scripts need
  // the system's tools.
  path_ = std::make_unique<testsupport::ScopedEnv>(
      "PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str());

  // The dialog's statistics find no service here: short limits, short pauses between tries.
  SetStatsTimings(testsupport::FastStatsTimings());
  ASSERT_GT(refused_.port(), 0);
  StatsServices services = DefaultStatsServices();
  // All hosts get the same refusing address. A field left out here would keep its default, and the
  // test would try to reach that host.
  services.profileHost = services.profileTestHost = services.apiHostEnu = services.apiHostGer =
      services.apiHostJpn = services.apiTestHost = refused_.host();
  SetStatsServices(services);
  // The address for the statistics posts comes from the product's configuration and not from the
  // services above, so it needs a replacement of its own.
  refusedStats_ = std::make_unique<ScopedProductConfig>(
      ScopedProductConfig::Answers{.statsUrl = "https://" + refused_.host() + "/api/common_json_post/"});
  GetLog()->Init(StringToWString((home_.root() / "install.log").string()));
  // Ends a window system that an earlier test may have left running, so that each test starts on a
  // fresh one.
  platform::ShutdownWindowSystem();
  ASSERT_TRUE(platform::InitWindowSystem(platform::DisplayKind::Headless));
  // At 96 DPI a client coordinate is one device pixel, so tests can use the layout's numbers as
  // they are.
  platform::headless::SetScreen(1920, 1080, 96);
  platform::headless::SetComposition(false);
  platform::headless::UseManualClock();
}

// The order matters. The thread works on the dialog through a pointer and must end first, and both
// need the window system. The statistics settings and the configuration go back last, when no
// dialog of the fixture can read them any more. A dialog that the test made itself is gone before
// this runs, so such a test has to end the thread on its own.
void DialogTest::TearDown() {
  thread_.reset();
  dialog_.reset();
  platform::headless::UseRealClock();
  platform::ShutdownWindowSystem();
  SetStatsTimings(StatsTimings{});
  SetStatsServices(DefaultStatsServices());
  refusedStats_.reset();
}

TestDialog& DialogTest::Make() {
  // A second call in one test destroys the dialog of the first, whose thread must have ended by
  // then.
  dialog_ = std::make_unique<TestDialog>();
  return *dialog_;
}

// The thread keeps a pointer to the dialog, which must therefore outlive it. The result is null
// when no window came up. Waiting for idle lets the first click meet a page that is fully set up.
HWND DialogTest::Start(SetupDlg& dialog) {
  thread_ = std::make_unique<testsupport::DialogThread>(&dialog);
  hwnd_ = thread_->hwnd();
  if (hwnd_) platform::headless::WaitIdle(hwnd_);
  return hwnd_;
}

bool DialogTest::Join() {
  // A dialog that was not started counts as ended.
  if (!thread_) return true;
  return thread_->Join();
}

bool DialogTest::WaitForPaint(SetupDlg& dialog) {
  // The count is read before the repaint is asked for. Read afterwards, it could already include
  // that paint, and the wait would run out.
  const unsigned before = dialog.m_nPaintCount;
  platform::InvalidateRect(hwnd_);
  return testsupport::WaitUntil([&] { return dialog.m_nPaintCount > before; });
}

COLORREF DialogTest::Pixel(int x, int y) const {
  const auto pixels = platform::ReadWindowPixels(hwnd_);
  // What shows of the client pixel (x, y): at another DPI than 96 the pixel under its centre.
  POINT at{x, y};
  RECT window{};
  // A colour has nothing in its top byte, so this value equals none that a test expects.
  if (!pixels || !platform::ClientToScreen(hwnd_, &at) || !platform::GetWindowRect(hwnd_, &window))
    return 0xFFFFFFFF;
  // The pixels cover the whole window, frame included, so the point goes by way of the screen to
  // an offset from the window's corner.
  return PixelToColorRef(pixels->pixel(at.x - window.left, at.y - window.top));
}

// On return the window has handled the click, but work the click started on another thread may
// still be running; tests wait for that separately.
void DialogTest::Click(int x, int y) {
  platform::headless::ClickIn(hwnd_, x, y);
  WaitIdle();
}

void DialogTest::ClickScaled(int x, int y, int dpi) {
  RECT window{};
  platform::GetWindowRect(hwnd_, &window);
  // Aims at the centre of the scaled pixel: (x + 1/2) * dpi / 96, written without fractions. At
  // 144 DPI x = 10 gives 21 * 144 / 192 = 15, and at 96 DPI it gives 10 again.
  const int sx = window.left + (2 * x + 1) * dpi / 192, sy = window.top + (2 * y + 1) * dpi / 192;
  platform::headless::MouseMove(sx, sy);
  platform::headless::MouseDown(sx, sy);
  platform::headless::MouseUp(sx, sy);
  platform::headless::WaitIdle(hwnd_);
}

std::string DialogTest::Log() const { return testsupport::ReadFileBytes(home_.root() / "install.log"); }

std::vector<std::string> DialogTest::OpenedPages() const {
  std::vector<std::string> pages;
  std::istringstream in(testsupport::ReadFileBytes(RecorderFile(home_)));
  for (std::string line; std::getline(in, line);) pages.push_back(line);
  return pages;
}

bool DialogTest::WaitForPages(std::size_t count) const {
  // More pages than asked for also end the wait, so a test that needs an exact number must check
  // it afterwards.
  return testsupport::WaitUntil([&] { return OpenedPages().size() >= count; });
}

void DialogTest::OnDialogThread(const std::function<void()>& fn) {
  // Must differ from every message the dialog handles itself, since the subclass keeps it from
  // reaching the dialog.
  constexpr UINT kRun = WM_USER + 0x57;
  // A subclass that runs the function handed in a message, and passes everything else on.
  if (!subclassed_) {
    // Once is enough: a further layer would only call the one before it.
    subclassed_ = true;
    // The old procedure is known only when SetWindowProc returns, after the new one has been
    // built. The two therefore share this slot, which also lives on with the window's procedure
    // after this call has ended.
    auto previous = std::make_shared<platform::WindowProc>();
    *previous = platform::SetWindowProc(
        hwnd_, [previous](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> INT_PTR {
          if (message == kRun) {
            (*reinterpret_cast<const std::function<void()>*>(lparam))();
            return 1;
          }
          return (*previous)(hwnd, message, wparam, lparam);
        });
  }
  // SendMessage returns only after the function has run. That is why a pointer to the caller's
  // function is enough, and why the function may fill the caller's local variables. The caller
  // must not hold a lock the dialog's thread waits for, or neither would go on.
  platform::SendMessage(hwnd_, kRun, 0, reinterpret_cast<LPARAM>(&fn));
}

namespace {

// Every answer of the product's configuration, except those the test gives.
class AnswersConfig final : public IProductConfig {
 public:
  AnswersConfig(std::shared_ptr<IProductConfig> real, ScopedProductConfig::Answers answers)
      : real_(std::move(real)), answers_(std::move(answers)) {}
  ~AnswersConfig() = default;
// PELMOR_FORWARD(int, GetPlatformType) becomes an override that asks the real configuration at
// each call, so nothing is copied when the object is made.
#define PELMOR_FORWARD(type, name) \
  type name() override { return real_->name(); }
  PELMOR_FORWARD(std::string, GetBrandName)
  PELMOR_FORWARD(std::string, GetProductName)
  PELMOR_FORWARD(std::string, GetProductTitle)
  PELMOR_FORWARD(std::string, GetInstallDirName)
  PELMOR_FORWARD(std::string, GetDataDirName)
  PELMOR_FORWARD(std::string, GetStoreProductName)
  PELMOR_FORWARD(std::string, GetAppId)
  PELMOR_FORWARD(std::string, GetAppId64)
  PELMOR_FORWARD(std::string, GetUninstallKeyName)
  PELMOR_FORWARD(std::string, GetMainExeName)
  PELMOR_FORWARD(std::string, GetMainExe64Name)
  PELMOR_FORWARD(int, GetPlatformType)
  PELMOR_FORWARD(int, GetSupportedOsMask)
  PELMOR_FORWARD(std::string, GetProcessList)
  PELMOR_FORWARD(std::string, GetExtraFileList)
  PELMOR_FORWARD(std::string, GetProductId)
  PELMOR_FORWARD(std::string, GetMakerDomain)
  PELMOR_FORWARD(std::string, GetWebHost)
  PELMOR_FORWARD(std::string, GetHomePageUrl)
  PELMOR_FORWARD(std::string, GetPublisher)
  PELMOR_FORWARD(std::string, GetPreviousProductName)
#define PELMOR_FORWARD_PAGE(name) \
  std::string name() override { return OnSite(real_->name()); }
  PELMOR_FORWARD_PAGE(GetUserExperienceUrl)
  PELMOR_FORWARD_PAGE(GetLicenseUrl)
  PELMOR_FORWARD_PAGE(GetThankYouUrlDownloadMode)
  PELMOR_FORWARD_PAGE(GetThankYouUrlDownloadMode64)
  PELMOR_FORWARD_PAGE(GetUpdateThankYouUrlDownloadMode)
  PELMOR_FORWARD_PAGE(GetUpdateThankYouUrlDownloadMode64)
  PELMOR_FORWARD_PAGE(GetThankYouUrl)
  PELMOR_FORWARD_PAGE(GetThankYouUrl64)
  PELMOR_FORWARD_PAGE(GetOutOfDateUrl)
  PELMOR_FORWARD_PAGE(GetOutOfDateUrl64)
  PELMOR_FORWARD_PAGE(GetUpdateThankYouUrl)
  PELMOR_FORWARD_PAGE(GetUpdateThankYouUrl64)
  PELMOR_FORWARD_PAGE(GetUninstallFeedbackUrl)
#undef PELMOR_FORWARD_PAGE
  std::string GetStatsUrl() override { return answers_.statsUrl.value_or(real_->GetStatsUrl()); }
  PELMOR_FORWARD(SkinColors, GetSkinColors)
  PELMOR_FORWARD(TextColors, GetTextColors)
#undef PELMOR_FORWARD
  bool HasUninstallSurvey() override {
    // The answers are optionals, so a given false, or an empty list below, counts as an answer and
    // differs from one that was not given.
    return answers_.hasSurvey.value_or(real_->HasUninstallSurvey());
  }
  std::vector<SurveyReason> GetSurveyReasons() override {
    return answers_.reasons.value_or(real_->GetSurveyReasons());
  }
  std::vector<RecommendedProduct> GetRecommendedProducts() override {
    return answers_.products.value_or(real_->GetRecommendedProducts());
  }

 private:
  // A page of the product's site, moved to the test's web site when it has one.
  std::string OnSite(std::string url) const {
    const std::string site = "https://" + real_->GetWebHost();
    // Only the front of the address is exchanged; path and query stay, so the tests still see
    // which page was meant. An address on another site passes unchanged.
    if (answers_.webSite && url.starts_with(site)) url.replace(0, site.size(), *answers_.webSite);
    return url;
  }

  std::shared_ptr<IProductConfig> real_;
  ScopedProductConfig::Answers answers_;
};

}  // namespace

// Keeps the configuration it finds and falls back on it, so scopes can nest: an inner one answers
// first, then the outer one, then the product's own. They must end in reverse order, because each
// puts back what it found.
ScopedProductConfig::ScopedProductConfig(Answers answers) : saved_(GetProductConfig()) {
  GetProductConfig() = std::shared_ptr<IProductConfig>(new AnswersConfig(saved_, std::move(answers)),
                                                       [](IProductConfig* p) {
                                                         // Deletes the object as the class it was made as, so
                                                         // its members are released whether or not the
                                                         // interface's destructor is virtual.
                                                         delete static_cast<AnswersConfig*>(p);
                                                       });
}

ScopedProductConfig::~ScopedProductConfig() { GetProductConfig() = saved_; }

namespace {

// How many flat points of `page` (every 5 client pixels) show another colour in `shown`, and
// how many were compared; -1 when the sizes do not fit.
std::pair<int, int> ScaledMismatches(const platform::Bitmap& page, const platform::Bitmap& shown,
                                     int dpi, bool report) {
  // The sizes are rounded down: a page of 622 by 405 must show as 933 by 607 at 144 DPI. The -1 is
  // neither a match nor a count, so callers that want 0 fail.
  if (page.dpi() != dpi || shown.width() != page.client_width() * dpi / 96 ||
      shown.height() != page.client_height() * dpi / 96)
    return {-1, 0};
  const auto dev = [dpi](int n) { return platform::window::ToDevice(n, dpi); };
  int compared = 0, wrong = 0;
  // Begins at 1 and stops one short of the edge, because the test for flatness looks at all eight
  // neighbours.
  for (int y = 1; y + 1 < page.client_height(); y += 5) {
    for (int x = 1; x + 1 < page.client_width(); x += 5) {
      const COLORREF p = ClientPixel(page, x, y);
      // Only a point whose neighbours have its own colour is compared. At an edge or in text,
      // rounding by one pixel would show another colour without anything being wrong.
      bool flat = true;
      for (int dy = -1; dy <= 1 && flat; ++dy) {
        for (int dx = -1; dx <= 1 && flat; ++dx) flat = ClientPixel(page, x + dx, y + dy) == p;
      }
      if (!flat) continue;
      ++compared;
      if (!Near(PixelToColorRef(shown.pixel(dev(x), dev(y))), p, 2)) {
        // The count must come first in the condition, or mismatches would go uncounted when no
        // report is wanted. Three places are named at most, to keep the output readable.
        if (++wrong <= 3 && report) ADD_FAILURE() << "at " << x << "," << y;
      }
    }
  }
  return {wrong, compared};
}

}  // namespace

bool DialogTest::SnapshotPage(SetupDlg& dialog, int dpi, platform::Bitmap* page,
                              platform::Bitmap* shown, const std::function<bool()>& ready) {
  // A paint may still show a picture of the page before (the animation's frames): wait until
  // the window shows the page the dialog composed.
  return testsupport::WaitUntil([&] {
    if (!WaitForPaint(dialog)) return false;
    // Both pictures are taken in one call on the dialog's thread, so that no paint can come
    // between them. If the window cannot be read, the empty bitmap fails the size check and the
    // next try follows.
    OnDialogThread([&] {
      *page = dialog.m_pDisplayBuf;
      *shown = platform::ReadWindowPixels(hwnd_).value_or(platform::Bitmap());
    });
    // Without a condition from the test only the match counts. When the time runs out, the two
    // bitmaps hold the last try.
    return (!ready || ready()) && ShowsScaled(*page, *shown, dpi);
  });
}

platform::Bitmap DialogTest::DrawControl(CommonCtrl* control, int dpi, int held_dpi,
                                         COLORREF under) {
  platform::Bitmap picture;
  OnDialogThread([&] {
    RECT client{};
    platform::GetClientRect(hwnd_, &client);
    // The bitmap's DPI and the canvas's are given separately, so a control can be drawn at one
    // scale into a picture held at another. Where the control paints nothing, the colour `under`
    // remains.
    picture = platform::Bitmap::AtDpi(client.right, client.bottom, held_dpi,
                                      platform::PixelFormat::Rgb24, ColorRefToPixel(under));
    platform::Canvas canvas(picture, dpi);
    control->Draw(&canvas);
  });
  return picture;
}

COLORREF ClientPixel(const platform::Bitmap& picture, int x, int y) {
  const auto dev = [&](int n) { return platform::window::ToDevice(n, picture.dpi()); };
  return PixelToColorRef(picture.pixel(dev(x), dev(y)));
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
  // Each channel has to be within the tolerance by itself; the differences are not added up. The
  // top byte is not compared, so 0xFFFFFFFF counts as white here.
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance)
      return false;
  }
  return true;
}

// Reports nothing, because SnapshotPage asks again and again and an early mismatch must not fail
// the test. It is also true when no flat point was found, which ExpectScaledPicture rules out by
// its count.
bool ShowsScaled(const platform::Bitmap& page, const platform::Bitmap& shown, int dpi) {
  return ScaledMismatches(page, shown, dpi, false).first == 0;
}

void ExpectScaledPicture(const platform::Bitmap& page, const platform::Bitmap& shown, int dpi,
                         const char* what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(page.dpi(), dpi);
  ASSERT_EQ(shown.width(), page.client_width() * dpi / 96);
  ASSERT_EQ(shown.height(), page.client_height() * dpi / 96);
  const auto [wrong, compared] = ScaledMismatches(page, shown, dpi, true);
  // Guards against a match over next to nothing. A page of 622 by 405 has 124 * 81 = 10044 sample
  // points, of which the flat ones are compared.
  EXPECT_GT(compared, 2000);
  EXPECT_EQ(wrong, 0);
  // The samples stop short of the last row and column, so the far corner is compared by itself, in
  // device pixels.
  EXPECT_EQ(PixelToColorRef(shown.pixel(shown.width() - 1, shown.height() - 1)),
            PixelToColorRef(page.pixel(shown.width() - 1, shown.height() - 1)));
}

void ExpectButtonTextScaled(const platform::Bitmap& at96, const platform::Bitmap& at_dpi,
                            const platform::Bitmap& shown, int dpi, const RECT& button,
                            COLORREF fill) {
  const auto dev = [dpi](int n) { return platform::window::ToDevice(n, dpi); };
  // The first and last column, both inclusive, that differ clearly from the fill. The tolerance of
  // 40 leaves out the faintest pixels at the letters' edges; {-1, -1} means there is no text.
  const auto ink = [&](const platform::Bitmap& b, const RECT& r) {
    std::pair<int, int> extent{-1, -1};
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        if (Near(PixelToColorRef(b.pixel(x, y)), fill, 40)) continue;
        if (extent.first < 0 || x < extent.first) extent.first = x;
        extent.second = std::max(extent.second, x);
      }
    }
    return extent;
  };
  // Four pixels on each side are left out, so that the button's border is not taken for text.
  const RECT inner{button.left + 4, button.top + 4, button.right - 4, button.bottom - 4};
  const auto plain = ink(at96, inner);
  ASSERT_GE(plain.first, 0);
  const RECT scaled_inner{dev(inner.left), dev(inner.top), dev(inner.right), dev(inner.bottom)};
  const auto scaled = ink(shown, scaled_inner);
  ASSERT_GE(scaled.first, 0);
  // Ink in the outermost columns would mean that the caption is cut off or runs into the border.
  EXPECT_GT(scaled.first, dev(inner.left));
  EXPECT_LT(scaled.second, dev(inner.right) - 1);
  EXPECT_NEAR(scaled.second - scaled.first, (plain.second - plain.first) * dpi / 96, 3);
  // The width alone would also fit a caption drawn at 96 DPI and stretched. Only comparing each
  // pixel with the one drawn at this DPI tells the two apart.
  int differ = 0;
  for (int y = scaled_inner.top; y < scaled_inner.bottom; ++y) {
    for (int x = scaled_inner.left; x < scaled_inner.right; ++x)
      differ += PixelToColorRef(shown.pixel(x, y)) != PixelToColorRef(at_dpi.pixel(x, y));
  }
  EXPECT_EQ(differ, 0) << "the caption is not the one drawn at " << dpi << " DPI";
}

COLORREF SkinPixel(int bitmapId, int x, int y) {
  const auto bitmap = LoadSkinBitmap(bitmapId);
  return bitmap ? PixelToColorRef(bitmap->pixel(x, y)) : 0xFFFFFFFF;
}

// Works on window pixels without any conversion and takes every colour but the exact background as
// ink. {-1, -1} stands both for no ink and for a window that could not be read.
std::pair<int, int> InkExtent(HWND hwnd, const RECT& rect, COLORREF background) {
  const auto pixels = platform::ReadWindowPixels(hwnd);
  int low = -1, high = -1;
  if (!pixels) return {low, high};
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      if (PixelToColorRef(pixels->pixel(x, y)) == background) continue;
      if (low < 0 || x < low) low = x;
      if (x > high) high = x;
    }
  }
  return {low, high};
}

int CountColour(HWND hwnd, const RECT& rect, COLORREF colour) {
  const auto pixels = platform::ReadWindowPixels(hwnd);
  int count = 0;
  // An unreadable window counts as 0 too, so a test that expects 0 does not prove by this alone
  // that there was a picture.
  if (!pixels) return 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      count += PixelToColorRef(pixels->pixel(x, y)) == colour;
    }
  }
  return count;
}

bool HasInk(HWND hwnd, const RECT& rect, COLORREF background) {
  return InkExtent(hwnd, rect, background).first >= 0;
}

}  // namespace setuptest
