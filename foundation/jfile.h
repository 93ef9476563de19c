// JFile: a runtime-library file stream opened by wide path with a set of flags. Text mode
// stores line feeds as CR LF. Every operation on a closed object returns -1 (0 for Open).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class JFile {
 public:
  // Open flags; combinations in use: kRead|kWrite|kText (append text), kRead|kUntranslated
  // ("rb"), kWrite|kUntranslated ("wb").
  static constexpr int kRead = 0x1;
  static constexpr int kWrite = 0x2;
  static constexpr int kText = 0x100;
  static constexpr int kUntranslated = 0x200;

  JFile() = default;
  JFile(const JFile&) = delete;
  JFile& operator=(const JFile&) = delete;
  // Closes a stream still open, so a forgotten Close leaks nothing.
  virtual ~JFile();

  // A missing file is created (with the folders of its path) only with kWrite; without it the
  // result is 0 and GetLastOpenResult() -1. Otherwise GetLastOpenResult() is the error number
  // of the open (0 on success). A path of 260 UTF-16 units or more is refused (ENAMETOOLONG).
  int Open(const std::u16string& path, int flags);
  // 1, or 0 when the last buffered bytes could not be written or the close failed.
  int Close();
  bool IsOpen() const { return stream_ != nullptr; }
  int GetLastOpenResult() const { return lastOpenResult_; }

  // Bytes moved, or -1 with no stream or a null buffer.
  std::int64_t Read(void* buffer, std::int64_t count);
  std::int64_t Write(const void* buffer, std::int64_t count);
  // origin: 0 start, 1 current, 2 end. 0 on success, else -1.
  int Seek(std::int64_t offset, int origin);
  int SeekToBegin() { return Seek(0, 0); }
  int SeekToEnd() { return Seek(0, 2); }
  std::int64_t Tell() const;
  // The length; the position is kept.
  std::int64_t GetLength();

  // The mode string the flags ask for ("at", "rb", "wb", ...); empty when they make none.
  static std::string ModeFor(int flags);

 private:
  std::FILE* stream_ = nullptr;
  int lastOpenResult_ = 0;
};
