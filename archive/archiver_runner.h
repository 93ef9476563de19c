// ArchiverRunner: one archiver request of the 7z operator (archive/seven_zip_operator.h), turned
// into the in-process archiver's command line (archive/archiver_console.h); the archiver's
// progress and error hooks go to the runner's sink, an I7zFileInfoCallback.
//
// Threads: a runner is used on one thread, during one operation; the hooks arrive on that
// thread while Run is in progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class I7zFileInfoCallback {
 public:
  virtual ~I7zFileInfoCallback() = default;
  // The archiver's progress value in two halves.
  virtual void OnProgress(std::uint32_t low, std::uint32_t high) = 0;
  // An archiver event code, or kArchiverEventFileMissing from the runner.
  virtual void OnError(int code) = 0;
};

// One archiver request; made on the stack for one operation with the operator as its sink.
class ArchiverRunner {
 public:
  void SetSink(I7zFileInfoCallback* sink) { sink_ = sink; }

  bool Compress(const char* sourceFolder, const char* archivePath, const char* password);
  bool Extract(const char* targetFolder, const char* archivePath, const char* password);
  bool ExtractFile(const char* archivePath, const char* targetFolder, const char* password,
                   std::string& errorText);
  bool ExtractFromMemory(const void* data, std::size_t length, const char* targetFolder, const char* password,
                         std::string& errorText, bool removeTemp);

  // The hooks handed to the archiver, with the runner as context.
  static void OnArchiverError(void* context, int code);
  static void OnArchiverProgress(void* context, std::uint32_t low, std::uint32_t high);

 private:
  // Runs the archiver on the arguments (the module path goes first): whether it succeeded.
  bool Run(std::vector<std::string> args);
  void ReportMissing(std::string& errorText, const std::string& text);

  I7zFileInfoCallback* sink_ = nullptr;
  bool damaged_ = false;  // a data-error or archive-error event came during the run
};
