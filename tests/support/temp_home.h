// A private HOME with XDG folders and a system root for one test, so no test touches the real
// home, /opt or /var. The previous environment comes back when it goes out of scope.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path sysroot() const { return root_ / "sysroot"; }

 private:
  void Set(const char* name, const std::string& value);

  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// A shell script: "#!/bin/sh", then `body`, with the modes `perms`.
void WriteScript(const std::filesystem::path& path, const std::string& body,
                 std::filesystem::perms perms = std::filesystem::perms::owner_all);

}  // namespace testsupport
