#include "archive/archiver_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "archive/archiver_errors.h"
#include "archive/archiver_host.h"
#include "archive/entry_name.h"
#include "archive/file_output.h"
#include "archive/libarchive_support.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "platform/utf.h"

namespace {

using archivefs::AtomicFile;
using archivefs::OpenFolderBelow;
using archivefs::UniqueFd;

// What the archive holds, learnt from its headers before anything is written.
struct Survey {
  bool readable = true;      // every header could be read
  bool headersEncrypted = false;
  std::vector<std::string> encryptedItems;
  int refused = 0;           // entries whose name or kind is refused
  std::uint64_t totalBytes = 0;
};

// The entry's name below the target folder, or why it is refused.
EntryPath CheckEntry(struct archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  if (!IsUtf8Name(name)) return EntryPath{{}, "the name cannot be read as text"};
  EntryPath path = SplitEntryName(name);
  if (!path.refusal.empty()) return path;
  const mode_t type = archive_entry_filetype(entry);
  if (archive_entry_hardlink(entry)) path.refusal = "hard link";
  else if (type == AE_IFLNK) path.refusal = "symbolic link";
  else if (type != AE_IFREG && type != AE_IFDIR) path.refusal = "device or special file";
  if (!path.refusal.empty()) path.components.clear();
  return path;
}

std::string EntryName(struct archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  return LogSafe(name ? name : "(unreadable name)");
}

// One item's failure, printed as the extract callback prints it.
void ItemError(int operationResult, const std::string& name, const std::string& detail) {
  const std::string text = ArchiverExtractErrorText(operationResult);
  ArchiverPrintError("%s : %s%s%s\n", text.c_str(), name.c_str(), detail.empty() ? "" : " : ",
                     detail.c_str());
}

void WriteError(const char* what, const std::string& name, int error) {
  ArchiverPrintError("ERROR: %s : %s : %s\n", what, name.c_str(), std::strerror(error));
}

Survey SurveyArchive(int fd, const std::string& archiveName) {
  Survey survey;
  std::string error;
  ArchiveReader reader = Open7zReader(fd, error);
  int result = reader ? ARCHIVE_OK : ARCHIVE_FATAL;
  struct archive_entry* entry = nullptr;
  while (reader && GotHeader(result = archive_read_next_header(reader.get(), &entry))) {
    ArchiverCheckBreak();
    if (archive_entry_is_data_encrypted(entry) || archive_entry_is_metadata_encrypted(entry))
      survey.encryptedItems.push_back(EntryName(entry));
    const EntryPath path = CheckEntry(entry);
    if (!path.refusal.empty()) {
      ++survey.refused;
      ArchiverPrintError("ERROR: Refused entry : %s : %s\n", EntryName(entry).c_str(), path.refusal.c_str());
    } else if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size(entry) > 0) {
      survey.totalBytes += static_cast<std::uint64_t>(archive_entry_size(entry));
    }
  }
  if (result == ARCHIVE_EOF) return survey;
  survey.readable = false;
  if (reader) {
    survey.headersEncrypted = archive_read_has_encrypted_entries(reader.get()) == 1;
    error = ArchiveErrorText(reader.get());
  }
  if (!survey.headersEncrypted)
    ArchiverPrintError("ERROR: %s\nCan not open the file as archive : %s\n", LogSafe(archiveName).c_str(),
                       error.c_str());
  return survey;
}

// Prints the refusal of an encrypted archive as a failed password would end: the question,
// then a data error for every encrypted item.
void RefuseEncrypted(const Survey& survey, const std::string& archiveName) {
  ArchiverGetPassword();
  ArchiverPrintError("ERROR: %s : the archive is encrypted; 7z decryption is not available here, "
                     "nothing was extracted\n", LogSafe(archiveName).c_str());
  for (const std::string& name : survey.encryptedItems) ItemError(kArchiverOpDataError, name, "encrypted");
}

std::string Describe(const std::string& name, std::uint64_t size) {
  return "  " + name + "\n  Size = " + std::to_string(size) + " bytes\n";
}

class Extractor {
 public:
  Extractor(int archiveFd, int rootFd, std::uint64_t totalBytes)
      : archiveFd_(archiveFd), rootFd_(rootFd), totalBytes_(totalBytes) {}

  // The number of items that failed; the reader stops at the first damage it cannot pass.
  int Run() {
    std::string error;
    ArchiveReader reader = Open7zReader(archiveFd_, error);
    if (!reader) return Fail(kArchiverOpIsNotArchive, "archive", error);
    int result;
    struct archive_entry* entry = nullptr;
    while (GotHeader(result = archive_read_next_header(reader.get(), &entry))) {
      ArchiverCheckBreak();
      const EntryPath path = CheckEntry(entry);
      // The survey saw the same file; a name refused now means it changed under us.
      if (!path.refusal.empty()) return Fail(kArchiverOpHeadersError, EntryName(entry), path.refusal);
      if (archive_entry_filetype(entry) == AE_IFDIR) MakeFolder(path, entry);
      else if (!WriteFile(reader.get(), path, entry)) break;
    }
    if (result != ARCHIVE_EOF && failures_ == 0)
      Fail(kArchiverOpUnexpectedEnd, "archive", ArchiveErrorText(reader.get()));
    printer_.Finish();
    return failures_;
  }

