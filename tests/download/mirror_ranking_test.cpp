// Mirror ranking without servers: the rank of probed mirrors and when the backup joins them
// (RankMirrors), and the server choice by speed while the ranges run (FindFastestItem).
#include "download/mirror_ranking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "download/downloader.h"
#include "tests/download/engine_harness.h"

namespace {

using enginetest::EngineTest;

struct Mirror {
  std::int32_t pingTime;
  bool notFull;
};

// Candidate i gets the URL "m<i>"; the backup is "cdn".
std::vector<UrlCfg> Candidates(const std::vector<Mirror>& mirrors) {
  std::vector<UrlCfg> candidates;
  for (std::size_t i = 0; i < mirrors.size(); ++i) {
    UrlCfg entry;
    std::snprintf(entry.url, sizeof entry.url, "m%zu", i);
    entry.valid = true;
    entry.pingTime = mirrors[i].pingTime;
    entry.networkNotFull = mirrors[i].notFull;
    candidates.push_back(entry);
  }
  return candidates;
}

// The ranking's own log lines, without their time.
std::vector<std::string> RankingLines() {
  std::vector<std::string> lines;
  for (const std::string& line : enginetest::LogCopy()) {
    const auto at = line.find("Download_CheckDownload: ");
    if (at != std::string::npos) lines.push_back(line.substr(at, line.find('\n', at) - at));
  }
  return lines;
}

class MirrorRankingTest : public EngineTest {};

TEST_F(MirrorRankingTest, RankAndBackupRulesTable) {
  const std::string fewer = "Download_CheckDownload: Warring, m_vecUrlCfg.size() <= 2.";
  const std::string none = "Download_CheckDownload: Warring, m_vecUrlCfg.size() <= 0.";
  const std::string usingBackup = "Download_CheckDownload: Using Ama now.";
  struct Case {
    const char* name;
    std::vector<Mirror> mirrors;
    bool backup;
    std::vector<std::string> used;
    bool backupAlone;
    std::vector<std::string> lines;
  } cases[] = {
      {"six mirrors: the five fastest, no backup",
       {{9, true}, {3, true}, {7, true}, {1, true}, {5, true}, {4, true}},
       true,
       {"m3", "m1", "m5", "m4", "m2"},
       false,
       {}},
      {"equal times keep manifest order",
       {{2, true}, {2, true}, {1, true}, {2, true}},
       false,
       {"m2", "m0", "m1", "m3"},
       false,
       {}},
      // A time with its top bit set is no real round trip: as unsigned it is the longest.
      {"a negative time ranks last",
       {{-1, true}, {300, true}, {0, true}},
       false,
       {"m2", "m1", "m0"},
       false,
       {}},
      {"three mirrors take no backup", {{1, true}, {2, true}, {3, true}}, true,
       {"m0", "m1", "m2"}, false, {}},
      {"full mirrors are left out, two remain and take the backup last",
       {{1, false}, {4, true}, {2, false}, {3, true}},
       true,
       {"m3", "m1", "cdn"},
       false,
       {fewer, "Download_CheckDownload: Add Ama now."}},
      {"one mirror without a backup", {{1, true}}, false, {"m0"}, false,
       {fewer, "Download_CheckDownload: Add Ama fail."}},
      {"only the backup", {{1, false}}, true, {"cdn"}, true, {none, usingBackup}},
      {"nothing at all", {}, false, {}, false,
       {none, usingBackup, "Download_CheckDownload: ERROR : con't find Ama now."}},
  };
  UrlCfg backup;
  std::strcpy(backup.url, "cdn");
  backup.valid = true;
  for (const Case& c : cases) {
    {
      std::lock_guard guard(enginetest::LogLock());
      enginetest::LogLines().clear();
    }
    const MirrorRanking ranking = RankMirrors(Candidates(c.mirrors), c.backup ? &backup : nullptr);
    std::vector<std::string> used;
    for (const UrlCfg& entry : ranking.used) used.emplace_back(entry.url);
    EXPECT_EQ(used, c.used) << c.name;
    EXPECT_EQ(ranking.backupAlone, c.backupAlone) << c.name;
    EXPECT_EQ(RankingLines(), c.lines) << c.name;
  }
}

TEST(CompareUrlPingTimeTest, ComparesAsUnsigned) {
  UrlCfg fast, slow, negative;
  fast.pingTime = 0;
  slow.pingTime = 2000;
  negative.pingTime = -1;
  EXPECT_TRUE(CompareUrlPingTime(fast, slow));
  EXPECT_FALSE(CompareUrlPingTime(slow, fast));
  EXPECT_FALSE(CompareUrlPingTime(fast, fast));
  EXPECT_TRUE(CompareUrlPingTime(slow, negative));
  EXPECT_FALSE(CompareUrlPingTime(negative, slow));
}

TEST(FastestItemTest, ServerChoiceTable) {
  struct Range {
    E_Status status;
    const char* url;
    std::uint32_t speed;
  };
  struct Case {
    const char* name;
    std::vector<Range> ranges;
    const char* excluded;
    int expectedId;  // -1: none
  } cases[] = {
      {"the highest speed wins",
       {{E_Status_Runing, "a", 10}, {E_Status_Runing, "b", 30}, {E_Status_Runing, "c", 20}},
       nullptr,
       1},
      {"equal speeds: the lowest id",
       {{E_Status_Runing, "a", 5}, {E_Status_Runing, "b", 9}, {E_Status_Runing, "c", 9}},
       nullptr,
       1},
      {"the excluded URL is passed over, as text",
       {{E_Status_Runing, "a", 50}, {E_Status_Runing, "b", 9}},
       "a",
       1},
      {"handed-over and finished ranges count",
       {{E_Status_StopByDispatch, "a", 7}, {E_Status_Succeed, "b", 8}},
       nullptr,
       1},
      {"failed and replaced ranges do not",
       {{E_Status_Fail, "a", 70}, {E_Status_Replaced, "b", 80}, {E_Status_Runing, "c", 1}},
       nullptr,
       2},
      {"a range without a URL does not", {{E_Status_Runing, nullptr, 70}}, nullptr, -1},
      {"no speed yet: none", {{E_Status_Runing, "a", 0}, {E_Status_Runing, "b", 0}}, nullptr, -1},
      {"only the excluded one: none", {{E_Status_Runing, "a", 3}}, "a", -1},
  };
  for (const Case& c : cases) {
    std::map<std::int32_t, DownloadItem> items;
    for (const Range& r : c.ranges) {
      DownloadItem item;
      item.id = static_cast<std::int32_t>(items.size());
      item.status = r.status;
      item.url = r.url;
      item.speed = r.speed;
      items.emplace(item.id, item);
    }
    // A copy of the excluded text: the choice compares texts, not pointers.
    const std::string excluded = c.excluded ? c.excluded : "";
    const DownloadItem* best = FindFastestItem(items, c.excluded ? excluded.c_str() : nullptr);
    EXPECT_EQ(best ? best->id : -1, c.expectedId) << c.name;
  }
}

}  // namespace
