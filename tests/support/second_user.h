// Another local user for the tests that play an attacker's or a victim's part: made with
// useradd for one test (a group of its own, no login shell, its home where the test says and
// not made) and removed with userdel when the test ends. It needs root, useradd, userdel and
// setpriv; without them made() is false and skipReason() says why, for GTEST_SKIP.
#pragma once

#include <sys/types.h>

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
  // waits for it: its exit code, -1 when it could not start or was still running after 20 s
  // (it is killed then).
  int Run(const std::vector<std::string>& argv) const;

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

}  // namespace testsupport
