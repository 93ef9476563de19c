#include "archive/archiver_compress.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archiver_errors.h"
#include "archive/archiver_host.h"
#include "archive/file_output.h"
#include "archive/libarchive_support.h"
#include "foundation/log.h"

namespace {

using archivefs::AtomicFile;
using archivefs::UniqueFd;

constexpr std::size_t kCopyBlock = 256 * 1024;

struct Input {
  std::string name;  // the entry name, "/"-separated
  std::string path;  // where it is read from
  bool folder = false;
  std::uint64_t size = 0;
};

std::vector<std::string> SortedEntries(const std::string& folder, int& error) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    error = errno;
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  error = 0;
  return names;
}

class InputList {
 public:
  // Adds one path argument of the command line.
  void AddArgument(const std::string& argument) {
    std::string path = argument;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.find_first_of("*?") == std::string::npos) {
      AddTree(path, leaf);
      return;
    }
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int error = 0;
    for (const std::string& name : SortedEntries(folder, error)) {
      if (::fnmatch(leaf.c_str(), name.c_str(), 0) == 0) AddTree(folder + "/" + name, name);
    }
    if (error) Warn(argument, std::strerror(error));
  }

  const std::vector<Input>& inputs() const { return inputs_; }
  const std::set<std::string>& names() const { return names_; }
  int warnings() const { return warnings_; }
  std::uint64_t totalBytes() const { return totalBytes_; }

 private:
  void Warn(const std::string& path, const char* why) {
    ArchiverPrintError("WARNING: %s : %s\n", LogSafe(path).c_str(), why);
    ++warnings_;
  }

  void AddTree(const std::string& path, const std::string& name) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return Warn(path, std::strerror(errno));
    if (name.empty() || name == "." || name == ".." || !IsUtf8Name(name.c_str()))
      return Warn(path, "this name cannot be stored; skipped");
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
      return Warn(path, "not a regular file or folder; skipped");
    if (!names_.insert(name).second)
      throw std::runtime_error("Duplicate filename in the archive: " + LogSafe(name));
    inputs_.push_back({name, path, S_ISDIR(info.st_mode), S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0});
    totalBytes_ += inputs_.back().size;
    if (!S_ISDIR(info.st_mode)) return;
    int error = 0;
    for (const std::string& inner : SortedEntries(path, error)) AddTree(path + "/" + inner, name + "/" + inner);
    if (error) Warn(path, std::strerror(error));
  }

  std::vector<Input> inputs_;
  std::set<std::string> names_;
  int warnings_ = 0;
  std::uint64_t totalBytes_ = 0;
};

[[noreturn]] void WriterFailed(struct archive* writer, const std::string& archiveName) {
  throw std::runtime_error("Can not write the archive " + archiveName + " : " + ArchiveErrorText(writer));
}

class ArchiveBuilder {
 public:
  ArchiveBuilder(const ArchiverCommand& command, const InputList& inputs)
      : command_(command), inputs_(inputs), archiveName_(LogSafe(command.archive)) {}

  // The number of inputs skipped while writing.
  int Build() {
    if (const int error = out_.CreateAt(command_.archive, 0644))
      throw ArchiverSystemError{error, "cannot create the archive " + archiveName_};
    writer_.reset(archive_write_new());
    if (!writer_) throw std::bad_alloc();
    archive_write_set_format_7zip(writer_.get());
    if (archive_write_set_format_option(writer_.get(), "7zip", "compression", "lzma2") != ARCHIVE_OK ||
        archive_write_open_fd(writer_.get(), out_.fd()) != ARCHIVE_OK)
      WriterFailed(writer_.get(), archiveName_);
    KeepOldEntries();
    for (const Input& input : inputs_.inputs()) AddInput(input);
    if (archive_write_close(writer_.get()) != ARCHIVE_OK) WriterFailed(writer_.get(), archiveName_);
    printer_.Finish();
    if (const int error = out_.Commit()) throw ArchiverSystemError{error, "cannot write the archive " + archiveName_};
    return skipped_;
  }

