// The install road's rules apart from the dialog: the percent of a progress notify, what of the
// setup's file name may stand in a command line, which install folders the road takes, the
// child's switches, the progress text it writes, and what the road reads of a manifest.
#include "installer/install_road.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "foundation/text_convert.h"
#include "platform/command_line.h"
#include "tests/support/mirror_fixture.h"
#include "tests/support/temp_home.h"

namespace {

TEST(InstallRoadTest, DownloadPercentIgnoresUnknownTotalsAndStaysWithinItsRange) {
  const struct {
    std::uint32_t written;
    std::intptr_t total;
    std::optional<int> percent;
  } cases[] = {
      {95u << 20, 190 << 20, 50},       // 95 of 190 MB
      {0, 100, 0},
      {100, 100, 100},
      {199, 200, 99},                   // truncated, never rounded up to a finish
      {150, 100, 100},                  // more than the total: still 100
      {0xFFFFFFFFu, 0x7FFFFFFF, 100},   // the written count is unsigned
      {50, 0, std::nullopt},            // no size known yet
      {50, -1, std::nullopt},
      {50, static_cast<std::intptr_t>(0x100000000LL), std::nullopt},  // 2^32: 0 as a 32-bit size
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DownloadPercent(c.written, c.total), c.percent) << c.written << " of " << c.total;
  }
}

TEST(InstallRoadTest, TheRoomNeededCountsThePayloadAndTheDownload) {
  const std::int64_t mb = 1 << 20;
  EXPECT_EQ(InstallSpaceNeedMB(0, false, 0), 0);  // the online road without a manifest
  // The divisor lies just above 0.3: 3 MiB of payload need a hair under 11 MiB, so 10.
  EXPECT_EQ(InstallSpaceNeedMB(3 * mb, false, 0), 10);
  EXPECT_EQ(InstallSpaceNeedMB(3 * mb, true, 0), 13);
  EXPECT_EQ(InstallSpaceNeedMB(0, false, 190 * mb), 190);
  EXPECT_EQ(InstallSpaceNeedMB(0, true, 190 * mb - 1), 189);
  EXPECT_EQ(InstallSpaceNeedMB(-5, false, -5), 0);
  // Sizes no package or manifest can truly hold need more than any drive has, never a wrapped number.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(InstallSpaceNeedMB(kMax, false, 0), kMax);
  EXPECT_EQ(InstallSpaceNeedMB(kMax / 4, true, kMax), kMax);
  EXPECT_EQ(InstallSpaceNeedMB(0, true, kMax), kMax / 1024 / 1024 + 1);  // the double rounds up to 2^63
}

TEST(InstallRoadTest, OnlyPlainCharactersOfTheFileNameReachACommandLine) {
  EXPECT_EQ(CommandLineSafe("bundle-2.0_x"), "bundle-2.0_x");
  // A blank or a quote would split the switch or open a quoted part for what follows.
  EXPECT_EQ(CommandLineSafe("a b\"c --runas;rm"), "abc--runasrm");
  EXPECT_EQ(CommandLineSafe("\\\"%temp%\\"), "temp");
  EXPECT_EQ(CommandLineSafe("ABC"), "");
  const std::vector<std::string> split =
      platform::SplitCommandLine(" --installmode --option " + CommandLineSafe("x\" --evil \"y"));
  EXPECT_EQ(split, (std::vector<std::string>{"--installmode", "--option", "x--evily"}));
}

TEST(InstallRoadTest, InstallFoldersTheRoadRefuses) {
  const std::vector<std::u16string> names = {u"Pelmor64.exe", u"uninstall.exe"};
  const std::u16string longest(259 - 1 - 13, u'a');  // "/" + the folder's rest + "/uninstall.exe"
  const struct {
    std::u16string folder;
    FolderProblem problem;
  } cases[] = {
      {u"/opt/Pelmor/Pelmor 12", FolderProblem::None},
      {u"/opt/Pelmor/\u30da\u30eb\u30e2\u30eb", FolderProblem::None},
      {u"/" + longest.substr(1), FolderProblem::None},
      {u"/" + longest, FolderProblem::TooLong},
      {u"", FolderProblem::NotAbsolute},
      {u"opt/Pelmor", FolderProblem::NotAbsolute},
      {u"C:\\Program Files\\Pelmor", FolderProblem::NotAbsolute},
      {u"/opt/a\"b", FolderProblem::Quote},
      {u"/opt/a\nb", FolderProblem::ControlCharacter},
      {u"/opt/a\tb", FolderProblem::ControlCharacter},
      {u"/opt/a\x7F", FolderProblem::ControlCharacter},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckInstallFolder(c.folder, names), c.problem) << c.folder.size();
  }
}

