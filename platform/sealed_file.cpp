/*
 * Turns a file on disk into bytes that can no longer change. A caller opens the file, copies it
 * into a memory file that is then sealed, and can later test any descriptor for the full set of
 * seals. Failures come back as Win32 codes, with half-made descriptors closed first. The
 * descriptor sweep stands apart and serves a child about to exec.
 */
#include "platform/sealed_file.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_stream.h"
#include "platform/win_error.h"

namespace platform {
namespace {

constexpr unsigned kAllSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;

}  // namespace

std::uint32_t CopyBytes(int from, int to) {
  char buffer[1 << 16];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(from, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ERROR_READ_FAULT;
    if (got == 0) return ERROR_SUCCESS;
    if (!WriteAll(to, buffer, static_cast<std::size_t>(got))) return ERROR_WRITE_FAULT;
    // Advances by what was read, not the buffer size, since pread may return less before the end.
    offset += got;
  }
}

int OpenFileToProve(const std::string& path, std::uint32_t& error) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = Win32FromErrno(errno);
    return -1;
  }
  struct stat info {};
  // Checks the open descriptor rather than the path, so a file swapped in afterwards cannot alter
  // the answer.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = ERROR_ACCESS_DENIED;
    return -1;
  }
  error = ERROR_SUCCESS;
  return fd;
}

int SealedCopy(int source, std::uint32_t& error) {
  const int copy = ::memfd_create("pelmor-proved", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (copy < 0) {
    error = Win32FromErrno(errno);
    return -1;
  }
  error = CopyBytes(source, copy);
  if (error != ERROR_SUCCESS) {
    ::close(copy);
    return -1;
  }
  // Sealing must follow the copy, because a write seal would make the copy's own writes fail.
  if (::fcntl(copy, F_ADD_SEALS, kAllSeals) != 0) {
    error = ERROR_NOT_SUPPORTED;
    ::close(copy);
    return -1;
  }
  error = ERROR_SUCCESS;
  return copy;
}

bool IsSealed(int fd) {
  const int seals = ::fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (static_cast<unsigned>(seals) & kAllSeals) == kAllSeals;
}

void CloseOnExecFrom3(int keep) {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    // Kernels before 5.11: flag them one by one, up to the descriptor limit.
    rlimit limit{};
    const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? limit.rlim_cur
                           : 65536;
    for (rlim_t fd = 3; fd < top; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  }
  // Comes last because the sweep above flagged `keep` too.
  if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
}

}  // namespace platform
