// Named shared sections: what the creator makes (exclusive, 0600, zero bytes, gone when it
// closes), what an opener sees, and a name that is taken: by an earlier run of this user
// (replaced on request) or by another user (never touched).
#include "platform/shared_section.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "platform/win_error.h"

namespace {

using platform::SharedSection;

std::string UniqueName() {
  static std::atomic<int> next{0};
  return "pelmor-section-test-" + std::to_string(getpid()) + "-" + std::to_string(next++);
}

// A section made directly, as another run (or another user) would leave it.
void LeaveSection(const std::string& name, const std::string& text, uid_t owner) {
  const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  ASSERT_EQ(pwrite(fd, text.c_str(), text.size() + 1, 0), static_cast<ssize_t>(text.size() + 1));
  if (owner != geteuid()) {
    ASSERT_EQ(fchown(fd, owner, owner), 0);
  }
  close(fd);
}

bool Exists(const std::string& name) {
  const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// Opening and mapping fail apart: a section far larger than any address space opens and
// cannot be mapped.
TEST(SharedSectionTest, OpeningAndMappingAreTwoSteps) {
  const std::string name = UniqueName();
  std::uint32_t error = 1;
  auto made = SharedSection::Create(name, 4096, SharedSection::Existing::Refuse, error);
  ASSERT_TRUE(made) << error;
  made->data()[0] = 'p';
  auto opened = SharedSection::OpenUnmapped(name, error);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(opened->data(), nullptr);
  EXPECT_EQ(opened->size(), 4096u);
  ASSERT_TRUE(opened->Map(error));
  EXPECT_EQ(error, ERROR_SUCCESS);
  EXPECT_EQ(opened->data()[0], 'p');
  EXPECT_TRUE(opened->Map(error));  // mapped already
  opened.reset();

  const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{1} << 60), 0);
  close(fd);
  opened = SharedSection::OpenUnmapped(name, error);
  ASSERT_TRUE(opened) << error;
  EXPECT_FALSE(opened->Map(error));
  EXPECT_EQ(error, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(opened->data(), nullptr);
  error = 0;
  EXPECT_FALSE(SharedSection::Open(name, error));
  EXPECT_EQ(error, ERROR_NOT_ENOUGH_MEMORY);
}

TEST(SharedSectionTest, CreatorMakesAPrivateZeroedSectionThatGoesWithIt) {
  const std::string name = UniqueName();
  const mode_t umaskBefore = umask(0);  // a permissive umask adds nothing to the mode
  std::uint32_t error = 1;
  auto section = SharedSection::Create(name, 4096, SharedSection::Existing::Refuse, error);
  umask(umaskBefore);
  ASSERT_TRUE(section) << error;
  EXPECT_EQ(error, ERROR_SUCCESS);
  EXPECT_TRUE(section->created());
  ASSERT_EQ(section->size(), 4096u);
  for (std::size_t i = 0; i < section->size(); ++i) ASSERT_EQ(section->data()[i], 0) << i;
  struct stat info {};
  const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &info), 0);
  close(fd);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, geteuid());

  // An opener shares the bytes both ways; closing it leaves the name.
  auto opened = SharedSection::Open(name, error);
  ASSERT_TRUE(opened) << error;
  EXPECT_FALSE(opened->created());
  EXPECT_EQ(opened->size(), 4096u);
  std::strcpy(opened->data(), "install:532");
  EXPECT_STREQ(section->data(), "install:532");
  opened.reset();
  EXPECT_TRUE(Exists(name));

  // A second create of the same name fails while the first holds it.
  EXPECT_FALSE(SharedSection::Create(name, 4096, SharedSection::Existing::Refuse, error));
  EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
  section.reset();
  EXPECT_FALSE(Exists(name));
  EXPECT_FALSE(SharedSection::Open(name, error));
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