 private:
  int Fail(int operationResult, const std::string& name, const std::string& detail) {
    ItemError(operationResult, name, detail);
    return ++failures_;
  }

  void MakeFolder(const EntryPath& path, struct archive_entry* entry) {
    if (!OpenFolderBelow(rootFd_, path.components, path.components.size())) {
      const int error = errno;
      WriteError("Can not create folder", EntryName(entry), error);
      ++failures_;
    }
  }

  // False when the archive's data is damaged so that nothing more can be read from it.
  bool WriteFile(struct archive* reader, const EntryPath& path, struct archive_entry* entry) {
    const std::string name = EntryName(entry);
    const UniqueFd folder = OpenFolderBelow(rootFd_, path.components, path.components.size() - 1);
    const std::string& leaf = path.components.back();
    struct stat existing;
    int error = folder ? 0 : errno;
    if (!error && ::fstatat(folder.get(), leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(existing.st_mode)) error = EISDIR;
      else console_.AnswerOverwrite(Describe(name, existing.st_size), Describe(name, archive_entry_size(entry)));
    }
    AtomicFile file;
    const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
    if (!error) error = file.Create(folder.get(), leaf, mode);
    if (error) {
      WriteError("Can not open output file", name, error);
      ++failures_;
      return true;  // the reader skips this item's data by itself
    }
    const int failuresBefore = failures_;
    if (!CopyData(reader, file, name)) return false;
    if (failures_ != failuresBefore) return true;  // the file is dropped, never put in place
    if (archive_entry_mtime_is_set(entry)) {
      const struct timespec times[2] = {{0, UTIME_OMIT},
                                        {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
      ::futimens(file.fd(), times);
    }
    if ((error = file.Commit()) != 0) {
      WriteError("Can not write output file", name, error);
      ++failures_;
    }
    return true;
  }

  // False when the reader cannot go on. A stream that decodes but fails its CRC (libarchive's
  // warning) loses only this item.
  bool CopyData(struct archive* reader, AtomicFile& file, const std::string& name) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0, end = 0;
    int result;
    while ((result = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
      ArchiverCheckBreak();
      // A gap between blocks stays a hole in the file.
      if (offset != end) file.Seek(offset);
      file.Write(block, size);
      end = offset + static_cast<la_int64_t>(size);
      completedBytes_ += size;
      printer_.Update(completedBytes_, totalBytes_);
    }
    if (result == ARCHIVE_EOF) {
      file.SetLength(end);
      return true;
    }
    Fail(result == ARCHIVE_WARN ? kArchiverOpCrcError : kArchiverOpDataError, name, ArchiveErrorText(reader));
    return result != ARCHIVE_FATAL;
  }

  int archiveFd_, rootFd_;
  std::uint64_t totalBytes_, completedBytes_ = 0;
  int failures_ = 0;
  ArchiverPercentPrinter printer_;
  CExtractCallbackConsole console_;
};

}  // namespace

int CExtractCallbackConsole::AnswerOverwrite(const std::string& existing, const std::string& fromArchive) {
  ArchiverCheckBreak();
  ArchiverPrint("Would you like to replace the existing file:\n%swith the file from archive:\n%s",
                existing.c_str(), fromArchive.c_str());
  ArchiverCheckBreak();
  return kAnswerYesToAll;
}

int RunExtractCommand(const ArchiverCommand& command) {
  const std::string archiveName = LogSafe(command.archive);
  if (command.passwordGiven) {
    ItemError(kArchiverOpDataError, archiveName,
              "a password was given; 7z decryption is not available here, nothing was extracted");
    ArchiverReportArchiveErrors(1);
    return kArchiverExitFatal;
  }
  const UniqueFd archive(::open(command.archive.c_str(), O_RDONLY | O_CLOEXEC));
  if (!archive) {
    const int error = errno;
    ArchiverPrintError("ERROR: %s : %s\n", archiveName.c_str(), std::strerror(error));
    ArchiverReportArchiveErrors(1);
    return kArchiverExitFatal;
  }
  ArchiverPrint("\nExtracting archive: %s\n", archiveName.c_str());
  const Survey survey = SurveyArchive(archive.get(), command.archive);
  if (survey.headersEncrypted || !survey.encryptedItems.empty()) RefuseEncrypted(survey, command.archive);
  if (!survey.readable || survey.headersEncrypted || !survey.encryptedItems.empty() || survey.refused > 0) {
    ArchiverReportArchiveErrors(1);
    return kArchiverExitFatal;
  }

  CreateDirectories(platform::Utf8ToUtf16(command.outputFolder));
  const UniqueFd root(::open(command.outputFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) throw ArchiverSystemError{errno, "cannot open the folder " + LogSafe(command.outputFolder)};
  if (::lseek(archive.get(), 0, SEEK_SET) != 0) throw ArchiverSystemError{errno, archiveName};

  const int failures = Extractor(archive.get(), root.get(), survey.totalBytes).Run();
  ArchiverReportArchiveErrors(failures > 0 ? 1 : 0);
  if (failures == 0) ArchiverPrint("Everything is Ok\n");
  return failures > 0 ? kArchiverExitFatal : kArchiverExitOk;
}
