/*
 * Compares the MD5 code with published digests and with OpenSSL, then pins down how its stream and
 * file functions behave at the edges. DigestStream hashes from the current position, whereas
 * GetFileMd5 and GetFileBlockMd5List hash from the start and put the position back. Failures
 * return 0, and most tests fill the output with a marker beforehand to see whether a failed call
 * wrote to it.
 */
#include "foundation/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>

#include <unistd.h>

namespace {

struct RfcCase {
  const char* message;
  const char* lower;
};

// The test suite of RFC 1321, appendix A.5.
const RfcCase kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Formats with the same Md5ToUpperHex as the results under test, so a mismatch comes from the
// digest bytes and not from the spelling.
std::string OpenSslHex(const unsigned char* data, std::size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr);
  return Md5ToUpperHex(digest);
}

// A temporary file holding `bytes`, opened for binary reading.
std::FILE* StreamOf(const std::string& bytes) {
  // The file disappears when it is closed, so the caller has to fclose the returned stream.
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // A stream needs a flush or a reposition between writing and reading; this also puts the reader
  // at the first byte.
  std::rewind(file);
  return file;
}

TEST(Md5, MatchesRfcSuiteInBothCases) {
  for (const RfcCase& c : kRfcSuite) {
    SCOPED_TRACE(c.message);
    MD5 md5;
    std::string upper;
    // DigestHex hands out capitals and also leaves the digest in the object, which is where ToHex
    // below gets its small letters.
    md5.DigestHex(c.message, std::strlen(c.message), upper);
    EXPECT_EQ(upper, Upper(c.lower));
    EXPECT_EQ(md5.ToHex(), c.lower);
  }
}

TEST(Md5, FreshObjectHasZeroDigest) {
  // Before any hashing the digest is sixteen zero bytes, which differs from the digest of an empty
  // message.
  EXPECT_EQ(MD5().ToHex(), std::string(32, '0'));
}

// Odd lengths around the 56- and 64-byte padding edges, fed in random pieces, must agree with
// OpenSSL.
TEST(Md5, MatchesOpenSslOnRandomDataInRandomPieces) {
  // The fixed seed makes a failing length and its pieces repeatable.
  std::mt19937 random(12345);
  std::vector<unsigned char> data(70000);
  for (auto& byte : data) byte = static_cast<unsigned char>(random());
  std::vector<std::size_t> lengths = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1023};
  // Setting the lowest bit makes the length odd and never zero. It cannot pass the buffer: the
  // largest even remainder, 69998, becomes 69999, below 70000.
  for (int i = 0; i < 40; ++i) lengths.push_back((random() % data.size()) | 1);

  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    MD5Context context;
    MD5::Init(&context);
    for (std::size_t done = 0; done < length;) {
      // A piece may be 0 bytes long, so empty updates are covered as well; the loop then simply
      // draws again.
      const std::size_t piece = std::min<std::size_t>(length - done, random() % 200);
      MD5::Update(&context, data.data() + done, piece);
      done += piece;
    }
    unsigned char digest[16];
    MD5::Final(&context, digest);
    EXPECT_EQ(Md5ToUpperHex(digest), OpenSslHex(data.data(), length));
  }
}

TEST(Md5, DigestStreamReadsFromCurrentPositionToEnd) {
  std::FILE* file = StreamOf("0123456789abc");
  MD5 md5;
  unsigned char digest[16];
  // Skips the ten digits and leaves "abc" to hash.
  std::fseek(file, 10, SEEK_SET);
  ASSERT_EQ(md5.DigestStream(file, digest), 1);
  EXPECT_EQ(md5.ToHex(), "900150983cd24fb0d6963f7d28e17f72");  // "abc"
  ASSERT_EQ(md5.DigestStream(file, digest), 1);  // already at its end
  EXPECT_EQ(md5.ToHex(), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5.DigestStream(nullptr, digest), 0);
  std::fclose(file);
}

