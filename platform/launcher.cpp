#include "platform/launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "deployment_config.h"
#include "platform/child_environment.h"
#include "platform/elevated_start.h"
#include "platform/host_profile.h"
#include "platform/known_folders.h"
#include "platform/module_path.h"
#include "platform/sealed_file.h"
#include "platform/test_switches.h"
#include "platform/win_error.h"

namespace platform {

struct ChildProcess::State {
  pid_t pid = -1;
  std::string runFolder;  // the folder of a start through the helper; removed once it ended
  int control = -1;       // the runner's control fifo (through the helper); closed once it ended
  std::mutex lock;
  bool reaped = false;
  int status = 0;

  ~State();
  // Collects the exit status when the child has ended; true once it has.
  bool Poll(bool block);
};

struct ChildAccess {
  static void Set(ChildProcess& child, pid_t pid, std::string runFolder, int control) {
    child.state_ = std::make_shared<ChildProcess::State>();
    child.state_->pid = pid;
    child.state_->runFolder = std::move(runFolder);
    child.state_->control = control;
  }
};

namespace {

constexpr char kReportName[] = "started";

// The folder made for one start through the helper, with what it holds (the program's copy
// and the report fifo); it holds nothing else.
void RemoveRunFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// Children whose last handle went away while they still ran; reaped on later starts so they
// do not stay zombies, and their run folders removed then. An orphan's control fifo stays open
// until then: the runner ends it only when this process goes away.
struct Orphan {
  pid_t pid;
  std::string runFolder;
  int control;
};
std::mutex g_orphanLock;
std::vector<Orphan> g_orphans;

void ReapOrphans() {
  std::lock_guard guard(g_orphanLock);
  std::erase_if(g_orphans, [](const Orphan& orphan) {
    int status = 0;
    const pid_t done = waitpid(orphan.pid, &status, WNOHANG);
    const bool ended = done == orphan.pid || (done < 0 && errno == ECHILD);
    if (ended) {
      RemoveRunFolder(orphan.runFolder);
      if (orphan.control >= 0) close(orphan.control);
    }
    return ended;
  });
}

std::mutex g_runnerLock;
std::string g_runner;

bool IsWebAddress(std::string_view text) {
  auto startsNoCase = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
  };
  return startsNoCase("http://") || startsNoCase("https://");
}

// The file's mode (links followed), or 0 with errno set when it cannot be looked at. Unlike
// std::filesystem's tests this never throws, for a path too long or under a closed folder.
mode_t FileMode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

bool IsExecutableFile(const std::string& path) {
  return S_ISREG(FileMode(path)) && access(path.c_str(), X_OK) == 0;
}

// A bare program name looked up in PATH; empty when none is found. Unlike posix_spawnp, an
// empty or relative entry is passed over: it names the current folder (or one below it), which
// may be anyone's, and a program found there would run in place of the system's.
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    if (folder.starts_with('/')) {
      const std::string candidate = std::string(folder) + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Where the child's standard streams go; by default they are this process's.
struct Redirect {
  int out = -1;         // stdout, and stderr too unless `quiet`
  bool quiet = false;  // stdin and stderr are /dev/null
};

std::uint32_t SpawnDirect(const std::string& file, std::vector<std::string>& argv,
                          std::vector<std::string>& envTexts, const std::string& folder,
                          Redirect redirect, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (redirect.out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, redirect.out, STDOUT_FILENO);
    if (!redirect.quiet) posix_spawn_file_actions_adddup2(&actions, redirect.out, STDERR_FILENO);
  }
  if (redirect.quiet) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // The child starts with no blocked signals and default handlers, whatever this process set.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  auto args = CStrings(argv);
  auto env = CStrings(envTexts);
  const int rc = posix_spawn(&pid, file.c_str(), &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return Win32FromErrno(rc);
}

// posix_spawn can neither change the user nor run a descriptor, so those starts fork. The
// child only makes async-signal-safe calls; an exec failure comes back through a
// close-on-exec pipe. With `dieWithParent` the child is killed when this process ends.
std::uint32_t SpawnForked(const std::string& file, int programFd, std::vector<std::string>& argv,
                          std::vector<std::string>& envTexts, const std::string& folder,
                          Redirect redirect, const UserDrop* drop, pid_t& pid,
                          bool dieWithParent = false) {
  auto env = CStrings(envTexts);
  auto args = CStrings(argv);
  const pid_t parent = getpid();

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return Win32FromErrno(errno);
  pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(pipeFds[0]);
    close(pipeFds[1]);
    return Win32FromErrno(error);
  }
  if (pid == 0) {
    close(pipeFds[0]);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (dieWithParent) {
      signal(SIGPIPE, SIG_DFL);  // the runner ignores it; the program gets the default
      // The parent may have ended before the death signal was armed.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    }
    if (redirect.out >= 0 &&
        (dup2(redirect.out, STDOUT_FILENO) < 0 ||
         (!redirect.quiet && dup2(redirect.out, STDERR_FILENO) < 0)))
      error = errno;
    if (!error && redirect.quiet) {
      const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) error = errno;
      if (null > STDERR_FILENO) close(null);
    }
    if (!error && drop &&
        (setgroups(drop->groups.size(), drop->groups.data()) != 0 || setgid(drop->gid) != 0 ||
         setuid(drop->uid) != 0))
      error = errno;
    if (!error && !folder.empty() && chdir(folder.c_str()) != 0) error = errno;
    if (!error) {
      // Only 0 to 2 reach the program, and the program's own descriptor: a script's
      // interpreter opens it through /dev/fd. The error pipe closes with the exec.
      CloseOnExecFrom3(programFd);
      if (programFd >= 0) {
        fexecve(programFd, args.data(), env.data());
      } else {
        execve(file.c_str(), args.data(), env.data());
      }
      error = errno;
    }
    (void)!write(pipeFds[1], &error, sizeof error);
    _exit(127);
  }
  close(pipeFds[1]);
  int childError = 0;
  ssize_t got;
  do got = read(pipeFds[0], &childError, sizeof childError);
  while (got < 0 && errno == EINTR);
  close(pipeFds[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    waitpid(pid, nullptr, 0);
    return Win32FromErrno(childError);
  }
  return ERROR_SUCCESS;
}

// Copies what the descriptor holds into `path`, made executable for its owner alone.
std::uint32_t WriteCopy(int programFd, const std::string& path) {
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (out < 0) return Win32FromErrno(errno);
  std::uint32_t result = CopyBytes(programFd, out);
  if (close(out) != 0 && result == ERROR_SUCCESS) result = ERROR_WRITE_FAULT;
  return result;
}

// What a start through the helper needs: a new 0700 folder under the private temporary folder
// holding the report fifo (open for reading here), the control fifo (open for writing here,
// its mode byte written) and, for a start from a descriptor, the program's copy.
struct HelperStart {
  std::string folder;
  std::string program;  // the path the runner is handed
  int report = -1;
  int control = -1;

  HelperStart() = default;
  HelperStart(const HelperStart&) = delete;
  HelperStart& operator=(const HelperStart&) = delete;
  ~HelperStart() {
    if (report >= 0) close(report);
    if (control >= 0) close(control);
    RemoveRunFolder(folder);
  }
  // The folder and the control fifo outlive this object: the child's handle keeps them until
  // the child has ended.
  std::string Release(int& controlFd) {
    if (report >= 0) close(report);
    report = -1;
    controlFd = std::exchange(control, -1);
    return std::exchange(folder, {});
  }
};

std::uint32_t PrepareHelperStart(const LaunchRequest& request, HelperStart& start) {
  const std::string temp = KnownFolderPath(KnownFolder::Temp);
  if (temp.empty()) return ERROR_PATH_NOT_FOUND;
  std::string folder = temp + "/run-XXXXXX";
  if (!mkdtemp(folder.data())) return Win32FromErrno(errno);
  start.folder = folder;
  if (request.programFd >= 0) {
    const std::string base = std::filesystem::path(request.program).filename().string();
    const bool taken = base.empty() || base == kReportName || base == kControlName;
    start.program = folder + "/" + (taken ? "program" : base);
    if (auto error = WriteCopy(request.programFd, start.program)) return error;
  } else {
    // The runner wants the program's own path: it follows no link, and a bare name is
    // looked up here, in this user's PATH.
    const std::string named = request.program.find('/') == std::string::npos
                                  ? FindInPath(request.program)
                                  : request.program;
    std::error_code ec;
    if (!named.empty()) start.program = std::filesystem::canonical(named, ec).string();
    if (start.program.empty()) return ERROR_FILE_NOT_FOUND;
  }
  const std::string report = folder + "/" + kReportName;
  if (mkfifo(report.c_str(), 0600) != 0) return Win32FromErrno(errno);
  // Opened before the helper runs, so the runner's open for writing finds a reader.
  start.report = open(report.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (start.report < 0) return Win32FromErrno(errno);
  // Held for reading too, so it opens without a reader and a request never meets a closed
  // pipe; the runner sees its end when this descriptor closes.
  const std::string control = folder + "/" + kControlName;
  if (mkfifo(control.c_str(), 0600) != 0) return Win32FromErrno(errno);
  start.control = open(control.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (start.control < 0) return Win32FromErrno(errno);
  const char mode = request.outlivesCaller ? kOutliveCaller : kEndWithCaller;
  return write(start.control, &mode, 1) == 1 ? ERROR_SUCCESS : Win32FromErrno(errno);
}

// Waits until the elevated program has started or the helper has ended without starting it.
// The runner's report stays silent until it runs as root, and gives its verdict once the
// program runs or could not be started.
std::uint32_t AwaitElevatedStart(pid_t pid, int report) {
  constexpr std::size_t kVerdict = 1 + sizeof(std::uint32_t);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  std::string said;
  bool closed = false, ended = false;
  while (!closed && !ended && said.size() < kVerdict) {
    pollfd entries[2] = {{report, POLLIN, 0}, {pidfd, POLLIN, 0}};
    // Without a process descriptor (an old kernel) the end is looked for every 100 ms.
    const int ready = poll(entries, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? -1 : 100);
    if (ready < 0 && errno != EINTR) break;
    char buffer[16];
    ssize_t got;
    while ((got = read(report, buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<std::size_t>(got));
    closed = got == 0 && (entries[0].revents & POLLHUP);
    siginfo_t info{};
    ended = pidfd >= 0 ? (entries[1].revents & POLLIN) != 0
                       : waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }
  if (pidfd >= 0) close(pidfd);
  if (!said.empty() && said[0] == kRunnerStarted) {
    if (said.size() < kVerdict) return ERROR_INVALID_FUNCTION;  // the runner died before it
    std::uint32_t error;
    std::memcpy(&error, said.data() + 1, sizeof error);
    return error;
  }
  // The helper ended without the runner: the prompt was refused, or the helper failed.
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return ERROR_ACCESS_DENIED;
  const bool exited = WIFEXITED(status);
  if (exited && WEXITSTATUS(status) == 126) return ERROR_CANCELLED;
  return ERROR_ACCESS_DENIED;
}

// Opens the file the child's output goes to; a link planted there is not followed.
int OpenOutput(const std::string& path, std::uint32_t& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  error = fd < 0 ? Win32FromErrno(errno) : ERROR_SUCCESS;
  return fd;
}

}  // namespace

ChildProcess::State::~State() {
  if (Poll(false)) return;
  std::lock_guard guard(g_orphanLock);
  g_orphans.push_back({pid, std::move(runFolder), std::exchange(control, -1)});
}

bool ChildProcess::State::Poll(bool block) {
  std::lock_guard guard(lock);
  if (reaped) return true;
  int got = 0;
  pid_t done;
  do done = waitpid(pid, &got, block ? 0 : WNOHANG);
  while (done < 0 && errno == EINTR);
  if (done == pid) {
    reaped = true;
    status = got;
  } else if (done < 0) {
    reaped = true;  // someone else collected it; its code is lost
    status = 0;
  }
  if (reaped) {
    RemoveRunFolder(runFolder);
    runFolder.clear();
    if (control >= 0) close(control);
    control = -1;
  }
  return reaped;
}

pid_t ChildProcess::pid() const { return state_ ? state_->pid : -1; }

std::uint32_t ChildProcess::Wait(std::uint32_t timeoutMs) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  if (timeoutMs == kInfiniteWait) {
    state_->Poll(true);
    return kWaitObject0;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, state_->pid, 0));
  while (!state_->Poll(false)) {
    const auto remaining = deadline - Clock::now();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    if (remaining <= Clock::duration::zero()) {
      if (pidfd >= 0) close(pidfd);
      return WAIT_TIMEOUT;
    }
    if (pidfd >= 0) {
      pollfd entry{pidfd, POLLIN, 0};
      poll(&entry, 1, static_cast<int>(left));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 5)));
    }
  }
  if (pidfd >= 0) close(pidfd);
  return kWaitObject0;
}

