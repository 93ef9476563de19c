// The online setup's reports as the statistics service receives them from the stand-in.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "archive/junzip.h"
#include "platform/known_folders.h"
#include "platform/utf.h"
#include "stats/download_result.h"
#include "stats/report_logs.h"
#include "stats/setup_stats.h"
#include "tests/download/engine_harness.h"
#include "tests/stats/service_fixture.h"

namespace {

namespace fs = std::filesystem;
using statstest::ServiceFaults;
using statstest::ServiceRequest;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Has to stay in step with the adapter that FixedHost() installs: its six MAC bytes, written as
// lower-case hex with dashes, are the machine id the reports carry. The same text is spelled out
// in PROFILE_AND_APP, so a change of adapter touches both.
constexpr char kMachine[] = "00-1a-2b-3c-4d-5e";

class SetupStatsTest : public statstest::ServiceFixture {
 protected:
  // Lies under the private home, while devcon.log, the other log a report zips, lies in the
  // process's temporary folder. Tests therefore have to set up and clear the two separately.
  fs::path LogFolder() const { return home_.home() / "Documents/Pelmor/Pelmor12/Log"; }
  fs::path LogPath() const { return LogFolder() / "install.log"; }

  // Most of these values come back word for word in the golden texts. strLogPath is just a path
  // here: a test that expects zipped logs has to write the file at LogPath() first.
  StatsInitInfo Info() const {
    StatsInitInfo info;
    info.strUuid = "0123456789ABCDEF0123456789ABCDEF";
    info.strProductId = "pelmor12";
    info.strOption = "official";
    info.strSource = "google_ads";
    info.strVersion = "12108";
    info.strLogPath = LogPath().string();
    info.strMakerDomain = "example.com";
    info.strAppId = "58";
    info.strDisplayName = "Pelmor 12";
    info.strInstallWay = "online";
    info.bX64Package = true;
    info.bX64System = true;
    info.strInstallType = "new";
    info.strLanguageCode = "ENU";
    return info;
  }

  // The cookie check is left to the caller. A report sent without a CheckCookieToken call first
  // waits out the token wait steps, as ATokenCheckThatNeverEndsIsWaitedForOnlyBriefly shows.
  // SetAppFrom supplies "app_from", which is separate from strOption although both are "official"
  // here.
  std::unique_ptr<SetupStats> MakeStats() {
    auto stats = std::make_unique<SetupStats>(StatsUrl(), Info());
    stats->SetAppFrom("official");
    return stats;
  }

  // Ticks move by hand: every stamp of a run is where the test puts it.
  void At(std::uint32_t tick) { tick_ = tick; }

  // A run whose download went well, up to the start of the child installer.
  static void UpToTheInstaller(SetupStats& stats) {
    // The tick stays where it is through these four calls, so a run built with them reports a
    // download time of 0 s. The order matters: the outcome is judged by how far the callbacks got.
    stats.OnInstallBegin();
    stats.OnDownloadStart();
    stats.OnDownloadEnd(Download(true));
    stats.OnInstallerStart();
  }

