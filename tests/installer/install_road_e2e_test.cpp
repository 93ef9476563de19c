// The install road end to end under the headless display: the product's dialog with its real
// worker, the download engine against loopback mirrors serving the stand-in child installer,
// the statistics against the service stand-in, the child run "elevated" through a stand-in
// elevation helper from the copy that proved, and the product stand-in started at the end. The
// countdown and the progress timer run on the display's manual clock; the road's pauses jump
// the tick clock instead of waiting, while the transfers see real time. One table of variants,
// each one change to the fixture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "download/downloader.h"
#include "download/engine_settings.h"
#include "foundation/json_object.h"
#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/install_road.h"
#include "installer/product_config_access.h"
#include "installer/setup_globals.h"
#include "platform/host_profile.h"
#include "platform/window/message_box.h"
#include "platform/window/window_state.h"
#include "stats/stats_reporter.h"
#include "stats/stats_settings.h"
#include "tests/download/engine_harness.h"
#include "tests/installer/setup_dlg_fixture.h"
#include "tests/support/built_runner.h"
#include "tests/support/fake_clock.h"
#include "tests/support/mirror_fixture.h"
#include "tests/support/other_user.h"
#include "tests/support/service_server.h"
#include "tests/support/stats_timings.h"
#include "tests/support/test_ca.h"
#include "tests/support/window_find.h"
#include "ui/button_ctrl_ex.h"
#include "ui/lang.h"

namespace setuptest {
namespace {

namespace fs = std::filesystem;
using testsupport::MirrorFaults;
using testsupport::ScopedEnv;

constexpr std::chrono::seconds kWatchdog{60};
// A token with characters a URL must carry encoded.
constexpr char kToken[] = "tok en&client_x=1";
constexpr char kEncodedToken[] = "client_t=tok+en%26client_x%3D1&";
constexpr std::size_t kMirrors = 3;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The progress section is named after the product, the same name in every process: the road
// tests of test processes that run side by side take turns, those of other users too (the
// lock is one machine-wide file, as the section's name is; reading it is all a lock needs, so
// whoever made it, every user can take it). Whatever else another user leaves at its name (a
// fifo, a device) is refused at once, never waited on. Held for one test.
constexpr char kTurnFile[] = "/tmp/pelmor-road-test.lock";

class SectionTurn {
 public:
  explicit SectionTurn(const char* path = kTurnFile) {
    do fd_ = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    while (fd_ < 0 && errno == EINTR);
    struct stat info {};
    if (fd_ < 0) {
      problem_ = std::string(path) + " cannot be opened: " + std::strerror(errno);
    } else if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      problem_ = std::string(path) + " is not a regular file: remove it";
      close(fd_);
      fd_ = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SectionTurn() {
    if (fd_ >= 0) close(fd_);  // and with it the lock
  }
  SectionTurn(const SectionTurn&) = delete;
  SectionTurn& operator=(const SectionTurn&) = delete;

  // Why no turn was taken; empty when it was (or the wait for it ended).
  const std::string& problem() const { return problem_; }

 private:
  int fd_ = -1;
  std::string problem_;
};

// The product's dialog with the real road; only the manifest comes from the test (its mirrors
// listen on free ports), and the painters' pauses are short.
class RoadDialog : public PelmorSetupDlg {
 public:
  RoadDialog(std::string manifest, std::optional<std::u16string> defaultFolder)
      : manifest_(std::move(manifest)), defaultFolder_(std::move(defaultFolder)) {
    m_timings.stillFrame = 1ms;
    m_timings.progressEnd = 0ms;
    m_timings.repairCheck = 1ms;
  }
  ~RoadDialog() override { StopThreads(); }
  bool LoadDownloadManifest(std::string& text) override {
    text = manifest_;
    return !text.empty();
  }
  std::u16string GetDefaultInstallFolder() override {
    return defaultFolder_ ? *defaultFolder_ : PelmorSetupDlg::GetDefaultInstallFolder();
  }

 private:
  std::string manifest_;
  std::optional<std::u16string> defaultFolder_;
};

class RoadTest;

struct RoadCase {
  const char* name;
  // The one change to the fixture, made before the mirrors and the dialog start.
  std::function<void(RoadTest&)> arrange;
  // What happens once the welcome page shows; nothing: the countdown runs out and the road
  // goes to its end by itself. Either way the dialog ends, and the test waits for that.
  std::function<void(RoadTest&)> drive;
  const char* status;     // the exit report's "install_status"
  const char* closeWay;   // ... and "close_way"
  bool productStarted;    // the install ended with the product's automatic start
  std::function<void(RoadTest&)> check;  // what else must hold
};

void PrintTo(const RoadCase& c, std::ostream* out) { *out << c.name; }

class RoadTest : public DialogTest, public ::testing::WithParamInterface<RoadCase> {
 public:
  void SetUp() override;
  void TearDown() override;

