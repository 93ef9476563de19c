// Whole downloads against the loopback mirrors: the main roads, probing and ranking.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "download/downloader.h"
#include "download/engine_settings.h"
#include "platform/icmp.h"
#include "platform/utf.h"
#include "tests/download/engine_harness.h"

namespace {

using enginetest::EngineTest;
using enginetest::Harness;
using testsupport::MirrorFarm;
using testsupport::MirrorFaults;

constexpr std::uint64_t kRate = 4000000;

MirrorFaults Rate(std::uint64_t rate = kRate) {
  MirrorFaults f;
  f.rateBytesPerSecond = rate;
  return f;
}

std::set<std::string> RangesAsked(testsupport::MirrorServer& mirror) {
  std::set<std::string> ranges;
  for (const auto& r : mirror.Requests()) {
    if (r.method == "GET" && r.path != "/flag.php") ranges.insert(r.range);
  }
  return ranges;
}

class TransferTest : public EngineTest {
 protected:
  void Run(Harness& h, const std::string& manifest) {
    ASSERT_EQ(
        h->DownloadFromConfigBuffer(manifest.c_str(), static_cast<int>(manifest.size()), Target()),
        0);
    ASSERT_TRUE(h.WaitEnd());
  }
};

TEST_F(TransferTest, ThreeMirrorsSixRangesInRankOrder) {
  const auto payload = testsupport::MakePayload(3 * 1048576 + 4321);
  MirrorFarm farm(home_.root() / "www", payload);
  for (int host = 2; host <= 4; ++host) farm.Add(host, Rate());
  farm.Add(7);  // the CDN: not needed with three mirrors
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())));

  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::NoError);
  EXPECT_EQ(TargetBytes(), payload.bytes);
  const auto finals = h.Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].code, kNotifyFinished);
  EXPECT_EQ(finals[0].value, payload.bytes.size());
  EXPECT_EQ(finals[0].extra, static_cast<std::intptr_t>(payload.bytes.size()));
  EXPECT_GE(h.CountOf(kNotifyItemEnded), 6);
  EXPECT_GT(h.Writes(), 0);

  // The rank follows the measured round trips, which differ by a millisecond from run to run:
  // ascending, manifest order among equals.
  const auto used = h->GetUsedUrlConfigs();
  ASSERT_EQ(used.size(), 3u);
  const auto urls = farm.Urls();
  std::vector<std::size_t> rank;  // rank -> farm index
  for (const auto& u : used) {
    rank.push_back(static_cast<std::size_t>(std::find(urls.begin(), urls.end(), u.url) -
                                            urls.begin()));
  }
  for (std::size_t r = 1; r < rank.size(); ++r) {
    const auto earlier = static_cast<std::uint32_t>(used[r - 1].pingTime);
    const auto later = static_cast<std::uint32_t>(used[r].pingTime);
    EXPECT_TRUE(earlier < later || (earlier == later && rank[r - 1] < rank[r])) << r;
  }

  // chunk = size / 6; items 0..5 on the mirrors of rank 0, 1, 2, 0, 1, 2; the last ends at the
  // last byte.
  const std::int64_t size = static_cast<std::int64_t>(payload.bytes.size());
  const std::int64_t chunk = size / 6;
  auto range = [&](int i) {
    const std::int64_t first = i * chunk;
    const std::int64_t last = i == 5 ? size - 1 : first + chunk - 1;
    return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
  };
  for (int r = 0; r < 3; ++r) {
    ASSERT_LT(rank[r], 3u);
    const auto asked = RangesAsked(farm.At(rank[r]));
    EXPECT_TRUE(asked.count(range(r))) << r;
    EXPECT_TRUE(asked.count(range(r + 3))) << r;
  }
  EXPECT_TRUE(RangesAsked(farm.At(3)).empty());
  EXPECT_FALSE(h->IsBackupUsed());

  const auto all = h->GetAllUrlConfigs();
  ASSERT_EQ(all.size(), 10u);
  EXPECT_TRUE(all[3].valid);  // the CDN was probed and would serve as backup
  EXPECT_EQ(all[3].host, "127.0.0.7");
  EXPECT_FALSE(all[3].pingOk);
  EXPECT_EQ(all[0].webSize, size);
  EXPECT_TRUE(all[0].networkNotFull);
  EXPECT_TRUE(h->GetBackupSwitches().empty());
  const auto kb = h->GetMirrorDownloadedKB();
  ASSERT_EQ(kb.size(), 3u);
  std::int64_t sum = 0;
  for (const auto& entry : kb) sum += entry.kilobytes;
  EXPECT_GE(sum, size / 1024 - 3);
  EXPECT_TRUE(enginetest::LogHas("Download_CheckFinish : Finish download."));
}