  // A download over two mirrors of three, the backup CDN among the probed ones.
  static DownloadResultInfo Download(bool success) {
    // Plain UrlCfg records with fixed-size url buffers, hence snprintf with sizeof. Mirrors a and
    // b are passed on as used, while cdn is passed as probed alone, so it shows up in
    // "all_url_info" but not in "used_url_info".
    UrlCfg a, b, cdn;
    std::snprintf(a.url, sizeof a.url, "https://127.0.0.2/d/setup.exe");
    a.host = "127.0.0.2";
    std::snprintf(b.url, sizeof b.url, "https://127.0.0.3/d/setup.exe");
    b.host = "127.0.0.3";
    std::snprintf(cdn.url, sizeof cdn.url, "https://127.0.0.7/d/setup.exe");
    cdn.host = "127.0.0.7";
    for (UrlCfg* cfg : {&a, &b, &cdn}) {
      cfg->valid = true;
      cfg->pingOk = true;
      cfg->pingTime = 7;
      cfg->networkNotFull = true;
      // Exactly 190 MiB, and 199229440 / 1024 = 194560 is the value both "cfg_file_size_kb" and
      // "web_file_size_kb" hold in the exit golden.
      cfg->expectedSize = 199229440;
      cfg->webSize = 199229440;
    }
    // Set after the loop, which gives all three the ping time 7. The different value shows in the
    // golden that each record keeps its own mirror's figures.
    b.pingTime = 31;
    DownloadResultInfo info = MakeDownloadResultInfo(
        {a, b, cdn}, {a, b}, {{"127.0.0.2", 120000}, {"127.0.0.3", 69560}},
        {{"127.0.0.3", kBackupSwitchStall}, {"", kBackupSwitchRepair}});
    // The fraction is there to be dropped: the report carries "download_amazom_size_kb":5120,
    // where rounding would give 5121.
    info.dBackupCdnKB = 5120.7;
    info.bSuccess = success;
    // Code and name are joined into the failure text, so a failed download reads "16 -
    // DispatchFailError". The curl result and the failed link below reach the report as
    // "curl_error" and "last_fail_link" when the download failed.
    info.nErrorCode = success ? 0 : 16;
    info.strErrorName = success ? "NoError" : "DispatchFailError";
    info.nCurlResult = success ? 0 : 28;
    info.strFailedLink = success ? "" : "https://127.0.0.3/d/setup.exe";
    info.strRepairLink = "https://127.0.0.7/d/setup.exe";
    return info;
  }
};

// Both reports of the run start with the profile record and the app block.
#define PROFILE_AND_APP \
    R"J({"api_version":3,"user_info":{"token_id":"tok-5ec2e7","email":"user@example.com"},)J" \
    R"J("token_list":["tok-5ec2e7"],"level":"free","update_time":"2026-Mar-05",)J" \
    R"J("app":{"language":"ENU","system_version":"win10","id":"pelmor12","type":"x64","version":"12108",)J" \
    R"J("client_id":"58","app_name":"Pelmor 12","app_from":"official","machine_id":"00-1a-2b-3c-4d-5e",)J" \
    R"J("install_way":"online"},)J"

// Compared as one string, so key order, spacing and spelling all count. The "localtime" comes from
// FixedLocalTime(), whose tm_mon of 2 is March because months count from 0.
constexpr char kStartGolden[] =
    PROFILE_AND_APP
    R"J("install":{"data_version":4003,"uuid":"0123456789ABCDEF0123456789ABCDEF","option":"official",)J"
    R"J("source":"google_ads","system_type":"x64","localtime":"2026-03-05_07:08:09","install_status":"start",)J"
    R"J("install_type":"new","silent":"false","has_pelmor_cookie":"false","has_vantoro_cookie":"false"}})J";

// Also compared byte for byte, key spellings included, since the receiving service knows the
// fields by these names. Numbers stand bare while most flags are the quoted words "true" and
// "false"; adding, moving or retyping a key in the exit record breaks this text.
constexpr char kExitGolden[] =
    PROFILE_AND_APP
    R"J("install":{"data_version":4003,"uuid":"0123456789ABCDEF0123456789ABCDEF","option":"official",)J"
    R"J("source":"google_ads","system_language":"English","system_type":"x64","install_status":"install_fail",)J"
    R"J("localtime":"2026-03-05_07:08:09","amazon_download":"true","show_thankyou":"false",)J"
    R"J("download_last_error":"NoError","install_last_error":"child exit 2","download_second":95,)J"
    R"J("download_time_string":"00:01:35","install_second":40,"install_time_string":"00:00:40",)J"
    R"J("app_run_second":142,"app_runtime_string":"00:02:22","progress_rate":100,"speed_string":"2.38MB",)J"
    R"J("average_speed_string":"1.91MB","speed":2500000,"average_speed":2000000,"auto_install":"true",)J"
    R"J("run_app":"false","auto_run_app":"true","uac_contine":"true","uac_show":"true","uac_dlg_contine":"false",)J"
    R"J("uac_dlg_show":"false","shellexe_return":42,"silent":"false","use_cookies_token":"false",)J"
    R"J("has_pelmor_cookie":"false","has_vantoro_cookie":"false","change_install_path":"false","add_plan":"true",)J"
    R"J("create_desktop":"false","download_amazom_size_kb":5120,"version":"12108","repair_use_amazom":"true",)J"
    R"J("fail_use_amazom":"false","timeout_use_amazom":"true","success_use_amazom":"false",)J"
    R"J("repair_link":"https://127.0.0.7/d/setup.exe","close_way":"botton",)J"
    R"J("detail_failure_reason":"2 - child exit 2",)J"
    R"J("all_url_info":[)J"
    R"J({"invalid":1,"domain":"127.0.0.2","ping_time":7,"ping":1,"is_full":1,"cfg_file_size_kb":194560,"web_file_size_kb":194560},)J"
    R"J({"invalid":1,"domain":"127.0.0.3","ping_time":31,"ping":1,"is_full":1,"cfg_file_size_kb":194560,"web_file_size_kb":194560},)J"
    R"J({"invalid":1,"domain":"127.0.0.7","ping_time":7,"ping":1,"is_full":1,"cfg_file_size_kb":194560,"web_file_size_kb":194560}],)J"
    R"J("all_url_info_str":"(domain-127.0.0.2,invalid-1,ping_time-7,ping-1,is_full-0))J"
    R"J((domain-127.0.0.3,invalid-1,ping_time-31,ping-1,is_full-0)(domain-127.0.0.7,invalid-1,ping_time-7,ping-1,is_full-0)",)J"
    R"J("used_url_info":[)J"
    R"J({"invalid":1,"domain":"127.0.0.2","ping_time":7,"ping":1,"is_full":1,"cfg_file_size_kb":194560,"web_file_size_kb":194560,)J"
    R"J("download_file_size_kb":120000,"switch_amazon":"false","switch_amazon_reason":""},)J"
    R"J({"invalid":1,"domain":"127.0.0.3","ping_time":31,"ping":1,"is_full":1,"cfg_file_size_kb":194560,"web_file_size_kb":194560,)J"
    R"J("download_file_size_kb":69560,"switch_amazon":"true","switch_amazon_reason":"timeOut,"}],)J"
    R"J("used_url_info_str":"(domain-127.0.0.2,invalid-1,ping_time-7,ping-1,is_full-0,download_size-0switch_amazon-0,)J"
    R"J(switch_amazon_reason-)(domain-127.0.0.3,invalid-1,ping_time-31,ping-1,is_full-0,download_size-0switch_amazon-1,)J"
    R"J(switch_amazon_reason-timeOut,)"}})J";

