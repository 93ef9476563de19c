// Downloads against misbehaving mirrors: every fault of the stand-in, the dispatcher's
// take-overs and splits, verification and repair, and the failure ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "download/downloader.h"
#include "tests/download/engine_harness.h"
#include "tests/support/idle_downloader.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"

namespace {

using enginetest::EngineTest;
using enginetest::Harness;
using testsupport::MirrorFarm;
using testsupport::MirrorFaults;

constexpr std::uint64_t kRate = 3000000;

MirrorFaults Rate(std::uint64_t rate = kRate) {
  MirrorFaults f;
  f.rateBytesPerSecond = rate;
  return f;
}

bool Asked(testsupport::MirrorServer& mirror, const std::string& range) {
  for (const auto& r : mirror.Requests()) {
    if (r.method == "GET" && r.range == range) return true;
  }
  return false;
}

// What a held release saw: its end waits until the test opens it.
struct ReleaseGate {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  bool ended = false;
  std::thread::id thread;
};

class HeldReleaseDownloader : public testsupport::IdleDownloader {
 public:
  explicit HeldReleaseDownloader(ReleaseGate* gate) : gate_(gate) {}
  ~HeldReleaseDownloader() override {
    std::unique_lock guard(gate_->lock);
    gate_->opened.wait(guard, [this] { return gate_->open; });
    gate_->thread = std::this_thread::get_id();
    gate_->ended = true;
  }

 private:
  ReleaseGate* gate_;
};

int Gets(testsupport::MirrorServer& mirror) {
  int gets = 0;
  for (const auto& r : mirror.Requests()) gets += r.method == "GET" && r.path != "/flag.php";
  return gets;
}

class FaultTest : public EngineTest {
 protected:
  void Start(Harness& h, const std::string& manifest) {
    std::filesystem::remove(Target());  // an earlier case's file would be taken as present
    ASSERT_EQ(h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target()), 0);
  }
  void Run(Harness& h, const std::string& manifest, int seconds = 30) {
    Start(h, manifest);
    ASSERT_TRUE(h.WaitEnd(seconds));
  }
  void ExpectIntact(Harness& h, const testsupport::TestPayload& payload) {
    EXPECT_EQ(h->GetState(), kDownloadFinished) << h->GetErrorName();
    EXPECT_TRUE(TargetBytes() == payload.bytes);
    const auto finals = h.Finals();
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].code, kNotifyFinished);
  }
  DownloadProgress Progress(Harness& h) {
    DownloadProgress progress;
    h->GetProgress(progress);
    return progress;
  }
};

TEST_F(FaultTest, StalledMirrorsAreTakenOver) {
  struct Case {
    const char* what;
    MirrorFaults faults;
  } cases[2];
  cases[0].what = "stall during the body";
  cases[0].faults = Rate();
  cases[0].faults.stallAtByte = 100000;
  cases[1].what = "stall before the body";
  cases[1].faults = Rate();
  cases[1].faults.stallBeforeBodyMs = 30000;
  for (const Case& c : cases) {
    const auto payload = testsupport::MakePayload(3 * 1048576);
    MirrorFarm farm(home_.root() / "www", payload);
    farm.Add(2, Rate());
    farm.Add(3, c.faults);
    farm.Add(4, Rate());
    Harness h;
    Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
    ExpectIntact(h, payload);
    int stopped = 0;
    for (const auto& [id, item] : Progress(h).items) {
      if (std::string(item.url) == farm.Url(1) && item.status == E_Status_StopByDispatch) {
        ++stopped;
        EXPECT_LE(item.end, item.position) << c.what;  // cut at its position
      }
    }
    EXPECT_EQ(stopped, 2) << c.what;
    EXPECT_TRUE(h->GetBackupSwitches().empty());
  }
}

