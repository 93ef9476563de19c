// The installer settings: the defaults every run has, and the store-install test.
#include <gtest/gtest.h>

#include "installer/install_options.h"

namespace {

// Reads the settings through static calls without setting one first, so it holds only while
// nothing earlier in the same process has changed them.
TEST(InstallOptions, DefaultsPutTheRunOnTheOnlineInstallRoad) {
  EXPECT_EQ(InstallOptions::IsSilent(), 0);              // countdown, confirmations
  EXPECT_EQ(InstallOptions::GetMode(), 0);               // install
  // An ASSERT, because the next check reads the first character through this pointer.
  ASSERT_NE(InstallOptions::GetPackagePath(), nullptr);
  EXPECT_EQ(InstallOptions::GetPackagePath()[0], u'\0');  // download, no package
  EXPECT_EQ(InstallOptions::GetRunAppAfterSilent(), 0);
  EXPECT_EQ(InstallOptions::GetShowWindow(), 1);
  EXPECT_EQ(InstallOptions::GetAllowDesktopIcon(), 1);
  EXPECT_EQ(InstallOptions::GetShowFinishPage(), 1);      // the thank-you page
  EXPECT_EQ(InstallOptions::GetOnline(), 0);              // reported as "offline"
  EXPECT_EQ(InstallOptions::GetJoinPlanWhenSilent(), 1);
  EXPECT_EQ(InstallOptions::GetUseParentMapping(), 0);
  EXPECT_EQ(InstallOptions::GetParentMappingName(), u"");
  EXPECT_EQ(InstallOptions::GetAppFrom(), u"");
  EXPECT_EQ(InstallOptions::GetInstallPath(), u"");
  // Follows from the empty app-from value checked above, which is not "winstore".
  EXPECT_FALSE(IsStoreInstall());
}

// The comparison is exact: other capitals or one trailing space already make it an ordinary
// install. The text is passed in directly, so the shared settings stay as they are.
TEST(InstallOptions, StoreInstallIsExactlyWinstore) {
  struct Case { const char16_t* appFrom; bool store; };
  for (Case c : {Case{u"winstore", true}, Case{u"WinStore", false}, Case{u"WINSTORE", false},
                 Case{u"winStore", false}, Case{u"", false}, Case{u"winstore ", false},
                 Case{u"official", false}}) {
    EXPECT_EQ(IsStoreAppFrom(c.appFrom), c.store);
  }
}

}  // namespace