std::uint32_t ChildProcess::ExitCode() const {
  if (!state_) return ERROR_INVALID_HANDLE;
  if (!state_->Poll(false)) return STILL_ACTIVE;
  std::lock_guard guard(state_->lock);
  const int status = state_->status;
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return static_cast<std::uint32_t>(WEXITSTATUS(status));
}

bool ChildProcess::Terminate() const {
  if (!state_ || state_->Poll(false)) return false;
  std::lock_guard guard(state_->lock);
  if (state_->reaped) return false;
  if (state_->control >= 0) {
    ssize_t put;
    do put = write(state_->control, &kEndRequest, 1);
    while (put < 0 && errno == EINTR);
    return put == 1;
  }
  return kill(state_->pid, SIGKILL) == 0;
}

std::uint32_t ChildProcess::End(std::uint32_t timeoutMs) const {
  if (!state_) return ERROR_INVALID_HANDLE;
  if (!Terminate()) {
    const int error = errno;
    if (!state_->Poll(false)) return error ? Win32FromErrno(error) : ERROR_INVALID_FUNCTION;
  }
  return Wait(timeoutMs) == kWaitObject0 ? ERROR_SUCCESS : WAIT_TIMEOUT;
}

std::string ElevationHelper() {
  const std::string helper = ReadTestSwitch(TestSwitch::Elevate).value_or("");
  return helper.empty() ? PELMOR_ELEVATION_HELPER : helper;
}

