// A file the engine writes for the user (the download target, the manifest copy): made only in
// a folder that belongs to the user and that no group or other user may write, never through a
// link, with mode 0600. From then on the descriptor is the file: writes, verification and the
// caller's launch all go through it, so a name swapped later changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TargetFile {
 public:
  TargetFile() = default;
  ~TargetFile();
  TargetFile(TargetFile&& other) noexcept;
  TargetFile& operator=(TargetFile&& other) noexcept;
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Opens `path` for reading and writing and empties it, creating it when missing. False (and
  // nothing changed on disk) when the folder fails the rule above, or the name is a link,
  // not a plain file, not the user's own or has other names (hard links). Error() tells why.
  bool Create(const std::string& path);
  // Opens an existing file for reading under the same rules; false when there is none.
  bool OpenExisting(const std::string& path);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // An errno value for the last failed Create or OpenExisting.
  int Error() const { return error_; }

  // Writes every byte at `offset`, retrying short writes; the number written.
  std::size_t WriteAt(const void* data, std::size_t length, std::int64_t offset) const;
  // The whole file into `text`; false when a read fails or the file is longer than `limit`.
  bool ReadAll(std::string& text, std::size_t limit) const;
  // The file's size, or -1.
  std::int64_t Size() const;
  // Empties the file (for a repeated manifest fetch).
  bool Truncate() const;
  // A new descriptor of the same open file (close-on-exec), owned by the caller; -1 when none.
  int Duplicate() const;

 private:
  enum class Mode { Create, Existing };
  bool Open(const std::string& path, Mode mode);

  int fd_ = -1;
  int error_ = 0;
};
