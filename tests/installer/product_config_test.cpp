/*
 * Pins what the installer's product configuration answers: names, package type, file lists, web
 * addresses, survey rows and colours. The Cfg getters are compared with the product's own values,
 * while the productconfig functions take their input as arguments and can be tried with values the
 * product does not have. Expected addresses are built from the deployment macros, so they follow
 * the hosts of the build. The last test replaces the host profile within its scope and shows that
 * the answers follow it.
 */
#include "installer/product_config_access.h"

#include <gtest/gtest.h>

#include "deployment_config.h"
#include "platform/host_profile.h"

namespace {

TEST(ProductConfig, NamesAndFolders) {
  EXPECT_EQ(CfgGetProductName(), "Pelmor 12");
  EXPECT_EQ(CfgGetProductNameW(), u"Pelmor 12");
  EXPECT_EQ(CfgGetStoreProductName(), "Pelmor 12");
  EXPECT_EQ(CfgGetInstallDirNameW(), u"Pelmor 12");
  EXPECT_EQ(CfgGetDataSubDir(), "Pelmor/Pelmor12");
  EXPECT_EQ(CfgGetDataSubDirW(), u"Pelmor/Pelmor12");
  // An empty first part takes its separator with it, so the result is "Pelmor12" and not
  // "/Pelmor12".
  EXPECT_EQ(productconfig::DataSubDirOf("", "Pelmor12"), "Pelmor12");
  EXPECT_EQ(CfgGetUninstallKeyName(), "");
  EXPECT_EQ(CfgGetAppId(false), "57");
  EXPECT_EQ(CfgGetAppId(true), "58");
  EXPECT_EQ(CfgGetMainExe64NameW(), u"Pelmor64.exe");
  // Both calls must return the same object, because ScopedProductConfig swaps the configuration by
  // assigning through this reference.
  EXPECT_EQ(&GetProductConfig(), &GetProductConfig());
}

TEST(ProductConfig, PlatformAndSystemMaskRules) {
  struct Case {
    int type;
    bool is64;
    bool x64Package;
    int code;
  };
  // Type 17 follows the is64 argument, type 16 is x64 even when is64 is false, and type 0 is not
  // x64 even when it is true. The platform code depends on the type alone.
  for (const Case& c : {Case{17, true, true, 2}, Case{17, false, false, 2}, Case{16, false, true, 1},
                        Case{16, true, true, 1}, Case{0, true, false, 0}}) {
    EXPECT_EQ(productconfig::IsX64PackageOf(c.type, c.is64), c.x64Package) << c.type;
    EXPECT_EQ(productconfig::PlatformCodeOf(c.type), c.code) << c.type;
  }
  EXPECT_EQ(GetPlatformCode(), 2);
  // 0xFE loses its top bit and becomes 0x7E, but 255 comes back whole, so the rule is not a plain
  // mask with 0x7F.
  EXPECT_EQ(productconfig::SupportedOsMaskOf(0xFE), 0x7E);
  EXPECT_EQ(productconfig::SupportedOsMaskOf(255), 255);
  EXPECT_EQ(CfgGetSupportedOsMask(), 255);
}

TEST(ProductConfig, Lists) {
  const std::vector<std::u16string> processes = CfgGetProcessList();
  // Asserted rather than expected: with a shorter list, the reads of front(), [10] and back()
  // below would go outside it.
  ASSERT_EQ(processes.size(), 17u);
  EXPECT_EQ(processes.front(), u"Pelmor64.exe");
  EXPECT_EQ(processes[10], u"Tamberlo.exe");
  EXPECT_EQ(processes.back(), u"Pimbrook.exe");
  const std::vector<std::u16string> extra = CfgGetExtraFileList();
  ASSERT_EQ(extra.size(), 4u);
  EXPECT_EQ(extra.front(), u"Trevanne.exe");
  EXPECT_EQ(extra.back(), u"utilities.dll");
}

TEST(ProductConfig, WebAddresses) {
  const std::string web = PELMOR_WEB_HOST;
  // The flag adds "downloadmode=1" ahead of "v=", which stays last and open so that a version can
  // follow it directly.
  EXPECT_EQ(CfgGetThankYouUrl(true),
            "https://" + web + "/thankyou.htm?s=pelmor12&ad=pelmor12_client_x86_thankyou&downloadmode=1&v=");
  EXPECT_EQ(CfgGetThankYouUrl64(false),
            "https://" + web + "/thankyou.htm?s=pelmor12&platform=x64&ad=pelmor12_client_x64_thankyou&v=");
  EXPECT_EQ(CfgGetUpdateThankYouUrl64(true),
            "https://" + web +
                "/thankyou.htm?s=pelmor12_update&platform=x64&ad=pelmor12_client_x64_thankyou&downloadmode=1&v=");
  EXPECT_EQ(CfgGetHomePageUrl(), "http://" + web + "/?s=pelmor12&v=");
  EXPECT_EQ(CfgGetOutOfDateUrl64(),
            "https://" + web + "/pelmor12.htm?s=pelmor12_update&ad=pelmor12_client_update_old&platform=x64&v=");
  EXPECT_EQ(CfgGetUninstallFeedbackUrl(), "https://" + web + "/uninstall-software.htm");
  EXPECT_EQ(CfgGetWebHostW(), std::u16string(web.begin(), web.end()));
  EXPECT_EQ(CfgGetPublisher(), "Pelmor Software Inc.");
}

// These pages are opened with the machine identifier and the token in their query.
TEST(ProductConfig, PagesThatCarryIdentifiersAreHttps) {
  std::vector<std::string> pages = {CfgGetLicenseUrl(), CfgGetUserExperienceUrl(),
                                    CfgGetUninstallFeedbackUrl()};
  for (bool downloadMode : {false, true}) {
    for (const std::string& url :
         {CfgGetThankYouUrl(downloadMode), CfgGetThankYouUrl64(downloadMode),
          CfgGetUpdateThankYouUrl(downloadMode), CfgGetUpdateThankYouUrl64(downloadMode)})
      pages.push_back(url);
  }
  // A reason without a link has an empty address, which would fail the prefix check below.
  for (const SurveyReason& reason : CfgGetSurveyReasons())
    if (!reason.url.empty()) pages.push_back(reason.url);
  for (const RecommendedProduct& tile : CfgGetRecommendedProducts())
    pages.push_back(std::string(tile.url.begin(), tile.url.end()));
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" test; anything else gives npos.
  for (const std::string& url : pages) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
}

TEST(ProductConfig, StatsHostByPrimaryLanguage) {
  // The low ten bits of a language identifier are its primary language: 0x0411 and 0x0811 both
  // give 0x11, and 0x0407 and 0x0C07 both give 0x07. 0x0409 and 0x0804 give 0x09 and 0x04, which
  // get the general host.
  EXPECT_EQ(productconfig::StatsHostForLanguage(0x0411), PELMOR_STATS_HOST_JA);
  EXPECT_EQ(productconfig::StatsHostForLanguage(0x0811), PELMOR_STATS_HOST_JA);  // any sub-language
  EXPECT_EQ(productconfig::StatsHostForLanguage(0x0407), PELMOR_STATS_HOST_DE);
  EXPECT_EQ(productconfig::StatsHostForLanguage(0x0C07), PELMOR_STATS_HOST_DE);
  EXPECT_EQ(productconfig::StatsHostForLanguage(0x0409), PELMOR_STATS_HOST);
  EXPECT_EQ(productconfig::StatsHostForLanguage(0x0804), PELMOR_STATS_HOST);
  const std::string url = CfgGetStatsUrl();
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  // The path is 22 characters long. The host in front of it depends on the user's language, so
  // only the two ends of the address are checked.
  EXPECT_EQ(url.substr(url.size() - 22), "/api/common_json_post/");
}

TEST(ProductConfig, SurveyTilesAndColours) {
  EXPECT_TRUE(CfgHasUninstallSurvey());
  const std::vector<SurveyReason> rows = CfgGetSurveyReasons();
  std::vector<int> ids, kinds;
  for (const SurveyReason& row : rows) {
    ids.push_back(row.textId);
    kinds.push_back(row.kind);
  }
  EXPECT_EQ(ids, (std::vector<int>{63, 64, 65, 66, 67, 68, 62}));
  EXPECT_EQ(kinds, (std::vector<int>{6, 1, 11, 0, 11, 1, 1}));
  EXPECT_EQ(rows[0].url, "https://" + std::string(PELMOR_WEB_HOST) +
                             "/checkout.htm?pid=712&qty=1&opt712=LFT&coupon=KWUE63");
  EXPECT_EQ(rows[0].buttonTextId, 57);
  EXPECT_EQ(rows[0].linkTextId, -1);
  EXPECT_EQ(rows[1].detailTextId, -1);
  EXPECT_TRUE(rows[1].url.empty());
  EXPECT_EQ(rows[4].detailTextId, 74);
  EXPECT_EQ(rows[4].linkTextId, 60);

  const std::vector<RecommendedProduct> tiles = CfgGetRecommendedProducts();
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0].name, u"Vantoro");
  EXPECT_EQ(tiles[1].bitmapId, 355);
  EXPECT_EQ(tiles[2].textId, 86);

  const SkinColors skin = CfgGetSkinColors();
  EXPECT_EQ(skin[0], 0xA74747u);
  EXPECT_EQ(skin[7], 0xD77DD7u);
  EXPECT_EQ(skin[8], 0xFFE9E9u);
  EXPECT_EQ(skin[11], 0xD700D7u);
  EXPECT_EQ(CfgGetTextColors()[0], 0xE58C19u);
}

}  // namespace

namespace {

TEST(ProductConfig, AnswersFollowTheHostProfile) {
  platform::HostProfile profile;
  profile.is64Bit = false;
  profile.uiLanguage = 0x0411;
  platform::ScopedHostProfile scoped(profile);
  EXPECT_FALSE(IsX64Package());
  EXPECT_EQ(CfgGetStatsUrl(), "https://" + std::string(PELMOR_STATS_HOST_JA) + "/api/common_json_post/");
  profile.is64Bit = true;
  // Changing the local profile needs a second scope to take effect. It lies over the first, and
  // the two are undone in reverse order when the test ends.
  platform::ScopedHostProfile scoped64(profile);
  EXPECT_TRUE(IsX64Package());
}

}  // namespace
