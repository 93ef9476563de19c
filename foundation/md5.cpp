/*
 * Computes MD5 digests by running every input through one block loop, TransformBlocks. Init,
 * Update and Final must be called in that order on a context: Update hashes complete blocks and
 * parks the remainder in the context, and Final pads that remainder into the last block or two.
 * The one-shot, stream and file methods are built on these three and also store their result in
 * the object, which is where ToHex reads it. The two stream functions at the end rewind the
 * stream, digest it and put its position back.
 */
#include "foundation/md5.h"

#include <bit>
#include <cstring>
#include <memory>

namespace {

// A multiple of 64, so full chunks are hashed straight from the read buffer and only the last
// short one leaves a remainder in the context.
constexpr std::size_t kStreamChunk = 1024;

// Goes through memcpy because callers pass any byte address, which need not be aligned for a
// 32-bit read.
inline std::uint32_t LoadLe32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void StoreLe32(unsigned char* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// The round functions in the forms that keep the dependency chain on `b` short: G's two
// halves have no common bits, so they can be added one after the other.
#define MD5_F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))

// Expands to two statements without braces, so it cannot be the body of an unbraced if or loop.
// Only `a` changes; the operands must be unsigned for std::rotl and for sums that wrap modulo
// 2^32.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += f(b, c, d) + (x) + (t);           \
  a = std::rotl(a, s) + (b)

#define MD5_STEP_G(a, b, c, d, x, t, s) \
  a += ((~(d)) & (c)) + (x) + (t);      \
  a += (d) & (b);                       \
  a = std::rotl(a, s) + (b)

// Hashes `blocks` consecutive 64-byte blocks, keeping the state in registers between them.
void TransformBlocks(std::uint32_t state[4], const unsigned char* data, std::size_t blocks) {
  // `data` must hold blocks * 64 bytes. With zero blocks the state is written back unchanged.
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks; --blocks, data += 64) {
    const std::uint32_t x0 = LoadLe32(data + 0), x1 = LoadLe32(data + 4), x2 = LoadLe32(data + 8),
                        x3 = LoadLe32(data + 12), x4 = LoadLe32(data + 16), x5 = LoadLe32(data + 20),
                        x6 = LoadLe32(data + 24), x7 = LoadLe32(data + 28), x8 = LoadLe32(data + 32),
                        x9 = LoadLe32(data + 36), x10 = LoadLe32(data + 40), x11 = LoadLe32(data + 44),
                        x12 = LoadLe32(data + 48), x13 = LoadLe32(data + 52), x14 = LoadLe32(data + 56),
                        x15 = LoadLe32(data + 60);
    // The chaining values from before this block, added back after the 64 steps.
    const std::uint32_t aa = a, bb = b, cc = c, dd = d;

    // Each step changes one word and the next step reads it, so the order is fixed. The arguments
    // rotate instead of the values: a, d, c, b, then a again. This round takes the words in
    // sequence.
    MD5_STEP(MD5_F, a, b, c, d, x0, 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, x1, 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, x2, 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, x3, 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, x4, 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, x5, 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, x6, 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, x7, 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, x8, 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, x9, 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, x10, 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, x11, 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, x12, 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, x13, 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, x14, 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, x15, 0x49b40821, 22);

    // The word index starts at 1 and advances by 5 modulo 16: 1, 6, 11, 0, and so on.
    MD5_STEP_G(a, b, c, d, x1, 0xf61e2562, 5);
    MD5_STEP_G(d, a, b, c, x6, 0xc040b340, 9);
    MD5_STEP_G(c, d, a, b, x11, 0x265e5a51, 14);
    MD5_STEP_G(b, c, d, a, x0, 0xe9b6c7aa, 20);
    MD5_STEP_G(a, b, c, d, x5, 0xd62f105d, 5);
    MD5_STEP_G(d, a, b, c, x10, 0x02441453, 9);
    MD5_STEP_G(c, d, a, b, x15, 0xd8a1e681, 14);
    MD5_STEP_G(b, c, d, a, x4, 0xe7d3fbc8, 20);
    MD5_STEP_G(a, b, c, d, x9, 0x21e1cde6, 5);
    MD5_STEP_G(d, a, b, c, x14, 0xc33707d6, 9);
    MD5_STEP_G(c, d, a, b, x3, 0xf4d50d87, 14);
    MD5_STEP_G(b, c, d, a, x8, 0x455a14ed, 20);
    MD5_STEP_G(a, b, c, d, x13, 0xa9e3e905, 5);
    MD5_STEP_G(d, a, b, c, x2, 0xfcefa3f8, 9);
    MD5_STEP_G(c, d, a, b, x7, 0x676f02d9, 14);
    MD5_STEP_G(b, c, d, a, x12, 0x8d2a4c8a, 20);

    // Here the index starts at 5 and advances by 3 modulo 16: 5, 8, 11, 14, 1.
    MD5_STEP(MD5_H, a, b, c, d, x5, 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, x8, 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, x11, 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, x14, 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, x1, 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, x4, 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, x7, 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, x10, 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, x13, 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, x0, 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, x3, 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, x6, 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, x9, 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, x12, 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, x15, 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, x2, 0xc4ac5665, 23);

    // The last round starts at 0 and advances by 7 modulo 16: 0, 7, 14, 5.
    MD5_STEP(MD5_I, a, b, c, d, x0, 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, x7, 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, x14, 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, x5, 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, x12, 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, x3, 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, x10, 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, x1, 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x8, 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, x15, 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, x6, 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, x13, 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x4, 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, x11, 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, x2, 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, x9, 0xeb86d391, 21);

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_F
#undef MD5_H
#undef MD5_I
#undef MD5_STEP
#undef MD5_STEP_G

// The high half of a byte comes first: 0x3c gives '3' then 'c'. `digits` must hold 16 characters
// and decides the letter case.
std::string ToHexText(const unsigned char digest[16], const char* digits) {
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = digits[digest[i] >> 4];
    text[2 * i + 1] = digits[digest[i] & 0x0f];
  }
  return text;
}

}  // namespace

// Zeroed so that ToHex before the first digest returns 32 zeros instead of reading indeterminate
// bytes.
MD5::MD5() { std::memset(digest_, 0, sizeof digest_); }

// The buffer is left unset: a count of zero says that none of it is in use.
void MD5::Init(MD5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void MD5::Update(MD5Context* context, const void* data, std::size_t length) {
  if (length == 0) return;
  const auto* input = static_cast<const unsigned char*>(data);
  // Bytes waiting in the buffer, 0 to 63, taken before the count moves on. After 70 bytes the
  // count is 560 bits; 560 >> 3 is 70, and 70 & 0x3f leaves 6.
  std::size_t used = (context->count[0] >> 3) & 0x3f;

  // Added as one 64-bit number so that a carry reaches the high word: 0xfffffff8 plus 8 bits gives
  // low 0, high 1.
  const std::uint64_t bits = (std::uint64_t{context->count[1]} << 32 | context->count[0]) +
                             (static_cast<std::uint64_t>(length) << 3);
  context->count[0] = static_cast<std::uint32_t>(bits);
  context->count[1] = static_cast<std::uint32_t>(bits >> 32);

  if (used) {
    const std::size_t room = 64 - used;
    // An exact fit goes on to be hashed, so a full buffer never stays behind. With 60 bytes
    // waiting and 10 arriving, 4 complete the block and 6 remain for the end of the method.
    if (length < room) {
      std::memcpy(context->buffer + used, input, length);
      return;
    }
    std::memcpy(context->buffer + used, input, room);
    TransformBlocks(context->state, context->buffer, 1);
    input += room;
    length -= room;
  }
  if (const std::size_t blocks = length / 64) {
    TransformBlocks(context->state, input, blocks);
    input += blocks * 64;
    length -= blocks * 64;
  }
  // The buffer is empty by now, whichever way the code came, so the remainder starts at its first
  // byte.
  if (length) std::memcpy(context->buffer, input, length);
}

void MD5::Transform(std::uint32_t state[4], const unsigned char block[64]) {
  TransformBlocks(state, block, 1);
}

void MD5::Final(MD5Context* context, unsigned char digest[16]) {
  unsigned char length[8];
  // The message length has to be saved first, since the padding below passes through Update and
  // raises the count.
  StoreLe32(length, context->count[0]);
  StoreLe32(length + 4, context->count[1]);

  static const unsigned char kPadding[64] = {0x80};
  const std::size_t used = (context->count[0] >> 3) & 0x3f;
  // Pads to 56 modulo 64, leaving room for the 8 length bytes. 10 waiting bytes take 46; 60 take
  // another 60 and spill into a second block. The result is 1 to 64, so kPadding is long enough.
  Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
  // These 8 bytes complete the final block, so the state is finished when it is written out.
  Update(context, length, 8);

  for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, context->state[i]);
  // The context is wiped and needs Init before it can be used again.
  std::memset(context, 0, sizeof *context);
}

// `data` may be null when the length is 0, as Update returns before touching it. The result passes
// through digest_, so calls on one object must not overlap across threads.
void MD5::Digest(const void* data, std::size_t length, unsigned char digest[16]) {
  MD5Context context;
  Init(&context);
  Update(&context, data, length);
  Final(&context, digest_);
  std::memcpy(digest, digest_, sizeof digest_);
}

void MD5::DigestHex(const void* data, std::size_t length, std::string& hex) {
  unsigned char digest[16];
  Digest(data, length, digest);
  hex = Md5ToUpperHex(digest);
}

int MD5::DigestStream(std::FILE* stream, unsigned char digest[16]) {
  if (!stream) return 0;
  MD5Context context;
  Init(&context);
  unsigned char chunk[kStreamChunk];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) Update(&context, chunk, got);
  // A read that failed is no end of the file: the digest of what came before proves nothing.
  if (std::ferror(stream)) return 0;
  // Reached only after a complete read, so a failure also leaves digest_, and with it ToHex, at
  // the previous result.
  Final(&context, digest_);
  std::memcpy(digest, digest_, sizeof digest_);
  return 1;
}

