// A second local user for the tests that play an attacker's or a victim's part (root only):
// made with useradd for one test (a group of its own, no login shell, its home where the test
// says and not made) and removed with userdel when the test ends. It needs root, useradd,
// userdel and setpriv; without them made() is false and skipReason() says why, for GTEST_SKIP.
// A test's own code can run as that user in a second run of the same test (RunThisTest;
// IsSecondUserSide() tells that run apart). Beside it, a set-user-id root stand-in for pkexec
// that only that user may run, and a child subreaper that shows what outlived a test's child.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class SecondUser {
 public:
  explicit SecondUser(const std::filesystem::path& home = "/nonexistent");
  ~SecondUser();
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;

  bool made() const { return made_; }
  const std::string& skipReason() const { return skipReason_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // Runs the program (a path, then its arguments) as this user, with its group alone, and
  // waits up to `timeout`: its exit code, -1 when it could not start, WAIT_TIMEOUT's 258 when it
  // still ran (it is ended then); what it printed in `output` when one is given.
  int Run(const std::vector<std::string>& argv, std::string* output = nullptr,
          std::chrono::seconds timeout = std::chrono::seconds(20)) const;
  // Runs the current test again as this user, its environment and `env` ("NAME=value") added:
  // GoogleTest's exit code, 0 when that run passed.
  int RunThisTest(const std::vector<std::string>& env, std::string& output) const;

  // Lets every user pass through each folder from `path` up to "/" (adds the search bit for
  // others), so this user can reach what the test prepares below a private folder.
  static void OpenWay(const std::filesystem::path& path);

 private:
  bool added_ = false;  // useradd made it: userdel removes it
  bool made_ = false;
  std::string skipReason_;
  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// True in the run that SecondUser::RunThisTest started.
bool IsSecondUserSide();

// The set-user-id root stand-in for pkexec (tools/elevate-stand-in), in a private folder that
// only root and the user's group may enter; removed with this object.
class SetuidElevationHelper {
 public:
  explicit SetuidElevationHelper(const SecondUser& user);
  ~SetuidElevationHelper();
  SetuidElevationHelper(const SetuidElevationHelper&) = delete;
  SetuidElevationHelper& operator=(const SetuidElevationHelper&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Whether it really makes the user root (a nosuid mount, for one, keeps the user).
  bool MakesRoot() const;

 private:
  const SecondUser& user_;
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

// While it lives, the orphans of this process's descendants become its children, so a test
// sees what outlived the process it started. What is left at the end is killed.
class ScopedSubreaper {
 public:
  ScopedSubreaper();
  ~ScopedSubreaper();
  ScopedSubreaper(const ScopedSubreaper&) = delete;
  ScopedSubreaper& operator=(const ScopedSubreaper&) = delete;

  // Reaps ended children until none is left, for up to `timeout`: true when none is left.
  bool WaitUntilNoChildLeft(std::chrono::milliseconds timeout = std::chrono::seconds(30));
};

}  // namespace testsupport
