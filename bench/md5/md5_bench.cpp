// Our MD5 beside OpenSSL's over 256 MiB, in memory and from a file read through stdio.
// Usage: bench_md5 [folder for the temporary file]
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/md5.h"

namespace {

// 268,435,456 bytes; a multiple of 8, which the fill loop in main needs because it writes whole
// 8-byte words.
constexpr std::size_t kSize = 256u << 20;
constexpr int kRounds = 3;

// Best of kRounds, in MB/s (10^6 bytes per second).
double Measure(const std::function<void()>& run) {
  double best = 0;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The fastest round counts, as it was the least disturbed by other load. A round of 0.5 s
    // gives 268,435,456 / 0.5 / 1e6, about 536.9 MB/s.
    best = std::max(best, kSize / took.count() / 1e6);
  }
  return best;
}

std::string OpenSslStream(std::FILE* file) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  unsigned char chunk[1024];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) EVP_DigestUpdate(context, chunk, got);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context, digest, &size);
  EVP_MD_CTX_free(context);
  return Md5ToUpperHex(digest);
}

// A ratio above 1 means our code is the faster one.
void Report(const char* what, double ours, double theirs) {
  std::printf("%-8s ours %8.1f MB/s   openssl %8.1f MB/s   ratio %.3f\n", what, ours, theirs,
              ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<unsigned char> data(kSize);
  // The fixed seed gives the same bytes on every run, so results of separate runs can be compared.
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i < kSize; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(&data[i], &word, 8);
  }

  std::string ours, theirs;
  const double memOurs = Measure([&] {
    // A new object for each round, so no hash state is carried from one round into the next.
    MD5 md5;
    md5.DigestHex(data.data(), data.size(), ours);
  });
  const double memTheirs = Measure([&] {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
    theirs = Md5ToUpperHex(digest);
  });
  // Speeds are reported only once both digests agree; each string holds the result of its last
  // round.
  if (ours != theirs) {
    std::fprintf(stderr, "digests differ in memory: %s %s\n", ours.c_str(), theirs.c_str());
    return 1;
  }
  Report("memory", memOurs, memTheirs);

  std::string path = std::string(argc > 1 ? argv[1] : "/tmp") + "/pelmor-md5-bench-XXXXXX";
  // mkstemp replaces the X's inside path itself, so path names the real file for the fopen and
  // unlink below.
  const int fd = ::mkstemp(path.data());
  // The data goes out in one call, and a short write counts as a failure too.
  if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    std::perror("temporary file");
    return 1;
  }
  ::close(fd);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // 32 hex digits and the closing zero.
  char hex[33];
  const double fileOurs = Measure([&] { GetFileMd5(file, hex, sizeof hex); });
  const double fileTheirs = Measure([&] {
    // Each round reads to the end of the file. Without the rewind, the second and third rounds
    // would hash nothing and show a false speed.
    std::rewind(file);
    theirs = OpenSslStream(file);
  });
  std::fclose(file);
  ::unlink(path.c_str());
  if (hex != theirs) {
    std::fprintf(stderr, "digests differ from the file: %s %s\n", hex, theirs.c_str());
    return 1;
  }
  Report("file", fileOurs, fileTheirs);
  return 0;
}