  // ---- Driving.
  void StartRoad();
  // The countdown's 31 ticks on the display's clock: the install starts at the last.
  void RunCountdown();
  // Waits for `done` while the display's clock moves on by half a second at every look, so the
  // progress timer ticks.
  bool WaitTicking(const std::function<bool()>& done);
  bool WaitForPage(SetupPage page);
  bool WaitForEnd();
  // The close button, on the pages that ask nothing.
  void ClickClose();
  // A close asked for by the window manager, answered "Yes".
  void CloseAndConfirm();
  void ClickIn(HWND window, int x, int y);
  // The answers of the elevation prompt, one a line ("refuse" or "accept").
  void AnswerElevations(const std::string& answers) {
    testsupport::WriteFileBytes(home_.root() / "elevation-answers", answers);
  }
  // The setup's own log, where the real start puts it (the failure report zips it from there).
  std::string Log() const { return testsupport::ReadFileBytes(LogFile()); }
  fs::path LogFile() const { return home_.home() / "Documents/Pelmor/Pelmor12/Log/install.log"; }
  using DialogTest::OpenedPages;

  // ---- Where the road leaves its traces.
  fs::path ChildRecord() const { return home_.root() / "child.argv"; }
  fs::path ProductRecord() const { return home_.root() / "product.argv"; }
  fs::path InstallFolder() const { return home_.sysroot() / "opt/Pelmor/Pelmor 12"; }
  fs::path Target() const;
  std::vector<std::string> Elevations() const { return Lines(testsupport::ReadFileBytes(home_.root() / "elevations")); }
  // The ranged GETs all mirrors were sent, and the file's bytes their answers carried.
  std::size_t RangeRequests() const;
  std::int64_t BodyBytesServed() const;
  // The exit report (the last report but the start report) and its "install" record.
  testsupport::ServiceRequest ExitPost() const;
  std::string ExitValue(const std::string& key) const;

  std::array<MirrorFaults, kMirrors> faults{};
  std::shared_ptr<std::atomic<int>> sharedCorruptions;
  bool mirrorsDown = false;
  std::string manifestVersion = "1";
  std::optional<std::u16string> defaultFolder;  // the layout's preset install folder
  testsupport::TestPayload payload;
  std::unique_ptr<testsupport::ServiceServer> services;
  std::unique_ptr<testsupport::MirrorFarm> farm;
  std::unique_ptr<RoadDialog> road;
  std::vector<std::unique_ptr<ScopedEnv>> envs;
  std::string foreignSection;  // a progress section another user made first, removed at the end
  // The progress section's name for this test's setup: the product's name is every setup's.
  std::string SectionName() const { return home_.root().filename().string(); }

