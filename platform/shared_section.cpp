#include "platform/shared_section.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win_error.h"

namespace platform {
namespace {

bool IsSectionName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxSectionName && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && name != "." && name != "..";
}

// "/" and the name, appended rather than concatenated: GCC 12 warns falsely (-Wrestrict) on
// a literal + string in optimised builds.
std::string SectionPath(std::string_view name) {
  std::string path = "/";
  path += name;
  return path;
}

int OpenSection(const std::string& path, int flags, mode_t mode) {
  int fd;
  do fd = shm_open(path.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether the section at `path` belongs to this process's user. A section of another user
// that only its owner may open counts as not ours, and so does anything that is no section:
// anyone may leave a fifo under the name, which is opened without waiting for its writer.
bool IsOwnSection(const std::string& path) {
  const int fd = OpenSection(path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return false;
  struct stat info {};
  const bool own = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
  close(fd);
  return own;
}

char* MapView(int fd, std::size_t size, std::uint32_t& error) {
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    error = Win32FromErrno(errno);
    return nullptr;
  }
  return static_cast<char*>(view);
}

}  // namespace

std::unique_ptr<SharedSection> SharedSection::Create(std::string_view name, std::size_t size,
                                                     Existing existing, std::uint32_t& error) {
  if (!IsSectionName(name) || size == 0) {
    error = !IsSectionName(name) ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  const std::string path = SectionPath(name);
  int fd = OpenSection(path, O_RDWR | O_CREAT | O_EXCL, 0600);
  // The error is the failed create's: the look at what holds the name sets errno of its own.
  int failure = fd < 0 ? errno : 0;
  if (fd < 0 && failure == EEXIST && existing == Existing::ReplaceStale && IsOwnSection(path)) {
    // Only the owner may remove a name in the sticky shared-memory folder, so a section of
    // another user that took the name meanwhile makes the second create fail, never ours.
    shm_unlink(path.c_str());
    fd = OpenSection(path, O_RDWR | O_CREAT | O_EXCL, 0600);
    failure = fd < 0 ? errno : 0;
  }
  if (fd < 0) {
    error = failure == EEXIST ? ERROR_ALREADY_EXISTS : Win32FromErrno(failure);
    return nullptr;
  }
  // The umask may have taken bits away, never added any; the mode is set whole all the same.
  if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    error = Win32FromErrno(errno);
    shm_unlink(path.c_str());
    close(fd);
    return nullptr;
  }
  char* view = MapView(fd, size, error);  // a new object reads as zero bytes
  if (!view) {
    shm_unlink(path.c_str());
    close(fd);
    return nullptr;
  }
  error = ERROR_SUCCESS;
  return std::unique_ptr<SharedSection>(new SharedSection(path, fd, view, size, true));
}

std::unique_ptr<SharedSection> SharedSection::Open(std::string_view name, std::uint32_t& error) {
  std::unique_ptr<SharedSection> section = OpenUnmapped(name, error);
  if (section && !section->Map(error)) section.reset();
  return section;
}

std::unique_ptr<SharedSection> SharedSection::OpenUnmapped(std::string_view name, std::uint32_t& error) {
  if (!IsSectionName(name)) {
    error = ERROR_INVALID_NAME;
    return nullptr;
  }
  const std::string path = SectionPath(name);
  const int fd = OpenSection(path, O_RDWR, 0);
  if (fd < 0) {
    error = Win32FromErrno(errno);
    return nullptr;
  }
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  if (!known || info.st_size <= 0) {
    error = known ? ERROR_INVALID_DATA : Win32FromErrno(errno);
    close(fd);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  error = ERROR_SUCCESS;
  return std::unique_ptr<SharedSection>(new SharedSection(path, fd, nullptr, size, false));
}

bool SharedSection::Map(std::uint32_t& error) {
  if (!view_) view_ = MapView(fd_, size_, error);
  if (view_) error = ERROR_SUCCESS;
  return view_ != nullptr;
}

SharedSection::~SharedSection() {
  if (view_) munmap(view_, size_);
  if (fd_ >= 0) close(fd_);
  if (created_) shm_unlink(path_.c_str());
}

}  // namespace platform
