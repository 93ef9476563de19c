#include "platform/private_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// A file made for the user goes only into a folder that nobody else may change, and only where
// no link, fifo or second name of another file was planted.
TEST(PrivateFiles, CreateOnlyInAFolderOfTheUsersOwn) {
  testsupport::TempHome home;
  const fs::path folder = home.root() / "downloads";
  fs::create_directories(folder);
  chmod(folder.c_str(), 0700);
  const fs::path victim = home.root() / "victim";
  testsupport::WriteFileBytes(victim, "keep");

  const struct {
    const char* attack;
    std::function<bool()> make;  // false: cannot be made here
    std::string name;
  } cases[] = {
      {"link at the name", [&] { fs::create_symlink(victim, folder / "a"); return true; }, "a"},
      {"second name of another file",
       [&] { return link(victim.c_str(), (folder / "b").c_str()) == 0; }, "b"},
      {"fifo at the name", [&] { return mkfifo((folder / "c").c_str(), 0600) == 0; }, "c"},
      {"a name that leaves the folder", [] { return true; }, "../victim"},
  };
  const int dir = platform::OpenPrivateFolder(folder.string());
  ASSERT_GE(dir, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attack);
    if (!c.make()) continue;
    EXPECT_LT(platform::CreatePrivateFile(dir, c.name, O_WRONLY | O_TRUNC), 0);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(victim), "keep");

  const mode_t old = umask(0);
  const int fd = platform::CreatePrivateFile(dir, "installer.exe", O_RDWR | O_EXCL);
  umask(old);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(fstat(fd, &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  close(fd);
  close(dir);

  // Folders others may write, or another user's, are refused.
  chmod(folder.c_str(), 0770);
  EXPECT_LT(platform::OpenPrivateFolder(folder.string()), 0);
  EXPECT_EQ(errno, EPERM);
  chmod(folder.c_str(), 0707);
  EXPECT_LT(platform::OpenPrivateFolder(folder.string()), 0);
  chmod(folder.c_str(), 0700);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_LT(platform::OpenPrivateFolder(folder.string()), 0);
  }
}

}  // namespace
