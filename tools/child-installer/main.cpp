// Stand-in for the product's full installer, as the setup downloads and runs it:
//
//   /start_mode_online /very_silent /output_progress:<section> [/desktop] /install_path"<folder>"
//
// It records its arguments, reports "install:0" to "install:1000" in the named 4096-byte section
// (opened, never created, and only when it is root's or the installing user's), puts the product's programs and an uninstaller into the install folder
// and ends with the exit code asked for.
//
// Environment (all optional):
//   PELMOR_CHILD_ARGV_FILE    where to record the arguments (default: own path + ".argv"), one per
//                             line, argv[0] first
//   PELMOR_CHILD_DURATION_MS  how long the install takes (default 3000)
//   PELMOR_CHILD_EXIT_CODE    the exit code of a run that did its work (default 0)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// The product stand-in's image, carried inside this program so that the installer needs no
// other file when it runs from wherever it was downloaded to.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    "pelmor_product_image:\n"
    ".incbin \"" PELMOR_PRODUCT_IMAGE "\"\n"
    "pelmor_product_image_end:\n"
    ".balign 8\n"
    "pelmor_product_image_size:\n"
    ".quad pelmor_product_image_end - pelmor_product_image\n"
    ".popsection\n");
extern "C" const unsigned char pelmor_product_image[];
extern "C" const std::uint64_t pelmor_product_image_size;

namespace {

constexpr std::size_t kSectionSize = 4096;
constexpr int kSteps = 20;
constexpr const char* kProgramFiles[] = {"Pelmor.exe", "Pelmor64.exe", "uninstall.exe"};

struct Options {
  std::string section;
  std::optional<std::string> installPath;
};

// After the Windows-rules split the quotes around the folder are gone; a caller that passes the
// switch unsplit still gets its folder.
std::string Unquote(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return std::string(text);
}

Options ParseArguments(int argc, char** argv) {
  constexpr std::string_view kProgress = "/output_progress:";
  constexpr std::string_view kInstallPath = "/install_path";
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with(kProgress))
      options.section = arg.substr(kProgress.size());
    else if (arg.starts_with(kInstallPath))
      options.installPath = Unquote(arg.substr(kInstallPath.size()));
  }
  return options;
}

std::string OwnPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  return (errno || *end) ? fallback : value;
}

bool RecordArguments(int argc, char** argv) {
  const char* override_path = std::getenv("PELMOR_CHILD_ARGV_FILE");
  std::string own = OwnPath();
  std::string record = override_path && *override_path ? override_path : own + ".argv";
  if (record == ".argv") return false;
  std::FILE* out = std::fopen(record.c_str(), "w");
  if (!out) {
    std::perror(record.c_str());
    return false;
  }
  for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  return std::fclose(out) == 0;
}

// Whether a section of `owner` may carry the progress: root's, or the user's the install runs
// for (this process's own, or the one pkexec ran it for). Another user's section under the name
// is never written.
bool IsTrustedOwner(uid_t owner) {
  if (owner == 0 || owner == getuid()) return true;
  const long invoker = EnvNumber("PKEXEC_UID", -1);
  return invoker > 0 && static_cast<uid_t>(invoker) == owner;
}

// The setup's progress section: shared memory "/" + name, made by the setup. -1 when there is
// none to open, when it is too small to hold the text safely, or when it is not a section of a
// trusted owner. It is written with pwrite, never mapped: whoever can shrink it meanwhile makes
// no write fault.
int OpenSection(const std::string& name) {
  if (name.empty() || name.size() > 250 || name.find('/') != std::string::npos) return -1;
  int fd = shm_open(("/" + name).c_str(), O_RDWR | O_NONBLOCK, 0);
  if (fd < 0) {
    std::fprintf(stderr, "child-installer: no section %s: %s\n", name.c_str(), std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kSectionSize)) {
    close(fd);
    return -1;
  }
  if (!IsTrustedOwner(st.st_uid)) {
    std::fprintf(stderr, "child-installer: section %s belongs to user %u: not used\n", name.c_str(),
                 static_cast<unsigned>(st.st_uid));
    close(fd);
    return -1;
  }
  return fd;
}

void WriteProgress(int section, int perMille) {
  if (section < 0) return;
  char text[32];
  int n = std::snprintf(text, sizeof text, "install:%d", perMille);
  // One write of the text with its zero; a failed one only costs this step's progress.
  while (pwrite(section, text, static_cast<size_t>(n) + 1, 0) < 0 && errno == EINTR) {
  }
}

bool WriteProgram(const std::filesystem::path& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(pelmor_product_image, 1, pelmor_product_image_size, out) ==
            pelmor_product_image_size;
  ok = (std::fclose(out) == 0) && ok;
  return ok && chmod(path.c_str(), 0755) == 0;
}

bool InstallFiles(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "child-installer: cannot create %s: %s\n", folder.c_str(),
                 error.message().c_str());
    return false;
  }
  for (const char* name : kProgramFiles) {
    if (!WriteProgram(std::filesystem::path(folder) / name)) {
      std::fprintf(stderr, "child-installer: cannot write %s in %s\n", name, folder.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = RecordArguments(argc, argv);
  Options options = ParseArguments(argc, argv);
  const int section = OpenSection(options.section);
  auto step = std::chrono::milliseconds(std::max(0L, EnvNumber("PELMOR_CHILD_DURATION_MS", 3000))) /
              kSteps;

  for (int i = 0; i <= kSteps; ++i) {
    WriteProgress(section, i * 1000 / kSteps);
    if (i == kSteps / 2 && options.installPath) ok = InstallFiles(*options.installPath) && ok;
    if (i < kSteps) std::this_thread::sleep_for(step);
  }
  if (section >= 0) close(section);
  return ok ? static_cast<int>(EnvNumber("PELMOR_CHILD_EXIT_CODE", 0)) : 1;
}
