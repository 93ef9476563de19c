// ArchiverRunner: the archiver's command lines for the operator's requests.
#include "archive/archiver_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "archive/archiver_console.h"
#include "archive/file_output.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "platform/module_path.h"
#include "platform/utf.h"

namespace {

// Null and empty both mean no password, so a bare "-p" is never passed.
bool HasPassword(const char* password) { return password && *password; }

// stat follows links, so a link whose target is gone counts as missing, while a folder counts as
// existing.
bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

void ArchiverRunner::OnArchiverError(void* context, int code) {
  auto* runner = static_cast<ArchiverRunner*>(context);
  if (!runner) return;
  // Run fails when either event came, whatever the exit code says.
  if (code == kArchiverEventDataError || code == kArchiverEventArchiveErrors) runner->damaged_ = true;
  if (runner->sink_) runner->sink_->OnError(code);
}

void ArchiverRunner::OnArchiverProgress(void* context, std::uint32_t low, std::uint32_t high) {
  auto* runner = static_cast<ArchiverRunner*>(context);
  if (runner && runner->sink_) runner->sink_->OnProgress(low, high);
}

bool ArchiverRunner::Run(std::vector<std::string> args) {
  // argv holds pointers into args, so the module path goes in first and args must stay unchanged
  // until the archiver returns.
  args.insert(args.begin(), platform::ModuleFilePath());
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // Reset for each run, so damage seen in an earlier one does not fail this one.
  damaged_ = false;
  const int exitCode = ArchiverConsoleMain(static_cast<int>(argv.size()), argv.data(), this, &OnArchiverError,
                                           &OnArchiverProgress);
  // A warning alone still counts as success; an Ok exit code after a data-error event gives false.
  return (exitCode == kArchiverExitOk || exitCode == kArchiverExitWarning) && !damaged_;
}

// The sink gets the same event code for each failure reported here; only the text tells a failed
// write from a failed extraction.
void ArchiverRunner::ReportMissing(std::string& errorText, const std::string& text) {
  if (sink_) sink_->OnError(kArchiverEventFileMissing);
  errorText = text;
}

bool ArchiverRunner::Compress(const char* sourceFolder, const char* archivePath, const char* password) {
  if (!sourceFolder || !archivePath) return false;
  std::vector<std::string> args;
  if (!HasPassword(password)) args.push_back("-mmt4");
  args.insert(args.end(), {"a", archivePath, std::string(sourceFolder) + "/*"});
  if (HasPassword(password)) args.push_back(std::string("-p") + password);
  WriteLog("begin run alonemain!");
  const bool done = Run(std::move(args));
  WriteLog("end run alonemain!");
  return done;
}

bool ArchiverRunner::Extract(const char* targetFolder, const char* archivePath, const char* password) {
  // Both paths must be non-null here. The folder is joined directly to its "-o" switch.
  std::vector<std::string> args = {"x", archivePath, std::string("-o") + targetFolder};
  if (HasPassword(password)) args.push_back(std::string("-p") + password);
  return Run(std::move(args));
}

bool ArchiverRunner::ExtractFile(const char* archivePath, const char* targetFolder, const char* password,
                                 std::string& errorText) {
  // A null path returns false with no event and leaves errorText as it was.
  if (!targetFolder || !archivePath) return false;
  if (!Exists(archivePath)) {
    ReportMissing(errorText, std::string("File path not exists : ") + archivePath);
    return false;
  }
  if (!Extract(targetFolder, archivePath, password)) {
    ReportMissing(errorText, "Read 7z file error");
    return false;
  }
  return true;
}

bool ArchiverRunner::ExtractFromMemory(const void* data, std::size_t length, const char* targetFolder,
                                       const char* password, std::string& errorText, bool removeTemp) {
  if (!data || !targetFolder) return false;
  // A folder of our own, so the archive's name inside it cannot be taken or linked by another.
  const std::string tempFolder = archivefs::MakePrivateTempFolder("7z-");
  const std::string archiveFolder = tempFolder + "/_7z";
  const std::string archive = archiveFolder + "/7ZFile.7z";
  WriteLog("begin run WriteFile!");
  // The order matters: an empty tempFolder stops the test before mkdir, which would otherwise be
  // asked for "/_7z" at the root.
  if (tempFolder.empty() || ::mkdir(archiveFolder.c_str(), 0700) != 0 ||
      archivefs::WriteNewFile(archive, data, length) != 0) {
    // A failed write cleans up even when removeTemp is false, but only if the folder was made.
    if (!tempFolder.empty()) DeleteFolderTree(platform::Utf8ToUtf16(tempFolder));
    ReportMissing(errorText, "Write 7z file error");
    return false;
  }
  WriteLog("end run WriteFile!");
  const bool exists = Exists(archive);
  std::printf("Temp File : %s, Flag : %d\n", LogSafe(archive).c_str(), exists ? 1 : 0);
  bool done = exists;
  if (!exists) {
    ReportMissing(errorText, "File path not exists : " + archive);
  } else {
    WriteLog("begin run Unzip!");
    done = Extract(targetFolder, archive.c_str(), password);
    WriteLog("end run Unzip!");
    if (!done) ReportMissing(errorText, "Read 7z file error");
  }
  // This runs after a failed extraction too. With removeTemp false, the folder and the archive
  // copy stay on disk.
  if (removeTemp) {
    DeleteFolderTree(platform::Utf8ToUtf16(tempFolder));
    WriteLog("end remove temp dir!");
  }
  return done;
}