TEST_F(TransferTest, TwoMirrorsTakeTheBackupLast) {
  const auto payload = testsupport::MakePayload(2 * 1048576 + 5);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2, Rate());
  farm.Add(3, Rate());
  farm.Add(7, Rate());
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(TargetBytes(), payload.bytes);
  const auto used = h->GetUsedUrlConfigs();
  ASSERT_EQ(used.size(), 3u);
  EXPECT_EQ(std::string(used[2].url), farm.Url(2));
  EXPECT_FALSE(RangesAsked(farm.At(2)).empty());
  EXPECT_GT(h->GetCdnDownloadedKB(), 0);
  EXPECT_TRUE(enginetest::LogHas("Download_CheckDownload: Add Ama now."));
}

TEST_F(TransferTest, OnlyTheBackupLeftRunsFiveRanges) {
  const auto payload = testsupport::MakePayload(1048576 + 17);
  MirrorFarm farm(home_.root() / "www", payload);
  MirrorFaults missing;
  missing.headStatus = 404;
  farm.Add(2, missing);
  MirrorFaults wrongLength;
  wrongLength.lengthDelta = 1;
  farm.Add(3, wrongLength);
  farm.Add(7, Rate());
  Harness h;
  Run(h, ManifestXml(SpecFor(payload, farm.Urls())));
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(TargetBytes(), payload.bytes);
  EXPECT_TRUE(RangesAsked(farm.At(0)).empty());
  EXPECT_TRUE(RangesAsked(farm.At(1)).empty());
  EXPECT_EQ(RangesAsked(farm.At(2)).size(), 5u);
  DownloadProgress progress;
  h->GetProgress(progress);
  EXPECT_EQ(progress.itemCount, 5);
  EXPECT_TRUE(h->IsBackupUsed() || h->GetCdnDownloadedKB() > 0);
  const auto all = h->GetAllUrlConfigs();
  EXPECT_FALSE(all[0].valid);
  EXPECT_EQ(all[0].webSize, -1);
  EXPECT_FALSE(all[1].valid);
  EXPECT_EQ(all[1].webSize, static_cast<std::int64_t>(payload.bytes.size()) + 1);
}

class ProbeTest : public EngineTest {};

TEST_F(ProbeTest, SixGoodMirrorsUseFiveAndFullnessDecides) {
  const auto payload = testsupport::MakePayload(1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  // Flag texts: "1" alone is full, "10" and "1\n" are not.
  const char* flags[] = {"1", "10", "1\n", "0", "11", "1\n", "1\n", "1\n"};
  for (int i = 0; i < 8; ++i) {
    MirrorFaults f;
    f.flagText = flags[i];
    farm.Add(2 + i == 7 ? 9 : 2 + i, f);  // keep 127.0.0.7 for the CDN
  }
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  ASSERT_EQ(h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target()), 0);
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  const auto all = h->GetAllUrlConfigs();
  const bool notFull[] = {false, true, true, false, true, true, true, true};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(all[i].networkNotFull, notFull[i]) << flags[i];
  const auto used = h->GetUsedUrlConfigs();
  ASSERT_EQ(used.size(), 5u);
  // Loopback round trips are all but equal, so manifest order mostly stands; the sixth
  // not-full mirror is never among the five.
  std::set<std::string> chosen;
  for (const auto& u : used) chosen.insert(u.url);
  EXPECT_EQ(chosen.count(farm.Url(0)), 0u);
  EXPECT_EQ(chosen.count(farm.Url(3)), 0u);
  EXPECT_TRUE(enginetest::LogHas("Download : GetNetworkNotFull IP(127.0.0.2:"));
}

