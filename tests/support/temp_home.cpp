#include "tests/support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

#include "platform/registry_store.h"

namespace testsupport {

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelmor-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(sysroot());
  // The machine's temporary folder as the system has it, where root's private one is made.
  std::filesystem::create_directories(sysroot() / "var/tmp");
  std::filesystem::permissions(sysroot() / "var/tmp", std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  std::filesystem::create_directories(root_ / "run");
  std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
  Set("HOME", home().string());
  Set("XDG_CONFIG_HOME", (home() / ".config").string());
  Set("XDG_DATA_HOME", (home() / ".local/share").string());
  Set("XDG_CACHE_HOME", (home() / ".cache").string());
  Set("XDG_RUNTIME_DIR", (root_ / "run").string());
  Set("XDG_DOCUMENTS_DIR", "");
  Set("XDG_DESKTOP_DIR", "");
  Set("XDG_DOWNLOAD_DIR", "");
  Set("PELMOR_SYSROOT", sysroot().string());
  // The system root is this user's, not root's, when the tests do not run as root.
  platform::reg::SetMachineHiveOwner(geteuid());
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  // The error code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void TempHome::Set(const char* name, const std::string& value) {
  // Only the first state is kept; a second Set of the same name would otherwise save the test's
  // own value. An empty optional means the variable did not exist.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name);
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value.empty()) unsetenv(name);
  else setenv(name, value.c_str(), 1);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteScript(const std::filesystem::path& path, const std::string& body,
                 std::filesystem::perms perms) {
  WriteFileBytes(path, "#!/bin/sh\n" + body);
  // The modes come after the writing, so a script may be given modes without write permission.
  std::filesystem::permissions(path, perms);
}

}  // namespace testsupport
