// MD5 digests (RFC 1321): whole buffers, open files, and a file's fixed-size blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One running computation; kept apart from MD5 so several can run through one object.
struct MD5Context {
  std::uint32_t count[2];  // message bits hashed so far, low word first, modulo 2^64
  std::uint32_t state[4];  // A, B, C, D
  unsigned char buffer[64];  // the part of the message not yet hashed
};

class MD5 {
 public:
  MD5();

  static void Init(MD5Context* context);
  // Hashes every complete 64-byte block and keeps the rest; a length of 0 changes nothing.
  static void Update(MD5Context* context, const void* data, std::size_t length);
  // The compression function over one 64-byte block.
  static void Transform(std::uint32_t state[4], const unsigned char block[64]);
  // Pads, appends the bit count and writes the 16-byte digest.
  static void Final(MD5Context* context, unsigned char digest[16]);

  void Digest(const void* data, std::size_t length, unsigned char digest[16]);
  // The upper-case text of the digest of the data.
  void DigestHex(const void* data, std::size_t length, std::string& hex);
  // Digests from the current position to the end. 0, leaving the output untouched, when there
  // is no stream or a read fails.
  int DigestStream(std::FILE* stream, unsigned char digest[16]);
  // 0, leaving the output untouched, when the file does not exist, cannot be opened for
  // reading or a read fails (a folder).
  int DigestFile(const char* path, unsigned char digest[16]);
  // The latest digest as lower-case text.
  std::string ToHex() const;

 private:
  unsigned char digest_[16];
};

// The 32-digit upper-case text of 16 digest bytes.
std::string Md5ToUpperHex(const unsigned char digest[16]);

// The whole stream's digest as upper-case text with its terminating zero; needs at least 33
// characters. The stream's position is kept. 0 (the buffer zeroed) when a read fails.
int GetFileMd5(std::FILE* stream, char* buffer, std::size_t bufferLength);

// Appends one upper-case digest per block of the stream, from its first byte; the last block
// may be short, and an empty stream adds none. The stream's position is kept. 0, appending
// nothing, for no stream, a block size of 0 or a read that fails.
int GetFileBlockMd5List(std::FILE* stream, std::size_t blockSize, std::vector<std::string>& digests);
