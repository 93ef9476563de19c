// The dialog's two shared sections: the child installer's progress section, which the dialog
// makes and reads, and a parent process's section, which it opens and writes (dormant here).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "foundation/text_convert.h"
#include "platform/shared_section.h"
#include "tests/installer/setup_dlg_fixture.h"

namespace setuptest {
namespace {

std::string UniqueName() {
  static std::atomic<int> next{0};
  return "pelmor-dialog-section-" + std::to_string(getpid()) + "-" + std::to_string(next++);
}

TEST(SetupSections, TheProgressSectionIsMadeOnceReadToItsFirstZeroAndGoesWhenClosed) {
  TestDialog dialog;
  const std::string name = UniqueName();
  ASSERT_TRUE(dialog.CreateProgressMapping(StringToWString(name)));
  EXPECT_FALSE(dialog.CreateProgressMapping(StringToWString(name)));  // one is held already
  std::uint32_t error = 0;
  auto child = platform::SharedSection::Open(name, error);
  ASSERT_TRUE(child) << error;
  EXPECT_EQ(dialog.ReadChildProgress(), "");  // made zero-filled

  std::strcpy(child->data(), "install:532");
  dialog.OnChildProgressTimer();
  EXPECT_EQ(dialog.m_nProgress, 532);
  // Texts that are no progress leave it where it is (the rules: InstallRoadTest).
  for (const char* text : {"a:b:c", "install:1200"}) {
    std::memset(child->data(), 0, child->size());
    std::strcpy(child->data(), text);
    dialog.OnChildProgressTimer();
    EXPECT_EQ(dialog.m_nProgress, 532) << text;
  }
  // A child that fills the section without a terminating zero: the last byte is never read.
  std::memset(child->data(), 'x', child->size());
  EXPECT_EQ(dialog.ReadChildProgress(), std::string(child->size() - 1, 'x'));

  dialog.CloseProgressMapping();
  EXPECT_EQ(dialog.ReadChildProgress(), "");
  child.reset();
  EXPECT_FALSE(platform::SharedSection::Open(name, error));  // its maker removed it
}

TEST(SetupSections, ASectionLeftByAnEarlierRunIsMadeAgain) {
  const std::string name = UniqueName();
  std::uint32_t error = 0;
  auto stale = platform::SharedSection::Create(name, 4096, platform::SharedSection::Existing::Refuse, error);
  ASSERT_TRUE(stale);
  std::strcpy(stale->data(), "install:900");
  TestDialog dialog;
  ASSERT_TRUE(dialog.CreateProgressMapping(StringToWString(name)));
  EXPECT_EQ(dialog.ReadChildProgress(), "");
  dialog.CloseProgressMapping();
}

TEST(SetupSections, TheParentsSectionGetsThePositionWithinItsOwnSize) {
  const std::string name = UniqueName();
  std::uint32_t error = 0;
  auto parent = platform::SharedSection::Create(name, 8, platform::SharedSection::Existing::Refuse, error);
  ASSERT_TRUE(parent);
  TestDialog dialog;
  EXPECT_FALSE(dialog.OpenParentMapping(StringToWString(UniqueName())));  // no such section
  ASSERT_TRUE(dialog.OpenParentMapping(StringToWString(name)));
  EXPECT_FALSE(dialog.OpenParentMapping(StringToWString(name)));  // one is held already
  dialog.WriteParentProgress("pos:5");
  EXPECT_STREQ(parent->data(), "pos:5");
  dialog.WriteParentProgress("pos:1000");  // one byte too long for 8 with its zero
  EXPECT_EQ(std::string(parent->data(), 8), std::string("pos:100\0", 8));
}

// The two failures of opening a parent's section have their own log lines: no section to open,
// and a section that opens but cannot be mapped (larger than any address space).
TEST_F(DialogTest, AParentsSectionThatOpensButCannotBeMappedIsLoggedAsSuch) {
  TestDialog& dialog = Make();
  const std::string missing = UniqueName();
  EXPECT_FALSE(dialog.OpenParentMapping(StringToWString(missing)));
  EXPECT_NE(Log().find("Create Shared Memory fail! ---1 2 "), std::string::npos) << Log();

  const std::string name = UniqueName();
  std::uint32_t error = 0;
  auto parent = platform::SharedSection::Create(name, 8, platform::SharedSection::Existing::Refuse, error);
  ASSERT_TRUE(parent);
  const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{1} << 60), 0);
  close(fd);
  EXPECT_FALSE(dialog.OpenParentMapping(StringToWString(name)));
  EXPECT_NE(Log().find("Create Shared Memory fail! ---2 8 "), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Create Shared Memory fail! ---1 8 "), std::string::npos);
  dialog.WriteParentProgress("pos:5");  // none is held: nothing is written
  EXPECT_STREQ(parent->data(), "");
}

}  // namespace
}  // namespace setuptest