// A range whose mirror stalls is taken over, by the stall rule or, when the transfer's own
// low-speed abort comes first (5 s against 6 s with the real timings), as a failed range, by
// then often the last one running. Either way every block is intact at the first
// verification: no byte of the stalled range is left for a repair.
TEST_F(FaultTest, AStalledRangeTakenOverNeedsNoRepair) {
  // Both ranges of the stalled mirror fail at one moment, when no other range runs any more;
  // the longer round keeps the dispatcher from moving the first before the second ends.
  struct Case {
    const char* what;
    std::uint32_t roundMs, stallMs;
    long lowSpeedTimeS;
  } cases[] = {{"the stall rule", 150, 600, 3}, {"the low-speed abort first", 1000, 8000, 2}};
  for (const Case& c : cases) {
    DownloadTimings timings = enginetest::FastTimings();
    timings.roundMs = c.roundMs;
    timings.stallMs = c.stallMs;
    timings.lowSpeedTimeS = c.lowSpeedTimeS;
    SetDownloadTimings(timings);
    {
      std::lock_guard guard(enginetest::LogLock());
      enginetest::LogLines().clear();
    }
    const auto payload = testsupport::MakePayload(6 * 1048576);
    MirrorFarm farm(home_.root() / "www", payload);
    MirrorFaults stall = Rate(12000000);
    stall.stallAtByte = 300000;  // in the first block of each of its ranges
    farm.Add(2, Rate(12000000));
    farm.Add(3, stall);
    farm.Add(4, Rate(12000000));
    Harness h;
    Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
    ExpectIntact(h, payload);
    EXPECT_FALSE(enginetest::LogHas("Download_RepairData")) << c.what;
    EXPECT_FALSE(h->GetErrorCode() != DownloadErrorCode::NoError) << c.what;
    int relieved = 0;
    for (const auto& [id, item] : Progress(h).items) {
      if (std::string(item.url) != farm.Url(1)) continue;
      relieved += item.status == E_Status_StopByDispatch || item.status == E_Status_Replaced;
    }
    EXPECT_EQ(relieved, 2) << c.what;
  }
}

TEST_F(FaultTest, FailingRangesMoveToAnotherServer) {
  struct Case {
    const char* what;
    MirrorFaults faults;
  } cases[5];
  cases[0] = {"cut after 50000 bytes", Rate()};
  cases[0].faults.cutAfter = 50000;
  cases[1] = {"404", Rate()};
  cases[1].faults.getStatus = 404;
  cases[2] = {"416", Rate()};
  cases[2].faults.getStatus = 416;
  cases[3] = {"503", Rate()};
  cases[3].faults.getStatus = 503;
  cases[4] = {"ignores Range", Rate()};
  cases[4].faults.ignoreRange = true;
  for (const Case& c : cases) {
    const auto payload = testsupport::MakePayload(2 * 1048576 + 999);
    MirrorFarm farm(home_.root() / "www", payload);
    farm.Add(2, Rate());
    farm.Add(3, c.faults);
    farm.Add(4, Rate());
    Harness h;
    Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
    ExpectIntact(h, payload);
    int replaced = 0;
    for (const auto& [id, item] : Progress(h).items) {
      replaced += item.status == E_Status_Replaced;
      if (item.status == E_Status_Replaced) {
        EXPECT_EQ(std::string(item.url), farm.Url(1)) << c.what;
      }
    }
    EXPECT_GE(replaced, 1) << c.what;
  }
}

TEST_F(FaultTest, LateFailureOfTheLastRangeIsTakenOver) {
  // Ten ranges of 450,000 bytes (too small to split); the fifth mirror, which holds the last
  // range, fails both its ranges after the others have finished. The file then ends short of
  // its last block, yet the failed ranges still go to other servers and the download ends well.
  testsupport::ScopedEnv noEcho("PELMOR_WINDOWS_VERSION", "6.3.9600");  // rank = manifest order
  const auto payload = testsupport::MakePayload(4500000);
  MirrorFarm farm(home_.root() / "www", payload);
  for (int host = 2; host <= 5; ++host) farm.Add(host);
  MirrorFaults late;
  late.stallBeforeBodyMs = 300;
  late.cutAfter = 0;
  farm.Add(6, late);
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
  ExpectIntact(h, payload);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::NoError);
  const auto progress = Progress(h);
  const DownloadItem& last = progress.items.at(9);
  EXPECT_EQ(std::string(last.url), farm.Url(4));
  EXPECT_EQ(last.end, 4500000 - 1);
  EXPECT_EQ(last.status, E_Status_Replaced);
}

TEST_F(FaultTest, RedirectsAreFollowed) {
  const auto payload = testsupport::MakePayload(1048576 + 3);
  MirrorFarm farm(home_.root() / "www", payload);
  auto& target = farm.Add(2, Rate());
  MirrorFaults bounce;
  bounce.redirectTo = target.BaseUrl();
  farm.Add(3, bounce);
  Harness h;
  const std::vector<std::string> urls = {farm.Url(1)};
  Run(h, ManifestXml(SpecFor(payload, urls)));
  ExpectIntact(h, payload);
  EXPECT_GE(Gets(target), 2);
}

