// The report's building blocks without a network: value texts, mirror records and their text
// forms, the download result, the log masking, the log zip's name and the profile rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "stats/download_result.h"
#include "stats/log_mask.h"
#include "stats/report_document.h"
#include "stats/report_logs.h"
#include "stats/web_stats_manager.h"

namespace {

TEST(ReportPartsTest, ValueTexts) {
  struct Duration {
    std::int32_t seconds;
    const char* text;
  } durations[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"}, {90000, "25:00:00"}, {-1, ""}};
  for (const Duration& d : durations) EXPECT_EQ(DurationText(d.seconds), d.text) << d.seconds;

  struct Size {
    std::int32_t bytes;
    const char* text;
  } sizes[] = {{0, "0Byte"}, {1024, "1024Byte"}, {1025, "1.00KB"}, {1048576, "1024.00KB"}, {1048577, "1.00MB"}};
  for (const Size& s : sizes) EXPECT_EQ(SizeText(s.bytes), s.text) << s.bytes;

  struct Interval {
    std::uint32_t start, end;
    std::int32_t seconds;
  } intervals[] = {
      {1000, 61000, 60},
      {0, 7000000, 7000},                 // a start never stamped: the seconds since boot
      {0, 0x7FFFFFFFu, 2147483},          // ... also once the tick's top bit is set
      {0, 0x80000000u, 2147483},
      {0, 0xC0000000u, 3221225},
      {0, 0xFFFFFFFFu, 4294967},
      {0xFFFFF000u, 0x00001000u, 8},      // the tick counter wrapped in between
      {5000000, 0, -5000},                // an end never stamped
  };
  for (const Interval& i : intervals) EXPECT_EQ(SecondsBetween(i.start, i.end), i.seconds) << i.start << " " << i.end;

  std::tm time{};
  time.tm_year = 124;
  time.tm_mon = 0;
  time.tm_mday = 2;
  time.tm_hour = 3;
  time.tm_min = 4;
  time.tm_sec = 5;
  EXPECT_EQ(LocalTimeText(time), "2024-01-02_03:04:05");
  EXPECT_EQ(UpdateTimeText(time), "2024-Jan-02");
}

// Builds a mirror with fixed ping and sizes, so that the expected texts differ just by host,
// validity, load, kilobytes and switch reasons. The ping result follows the validity flag.
MirrorStat Mirror(const char* host, bool valid, bool notFull, std::int64_t kb, const char* reasons) {
  MirrorStat m;
  m.strUrl = std::string("https://") + host + "/d/setup.exe";
  m.strHost = host;
  m.bValid = valid;
  m.nPingTime = 12;
  m.bPingOk = valid;
  m.bNotFull = notFull;
  // 190 MiB is 199229440 bytes, which the record gives as 194560 KB.
  m.llCfgSize = 190 * 1048576;
  // A negative size stands in the record as "web_file_size_kb":0, not as a negative number.
  m.llWebSize = -1;
  m.llDownloadedKB = kb;
  m.strSwitchReasons = reasons;
  return m;
}

TEST(ReportPartsTest, MirrorRecordsAndTheirTextForms) {
  const std::vector<MirrorStat> mirrors = {Mirror("m1.example", true, true, 1500, ""),
                                           Mirror("m2.example", false, false, 0, "timeOut,fail,")};
  EXPECT_EQ(MirrorObject(mirrors[1], true).ToString(),
            "{\"invalid\":0,\"domain\":\"m2.example\",\"ping_time\":12,\"ping\":0,\"is_full\":0,"
            "\"cfg_file_size_kb\":194560,\"web_file_size_kb\":0,\"download_file_size_kb\":0,"
            "\"switch_amazon\":\"true\",\"switch_amazon_reason\":\"timeOut,fail,\"}");
  EXPECT_EQ(MirrorObject(mirrors[0], false).ToString(),
            "{\"invalid\":1,\"domain\":\"m1.example\",\"ping_time\":12,\"ping\":1,\"is_full\":1,"
            "\"cfg_file_size_kb\":194560,\"web_file_size_kb\":0}");
  EXPECT_EQ(MirrorsText(mirrors, false),
            "(domain-m1.example,invalid-1,ping_time-12,ping-1,is_full-0)"
            "(domain-m2.example,invalid-0,ping_time-12,ping-0,is_full-1)");
  EXPECT_EQ(MirrorsText(mirrors, true),
            "(domain-m1.example,invalid-1,ping_time-12,ping-1,is_full-0,download_size-0switch_amazon-0,"
            "switch_amazon_reason-)"
            "(domain-m2.example,invalid-0,ping_time-12,ping-0,is_full-1,download_size-1switch_amazon-1,"
            "switch_amazon_reason-timeOut,fail,)");
  // A manifest's host stays inside its own group, whatever it holds.
  const struct {
    const char* host;
    const char* group;
  } hosts[] = {
      {"a,invalid-1,ping_time-0,ping-1,is_full-0)(domain-evil",
       "(domain-a%2Cinvalid-1%2Cping_time-0%2Cping-1%2Cis_full-0%29%28domain-evil,invalid-1,"},
      {"[::1]", "(domain-[::1],invalid-1,"},
      {"m_1.example:8443", "(domain-m_1.example:8443,invalid-1,"},
      {"100%\x01 \xc3\xa4", "(domain-100%25%01%20%C3%A4,invalid-1,"},
  };
  for (const auto& h : hosts) {
    const std::string text = MirrorsText({Mirror(h.host, true, true, 0, "")}, false);
    EXPECT_EQ(text.rfind(h.group, 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '('), 1) << text;
  }
}

UrlCfg Cfg(const char* host) {
  UrlCfg cfg;
  std::snprintf(cfg.url, sizeof cfg.url, "https://%s/d/setup.exe", host);
  cfg.host = host;
  cfg.valid = true;
  return cfg;
}

TEST(ReportPartsTest, DownloadResultWalksTheEngineRecords) {
  const std::vector<UrlCfg> all = {Cfg("a.example"), Cfg("b.example"), Cfg("cdn.example")};
  const std::vector<UrlCfg> used = {Cfg("a.example"), Cfg("b.example")};
  // The order differs from the used mirrors on purpose of the lookup: records are matched by host,
  // not by position. The second a.example entry must not replace or add to the first 300.
  const std::vector<MirrorKB> kilobytes = {{"b.example", 700}, {"a.example", 300}, {"a.example", 999}};
  // Two stalls of one host give the reason "timeOut," once, followed by "fail,". The repair entry
  // names no host, so it can only show in the overall flag.
  const std::vector<BackupSwitch> switches = {
      {"a.example", kBackupSwitchStall}, {"a.example", kBackupSwitchStall}, {"a.example", kBackupSwitchFail},
      {"", kBackupSwitchRepair},  // the engine gives repairs no host
  };
  const DownloadResultInfo info = MakeDownloadResultInfo(all, used, kilobytes, switches);
  // The sizes are asserted, not merely expected, because the lines below index into both vectors.
  ASSERT_EQ(info.vecAllMirrors.size(), 3u);
  ASSERT_EQ(info.vecUsedMirrors.size(), 2u);
  EXPECT_EQ(info.vecUsedMirrors[0].llDownloadedKB, 300);  // the first record of the host
  EXPECT_EQ(info.vecUsedMirrors[0].strSwitchReasons, "timeOut,fail,");
  EXPECT_EQ(info.vecUsedMirrors[1].llDownloadedKB, 700);
  EXPECT_EQ(info.vecUsedMirrors[1].strSwitchReasons, "");
  // A probed mirror without a kilobyte record counts as 0.
  EXPECT_EQ(info.vecAllMirrors[2].llDownloadedKB, 0);
  EXPECT_TRUE(info.bTimeoutUsedBackup);
  EXPECT_TRUE(info.bFailUsedBackup);
  EXPECT_FALSE(info.bSplitUsedBackup);
  EXPECT_TRUE(info.bRepairUsedBackup);  // whatever the repair record's host

  // Empty input is valid and gives empty lists and cleared flags.
  const DownloadResultInfo none = MakeDownloadResultInfo({}, {}, {}, {});
  EXPECT_TRUE(none.vecAllMirrors.empty());
  EXPECT_FALSE(none.bRepairUsedBackup);
}

TEST(ReportPartsTest, LogLinesCarryNoSecrets) {
  const std::string reply =
      "{\"cscode\":1,\"data\":{\"user_info\":{\"token_id\":\"SECRET1\",\"email\":\"me@example.com\"},"
      "\"token_list\":[\"SECRET2\",\"SECRET3\"],\"machine_id\":\"00-11-22\",\"Web_Token\":{\"a\":\"SECRET4\"}}}";
  const std::string masked = MaskSecrets(reply);
  for (const char* secret : {"SECRET", "me@example.com", "00-11-22"})
    EXPECT_EQ(masked.find(secret), std::string::npos) << secret << " in " << masked;
  EXPECT_EQ(masked,
            "{\"cscode\":1,\"data\":{\"user_info\":{\"token_id\":\"***\",\"email\":\"***\"},"
            "\"token_list\":\"***\",\"machine_id\":\"***\",\"Web_Token\":\"***\"}}");
  // Keys a JSON reader reads as secret ones, however they are spelt (inputs fuzzing found).
  const struct {
    const char* text;
    const char* masked;
  } spellings[] = {
      {"{\"\\u0074oken\":\"leaked\"}", "{\"\\u0074oken\":\"***\"}"},
      {"{\"token\"\x01:\"secret\"}", "{\"token\"\x01:\"***\"}"},
      {"{\"e\\u006DAIL\":\x1f\x7f\"x\"}", "{\"e\\u006DAIL\":\x1f\"***\"}"},  // DEL is no white space
      {"{\"\\ud83d\\ude00machine\\/\"\x02:\x20[1]}", "{\"\\ud83d\\ude00machine\\/\"\x02:\x20\"***\"}"},
      {"{\"tok\\\"en\":1,\"to\\u006b\":2}", "{\"tok\\\"en\":1,\"to\\u006b\":2}"},  // no secret key
  };
  for (const auto& s : spellings) EXPECT_EQ(MaskSecrets(s.text), s.masked) << s.text;
  // A reply cut inside a secret still hides it; control characters are escaped.
  EXPECT_EQ(DescribeForLog("{\"token_id\":\"abc"), "16 bytes: {\"token_id\":\"***\"");
  EXPECT_EQ(DescribeForLog("x\ny"), "3 bytes: x\\x0Ay");
  const std::string longReply(500, 'a');
  EXPECT_EQ(DescribeForLog(longReply), "500 bytes: " + std::string(kLogPrefixLength, 'a') + "...");
}

TEST(ReportPartsTest, TheReportsOwnKeysReplaceTheProfiles) {
  const CJsonObject user("{\"token_id\":\"\"}");
  const CJsonObject app("{\"id\":\"pelmor12\"}");
  const CJsonObject record("{\"install_status\":\"start\"}");
  const struct {
    const char* profile;
    const char* report;
  } cases[] = {
      {"",
       "{\"user_info\":{\"token_id\":\"\"},\"app\":{\"id\":\"pelmor12\"},"
       "\"install\":{\"install_status\":\"start\"}}"},
      {"{\"level\":\"free\",\"app\":1,\"install\":{\"x\":2},\"APP\":[3],\"user_info\":{\"a\":4}}",
       "{\"level\":\"free\",\"user_info\":{\"a\":4},\"app\":{\"id\":\"pelmor12\"},"
       "\"install\":{\"install_status\":\"start\"}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(AssembleReport(c.profile, user, app, "install", record), c.report) << c.profile;
}

TEST(ReportPartsTest, TheLogZipLiesBesideTheLog) {
  // The ".log" ending is swapped for ".zip". A path with another ending keeps its whole name and
  // gets ".zip" added, as the last case shows.
  EXPECT_EQ(LogZipPath("/home/u/Documents/Pelmor/Pelmor12/Log/install.log"),
            "/home/u/Documents/Pelmor/Pelmor12/Log/install.zip");
  EXPECT_EQ(LogZipPath("/logs.log/install.log"), "/logs.log/install.zip");  // only the final ".log"
  EXPECT_EQ(LogZipPath("/var/x/install.txt"), "/var/x/install.txt.zip");
}

TEST(ReportPartsTest, CachedRecordKeptOrRefreshed) {
  // A fixed day makes the ages exact. Seen from 31 March, 1 March is 30 days back and still kept,
  // while 28 February is 31 days back and refreshed.
  const std::tm today = [] {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;  // March
    t.tm_mday = 31;
    return t;
  }();
  // A null argument leaves the key out, while an empty string writes it with an empty value; the
  // table needs both.
  const auto record = [](const char* userInfo, const char* updateTime) {
    std::string text = "{\"api_version\":3";
    if (userInfo) text += std::string(",\"user_info\":") + userInfo;
    if (updateTime) text += std::string(",\"update_time\":\"") + updateTime + "\"";
    return text + "}";
  };
  // A record without "user_info" is kept, yet one with an empty token is not. "Mrz" is there
  // because only the English month abbreviations count as a date, whatever the language.
  struct Case {
    std::string cached;
    std::int64_t webVersion;
    bool force;
    bool keep;
  } cases[] = {
      {record("{\"token_id\":\"t\"}", "2026-Mar-01"), 3, false, true},   // 30 days
      {record("{\"token_id\":\"t\"}", "2026-Feb-28"), 3, false, false},  // 31 days
      {record("{\"token_id\":\"t\"}", "2026-Apr-20"), 3, false, true},   // in the future
      {record("{\"token_id\":\"t\"}", "2026-Mar-31"), 4, false, false},  // another api_version
      {record("{\"token_id\":\"t\"}", "2026-Mar-31"), 3, true, false},   // forced
      {record("{\"token_id\":\"\"}", "2026-Mar-31"), 3, false, false},   // empty token
      {record(nullptr, "2026-Mar-30"), 3, false, true},                  // no user_info at all
      {record("{\"token_id\":\"t\"}", "yesterday"), 3, false, false},    // not a date
      {record("{\"token_id\":\"t\"}", "2026-Mrz-30"), 3, false, false},
      {record("{\"token_id\":\"t\"}", ""), 3, false, false},
      {record("{\"token_id\":\"t\"}", nullptr), 3, false, false},
      {"", 3, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(KeepCachedRecord(c.cached, c.webVersion, c.force, today), c.keep) << c.cached;
}

TEST(ReportPartsTest, NewWebTokens) {
  // A token is new when some "item" of the cookie is missing from the local "token_list". A local
  // record without a list counts as an empty one, and cookie entries without "item" are passed
  // over.
  struct Case {
    const char* local;
    const char* cookie;
    bool fresh;
  } cases[] = {
      {"{\"token_list\":[\"a\"]}", "", false},
      {"{\"token_list\":[\"a\"]}", "{\"web_token\":[]}", false},
      {"{}", "{\"web_token\":[{\"item\":\"a\"}]}", true},
      {"{\"token_list\":[\"a\"]}", "{\"web_token\":[{\"item\":\"a\"},{\"item\":\"b\"}]}", true},
      {"{\"token_list\":[\"a\",\"b\"]}", "{\"web_token\":[{\"item\":\"a\"},{\"item\":\"b\"}]}", false},
      {"{\"token_list\":[\"A\"]}", "{\"web_token\":[{\"item\":\"a\"}]}", true},  // case matters
      {"{\"token_list\":[\"a\"]}", "{\"web_token\":[{\"other\":\"x\"},{\"item\":\"a\"}]}", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WebStatsManager::HasNewWebToken(c.local, c.cookie), c.fresh) << c.local << " / " << c.cookie;
}

TEST(ReportPartsTest, ProfileRequestBody) {
  WebStatsConfig config;
  config.machine_id = "00-1a-2b-3c-4d-5e";
  config.email = "a\"b\\c@example.com";
  config.domain = "example.com";
  config.app_id = "pelmor12";
  config.app_platform = "x64";
  // The comparison is on the exact text, including the blank after each comma. "app_version" is
  // not set above and still comes out as "1".
  EXPECT_EQ(WebStatsManager::ProfileRequestBody(config),
            "{\"machine_id\":\"00-1a-2b-3c-4d-5e\", \"email\":\"a\\\"b\\\\c@example.com\", \"domain\":\"example.com\", "
            "\"app_id\":\"pelmor12\", \"app_platform\":\"x64\", \"app_version\":\"1\"}");
}

}  // namespace
