/*
 * Finds the running program's path and folder, measures files and descriptors, and gets the
 * version of a Windows program by scanning its raw bytes for the version resource instead of
 * walking the section tables. The path functions turn separators into "/" first, so the folder can
 * be cut at "/" alone. Sizes and positions are worked out in 64 bits and narrowed last, with -1 as
 * their failure value. The Utf8 size functions differ from the plain ones only in turning invalid
 * UTF-8 into an empty path, which SizeOf refuses.
 */
#include "foundation/libutilosm/module_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/libutilosm/path_names.h"
#include "foundation/libutilosm/text_utils.h"
#include "foundation/paths.h"
#include "foundation/folders.h"
#include "platform/known_folders.h"
#include "platform/module_path.h"
#include "platform/utf.h"

namespace libutilosm {
namespace {

// "VS_VERSION_INFO" and its terminator in UTF-16 LE: the key of a version resource.
constexpr char kVersionKey[] = "V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0";
constexpr std::size_t kVersionKeySize = sizeof kVersionKey - 1;  // 32 bytes
// The fixed record follows the 6-byte header and the key, aligned to 4 bytes: 40 bytes after
// the resource's start, 34 after the key.
constexpr std::size_t kKeyToFixedInfo = 34;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr std::size_t kFixedInfoRead = 16;  // signature, structure version, MS and LS words

std::uint32_t ReadLe32(const unsigned char* bytes) {
  // The top byte is widened before its shift, since 0x80 or more shifted by 24 as an int would run
  // into the sign bit. The bytes BD 04 EF FE give 0xFEEF04BD.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Closes the descriptor on every way out of a function; a negative value means nothing was opened.
// It must stay an uncopied local, as a copy would close the same descriptor again.
struct Fd {
  int fd;
  explicit Fd(int value) : fd(value) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::int64_t SizeOf(const std::string& path) {
  struct stat info;
  // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO.
  const Fd file(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0) return -1;
  return info.st_size;
}

// 2147483647 passes, 2147483648 becomes -1, and a failure's -1 stays -1.
std::int32_t Narrow(std::int64_t size) {
  return size >= 0 && size <= INT32_MAX ? static_cast<std::int32_t>(size) : -1;
}

std::string Utf8Path(const char* path) {
  const std::string text = path ? path : "";
  return IsValidUtf8(text) ? text : std::string();
}

// Reads the file in blocks that overlap by a key and a fixed record, so a block boundary never
// hides one.
bool FindFixedVersion(int fd, std::uint32_t& mostSignificant, std::uint32_t& leastSignificant) {
  // The overlap is 32 + 34 + 16 = 82 bytes. Counted from the key's first byte, key and record span
  // 34 + 16 = 50, so a match cut off by the end of a view lies wholly in the kept tail.
  constexpr std::size_t kBlock = 1 << 16, kOverlap = kVersionKeySize + kKeyToFixedInfo + kFixedInfoRead;
  std::vector<unsigned char> buffer(kBlock + kOverlap);
  std::size_t kept = 0;
  for (off_t offset = 0;;) {
    // New bytes go behind the kept ones. A short read does no harm, because the offset advances by
    // what was really read; end of file and a read error both mean "not found".
    const ssize_t got = ::pread(fd, buffer.data() + kept, kBlock, offset);
    if (got <= 0) return false;
    offset += got;
    const std::size_t filled = kept + static_cast<std::size_t>(got);
    const std::string_view view(reinterpret_cast<const char*>(buffer.data()), filled);
    for (std::size_t at = view.find(std::string_view(kVersionKey, kVersionKeySize));
         at != std::string_view::npos; at = view.find(std::string_view(kVersionKey, kVersionKeySize), at + 1)) {
      const std::size_t fixed = at + kKeyToFixedInfo;
      if (fixed + kFixedInfoRead > filled) break;  // read again with the next block
      // The key's bytes can also occur elsewhere in a program, so only the signature confirms a
      // match; otherwise the search goes on one byte later.
      if (ReadLe32(&buffer[fixed]) != kFixedInfoSignature) continue;
      mostSignificant = ReadLe32(&buffer[fixed + 8]);
      leastSignificant = ReadLe32(&buffer[fixed + 12]);
      return true;
    }
    // A view shorter than the overlap is kept whole. The two ranges may overlap, as with 100 bytes
    // filled and 82 moved from 18 to 0, hence memmove.
    kept = std::min(filled, kOverlap);
    std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
  }
}

}  // namespace

int GetModulePath(std::string& path) {
  std::string module = NormalizePath(platform::ModuleFilePath());
  struct stat info;
  if (module.empty() || ::stat(module.c_str(), &info) != 0) {
    path.clear();
    return 0;
  }
  path = module;
  return 1;
}

int GetModulePathSimple(std::string& path) {
  path = NormalizePath(platform::ModuleFilePath());
  return path.empty() ? 0 : 1;
}

bool GetExeFolder(std::string& folder) {
  std::string module;
  if (!GetModulePath(module)) return false;
  // "/opt/app/run" gives "/opt/app/". Without a "/", npos + 1 wraps to 0, the folder is empty and
  // the result false.
  folder = module.substr(0, module.find_last_of('/') + 1);
  return !folder.empty();
}

bool GetExeFolderUtf8(std::string& folder) { return GetExeFolder(folder); }

int GetModulePathUtf8(char* buffer, std::size_t size) {
  std::string module;
  if (!buffer || !GetModulePath(module) || module.size() >= size) return 0;
  std::memcpy(buffer, module.c_str(), module.size() + 1);
  return 1;
}

bool GetDocumentsSubfolder(const char* name, std::string& folder) {
  const std::string documents = platform::KnownFolderPath(platform::KnownFolder::Documents);
  if (documents.empty()) return false;
  // Only the Documents folder itself is made; the subfolder is named but not created.
  CreateDirectories(platform::Utf8ToUtf16(documents));
  folder = documents + "/" + (name ? name : "") + "/";
  return true;
}

bool GetLocalAppDataShortPath(std::string& path) {
  path = platform::KnownFolderPath(platform::KnownFolder::LocalAppData);
  return !path.empty();
}

bool GetFileVersionText(const char* path, std::string& version) {
  const Fd file(path && *path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
  char magic[2];
  if (file.fd < 0 || ::pread(file.fd, magic, 2, 0) != 2 || magic[0] != 'M' || magic[1] != 'Z') return false;
  std::uint32_t ms = 0, ls = 0;
  if (!FindFixedVersion(file.fd, ms, ls)) return false;
  char text[48];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF));
  version = text;
  return true;
}

std::int32_t GetFileSize32(const char* path) { return Narrow(SizeOf(path ? path : "")); }
std::int64_t GetFileSize64(const char* path) { return SizeOf(path ? path : ""); }
std::int32_t GetFileSize32Utf8(const char* path) { return Narrow(SizeOf(Utf8Path(path))); }
std::int64_t GetFileSize64Utf8(const char* path) { return SizeOf(Utf8Path(path)); }

std::int32_t GetFilePosition32(int fd) { return Narrow(GetFilePosition64(fd)); }
std::int64_t GetFilePosition64(int fd) { return fd < 0 ? -1 : ::lseek(fd, 0, SEEK_CUR); }
std::int64_t SetFilePosition64(int fd, std::int64_t position) {
  return fd < 0 ? -1 : ::lseek(fd, static_cast<off_t>(position), SEEK_SET);
}

bool GetWininitPath(std::string& path) {
  path.clear();
  return false;
}

}  // namespace libutilosm