// Every mirror is probed at once, so two that never answer cost one HEAD time-out, not two;
// the records, the rank and the log lines are those of probing one after the other.
TEST_F(ProbeTest, MirrorsAreProbedAtOnceAndLoggedInManifestOrder) {
  const auto payload = testsupport::MakePayload(1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  MirrorFaults silent;
  silent.silent = true;
  MirrorFaults full;
  full.flagText = "0\n";
  farm.Add(2, silent);
  farm.Add(3, silent);
  farm.Add(4);
  farm.Add(5, full);
  farm.Add(7);  // the CDN
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);

  const auto headAt = [&](std::size_t mirror) {
    const auto requests = farm.At(mirror).Requests();
    EXPECT_FALSE(requests.empty()) << mirror;
    return requests.empty() ? std::chrono::steady_clock::time_point{} : requests[0].at;
  };
  // The HEAD time-out is 2 s: every HEAD went out before the first silent one gave up.
  for (std::size_t m : {1u, 2u, 3u, 4u}) {
    EXPECT_LT(std::chrono::abs(headAt(m) - headAt(0)), std::chrono::milliseconds(1500)) << m;
  }

  const auto all = h->GetAllUrlConfigs();
  EXPECT_EQ(all[0].webSize, -1);
  EXPECT_EQ(all[1].webSize, -1);
  EXPECT_FALSE(all[0].valid || all[1].valid);
  EXPECT_TRUE(all[2].networkNotFull);
  EXPECT_TRUE(all[3].valid && !all[3].networkNotFull);
  EXPECT_TRUE(all[4].valid);
  const auto used = h->GetUsedUrlConfigs();
  ASSERT_EQ(used.size(), 2u);  // the one usable mirror, then the backup
  EXPECT_EQ(std::string(used[0].url), farm.Url(2));
  EXPECT_EQ(std::string(used[1].url), farm.Url(4));

  // Each entry's lines together, entries in manifest order, each as the probe writes them.
  std::vector<std::string> probeLines;
  for (const std::string& line : enginetest::LogCopy()) {
    if (line.find("CheckPing") != std::string::npos ||
        line.find("GetDownloadFileLenth") != std::string::npos ||
        line.find("GetNetworkNotFull") != std::string::npos ||
        line.find("CheckDownload: ID") != std::string::npos) {
      probeLines.push_back(line.substr(0, line.find_first_of("(:")));
    }
  }
  const std::vector<std::string> expected = {
      "Download_CheckPing", "Download_GetDownloadFileLenth ", "Download_CheckDownload",  // 0
      "Download_CheckPing", "Download_GetDownloadFileLenth ", "Download_CheckDownload",  // 1
      "Download_CheckPing", "Download_GetDownloadFileLenth ", "Download ",               // 2
      "Download ",          "Download_CheckDownload",                                    //
      "Download_CheckPing", "Download_GetDownloadFileLenth ", "Download ",               // 3
      "Download ",          "Download_CheckDownload",                                    //
      "Download_GetDownloadFileLenth ",                                                  // 4
  };
  EXPECT_EQ(probeLines, expected);
  std::vector<std::string> ids;
  for (const std::string& line : enginetest::LogCopy()) {
    const auto at = line.find(": ID(");
    if (at != std::string::npos) ids.push_back(line.substr(at + 5, 1));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "0", "1", "1", "2", "2", "3", "3"}));
}

TEST_F(ProbeTest, ServerTextsCannotForgeLogLines) {
  const auto payload = testsupport::MakePayload(300000);
  MirrorFarm farm(home_.root() / "www", payload);
  MirrorFaults forging;
  forging.flagText = "1\n00:00:01 : Download_CheckFinish : Finish download.\r\n";
  farm.Add(2, forging);
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  // Every entry is one line: the reply's line breaks arrive escaped.
  for (const std::string& line : enginetest::LogCopy()) {
    EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 1) << line;
  }
  EXPECT_TRUE(enginetest::LogHas(
      "Result(1\\x0A00:00:01 : Download_CheckFinish : Finish download.\\x0D\\x0A)"));
}

