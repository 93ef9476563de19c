// Install type and previous installation, on a private home and system root: what is
// registered, what lies in the application-data and Documents folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundation/log.h"
#include "foundation/registry.h"
#include "foundation/text_convert.h"
#include "installer/install_type.h"
#include "installer/product_config_access.h"
#include "tests/installer/setup_dlg_fixture.h"

namespace setuptest {
namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture object for each test. Its members are built in order, so home_ stands
// before dialog_ is constructed and outlives it; keep that order.
class InstallTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetLog()->Init(StringToWString((home_.root() / "install.log").string()));
    dialog_.FillPackageInfoFromConfig();
  }
  // Under the HOME in force (a case may have a home of its own).
  static fs::path Home() { return std::getenv("HOME"); }
  static fs::path Documents() { return Home() / "Documents/Pelmor/Pelmor12"; }
  static fs::path AppData() { return Home() / ".local/share/Pelmor/Pelmor12"; }
  // The elevation variable is set only while the value is written, so later reads run without it.
  // SetUninstallString answers 1 on success. A failed ASSERT leaves just this helper, not the
  // calling test, which runs on though marked failed.
  static void Register(const std::string& entry, const char* name, const char* value) {
    testsupport::ScopedEnv elevated("PELMOR_ELEVATED", "1");
    ASSERT_EQ(SetUninstallString(entry.c_str(), name, value), 1);
  }
  std::string Log() const { return testsupport::ReadFileBytes(home_.root() / "install.log"); }

  testsupport::TempHome home_;
  TestDialog dialog_;
};

TEST_F(InstallTypeTest, WhatLiesOnTheMachineGivesTheType) {
  const std::string entry = CfgGetProductName() + " (x64)";
  struct Case {
    const char* name;
    // Held as a function because it must run inside the loop, once the case's own home is in
    // force: Documents() and AppData() read HOME when called.
    std::function<void()> prepare;
    InstallType type;
  };
  const auto file = [](const fs::path& path) { testsupport::WriteFileBytes(path, "x"); };
  // A non-empty registered location or a file in application data gives overwrite, and anything in
  // Documents() beyond Log/install.log gives reinstall. An empty folder counts in Documents() but
  // not in application data.
  const Case cases[] = {
      {"nothing", [] {}, E_Install_New},
      {"only the setup's log", [&] { file(Documents() / "Log/install.log"); }, E_Install_New},
      {"another log beside it",
       [&] {
         file(Documents() / "Log/install.log");
         file(Documents() / "Log/old.log");
       },
       E_Install_Reinstall},
      {"a data file beside the Log folder",
       [&] {
         file(Documents() / "Log/install.log");
         file(Documents() / "settings.ini");
       },
       E_Install_Reinstall},
      {"an empty data folder", [&] { fs::create_directories(Documents()); }, E_Install_Reinstall},
      {"a Log file, not a folder", [&] { file(Documents() / "Log"); }, E_Install_Reinstall},
      {"an empty application-data folder", [&] { fs::create_directories(AppData()); }, E_Install_New},
      {"application data", [&] { file(AppData() / "profile.json"); }, E_Install_Overwrite},
      {"registered with an empty location", [&] { Register(entry, "InstallLocation", ""); },
       E_Install_New},
      {"registered as the 64-bit product", [&] { Register(entry, "InstallLocation", "/opt/old"); },
       E_Install_Overwrite},
      {"registered as the 32-bit product",
       [&] { Register(CfgGetProductName(), "InstallLocation", "/opt/old"); }, E_Install_Overwrite},
  };
  for (const Case& c : cases) {
    testsupport::TempHome home;  // a fresh machine for each case
    c.prepare();
    // One detector serves all the cases, so an answer kept from an earlier one would show:
    // "application data" gives overwrite, and the next case must be back to new.
    EXPECT_EQ(dialog_.m_installTypeDetector.Detect(), c.type) << c.name;
  }
  EXPECT_STREQ(InstallTypeText(E_Install_New), "new");
  EXPECT_STREQ(InstallTypeText(E_Install_Reinstall), "reinstall");
  EXPECT_STREQ(InstallTypeText(E_Install_Overwrite), "overwrite");
}