void SetElevatedRunner(std::string path) {
  std::lock_guard guard(g_runnerLock);
  g_runner = std::move(path);
}

std::string ElevatedRunner() {
  {
    std::lock_guard guard(g_runnerLock);
    if (!g_runner.empty()) return g_runner;
  }
  return ModuleFilePath();
}

std::uint32_t Launch(const LaunchRequest& request, ChildProcess& child) {
  ReapOrphans();
  if (request.program.empty()) return ERROR_FILE_NOT_FOUND;
  const bool fromFd = request.programFd >= 0;
  const bool hasSlash = request.program.find('/') != std::string::npos;
  std::string file = request.program;
  std::vector<std::string> argv{request.program};
  argv.insert(argv.end(), request.args.begin(), request.args.end());

  const bool isWeb = !fromFd && request.verb == LaunchVerb::Open && IsWebAddress(request.program);
  const bool isPath = !fromFd && hasSlash && !isWeb;
  const mode_t mode = isPath ? FileMode(file) : 0;
  if (isPath && mode == 0) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  const bool viaXdgOpen = isWeb || (isPath && request.verb == LaunchVerb::Open && S_ISREG(mode) &&
                                    !IsExecutableFile(file));
  const bool elevated = !viaXdgOpen && request.verb == LaunchVerb::RunAs;
  const bool viaHelper = elevated && !HostIsElevated();
  HelperStart helperStart;
  if (viaXdgOpen) {
    file = "xdg-open";
    argv = {file, request.program};
  }
  if (viaHelper) {
    const std::string runner = ElevatedRunner();
    if (runner.empty()) return ERROR_FILE_NOT_FOUND;
    if (auto error = PrepareHelperStart(request, helperStart)) return error;
    file = ElevationHelper();
    argv = {file,
            runner,
            kRunElevatedSwitch,
            helperStart.folder + "/" + kReportName,
            request.provedMd5.empty() ? kNoDigest : request.provedMd5,
            helperStart.program,
            "--"};
    argv.insert(argv.end(), request.args.begin(), request.args.end());
  }
  // A program run from its descriptor needs no path; every other bare name is looked up here.
  const bool runsFromFd = fromFd && !viaHelper;
  if (!runsFromFd && file.find('/') == std::string::npos) {
    file = FindInPath(file);
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
  }

  const bool unelevated = request.user == LaunchUser::Unelevated && !elevated;
  UserDrop drop;
  bool dropping = false;
  if (unelevated) {
    uid_t uid = 0;
    gid_t gid = 0;
    switch (InvokingDesktopUser(uid, gid)) {
      case DesktopUser::None:
        break;
      case DesktopUser::Refused:
        return ERROR_ACCESS_DENIED;
      case DesktopUser::Known:
        if (!MakeUserDrop(uid, gid, drop)) return ERROR_ACCESS_DENIED;
        dropping = true;
        break;
    }
  }
  auto env = dropping ? drop.environment
                      : ChildEnvironment(elevated     ? ChildKind::Elevated
                                         : unelevated ? ChildKind::Unelevated
                                                      : ChildKind::AsIs);

  std::uint32_t result = ERROR_SUCCESS;
  int outputFd = -1;
  Redirect redirect;
  if (!request.outputFile.empty()) {
    outputFd = OpenOutput(request.outputFile, result);
    if (outputFd < 0) return result;
    redirect.out = outputFd;
  } else if (request.stdoutFd >= 0) {
    redirect = {request.stdoutFd, true};
  }
  pid_t pid = -1;
  const int runFd = runsFromFd ? request.programFd : -1;
  if (dropping || runFd >= 0) {
    result = SpawnForked(file, runFd, argv, env, request.workingFolder, redirect,
                         dropping ? &drop : nullptr, pid);
  } else {
    result = SpawnDirect(file, argv, env, request.workingFolder, redirect, pid);
  }
  if (outputFd >= 0) close(outputFd);
  if (result == ERROR_SUCCESS && viaHelper) {
    result = AwaitElevatedStart(pid, helperStart.report);
    if (result != ERROR_SUCCESS) waitpid(pid, nullptr, 0);  // it has ended, or ends now
  }
  if (result != ERROR_SUCCESS) return result;
  int control = -1;
  std::string runFolder = helperStart.Release(control);
  ChildAccess::Set(child, pid, std::move(runFolder), control);
  return ERROR_SUCCESS;
}

