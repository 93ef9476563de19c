// C7ZOperator: compresses a folder into a 7z archive and extracts 7z archives, from a file or
// from memory, through the in-process archiver (archive/archiver_console.h). Under it an
// ArchiverRunner (archive/archiver_runner.h) turns each request into the archiver's command line
// and forwards the archiver's hooks to the operator through I7zFileInfoCallback.
//
// Threads and blocking: every operation runs on the caller's thread and returns when the
// archiver is done; one archiver run at a time in the process, so a second caller waits. The
// event callback is called on the caller's thread, during the call.
//
// A result is true only when the archiver succeeded: exit code 0 or 1 and no data-error or
// archive-error event during the run. Every failure also arrives as events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archiver_runner.h"

// The event callable: (type, value, extra). The operator sends 100 (value: progress, a
// percentage) and 101 (value: an archiver event code of archive/archiver_console.h); the
// package unpacker adds 0, 1 and 2 on the same callable.
using ArchiveEventCallback = std::function<std::int32_t(std::int32_t type, std::uint32_t value, std::int32_t extra)>;

inline constexpr std::int32_t kArchiveEventProgress = 100;
inline constexpr std::int32_t kArchiveEventError = 101;

class C7ZOperator : public I7zFileInfoCallback {
 public:
  void SetCallback(ArchiveEventCallback callback) { callback_ = std::move(callback); }

  // Paths and the password are narrow (UTF-8). A null or empty password is no password; a
  // password makes the archiver refuse the request (7z encryption is not available here).
  // Compress: the contents of `sourceFolder` into `archivePath`. False for a null folder.
  bool Compress(const char* sourceFolder, const char* archivePath, const char* password);
  // False for a null target folder; for a missing archive (event 263, "File path not exists : "
  // and the path) and a failed extract (event 263, "Read 7z file error").
  bool ExtractFile(const char* archivePath, const char* targetFolder, const char* password,
                   std::string& errorText);
  // Writes the bytes to "7ZFile.7z" in a new folder of the private temporary folder and extracts
  // that. False for null data or target; for an archive that cannot be written (event 263,
  // "Write 7z file error") and a failed extract (event 263, "Read 7z file error"). With
  // `removeTemp` the temporary folder goes afterwards, else it stays.
  bool ExtractFromMemory(const void* data, std::size_t length, const char* targetFolder, const char* password,
                         std::string& errorText, bool removeTemp);

  void OnProgress(std::uint32_t low, std::uint32_t high) override;
  void OnError(int code) override;

  // The code of the most recent error event; 0 before any.
  int LastEventCode() const { return lastEventCode_; }

 private:
  std::int32_t lastEventCode_ = 0;
  ArchiveEventCallback callback_;
};
