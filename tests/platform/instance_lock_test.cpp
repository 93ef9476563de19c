// The one-setup-per-user lock: one holder at a time, let go with its holder, in a folder only
// the user can write, through no link.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using platform::InstanceLock;

TEST(InstanceLock, OneHolderAtATime) {
  testsupport::TempHome home;
  const std::string path = platform::SetupLockPath();
  EXPECT_EQ(path, (home.root() / "run/pelmor-setup.lock").string());
  // The optional lets the test release the first holder in the middle, through reset().
  std::optional<InstanceLock> first(std::in_place, path);
  EXPECT_EQ(first->state(), InstanceLock::State::Held);
  // A second lock must be refused even within one process. POSIX record locks, which belong to the
  // process, would let it through.
  EXPECT_EQ(InstanceLock(path).state(), InstanceLock::State::Busy);
  first.reset();
  EXPECT_EQ(InstanceLock(path).state(), InstanceLock::State::Held);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(InstanceLock("").state(), InstanceLock::State::Unavailable);
}

TEST(InstanceLock, ARuntimeFolderOthersMayWriteIsNotUsed) {
  testsupport::TempHome home;
  const fs::path shared = home.root() / "shared";
  fs::create_directories(shared);
  // Set explicitly because the umask takes bits away from the mode a new folder is created with.
  chmod(shared.c_str(), 0777);
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", shared.c_str());
  EXPECT_EQ(platform::SetupLockPath(), (home.home() / ".config/pelmor-setup/pelmor-setup.lock").string());
  struct stat st {};
  // Once the path has been asked for, the fallback folder must exist and be open to its owner
  // alone.
  ASSERT_EQ(stat((home.home() / ".config/pelmor-setup").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Nor a runtime folder that is a link.
  const fs::path link = home.root() / "run-link";
  // The target is the very folder the first test accepts, so only the link itself can be the
  // reason for the fallback.
  fs::create_directory_symlink(home.root() / "run", link);
  runtime.Set(link.c_str());
  EXPECT_EQ(platform::SetupLockPath(), (home.home() / ".config/pelmor-setup/pelmor-setup.lock").string());
}

TEST(InstanceLock, APlantedLinkIsNotFollowed) {
  testsupport::TempHome home;
  const fs::path target = home.root() / "victim";
  testsupport::WriteFileBytes(target, "keep");
  const std::string path = platform::SetupLockPath();
  // The link takes the place of the lock file before the lock is first opened.
  fs::create_symlink(target, path);
  EXPECT_EQ(InstanceLock(path).state(), InstanceLock::State::Unavailable);
  // The target must be neither emptied nor written to, so its content is compared as well as the
  // state.
  EXPECT_EQ(testsupport::ReadFileBytes(target), "keep");
}

}  // namespace
