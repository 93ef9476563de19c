// Whole downloads against the loopback mirrors: the range transfers, the manifest roads and the
// engine's accessors (probing: mirror_probe_test.cpp; ranking: mirror_ranking_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>

#include "download/downloader.h"
#include "download/engine_settings.h"
#include "platform/utf.h"
#include "tests/download/engine_harness.h"

namespace {

using enginetest::EngineTest;
using enginetest::Harness;
using enginetest::RangesAsked;
using enginetest::Rate;
using testsupport::MirrorFarm;
using testsupport::MirrorFaults;

class TransferTest : public EngineTest {
 protected:
  // Passes the manifest's real length, where the other fixtures pass 0 with a null-terminated
  // text, so both ways of calling are covered.
  void Run(Harness& h, const std::string& manifest) {
    ASSERT_EQ(
        h->DownloadFromConfigBuffer(manifest.c_str(), static_cast<int>(manifest.size()), Target()),
        0);
    ASSERT_TRUE(h.WaitEnd());
  }
};

// The plain good case: three ordinary mirrors share six ranges and the CDN stays idle. It checks
// the notifications, the ranking, the exact ranges each mirror was asked for and the counters.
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
  // After a real download both values carry the file's length; a target that was already right
  // gives 0 and 1 instead.
  EXPECT_EQ(finals[0].value, payload.bytes.size());
  EXPECT_EQ(finals[0].extra, static_cast<std::intptr_t>(payload.bytes.size()));
  // One for each of the six ranges, as a lower bound, so that a range given to another mirror
  // doesn't fail the test.
  EXPECT_GE(h.CountOf(kNotifyItemEnded), 6);
  EXPECT_GT(h.Writes(), 0);

  // The rank follows the measured round trips, which differ by a millisecond from run to run:
  // ascending, manifest order among equals.
  const auto used = h->GetUsedUrlConfigs();
  ASSERT_EQ(used.size(), 3u);
  const auto urls = farm.Urls();
  std::vector<std::size_t> rank;  // rank -> farm index
  for (const auto& u : used) {
    // A URL that isn't found gives the index 4, one past the last mirror, and the CDN has index 3;
    // the ASSERT_LT further down catches both before they are used.
    rank.push_back(static_cast<std::size_t>(std::find(urls.begin(), urls.end(), u.url) -
                                            urls.begin()));
  }
  for (std::size_t r = 1; r < rank.size(); ++r) {
    // As an unsigned number a negative time becomes very large, so such a mirror has to stand
    // behind those with a measured one.
    const auto earlier = static_cast<std::uint32_t>(used[r - 1].pingTime);
    const auto later = static_cast<std::uint32_t>(used[r].pingTime);
    EXPECT_TRUE(earlier < later || (earlier == later && rank[r - 1] < rank[r])) << r;
  }

  // chunk = size / 6; items 0..5 on the mirrors of rank 0, 1, 2, 0, 1, 2; the last ends at the
  // last byte.
  const std::int64_t size = static_cast<std::int64_t>(payload.bytes.size());
  const std::int64_t chunk = size / 6;
  // For 3150049 bytes the chunk is 525008: item 0 is 0-525007, item 1 is 525008-1050015, and item
  // 5 runs from 2625040 to 3150048, one byte longer than the others.
  auto range = [&](int i) {
    const std::int64_t first = i * chunk;
    const std::int64_t last = i == 5 ? size - 1 : first + chunk - 1;
    return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
  };
  for (int r = 0; r < 3; ++r) {
    ASSERT_LT(rank[r], 3u);
    const auto asked = RangesAsked(farm.At(rank[r]));
    // The mirror of rank 1, for example, must have been asked for items 1 and 4. Further ranges
    // are allowed, since a mirror may take over another's work.
    EXPECT_TRUE(asked.count(range(r))) << r;
    EXPECT_TRUE(asked.count(range(r + 3))) << r;
  }
  EXPECT_TRUE(RangesAsked(farm.At(3)).empty());
  EXPECT_FALSE(h->IsBackupUsed());

