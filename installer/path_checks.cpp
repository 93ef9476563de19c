#include "installer/path_checks.h"

#include <sys/stat.h>

#include "platform/file_stream.h"

namespace {

bool StatMode(const std::u16string& path, mode_t& mode) {
  struct stat st {};
  if (path.empty() || stat(platform::NativePath(path).c_str(), &st) != 0) return false;
  mode = st.st_mode;
  return true;
}

}  // namespace

bool IsFolderPath(const std::u16string& path) {
  mode_t mode = 0;
  return StatMode(path, mode) && S_ISDIR(mode);
}

bool IsFilePath(const std::u16string& path) {
  mode_t mode = 0;
  return StatMode(path, mode) && S_ISREG(mode);
}