 private:
  // An archive that exists already is updated: its entries the inputs do not replace go first.
  void KeepOldEntries() {
    const UniqueFd old(::open(command_.archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (!old) return;
    ArchiverPrint("Updating archive: %s\n", archiveName_.c_str());
    std::string error;
    ArchiveReader reader = Open7zReader(old.get(), error);
    if (!reader) throw std::runtime_error("Can not open the file as archive : " + archiveName_ + " : " + error);
    struct archive_entry* entry = nullptr;
    int result;
    std::vector<char> buffer(kCopyBlock);
    while (GotHeader(result = archive_read_next_header(reader.get(), &entry))) {
      ArchiverCheckBreak();
      const char* name = archive_entry_pathname_utf8(entry);
      if (archive_entry_is_encrypted(entry))
        throw std::runtime_error("The archive " + archiveName_ + " is encrypted; it cannot be updated here");
      if (!IsUtf8Name(name)) throw std::runtime_error("An entry name of " + archiveName_ + " cannot be read");
      std::string key = name;
      while (key.size() > 1 && key.back() == '/') key.pop_back();
      if (inputs_.names().count(key)) continue;
      if (archive_write_header(writer_.get(), entry) != ARCHIVE_OK) WriterFailed(writer_.get(), archiveName_);
      la_ssize_t got;
      while ((got = archive_read_data(reader.get(), buffer.data(), buffer.size())) > 0) {
        if (archive_write_data(writer_.get(), buffer.data(), static_cast<std::size_t>(got)) != got)
          WriterFailed(writer_.get(), archiveName_);
      }
      if (got < 0) throw std::runtime_error("The archive " + archiveName_ + " is damaged : " + ArchiveErrorText(reader.get()));
    }
    if (result != ARCHIVE_EOF)
      throw std::runtime_error("The archive " + archiveName_ + " is damaged : " + ArchiveErrorText(reader.get()));
  }

  void AddInput(const Input& input) {
    ArchiverCheckBreak();
    UniqueFd source;
    struct stat info;
    if (input.folder) {
      if (::lstat(input.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return Skip(input, "no longer a folder");
    } else {
      source = UniqueFd(::open(input.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!source) return Skip(input, std::strerror(errno));
      if (::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Skip(input, "no longer a regular file");
    }
    ArchiveEntry entry(archive_entry_new());
    if (!entry) throw std::bad_alloc();
    archive_entry_set_pathname_utf8(entry.get(), input.name.c_str());
    archive_entry_set_filetype(entry.get(), input.folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), info.st_mode & 0777);
    archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    archive_entry_set_size(entry.get(), input.folder ? 0 : info.st_size);
    if (archive_write_header(writer_.get(), entry.get()) != ARCHIVE_OK) WriterFailed(writer_.get(), archiveName_);
    if (!input.folder) CopyFile(source.get(), static_cast<std::uint64_t>(info.st_size), input);
  }

  void CopyFile(int source, std::uint64_t size, const Input& input) {
    std::vector<char> buffer(kCopyBlock);
    std::uint64_t copied = 0;
    while (copied < size) {
      ArchiverCheckBreak();
      const ssize_t got = ::read(source, buffer.data(), std::min<std::uint64_t>(buffer.size(), size - copied));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw ArchiverSystemError{errno, "cannot read " + LogSafe(input.path)};
      // The header promised `size` bytes; fewer would make the archive lie.
      if (got == 0) throw std::runtime_error("The file changed while it was read: " + LogSafe(input.path));
      if (archive_write_data(writer_.get(), buffer.data(), static_cast<std::size_t>(got)) != got)
        WriterFailed(writer_.get(), archiveName_);
      copied += static_cast<std::uint64_t>(got);
      completedBytes_ += static_cast<std::uint64_t>(got);
      printer_.Update(completedBytes_, inputs_.totalBytes());
    }
  }

  void Skip(const Input& input, const char* why) {
    ArchiverPrintError("WARNING: %s : %s; skipped\n", LogSafe(input.path).c_str(), why);
    ++skipped_;
  }

  const ArchiverCommand& command_;
  const InputList& inputs_;
  const std::string archiveName_;
  AtomicFile out_;
  ArchiveWriter writer_;
  ArchiverPercentPrinter printer_;
  std::uint64_t completedBytes_ = 0;
  int skipped_ = 0;
};

}  // namespace

int RunAddCommand(const ArchiverCommand& command) {
  if (command.passwordGiven) {
    ArchiverPrintError("\nERROR: 7z encryption is not available here; no archive was written: %s\n",
                       LogSafe(command.archive).c_str());
    ArchiverRaise(kArchiverEventFatal);
    return kArchiverExitFatal;
  }
  InputList inputs;
  for (const std::string& path : command.paths) inputs.AddArgument(path);
  ArchiverPrint("\nCreating archive: %s\nItems to compress: %zu\n", LogSafe(command.archive).c_str(),
                inputs.inputs().size());
  const int skipped = ArchiveBuilder(command, inputs).Build();
  ArchiverPrint("Everything is Ok\n");
  return inputs.warnings() + skipped > 0 ? kArchiverExitWarning : kArchiverExitOk;
}
