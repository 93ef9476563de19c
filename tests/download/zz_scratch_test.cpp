/*
 * Runs one whole download of a 40 MiB payload from a mirror farm under the temporary home, with a
 * stall built into one of the groups of mirrors, and expects it to finish without a repair line in
 * the log. Selected log lines and the final state of each item then go to stderr for reading by
 * eye; they decide nothing about the result.
 */
#include <gtest/gtest.h>
#include "download/downloader.h"
#include "tests/download/engine_harness.h"
namespace {
using enginetest::EngineTest;
using enginetest::Harness;
using testsupport::MirrorFarm;
using testsupport::MirrorFaults;
class Scratch : public EngineTest {};
TEST_F(Scratch, StallLikeBench) {
  SetDownloadTimings(DownloadTimings{});
  const auto payload = testsupport::MakePayload(40 * 1048576);
  MirrorFarm farm(home_.root() / "www", payload);
  MirrorFaults r; r.rateBytesPerSecond = 4000000;
  // Copying r keeps the rate equal, so the stall is the sole difference between the two settings.
  MirrorFaults s = r; s.stallAtByte = 1500000;
  farm.Add(2, r); farm.Add(3, s); farm.Add(4, r); farm.Add(5, r); farm.Add(6, r);
  Harness h;
  const std::string m = ManifestXml(SpecFor(payload, farm.Urls()));
  h->DownloadFromConfigBuffer(m.c_str(), 0, Target());
  ASSERT_TRUE(h.WaitEnd(120));
  EXPECT_EQ(h->GetState(), kDownloadFinished);
  EXPECT_FALSE(enginetest::LogHas("Download_RepairData"));
  std::lock_guard g(enginetest::LogLock());
  for (auto& l : enginetest::LogLines()) if (l.find("Repair")!=std::string::npos || l.find("BeginDownloadItem")!=std::string::npos|| l.find("Internal")!=std::string::npos) fprintf(stderr, "%s", l.c_str());
  DownloadProgress p; h->GetProgress(p);
  for (auto& [id, it] : p.items) fprintf(stderr, "item %d [%lld %lld] pos %lld st %d url %s\n", id, (long long)it.start, (long long)it.end, (long long)it.position, (int)it.status, it.url);
}
}
