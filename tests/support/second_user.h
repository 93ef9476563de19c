// A second local user for the tests that need one (root only): made with useradd for one test
// and removed with userdel after. The test's own code runs as that user in a second run of the
// same test, started through setpriv (IsSecondUserSide() tells that run apart). Beside it, a
// set-user-id root stand-in for pkexec that only that user may run, and a child subreaper
// that shows what outlived the second user's side.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class SecondUser {
 public:
  SecondUser();  // nothing is made unless this process is root and the tools exist
  ~SecondUser();
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;

  bool ok() const { return uid_ != 0; }
  const std::string& whyNot() const { return whyNot_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // Runs `program` with `args` as this user (no supplementary groups) and waits up to
  // `timeout`: its exit code (WAIT_TIMEOUT's 258 when it still ran, and it is killed), what it
  // printed in `output`.
  int Run(const std::string& program, const std::vector<std::string>& args, std::string& output,
          std::chrono::seconds timeout = std::chrono::seconds(60)) const;
  // Runs the current test again as this user, its environment and `env` ("NAME=value") added:
  // GoogleTest's exit code, 0 when that run passed.
  int RunThisTest(const std::vector<std::string>& env, std::string& output) const;

 private:
  std::string name_;
  std::string whyNot_;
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
