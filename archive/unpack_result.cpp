#include "archive/unpack_result.h"

#include <atomic>
#include <mutex>

namespace {

// Written by the unpacker on the install worker; the statistics may read them from their own
// threads, so the code is atomic and the folder has a lock.
std::atomic<int> g_unpackErrorCode{NoError};
std::mutex g_programPathLock;
std::u16string g_unpackProgramPath;

}  // namespace

std::string UnpackErrorName(int code) {
  switch (code) {
    case NoError: return "NoError";
    case PointNull: return "PointNull";
    case SetupFileError: return "SetupFileError";
    case DirWriteError: return "DirWriteError";
    case MallocBrror: return "MallocBrror";
    case InstallFileError: return "InstallFileError";
    case OpenFileError: return "OpenFileError";
    case OffsetError: return "OffsetError";
    case ReadFileError: return "ReadFileError";
    case UnzipFileError: return "UnzipFileError";
    default: return std::to_string(code);
  }
}

int GetUnpackErrorCode() { return g_unpackErrorCode.load(); }

std::string GetUnpackErrorName() { return UnpackErrorName(GetUnpackErrorCode()); }

std::u16string GetUnpackProgramPath() {
  std::lock_guard lock(g_programPathLock);
  return g_unpackProgramPath;
}

void SetUnpackErrorCode(int code) { g_unpackErrorCode.store(code); }

void SetUnpackProgramPath(std::u16string path) {
  std::lock_guard lock(g_programPathLock);
  g_unpackProgramPath = std::move(path);
}
