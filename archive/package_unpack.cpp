/*
 * Installs a package in one pass: it reads and checks the block, settles the program folder,
 * proves the uninstaller image, extracts the payload and writes the uninstaller last. A payload
 * within the memory limit is extracted from one buffer, a larger one through a temporary archive
 * filled in chunks. The steps share the reader, the block and the folder, so each relies on those
 * before it. A failure inside the run ends it with a recorded code and a failed event; files
 * already extracted are not removed here.
 */
#include "archive/package_unpack.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "archive/entry_name.h"
#include "archive/file_output.h"
#include "archive/package_file.h"
#include "archive/unpack_result.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/md5.h"
#include "foundation/paths.h"
#include "foundation/text_convert.h"
#include "platform/file_stream.h"
#include "platform/utf.h"

namespace {

// A run emits the started event once, then either finished or failed. The 7z operator is given the
// same callback.
constexpr std::int32_t kEventStarted = 0;
constexpr std::int32_t kEventFinished = 1;
constexpr std::int32_t kEventFailed = 2;

bool IsFolder(const std::u16string& path) {
  struct stat info;
  // stat follows links, so a link to a folder counts as a folder.
  return ::stat(platform::NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The block's folder text as a path below Program Files: plain names only, "/"-joined.
bool PlainFolderText(const std::string& text, std::u16string& folder) {
  const EntryPath path = SplitEntryName(text);
  if (!path.refusal.empty()) return false;
  // Joining the split names again, rather than using the text itself, leaves "/" as the only
  // separator: the components "A" and "B" give "A/B".
  std::string joined;
  for (const std::string& name : path.components) joined += (joined.empty() ? "" : "/") + name;
  folder = StringToWString(joined);
  return true;
}

class Unpacker {
 public:
  Unpacker(const ArchiveEventCallback& onEvent, const UnpackLimits& limits) : onEvent_(onEvent), limits_(limits) {}

  HRESULT Run(const char16_t* packagePath, const char16_t* targetFolder, bool removeTemp, bool writeUninstaller) {
    // Clears the code of an earlier run, because a successful run sets none of its own at the end.
    SetUnpackErrorCode(NoError);
    Emit(kEventStarted, 0);
    if (const int error = reader_.Open(packagePath)) {
      WriteLog("Open file error %d.\n", error);
      return Fail(error);
    }
    std::int64_t blockOffset = 0;
    if (const UnpackError error = reader_.ReadBlock(block_, blockOffset)) {
      WriteLog("Offset error %d  Offset - %lld  file length- %lld.\n", error, static_cast<long long>(blockOffset),
               static_cast<long long>(reader_.length()));
      return Fail(error);
    }
    // The folder is tested even after a good choice, since the result of CreateDirectories is not
    // looked at. This failure also carries its own event value in place of the default.
    if (!ChooseProgramFolder(targetFolder) || !IsFolder(programFolder_)) return Fail(DirWriteError, DirWriteError);
    // Must precede the size decision and both extraction ways, which take the payload's offset and
    // size as valid.
    if (const UnpackError error = block_.CheckPayload(reader_.length())) return Fail(error);
    // The image is proved before anything is written, and the proved bytes are the ones written.
    std::vector<std::uint8_t> uninstaller;
    if (writeUninstaller) {
      if (const UnpackError error = reader_.ReadUninstaller(block_, uninstaller)) return Fail(error);
      if (!DigestMatches(uninstaller)) {
        WriteLog("Uninstaller digest error.\n");
        return Fail(InstallFileError);
      }
    }
    const std::int64_t size = block_.PayloadSize();
    // The size is known not to be negative here, so the unsigned cast keeps its value. A size
    // equal to the memory limit still uses the buffer, while one of 4294967296 bytes or more goes
    // through a file whatever the limit says.
    const bool viaFile = size > limits_.memoryLimit || (static_cast<std::uint64_t>(size) >> 32) != 0;
    const HRESULT extracted = viaFile ? ExtractViaFile() : ExtractFromBuffer(removeTemp);
    // The extraction has already gone through Fail; calling it again would emit a second failed
    // event.
    if (extracted != S_OK) return extracted;
    // Comes last, so the uninstaller is written only after the payload was extracted.
    if (writeUninstaller && !WriteUninstaller(uninstaller)) return Fail(InstallFileError);
    Emit(kEventFinished, 0);
    return S_OK;
  }

 private:
  void Emit(std::int32_t type, std::uint32_t value) {
    if (onEvent_) onEvent_(type, value, 0);
  }

  // The reason and the event travel apart: the code tells what went wrong, while the event carries
  // SetupFileError unless the caller passes another value.
  HRESULT Fail(int code, std::uint32_t eventValue = SetupFileError) {
    SetUnpackErrorCode(code);
    Emit(kEventFailed, eventValue);
    return E_FAIL;
  }

  bool ChooseProgramFolder(const char16_t* targetFolder) {
    if (targetFolder) {
      CreateDirectories(targetFolder);
      programFolder_ = targetFolder;
      WriteLog("StrCpyW lpszProgram. \n");
    } else {
      const std::string text = block_.GetText(PackageInfoBlock::Text::ProgramFolder);
      std::u16string folder;
      if (!PlainFolderText(text, folder)) {
        WriteLog("Program folder refused: %s\n", LogSafe(text).c_str());
        return false;
      }
      // The block's 64-bit flag takes part in choosing the path, so the block must have been read
      // by now.
      if (!MakeProgramFilesPath(programFolder_, folder, true, block_.IsX64())) return false;
      WriteLog("GetProgramPath lpszProgram. \n");
    }
    // Recorded before Run tests the folder, so the path is set even when that test then fails.
    SetUnpackProgramPath(programFolder_);
    WriteLog("lpszProgram path :%s \n", LogSafe(programFolder_).c_str());
    return true;
  }

  bool DigestMatches(const std::vector<std::uint8_t>& image) const {
    unsigned char digest[16];
    MD5().Digest(image.data(), image.size(), digest);
    const auto expected = block_.UninstallerDigest();
    return std::memcmp(digest, expected.data(), sizeof digest) == 0;
  }

  HRESULT ExtractFailed(const std::string& errorText) {
    WriteLog("Failed unpack file.\n");
    WriteLog("Install path %s.\n", LogSafe(programFolder_).c_str());
    WriteLog("UnZip error :%s.\n", LogSafe(errorText).c_str());
    return Fail(UnzipFileError);
  }

  // A large payload goes to a temporary archive one chunk at a time.
  HRESULT ExtractViaFile() {
    WriteLog("Unpack file use File.\n");
    // Allocated before the temporary folder is made, so a failure here leaves nothing to delete.
    // The nothrow form gives null instead of an exception.
    std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[limits_.chunkSize]);
    if (!chunk) return Fail(MallocBrror);
    const std::string folder = archivefs::MakePrivateTempFolder("pkg-");
    const std::string archive = folder + "/7ZFile.7z";
    // ENOENT stands in when errno is 0, so that the failure is never recorded under code 0. The
    // archive path is not used when the folder is empty.
    const HRESULT result = folder.empty() ? Fail(errno ? errno : ENOENT) : CopyAndExtract(chunk.get(), archive);
    // Runs after success and failure alike, and only once CopyAndExtract has returned, when its
    // output file object and 7z operator are already destroyed.
    if (!folder.empty()) DeleteFolderTree(platform::Utf8ToUtf16(folder));
    return result;
  }

  HRESULT CopyAndExtract(std::uint8_t* chunk, const std::string& archive) {
    archivefs::NewFile out;
    if (const int error = out.Create(archive)) {
      WriteLog("Open file 7z error %d.\n", error);
      return Fail(error);
    }
    const std::int64_t size = block_.PayloadSize();
    // A payload of 2500 bytes with chunks of 1000 is copied as 1000, 1000 and 500. The chunk size
    // must be above 0, or the count would never advance.
    for (std::int64_t copied = 0; copied < size;) {
      const std::int64_t part = std::min<std::int64_t>(static_cast<std::int64_t>(limits_.chunkSize), size - copied);
      // A read that comes up short means the file changed under us: stop, never copy a hole.
      if (const UnpackError error = reader_.ReadAt(block_.PayloadOffset() + copied, chunk, part)) return Fail(error);
      if (const int error = out.Write(chunk, static_cast<std::size_t>(part))) {
        WriteLog("Write file 7z error %d.\n", error);
        return Fail(error);
      }
      copied += part;
    }
    // The archive is closed before it is extracted by its path, and an error that shows up only on
    // closing still stops the run.
    if (const int error = out.Close()) {
      WriteLog("Write file 7z error %d.\n", error);
      return Fail(error);
    }
    C7ZOperator op;
    op.SetCallback(onEvent_);
    WriteLog("Begin unpack file.\n");
    std::string errorText;
    if (!op.ExtractFile(archive.c_str(), platform::NativePath(programFolder_).c_str(), nullptr, errorText))
      return ExtractFailed(errorText);
    return S_OK;
  }

  HRESULT ExtractFromBuffer(bool removeTemp) {
    WriteLog("Unpack file use buffer.\n");
    const std::int64_t size = block_.PayloadSize();
    // The extra byte keeps the allocation non-empty for a payload of size 0; it stays zero,
    // because the read fills only the payload's own bytes. The size fits the cast, as payloads of
    // 4 GiB and more took the other way.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size) + 1]());
    if (!buffer) return Fail(MallocBrror);
    if (const UnpackError error = reader_.ReadAt(block_.PayloadOffset(), buffer.get(), size)) return Fail(error);
    WriteLog("Buffer Info: Start(%lld), size(%lld), pBuffer(%08llX).\n", static_cast<long long>(block_.PayloadOffset()),
             static_cast<long long>(size), static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(buffer.get())));
    C7ZOperator op;
    op.SetCallback(onEvent_);
    WriteLog("Begin unpack file.\n");
    std::string errorText;
    // Only this way passes removeTemp on; the way through a file deletes its own folder
    // regardless.
    if (!op.ExtractFromMemory(buffer.get(), static_cast<std::size_t>(size), platform::NativePath(programFolder_).c_str(),
                              nullptr, errorText, removeTemp))
      return ExtractFailed(errorText);
    WriteLog("Finish unpack file.\n");
    return S_OK;
  }

  // "uninstall.exe" and its ".bin" block, each put in place whole; a link in the way is replaced.
  bool WriteUninstaller(const std::vector<std::uint8_t>& image) {
    // Both files are created relative to this one descriptor, so they land in the same folder even
    // if its path is renamed in between.
    const archivefs::UniqueFd folder(::open(platform::NativePath(programFolder_).c_str(),
                                            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return false;
    WriteLog("Write uninstall file.\n");
    // The program gets execute permission, the block beside it does not. If the second write
    // fails, the program already put in place stays.
    if (!WriteWhole(folder.get(), "uninstall.exe", 0755, image.data(), image.size())) return false;
    WriteLog("Write uninstall bin.\n");
    // The block is written just as it was read, all 4096 bytes, including those no field covers.
    const auto block = block_.Bytes();
    return WriteWhole(folder.get(), "uninstall.exe.bin", 0644, block.data(), block.size());
  }

  static bool WriteWhole(int folder, const char* name, mode_t mode, const void* data, std::size_t size) {
    archivefs::AtomicFile file;
    int error = file.Create(folder, name, mode);
    // Each step runs only when the one before gave 0, so Commit is never reached after a failed
    // write.
    if (!error) error = file.Write(data, size);
    if (!error) error = file.Commit();
    if (error) WriteLog("Write %s error %d.\n", name, error);
    return error == 0;
  }

  // Held by reference, so the callback must outlive the object; UnpackPackage meets this by using
  // a temporary that ends with the call. The limits are copied.
  const ArchiveEventCallback& onEvent_;
  const UnpackLimits limits_;
  PackageReader reader_;
  PackageInfoBlock block_;
  std::u16string programFolder_;
};

}  // namespace

HRESULT UnpackPackage(const char16_t* packagePath, const ArchiveEventCallback& onEvent,
                      const char16_t* targetFolder, bool removeTemp, bool writeUninstaller) {
  return UnpackPackage(packagePath, onEvent, targetFolder, removeTemp, writeUninstaller, UnpackLimits{});
}

HRESULT UnpackPackage(const char16_t* packagePath, const ArchiveEventCallback& onEvent,
                      const char16_t* targetFolder, bool removeTemp, bool writeUninstaller,
                      const UnpackLimits& limits) {
  if (!packagePath) {
    // A null path sets the code but emits no event, because no run is started.
    SetUnpackErrorCode(PointNull);
    return E_POINTER;
  }
  return Unpacker(onEvent, limits).Run(packagePath, targetFolder, removeTemp, writeUninstaller);
}