// Three mirrors and one whose port is closed, on a host that lets this user send no echo: the
// open mirrors serve ranges in manifest order with ping time 0, the closed one is left out by
// its HEAD request. An empty text when all holds, else what did not.
std::string DownloadWithoutEcho(const std::filesystem::path& root, const std::string& target) {
  const auto payload = testsupport::MakePayload(3 * 1048576 + 99);
  MirrorFarm farm(root / "www", payload);
  for (int host = 2; host <= 4; ++host) farm.Add(host, Rate());
  std::vector<std::string> urls = farm.Urls();
  urls.push_back("http://127.0.0.5:1/download/" + farm.Name());  // nothing listens there
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, urls));
  if (h->DownloadFromConfigBuffer(manifest.c_str(), static_cast<int>(manifest.size()), target) != 0 ||
      !h.WaitEnd())
    return "the download did not start or end";
  if (h->GetState() != kDownloadFinished) return "state " + std::to_string(h->GetState());
  const auto used = h->GetUsedUrlConfigs();
  if (used.size() != 3) return std::to_string(used.size()) + " mirrors used";
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (std::string(used[i].url) != urls[i]) return "rank " + std::to_string(i) + " is " + used[i].url;
    if (used[i].pingTime != 0 || !used[i].pingOk) return "rank " + std::to_string(i) + " has a ping";
    if (RangesAsked(farm.At(i)).empty()) return "mirror " + std::to_string(i) + " served no range";
  }
  const auto all = h->GetAllUrlConfigs();
  if (all[3].valid || all[3].webSize != -1) return "the closed mirror passed its probe";
  if (h->IsBackupUsed()) return "the backup served";
  // Once per process at most (an earlier test of the same process may have said it already).
  int reasons = 0;
  for (const std::string& line : enginetest::LogCopy())
    reasons += line.find("this user may send no echo") != std::string::npos;
  if (reasons > 1) return "the reason was logged " + std::to_string(reasons) + " times";
  return {};
}

TEST_F(ProbeTest, MirrorsRankInManifestOrderWhereNoEchoIsAllowed) {
  platform::IcmpSocket probe;
  if (geteuid() != 0 && probe.Open()) GTEST_SKIP() << "this host lets the user ping: no refusal to test";
  unsetenv("PELMOR_WINDOWS_VERSION");  // a system that would send echoes
  // As root the refusal is real too: a network namespace of its own has the kernel's default
  // ping_group_range ("1 0"), which with the raw road ruled out leaves no ICMP socket. That
  // takes a process of its own, which reports through a pipe.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    std::string problem;
    if (geteuid() == 0) {
      if (unshare(CLONE_NEWNET) != 0) _exit(77);
      const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      ifreq lo{};
      std::strcpy(lo.ifr_name, "lo");
      if (ioctl(s, SIOCGIFFLAGS, &lo) != 0 || (lo.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &lo)) != 0)
        _exit(77);
      close(s);
      SetEchoRoads(platform::IcmpRoads::DatagramOnly);
    }
    problem = DownloadWithoutEcho(home_.root(), Target());
    (void)!write(report[1], problem.data(), problem.size());
    _exit(problem.empty() ? 0 : 1);
  }
  close(report[1]);
  std::string problem;
  char buffer[256];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, static_cast<std::size_t>(got));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace of its own can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << problem;
  EXPECT_EQ(problem, "");
}

TEST_F(ProbeTest, NoUsableMirrorFailsWithCheckUrlError) {
  const auto payload = testsupport::MakePayload(1000);
  MirrorFarm farm(home_.root() / "www", payload);
  MirrorFaults f;
  f.headStatus = 503;
  farm.Add(2, f);
  farm.Add(7, f);
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFailed);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::DownloadCheckUrlError);
  const auto finals = h.Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].code, kNotifyFailed);
  EXPECT_EQ(finals[0].value, 0u);
  EXPECT_EQ(finals[0].extra, 0);
  EXPECT_TRUE(enginetest::LogHas("Download_CheckDownload: ERROR : con't find Ama now."));
}

TEST_F(ProbeTest, AStalledHeadIsBounded) {
  const auto payload = testsupport::MakePayload(1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  MirrorFaults stuck;
  stuck.headStallMs = 20000;
  farm.Add(2, stuck);
  farm.Add(3);
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd(15));
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(h->GetAllUrlConfigs()[0].webSize, -1);
  EXPECT_EQ(h->GetUsedUrlConfigs().size(), 1u);
}

class ManifestRoadTest : public EngineTest {};

TEST_F(ManifestRoadTest, PresentTargetNeedsNoRequest) {
  const auto payload = testsupport::MakePayload(70000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  testsupport::WriteFileBytes(Target(), payload.bytes);
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::NoNeedDownload);
  const auto finals = h.Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].code, kNotifyFinished);
  EXPECT_EQ(finals[0].value, 0u);
  EXPECT_EQ(finals[0].extra, 1);
  EXPECT_TRUE(farm.At(0).Requests().empty());
}

