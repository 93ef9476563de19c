// The system's version: its classification table and the reported version's ceiling.
#include "download/os_version.h"

#include <gtest/gtest.h>

#include "platform/version_facts.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(VersionTest, ClassificationTable) {
  using namespace platform;
  struct Case {
    std::uint32_t platformId, major, minor;
    std::uint8_t product;
    std::uint32_t trueMajor, trueMinor;
    const char* servicePack;
    int code;
    const char* name;
  } cases[] = {
      {kPlatformWin32s, 3, 1, kProductWorkstation, 0, 0, "", 1, "Win32s"},
      {kPlatformWindows9x, 4, 0, kProductWorkstation, 0, 0, " C", 3, "Windows 95 OSR2"},
      {kPlatformWindows9x, 4, 10, kProductWorkstation, 0, 0, " A", 5, "Windows 98 SE"},
      {kPlatformWindows9x, 4, 90, kProductWorkstation, 0, 0, "", 6, "Windows ME"},
      {kPlatformNt, 5, 1, kProductWorkstation, 0, 0, "", 9, "64bit System Windows XP"},
      {kPlatformNt, 5, 2, kProductWorkstation, 0, 0, "", 10,
       "64bit System Windows XP 64-Bit Edition"},
      {kPlatformNt, 6, 1, kProductServer, 0, 0, "", 15, "64bit System Windows Server 2008 R2"},
      {kPlatformNt, 6, 1, kProductWorkstation, 0, 0, "", 16, "64bit System Windows 7"},
      {kPlatformNt, 6, 2, kProductWorkstation, 6, 3, "", 20, "64bit System Windows 8.1 Build 9600"},
      {kPlatformNt, 6, 2, kProductWorkstation, 10, 0, "", 22, "64bit System Windows 10 Build 9600"},
      {kPlatformNt, 6, 2, kProductWorkstation, 11, 0, "", 0, "64bit System  Build 9600"},
  };
  for (const Case& c : cases) {
    OsFacts facts;
    facts.reported.platformId = c.platformId;
    facts.reported.major = c.major;
    facts.reported.minor = c.minor;
    facts.reported.productType = c.product;
    facts.reported.servicePack = c.servicePack;
    facts.trueMajor = c.trueMajor;
    facts.trueMinor = c.trueMinor;
    facts.trueBuild = 0xF0002580;
    std::string name;
    EXPECT_EQ(ClassifyOsVersion(facts, name), c.code) << c.name;
    EXPECT_EQ(name, c.name);
  }
  OsFacts noReader;
  noReader.reported.major = 6;
  noReader.reported.minor = 2;
  noReader.haveTrueVersion = false;
  noReader.reported.productType = kProductServer;
  std::string name;
  EXPECT_EQ(ClassifyOsVersion(noReader, name), 17);
}

TEST(VersionTest, ReportedVersionStopsAtSixTwo) {
  struct Case {
    const char* env;
    std::uint32_t major, minor, trueMajor, trueMinor, trueBuild;
  } cases[] = {
      {"10.0.19045", 6, 2, 10, 0, 19045},
      {"6.3.9600", 6, 2, 6, 3, 9600},
      {"6.1.7601", 6, 1, 6, 1, 7601},
  };
  testsupport::ScopedEnv version("PELMOR_WINDOWS_VERSION", nullptr);
  for (const Case& c : cases) {
    version.Set(c.env);
    platform::OsVersionInfo info;
    ASSERT_TRUE(platform::GetVersionExW(&info));
    EXPECT_EQ(info.major, c.major) << c.env;
    EXPECT_EQ(info.minor, c.minor) << c.env;
    std::uint32_t major = 0, minor = 0, build = 0;
    platform::RtlGetNtVersionNumbers(&major, &minor, &build);
    EXPECT_EQ(major, c.trueMajor);
    EXPECT_EQ(minor, c.trueMinor);
    EXPECT_EQ(build & 0xFFFF, c.trueBuild);
  }
  version.Set(nullptr);
  std::uint32_t major = 0, minor = 0, build = 0;
  platform::RtlGetNtVersionNumbers(&major, &minor, &build);
  EXPECT_EQ(major, 10u);
  EXPECT_EQ(build & 0xFFFF, 19045u);
}

}  // namespace