 private:
  SectionTurn turn_;
  testsupport::TestCa ca_;
  std::unique_ptr<ScopedProductConfig> config_;
  std::unique_ptr<platform::ScopedHostProfile> host_;
  std::unique_ptr<testsupport::JumpingClock> clock_;
};

void RoadTest::SetUp() {
  DialogTest::SetUp();
  ASSERT_EQ(turn_.problem(), "");
  fs::create_directories(LogFile().parent_path());
  GetLog()->Init(StringToWString(LogFile().string()));
  platform::HostProfile host = platform::GetHostProfile();
  host.elevated = false;  // "runas" goes through the elevation helper, also for root
  // Without root no echo can be sent; the emulated system is then one that sends none.
  if (geteuid() != 0) host.version = platform::WindowsVersionInfo{6, 3, 9600};
  host_ = std::make_unique<platform::ScopedHostProfile>(host);
  SetDownloadTimings(enginetest::FastTimings());

  std::string error;
  ASSERT_TRUE(ca_.Make(home_.root() / "ca", &error)) << error;
  services = std::make_unique<testsupport::ServiceServer>(ca_.CertFile(), ca_.KeyFile());
  const std::tuple<const char*, testsupport::ServiceRole, const char*> listeners[] = {
      {"stats", testsupport::ServiceRole::Stats, "127.0.0.2"},
      {"profile", testsupport::ServiceRole::Profile, "127.0.0.3"},
      {"web", testsupport::ServiceRole::Web, "127.0.0.1"}};
  for (const auto& [name, role, address] : listeners) {
    testsupport::ListenerOptions options;
    options.name = name;
    options.role = role;
    options.address = address;
    ASSERT_TRUE(services->Add(options, &error)) << name << ": " << error;
  }
  std::string profile = testsupport::DefaultProfileData();
  ReplaceAll(profile, "tok-5ec2e7", kToken);
  services->SetReply("profile", testsupport::ProfileReply(profile));
  StatsServices hosts = GetStatsServices();
  hosts.profileHost = services->HostOf("profile");
  hosts.caFile = ca_.CaFile();
  SetStatsServices(hosts);
  SetStatsTimings(testsupport::FastStatsTimings());
  ScopedProductConfig::Answers answers;
  answers.statsUrl = services->UrlOf("stats") + "/api/common_json_post/";
  answers.webSite = services->UrlOf("web");
  config_ = std::make_unique<ScopedProductConfig>(answers);

  payload = testsupport::PayloadOf(testsupport::ReadFileBytes(
      std::string(PELMOR_BINARY_DIR) + (IsX64Package() ? "/resources/installers/58/pelmor12mini_x64_12108.exe"
                                                       : "/resources/installers/57/pelmor12mini_12108.exe")));
  ASSERT_GT(payload.bytes.size(), 3u << 20);

  // The elevation prompt: each start takes the next answer of the list ("refuse" or
  // "accept"; none left: accept) and records what it was asked to run.
  testsupport::UseBuiltRunner();
  const fs::path helper = home_.root() / "elevate";
  testsupport::WriteScript(helper, "echo \"$*\" >> '" + (home_.root() / "elevations").string() + "'\n"
                                   "answers='" + (home_.root() / "elevation-answers").string() + "'\n"
                                   "answer=$(head -n 1 \"$answers\" 2>/dev/null)\n"
                                   "[ -f \"$answers\" ] && sed -i 1d \"$answers\"\n"
                                   "[ \"$answer\" = refuse ] && exit 126\n"
                                   "exec \"$@\"\n");
  envs.push_back(std::make_unique<ScopedEnv>("PELMOR_ELEVATE", helper.c_str()));
  envs.push_back(std::make_unique<ScopedEnv>("PELMOR_CHILD_ARGV_FILE", ChildRecord().c_str()));
  envs.push_back(std::make_unique<ScopedEnv>("PELMOR_CHILD_DURATION_MS", "1000"));
  envs.push_back(std::make_unique<ScopedEnv>("PELMOR_CHILD_EXIT_CODE", "0"));
  envs.push_back(std::make_unique<ScopedEnv>("PELMOR_PRODUCT_ARGV_FILE", ProductRecord().c_str()));
  // Nobody to drop to: the product runs as this process, where the test sees its record.
  for (const char* name : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"}) {
    envs.push_back(std::make_unique<ScopedEnv>(name, nullptr));
  }
  platform::headless::ClearMessageBoxScript();
}

void RoadTest::TearDown() {
  thread_.reset();
  road.reset();
  if (!foreignSection.empty()) unlink(foreignSection.c_str());
  WaitForPendingReleases(10000);
  clock_.reset();
  farm.reset();
  config_.reset();
  services.reset();
  SetStatsServices(DefaultStatsServices());
  SetDownloadTimings(DownloadTimings{});
  host_.reset();
  envs.clear();
  platform::headless::ClearMessageBoxScript();
  DialogTest::TearDown();
}

void RoadTest::StartRoad() {
  farm = std::make_unique<testsupport::MirrorFarm>(home_.root() / "mirror-root", payload);
  for (std::size_t i = 0; i < kMirrors; ++i) farm->Add(21 + static_cast<int>(i), faults[i], {}, {}, sharedCorruptions);
  testsupport::ManifestSpec spec = testsupport::SpecFor(payload, farm->Urls());
  spec.version = manifestVersion;
  if (mirrorsDown) {
    for (std::size_t i = 0; i < kMirrors; ++i) farm->At(i).Stop();  // their ports refuse now
  }
  clock_ = std::make_unique<testsupport::JumpingClock>();
  road = std::make_unique<RoadDialog>(testsupport::ManifestXml(spec), defaultFolder);
  // The product's section name is the same for every setup; tests run side by side.
  road->m_strTestSectionName = SectionName();
  ASSERT_TRUE(Start(*road));
  // The start report has fetched the profile, and with it the token the pages carry.
  ASSERT_TRUE(testsupport::WaitUntil([] { return GetUserTokenId() == kToken; }, kWatchdog));
}

void RoadTest::RunCountdown() {
  for (int tick = 0; tick < kAutoInstallSeconds + 1; ++tick) {
    platform::headless::AdvanceClock(1000);
    ASSERT_TRUE(WaitIdle());
  }
}

bool RoadTest::WaitTicking(const std::function<bool()>& done) {
  return testsupport::WaitUntil(
      [&] {
        if (platform::IsWindow(hwnd_)) platform::headless::AdvanceClock(500);
        return done();
      },
      kWatchdog);
}

bool RoadTest::WaitForPage(SetupPage page) {
  return WaitTicking([&] { return road->m_ePage == page; });
}

bool RoadTest::WaitForEnd() {
  return WaitTicking([&] { return !platform::IsWindow(hwnd_); }) && thread_->Join(kWatchdog);
}

void RoadTest::ClickIn(HWND window, int x, int y) {
  platform::headless::MouseMoveIn(window, x, y);
  platform::headless::ClickIn(window, x, y);
}

void RoadTest::ClickClose() { ClickIn(hwnd_, 608, 10); }

void RoadTest::CloseAndConfirm() {
  platform::headless::RequestClose(hwnd_);
  const HWND box = testsupport::WaitForWindow(u"Pelmor 12");
  ASSERT_TRUE(box);
  ClickIn(box, 310, 198);  // "Yes"
}

fs::path RoadTest::Target() const {
  return home_.home() / "Downloads/Pelmor/Pelmor12" / WideToUtf8(DownloadTargetName(CfgGetProductName(), "12.1.0.8"));
}

std::size_t RoadTest::RangeRequests() const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < kMirrors; ++i) {
    for (const auto& request : farm->At(i).Requests()) count += request.method == "GET" && !request.range.empty();
  }
  return count;
}

std::int64_t RoadTest::BodyBytesServed() const {
  std::int64_t bytes = 0;
  for (std::size_t i = 0; i < kMirrors; ++i) {
    for (const auto& request : farm->At(i).Requests()) bytes += request.bodyBytes;
  }
  return bytes;
}

testsupport::ServiceRequest RoadTest::ExitPost() const {
  // The start report goes from a thread of its own and may come after the exit report, when
  // the road ends quickly; the exit report is the last post that is not the start report.
  const auto posts = services->Requests("stats");
  for (auto post = posts.rbegin(); post != posts.rend(); ++post) {
    const auto json = post->fields.find("json_data");
    CJsonObject install;
    std::string status;
    if (json != post->fields.end() && CJsonObject(json->second).Get("install", install) &&
        install.Get("install_status", status) && status == "start")
      continue;
    return *post;
  }
  return {};
}

std::string RoadTest::ExitValue(const std::string& key) const {
  const auto post = ExitPost();
  const auto json = post.fields.find("json_data");
  if (json == post.fields.end()) return "(no report)";
  CJsonObject report(json->second);
  CJsonObject install;
  if (!report.Get("install", install)) return "(no install)";
  std::string text;
  if (install.Get(key, text)) return text;
  std::int64_t number = 0;  // the record's integers ("shellexe_return", ...)
  if (install.Get(key, number)) return std::to_string(number);
  return "(no " + key + ")";
}

// ---- The variants.

void ProgressMovesWhileTheChildRuns(RoadTest& t) {
  t.RunCountdown();
  std::set<int> seen;
  ASSERT_TRUE(t.WaitTicking([&] {
    const int perMille = t.road->m_nProgress;
    if (perMille > 0 && perMille < 1000) seen.insert(perMille);
    return !platform::IsWindow(t.road->m_hWnd);
  }));
  // Timer 101 read the child's "install:<n>" from the section while it ran.
  EXPECT_FALSE(seen.empty());
}

void TheRoadWentAllTheWay(RoadTest& t) {
  const std::string log = t.Log();
  EXPECT_NE(log.find("Download Finish Result : succeed(5)."), std::string::npos);
  EXPECT_NE(log.find("Begin install..."), std::string::npos);
  EXPECT_NE(log.find("Installer exit code : 0."), std::string::npos);
  // The download: the proved file, private, in a private folder; its manifest copy is gone.
  EXPECT_EQ(testsupport::Md5Upper(testsupport::ReadFileBytes(t.Target())), t.payload.md5);
  EXPECT_EQ(ModeOf(t.Target()), 0600u);
  EXPECT_EQ(ModeOf(t.Target().parent_path()), 0700u);
  EXPECT_FALSE(fs::exists(t.Target().string() + ".cfg"));
  // The progress section went with the child.
  EXPECT_FALSE(fs::exists("/dev/shm/" + t.road->m_strTestSectionName));
  EXPECT_EQ(t.road->m_nProgress, 1000);
  EXPECT_EQ(t.ExitValue("auto_run_app"), "true");
  EXPECT_EQ(t.ExitValue("run_app"), "false");
}

void ThePagesCarryTheTokenEncodedAndTheLogDoesNot(RoadTest& t) {
  const std::vector<std::string> pages = t.OpenedPages();
  ASSERT_EQ(pages.size(), 1u);
  const std::string& page = pages[0];
  EXPECT_TRUE(page.starts_with(t.services->UrlOf("web") + "/thankyou.htm?c_app_from=official&c_bm=PELMOR"))
      << page;
  EXPECT_NE(page.find("&c_dt=popup&c_wh=install&c_ad=PELMOR_PELMOR12_thankyou&c_ver=12108&client_m="),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(kEncodedToken), std::string::npos) << page;
  EXPECT_TRUE(page.ends_with("&downloadmode=1&v=12.1.0.8")) << page;
  const std::string log = t.Log();
  EXPECT_NE(log.find("thankyou url: "), std::string::npos);
  EXPECT_EQ(log.find("tok en"), std::string::npos);
  EXPECT_EQ(log.find("tok+en"), std::string::npos);
  EXPECT_EQ(log.find("client_m=" + UrlEncode(Base64Encode(QueryMachineId().data(), QueryMachineId().size()))),
            std::string::npos);
}

const RoadCase kCases[] = {
    {"ByTheCountdown", nullptr, ProgressMovesWhileTheChildRuns, "success", "botton", true,
     [](RoadTest& t) {
       TheRoadWentAllTheWay(t);
       ThePagesCarryTheTokenEncodedAndTheLogDoesNot(t);
       EXPECT_EQ(t.ExitValue("shellexe_return"), "42");  // the thank-you page opened
       EXPECT_GT(t.RangeRequests(), 0u);
       EXPECT_GE(t.BodyBytesServed(), static_cast<std::int64_t>(t.payload.bytes.size()));
       EXPECT_EQ(t.Elevations().size(), 1u);
       EXPECT_EQ(t.ExitValue("uac_contine"), "true");
       EXPECT_EQ(t.ExitValue("uac_dlg_show"), "false");
     }},
    {"FileAlreadyPresentAndProved",
     [](RoadTest& t) {
       fs::create_directories(t.Target().parent_path());
       fs::permissions(t.Target().parent_path(), fs::perms::owner_all);
       testsupport::WriteFileBytes(t.Target(), t.payload.bytes);
       fs::permissions(t.Target(), fs::perms::owner_read | fs::perms::owner_write);
     },
     nullptr, "success", "botton", true,
     [](RoadTest& t) {
       TheRoadWentAllTheWay(t);
       EXPECT_EQ(t.RangeRequests(), 0u);
       EXPECT_EQ(g_downloadSeconds, 1);
     }},
    {"ManifestVersionTheSetupRefuses",
     [](RoadTest& t) {
       t.manifestVersion = "2";
       platform::headless::ScriptMessageBoxAnswer(IDOK);
       platform::headless::ScriptMessageBoxAnswer(IDOK);
     },
     [](RoadTest& t) {
       t.RunCountdown();
       ASSERT_TRUE(t.WaitForPage(E_Page_DownloadError));
       // The retry meets the same manifest, and the same box.
       t.ClickIn(t.road->m_hWnd, 311, 374);
       ASSERT_TRUE(t.WaitTicking([] { return platform::headless::MessageBoxesShown().size() == 2; }));
       ASSERT_TRUE(t.WaitForPage(E_Page_DownloadError));
       t.ClickClose();
     },
     "downLoad_fail", "botton", false,
     [](RoadTest& t) {
       const auto boxes = platform::headless::MessageBoxesShown();
       ASSERT_EQ(boxes.size(), 2u);
       for (const auto& box : boxes) {
         EXPECT_EQ(box.caption, u"ERROR");
         EXPECT_EQ(box.text, GetLangString(E_Lang_InstallerOutdated));
         EXPECT_EQ(box.owner, nullptr);
       }
       EXPECT_NE(t.Log().find("Download Failed. App need update."), std::string::npos);
       EXPECT_EQ(t.RangeRequests(), 0u);
       EXPECT_FALSE(fs::exists(t.ChildRecord()));
     }},
    {"ClosedWhileTheOutdatedBoxIsOpen", [](RoadTest& t) { t.manifestVersion = "2"; },
     [](RoadTest& t) {
       t.RunCountdown();
       // The box has no owner: the dialog stays usable, and its close goes on unanswered.
       const HWND box = testsupport::WaitForWindow(u"ERROR");
       ASSERT_TRUE(box);
       t.CloseAndConfirm();
       const bool gone = t.WaitTicking([&] { return !platform::IsWindow(t.road->m_hWnd); });
       if (!gone) platform::headless::KeyPress(box, VK_RETURN);  // or the dialog never ends
       EXPECT_TRUE(gone);
       EXPECT_FALSE(platform::IsWindow(box));
     },
     "downLoad_fail", "other", false,
     [](RoadTest& t) {
       EXPECT_EQ(platform::headless::MessageBoxesShown().size(), 1u);
       EXPECT_NE(t.Log().find("Download Failed. App need update."), std::string::npos);
     }},
    {"EveryMirrorDown", [](RoadTest& t) { t.mirrorsDown = true; },
     [](RoadTest& t) {
       t.RunCountdown();
       ASSERT_TRUE(t.WaitForPage(E_Page_DownloadError));
       EXPECT_TRUE(t.road->m_pBtnInstall->IsVisible());
       EXPECT_EQ(t.road->m_pBtnInstall->GetText(), GetLangString(E_Lang_TryAgain));
       t.ClickClose();
     },
     "downLoad_fail", "botton", false,
     [](RoadTest& t) {
       EXPECT_NE(t.Log().find("Download Failed. Show retry."), std::string::npos);
       EXPECT_FALSE(fs::exists(t.ChildRecord()));
       // A failure report carries the zipped logs.
       const auto post = t.ExitPost();
       ASSERT_EQ(post.files.size(), 1u);
       EXPECT_EQ(post.fields.at("upload_type"), "downLoad_fail");
     }},
    {"AMirrorCorruptsABlock",
     [](RoadTest& t) {
       // One byte of the second block goes out inverted once, from whichever mirror serves it.
       t.sharedCorruptions = std::make_shared<std::atomic<int>>(0);
       for (auto& faults : t.faults) {
         faults.corruptOffset = (1 << 20) + 4321;
         faults.corruptCount = 1;
       }
     },
     nullptr, "success", "botton", true,
     [](RoadTest& t) {
       TheRoadWentAllTheWay(t);
       EXPECT_NE(t.Log().find("Download_RepairData : GetBestURL Info, start(1048576)"), std::string::npos);
     }},
    {"ElevationRefusedThenAccepted",
     [](RoadTest& t) { t.AnswerElevations("refuse\n"); },
     [](RoadTest& t) {
       t.RunCountdown();
       const HWND box = testsupport::WaitForWindow(u"Pelmor 12");
       ASSERT_TRUE(box);
       EXPECT_EQ(t.road->m_ePage, E_Page_Installing);
       t.ClickIn(box, 430, 233);  // "Continue"
     },
     "success", "botton", true,
     [](RoadTest& t) {
       TheRoadWentAllTheWay(t);
       EXPECT_EQ(t.Elevations().size(), 2u);
       EXPECT_EQ(t.ExitValue("uac_dlg_show"), "true");
       EXPECT_EQ(t.ExitValue("uac_dlg_contine"), "true");
       EXPECT_EQ(t.ExitValue("uac_contine"), "true");
     }},
    {"ElevationRefusedThenAbandoned",
     [](RoadTest& t) { t.AnswerElevations("refuse\n"); },
     [](RoadTest& t) {
       t.RunCountdown();
       const HWND box = testsupport::WaitForWindow(u"Pelmor 12");
       ASSERT_TRUE(box);
       t.ClickIn(box, 540, 233);  // "Abort": the setup closes by itself
     },
     "uac_cancel", "botton", false,
     [](RoadTest& t) {
       EXPECT_EQ(t.Elevations().size(), 1u);
       EXPECT_FALSE(fs::exists(t.ChildRecord()));
       EXPECT_EQ(t.road->m_ePage, E_Page_Finish);
       EXPECT_EQ(t.road->PackagePath(), u"");
       EXPECT_EQ(t.ExitValue("uac_dlg_contine"), "false");
       EXPECT_EQ(t.ExitValue("auto_run_app"), "false");
     }},
    {"TheChildFails",
     [](RoadTest& t) {
       t.envs.push_back(std::make_unique<ScopedEnv>("PELMOR_CHILD_EXIT_CODE", "3"));
       platform::headless::ScriptMessageBoxAnswer(IDOK);
     },
     [](RoadTest& t) {
       t.RunCountdown();
       ASSERT_TRUE(t.WaitForPage(E_Page_Finish));
       // Nothing to start: the finish page offers no product.
       ASSERT_TRUE(t.WaitTicking([&] { return !t.road->m_pBtnInstall->IsVisible(); }));
       t.ClickClose();
     },
     "install_fail", "botton", false,
     [](RoadTest& t) {
       EXPECT_NE(t.Log().find("Installer exit code : 3."), std::string::npos);
       EXPECT_TRUE(fs::exists(t.ChildRecord()));
       EXPECT_EQ(t.road->m_bResultOk, 0);
       const auto boxes = platform::headless::MessageBoxesShown();
       ASSERT_EQ(boxes.size(), 1u);
       EXPECT_EQ(boxes[0].text, u"Install Failed!");
       EXPECT_TRUE(t.OpenedPages().empty());
       EXPECT_EQ(t.ExitValue("auto_run_app"), "false");
     }},
    {"AnExistingInstallation",
     [](RoadTest& t) {
       fs::create_directories(t.InstallFolder());
       testsupport::WriteFileBytes(t.InstallFolder() / "uninstall.exe", "old");
     },
     nullptr, "success", "botton", true,
     [](RoadTest& t) {
       TheRoadWentAllTheWay(t);
       EXPECT_NE(t.Log().find("IsNewInstall : bHasOldVersion(1)."), std::string::npos);
       // Only a new installation gets the thank-you page.
       EXPECT_TRUE(t.OpenedPages().empty());
       EXPECT_EQ(t.ExitValue("shellexe_return"), "(no shellexe_return)");
     }},
    {"AnotherUsersSectionUnderTheName",
     [](RoadTest& t) {
       if (const std::string why = testsupport::OtherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
       // Another user made the section of the product's name first, for anyone to write (and
       // to shrink under a child that maps it).
       t.foreignSection = "/dev/shm/" + t.SectionName();
       ASSERT_EQ(testsupport::RunShellAsOtherUser("truncate -s 4096 '" + t.foreignSection + "'"), 0);
     },
     nullptr, "success", "botton", true,
     [](RoadTest& t) {
       // The install runs without live progress; the section stays the other user's, unwritten.
       const std::string log = t.Log();
       EXPECT_NE(log.find("Progress section " + t.SectionName() + " not made (183)"),
                 std::string::npos);
       EXPECT_NE(log.find("Installer exit code : 0."), std::string::npos);
       EXPECT_EQ(t.road->m_nProgress, 1000);
       struct stat info {};
       ASSERT_EQ(stat(t.foreignSection.c_str(), &info), 0);
       EXPECT_EQ(info.st_uid, testsupport::kOtherUser);
       EXPECT_EQ(info.st_size, 4096);
       EXPECT_EQ(testsupport::ReadFileBytes(t.foreignSection).find_first_not_of('\0'), std::string::npos);
     }},
    {"CancelOnTheWelcomePage", nullptr, [](RoadTest& t) { t.CloseAndConfirm(); }, "cancel", "other", false,
     [](RoadTest& t) {
       EXPECT_EQ(t.RangeRequests(), 0u);
       EXPECT_EQ(t.ExitValue("auto_run_app"), "false");
     }},
    {"CloseDuringTheDownload",
     [](RoadTest& t) {
       // Each range stops after its first 300 KB (a first 256 KiB reach the file) and stays
       // open: the download goes on and on.
       for (auto& faults : t.faults) faults.stallAtByte = 300000;
     },
     [](RoadTest& t) {
       t.RunCountdown();
       ASSERT_TRUE(t.WaitTicking([&] { return t.road->m_nDownloadPercent > 0; }));
       t.CloseAndConfirm();
     },
     "donwload_cancel", "other", false,
     [](RoadTest& t) {
       EXPECT_FALSE(fs::exists(t.ChildRecord()));
       EXPECT_TRUE(t.Elevations().empty());
       EXPECT_EQ(t.Log().find("Download Finish Result"), std::string::npos);
     }},
};

TEST_P(RoadTest, EndsAsTheVariantSays) {
  const RoadCase& c = GetParam();
  if (c.arrange) c.arrange(*this);
  if (IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(StartRoad());
  if (c.drive) {
    ASSERT_NO_FATAL_FAILURE(c.drive(*this));
  } else {
    ASSERT_NO_FATAL_FAILURE(RunCountdown());
  }
  ASSERT_TRUE(WaitForEnd()) << "page " << static_cast<int>(road->m_ePage.load()) << "\n" << Log();
  EXPECT_EQ(ExitValue("install_status"), c.status);
  EXPECT_EQ(ExitValue("close_way"), c.closeWay);
  if (c.productStarted) {
    // The product stand-in, from the folder the child installed into, with the start switches.
    // It runs on by itself once the setup started it: its record comes when it comes.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(ProductRecord()); })) << Log();
    const std::vector<std::string> product = Lines(testsupport::ReadFileBytes(ProductRecord()));
    ASSERT_EQ(product.size(), 3u) << Log();
    EXPECT_EQ(product[0], (InstallFolder() / (IsX64Package() ? "Pelmor64.exe" : "Pelmor.exe")).string());
    EXPECT_EQ(product[1], "--installmode");
    EXPECT_EQ(product[2], "--runapp");
    // The child got the switches, the section's name and the folder.
    const std::vector<std::string> child = Lines(testsupport::ReadFileBytes(ChildRecord()));
    const std::vector<std::string> switches(child.begin() + std::min<std::size_t>(1, child.size()), child.end());
    std::vector<std::string> expected = {"/start_mode_online", "/very_silent",
                                         "/output_progress:" + road->m_strTestSectionName, "/desktop",
                                         "/install_path" + InstallFolder().string()};
    if (!foreignSection.empty()) expected.erase(expected.begin() + 2);  // no section of its own to name
    EXPECT_EQ(switches, expected);
    for (const char* file : {"Pelmor.exe", "Pelmor64.exe", "uninstall.exe"}) {
      EXPECT_TRUE(fs::exists(InstallFolder() / file)) << file;
    }
  } else {
    EXPECT_FALSE(fs::exists(ProductRecord()));
  }
  if (c.check) c.check(*this);
}

// Without an install folder there is no token tool to look for; the statistics still learn
// that the check is over, so the start report does not wait out the token check's bound.
TEST_F(RoadTest, WithoutAnInstallFolderTheTokenCheckHoldsUpNoReport) {
  StatsTimings timings = GetStatsTimings();
  timings.tokenWaitSteps = 60;
  timings.tokenWaitStepMs = 500;
  SetStatsTimings(timings);
  defaultFolder = u"";
  ASSERT_NO_FATAL_FAILURE(StartRoad());
  ASSERT_EQ(road->InstallPath(), u"");
  EXPECT_TRUE(services->WaitForRequests("stats", 1, 10000));
  EXPECT_EQ(Log().find("TokenChecker"), std::string::npos);
  CloseAndConfirm();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(ExitValue("install_status"), "cancel");
}

// A statistics service that takes the posts and never answers keeps the hidden setup no
// longer than the report's deadline.
TEST_F(RoadTest, AServiceThatNeverAnswersHoldsTheHiddenSetupOnlyUntilTheDeadline) {
  testsupport::ServiceFaults stalled;
  stalled.stallMs = testsupport::kStallUntilStopped;
  services->SetFaults("stats", stalled);
  ASSERT_NO_FATAL_FAILURE(StartRoad());
  StatsTimings timings = GetStatsTimings();
  timings.reportDeadlineMs = 1500;  // the exit report's, from here on
  SetStatsTimings(timings);
  const auto asked = std::chrono::steady_clock::now();
  CloseAndConfirm();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !platform::IsWindowVisible(hwnd_); }));
  ASSERT_TRUE(WaitForEnd());
  const auto hidden = std::chrono::steady_clock::now() - asked;
  EXPECT_LT(hidden, std::chrono::milliseconds(timings.reportDeadlineMs + 3000));
  EXPECT_TRUE(road->m_bExitReportDone);
}

