// Starts through the elevation helper hand it the elevated runner: the built setup, since the
// test executables have no runner mode of their own.
#pragma once

#include <filesystem>
#include <string>

#include "platform/elevated_start.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

namespace testsupport {

inline void UseBuiltRunner() { platform::SetElevatedRunner(PELMOR_BINARY_DIR "/installer/pelmor-setup"); }

// An elevation helper stand-in that accepts: written into `folder` as "elevate", it runs what
// it is handed (the built runner); named by PELMOR_ELEVATE while the object lives.
class AcceptingElevation {
 public:
  explicit AcceptingElevation(const std::filesystem::path& folder)
      : elevate_("PELMOR_ELEVATE", Write(folder).c_str()) {
    UseBuiltRunner();
  }

 private:
  static std::string Write(const std::filesystem::path& folder) {
    const std::filesystem::path helper = folder / "elevate";
    WriteScript(helper, "exec \"$@\"\n", std::filesystem::perms(0755));
    return helper.string();
  }

  ScopedEnv elevate_;
};

}  // namespace testsupport
