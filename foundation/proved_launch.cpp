#include "foundation/proved_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/md5.h"
#include "platform/child_environment.h"
#include "platform/elevated_start.h"
#include "platform/sealed_file.h"
#include "platform/win_error.h"

namespace {

bool IsDigestText(std::string_view md5) {
  if (md5.size() != 32) return false;
  for (const char c : md5) {
    // The cast matters: a negative char passed to isxdigit is undefined behaviour.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Ignores case because the computed digest is upper-case while the expected one may be written
// either way.
bool SameDigest(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The runner's report fifo, opened without blocking and only when it is a fifo: as root the
// runner writes into nothing else of the starting user's. -1 when there is none to report to.
int OpenReport(const char* path) {
  // Without O_NONBLOCK, opening a fifo that has no reader would hang; with it the open fails at
  // once. O_NOFOLLOW refuses a symbolic link as the last part of the path.
  const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  // Asks about the opened descriptor, not the path, so the answer holds for the very object
  // written to.
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reporting is best effort: no fifo means nothing to do, and a failed write does not stop the
// start.
void Report(int fd, const void* data, std::size_t size) {
  if (fd >= 0) (void)!::write(fd, data, size);
}

// The digest of every byte the descriptor holds from its start, as upper-case hex; false when
// a read fails. The position is not used.
bool DigestOf(int fd, std::string& hex) {
  MD5Context context;
  MD5::Init(&context);
  unsigned char buffer[1 << 16];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    MD5::Update(&context, buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  unsigned char digest[16];
  MD5::Final(&context, digest);
  hex = Md5ToUpperHex(digest);
  return true;
}

}  // namespace

bool ProveMd5(int fd, std::string_view md5) {
  std::string hex;
  return fd >= 0 && IsDigestText(md5) && DigestOf(fd, hex) && SameDigest(hex, md5);
}

std::uint32_t LaunchProved(platform::LaunchRequest request, std::string_view md5,
                           platform::ChildProcess& child) {
  if (!IsDigestText(md5)) return ERROR_INVALID_PARAMETER;
  std::uint32_t error = ERROR_SUCCESS;
  int opened = -1;
  // A descriptor supplied by the caller is used in place of the path and stays the caller's to
  // close; only one opened here is closed below.
  if (request.programFd < 0) {
    opened = platform::OpenFileToProve(request.program, error);
    if (opened < 0) return error;
  }
  const int sealed = platform::SealedCopy(opened >= 0 ? opened : request.programFd, error);
  if (opened >= 0) ::close(opened);
  if (sealed < 0) return error;
  if (!ProveMd5(sealed, md5)) {
    ::close(sealed);
    return ERROR_INVALID_DATA;
  }
  // Launch receives the descriptor that was just hashed. Opening the path again here would
  // separate the proof from what runs.
  request.programFd = sealed;
  request.provedMd5 = std::string(md5);
  const std::uint32_t result = platform::Launch(request, child);
  ::close(sealed);
  return result;
}

std::uint32_t LaunchAsOpened(platform::LaunchRequest request, platform::ChildProcess& child) {
  if (request.programFd < 0) return ERROR_INVALID_PARAMETER;
  if (request.verb == platform::LaunchVerb::RunAs && !DigestOf(request.programFd, request.provedMd5))
    return ERROR_READ_FAULT;
  return platform::Launch(request, child);
}

bool IsElevatedRunnerCall(int argc, char** argv) {
  return argc > 1 && std::strcmp(argv[1], platform::kRunElevatedSwitch) == 0;
}

int RunElevatedMain(int argc, char** argv) {
  // RUNNER --run-elevated REPORT DIGEST PROGRAM -- ARGS...
  if (argc < 6 || std::strcmp(argv[5], "--") != 0) {
    std::fprintf(stderr, "usage: %s %s REPORT DIGEST PROGRAM -- [ARGS...]\n", argv[0],
                 platform::kRunElevatedSwitch);
    return 2;
  }
  // A caller that has gone must not end this runner while it still has a program to wait for.
  ::signal(SIGPIPE, SIG_IGN);
  const int report = OpenReport(argv[2]);
  Report(report, &platform::kRunnerStarted, 1);
  const std::string_view digest = argv[3];
  const char* program = argv[4];
  const std::string safeName = LogSafe(std::string_view(program));
  auto fail = [&](std::uint32_t error, const char* what) {
    std::fprintf(stderr, "pelmor-setup: %s: %s\n", safeName.c_str(), what);
    Report(report, &error, sizeof error);
    return platform::kRunnerFailedExit;
  };
  const bool proving = digest != platform::kNoDigest;
  if (proving && !IsDigestText(digest)) return fail(ERROR_INVALID_PARAMETER, "malformed digest");
  // Without its caller's control fifo nobody could end what runs here: nothing runs then.
  bool outlivesCaller = false;
  const int control = report < 0 ? -1 : platform::OpenRunnerControl(argv[2], outlivesCaller);
  if (control < 0) return fail(ERROR_BROKEN_PIPE, "has no caller");

  std::uint32_t error = ERROR_SUCCESS;
  const int source = platform::OpenFileToProve(program, error);
  if (source < 0) return fail(error, "cannot be opened");
  const int sealed = platform::SealedCopy(source, error);
  ::close(source);
  if (sealed < 0) return fail(error, "cannot be copied");
  if (proving && !ProveMd5(sealed, digest)) return fail(ERROR_INVALID_DATA, "does not prove");

  std::vector<std::string> argTexts{program};
  for (int i = 6; i < argc; ++i) argTexts.emplace_back(argv[i]);
  pid_t pid = -1;
  error = platform::StartRunnerChild(sealed, std::move(argTexts),
                                     platform::ChildEnvironment(platform::ChildKind::Elevated), pid);
  ::close(sealed);
  if (error != ERROR_SUCCESS) return fail(error, "cannot be run");
  Report(report, &error, sizeof error);  // ERROR_SUCCESS: it runs
  ::close(report);
  return platform::WaitRunnerChild(pid, control, outlivesCaller, safeName);
}
