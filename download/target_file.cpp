/*
 * Create and OpenExisting both go through Open, which checks the folder, opens the name relative
 * to that folder's descriptor, checks the opened file and only then stores it in fd_. Reading,
 * writing and sizing use fd_ alone and report failure while it is -1. Reads and writes pass their
 * own offsets, so none depends on a shared file position.
 */
#include "download/target_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// The folder of `path` (opened without following a final link) when the user owns it and no
// group or other user may write it; else -1 with errno set.
int OpenOwnFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  // Tested on the open descriptor, so the folder checked is the very one openat uses later, even
  // if its path is renamed in between.
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    close(fd);
    // Set after close, which could overwrite errno.
    errno = EACCES;
    return -1;
  }
  return fd;
}

}  // namespace

TargetFile::~TargetFile() { Close(); }

TargetFile::TargetFile(TargetFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

TargetFile& TargetFile::operator=(TargetFile&& other) noexcept {
  if (this != &other) {
    Close();
    // The source is left at -1, so its destructor cannot close the descriptor taken over here.
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
  }
  return *this;
}

void TargetFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool TargetFile::Create(const std::string& path) { return Open(path, Mode::Create); }

bool TargetFile::OpenExisting(const std::string& path) { return Open(path, Mode::Existing); }

bool TargetFile::Open(const std::string& path, Mode mode) {
  Close();
  const std::size_t slash = path.rfind('/');
  // "a/b" gives folder "a" and name "b", "b" gives ".", and "/b" gives "/". "a/" leaves an empty
  // name, refused below.
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    error_ = EINVAL;
    return false;
  }
  const int dir = OpenOwnFolder(folder);
  if (dir < 0) {
    error_ = errno;
    return false;
  }
  // O_NONBLOCK keeps a fifo planted under the name from holding the open; it is refused below.
  const int flags = mode == Mode::Create ? O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK
                                         : O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd;
  do {
    fd = openat(dir, name.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  // Saved before close(dir), which may change errno.
  error_ = fd < 0 ? errno : 0;
  close(dir);
  if (fd < 0) return false;
  struct stat info {};
  // These checks come before any emptying, hence no O_TRUNC in the flags: a refused file keeps its
  // contents.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      info.st_nlink != 1) {
    close(fd);
    error_ = EACCES;
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (mode == Mode::Create) {
    // An earlier file of ours under the name: emptied and made private, as a new one is.
    if ((info.st_mode & 07777) != 0600) fchmod(fd, 0600);
    if (info.st_size != 0 && ftruncate(fd, 0) != 0) {
      error_ = errno;
      close(fd);
      return false;
    }
  }
  fd_ = fd;
  return true;
}

std::size_t TargetFile::WriteAt(const void* data, std::size_t length, std::int64_t offset) const {
  std::size_t done = 0;
  const auto* bytes = static_cast<const char*>(data);
  // With 10 bytes for offset 100, a first write of 4 leaves 6 to go to offset 104. A result below
  // `length` is the only sign of failure.
  while (fd_ >= 0 && done < length) {
    const ssize_t put =
        pwrite(fd_, bytes + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

bool TargetFile::ReadAll(std::string& text, std::size_t limit) const {
  const std::int64_t size = Size();
  if (size < 0 || static_cast<std::uint64_t>(size) > limit) return false;
  text.assign(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = pread(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file shrank after Size() was taken; succeeding would leave '\0' padding at
    // the end of `text`.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::int64_t TargetFile::Size() const {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return -1;
  return info.st_size;
}

bool TargetFile::Truncate() const { return fd_ >= 0 && ftruncate(fd_, 0) == 0; }

// The copy shares the file's offset and status flags, but closing either descriptor leaves the
// other open.
int TargetFile::Duplicate() const { return fd_ >= 0 ? fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1; }
