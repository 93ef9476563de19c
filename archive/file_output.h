// Writing files where another process may race us: new folders of our own in the private
// temporary folder, files created there that cannot already exist, and files put in place by
// rename so a reader never sees half a file and a link at the final name is replaced, never
// followed. Every call here runs on the caller's thread and blocks until the bytes are written.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace archivefs {

// An open descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

// The folder `components` (their first `count`) below the open folder `root`, each one made
// when missing (0755 less the umask) and opened with O_NOFOLLOW, so a link or a file anywhere on
// the way fails (ELOOP, ENOTDIR) instead of leading elsewhere. Closed on failure, errno set.
UniqueFd OpenFolderBelow(int root, const std::vector<std::string>& components, std::size_t count);

// Writes every byte: 0, or the error number. A write that moves fewer bytes than asked and no
// error (a full disk) gives ENOSPC.
int WriteAll(int fd, const void* data, std::size_t size);

// A new folder "<private temp>/<prefix>XXXXXX" made by mkdtemp (0700, a name nobody could have
// chosen first). Empty when there is no private temporary folder or the folder cannot be made.
std::string MakePrivateTempFolder(const std::string& prefix);

// A file that must not exist yet, opened O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600. Use it only inside
// a folder of our own (MakePrivateTempFolder). The destructor closes it; a file that was not
// closed with a result of 0 is removed.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // 0, or the error number of the open.
  int Create(const std::string& path);
  // 0, or the error number (see WriteAll).
  int Write(const void* data, std::size_t size);
  // 0 when every byte reached the file, else the error number; the file is then removed.
  int Close();

 private:
  void Discard();

  int fd_ = -1;
  int error_ = 0;
  std::string path_;
};

// Creates the file with every byte of data (NewFile): 0, or the error number (nothing is left).
int WriteNewFile(const std::string& path, const void* data, std::size_t size);

// A file written under a hidden temporary name in its folder and renamed to its own name by
// Commit. Whatever stood under that name before (a file or a link) is replaced, never followed or
// written through. Dropped without Commit, the temporary file is removed.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // The file `name` (one path element) in the open folder `folderFd`, which must stay open until
  // Commit. `mode` is the permission before the umask. 0, or the error number.
  int Create(int folderFd, const std::string& name, mode_t mode);
  // Opens the folder of `path` (following links there, as the caller named it) and creates
  // the file for its last element. 0, or the error number.
  int CreateAt(const std::string& path, mode_t mode);
  int fd() const { return fd_; }
  // 0, or the error number (see WriteAll); the first failure sticks.
  int Write(const void* data, std::size_t size);
  // Moves the write position (a gap stays a hole) or sets the length; 0, or the error number,
  // which sticks as a failed write does.
  int Seek(off_t offset);
  int SetLength(off_t length);
  // Closes and renames into place: 0, or the error number (the temporary file is removed).
  int Commit();

 private:
  void Discard();

  int folderFd_ = -1;
  int ownFolderFd_ = -1;  // the folder CreateAt opened
  int fd_ = -1;
  int error_ = 0;
  std::string name_, tempName_;
};

}  // namespace archivefs