// The download engine's own records, taken from a finished download, as the exit report carries them.
TEST_F(SetupStatsTest, TheEnginesRecordsReachTheExitReport) {
  platform::SetTickSource({});  // the engine times its ranges on the real clock
  SetDownloadTimings(enginetest::FastTimings());
  // 3 MiB and 11 bytes, 3145739 in all, so the payload is not a whole number of kilobytes and the
  // per-mirror counts have a remainder to lose.
  const auto payload = testsupport::MakePayload(3 * 1048576 + 11);
  testsupport::MirrorFarm farm(home_.root() / "www", payload);
  testsupport::MirrorFaults rate;
  rate.rateBytesPerSecond = 4000000;
  farm.Add(2, rate);
  farm.Add(3, rate);
  farm.Add(7, rate);  // the backup CDN's address
  enginetest::Harness download;
  const std::string manifest = testsupport::ManifestXml(testsupport::SpecFor(payload, farm.Urls()));
  download->DownloadFromConfigBuffer(manifest.c_str(), 0, (home_.root() / "setup.exe").string());
  // The engine works in the background, so its records may be read and turned into a
  // DownloadResultInfo once the end has been waited for, and not before.
  ASSERT_TRUE(download.WaitEnd());
  ASSERT_EQ(download->GetState(), kDownloadFinished);

  // The callbacks are replayed after the real download has ended, so the report's own durations
  // say nothing about it. What is under test is the path from the engine's mirror records through
  // MakeDownloadResultInfo into the JSON.
  auto stats = MakeStats();
  stats->CheckCookieToken("");
  stats->OnInstallBegin();
  stats->OnDownloadStart();
  const DownloadResultInfo result = MakeDownloadResultInfo(*download);
  EXPECT_TRUE(result.bSuccess);
  stats->OnDownloadEnd(result);
  stats->OnInstallerStart();
  stats->OnInstallerEnd(true, 0, "", true);
  ASSERT_TRUE(stats->DeliverExitReport(ExitReportInfo{}));

  CJsonObject install = Posted(0)["install"];
  EXPECT_EQ(install("install_status"), "success");
  // Every one of the manifest's ten places, the empty ones included, as the engine lists them.
  EXPECT_EQ(install["all_url_info"].GetArraySize(), kMaxManifestUrls);
  // The farm's three mirrors fill places 0 to 2. Index 2 is thus the last real host and index 3
  // the first empty place, whose domain is an empty string.
  EXPECT_EQ(install["all_url_info"][2u]("domain"), download->GetAllUrlConfigs()[2].host);
  EXPECT_EQ(install["all_url_info"][3u]("domain"), "");
  CJsonObject& used = install["used_url_info"];
  ASSERT_EQ(used.GetArraySize(), static_cast<int>(download->GetUsedUrlConfigs().size()));
  std::int64_t kilobytes = 0;
  for (int i = 0; i < used.GetArraySize(); ++i) {
    std::int64_t kb = 0;
    EXPECT_TRUE(used[static_cast<unsigned>(i)].Get("download_file_size_kb", kb));
    EXPECT_EQ(used[static_cast<unsigned>(i)]("domain"), download->GetUsedUrlConfigs()[i].host);
    kilobytes += kb;
  }
  // Every byte came from some mirror; the engine counts whole kilobytes per mirror.
  EXPECT_GE(kilobytes + 4, static_cast<std::int64_t>(payload.bytes.size() / 1024));
  EXPECT_NE(install("used_url_info_str").find("(domain-" + download->GetUsedUrlConfigs()[0].host + ","),
            std::string::npos);
}

// One run from the start report to the failure report that carries the zipped logs.
TEST_F(SetupStatsTest, OneRunFromStartToFailureReport) {
  WriteFileBytes(LogPath(), "00:00:00 : Setup Init. Version 1.0.6.0\n00:00:01 : System Mode : x64\n");
  const fs::path devcon = fs::path(platform::KnownFolderPath(platform::KnownFolder::Temp)) / "devcon.log";
  fs::create_directories(devcon.parent_path());  // the process makes its temporary folder once
  WriteFileBytes(devcon, "devcon output\n");
  auto stats = MakeStats();
  stats->CheckCookieToken("/opt/Pelmor/Pelmor 12/");

  // The log files are already on disk at this point, so the checks below also show that a start
  // report takes no file and no "upload_type" along.
  ASSERT_TRUE(stats->DeliverStartReport());
  ASSERT_EQ(server_->Requests("stats").size(), 1u);
  const ServiceRequest start = server_->Requests("stats")[0];
  EXPECT_EQ(start.target, "/api/common_json_post/?index=common_soft_install");
  EXPECT_EQ(start.fields.at("index"), "common_soft_install");
  EXPECT_EQ(start.fields.at("json_data"), kStartGolden);
  EXPECT_EQ(start.fields.count("upload_type"), 0u);
  EXPECT_TRUE(start.files.empty());

  // The ticks from here on give the golden its times. Download: 7002000 to 7097000 is 95 s,
  // "00:01:35". Installer: 7097500 to 7137500 is 40 s; the 500 ms between the two count in
  // neither. The close at 7142000 lies 142 s after tick 7000000, where the run's object was made.
  At(7001000);
  stats->OnInstallBegin();
  At(7002000);
  stats->OnDownloadStart();
  // Progress, current speed and average speed in bytes per second. The text forms divide by
  // 1048576: 2500000 gives "2.38MB" and 2000000 gives "1.91MB".
  stats->SetDownloadProgress(100, 2500000, 2000000, true);
  At(7097000);
  stats->OnDownloadEnd(Download(true));
  At(7097500);
  stats->OnInstallerStart();
  At(7137500);
  // The download before it went well, so the installer's result decides the status:
  // "install_fail", with code and text joined as "2 - child exit 2" while "download_last_error"
  // stays "NoError".
  stats->OnInstallerEnd(false, 2, "child exit 2", false);
  At(7142000);

  ExitReportInfo exit;
  exit.bAutoInstall = true;
  exit.bCreateDesktop = false;
  exit.nShellExecReturn = 42;
  exit.strCloseWay = "botton";
  // How far the launch got decides which keys exist. This record holds "shellexe_return" and the
  // "uac_" keys, whereas the plain cancel in EndsOfARun has none of them.
  exit.bLaunchTried = true;
  exit.bInstallerStarted = true;
  exit.bShellExecReturned = true;
  ASSERT_TRUE(stats->DeliverExitReport(exit));
  const auto posts = server_->Requests("stats");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].fields.at("json_data"), kExitGolden);
  // The upload type of an exit report repeats its "install_status", here and for the success in
  // TheTestersSwitchKeepsTheZip. The field goes along with a file, so a report without one lacks
  // it.
  EXPECT_EQ(posts[1].fields.at("upload_type"), "install_fail");
  ASSERT_EQ(posts[1].files.size(), 1u);
  // Refers into posts, the local copy of the recorded requests, which therefore has to live as
  // long as the archive is being read from zip.content.
  const auto& zip = posts[1].files[0];
  EXPECT_EQ(zip.field, "upload_file");
  EXPECT_EQ(zip.filename, "install.zip");
  EXPECT_EQ(zip.contentType, "application/octet-stream");
  JUnzip unzip;
  ASSERT_TRUE(unzip.OpenMemory(zip.content.data(), zip.content.size(), nullptr));
  std::vector<JUnzipItem> items;
  ASSERT_TRUE(unzip.ListItems(items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, u"devcon.log");
  EXPECT_EQ(items[1].name, u"install.log");
  const fs::path out = home_.root() / "unzipped";
  fs::create_directories(out);
  ASSERT_TRUE(unzip.SetBaseDir(platform::Utf8ToUtf16(out.string())));
  ASSERT_TRUE(unzip.UnzipAll());
  EXPECT_EQ(ReadFileBytes(out / "install.log"), ReadFileBytes(LogPath()));
  EXPECT_EQ(ReadFileBytes(out / "devcon.log"), "devcon output\n");
  // The temporary folder is shared by the tests of one process, so a file left here could end up
  // in the zip of a later test that counts its items.
  fs::remove(devcon);
  EXPECT_FALSE(fs::exists(LogFolder() / "install.zip"));  // deleted after the upload
  // The exit report reuses the profile of the start report.
  EXPECT_EQ(server_->Requests("profile").size(), 1u);
  EXPECT_EQ(GetUserTokenId(), "tok-5ec2e7");
}