  const auto all = h->GetAllUrlConfigs();
  // Ten entries come back for a manifest of four mirrors, so the length of this list isn't the
  // number of mirrors.
  ASSERT_EQ(all.size(), 10u);
  EXPECT_TRUE(all[3].valid);  // the CDN was probed and would serve as backup
  EXPECT_EQ(all[3].host, "127.0.0.7");
  // The CDN is probed without an echo, so false here doesn't mean that it failed.
  EXPECT_FALSE(all[3].pingOk);
  EXPECT_EQ(all[0].webSize, size);
  EXPECT_TRUE(all[0].networkNotFull);
  EXPECT_TRUE(h->GetBackupSwitches().empty());
  const auto kb = h->GetMirrorDownloadedKB();
  ASSERT_EQ(kb.size(), 3u);
  std::int64_t sum = 0;
  for (const auto& entry : kb) sum += entry.kilobytes;
  // Each of the three counts is in whole kilobytes and may lose almost one. 3150049 bytes are 3076
  // whole kilobytes, so the sum has to reach 3073.
  EXPECT_GE(sum, size / 1024 - 3);
  EXPECT_TRUE(enginetest::LogHas("Download_CheckFinish : Finish download."));
}

// With only two ordinary mirrors the backup fills the third place and is given ranges from the
// start.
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
  // The backup stands last whatever its round trip was; it isn't ranked with the mirrors.
  EXPECT_EQ(std::string(used[2].url), farm.Url(2));
  EXPECT_FALSE(RangesAsked(farm.At(2)).empty());
  EXPECT_GT(h->GetCdnDownloadedKB(), 0);
  EXPECT_TRUE(enginetest::LogHas("Download_CheckDownload: Add Ama now."));
}

// Both ordinary mirrors drop out during probing, one for its status and one for a length that is
// off by a single byte. The CDN then carries the whole file in five ranges instead of the six that
// three mirrors share.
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
  // Counted as different ranges, so a repeated request doesn't raise the number.
  EXPECT_EQ(RangesAsked(farm.At(2)).size(), 5u);
  DownloadProgress progress;
  h->GetProgress(progress);
  EXPECT_EQ(progress.itemCount, 5);
  EXPECT_TRUE(h->IsBackupUsed() || h->GetCdnDownloadedKB() > 0);
  const auto all = h->GetAllUrlConfigs();
  EXPECT_FALSE(all[0].valid);
  EXPECT_EQ(all[0].webSize, -1);
  EXPECT_FALSE(all[1].valid);
  // A mirror that answers with the wrong length keeps what it reported, 1048594 instead of
  // 1048593, while one that fails its HEAD is left at -1.
  EXPECT_EQ(all[1].webSize, static_cast<std::int64_t>(payload.bytes.size()) + 1);
}

class ManifestRoadTest : public EngineTest {};

// The target is checked against the manifest before any mirror is probed, so a file that is
// already right costs not even a HEAD.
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
  // A value of 0 with an extra of 1 tells the caller that nothing had to be fetched; after a
  // download both hold the length.
  EXPECT_EQ(finals[0].extra, 1);
  EXPECT_TRUE(farm.At(0).Requests().empty());
}

TEST_F(ManifestRoadTest, DifferentBytesAreReplaced) {
  const auto payload = testsupport::MakePayload(70000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  // Longer than the payload, 200000 bytes against 70000, so a file that was overwritten but not
  // shortened would fail the comparison.
  testsupport::WriteFileBytes(Target(), std::string(200000, 'x'));
  Harness h;
  const std::string manifest = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(TargetBytes(), payload.bytes);
}

// A text that is cut off, a version that calls for an update and a missing size each give their
// own error code. The update case has its own state too, but its notification is the same failed
// code as the others.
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
    // A new harness for each case, so the count of final codes starts from zero.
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
    // Overwritten before it is freed, because freed memory may still hold the old text and hide a
    // pointer that the engine kept.
    std::fill(manifest.begin(), manifest.end(), '#');
  }
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
}

