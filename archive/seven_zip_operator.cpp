/*
 * Each operation builds its own runner on the stack with this operator as the sink, so no
 * damaged-archive mark carries over from an earlier run. The runner does the work and calls back
 * into OnProgress and OnError during the call, and these pass the events to the callback if one is
 * set.
 */
#include "archive/seven_zip_operator.h"

bool C7ZOperator::Compress(const char* sourceFolder, const char* archivePath, const char* password) {
  ArchiverRunner runner;
  runner.SetSink(this);
  return runner.Compress(sourceFolder, archivePath, password);
}

bool C7ZOperator::ExtractFile(const char* archivePath, const char* targetFolder, const char* password,
                              std::string& errorText) {
  ArchiverRunner runner;
  runner.SetSink(this);
  return runner.ExtractFile(archivePath, targetFolder, password, errorText);
}

bool C7ZOperator::ExtractFromMemory(const void* data, std::size_t length, const char* targetFolder,
                                    const char* password, std::string& errorText, bool removeTemp) {
  ArchiverRunner runner;
  runner.SetSink(this);
  return runner.ExtractFromMemory(data, length, targetFolder, password, errorText, removeTemp);
}

void C7ZOperator::OnProgress(std::uint32_t low, std::uint32_t /*high*/) {
  if (callback_) callback_(kArchiveEventProgress, low, 0);
}

void C7ZOperator::OnError(int code) {
  // Stored before the callback runs, so a callback that asks for LastEventCode sees this event.
  // Starting another operation does not clear it.
  lastEventCode_ = code;
  if (callback_) callback_(kArchiveEventError, static_cast<std::uint32_t>(code), 0);
}
