/*
 * Wraps one C stream. Open checks the path, makes missing parent folders for a write, turns the
 * flags into a mode string and stores the stream, which the other methods share until Close.
 * Failures come back as result numbers, and Open also leaves its reason in lastOpenResult_.
 */
#include "foundation/jfile.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/folders.h"
#include "foundation/paths.h"
#include "platform/file_stream.h"

JFile::~JFile() { Close(); }

// The letters are gathered in the order w, r, then t or b, text winning over untranslated.
// kRead|kWrite|kText gives "wrt", which becomes "at"; kRead|kWrite alone gives "wr", which is
// refused.
std::string JFile::ModeFor(int flags) {
  std::string mode;
  if (flags & kWrite) mode += 'w';
  if (flags & kRead) mode += 'r';
  if (mode.empty()) return {};
  if (flags & kText) mode += 't';
  else if (flags & kUntranslated) mode += 'b';
  if (mode == "wrt") return "at";
  if (mode.size() > 1 && mode[0] == 'w' && mode[1] == 'r') return {};  // read and write need text
  return mode;
}

int JFile::Open(const std::u16string& path, int flags) {
  if (path.empty() || path.size() >= kMaxPathUnits) {
    Close();
    lastOpenResult_ = path.empty() ? ENOENT : ENAMETOOLONG;
    return 0;
  }
  struct stat info;
  if (::stat(platform::NativePath(path).c_str(), &info) != 0) {
    if (!(flags & kWrite)) {
      Close();
      lastOpenResult_ = -1;
      return 0;
    }
    CreateParentDirectories(path);
  }
  // An object opened again gives up its old stream here; otherwise the new pointer would overwrite
  // it and leak it.
  Close();
  const std::string mode = ModeFor(flags);
  if (mode.empty()) {
    lastOpenResult_ = EINVAL;
    return 0;
  }
  stream_ = platform::OpenFileStream(path, mode.c_str());
  lastOpenResult_ = stream_ ? 0 : errno;
  return stream_ ? 1 : 0;
}

int JFile::Close() {
  if (!stream_) return 1;
  const int result = std::fclose(stream_);
  // fclose ends the stream even when it reports a failure, so the pointer is dropped either way
  // and never closed twice.
  stream_ = nullptr;
  return result == 0 ? 1 : 0;
}

std::int64_t JFile::Read(void* buffer, std::int64_t count) {
  if (!stream_ || !buffer || count < 0) return -1;
  return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), stream_));
}

std::int64_t JFile::Write(const void* buffer, std::int64_t count) {
  if (!stream_ || !buffer || count < 0) return -1;
  return static_cast<std::int64_t>(std::fwrite(buffer, 1, static_cast<std::size_t>(count), stream_));
}

int JFile::Seek(std::int64_t offset, int origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (!stream_ || origin < 0 || origin > 2) return -1;
  return ::fseeko(stream_, static_cast<off_t>(offset), kWhence[origin]) == 0 ? 0 : -1;
}

std::int64_t JFile::Tell() const {
  if (!stream_) return -1;
  return static_cast<std::int64_t>(::ftello(stream_));
}

// Measures by seeking to the end, then returns to the position noted before.
std::int64_t JFile::GetLength() {
  if (!stream_) return -1;
  const off_t position = ::ftello(stream_);
  if (position < 0 || ::fseeko(stream_, 0, SEEK_END) != 0) return -1;
  const off_t length = ::ftello(stream_);
  ::fseeko(stream_, position, SEEK_SET);
  return static_cast<std::int64_t>(length);
}
