// The offline install's and the uninstaller's reports at the stand-in.
#include <gtest/gtest.h>

#include <filesystem>

#include "stats/offline_setup_stats.h"
#include "tests/stats/service_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test drives one OfflineSetupStats object and reads back what the fixture's server received.
// The fixture's fixed local time, fixed host and hand-moved tick make the records exact enough to
// compare as text.
class OfflineStatsTest : public statstest::ServiceFixture {
 protected:
  // The flag decides twice: it is the constructor's mode and it picks the install type, "new" for
  // an install and empty for an uninstall.
  std::unique_ptr<OfflineSetupStats> Make(bool installMode) {
    StatsInitInfo info;
    info.strUuid = "FEDCBA9876543210FEDCBA9876543210";
    info.strProductId = "pelmor12";
    info.strOption = "official";
    info.strSource = "package";
    info.strVersion = "12108";
    info.strLogPath = (home_.root() / "Log/install.log").string();
    info.strMakerDomain = "example.com";
    info.strAppId = "57";
    info.strDisplayName = "Pelmor 12";
    info.strInstallWay = "offline";
    // Only the system flag is set here. The package flag keeps its default, which is why the
    // report below says "type":"x86" beside "system_type":"x64".
    info.bX64System = true;
    info.strInstallType = installMode ? "new" : "";
    info.strLanguageCode = "GER";
    auto stats = std::make_unique<OfflineSetupStats>(StatsUrl(), installMode, info);
    stats->SetAppFrom("official");
    stats->CheckCookieToken("");
    return stats;
  }
};

TEST_F(OfflineStatsTest, TheUninstallReport) {
  auto stats = Make(false);
  stats->OnBegin();
  // The tick counts milliseconds, so 61000 between begin and end becomes "install_second":61 and
  // "install_time_string":"00:01:01".
  tick_ += 61000;
  stats->OnEnd(true, 0, "", false);
  UninstallReportInfo info;
  info.bKeepConfig = false;
  info.strUninstallReason = "Other";
  // A quote and a line break inside user text must be escaped, or the JSON document would break;
  // the expected raw string holds them as backslash sequences.
  info.strUninstallDetail = "too \"slow\"\non my machine";
  info.nShellResult = 33;
  stats->SetUninstallInfo(info);
  ASSERT_TRUE(stats->DeliverExitReport());
  const auto post = server_->Requests("stats").back();
  EXPECT_TRUE(post.files.empty());
  EXPECT_EQ(post.fields.count("upload_type"), 0u);
  const std::string json = post.fields.at("json_data");
  // Searching for a part leaves the profile record ahead of "app" unchecked. The expected text
  // runs to the final braces, so extra keys after "install_last_error" would still be noticed.
  EXPECT_NE(json.find(R"("app":{"language":"GER","system_version":"win10","id":"pelmor12","type":"x86",)"
                      R"("version":"12108","client_id":"57","app_name":"Pelmor 12","app_from":"official",)"
                      R"("machine_id":"00-1a-2b-3c-4d-5e","install_way":"offline","start_mode":"offline"},)"
                      R"("uninstall":{"data_version":4003,"uuid":"FEDCBA9876543210FEDCBA9876543210","version":"12108",)"
                      R"("system_language":"English","system_type":"x64","localtime":"2026-03-05_07:08:09",)"
                      R"("install_status":"success","use_cookies_token":"false","silent":"false","full_uninstall":"true",)"
                      R"("shellexe_return":33,"uninstall_reason":"Other",)"
                      R"("uninstall_detail_reason":"too \"slow\"\non my machine","install_second":61,)"
                      R"("install_time_string":"00:01:01","install_last_error":""}})"),
            std::string::npos)
      << json;

  // The same info is sent again with only this flag changed. It still holds "Other" and the detail
  // text, so the blanks below come from the silent case.
  info.bSilent = true;
  stats->SetUninstallInfo(info);
  ASSERT_TRUE(stats->SendExitReport());
  CJsonObject silent = CJsonObject(server_->Requests("stats").back().fields.at("json_data"))["uninstall"];
  EXPECT_EQ(silent("silent"), "true");
  EXPECT_EQ(silent("uninstall_reason"), "");
  EXPECT_EQ(silent("uninstall_detail_reason"), "");
}

TEST_F(OfflineStatsTest, TheOfflineInstallReports) {
  // The log has to be on disk before the failed report is sent, since that report zips it.
  fs::create_directories(home_.root() / "Log");
  testsupport::WriteFileBytes(home_.root() / "Log/install.log", "offline log\n");
  auto stats = Make(true);
  ASSERT_TRUE(stats->DeliverStartReport());
  CJsonObject start = Posted(0);
  EXPECT_EQ(start["install"].ToString(),
            R"({"data_version":4003,"uuid":"FEDCBA9876543210FEDCBA9876543210","option":"official","source":"package",)"
            R"("system_type":"x64","localtime":"2026-03-05_07:08:09","install_status":"start","install_type":"new",)"
            R"("has_pelmor_cookie":"false","has_vantoro_cookie":"false"})");

  // Never begun: "cancel", no install time.
  ASSERT_TRUE(stats->SendExitReport());
  CJsonObject cancelled = Posted(1)["install"];
  EXPECT_EQ(cancelled("install_status"), "cancel");
  EXPECT_EQ(cancelled("install_second"), "");
  EXPECT_EQ(cancelled("auto_run_app"), "true");  // not silent
  EXPECT_TRUE(server_->Requests("stats")[1].files.empty());

  // Begun and failed: the details and the zipped logs.
  stats->OnBegin();
  // The code and the text are joined into the failure detail: 5 and "unpack failed" give "5 -
  // unpack failed".
  stats->OnEnd(false, 5, "unpack failed", false);
  // The previous report of this same object gave "auto_run_app" as "true"; the next gives it
  // blank, so the choices must be set before the send they belong to.
  stats->SetChoices(true, false, false, true, false, true, true, -1);
  ASSERT_TRUE(stats->SendExitReport());
  // Index 2 because the start report and the cancelled report were posted first.
  const auto failed = server_->Requests("stats")[2];
  CJsonObject record = CJsonObject(failed.fields.at("json_data"))["install"];
  EXPECT_EQ(record("install_status"), "failed");
  EXPECT_EQ(record("detail_failure_reason"), "5 - unpack failed");
  EXPECT_EQ(record("auto_run_app"), "");  // silent
  EXPECT_EQ(record("shellexe_return"), "");
  EXPECT_EQ(failed.fields.at("upload_type"), "failed");
  ASSERT_EQ(failed.files.size(), 1u);
  EXPECT_EQ(failed.files[0].filename, "install.zip");
  EXPECT_FALSE(fs::exists(home_.root() / "Log/install.zip"));
}

}  // namespace