TEST(Md5, DigestFileOfMissingPathLeavesOutputUntouched) {
  MD5 md5;
  unsigned char digest[16];
  // The marker bytes show that neither failed call below touched the output.
  std::memset(digest, 0xAB, sizeof digest);
  EXPECT_EQ(md5.DigestFile("/nonexistent/pelmor/file.bin", digest), 0);
  EXPECT_EQ(md5.DigestFile("/tmp", digest), 0);
  for (unsigned char byte : digest) EXPECT_EQ(byte, 0xAB);

  char path[] = "/tmp/pelmor-md5-XXXXXX";
  // mkstemp writes the real name over the X's, so path must be a writable array.
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  ::close(fd);
  EXPECT_EQ(md5.DigestFile(path, digest), 1);
  EXPECT_EQ(md5.ToHex(), "900150983cd24fb0d6963f7d28e17f72");
  std::remove(path);
}

TEST(Md5, GetFileMd5NeedsRoomForTerminatorAndKeepsPosition) {
  std::FILE* file = StreamOf("message digest");
  char buffer[40];
  std::memset(buffer, 'x', sizeof buffer);
  // The text takes 32 digits and a terminator, so 32 bytes are one too few and nothing is written.
  EXPECT_EQ(GetFileMd5(file, buffer, 32), 0);
  EXPECT_EQ(buffer[0], 'x');

  // From offset 5 the digest is still that of the whole text, and the offset is 5 again
  // afterwards.
  std::fseek(file, 5, SEEK_SET);
  ASSERT_EQ(GetFileMd5(file, buffer, 33), 1);
  EXPECT_STREQ(buffer, "F96B697D7CB7938D525A2F31AAF161D0");
  EXPECT_EQ(std::ftell(file), 5);
  EXPECT_EQ(GetFileMd5(nullptr, buffer, sizeof buffer), 0);
  std::fclose(file);
}

// A stream on a folder opens, but every read fails: no digest may come of it.
TEST(Md5, ReadErrorsAreFailuresNotDigestsOfNothing) {
  char folder[] = "/tmp/pelmor-md5-dir-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  std::FILE* stream = std::fopen(folder, "rb");
  ASSERT_NE(stream, nullptr);

  MD5 md5;
  unsigned char digest[16];
  std::memset(digest, 0xAB, sizeof digest);
  EXPECT_EQ(md5.DigestStream(stream, digest), 0);
  for (unsigned char byte : digest) EXPECT_EQ(byte, 0xAB);
  char text[33];
  EXPECT_EQ(GetFileMd5(stream, text, sizeof text), 0);
  // A failed read leaves an empty string, unlike the too small buffer, which is not touched at
  // all.
  EXPECT_STREQ(text, "");
  std::vector<std::string> digests = {"kept"};
  EXPECT_EQ(GetFileBlockMd5List(stream, 1024, digests), 0);
  EXPECT_EQ(digests, std::vector<std::string>{"kept"});
  std::fclose(stream);
  ::rmdir(folder);
}

TEST(Md5, BlockListCutsTheFileIntoBlocksFromItsStart) {
  const std::size_t kBlock = 1024;
  std::string bytes(2 * kBlock + 1, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());

  struct Case {
    std::size_t size;
    std::size_t blocks;
  };
  // The last block may be short: 1025 bytes make blocks of 1024 and 1. An empty file gives no
  // block, not the digest of nothing.
  for (const Case c : {Case{0, 0}, Case{kBlock, 1}, Case{kBlock + 1, 2}, Case{2 * kBlock + 1, 3}}) {
    SCOPED_TRACE(c.size);
    std::FILE* file = StreamOf(bytes.substr(0, c.size));
    // Starting halfway shows that the blocks are counted from the start of the file and that the
    // position is restored.
    std::fseek(file, static_cast<long>(c.size / 2), SEEK_SET);
    std::vector<std::string> digests = {"kept"};
    ASSERT_EQ(GetFileBlockMd5List(file, kBlock, digests), 1);
    // Digests are appended after what the list already holds.
    ASSERT_EQ(digests.size(), 1 + c.blocks);
    EXPECT_EQ(digests[0], "kept");
    for (std::size_t i = 0; i < c.blocks; ++i) {
      // For 2049 bytes and i = 2 this is min(1024, 2049 - 2048) = 1.
      const std::size_t length = std::min(kBlock, c.size - i * kBlock);
      EXPECT_EQ(digests[1 + i], OpenSslHex(raw + i * kBlock, length));
    }
    EXPECT_EQ(std::ftell(file), static_cast<long>(c.size / 2));
    std::fclose(file);
  }
  std::vector<std::string> digests;
  EXPECT_EQ(GetFileBlockMd5List(nullptr, kBlock, digests), 0);
}

}  // namespace
