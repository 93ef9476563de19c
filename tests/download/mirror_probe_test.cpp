// Mirror probing against the loopback mirrors (echo, HEAD length, fullness, the CDN backup),
// and what a URL's text tells: its host and whether it is the CDN.
#include "download/mirror_probe.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "download/downloader.h"
#include "download/engine_settings.h"
#include "platform/icmp.h"
#include "tests/download/engine_harness.h"

namespace {

using enginetest::EngineTest;
using enginetest::Harness;
using enginetest::RangesAsked;
using enginetest::Rate;
using testsupport::MirrorFarm;
using testsupport::MirrorFaults;

TEST(HostTest, HostFromUrlTable) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://m1.example/download/57/setup.exe", "m1.example"},
      {"http://127.0.0.2:8080/download/x", "127.0.0.2:8080"},
      {"https://cdn.example/files/setup.exe", ""},
      {"ftp://m1.example/download/x", ""},
      {"/download/x http://late.example", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetHostFromUrl(c.url), c.host) << c.url;
}

TEST(CdnTest, MarkersDecide) {
  SetCdnSettings({{"cdn.example", "", "//dl."}, "cdn.example"});
  EXPECT_TRUE(IsCdnUrl("https://a.cdn.example/download/x"));
  EXPECT_TRUE(IsCdnUrl("http://dl.maker.example/x"));
  EXPECT_FALSE(IsCdnUrl("http://m1.example/download/x"));  // the empty marker matches nothing
  EXPECT_FALSE(IsCdnUrl(nullptr));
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