// The buffer and URL roads return 0 and report a bad manifest later. Here the manifest is read
// within the call, so a missing file shows in the return value and the final code is there without
// a wait.
TEST_F(ManifestRoadTest, FileRoadRunsOnTheCallersThread) {
  const auto payload = testsupport::MakePayload(300000);
  MirrorFarm farm(home_.root() / "www", payload);
  farm.Add(2);
  const auto manifestPath = home_.root() / "manifest.xml";
  testsupport::WriteFileBytes(manifestPath, ManifestXml(SpecFor(payload, farm.Urls())));
  Harness h;
  // This road takes its path as UTF-16, hence the conversion.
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
  // The fetched manifest stays beside the target under the target's name with .cfg added.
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
  // The manifest is never obtained, so no probe or range follows and each GET in the list is an
  // attempt at fetching it.
  for (const auto& r : mirror.Requests()) gets += r.method == "GET" ? 1 : 0;
  EXPECT_EQ(gets, 3);

  Harness unwritable;
  // The folder for the manifest's copy doesn't exist, and the call refuses at once instead of
  // starting a download.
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
  // An empty text stands for the generated manifest in the loop below, so an unreadable fixture
  // would silently turn its case into the last one.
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
    // Only HEADs get the 404. The manifest is still served with GET, while the mirror named in the
    // generated one fails its probe.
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
      // Filtered by path, so a request that belongs to probing isn't taken for a fetch.
      fetches += r.method == "GET" && r.path == "/download/manifest.xml";
    }
    EXPECT_EQ(fetches, 3) << c.what;
    // The over-long one is cut off at the bound, not fetched whole three times.
    EXPECT_LT(mirror.BodyBytesSent(), 3 * static_cast<std::int64_t>(32 << 20)) << c.what;
  }
}

// The buffer and file roads have nothing to fetch again, so the first parse error is final. The
// buffer road accepts the text with 0 and reports later, while the file road returns a negative
// value.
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
  // 519 characters is the longest URL that is accepted. The filler is worked out from the length
  // of base, because the number of digits in the port can differ.
  const std::string longest = base + std::string(519 - base.size(), 'a');
  Harness fits;
  ASSERT_EQ(fits->DownloadFromConfigUrl(longest, Target()), 0);
  ASSERT_TRUE(fits.WaitEnd());
  EXPECT_EQ(fits->GetErrorCode(), DownloadErrorCode::ConfigDownloadError);  // 404, asked whole
  const auto asked = mirror.Requests();
  ASSERT_FALSE(asked.empty());
  // A shortened URL would end in the same 404 and the same error, so only the path that the mirror
  // received shows that nothing was cut.
  EXPECT_EQ(mirror.BaseUrl() + asked.back().path, longest);

  // Taken after the first download has ended, so a higher count afterwards could only come from
  // the refused call.
  const std::size_t before = mirror.Requests().size();
  Harness refused;
  EXPECT_EQ(refused->DownloadFromConfigUrl(longest + "a", Target()),
            static_cast<int>(0x80070057u));
  EXPECT_EQ(mirror.Requests().size(), before);
}

// The buffer road accepts the call although the target's folder is missing, and the failure
// arrives as one final code. The URL road refuses such a target in the call itself.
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

// Before a download the accessors give empty lists and zeros, and stopping with nothing to stop is
// a success. Only the missing callback is turned down with an error.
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
  // Only the first mirror is listed, so what the second one receives reaches it in its part as a
  // proxy.
  const std::string manifest = ManifestXml(SpecFor(payload, {farm.Url(0)}));
  h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd());
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_EQ(TargetBytes(), payload.bytes);
  int proxied = 0;
  for (const auto& r : proxy.Requests()) {
    // A client asks an http proxy with the whole URL in the request line, so a proxied request is
    // recorded with the full URL as its path.
    if (r.path == farm.Url(0)) {
      ++proxied;
      // Built from the user and password set above, so it also shows that the engine sent the
      // credentials without waiting to be asked.
      EXPECT_EQ(r.proxyAuthorization, "Basic dXNlcjpzZWNyZXQ=");
    }
  }
  EXPECT_GE(proxied, 3);  // the HEAD and both ranges
  // The proxy settings may be logged, but not with the password in them.
  EXPECT_FALSE(enginetest::LogHas("secret"));
}