// The retry box of a refused elevation runs on the install worker, owned by the dialog; a close
// asked for by the window manager meanwhile ends the dialog, and the box goes with it, so the
// worker is not left waiting on a box nobody sees.
TEST_F(RoadTest, ClosingWhileTheElevationRetryAsksEndsTheBoxWithTheDialog) {
  AnswerElevations("refuse\n");
  ASSERT_NO_FATAL_FAILURE(StartRoad());
  ASSERT_NO_FATAL_FAILURE(RunCountdown());
  const HWND retry = testsupport::WaitForWindow(u"Pelmor 12");
  ASSERT_TRUE(retry);
  platform::headless::RequestClose(hwnd_);
  HWND confirm = nullptr;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    for (const auto& window : platform::window::AllWindows()) {
      if (window->handle != retry && platform::GetWindowText(window->handle) == u"Pelmor 12" &&
          platform::IsWindowVisible(window->handle)) {
        confirm = window->handle;
        return true;
      }
    }
    return false;
  }));
  ClickIn(confirm, 310, 198);  // "Yes"
  ASSERT_TRUE(WaitForEnd());
  const bool boxWent = testsupport::WaitUntil([&] { return !platform::IsWindow(retry); });
  if (!boxWent) ClickIn(retry, 540, 233);  // "Abort", or the worker would never end
  EXPECT_TRUE(boxWent);
  EXPECT_EQ(Elevations().size(), 1u);
  EXPECT_FALSE(fs::exists(ChildRecord()));
  EXPECT_FALSE(fs::exists(ProductRecord()));
}

// As found: a fifo another user left at the turn's name held every road test in its open
// until the time-out. It is refused at once, with what to do about it.
TEST(SectionTurnTest, AFifoAtTheLockNameIsRefusedAtOnce) {
  testsupport::TempHome home;
  const fs::path fifo = home.root() / "turn.lock";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  auto taken = std::async(std::launch::async, [&] { return SectionTurn(fifo.c_str()).problem(); });
  if (taken.wait_for(kWatchdog) != std::future_status::ready) {
    ADD_FAILURE() << "the turn waits on the fifo";
    // A writer lets the open go, so that the test can end.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    taken.wait();
    if (writer >= 0) close(writer);
  }
  EXPECT_EQ(taken.get(), fifo.string() + " is not a regular file: remove it");
}

INSTANTIATE_TEST_SUITE_P(Variants, RoadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return info.param.name; });

}  // namespace
}  // namespace setuptest