TEST_F(FaultTest, CorruptBlockIsFetchedAgain) {
  const auto payload = testsupport::MakePayload(6 * 1048576 + 100);
  MirrorFarm farm(home_.root() / "www", payload);
  // Offset 5,000,000 lies in block 4; the first reply that covers it is corrupted, whichever
  // mirror sends it (which one does depends on the mirrors' pace).
  MirrorFaults corrupt = Rate();
  corrupt.corruptOffset = 5000000;
  corrupt.corruptCount = 1;
  const auto corruptions = std::make_shared<std::atomic<int>>(0);
  farm.Add(2, corrupt, {}, {}, corruptions);
  farm.Add(3, corrupt, {}, {}, corruptions);
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())), 40);
  ExpectIntact(h, payload);
  EXPECT_TRUE(Asked(farm.At(0), "bytes=4194304-5242879") ||
              Asked(farm.At(1), "bytes=4194304-5242879"));
  EXPECT_FALSE(h->GetRepairLink().empty());
  EXPECT_TRUE(
      enginetest::LogHas("Download_RepairData : GetBestURL Info, start(4194304), end(5242879)"));
}

TEST_F(FaultTest, LastBlockRepairEndsAtTheLastByte) {
  const auto payload = testsupport::MakePayload(2 * 1048576 + 5000);
  MirrorFarm farm(home_.root() / "www", payload);
  MirrorFaults corrupt = Rate(6000000);
  corrupt.corruptOffset = 2 * 1048576 + 10;
  auto& bad = farm.Add(2, corrupt);
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, {farm.Url(0)})));
  // A mirror that corrupts every reply cannot be repaired from: three passes, then failure.
  EXPECT_EQ(h->GetState(), kDownloadFailed);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::CheckHashError);
  const std::string lastBlock =
      "bytes=" + std::to_string(2 * 1048576) + "-" + std::to_string(payload.bytes.size() - 1);
  int repairs = 0;
  for (const auto& r : bad.Requests()) repairs += r.range == lastBlock;
  EXPECT_EQ(repairs, 3);
  const auto finals = h.Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].code, kNotifyFailed);
  EXPECT_EQ(finals[0].extra, static_cast<std::intptr_t>(payload.bytes.size()));
}

TEST_F(FaultTest, BlockCountMismatchFailsWithoutRepair) {
  const auto payload = testsupport::MakePayload(2 * 1048576 + 1);
  MirrorFarm farm(home_.root() / "www", payload);
  auto& mirror = farm.Add(2);
  auto spec = SpecFor(payload, farm.Urls());
  spec.fileHash = std::string(32, '0');
  spec.blockHashes.pop_back();
  Harness h;
  Run(h, ManifestXml(spec));
  EXPECT_EQ(h->GetState(), kDownloadFailed);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::CheckHashError);
  EXPECT_EQ(h.Finals().size(), 1u);
  EXPECT_EQ(Gets(mirror), 2);  // the two ranges, no repair
}

TEST_F(FaultTest, TheWholeFileDigestDecidesWhenRepairsCannot) {
  // A manifest with one wrong block digest: the block is fetched again in every pass, never
  // matches, and the file, right by its whole digest, is then taken as proved.
  const auto payload = testsupport::MakePayload(2 * 1048576 + 1);
  MirrorFarm farm(home_.root() / "www", payload);
  auto& mirror = farm.Add(2);
  auto spec = SpecFor(payload, farm.Urls());
  spec.blockHashes[1] = std::string(32, 'A');
  Harness h;
  Run(h, ManifestXml(spec));
  ExpectIntact(h, payload);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::NoError);
  int repairs = 0;
  for (const auto& r : mirror.Requests()) repairs += r.range == "bytes=1048576-2097151";
  EXPECT_EQ(repairs, 3);
}

TEST_F(FaultTest, FailedRangeWithoutAnyServerEndsTheDownload) {
  // The other mirror has sent nothing yet, so no server has a speed to be chosen by.
  const auto payload = testsupport::MakePayload(1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  MirrorFaults stalled;
  stalled.stallBeforeBodyMs = 30000;
  MirrorFaults failing;
  failing.getStatus = 503;
  farm.Add(2, stalled);
  farm.Add(3, failing);
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
  EXPECT_EQ(h->GetState(), kDownloadFailed);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::DispatchFailError);
  EXPECT_EQ(h->GetFailedLink(), farm.Url(1));
  EXPECT_EQ(h->GetCurlResult(), 22);  // the HTTP error
  const auto finals = h.Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].code, kNotifyFailed);
  EXPECT_EQ(finals[0].extra, static_cast<std::intptr_t>(payload.bytes.size()));
  EXPECT_TRUE(enginetest::LogHas("Download_Dispatch : download error fail , ID("));
  EXPECT_TRUE(enginetest::LogHas("Download_Dispatch link :(127.0.0.3:"));
  EXPECT_TRUE(enginetest::LogHas("Download_Dispatch : CheckHash download failed."));
}