// How a run ended, as the exit record says it, and what the record carries then.
TEST_F(SetupStatsTest, EndsOfARun) {
  // Each case starts at tick 7010000 with its own SetupStats. With no callback the download time
  // is the current second, 7010. A close during the download gives 7022 - 7010 = 12, and a failed
  // one 7020 - 7010 = 10. The remaining runs do not move the tick and give 0. Lambdas that move it
  // capture this.
  struct Case {
    const char* result;
    std::function<void(SetupStats&, ExitReportInfo&)> run;
    std::int32_t downloadSeconds;
    bool failureDetails;  // curl_error, last_fail_link
    const char* detail;   // detail_failure_reason, or null
    bool zipped;
  } cases[] = {
      {"cancel", [](SetupStats&, ExitReportInfo&) {}, 7010, false, nullptr, false},
      {"donwload_cancel",
       [this](SetupStats& s, ExitReportInfo&) {
         s.OnInstallBegin();
         s.OnDownloadStart();  // at 7010 s
         At(7022000);
       },
       12, false, nullptr, false},
      {"downLoad_fail",
       [this](SetupStats& s, ExitReportInfo&) {
         s.OnInstallBegin();
         s.OnDownloadStart();
         At(7020000);
         s.OnDownloadEnd(Download(false));
       },
       10, true, "16 - DispatchFailError", true},
      {"uac_cancel",  // the prompt refused and no retry chosen: the setup closes, no installer end
       [](SetupStats& s, ExitReportInfo& exit) {
         UpToTheInstaller(s);
         exit.bLaunchTried = true;
         exit.bUacRefused = true;
       },
       0, false, nullptr, false},
      {"install_cancel",
       [](SetupStats& s, ExitReportInfo& exit) {
         UpToTheInstaller(s);
         exit.bLaunchTried = true;
         exit.bInstallerStarted = true;
       },
       0, false, nullptr, false},
      {"success",
       [](SetupStats& s, ExitReportInfo&) {
         UpToTheInstaller(s);
         s.OnInstallerEnd(true, 0, "", true);
       },
       0, false, nullptr, false},
  };
  // Written once for all cases. Because the log exists every time, a report without a file shows
  // that the outcome kept it out and not a missing log.
  WriteFileBytes(LogPath(), "log\n");
  for (const Case& c : cases) {
    // Has to come before MakeStats(): an earlier case may have moved the tick, and the expected
    // seconds count from this one.
    At(7010000);
    auto stats = MakeStats();
    stats->CheckCookieToken("");
    ExitReportInfo exit;
    c.run(*stats, exit);
    const std::size_t before = server_->Requests("stats").size();
    ASSERT_TRUE(stats->DeliverExitReport(exit)) << c.result;
    const auto posts = server_->Requests("stats");
    ASSERT_EQ(posts.size(), before + 1) << c.result;
    CJsonObject install = CJsonObject(posts.back().fields.at("json_data"))["install"];
    EXPECT_EQ(install("install_status"), c.result);
    std::int32_t downloadSeconds = -1;
    EXPECT_TRUE(install.Get("download_second", downloadSeconds));
    EXPECT_EQ(downloadSeconds, c.downloadSeconds) << c.result;
    std::string text;
    // From here downloadSeconds is just a place for Get to write to, as its own value has been
    // checked above. What counts is whether the key exists, which Get returns.
    EXPECT_EQ(install.Get("curl_error", downloadSeconds), c.failureDetails) << c.result;
    EXPECT_EQ(install.Get("last_fail_link", text), c.failureDetails) << c.result;
    // Has to stay the last Get into text before the comparison below, since the "last_fail_link"
    // lookup writes to the same string.
    EXPECT_EQ(install.Get("detail_failure_reason", text), c.detail != nullptr) << c.result;
    if (c.detail) {
      EXPECT_EQ(text, c.detail);
    }
    CJsonObject mirrors;
    // The mirror list comes with the result handed to OnDownloadEnd. The two cancelled runs that
    // end before that call have none, so the key is missing rather than an empty array.
    EXPECT_EQ(install.Get("all_url_info", mirrors), std::string(c.result) != "cancel" && std::string(c.result) != "donwload_cancel")
        << c.result;
    EXPECT_EQ(posts.back().files.size(), c.zipped ? 1u : 0u) << c.result;
    if (std::string(c.result) == "cancel") {
      // The call operator returns a value as text, so the number 0 reads "0". A missing key reads
      // as an empty string, which the loop below relies on.
      EXPECT_EQ(install("install_second"), "0");
      // Left at its defaults the exit record says so.
      EXPECT_EQ(install("add_plan"), "true");
      EXPECT_EQ(install("create_desktop"), "true");
      EXPECT_EQ(install("auto_run_app"), "true");
      for (const char* absent : {"shellexe_return", "uac_contine", "uac_show", "uac_dlg_contine", "uac_dlg_show"})
        EXPECT_EQ(install(absent), "") << absent;
      EXPECT_EQ(install("close_way"), "");
    }
  }
}

