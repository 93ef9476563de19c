// JZip: writes a ZIP file of a few files from disk through the ZIP writer (the failure report
// zips its log files the same way). Failures are booleans; nothing is logged.
#pragma once

#include <memory>
#include <string>

namespace platform {
class ZipWriter;
}

class JZip final {
 public:
  JZip();
  // Closes a ZIP still open.
  ~JZip();
  JZip(const JZip&) = delete;
  JZip& operator=(const JZip&) = delete;

  // Closes any open ZIP, then creates `zipPath` (empty or null password: none); true when it
  // was made.
  virtual bool Create(const std::u16string& zipPath, const char* password);
  // False when no ZIP is open or the source file does not exist; otherwise the file is stored
  // under `nameInZip` if it can be read, and the result is true either way.
  virtual bool Add(const std::u16string& sourcePath, const std::u16string& nameInZip);
  virtual bool Nop(int ignored);
  // Writes the ZIP's directory and closes it; true, also when nothing was open.
  virtual bool Close();

 private:
  std::unique_ptr<platform::ZipWriter> zip_;
};
