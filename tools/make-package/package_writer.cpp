/*
 * Joins a base file, a payload archive and an uninstaller image into one package, closed by a data
 * block that says where the parts lie. The sizes taken when the sources are opened fix the offsets
 * before a byte is written, and the copying must then deliver exactly those sizes. The
 * uninstaller's digest is gathered during its copy, so the block can only be written after it. The
 * pointer to the block then replaces the zero bytes found in the base, and the output is committed
 * last.
 */
#include "tools/make-package/package_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "archive/file_output.h"
#include "archive/package_file.h"
#include "foundation/md5.h"

namespace {

constexpr std::size_t kCopyBlock = 1024 * 1024;

struct Source {
  archivefs::UniqueFd fd;
  std::int64_t size = 0;
};

// The size comes from the opened descriptor, not from the path, so it belongs to the very file
// that is read later. The offsets rest on it, which is why only a regular file will do.
std::string OpenSource(const std::string& path, Source& source) {
  source.fd = archivefs::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (!source.fd || ::fstat(source.fd.get(), &info) != 0) return "cannot read " + path + ": " + std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return path + " is not a regular file";
  source.size = info.st_size;
  return {};
}

// Copies the whole source to the output; feeds the digest when one is given.
std::string Copy(Source& source, const std::string& path, archivefs::AtomicFile& out, MD5Context* digest) {
  std::vector<char> buffer(kCopyBlock);
  for (std::int64_t done = 0; done < source.size;) {
    // Never asks for more than the size noted at opening, so bytes added to the file since then
    // are left out. An end of file before that size is an error, as the offsets would no longer
    // hold.
    const ssize_t got = ::read(source.fd.get(), buffer.data(),
                               static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), source.size - done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return path + " changed or could not be read while it was copied";
    if (digest) MD5::Update(digest, buffer.data(), static_cast<std::size_t>(got));
    if (const int error = out.Write(buffer.data(), static_cast<std::size_t>(got)))
      return std::string("cannot write the package: ") + std::strerror(error);
    done += got;
  }
  return {};
}

}  // namespace

std::string CheckPackageBase(const std::string& path) {
  const archivefs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return "cannot read " + path + ": " + std::strerror(errno);
  char head[kPackageBlockPointerAt + 8];
  if (::pread(fd.get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
    return "the base file must hold at least 40 bytes: " + path;
  for (std::size_t i = kPackageBlockPointerAt; i < sizeof head; ++i) {
    if (head[i] != 0)
      return "bytes 32 to 39 of the base file are in use (" + path +
             " is not an executable whose header leaves them free); the block pointer goes there";
  }
  return {};
}

std::string WritePackage(const PackageParts& parts, PackageInfoBlock block) {
  Source base, payload, uninstaller;
  const std::pair<const std::string*, Source*> sources[] = {
      {&parts.base, &base}, {&parts.payload, &payload}, {&parts.uninstaller, &uninstaller}};
  for (const auto& [path, source] : sources) {
    if (std::string problem = OpenSource(*path, *source); !problem.empty()) return problem;
  }
  if (std::string problem = CheckPackageBase(parts.base); !problem.empty()) return problem;
  if (uninstaller.size > std::numeric_limits<std::uint32_t>::max()) return "the uninstaller must be under 4 GiB";

  // With a base of 1000 bytes, a payload of 500 and an uninstaller of 200, the payload starts at
  // 1000, the uninstaller at 1500 and the block at 1700. The copies below must keep this order.
  block.SetPayloadOffset(base.size);
  block.SetPayloadSize(payload.size);
  block.SetUninstallerOffset(base.size + payload.size);
  block.SetUninstallerSize(static_cast<std::uint32_t>(uninstaller.size));
  const std::int64_t blockOffset = base.size + payload.size + uninstaller.size;

  archivefs::AtomicFile out;
  if (const int error = out.CreateAt(parts.output, 0644))
    return "cannot create " + parts.output + ": " + std::strerror(error);
  if (std::string problem = Copy(base, parts.base, out, nullptr); !problem.empty()) return problem;
  if (std::string problem = Copy(payload, parts.payload, out, nullptr); !problem.empty()) return problem;
  MD5Context context;
  MD5::Init(&context);
  if (std::string problem = Copy(uninstaller, parts.uninstaller, out, &context); !problem.empty()) return problem;
  std::array<std::uint8_t, 16> digest;
  MD5::Final(&context, digest.data());
  block.SetUninstallerDigest(digest);

  std::uint8_t pointer[8];
  // Lowest byte first, whatever the host's byte order: an offset of 1700 (0x6A4) is stored as A4
  // 06 and six zero bytes.
  for (int i = 0; i < 8; ++i) pointer[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(blockOffset) >> (8 * i));
  const auto bytes = block.Bytes();
  int error = out.Write(bytes.data(), bytes.size());
  // A short write need not set errno, so EIO stands in when it is 0; otherwise error would stay 0
  // and the package would be committed.
  if (!error && ::pwrite(out.fd(), pointer, sizeof pointer, kPackageBlockPointerAt) != sizeof pointer) error = errno ? errno : EIO;
  if (!error) error = out.Commit();
  if (error) return "cannot write " + parts.output + ": " + std::strerror(error);
  return {};
}
