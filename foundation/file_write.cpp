#include "foundation/file_write.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file_stream.h"

bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode) {
  if (path.empty() || path.back() == '/') return false;
  // A short name in the same folder, so it fits wherever the target's own name does.
  std::string temp = path.substr(0, path.rfind('/') + 1) + ".new-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // O_EXCL, 0600
  if (fd < 0) return false;
  bool written = ::fchmod(fd, mode) == 0 && platform::WriteAll(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0) written = false;
  if (written && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}