TEST(SharedSectionTest, AStaleSectionOfThisUserIsReplacedOnlyWhenAskedFor) {
  const std::string name = UniqueName();
  LeaveSection(name, "install:900", geteuid());
  std::uint32_t error = 0;
  EXPECT_FALSE(SharedSection::Create(name, 4096, SharedSection::Existing::Refuse, error));
  EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
  auto section = SharedSection::Create(name, 4096, SharedSection::Existing::ReplaceStale, error);
  ASSERT_TRUE(section) << error;
  EXPECT_EQ(section->data()[0], 0);  // a new section: nothing of the stale text is left
  section.reset();
  EXPECT_FALSE(Exists(name));
}

TEST(SharedSectionTest, ASectionOfAnotherUserIsNeverTouched) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can leave a section of another user";
  const std::string name = UniqueName();
  LeaveSection(name, "install:900", 65534);
  std::uint32_t error = 0;
  EXPECT_FALSE(SharedSection::Create(name, 4096, SharedSection::Existing::ReplaceStale, error));
  EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
  // Still there, still the other user's, with its text.
  const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(fstat(fd, &info), 0);
  char text[16] = {};
  EXPECT_GT(pread(fd, text, sizeof text - 1, 0), 0);
  close(fd);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_STREQ(text, "install:900");
  shm_unlink(("/" + name).c_str());
}

// Anyone may put something else under the name in the shared-memory folder: a fifo there, of
// this user or another, makes the create fail at once rather than wait for a writer.
TEST(SharedSectionTest, AFifoUnderTheNameIsNoSectionAndHoldsNothingUp) {
  for (const uid_t owner : {geteuid(), static_cast<uid_t>(65534)}) {
    if (owner != geteuid() && geteuid() != 0) continue;  // only root can leave another user's
    const std::string name = UniqueName();
    const std::string path = "/dev/shm/" + name;
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    if (owner != geteuid()) {
      ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    }
    std::uint32_t error = 0;
    std::promise<bool> made;
    std::thread create([&] {
      made.set_value(SharedSection::Create(name, 4096, SharedSection::Existing::ReplaceStale, error) != nullptr);
    });
    std::future<bool> result = made.get_future();
    const bool returned = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) {
      // A reader waits on the fifo: a writer lets it go, so the test can end.
      const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
    create.join();
    EXPECT_TRUE(returned) << owner;
    EXPECT_FALSE(result.get()) << owner;
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS) << owner;
    unlink(path.c_str());
  }
}

// A link that anyone put at the name is neither followed nor removed, and the create reports
// its own error (the name is taken), not one of the look at what holds the name.
TEST(SharedSectionTest, ALinkAtTheNameIsNotFollowedAndGivesTheCreatesError) {
  const std::string name = UniqueName();
  const std::string path = "/dev/shm/" + name;
  const std::string target = "/dev/shm/" + name + "-target";
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  std::uint32_t error = 0;
  EXPECT_FALSE(SharedSection::Create(name, 4096, SharedSection::Existing::ReplaceStale, error));
  EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_NE(lstat(target.c_str(), &info), 0);  // nothing made through it
  unlink(path.c_str());
}

TEST(SharedSectionTest, NamesAndSizesThatAreRefused) {
  std::uint32_t error = 0;
  for (const std::string& name :
       {std::string(), std::string("a/b"), std::string("."), std::string(".."), std::string(251, 'x'),
        std::string("a\0b", 3)}) {
    EXPECT_FALSE(SharedSection::Create(name, 4096, SharedSection::Existing::Refuse, error)) << name;
    EXPECT_EQ(error, ERROR_INVALID_NAME) << name;
    EXPECT_FALSE(SharedSection::Open(name, error)) << name;
    EXPECT_EQ(error, ERROR_INVALID_NAME) << name;
  }
  EXPECT_FALSE(SharedSection::Create(UniqueName(), 0, SharedSection::Existing::Refuse, error));
  EXPECT_EQ(error, ERROR_INVALID_PARAMETER);

  // An opener maps what is there: an empty section has nothing to map.
  const std::string empty = UniqueName();
  const int fd = shm_open(("/" + empty).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_FALSE(SharedSection::Open(empty, error));
  EXPECT_EQ(error, ERROR_INVALID_DATA);
  shm_unlink(("/" + empty).c_str());
}

}  // namespace
