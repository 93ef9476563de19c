// Copies a program and pads it with bytes after its end, which the loader never reads, so that
// the stand-in installer is as long as a download needs to be to exercise ranges and blocks.
//
//   pelmor-pad-file IN OUT TOTAL_SIZE SEED
//
// The padding is a fixed pseudo-random sequence of the seed, so every 1 MiB block differs and a
// build gives the same bytes every time.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool ParseSize(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return !errno && end != text && !*end;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "pelmor-pad-file: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("usage: pelmor-pad-file IN OUT TOTAL_SIZE SEED\n\n"
                "Copies the program IN to OUT and pads it to TOTAL_SIZE bytes with a fixed\n"
                "pseudo-random sequence of SEED, which the loader never reads.\n");
    return 0;
  }
  std::uint64_t total = 0, seed = 0;
  if (argc != 5 || !ParseSize(argv[3], total) || !ParseSize(argv[4], seed))
    return Fail("usage: pelmor-pad-file IN OUT TOTAL_SIZE SEED");

  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) return Fail(std::string("cannot read ") + argv[1]);
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  bool readOk = !std::ferror(in);
  std::fclose(in);
  if (!readOk) return Fail(std::string("cannot read ") + argv[1]);
  if (bytes.size() > total) return Fail("the program is longer than the size asked for");

  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;  // xorshift64*, never 0
  while (bytes.size() < total) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    bytes.push_back(static_cast<unsigned char>((state * 0x2545F4914F6CDD1Dull) >> 56));
  }

  std::string temp = std::string(argv[2]) + ".part";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return Fail("cannot write " + temp);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok || chmod(temp.c_str(), 0755) != 0 || std::rename(temp.c_str(), argv[2]) != 0) {
    std::remove(temp.c_str());
    return Fail(std::string("cannot write ") + argv[2]);
  }
  return 0;
}
