#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/utf.h"

namespace platform {
namespace {

struct Mode {
  int openFlags = 0;
  bool writing = false;
  bool text = false;
  bool valid = false;
};

Mode ParseMode(std::string_view mode) {
  Mode m;
  if (mode.empty()) return m;
  int access = 0;
  switch (mode[0]) {
    case 'r': access = O_RDONLY; break;
    case 'w': access = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': access = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return m;
  }
  bool plus = false, seenKind = false;
  for (char c : mode.substr(1)) {
    if (c == '+' && !plus) {
      plus = true;
    } else if ((c == 't' || c == 'b') && !seenKind) {
      seenKind = true;
      m.text = c == 't';
    } else {
      return m;
    }
  }
  if (plus) access = (access & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
  m.writing = mode[0] != 'r' || plus;
  // A file written is never reached through a link planted where it should be, and opening
  // a fifo planted there does not wait for a reader.
  if (m.writing) access |= O_NOFOLLOW | O_NONBLOCK;
  m.openFlags = access | O_CLOEXEC;
  m.valid = true;
  return m;
}

// The cookie of a text-mode stream: the descriptor and the raw bytes read ahead, so that a
// CR at the end of one read can meet its LF at the start of the next.
struct TextFile {
  int fd;
  char raw[4096];
  std::size_t rpos = 0;
  std::size_t rlen = 0;
};

ssize_t Refill(TextFile* file) {
  const ssize_t got = ReadRetry(file->fd, file->raw, sizeof file->raw);
  file->rpos = 0;
  file->rlen = got > 0 ? static_cast<std::size_t>(got) : 0;
  return got;
}

// Drops the bytes read ahead, moving the descriptor back to the stream's own position.
bool DropReadAhead(TextFile* file) {
  const std::size_t ahead = file->rlen - file->rpos;
  file->rpos = file->rlen = 0;
  return ahead == 0 || ::lseek64(file->fd, -static_cast<off64_t>(ahead), SEEK_CUR) >= 0;
}

// CR LF -> LF. A lone CR stays a CR.
ssize_t TextRead(void* cookie, char* buffer, std::size_t size) {
  auto* file = static_cast<TextFile*>(cookie);
  std::size_t out = 0;
  while (out < size) {
    if (file->rpos == file->rlen) {
      if (out) break;
      const ssize_t got = Refill(file);
      if (got <= 0) return got;
    }
    char c = file->raw[file->rpos++];
    if (c == '\r') {
      if (file->rpos == file->rlen && Refill(file) < 0) return out ? static_cast<ssize_t>(out) : -1;
      if (file->rpos < file->rlen && file->raw[file->rpos] == '\n') {
        ++file->rpos;
        c = '\n';
      }
    }
    buffer[out++] = c;
  }
  return static_cast<ssize_t>(out);
}

// LF -> CR LF. Reports the whole input as written only when all of it reached the file.
ssize_t TextWrite(void* cookie, const char* data, std::size_t size) {
  auto* file = static_cast<TextFile*>(cookie);
  if (!DropReadAhead(file)) return -1;
  char out[8192];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof out) {
      if (!WriteAll(file->fd, out, used)) return -1;
      used = 0;
    }
    if (data[i] == '\n') out[used++] = '\r';
    out[used++] = data[i];
  }
  if (used && !WriteAll(file->fd, out, used)) return -1;
  return static_cast<ssize_t>(size);
}

// Positions are raw file offsets, as in the Windows runtime's text mode.
int TextSeek(void* cookie, off64_t* offset, int whence) {
  auto* file = static_cast<TextFile*>(cookie);
  if (!DropReadAhead(file)) return -1;
  const off64_t to = ::lseek64(file->fd, *offset, whence);
  if (to < 0) return -1;
  *offset = to;
  return 0;
}

int TextClose(void* cookie) {
  auto* file = static_cast<TextFile*>(cookie);
  const int result = ::close(file->fd);
  delete file;
  return result;
}

}  // namespace

std::string NativePath(std::u16string_view path) {
  if (!IsWellFormedUtf16(path) || path.find(u'\0') != std::u16string_view::npos) return {};
  return Utf16ToUtf8(path);
}

bool ReadFileText(const std::string& path, std::string& text, std::size_t limit) {
  text.clear();
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  char buffer[4096];
  bool fits = true;
  for (;;) {
    const ssize_t got = ReadRetry(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > limit) {
      fits = false;
      break;
    }
  }
  ::close(fd);
  return fits;
}

std::FILE* OpenFileStream(const std::u16string& path, const char* mode) {
  const std::string native = NativePath(path);
  if (native.empty()) {
    errno = path.empty() ? ENOENT : EINVAL;
    return nullptr;
  }
  return OpenFileStream(native, mode);
}

std::FILE* OpenFileStream(const std::string& native, const char* mode) {
  const Mode m = ParseMode(mode ? mode : "");
  if (!m.valid) {
    errno = EINVAL;
    return nullptr;
  }
  if (native.empty() || native.find('\0') != std::string::npos) {
    errno = ENOENT;
    return nullptr;
  }
  int fd;
  // Emptied only once it is known to be a regular file.
  do fd = ::open(native.c_str(), m.openFlags & ~O_TRUNC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  if (m.writing) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      errno = EINVAL;  // only regular files are written
      return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if ((m.openFlags & O_TRUNC) && ::ftruncate(fd, 0) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return nullptr;
    }
  }

  // fdopen keeps the letters it knows: "r", "w", "a" and "+" (the file is already made).
  std::string stdioMode(1, mode[0]);
  if (std::strchr(mode, '+')) stdioMode += '+';
  if (!m.text) {
    std::FILE* stream = ::fdopen(fd, stdioMode.c_str());
    if (!stream) {
      const int error = errno;
      ::close(fd);
      errno = error;
    }
    return stream;
  }
  auto* cookie = new TextFile{};
  cookie->fd = fd;
  const cookie_io_functions_t io = {TextRead, TextWrite, TextSeek, TextClose};
  std::FILE* stream = ::fopencookie(cookie, stdioMode.c_str(), io);
  if (!stream) {
    const int error = errno;
    ::close(fd);
    delete cookie;
    errno = error;
    return nullptr;
  }
  // stdio's own buffer would count translated bytes as file offsets when it seeks inside
  // it; the cookie's read-ahead does the buffering instead.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

ssize_t ReadRetry(int fd, void* buffer, std::size_t size) {
  ssize_t got;
  do got = ::read(fd, buffer, size);
  while (got < 0 && errno == EINTR);
  return got;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size) {
    const ssize_t done = ::write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace platform