TEST_F(FaultTest, TheOnlyMirrorBreakingOffEndsTheDownload) {
  // Both ranges of the only mirror break off. Their bytes are not left to a verification and
  // repair: the failed ranges wait for the dispatcher, which finds no other server.
  const auto payload = testsupport::MakePayload(1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  MirrorFaults cut = Rate();
  cut.cutAfter = 20000;
  farm.Add(2, cut);
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
  EXPECT_EQ(h->GetState(), kDownloadFailed);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::DispatchFailError);
  EXPECT_EQ(h->GetFailedLink(), farm.Url(0));
  EXPECT_EQ(h->GetRepairLink(), "");
  EXPECT_EQ(h.Finals().size(), 1u);
  EXPECT_FALSE(enginetest::LogHas("Download_RepairData"));
}

TEST_F(FaultTest, BackupTakesStalledAndFailedRanges) {
  struct Case {
    const char* what;
    bool thirdFails;
    BackupSwitchReason reason;
  } cases[] = {{"three stalled mirrors", false, kBackupSwitchStall},
               {"two stalled, one failing", true, kBackupSwitchFail}};
  for (const Case& c : cases) {
    const auto payload = testsupport::MakePayload(2 * 1048576);
    MirrorFarm farm(home_.root() / "www", payload);
    MirrorFaults stalled;
    stalled.stallBeforeBodyMs = 30000;
    MirrorFaults failing;
    failing.getStatus = 503;
    farm.Add(2, stalled);
    farm.Add(3, stalled);
    farm.Add(4, c.thirdFails ? failing : stalled);
    farm.Add(7, Rate());
    Harness h;
    Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
    ExpectIntact(h, payload);
    EXPECT_TRUE(h->IsBackupUsed());
    bool found = false;
    for (const auto& s : h->GetBackupSwitches()) {
      if (s.reason != c.reason) continue;
      found = true;
      if (c.reason == kBackupSwitchFail) {
        EXPECT_EQ(s.host, "127.0.0.4:" + std::to_string(farm.At(2).Port()));
      }
    }
    EXPECT_TRUE(found) << c.what;
    EXPECT_GT(h->GetCdnDownloadedKB(), 1000) << c.what;
  }
}

TEST_F(FaultTest, FinishedRangesSplitTheLargestRunningOne) {
  const auto payload = testsupport::MakePayload(4 * 1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2, Rate(12000000));
  farm.Add(3, Rate(1000000));
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
  ExpectIntact(h, payload);
  const auto progress = Progress(h);
  EXPECT_EQ(progress.itemCount, 4);
  EXPECT_GT(progress.items.size(), 4u);
  // Every split went to the fast mirror, the fastest other server.
  for (const auto& [id, item] : progress.items) {
    if (id >= 4) {
      EXPECT_EQ(std::string(item.url), farm.Url(0)) << id;
    }
  }
}

TEST_F(FaultTest, StopSendsNoFinalAndReleaseDoesNotWait) {
  const auto payload = testsupport::MakePayload(3 * 1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2, Rate(500000));
  auto* h = new Harness();
  Start(*h, ManifestXml(SpecFor(payload, farm.Urls())));
  testsupport::WaitUntil(
      [&] { return (*h)->GetState() != kDownloadUndecided || h->Writes() != 0; },
      std::chrono::seconds(5));
  ASSERT_GT(h->Writes(), 0);
  EXPECT_EQ((*h)->StopDownload(), 0);
  EXPECT_FALSE((*h)->IsDownloading());
  usleep(800000);
  EXPECT_TRUE(h->Finals().empty());
  IDownloader* engine = h->Release();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(ReleaseDownloaderAsync(engine), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(100));
  EXPECT_TRUE(WaitForPendingReleases(10000));
  EXPECT_TRUE(h->Finals().empty());
  delete h;
  EXPECT_EQ(ReleaseDownloaderAsync(nullptr), 1);
  EXPECT_TRUE(WaitForPendingReleases(1000));
}

// The release runs on a thread of its own that the wait joins: once the wait has said so,
// nothing of the release touches what the downloader used (freed here, under ASan).
TEST_F(FaultTest, ReleaseThreadIsJoinedByTheWait) {
  auto gate = std::make_unique<ReleaseGate>();
  EXPECT_EQ(ReleaseDownloaderAsync(new HeldReleaseDownloader(gate.get())), 1);
  EXPECT_FALSE(WaitForPendingReleases(0));
  {
    std::lock_guard guard(gate->lock);
    EXPECT_FALSE(gate->ended);
    gate->open = true;
  }
  gate->opened.notify_all();
  ASSERT_TRUE(WaitForPendingReleases(10000));
  EXPECT_TRUE(gate->ended);
  EXPECT_NE(gate->thread, std::this_thread::get_id());
  gate.reset();
  EXPECT_TRUE(WaitForPendingReleases(0));
}

