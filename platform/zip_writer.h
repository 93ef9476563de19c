// The ZIP archive writer: a ZIP file of deflated entries, optionally with the traditional PKWARE
// password encryption. Entry names are stored as UTF-8 (and flagged so); entries carry the
// source's modification time and Unix mode bits for regular files.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class ZipWriter {
 public:
  // Creates the file, or empties an existing one, mode 0600 and never through a symbolic link
  // in its last place. An empty password means no encryption. Null when it cannot be made.
  static std::unique_ptr<ZipWriter> Create(const std::u16string& path, const std::string& password);

  // Closes the archive when Close was not called; a failure then only loses the archive.
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Stores the file's content under `name`; false (and nothing stored) when it cannot be read.
  bool AddFile(const std::u16string& name, const std::u16string& sourcePath);
  bool AddBytes(const std::u16string& name, std::string_view bytes, std::time_t modified);
  // Writes the central directory and closes the file; false when that fails. Afterwards every
  // call returns false.
  bool Close();

 private:
  ZipWriter() = default;
  struct Entry;
  bool Store(const std::u16string& name, const Entry& entry);

  void* zip_ = nullptr;  // minizip's zipFile
  std::string password_;
};

}  // namespace platform
