/*
 * Computes MD5 digests of an open stdio stream, over the whole stream or block by block, as
 * upper-case hex. Both functions note the caller's position, read from the start to the end and
 * seek back, so nothing else may use the stream while one of them runs.
 */
#include "download/file_digest.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace download_md5 {
namespace {

struct DigestContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

std::string UpperHex(const unsigned char* digest, unsigned length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    // High half first: the byte 0x3A becomes "3", then "A".
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

}  // namespace

int GetFileMd5(std::FILE* stream, char* buffer, int length) {
  // An MD5 is 16 bytes, so 32 digits, and the terminator makes 33.
  if (stream == nullptr || buffer == nullptr || length < 33) return 0;
  const off_t kept = ftello(stream);
  std::rewind(stream);
  std::memset(buffer, 0, static_cast<std::size_t>(length));
  DigestContext digest;
  EVP_DigestInit_ex(digest.ctx, EVP_md5(), nullptr);
  auto chunk = std::make_unique<unsigned char[]>(1 << 16);
  std::size_t got;
  while ((got = std::fread(chunk.get(), 1, 1 << 16, stream)) > 0) {
    EVP_DigestUpdate(digest.ctx, chunk.get(), got);
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned mdLength = 0;
  EVP_DigestFinal_ex(digest.ctx, md, &mdLength);
  const std::string text = UpperHex(md, mdLength);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  fseeko(stream, kept, SEEK_SET);
  return 1;
}

int GetFileBlockMd5List(std::FILE* stream, int blockSize, std::vector<std::string>& list) {
  if (stream == nullptr || blockSize <= 0) return 0;
  const off_t kept = ftello(stream);
  std::rewind(stream);
  auto block = std::make_unique<unsigned char[]>(static_cast<std::size_t>(blockSize));
  std::size_t got;
  // A short last block is digested at its real length: 10 bytes in blocks of 4 give digests over
  // 4, 4 and 2 bytes. An empty stream appends nothing.
  while ((got = std::fread(block.get(), 1, static_cast<std::size_t>(blockSize), stream)) > 0) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned mdLength = 0;
    EVP_Digest(block.get(), got, md, &mdLength, EVP_md5(), nullptr);
    list.push_back(UpperHex(md, mdLength));
  }
  fseeko(stream, kept, SEEK_SET);
  return 1;
}

}  // namespace download_md5