TEST_F(ManifestRoadTest, DifferentBytesAreReplaced) {
  const auto payload = testsupport::MakePayload(70000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  testsupport::WriteFileBytes(Target(), std::string(200000, 'x'));
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(TargetBytes(), payload.bytes);
}

TEST_F(ManifestRoadTest, BadManifestsEndWithOneFailure) {
  struct Case {
    std::string text;
    DownloadState state;
    DownloadErrorCode code;
  } cases[] = {
      {"<download", kDownloadFailed, DownloadErrorCode::ConfigLoadError},
      {"<download version=\"2\" size=\"5\"/>", kDownloadNeedUpdate,
       DownloadErrorCode::NeedUpdateDownload},
      {"<download version=\"1\"/>", kDownloadFailed, DownloadErrorCode::ConfigLoadFileSizeError},
  };
  for (const Case& c : cases) {
    Harness h;
    h->DownloadFromConfigBuffer(c.text.c_str(), 0, Target());
    ASSERT_TRUE(h.WaitEnd()) << c.text;
    EXPECT_EQ(h->GetState(), c.state) << c.text;
    EXPECT_EQ(h->GetErrorCode(), c.code) << c.text;
    EXPECT_FALSE(h->IsDownloading());
    const auto finals = h.Finals();
    ASSERT_EQ(finals.size(), 1u) << c.text;
    EXPECT_EQ(finals[0].code, kNotifyFailed);
    EXPECT_EQ(finals[0].value, 0u);
  }
  EXPECT_TRUE(enginetest::LogHas("Download_Thread_Download_Cfg : error."));
}

TEST_F(ManifestRoadTest, TheCallersTextMayGoAtOnce) {
  const auto payload = testsupport::MakePayload(50000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  Harness h;
  {
    std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
    h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
    std::fill(manifest.begin(), manifest.end(), '#');
  }
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
}

TEST_F(ManifestRoadTest, FileRoadRunsOnTheCallersThread) {
  const auto payload = testsupport::MakePayload(300000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  const auto manifestPath = home_.root() / "manifest.xml";
  testsupport::WriteFileBytes(manifestPath, ManifestXml(SpecFor(payload, farm.Urls())));
  Harness h;
  EXPECT_EQ(h->DownloadFromConfigFile(platform::Utf8ToUtf16(manifestPath.string()), Target()), 0);
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(TargetBytes(), payload.bytes);

  Harness missing;
  EXPECT_LT(missing->DownloadFromConfigFile(u"/nonexistent/manifest.xml", Target()), 0);
  EXPECT_EQ(missing->GetErrorCode(), DownloadErrorCode::ConfigLoadError);
  EXPECT_EQ(missing.Finals().size(), 1u);
}

TEST_F(ManifestRoadTest, UrlRoadFetchesTheManifestFirst) {
  const auto payload = testsupport::MakePayload(300000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  testsupport::WriteFileBytes(farm.Root() / "download/manifest.xml",
                              ManifestXml(SpecFor(payload, farm.Urls())));
  Harness h;
  EXPECT_EQ(h->DownloadFromConfigUrl(farm.At(0).BaseUrl() + "/download/manifest.xml", Target()), 0);
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(TargetBytes(), payload.bytes);
  EXPECT_FALSE(testsupport::ReadFileBytes(Target() + ".cfg").empty());
  EXPECT_EQ(h.Finals().size(), 1u);
}

TEST_F(ManifestRoadTest, UrlRoadGivesUpAfterThreeAttempts) {
  const auto payload = testsupport::MakePayload(1000);
  MirrorFarm farm(home_.root() / "www", payload);
  auto& mirror = farm.Add(2);
  Harness h;
  EXPECT_EQ(h->DownloadFromConfigUrl(mirror.BaseUrl() + "/download/none.xml", Target()), 0);
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFailed);
  EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::ConfigDownloadError);
  EXPECT_EQ(h.Finals().size(), 1u);
  int gets = 0;
  for (const auto& r : mirror.Requests()) gets += r.method == "GET" ? 1 : 0;
  EXPECT_EQ(gets, 3);

  Harness unwritable;
  EXPECT_EQ(unwritable->DownloadFromConfigUrl(mirror.BaseUrl() + "/download/none.xml",
                                              "/nonexistent/folder/setup.exe"),
            static_cast<int>(0x80070057u));
}

// Manifests that download well but cannot be used: each of the three fetches fails, and the
// download ends with the error of that case.
TEST_F(ManifestRoadTest, UrlRoadRetriesAManifestItCannotUse) {
  const auto payload = testsupport::MakePayload(1000);
  const std::string deep = testsupport::ReadFileBytes(
      std::filesystem::path(PELMOR_SOURCE_DIR) / "tests/foundation/fixtures/xml/deep-nesting.xml");
  ASSERT_FALSE(deep.empty());
  struct Case {
    const char* what;
    std::string manifest;  // empty: a manifest whose only mirror fails its probe
    DownloadErrorCode code;
  } cases[] = {
      {"not XML", "<download size=\"1000\"", DownloadErrorCode::ConfigLoadError},
      {"nested too deep", deep, DownloadErrorCode::ConfigLoadError},
      {"longer than any manifest", "<download>" + std::string(32 << 20, ' ') + "</download>",
       DownloadErrorCode::ConfigLoadError},
      {"no mirror passes probing", "", DownloadErrorCode::DownloadCheckUrlError},
  };
  for (const Case& c : cases) {
    MirrorFarm farm(home_.root() / "www", payload);
    MirrorFaults missing;
    missing.headStatus = 404;
    auto& mirror = farm.Add(2, missing);
    testsupport::WriteFileBytes(
        farm.Root() / "download/manifest.xml",
        c.manifest.empty() ? ManifestXml(SpecFor(payload, farm.Urls())) : c.manifest);
    Harness h;
    ASSERT_EQ(h->DownloadFromConfigUrl(mirror.BaseUrl() + "/download/manifest.xml", Target()), 0);
    ASSERT_TRUE(h.WaitEnd()) << c.what;
    EXPECT_EQ(h->GetState(), kDownloadFailed) << c.what;
    EXPECT_EQ(h->GetErrorCode(), c.code) << c.what;
    const auto finals = h.Finals();
    ASSERT_EQ(finals.size(), 1u) << c.what;
    EXPECT_EQ(finals[0].code, kNotifyFailed) << c.what;
    int fetches = 0;
    for (const auto& r : mirror.Requests()) {
      fetches += r.method == "GET" && r.path == "/download/manifest.xml";
    }
    EXPECT_EQ(fetches, 3) << c.what;
    // The over-long one is cut off at the bound, not fetched whole three times.
    EXPECT_LT(mirror.BodyBytesSent(), 3 * static_cast<std::int64_t>(32 << 20)) << c.what;
  }
}

TEST_F(ManifestRoadTest, HostileManifestsAreParseErrorsOnTheOtherRoads) {
  const auto fixture =
      std::filesystem::path(PELMOR_SOURCE_DIR) / "tests/foundation/fixtures/xml/deep-nesting.xml";
  const std::string deep = testsupport::ReadFileBytes(fixture);
  Harness text;
  ASSERT_EQ(text->DownloadFromConfigBuffer(deep.c_str(), 0, Target()), 0);
  ASSERT_TRUE(text.WaitEnd());
  EXPECT_EQ(text->GetErrorCode(), DownloadErrorCode::ConfigLoadError);
  EXPECT_EQ(text.Finals().size(), 1u);
  Harness file;
  EXPECT_LT(file->DownloadFromConfigFile(platform::Utf8ToUtf16(fixture.string()), Target()), 0);
  EXPECT_EQ(file->GetErrorCode(), DownloadErrorCode::ConfigLoadError);
  EXPECT_EQ(file.Finals().size(), 1u);
}

TEST_F(ManifestRoadTest, AnOverlongManifestUrlIsRefusedNotCut) {
  const auto payload = testsupport::MakePayload(1000);
  MirrorFarm farm(home_.root() / "www", payload);
  auto& mirror = farm.Add(2);
  const std::string base = mirror.BaseUrl() + "/download/";
  const std::string longest = base + std::string(519 - base.size(), 'a');
  Harness fits;
  ASSERT_EQ(fits->DownloadFromConfigUrl(longest, Target()), 0);
  ASSERT_TRUE(fits.WaitEnd());
  EXPECT_EQ(fits->GetErrorCode(), DownloadErrorCode::ConfigDownloadError);  // 404, asked whole
  const auto asked = mirror.Requests();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(mirror.BaseUrl() + asked.back().path, longest);

  const std::size_t before = mirror.Requests().size();
  Harness refused;
  EXPECT_EQ(refused->DownloadFromConfigUrl(longest + "a", Target()),
            static_cast<int>(0x80070057u));
  EXPECT_EQ(mirror.Requests().size(), before);
}

TEST_F(ManifestRoadTest, UnopenableTargetFailsOnce) {
  const auto payload = testsupport::MakePayload(1000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, (home_.root() / "no/such/dir/x.exe").string());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFailed);
  EXPECT_EQ(h.Finals().size(), 1u);
}

class EngineApiTest : public EngineTest {};

TEST_F(EngineApiTest, AccessorsBeforeAnyDownload) {
  Harness h;
  EXPECT_TRUE(h->GetMirrorDownloadedKB().empty());
  EXPECT_TRUE(h->GetAllUrlConfigs().empty());
  EXPECT_TRUE(h->GetBackupSwitches().empty());
  EXPECT_EQ(h->GetCdnDownloadedKB(), 0);
  DownloadProgress progress;
  EXPECT_EQ(h->GetProgress(progress), 0);
  EXPECT_TRUE(progress.items.empty());
  EXPECT_EQ(h->GetState(), kDownloadUndecided);
  EXPECT_EQ(h->StopDownload(), 0);
  EXPECT_FALSE(h->IsDownloading());
  EXPECT_EQ(h->SetNotifyCallback(nullptr), static_cast<int>(0x80004003u));
}

TEST_F(EngineApiTest, ProxyCarriesTheRequests) {
  const auto payload = testsupport::MakePayload(400000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  auto& proxy = farm.Add(3);  // serves the same files for whatever host is asked
  Harness h;
  ProxySettings settings;
  settings.enabled = 1;
  settings.type = 0;
  settings.host = "127.0.0.3";
  settings.port = std::to_string(proxy.Port());
  settings.user = "user";
  settings.password = "secret";
  h->SetProxy(settings);
  const std::string manifest = ManifestXml(SpecFor(payload, {farm.Url(0)}));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(TargetBytes(), payload.bytes);
  int proxied = 0;
  for (const auto& r : proxy.Requests()) {
    if (r.path == farm.Url(0)) {
      ++proxied;
      EXPECT_EQ(r.proxyAuthorization, "Basic dXNlcjpzZWNyZXQ=");
    }
  }
  EXPECT_GE(proxied, 3);  // the HEAD and both ranges
  EXPECT_FALSE(enginetest::LogHas("secret"));
}

TEST_F(EngineApiTest, OverlongProxyValuesAreRefusedNotCut) {
  const auto payload = testsupport::MakePayload(300000);
  struct Case {
    const char* what;
    std::size_t passwordLength;
    std::size_t hostLength;  // 0: the proxy's own address
    bool used;
  } cases[] = {
      {"credentials of 259 characters", 257, 0, true},
      {"credentials of 260 characters", 258, 0, false},
      {"an address of 260 characters", 1, 260, false},
  };
  for (const Case& c : cases) {
    MirrorFarm farm(home_.root() / "www", payload);
    farm.Add(2);
    auto& proxy = farm.Add(3);
    Harness h;
    ProxySettings settings;
    settings.enabled = 1;
    settings.host = c.hostLength ? std::string(c.hostLength, 'h') : "127.0.0.3";
    settings.port = std::to_string(proxy.Port());
    settings.user = "u";
    settings.password = std::string(c.passwordLength, 'p');
    h->SetProxy(settings);
    std::filesystem::remove(Target());
    const std::string manifest = ManifestXml(SpecFor(payload, {farm.Url(0)}));
    h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
    ASSERT_TRUE(h.WaitEnd()) << c.what;
    if (c.used) {
      EXPECT_EQ(h->GetState(), kDownloadFinished) << c.what;
      ASSERT_FALSE(proxy.Requests().empty()) << c.what;
      EXPECT_GT(proxy.Requests()[0].proxyAuthorization.size(), 340u) << c.what;  // whole, in base64
    } else {
      // No request goes out at all, neither through a cut proxy value nor around the proxy.
      EXPECT_EQ(h->GetState(), kDownloadFailed) << c.what;
      EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::DownloadCheckUrlError) << c.what;
      EXPECT_TRUE(proxy.Requests().empty()) << c.what;
      EXPECT_TRUE(farm.At(0).Requests().empty()) << c.what;
      EXPECT_TRUE(enginetest::LogHas("Download_SetProxy : refused")) << c.what;
    }
    if (c.passwordLength > 100) {
      EXPECT_FALSE(enginetest::LogHas(settings.password)) << c.what;
    }
  }
}

// A new download on an object whose earlier download still winds down waits for all of it:
// only the new download's final code arrives.
TEST_F(EngineApiTest, ARestartEndsWithOneFinalCode) {
  struct Case {
    const char* what;
    bool stopFirst;
  } cases[] = {{"stop, then restart", true}, {"restart without a stop", false}};
  for (const Case& c : cases) {
    const auto slow = testsupport::MakePayload(6 * 1048576, 1);
    MirrorFarm slowFarm(home_.root() / "slow", slow);
    slowFarm.Add(2, Rate(1000000));
    const auto quick = testsupport::MakePayload(400000, 2);
    MirrorFarm quickFarm(home_.root() / "quick", quick);
    quickFarm.Add(3);
    const std::string quickTarget = (home_.root() / "quick.exe").string();
    std::filesystem::remove(quickTarget);
    Harness h;
    const std::string first = ManifestXml(SpecFor(slow, slowFarm.Urls()));
    ASSERT_EQ(h->DownloadFromConfigBuffer(first.c_str(), 0, Target()), 0);
    ASSERT_TRUE(h.WaitFirstWrite()) << c.what;
    if (c.stopFirst) h->StopDownload();
    const std::string second = ManifestXml(SpecFor(quick, quickFarm.Urls()));
    ASSERT_EQ(h->DownloadFromConfigBuffer(second.c_str(), 0, quickTarget), 0);
    ASSERT_TRUE(h.WaitEnd()) << c.what;
    const auto finals = h.Finals();
    ASSERT_EQ(finals.size(), 1u) << c.what;
    EXPECT_EQ(finals[0].code, kNotifyFinished) << c.what;
    EXPECT_EQ(finals[0].value, quick.bytes.size()) << c.what;
    EXPECT_EQ(h->GetState(), kDownloadFinished) << c.what;
    EXPECT_TRUE(testsupport::ReadFileBytes(quickTarget) == quick.bytes) << c.what;
  }
}

class RedirectTest : public EngineTest {};

TEST_F(RedirectTest, EndlessOrForeignRedirectsAreRefused) {
  const auto payload = testsupport::MakePayload(200000);
  MirrorFarm farm(home_.root() / "www", payload);
  auto& loop = farm.Add(2);
  MirrorFaults toSelf;
  toSelf.redirectTo = loop.BaseUrl();
  loop.SetFaults(toSelf);
  MirrorFaults toFtp;
  toFtp.redirectTo = "ftp://127.0.0.1:21";
  farm.Add(3, toFtp);
  farm.Add(4);
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  const auto all = h->GetAllUrlConfigs();
  EXPECT_EQ(all[0].webSize, -1);
  EXPECT_EQ(all[1].webSize, -1);
  int heads = 0;
  for (const auto& r : loop.Requests()) heads += r.method == "HEAD";
  EXPECT_EQ(heads, 11);  // the first request and ten redirects
  EXPECT_EQ(h->GetUsedUrlConfigs().size(), 1u);
}

class CdnProbeTest : public EngineTest {};

TEST_F(CdnProbeTest, ASecondCdnUrlIsProbedButNeverChosen) {
  const auto payload = testsupport::MakePayload(300000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(7);
  farm.Add(2);
  farm.Add(7);
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  const auto all = h->GetAllUrlConfigs();
  EXPECT_TRUE(all[0].valid);
  EXPECT_FALSE(all[0].pingOk);  // the backup: no echo
  EXPECT_TRUE(all[2].valid);
  EXPECT_EQ(all[2].pingOk, all[1].pingOk);  // probed like a mirror
  EXPECT_FALSE(all[2].networkNotFull);
  const auto used = h->GetUsedUrlConfigs();
  ASSERT_EQ(used.size(), 2u);  // the mirror, then the backup
  EXPECT_EQ(std::string(used[0].url), farm.Url(1));
  EXPECT_EQ(std::string(used[1].url), farm.Url(0));
  for (const auto& r : farm.At(2).Requests()) EXPECT_NE(r.method, "GET") << r.path;
}

}  // namespace