// A close before Install at any tick, also past the top bit of the 32-bit counter: the download
// time is the current second, as its text.
TEST_F(SetupStatsTest, ACloseBeforeInstallCountsTheCurrentSecond) {
  // The first two ticks are neighbours around the sign bit: 2147483647 and 2147483648 ms both give
  // 2147483 s, and a signed reading would turn the second negative. That is 596 h, 31 min and 23
  // s. The highest tick, 4294967295, gives 4294967 s or 1193:02:47, so the hours may take more
  // than two digits.
  const struct {
    std::uint32_t tick;
    const char* seconds;
    const char* text;
  } cases[] = {
      {0x7FFFFFFFu, "2147483", "596:31:23"},
      {0x80000000u, "2147483", "596:31:23"},
      {0xFFFFFFFFu, "4294967", "1193:02:47"},
  };
  for (const auto& c : cases) {
    At(c.tick);
    auto stats = MakeStats();
    stats->CheckCookieToken("");
    const std::size_t before = server_->Requests("stats").size();
    ASSERT_TRUE(stats->DeliverExitReport(ExitReportInfo{})) << c.tick;
    const auto posts = server_->Requests("stats");
    ASSERT_EQ(posts.size(), before + 1) << c.tick;
    CJsonObject install = CJsonObject(posts.back().fields.at("json_data"))["install"];
    EXPECT_EQ(install("install_status"), "cancel") << c.tick;
    EXPECT_EQ(install("download_second"), c.seconds) << c.tick;
    EXPECT_EQ(install("download_time_string"), c.text) << c.tick;
  }
}

// An install from a package has no download phase: its result follows the installer instead
// of reporting a download that was cut off ("donwload_cancel"), and no download time counts.
TEST_F(SetupStatsTest, APackageInstallIsJudgedByItsInstaller) {
  // The failure text joins code and name again. For the success the expected detail is empty
  // although OnInstallerEnd gets the name "NoError", so that word does not reach the failure
  // reason.
  const struct {
    bool success;
    const char* result;
    const char* detail;
  } cases[] = {{true, "success", ""}, {false, "install_fail", "10008 - UnzipFileError"}};
  WriteFileBytes(LogPath(), "log\n");
  for (const auto& c : cases) {
    At(7010000);
    auto stats = MakeStats();
    stats->CheckCookieToken("");
    stats->OnInstallBegin();
    // Follows OnInstallBegin directly. Without OnDownloadStart there is no open download that
    // could turn the outcome into "donwload_cancel", and the 3 s up to tick 7013000 count as
    // install time alone.
    stats->OnInstallerStart();
    At(7013000);
    stats->OnInstallerEnd(c.success, c.success ? 0 : 10008, c.success ? "NoError" : "UnzipFileError", false);
    ASSERT_TRUE(stats->DeliverExitReport(ExitReportInfo{})) << c.result;
    CJsonObject install = CJsonObject(server_->Requests("stats").back().fields.at("json_data"))["install"];
    EXPECT_EQ(install("install_status"), c.result);
    EXPECT_EQ(install("download_second"), "0") << c.result;
    EXPECT_EQ(install("install_second"), "3") << c.result;
    EXPECT_EQ(install("detail_failure_reason"), c.detail) << c.result;
  }
}

