/*
 * Runs the certificate script through the shell, with its output going to a log that becomes the
 * error text on failure.
 */
#include "tests/support/test_ca.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/temp_home.h"

namespace testsupport {

bool TestCa::MakeWith(const std::string& script, const std::filesystem::path& folder,
                      std::string* error) {
  folder_ = folder;
  // The shell opens the log before the script starts, so the folder must already exist.
  std::filesystem::create_directories(folder);
  const std::string log = (folder / "openssl.log").string();
  const std::string command = "'" + script + "' '" + folder.string() + "' >'" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  if (status != 0) {
    if (error) *error = ReadFileBytes(log);
    return false;
  }
  return true;
}

}  // namespace testsupport