TEST_F(FaultTest, ReleaseWhileRunningWaitsForTheThreads) {
  const auto payload = testsupport::MakePayload(3 * 1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2, Rate(800000));
  Harness h;
  Start(h, ManifestXml(SpecFor(payload, farm.Urls())));
  testsupport::WaitUntil([&] { return h.Writes() != 0; }, std::chrono::seconds(5));
  EXPECT_EQ(ReleaseDownloaderAsync(h.Release()), 1);
  EXPECT_TRUE(WaitForPendingReleases(20000));
  EXPECT_TRUE(h.Finals().empty());
}

// With the real timings: 2000 ms rounds and a 6000 ms stall.
TEST_F(FaultTest, StallTakeOverWithRealTimings) {
  SetDownloadTimings(DownloadTimings{});
  const auto payload = testsupport::MakePayload(3 * 1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  MirrorFaults stall = Rate(1000000);
  stall.stallAtByte = 200000;
  farm.Add(2, Rate(1000000));
  farm.Add(3, stall);
  farm.Add(4, Rate(1000000));
  Harness h;
  const auto began = std::chrono::steady_clock::now();
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())), 60);
  ExpectIntact(h, payload);
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(6000));
}

class ShortWriteTest : public EngineTest {};

TEST_F(ShortWriteTest, CountersFollowTheBytesOnDisk) {
  // A file-size limit makes every write past 600,000 bytes fail, as a full disk would.
  const auto payload = testsupport::MakePayload(1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  farm.Add(3);
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = 600000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Harness h;
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  const bool ended = h.WaitEnd();
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(ended);
  EXPECT_EQ(h->GetState(), kDownloadFailed);
  const auto finals = h.Finals();
  ASSERT_EQ(finals.size(), 1u);
  // No position runs past the bytes that reached the file; the four first ranges (which do
  // not overlap, unlike the repairs) add up to at most what the file could hold.
  DownloadProgress progress;
  h->GetProgress(progress);
  std::int64_t firstRanges = 0;
  for (const auto& [id, item] : progress.items) {
    EXPECT_LE(item.position, std::max<std::int64_t>(item.start, 600000)) << id;
    if (id < 4) firstRanges += item.position - item.start;
  }
  EXPECT_LE(firstRanges, 600000);
  // A full disk is no server's fault: no range is moved and nothing is repaired.
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::DownloadExeError);
  EXPECT_EQ(progress.items.size(), 4u);
  EXPECT_TRUE(enginetest::LogHas("Download_WriteData : write failed, offset("));
}

class StopTest : public EngineTest {};

TEST_F(StopTest, StopWhileProbingIsNotLost) {
  // A stop in the stalled requests of the probe ends them: no probe goes further and the
  // object can go long before the servers would have answered.
  DownloadTimings timings = enginetest::FastTimings();
  timings.headTimeoutS = 60;
  timings.fullnessTimeoutS = 60;
  SetDownloadTimings(timings);
  struct Case {
    const char* what;
    MirrorFaults faults;
  } cases[2];
  cases[0].what = "stalled HEAD";
  cases[0].faults.headStallMs = 30000;
  cases[1].what = "stalled status file";
  cases[1].faults.flagStallMs = 30000;
  for (const Case& c : cases) {
    const auto payload = testsupport::MakePayload(300000);
    MirrorFarm farm(home_.root() / "www", payload);
    farm.Add(2, c.faults);
    farm.Add(3, c.faults);
    Harness h;
    const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
    h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
    usleep(500000);  // the probes wait in the mirrors' stalled requests now
    const auto stopped = std::chrono::steady_clock::now();
    h->StopDownload();
    EXPECT_FALSE(h->IsDownloading()) << c.what;
    delete h.Release();  // waits for the worker
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10)) << c.what;
    EXPECT_TRUE(h.Finals().empty()) << c.what;
    for (int m = 0; m < 2; ++m) {
      int gets = 0, flags = 0;
      for (const auto& r : farm.At(m).Requests()) {
        gets += r.method == "GET" && r.path != "/flag.php";
        flags += r.path == "/flag.php";
      }
      EXPECT_EQ(gets, 0) << c.what;  // no transfer started after the stop
      EXPECT_LE(flags, 1) << c.what;  // the stalled status file was not asked again over http
    }
  }
}

}  // namespace
