/*
 * Reads a setup package's info block and uninstaller image and checks the image against the digest
 * stored in the block. PackageReader must be opened first, since its range checks use the length
 * taken then. ReadBlock follows an 8-byte pointer to the block, and the block in turn says where
 * the uninstaller lies. The free functions each open the package anew, and ReportBadPackage joins
 * them into a check with a message and a log line.
 */
#include "archive/package_file.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "deployment_config.h"
#include "foundation/log.h"
#include "foundation/md5.h"
#include "foundation/text_convert.h"
#include "platform/file_stream.h"
#include "platform/window/message_box.h"

namespace {

constexpr std::int64_t kDigestChunk = 1024 * 1024;

std::int64_t LoadLe64(const std::uint8_t bytes[8]) {
  std::uint64_t value = 0;
  // The lowest byte comes first in the file, so the loop runs from the top: bytes 0, 1, 0, ...
  // give 256. A set top bit makes the result negative.
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return static_cast<std::int64_t>(value);
}

// The report's product code by the block's name and flag.
const char* ProductCode(const PackageInfoBlock& block) {
  const std::string name = block.GetText(PackageInfoBlock::Text::ProductName);
  // Only this name depends on the x64 flag. Matches are exact, and other names give "0".
  if (name == "Pelmor") return block.IsX64() ? "26" : "22";
  if (name == "Pelmor Player 5") return "27";
  return "0";
}

}  // namespace

int PackageReader::Open(const std::u16string& path) {
  if (!file_.Open(path, JFile::kRead | JFile::kUntranslated)) {
    // The file object says -1 for a file that is not there; the result carries the number.
    const int error = file_.GetLastOpenResult();
    return error == -1 ? ENOENT : error;
  }
  length_ = file_.GetLength();
  return length_ < 0 ? EIO : 0;
}

UnpackError PackageReader::ReadAt(std::int64_t offset, void* buffer, std::int64_t size) {
  if (offset < 0 || size < 0 || file_.Seek(offset, 0) != 0) return ReadFileError;
  // An empty range reads nothing: its buffer may be an empty vector's null data.
  if (size == 0) return NoError;
  // A short read counts as a failure, so on NoError the whole buffer is filled.
  return file_.Read(buffer, size) == size ? NoError : ReadFileError;
}

UnpackError PackageReader::ReadBlock(PackageInfoBlock& block, std::int64_t& blockOffset) {
  std::uint8_t pointer[8];
  // Stays -1 if the pointer cannot be read. After a later failure it holds the offset as read,
  // even one that was refused.
  blockOffset = -1;
  if (ReadAt(kPackageBlockPointerAt, pointer, sizeof pointer) != NoError) return OffsetError;
  blockOffset = LoadLe64(pointer);
  if (const UnpackError error = PackageInfoBlock::CheckBlockOffset(blockOffset, length_)) return error;
  std::vector<std::uint8_t> bytes(PackageInfoBlock::kSize);
  if (const UnpackError error = ReadAt(blockOffset, bytes.data(), PackageInfoBlock::kSize)) return error;
  block = *PackageInfoBlock::FromBytes(bytes);
  return NoError;
}

UnpackError PackageReader::ReadUninstaller(const PackageInfoBlock& block, std::vector<std::uint8_t>& image) {
  // The size comes from the file, so it is checked against the package length before memory is set
  // aside for it.
  if (const UnpackError error = block.CheckUninstaller(length_)) return error;
  try {
    image.assign(block.UninstallerSize(), 0);
  } catch (const std::bad_alloc&) {
    return MallocBrror;
  }
  return ReadAt(block.UninstallerOffset(), image.data(), block.UninstallerSize());
}

HRESULT ReadPackageInfoBlock(const char16_t* packagePath, PackageInfoBlock& block) {
  if (!packagePath) return E_POINTER;
  PackageReader reader;
  std::int64_t offset = 0;
  // Each cause of failure becomes E_FAIL; callers who need the reason use PackageReader directly.
  if (reader.Open(packagePath) != 0 || reader.ReadBlock(block, offset) != NoError) return E_FAIL;
  return S_OK;
}

bool CheckPackageDigest(const char16_t* packagePath) {
  if (!packagePath) return false;
  PackageReader reader;
  PackageInfoBlock block;
  std::int64_t offset = 0;
  if (reader.Open(packagePath) != 0 || reader.ReadBlock(block, offset) != NoError ||
      block.CheckUninstaller(reader.length()) != NoError)
    return false;
  // In chunks: the image's size comes from the file and may be large.
  MD5Context context;
  MD5::Init(&context);
  std::vector<std::uint8_t> chunk(kDigestChunk);
  for (std::int64_t done = 0, size = block.UninstallerSize(); done < size;) {
    // An image of 2.5 MiB is read as 1, 1 and 0.5 MiB, so part never exceeds the chunk buffer.
    const std::int64_t part = std::min(kDigestChunk, size - done);
    if (reader.ReadAt(block.UninstallerOffset() + done, chunk.data(), part) != NoError) return false;
    MD5::Update(&context, chunk.data(), static_cast<std::size_t>(part));
    done += part;
  }
  unsigned char digest[16];
  MD5::Final(&context, digest);
  const auto expected = block.UninstallerDigest();
  return std::memcmp(digest, expected.data(), sizeof digest) == 0;
}

std::string BadPackageAddress(const char16_t* packagePath) {
  PackageInfoBlock block;
  if (ReadPackageInfoBlock(packagePath, block) != S_OK) return {};
  std::string version = block.GetText(PackageInfoBlock::Text::Version).substr(0, 8);
  std::erase(version, '.');
  unsigned char digest[16] = {};
  // This digest is taken over the package file, not over the uninstaller range that
  // CheckPackageDigest compares.
  MD5().DigestFile(platform::NativePath(packagePath).c_str(), digest);
  return std::string("https://") + PELMOR_WEB_HOST + "/bad_package.htm?s=" + ProductCode(block) +
         "&v=" + UrlEncode(version) + "&crc=" + Md5ToUpperHex(digest);
}

bool ReportBadPackage(const char16_t* packagePath) {
  // True means the digest matched. A null or unreadable package also lands in the message below.
  if (CheckPackageDigest(packagePath)) return true;
  platform::MessageBox(nullptr, u"It looks like the setup file has been corrupted, please download again.",
                       u"Error:", platform::MB_OK | platform::MB_ICONERROR);
  // The address is only logged, not opened. It is empty when the info block cannot be read.
  if (packagePath) WriteLog("Bad package page: %s\n", LogSafe(BadPackageAddress(packagePath)).c_str());
  return false;
}