int OpenRunnerControl(const std::string& reportPath, bool& outlivesCaller) {
  outlivesCaller = false;
  const std::size_t slash = reportPath.rfind('/');
  if (slash == std::string::npos) return -1;
  const std::string path = reportPath.substr(0, slash + 1) + kControlName;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  char mode = 0;
  ssize_t got = -1;
  if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
    do got = read(fd, &mode, 1);
    while (got < 0 && errno == EINTR);
  }
  // Nothing to read and no writer: whoever started this has gone already.
  if (got != 1 && !(got < 0 && errno == EAGAIN && S_ISFIFO(info.st_mode))) {
    close(fd);
    return -1;
  }
  outlivesCaller = got == 1 && mode == kOutliveCaller;
  return fd;
}

std::uint32_t StartRunnerChild(int programFd, std::vector<std::string> args,
                               std::vector<std::string> env, pid_t& pid) {
  if (args.empty()) return ERROR_INVALID_PARAMETER;
  const std::string name = args.front();
  return SpawnForked(name, programFd, args, env, {}, {}, nullptr, pid, true);
}

int WaitRunnerChild(pid_t pid, int control, bool outlivesCaller, const std::string& safeName) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool watching = control >= 0;
  int status = 0;
  for (;;) {
    pid_t done;
    do done = waitpid(pid, &status, WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == pid || done < 0) break;
    pollfd entries[2] = {{pidfd, POLLIN, 0}, {watching ? control : -1, POLLIN, 0}};
    // Without a process descriptor (an old kernel) the end is looked for every 100 ms.
    if (poll(entries, 2, pidfd >= 0 ? -1 : 100) <= 0 || !entries[1].revents) continue;
    char buffer[64];
    const ssize_t got = read(control, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    const bool asked = got > 0 && std::memchr(buffer, kEndRequest, static_cast<std::size_t>(got));
    const bool callerGone = got <= 0;
    if (callerGone) watching = false;  // nobody can ask any more
    if (!asked && !(callerGone && !outlivesCaller)) continue;
    watching = false;
    if (kill(pid, SIGKILL) != 0 && errno != ESRCH) {
      const int error = errno;
      std::fprintf(stderr, "pelmor-setup: %s: cannot be ended: %s\n", safeName.c_str(),
                   std::strerror(error));
    }
  }
  if (pidfd >= 0) close(pidfd);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : kRunnerFailedExit;
}

}  // namespace platform
