/*
 * Creates folders and files through descriptors and exclusive opens, and reports failures as errno
 * values. OpenFolderBelow walks down one component at a time, each opened relative to the one
 * before. NewFile and AtomicFile both follow Create, Write, then Close or Commit; they keep the
 * first error in error_, and the final step removes the file if one is set. AtomicFile writes
 * under a temporary name that only a successful Commit turns into the real one.
 */
#include "archive/file_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/known_folders.h"

namespace archivefs {
namespace {

// The mode matters only when flags hold O_CREAT. O_CLOEXEC keeps the descriptor out of programs
// started by exec.
int OpenRetry(int folderFd, const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::openat(folderFd, path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Twelve characters no other process can predict.
std::string RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[12];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string suffix;
  // The minus one leaves out the string's closing NUL, so there are 62 letters: byte 65 gives
  // index 3, "d".
  for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // release empties the other object, so the descriptor has one owner and is closed once.
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

UniqueFd OpenFolderBelow(int root, const std::vector<std::string>& components, std::size_t count) {
  // Reopening "." gives a descriptor of our own, so root stays open for the caller; a count of 0
  // returns this folder itself.
  UniqueFd current(OpenRetry(root, ".", O_RDONLY | O_DIRECTORY, 0));
  for (std::size_t i = 0; current && i < count && i < components.size(); ++i) {
    const char* name = components[i].c_str();
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
    int next = OpenRetry(current.get(), name, flags, 0);
    // EEXIST means another process made the name in between. The second open uses the same flags,
    // so a link put there still fails.
    if (next < 0 && errno == ENOENT && (::mkdirat(current.get(), name, 0755) == 0 || errno == EEXIST))
      next = OpenRetry(current.get(), name, flags, 0);
    // Assigning to current closes the parent folder, which may change errno, so the open's error
    // is saved and put back for the caller.
    const int error = errno;
    current = UniqueFd(next);
    errno = error;
  }
  return current;
}

int WriteAll(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t done = ::write(fd, at, size);
    // A signal before any byte moved is no error. A short write goes on from where it stopped: 4
    // of 10 bytes done leaves 6.
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) return ENOSPC;
    at += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

std::string MakePrivateTempFolder(const std::string& prefix) {
  const std::string temp = platform::KnownFolderPath(platform::KnownFolder::Temp);
  if (temp.empty()) return {};
  std::string pattern = temp + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

NewFile::~NewFile() {
  // An unclosed file follows Close's rule: it is kept if no write failed, otherwise removed.
  if (fd_ >= 0) Close();
}

int NewFile::Create(const std::string& path) {
  if (fd_ >= 0) Close();
  fd_ = OpenRetry(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd_ < 0) return errno;
  // The path is stored only after the open succeeded, so a file that already existed is never
  // taken for ours and removed.
  path_ = path;
  error_ = 0;
  return 0;
}

int NewFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return EBADF;
  // After a failure nothing more is written, and each later call returns that first error.
  if (error_ == 0) error_ = WriteAll(fd_, data, size);
  return error_;
}

int NewFile::Close() {
  if (fd_ < 0) return EBADF;
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ != 0) Discard();
  return error_;
}

void NewFile::Discard() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

int WriteNewFile(const std::string& path, const void* data, std::size_t size) {
  NewFile file;
  if (const int error = file.Create(path)) return error;
  // The result can be ignored here because Close returns the same stored error.
  file.Write(data, size);
  return file.Close();
}

AtomicFile::~AtomicFile() { Discard(); }

int AtomicFile::Create(int folderFd, const std::string& name, mode_t mode) {
  Discard();
  // The explicit length of 2 keeps the NUL in the search set; a plain literal would end before it.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return EINVAL;
  // Only a name already taken earns another try with a new suffix. The longest temporary name is 1
  // + 200 + 1 + 12 = 214 bytes.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Hidden and cut to fit a name's limit of 255 bytes with its suffix.
    const std::string temp = std::string(".").append(name, 0, 200).append(".").append(RandomSuffix());
    fd_ = OpenRetry(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd_ >= 0) {
      folderFd_ = folderFd;
      name_ = name;
      tempName_ = temp;
      error_ = 0;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int AtomicFile::CreateAt(const std::string& path, mode_t mode) {
  Discard();
  const std::size_t slash = path.find_last_of('/');
  // "f" gives "." and "f", "/f" gives "/" and "f", and "d/" leaves an empty name, which Create
  // refuses with EINVAL.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int folderFd = OpenRetry(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (folderFd < 0) return errno;
  if (const int error = Create(folderFd, name, mode)) {
    ::close(folderFd);
    return error;
  }
  // Set only after Create, which starts with Discard and would otherwise close this folder before
  // using it.
  ownFolderFd_ = folderFd;
  return 0;
}

int AtomicFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return EBADF;
  if (error_ == 0) error_ = WriteAll(fd_, data, size);
  return error_;
}

int AtomicFile::Seek(off_t offset) {
  if (fd_ < 0) return EBADF;
  if (error_ == 0 && ::lseek(fd_, offset, SEEK_SET) < 0) error_ = errno;
  return error_;
}

int AtomicFile::SetLength(off_t length) {
  if (fd_ < 0) return EBADF;
  if (error_ == 0 && ::ftruncate(fd_, length) != 0) error_ = errno;
  return error_;
}

int AtomicFile::Commit() {
  if (fd_ < 0) return EBADF;
  // The file is closed before the rename, so an error that only shows at close still keeps the old
  // file in place.
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && ::renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) != 0)
    error_ = errno;
  const int error = error_;
  // The temporary name no longer exists after the rename; clearing it keeps Discard from unlinking
  // that name.
  if (error == 0) tempName_.clear();
  Discard();
  return error;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // The unlink needs folderFd_, which may be the same descriptor as ownFolderFd_, so it comes
  // before that one is closed.
  if (!tempName_.empty() && folderFd_ >= 0) ::unlinkat(folderFd_, tempName_.c_str(), 0);
  tempName_.clear();
  if (ownFolderFd_ >= 0) ::close(ownFolderFd_);
  ownFolderFd_ = folderFd_ = -1;
}

}  // namespace archivefs