// A run whose profile fetch failed: the root is exactly the fallback, "app" and "install", and
// the missing token is reported.
TEST_F(SetupStatsTest, AFailedProfileFetchLeavesTheFallbackRoot) {
  ServiceFaults faults;
  faults.status = 500;
  // Just the profile service fails; the statistics service still answers, so the report itself is
  // delivered.
  server_->SetFaults("profile", faults);
  auto stats = MakeStats();
  stats->CheckCookieToken("");
  ASSERT_TRUE(stats->DeliverExitReport(ExitReportInfo{}));
  const std::string json = server_->Requests("stats").back().fields.at("json_data");
  // rfind with position 0 can match at the start of the text alone, so this is a prefix check. It
  // pins that "user_info" holds nothing but the machine id and an empty token, and that "app"
  // follows directly.
  EXPECT_EQ(json.rfind(std::string(R"({"user_info":{"machine_id":")") + kMachine + R"(","token_id":""},"app":{"language":"ENU",)", 0), 0u)
      << json;
  EXPECT_NE(json.find(R"(,"install_way":"online"},"install":{"data_version":4003,)"), std::string::npos);
  CJsonObject install = CJsonObject(json)["install"];
  EXPECT_EQ(install("use_cookies_token"), "true");
  EXPECT_EQ(install("use_cookies_token_error"), "0");
}

// An upload counts as delivered when the request succeeds and the reply is an object whose
// "result" object holds "res" as the JSON value true. Key names match in either letter case, but
// the string "true", the number 1 and an array around the object do not count. Each case is a
// single UploadReport call, so one reply decides it.
TEST_F(SetupStatsTest, WhatCountsAsDelivered) {
  struct Case {
    std::string reply;
    int status;
    bool malformed;
    bool delivered;
  } cases[] = {
      {R"({"result":{"res":true}})", 0, false, true},
      {R"({"RESULT":{"Res":true}})", 0, false, true},
      {R"({"result":{"res":"true"}})", 0, false, false},
      {R"({"result":{"res":1}})", 0, false, false},
      {R"({"result":{"res":false}})", 0, false, false},
      {R"({"result":true})", 0, false, false},
      {R"([{"result":{"res":true}}])", 0, false, false},
      {"", 0, false, false},
      {R"({"result":{"res":true}})", 0, true, false},
      {R"({"result":{"res":true}})", 500, false, false},  // an error status is no delivery
      // A reply longer than any acknowledgement is refused before it fills the memory.
      {std::string(R"({"result":{"res":true}})") + std::string(1 << 20, ' '), 0, false, false},
  };
  auto stats = MakeStats();
  for (const Case& c : cases) {
    server_->SetReply("stats", c.reply);
    ServiceFaults faults;
    faults.status = c.status;
    faults.malformed = c.malformed;
    server_->SetFaults("stats", faults);
    EXPECT_EQ(stats->UploadReport(StatsUrl(), "common_soft_install", "{}", "", ""), c.delivered)
        << c.reply.substr(0, 64) << " (" << c.reply.size() << " bytes)";
  }
  // The long reply is 23 bytes of valid acknowledgement and 1048576 blanks, 1048599 in all. Its
  // JSON alone would count as delivered, so this line shows that the length is what refused it.
  EXPECT_NE(statstest::CapturedText().find("Reply longer than 1048576 bytes: the request fails."), std::string::npos);
}

// A file that cannot go does not fail the upload: the report is still delivered, without the file
// and without its "upload_type".
TEST_F(SetupStatsTest, TheFileGoesOnlyWhenItExists) {
  auto stats = MakeStats();
  WriteFileBytes(home_.root() / "dump.dmp", "dump bytes");
  // Points at a file that would itself be accepted, so a refusal can come from nothing but the
  // link.
  fs::create_symlink(home_.root() / "dump.dmp", home_.root() / "link.dmp");
  fs::create_directory(home_.root() / "folder.dmp");
  WriteFileBytes(home_.root() / "big.dmp", "");
  // One byte over the limit. resize_file extends the empty file without writing data, so the size
  // is there at little cost in disk space.
  fs::resize_file(home_.root() / "big.dmp", kReportFileLimit + 1);  // sparse
  struct Case {
    fs::path file;
    bool sent;
  } cases[] = {{home_.root() / "missing.dmp", false}, {home_.root() / "link.dmp", false},
               {home_.root() / "folder.dmp", false},  {home_.root() / "big.dmp", false},
               {home_.root() / "dump.dmp", true}};
  for (const Case& c : cases) {
    {
      // The inner block frees the lock before UploadReport runs. Logging goes through CaptureLine,
      // which takes the same non-recursive mutex, so holding it any longer would block the test
      // for good.
      std::lock_guard guard(statstest::CaptureLock());
      statstest::CapturedLines().clear();
    }
    ASSERT_TRUE(stats->UploadReport(StatsUrl(), "common_soft_install", "{}", "crash", c.file.string()));
    // A file left out says so in the log.
    EXPECT_EQ(statstest::CapturedText().find("Upload file left out (missing, a link, not a regular file of the "
                                             "user's, or over 32 MiB): " + c.file.string() + "\n") != std::string::npos,
              !c.sent)
        << statstest::CapturedText();
    const ServiceRequest post = server_->Requests("stats").back();
    // "index" and "json_data" go with each of these posts; "upload_type" is the third field and
    // comes with the file.
    EXPECT_EQ(post.fields.size(), c.sent ? 3u : 2u) << c.file;
    EXPECT_EQ(post.fields.count("upload_type"), c.sent ? 1u : 0u) << c.file;
    ASSERT_EQ(post.files.size(), c.sent ? 1u : 0u) << c.file;
    if (c.sent) {
      EXPECT_EQ(post.files[0].filename, "dump.dmp");
      EXPECT_EQ(post.files[0].content, "dump bytes");
    }
  }
}

TEST_F(SetupStatsTest, TheProfileFormPost) {
  server_->SetReply("stats", R"({"result":{"res":false}})");
  std::string reply;
  // Succeeds on the transport alone and hands the body back in reply, unlike UploadReport, which
  // would reject this "res":false. An HTTP error such as the 503 below does make it fail. The
  // quote in the address checks the escaping.
  ASSERT_TRUE(PostUserInfoForm(StatsUrl(), kMachine, "me\"@example.com", "example.com", reply));
  EXPECT_EQ(reply, R"({"result":{"res":false}})");  // whatever the reply says
  const ServiceRequest post = server_->Requests("stats").back();
  EXPECT_EQ(post.target, "/api/common_json_post/");  // the URL as it stands
  ASSERT_EQ(post.fields.size(), 1u);
  EXPECT_EQ(post.fields.at("json_data"),
            std::string(R"({"machine_id":")") + kMachine + R"(","email":"me\"@example.com","domain":"example.com"})");
  ServiceFaults down;
  down.status = 503;
  server_->SetFaults("stats", down);
  EXPECT_FALSE(PostUserInfoForm(StatsUrl(), kMachine, "", "", reply));
}

// A run whose first fetch gave no token keeps "use_cookies_token" on, even after a later
// fetch got one.
TEST_F(SetupStatsTest, AMissingTokenStaysMissing) {
  server_->SetReply("profile", testsupport::ProfileReply(R"({"api_version":3,"user_info":{"token_id":""}})"));
  auto stats = MakeStats();
  stats->CheckCookieToken("");
  ASSERT_TRUE(stats->SendStartReport());
  EXPECT_EQ(GetUserTokenId(), "");
  // The second start report asks the profile service again, as the new token shows. Once a token
  // is there the profile is reused, which OneRunFromStartToFailureReport checks by counting one
  // profile request.
  server_->SetReply("profile", testsupport::ProfileReply(testsupport::DefaultProfileData()));
  ASSERT_TRUE(stats->SendStartReport());
  EXPECT_EQ(GetUserTokenId(), "tok-5ec2e7");
  ASSERT_TRUE(stats->SendExitReport(ExitReportInfo{}));
  // Posts 0 and 1 are the two start reports, so index 2 is the exit report.
  CJsonObject install = Posted(2)["install"];
  EXPECT_EQ(install("use_cookies_token"), "true");
  EXPECT_EQ(install("use_cookies_token_error"), "0");
  EXPECT_EQ(server_->Requests("stats")[2].files.size(), 0u);  // the token check returned 0: no logs
}

// With the tester's switch every exit report carries the logs, and the zip stays.
TEST_F(SetupStatsTest, TheTestersSwitchKeepsTheZip) {
  // Written before the SetupStats is made. With this switch even a successful run sends its logs,
  // which the "success" case of EndsOfARun does not do without it.
  WriteFileBytes(home_.home() / "Documents/LumDebugConfig.ini", "[root]\ntest_token_from_cookies=1\n");
  WriteFileBytes(LogPath(), "log lines\n");
  // A devcon.log from an earlier test in this process would make the zip hold two items. Removing
  // a file that is not there is no error.
  fs::remove(fs::path(platform::KnownFolderPath(platform::KnownFolder::Temp)) / "devcon.log");
  auto stats = MakeStats();
  stats->CheckCookieToken("");
  UpToTheInstaller(*stats);
  stats->OnInstallerEnd(true, 0, "", true);
  ASSERT_TRUE(stats->DeliverExitReport(ExitReportInfo{}));
  const ServiceRequest post = server_->Requests("stats").back();
  EXPECT_EQ(post.fields.at("upload_type"), "success");
  ASSERT_EQ(post.files.size(), 1u);
  // The zip still lies beside the log and equals the uploaded bytes. Without the switch it is
  // deleted after the upload, as OneRunFromStartToFailureReport checks.
  EXPECT_EQ(ReadFileBytes(LogFolder() / "install.zip"), post.files[0].content);
  JUnzip unzip;
  ASSERT_TRUE(unzip.OpenMemory(post.files[0].content.data(), post.files[0].content.size(), nullptr));
  EXPECT_EQ(unzip.GetItemCount(), 1);  // no devcon.log in the temporary folder
}

// The logs a failure report zips: no link is followed, and a long log goes as its last 8 MiB.
TEST_F(SetupStatsTest, WhatTheZippedLogsTake) {
  const fs::path devcon = fs::path(platform::KnownFolderPath(platform::KnownFolder::Temp)) / "devcon.log";
  WriteFileBytes(home_.root() / "secret.txt", "not a log");
  fs::create_directories(devcon.parent_path());  // the process makes its temporary folder once
  // create_symlink fails on a name that is already taken, so any earlier devcon.log has to go
  // first.
  fs::remove(devcon);
  fs::create_symlink(home_.root() / "secret.txt", devcon);
  // The log is 1000 bytes over the limit. "first" lies in the part that must be cut and "last" at
  // the very end, so keeping the head instead of the tail would show in the comparison with
  // log.substr(1000).
  std::string log(kReportLogLimit + 1000, 'a');
  log.replace(0, 5, "first");
  log.replace(log.size() - 4, 4, "last");
  WriteFileBytes(LogPath(), log);
  auto stats = MakeStats();
  stats->CheckCookieToken("");
  stats->OnInstallBegin();
  stats->OnDownloadStart();
  stats->OnDownloadEnd(Download(false));
  ASSERT_TRUE(stats->SendExitReport(ExitReportInfo{}));
  // Removes the link and not its target. It stands before the assertions that can leave the test
  // early, so the link does not stay behind for later tests.
  fs::remove(devcon);
  const auto post = server_->Requests("stats").back();
  ASSERT_EQ(post.files.size(), 1u);
  JUnzip unzip;
  ASSERT_TRUE(unzip.OpenMemory(post.files[0].content.data(), post.files[0].content.size(), nullptr));
  std::vector<JUnzipItem> items;
  ASSERT_TRUE(unzip.ListItems(items));
  ASSERT_EQ(items.size(), 1u);  // the linked devcon.log stayed out
  EXPECT_EQ(items[0].name, u"install.log");
  EXPECT_EQ(items[0].size, static_cast<std::int64_t>(kReportLogLimit));
  const fs::path out = home_.root() / "unzipped";
  fs::create_directories(out);
  ASSERT_TRUE(unzip.SetBaseDir(platform::Utf8ToUtf16(out.string())));
  ASSERT_TRUE(unzip.UnzipAll());
  EXPECT_EQ(ReadFileBytes(out / "install.log"), log.substr(1000));
}

TEST_F(SetupStatsTest, ExtraFieldsAndTheCrashReport) {
  auto stats = MakeStats();
  stats->SetAppFrom("partner \"x\"\n");  // outside text, escaped in the document
  stats->CheckCookieToken("");
  // Added out of order on purpose of the check below: the extras come after "close_way" sorted by
  // name, a_int before b_int, whatever the order of the calls.
  stats->AddExtraInt("b_int", 2);
  stats->AddExtraInt("a_int", 1);
  stats->AddExtraInt("a_int", 9);  // the first value stays
  stats->AddExtraString("z_text", "last");
  ASSERT_TRUE(stats->SendExitReport(ExitReportInfo{}));
  const std::string json = server_->Requests("stats").back().fields.at("json_data");
  EXPECT_NE(json.find(R"("close_way":"","a_int":1,"b_int":2,"z_text":"last"}})"), std::string::npos) << json;
  // In the raw string the backslashes are literal, so this matches the escaped form inside the
  // document. The parse below has to give back the real quote and line break.
  EXPECT_NE(json.find(R"("app_from":"partner \"x\"\n",)"), std::string::npos) << json;
  EXPECT_EQ(CJsonObject(json)["app"]("app_from"), "partner \"x\"\n");

  // With no URL the crash report fails at once instead of falling back to the one given to the
  // constructor.
  EXPECT_FALSE(stats->SendCrashReport("", "", "", ""));
  WriteFileBytes(home_.root() / "crash.dmp", "MDMP");
  ASSERT_TRUE(stats->SendCrashReport(StatsUrl(), "", (home_.root() / "crash.dmp").string(), "pelmor12"));
  const ServiceRequest crash = server_->Requests("stats").back();
  EXPECT_EQ(crash.fields.at("upload_type"), "crash");
  ASSERT_EQ(crash.files.size(), 1u);
  EXPECT_EQ(crash.files[0].content, "MDMP");
  // A crash report has a small record of its own: its "uuid" is "0000" and not the one from
  // Info(), and the product id is the one passed to the call.
  EXPECT_EQ(CJsonObject(crash.fields.at("json_data"))["install"].ToString(),
            std::string(R"({"data_version":4003,"machine_id":")") + kMachine +
                R"(","language":"ENU","uuid":"0000","id":"pelmor12","install_status":"crash"})");
}

// Services that stall or refuse: every report ends within its deadline, on the real clock.
class StalledServicesTest : public SetupStatsTest {
 protected:
  // The base SetUp has to run first, because it installs the hand-moved tick and the fast timings
  // that are replaced here. With a tick that stands still, a deadline measured by it would not
  // arrive. The base TearDown puts the defaults back.
  void SetUp() override {
    SetupStatsTest::SetUp();
    platform::SetTickSource({});
    StatsTimings t = testsupport::FastStatsTimings();
    t.connectTimeoutMs = 400;
    t.transferTimeoutMs = 600;
    t.reportDeadlineMs = 1500;
    t.retryPauseMs = 50;
    SetStatsTimings(t);
  }
  // Measures with steady_clock and not with the platform's tick source, so the result does not
  // depend on which source a test has installed.
  std::chrono::milliseconds Timed(const std::function<void()>& work) {
    const auto began = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  }
  // Reached through StartServices() during SetUp, when virtual calls already arrive at this class.
  // Just the api-GER port is closed; ARefusedPortGivesUpWithinTheBound posts to it.
  ServiceFaults FaultsFor(const std::string& name) override {
    ServiceFaults faults;
    faults.closed = name == "api-GER";
    return faults;
  }
  // The bound: the deadline, one request that began just before it, and slack for the load.
  static constexpr std::chrono::milliseconds kBound{1500 + 600 + 2500};
};

TEST_F(StalledServicesTest, AStalledStatisticsServiceEndsTheReportAtItsDeadline) {
  ServiceFaults stall;
  stall.stallMs = testsupport::kStallUntilStopped;
  server_->SetFaults("stats", stall);
  auto stats = MakeStats();
  stats->CheckCookieToken("");
  // Starts at the opposite of the expected result, so the check cannot pass on a value the call
  // did not set.
  bool delivered = true;
  const auto took = Timed([&] { delivered = stats->DeliverExitReport(ExitReportInfo{}); });
  EXPECT_FALSE(delivered);
  EXPECT_LT(took, kBound);
  EXPECT_GE(took, std::chrono::milliseconds(1400));  // it tried until the deadline
  // With 600 ms per attempt and pauses of 50 ms, attempts begin at about 0, 650 and 1300 ms. A
  // fourth would begin near 1950 ms, past the deadline of 1500. Under load the third may not
  // start, hence the range.
  const auto attempts = server_->Requests("stats").size();
  EXPECT_GE(attempts, 2u);
  EXPECT_LE(attempts, 3u);  // 600 ms each against a deadline of 1500 ms
}

TEST_F(StalledServicesTest, AStalledProfileServiceStillLetsTheReportGo) {
  ServiceFaults stall;
  stall.stallMs = testsupport::kStallUntilStopped;
  server_->SetFaults("profile", stall);
  auto stats = MakeStats();
  stats->CheckCookieToken("");
  bool delivered = false;
  const auto took = Timed([&] { delivered = stats->DeliverStartReport(); });
  EXPECT_TRUE(delivered);
  EXPECT_LT(took, kBound);
  // The stalled profile fetch is given up in time to send the fallback root, which begins with the
  // machine id, in place of a profile record.
  EXPECT_EQ(Posted(0).ToString().rfind(R"({"user_info":{"machine_id")", 0), 0u);
}

TEST_F(StalledServicesTest, ATokenCheckThatNeverEndsIsWaitedForOnlyBriefly) {
  // Starts from the timings in force, so the short time-outs from SetUp stay and just the token
  // wait changes.
  StatsTimings t = GetStatsTimings();
  t.tokenWaitSteps = 60;
  t.tokenWaitStepMs = 10;  // 600 ms in all
  SetStatsTimings(t);
  auto stats = MakeStats();  // no CheckCookieToken: the check never ends
  bool delivered = false;
  const auto took = Timed([&] { delivered = stats->SendStartReport(); });
  EXPECT_TRUE(delivered);
  EXPECT_GE(took, std::chrono::milliseconds(600));
  EXPECT_LT(took, kBound);
  // With no result from the check, the cookie flags go out as "false" instead of holding the
  // report back.
  EXPECT_EQ(Posted(0)["install"]("has_pelmor_cookie"), "false");
}

TEST_F(StalledServicesTest, ARefusedPortGivesUpWithinTheBound) {
  // Built by hand because MakeStats() posts to the statistics address. A refused connection fails
  // at once, so what is bounded here is the retrying and not a single request's time-out.
  auto stats = std::make_unique<SetupStats>(server_->UrlOf("api-GER") + "/api/common_json_post/", Info());
  stats->CheckCookieToken("");
  bool delivered = true;
  const auto took = Timed([&] { delivered = stats->DeliverExitReport(ExitReportInfo{}); });
  EXPECT_FALSE(delivered);
  EXPECT_LT(took, kBound);
}

// A peer that takes the connection and never answers the TLS handshake: the connect time-out
// ends the request, long before the transfer limit.
TEST_F(StalledServicesTest, AHandshakeThatNeverComesEndsAtTheConnectTimeOut) {
  StatsTimings t = GetStatsTimings();
  t.connectTimeoutMs = 300;
  t.transferTimeoutMs = 5000;
  SetStatsTimings(t);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(0x7f000002);
  socklen_t size = sizeof where;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  ASSERT_EQ(::listen(fd, 4), 0);  // the kernel completes connections; nobody accepts them
  // Reads back the port the kernel chose, so it has to follow bind. The URL below needs it,
  // converted from network byte order.
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size), 0);
  auto stats = MakeStats();
  const std::string url = "https://127.0.0.2:" + std::to_string(ntohs(where.sin_port)) + "/api/common_json_post/";
  bool sent = true;
  const auto took = Timed([&] { sent = stats->UploadReport(url, "common_soft_install", "{}", "", ""); });
  ::close(fd);
  EXPECT_FALSE(sent);
  EXPECT_GE(took, std::chrono::milliseconds(250));  // libcurl counts in whole milliseconds
  // Well under the transfer limit of 5000 ms, so a pass shows that the connect time-out of 300 ms
  // ended the request. It covers the TLS handshake too, as the TCP connection itself is completed
  // by the kernel.
  EXPECT_LT(took, std::chrono::milliseconds(3000));
}

}  // namespace