TEST_F(EngineApiTest, OverlongProxyValuesAreRefusedNotCut) {
  const auto payload = testsupport::MakePayload(300000);
  struct Case {
    const char* what;
    // The user is one letter and a colon joins it to the password, so 257 makes 1 + 1 + 257 = 259
    // characters, the most that is accepted, and 258 makes 260.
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
    // The first case leaves a finished file, and with it the refused cases would succeed without a
    // request.
    std::filesystem::remove(Target());
    const std::string manifest = ManifestXml(SpecFor(payload, {farm.Url(0)}));
    h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
    ASSERT_TRUE(h.WaitEnd()) << c.what;
    if (c.used) {
      EXPECT_EQ(h->GetState(), kDownloadFinished) << c.what;
      ASSERT_FALSE(proxy.Requests().empty()) << c.what;
      // 259 bytes become 348 characters in base64, and the scheme's name with its space brings the
      // header to 354.
      EXPECT_GT(proxy.Requests()[0].proxyAuthorization.size(), 340u) << c.what;  // whole, in base64
    } else {
      // No request goes out at all, neither through a cut proxy value nor around the proxy.
      EXPECT_EQ(h->GetState(), kDownloadFailed) << c.what;
      EXPECT_EQ(h->GetErrorCode(), DownloadErrorCode::DownloadCheckUrlError) << c.what;
      EXPECT_TRUE(proxy.Requests().empty()) << c.what;
      EXPECT_TRUE(farm.At(0).Requests().empty()) << c.what;
      EXPECT_TRUE(enginetest::LogHas("Download_SetProxy : refused")) << c.what;
    }
    // A password of one letter would be found in ordinary log text, so only the long ones are
    // looked for.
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
    // At this rate the 6 MB are far from finished when the second download starts.
    slowFarm.Add(2, Rate(1000000));
    const auto quick = testsupport::MakePayload(400000, 2);
    MirrorFarm quickFarm(home_.root() / "quick", quick);
    quickFarm.Add(3);
    const std::string quickTarget = (home_.root() / "quick.exe").string();
    // The first case leaves this file complete, and the second would then have nothing to
    // download.
    std::filesystem::remove(quickTarget);
    Harness h;
    const std::string first = ManifestXml(SpecFor(slow, slowFarm.Urls()));
    ASSERT_EQ(h->DownloadFromConfigBuffer(first.c_str(), 0, Target()), 0);
    // Ensures that the first download is in the middle of its transfer and not still probing when
    // it is stopped or replaced.
    ASSERT_TRUE(h.WaitFirstWrite()) << c.what;
    // Without the stop, it is the second call that has to end the running download.
    if (c.stopFirst) h->StopDownload();
    const std::string second = ManifestXml(SpecFor(quick, quickFarm.Urls()));
    ASSERT_EQ(h->DownloadFromConfigBuffer(second.c_str(), 0, quickTarget), 0);
    ASSERT_TRUE(h.WaitEnd()) << c.what;
    const auto finals = h.Finals();
    ASSERT_EQ(finals.size(), 1u) << c.what;
    EXPECT_EQ(finals[0].code, kNotifyFinished) << c.what;
    // The two payloads differ in size, 400000 bytes against 6291456, so the value shows which
    // download the final code belongs to.
    EXPECT_EQ(finals[0].value, quick.bytes.size()) << c.what;
    EXPECT_EQ(h->GetState(), kDownloadFinished) << c.what;
    EXPECT_TRUE(testsupport::ReadFileBytes(quickTarget) == quick.bytes) << c.what;
  }
}

class RedirectTest : public EngineTest {};

// One mirror redirects to itself, one to an ftp address, and the third is good. The first two fail
// only their own probes, and the download finishes from the third.
TEST_F(RedirectTest, EndlessOrForeignRedirectsAreRefused) {
  const auto payload = testsupport::MakePayload(200000);
  MirrorFarm farm(home_.root() / "www", payload);
  auto& loop = farm.Add(2);
  MirrorFaults toSelf;
  toSelf.redirectTo = loop.BaseUrl();
  // The mirror's own URL is known only once it has been added, so its fault has to be set
  // afterwards.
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

}  // namespace