// The folder chain: what exists of the install folder and every folder above it may be
// changed by root and this user alone; a sticky folder every user may write passes only above
// a folder that exists.
TEST(InstallRoadTest, InstallFoldersOnlyRootAndTheUserCanChange) {
  testsupport::TempHome home;
  const std::filesystem::path root = home.root();
  const auto folder = [&](const char* name, std::filesystem::perms mode) {
    std::filesystem::create_directories(root / name);
    std::filesystem::permissions(root / name, mode);
    return (root / name).string();
  };
  const std::string open = folder("open", std::filesystem::perms(0777));
  const std::string group = folder("group", std::filesystem::perms(0775));
  const std::string sticky = folder("sticky", std::filesystem::perms(01777));
  const std::string mine = folder("sticky/mine", std::filesystem::perms(0755));
  std::filesystem::create_directory_symlink(mine, root / "link");
  const std::string link = (root / "link").string();
  const bool rootGroup = getegid() == 0;  // root's group is no other user
  const struct {
    std::string folder;
    std::string why;  // empty: taken
  } cases[] = {
      {mine + "/Pelmor 12", ""},
      {mine + "/not/made/yet", ""},
      {mine, ""},
      {open + "/Pelmor 12", open + " may be written by every user"},
      {sticky + "/Pelmor 12", sticky + " may be written by every user"},
      {sticky, sticky + " may be written by every user"},
      {group + "/Pelmor 12", rootGroup ? "" : group + " may be written by its group"},
      {link + "/Pelmor 12", link + " is a link"},
      {mine + "/../open/x", mine + "/../open/x names . or .."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::string why;
    const std::u16string folder = StringToWString(c.folder);
    EXPECT_EQ(CheckInstallFolder(folder, {u"uninstall.exe"}, &why),
              c.why.empty() ? FolderProblem::None : FolderProblem::Untrusted);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(InstallFolderChain(folder), c.why);
  }
}

TEST(InstallRoadTest, ChildSwitchesAreWhatTheWindowsSplitOfTheCommandLineGives) {
  const std::u16string folder = u"/opt/Pelmor/Pelmor 12";
  for (const bool desktop : {true, false}) {
    std::string line = "/start_mode_online /very_silent /output_progress:ABC";
    if (desktop) line += " /desktop";
    line += " /install_path\"/opt/Pelmor/Pelmor 12\"";
    EXPECT_EQ(ChildInstallerArguments("ABC", desktop, folder), platform::SplitCommandLine(line)) << desktop;
  }
}

TEST(InstallRoadTest, TheSectionIsNamedByTheProductNamesDigest) {
  EXPECT_EQ(ProgressSectionName("Pelmor 12"), testsupport::Md5Upper("Pelmor 12"));
  EXPECT_EQ(ProgressSectionName("Pelmor 12").size(), 32u);
}

TEST(InstallRoadTest, OnlyATagAndANumberUpToAThousandMakeProgress) {
  const struct {
    const char* text;
    std::optional<int> perMille;
  } cases[] = {
      {"install:532", 532},
      {"install:0", 0},
      {"install:1000", 1000},
      {"install: 7x", 7},    // blanks before, other characters after the digits
      {"install:+12", 12},
      {"::install::250::", 250},  // empty pieces are left out
      {"install:", std::nullopt},
      {":532", std::nullopt},
      {"a:b:c", std::nullopt},
      {"install:1:2", std::nullopt},
      {"install:abc", std::nullopt},
      {"install:1001", std::nullopt},
      {"install:-5", std::nullopt},
      {"install:4294967828", std::nullopt},            // 532 + 2^32 would wrap as 32 bits
      {"install:99999999999999999999999", std::nullopt},  // beyond 64 bits
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseChildProgress(c.text), c.perMille) << c.text;
}

TEST(InstallRoadTest, TheManifestGivesSizeAndDigestUnlessTheEngineWouldRefuseIt) {
  const testsupport::TestPayload payload = testsupport::MakePayload(3 << 20);
  testsupport::ManifestSpec spec = testsupport::SpecFor(payload, {"http://127.0.0.1:1/download/a.exe"});
  ManifestFacts facts;
  ASSERT_TRUE(ReadManifestFacts(testsupport::ManifestXml(spec), facts));
  EXPECT_EQ(facts.size, 3 << 20);
  EXPECT_EQ(facts.md5, payload.md5);

  spec.version = "2";  // asks for a newer setup
  EXPECT_FALSE(ReadManifestFacts(testsupport::ManifestXml(spec), facts));
  EXPECT_FALSE(ReadManifestFacts("<download", facts));
  EXPECT_FALSE(ReadManifestFacts("", facts));
}

TEST(InstallRoadTest, TheTargetCarriesTheVersionInParentheses) {
  EXPECT_EQ(DownloadTargetName("Pelmor 12", "12.1.0.8"), u"Pelmor 12(12.1.0.8).exe");
  EXPECT_EQ(DownloadTargetName("Pelmor 12", ""), u"Pelmor 12.exe");
}

}  // namespace
