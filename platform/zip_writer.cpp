#include "platform/zip_writer.h"

#include <fcntl.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/file_stream.h"
#include "platform/zip_cipher.h"
#include "platform/utf.h"

namespace platform {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
// The high byte names the host system; readers rely on it to take the attributes in Store as Unix
// modes.
constexpr uLong kMadeByUnix = (3u << 8) | 20;  // Unix, format 2.0
// General-purpose flag bit 11, which marks the entry name as UTF-8.
constexpr uLong kUtf8Names = 1u << 11;
constexpr uLong kEncrypted = 1u << 0;

// minizip opens the archive through this: created 0600, truncated, never through a link.
voidpf ZCALLBACK OpenNoFollow(voidpf, const void* filename, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_CREATE) == 0) return nullptr;
  int fd;
  do {
    fd = ::open(static_cast<const char*>(filename), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w+b");
  // On success the FILE owns the descriptor; only a failed fdopen leaves it to be closed here.
  if (file == nullptr) ::close(fd);
  return file;
}

tm_zip ZipTime(std::time_t time) {
  std::tm local{};
  ::localtime_r(&time, &local);
  tm_zip out{};
  out.tm_sec = static_cast<uInt>(local.tm_sec);
  out.tm_min = static_cast<uInt>(local.tm_min);
  out.tm_hour = static_cast<uInt>(local.tm_hour);
  out.tm_mday = static_cast<uInt>(local.tm_mday);
  out.tm_mon = static_cast<uInt>(local.tm_mon);
  // localtime_r counts years from 1900, so 124 becomes 2024. The month stays zero-based, as
  // minizip expects.
  out.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return out;
}

}  // namespace

// What one entry is made of: its size as first seen, time and mode, and a reader that goes
// through its bytes once.
struct ZipWriter::Entry {
  std::uint64_t size = 0;
  std::time_t modified = 0;
  unsigned mode = 0644;
  // Calls `sink` for each chunk from the start; false on a read error.
  std::function<bool(const std::function<bool(const char*, std::size_t)>& sink)> read;
};

std::unique_ptr<ZipWriter> ZipWriter::Create(const std::u16string& path, const std::string& password) {
  zlib_filefunc64_def io;
  fill_fopen64_filefunc(&io);
  // Only opening is replaced. The default read, write, seek and close functions work on a FILE
  // pointer, so OpenNoFollow has to return one.
  io.zopen64_file = OpenNoFollow;
  const std::string native = NativePath(path);
  zipFile zip = zipOpen2_64(native.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  if (zip == nullptr) return nullptr;
  std::unique_ptr<ZipWriter> writer(new ZipWriter);
  writer->zip_ = zip;
  writer->password_ = password;
  return writer;
}

// Finishes an archive the caller did not close, but the result is lost; call Close to learn
// whether it succeeded.
ZipWriter::~ZipWriter() { Close(); }

bool ZipWriter::Close() {
  // A second call returns false, even if the first succeeded.
  if (zip_ == nullptr) return false;
  const int result = zipClose(static_cast<zipFile>(zip_), nullptr);
  zip_ = nullptr;
  return result == ZIP_OK;
}

bool ZipWriter::AddBytes(const std::u16string& name, std::string_view bytes, std::time_t modified) {
  Entry entry;
  entry.size = bytes.size();
  entry.modified = modified;
  // Holds a view, not a copy; that is enough because Store finishes reading before it returns.
  // 150,000 bytes go out as 65,536, 65,536 and 18,928; empty input calls the sink not once and
  // still succeeds.
  entry.read = [bytes](const auto& sink) {
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
      if (!sink(bytes.data() + at, std::min(kChunk, bytes.size() - at))) return false;
    }
    return true;
  };
  return Store(name, entry);
}

bool ZipWriter::AddFile(const std::u16string& name, const std::u16string& sourcePath) {
  if (zip_ == nullptr) return false;
  const std::string native = NativePath(sourcePath);
  int fd;
  do {
    fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  Entry entry;
  entry.size = static_cast<std::uint64_t>(info.st_size);
  entry.modified = info.st_mtime;
  entry.mode = info.st_mode & 0777;
  entry.read = [fd](const auto& sink) {
    std::vector<char> buffer(kChunk);
    for (;;) {
      const ssize_t got = ReadRetry(fd, buffer.data(), buffer.size());
      if (got < 0) return false;
      if (got == 0) return true;
      if (!sink(buffer.data(), static_cast<std::size_t>(got))) return false;
    }
  };
  const bool stored = Store(name, entry);
  ::close(fd);
  return stored;
}

bool ZipWriter::Store(const std::u16string& name, const Entry& entry) {
  if (zip_ == nullptr || name.empty()) return false;
  zipFile zip = static_cast<zipFile>(zip_);
  zip_fileinfo info{};
  info.tmz_date = ZipTime(entry.modified);
  info.external_fa = static_cast<uLong>(S_IFREG | entry.mode) << 16;
  const std::string utf8 = Utf16ToUtf8(name);
  const auto open = [&](bool encrypted, std::uint64_t size) {
    // An encrypted entry is written raw: deflated and encrypted here, not by the library.
    return zipOpenNewFileInZip4_64(zip, utf8.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, encrypted ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                   Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix,
                                   kUtf8Names | (encrypted ? kEncrypted : 0), size >= 0xffffffffu ? 1 : 0) == ZIP_OK;
  };
  if (password_.empty()) {
    if (!open(false, entry.size)) return false;
    // The library counts the size and the CRC of what it is given.
    const bool written = entry.read([zip](const char* data, std::size_t size) {
      return zipWriteInFileInZip(zip, data, static_cast<unsigned>(size)) == ZIP_OK;
    });
    return zipCloseFileInZip(zip) == ZIP_OK && written;
  }

  // The cipher's header carries the CRC, which is known only once every byte is read. The source
  // is read once, deflated into memory as it comes, so the CRC and the size stored are those of
  // the very bytes stored, even when the file changes meanwhile.
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t size = 0;
  std::string deflated;
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  std::vector<char> out(kChunk);
  const auto pump = [&](const char* data, std::size_t length, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(length);
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      if (deflate(&stream, flush) == Z_STREAM_ERROR) return false;
      deflated.append(out.data(), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    return true;
  };
  bool read = entry.read([&](const char* data, std::size_t length) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(length));
    size += length;
    return pump(data, length, Z_NO_FLUSH);
  });
  if (read) read = pump(nullptr, 0, Z_FINISH);
  deflateEnd(&stream);
  if (!read || !open(true, size)) return false;

  ZipCipher cipher(password_);
  const auto header = cipher.MakeHeader(static_cast<std::uint32_t>(crc));
  bool written = zipWriteInFileInZip(zip, header.data(), header.size()) == ZIP_OK;
  for (std::size_t at = 0; written && at < deflated.size(); at += kChunk) {
    const std::size_t part = std::min(kChunk, deflated.size() - at);
    cipher.Encrypt(deflated.data() + at, part);
    written = zipWriteInFileInZip(zip, deflated.data() + at, static_cast<unsigned>(part)) == ZIP_OK;
  }
  return zipCloseFileInZipRaw64(zip, size, crc) == ZIP_OK && written;
}

}  // namespace platform