TEST_F(InstallTypeTest, PreviousInstallationAndTheDefaultFolder) {
  const std::string entry = dialog_.MakeRegistryKeyName(CfgGetProductName());
  EXPECT_EQ(dialog_.GetOldInstallPath(), "");
  EXPECT_NE(Log().find("Don't find install path for old version.\r\n"), std::string::npos);
  // Only the path is made here, not the folder: GetOldInstallPath hands back the recorded string
  // although nothing exists there.
  const fs::path old = home_.root() / "old place";
  Register(entry, "InstallLocation", old.string().c_str());
  EXPECT_EQ(dialog_.GetOldInstallPath(), old.string());
  EXPECT_NE(Log().find("Find install path: (" + old.string() + ")\r\n"), std::string::npos);

  EXPECT_EQ(dialog_.GetDefaultInstallFolder(),
            StringToWString((home_.sysroot() / "opt/Pelmor/Pelmor 12").string()));

  // The recorded folder counts only while it exists; an uninstaller in the folder always.
  const std::u16string target = StringToWString((home_.root() / "target").string());
  EXPECT_TRUE(dialog_.IsNewInstall(target));
  fs::create_directories(old);
  EXPECT_FALSE(dialog_.IsNewInstall(target));
  fs::remove(old);
  // The old folder is gone again, so the uninstaller alone turns the answer to false; an empty
  // file is enough.
  testsupport::WriteFileBytes(home_.root() / "target/uninstall.exe", "");
  EXPECT_FALSE(dialog_.IsNewInstall(target));
  EXPECT_NE(Log().find("Begin IsNewInstall : bHasOldVersion (1)\r\n"), std::string::npos);

  EXPECT_FALSE(dialog_.HasPreviousProduct());
  // There is no space before (x64) here, unlike the entry in the first test. The test makes no
  // folder at /opt/p11; the entry decides.
  Register(CfgGetPreviousProductName() + "(x64)", "InstallLocation", "/opt/p11");
  EXPECT_TRUE(dialog_.HasPreviousProduct());
}

TEST_F(InstallTypeTest, NewInstallWhenNothingIsLeftAnywhere) {
  const std::u16string folder = StringToWString((home_.root() / "fresh").string());
  EXPECT_TRUE(dialog_.IsNewInstall(folder));
  // An empty folder is enough for IsNewInstall to say no, while Detect in the first test still
  // calls the same state new.
  fs::create_directories(AppData());
  EXPECT_FALSE(dialog_.IsNewInstall(folder));
  EXPECT_NE(Log().find("IsNewInstall : appdata folder\r\n"), std::string::npos);
}

TEST_F(InstallTypeTest, TheRegistryAskIsReadOnlyInBothViews) {
  const std::string path = "Software\\Pelmor\\" + dialog_.MakeDisplayName(CfgGetProductName());
  EXPECT_FALSE(dialog_.IsNewInstallByRegistry());
  // Code 2, file not found, in both registry views shows that the question above left no key
  // behind.
  for (const platform::RegView view : {platform::RegView::Native, platform::RegView::Wow32}) {
    platform::RegKey key;
    EXPECT_EQ(platform::reg::Open(HKEY_LOCAL_MACHINE, path, platform::RegAccess::Read, view, key), 2u);
  }
  {
    testsupport::ScopedEnv elevated("PELMOR_ELEVATED", "1");
    platform::RegKey key;
    ASSERT_EQ(platform::reg::Create(HKEY_LOCAL_MACHINE, path, platform::RegView::Native, key), 0u);
    // The size counts the closing null: six characters of /opt/x plus one make 7.
    ASSERT_EQ(platform::reg::SetValue(key, "InstallPath", REG_SZ, "/opt/x", 7), 0u);
  }
  // Asked after the elevated scope has ended, so reading the value needs no elevation.
  EXPECT_TRUE(dialog_.IsNewInstallByRegistry());
}

}  // namespace
}  // namespace setuptest