int MD5::DigestFile(const char* path, unsigned char digest[16]) {
  if (!path) return 0;
  std::FILE* file = std::fopen(path, "rbe");  // a folder opens, but reading it fails
  if (!file) return 0;
  const int result = DigestStream(file, digest);
  std::fclose(file);
  return result;
}

std::string MD5::ToHex() const { return ToHexText(digest_, "0123456789abcdef"); }

std::string Md5ToUpperHex(const unsigned char digest[16]) {
  return ToHexText(digest, "0123456789ABCDEF");
}

int GetFileMd5(std::FILE* stream, char* buffer, std::size_t bufferLength) {
  // 33 is the 32 digits and the terminating zero. A refused call leaves the buffer as it was.
  if (!stream || !buffer || bufferLength < 33) return 0;
  // Negative for a stream that cannot seek, such as a pipe; the position is then not restored.
  const off_t position = ::ftello(stream);
  // Besides going to the start, this clears an old error flag that DigestStream would otherwise
  // take for a failed read.
  std::rewind(stream);
  std::memset(buffer, 0, bufferLength);
  MD5 md5;
  unsigned char digest[16];
  const int result = md5.DigestStream(stream, digest);
  if (result) {
    const std::string hex = Md5ToUpperHex(digest);
    std::memcpy(buffer, hex.c_str(), hex.size() + 1);
  }
  // Reading to the end set the end-of-file flag; the caller gets the stream back with both flags
  // cleared.
  std::clearerr(stream);
  if (position >= 0) ::fseeko(stream, position, SEEK_SET);
  return result;
}

int GetFileBlockMd5List(std::FILE* stream, std::size_t blockSize, std::vector<std::string>& digests) {
  if (!stream || blockSize == 0) return 0;
  const off_t position = ::ftello(stream);
  std::rewind(stream);
  const auto block = std::make_unique<unsigned char[]>(blockSize);  // zero-filled
  MD5 md5;
  unsigned char digest[16];
  // Collected apart from `digests`, so the caller's list is untouched until the whole stream has
  // been read.
  std::vector<std::string> found;
  std::size_t got;
  // fread fills the block unless the stream ends or fails: 10 bytes with a block size of 4 give
  // digests of 4, 4 and 2 bytes.
  while ((got = std::fread(block.get(), 1, blockSize, stream)) > 0) {
    md5.Digest(block.get(), got, digest);
    found.push_back(Md5ToUpperHex(digest));
  }
  // After a failed read the list would end early; nothing is appended then.
  const int result = std::ferror(stream) ? 0 : 1;
  if (result) digests.insert(digests.end(), found.begin(), found.end());
  std::clearerr(stream);
  if (position >= 0) ::fseeko(stream, position, SEEK_SET);
  return result;
}
