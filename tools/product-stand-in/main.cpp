// Stand-in for the product's programs (the main program, the uninstaller): records how it was
// started and ends. The record is the file named by PELMOR_PRODUCT_ARGV_FILE, else the program's
// own path followed by ".argv"; it holds one argument per line, argv[0] first, and is replaced by
// every run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string OwnPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  return std::string(path, static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  const char* override_path = std::getenv("PELMOR_PRODUCT_ARGV_FILE");
  std::string record = override_path && *override_path ? override_path : OwnPath() + ".argv";
  if (record == ".argv") return 1;
  // Written beside it and renamed into place, so a reader sees no record or a whole one.
  const std::string partial = record + ".part-" + std::to_string(getpid());
  std::FILE* out = std::fopen(partial.c_str(), "w");
  if (!out) {
    std::perror(partial.c_str());
    return 1;
  }
  for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  if (std::fclose(out) != 0 || std::rename(partial.c_str(), record.c_str()) != 0) {
    std::perror(record.c_str());
    return 1;
  }
  return 0;
}
