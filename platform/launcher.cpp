#include "platform/launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/host_profile.h"
#include "platform/known_folders.h"
#include "platform/win_error.h"

extern char** environ;

namespace platform {

struct ChildProcess::State {
  pid_t pid = -1;
  bool viaHelper = false;
  std::string privateCopy;  // the copy the helper runs; removed once the child has ended
  std::mutex lock;
  bool reaped = false;
  int status = 0;

  ~State();
  // Collects the exit status when the child has ended; true once it has.
  bool Poll(bool block);
};

struct ChildAccess {
  static void Set(ChildProcess& child, pid_t pid, bool viaHelper, std::string privateCopy) {
    child.state_ = std::make_shared<ChildProcess::State>();
    child.state_->pid = pid;
    child.state_->viaHelper = viaHelper;
    child.state_->privateCopy = std::move(privateCopy);
  }
};

namespace {

// A private copy and the folder made for it alone.
void RemovePrivateCopy(const std::string& path) {
  if (path.empty()) return;
  unlink(path.c_str());
  rmdir(std::filesystem::path(path).parent_path().c_str());
}

// Children whose last handle went away while they still ran; reaped on later starts so they
// do not stay zombies, and their private copies removed then.
struct Orphan {
  pid_t pid;
  std::string privateCopy;
};
std::mutex g_orphanLock;
std::vector<Orphan> g_orphans;

void ReapOrphans() {
  std::lock_guard guard(g_orphanLock);
  std::erase_if(g_orphans, [](const Orphan& orphan) {
    int status = 0;
    const pid_t done = waitpid(orphan.pid, &status, WNOHANG);
    const bool ended = done == orphan.pid || (done < 0 && errno == ECHILD);
    if (ended) RemovePrivateCopy(orphan.privateCopy);
    return ended;
  });
}

std::uint32_t FromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_FORMAT;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case E2BIG:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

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

std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// This process's environment; an unelevated child loses the simulated elevation, and one that
// runs as another user gets that user's home and names.
std::vector<std::string> EnvironmentFor(bool unelevated, const passwd* user) {
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text = *entry;
    if (unelevated && text.starts_with("PELMOR_ELEVATED=")) continue;
    if (user &&
        (text.starts_with("HOME=") || text.starts_with("USER=") || text.starts_with("LOGNAME=")))
      continue;
    env.emplace_back(text);
  }
  if (user) {
    env.push_back(std::string("HOME=") + user->pw_dir);
    env.push_back(std::string("USER=") + user->pw_name);
    env.push_back(std::string("LOGNAME=") + user->pw_name);
  }
  return env;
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
  const int rc = file.find('/') == std::string::npos
                     ? posix_spawnp(&pid, file.c_str(), &actions, &attr, args.data(), env.data())
                     : posix_spawn(&pid, file.c_str(), &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return FromErrno(rc);
}

// Who a forked child becomes before it runs the program.
struct UserDrop {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  const passwd* user = nullptr;
};

UserDrop DropFor(uid_t uid, gid_t gid) {
  UserDrop drop{uid, gid, {}, getpwuid(uid)};
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  if (drop.user && getgrouplist(drop.user->pw_name, gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    getgrouplist(drop.user->pw_name, gid, groups.data(), &count);
  }
  groups.resize(drop.user ? static_cast<std::size_t>(count) : 1);
  if (!drop.user) groups[0] = gid;
  drop.groups = std::move(groups);
  return drop;
}

// posix_spawn can neither change the user nor run a descriptor, so those starts fork. The
// child only makes async-signal-safe calls; an exec failure comes back through a
// close-on-exec pipe.
std::uint32_t SpawnForked(const std::string& file, int programFd, std::vector<std::string>& argv,
                          std::vector<std::string>& envTexts, const std::string& folder,
                          Redirect redirect, const UserDrop* drop, pid_t& pid) {
  auto env = CStrings(envTexts);
  auto args = CStrings(argv);
  const bool searchPath = file.find('/') == std::string::npos;

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return FromErrno(errno);
  pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(pipeFds[0]);
    close(pipeFds[1]);
    return FromErrno(error);
  }
  if (pid == 0) {
    close(pipeFds[0]);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (redirect.out >= 0 &&
        (dup2(redirect.out, STDOUT_FILENO) < 0 ||
         (!redirect.quiet && dup2(redirect.out, STDERR_FILENO) < 0)))
      error = errno;
    if (!error && redirect.quiet) {
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) error = errno;
      if (null > STDERR_FILENO) close(null);
    }
    if (!error && drop &&
        (setgroups(drop->groups.size(), drop->groups.data()) != 0 || setgid(drop->gid) != 0 ||
         setuid(drop->uid) != 0))
      error = errno;
    if (!error && !folder.empty() && chdir(folder.c_str()) != 0) error = errno;
    if (!error) {
      if (programFd >= 0) {
        // A script's interpreter opens the program through /dev/fd, so it must stay open.
        fcntl(programFd, F_SETFD, 0);
        fexecve(programFd, args.data(), env.data());
      } else if (searchPath) {
        execvpe(file.c_str(), args.data(), env.data());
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
    return FromErrno(childError);
  }
  return ERROR_SUCCESS;
}

// A copy of what the descriptor holds, executable, in a new 0700 folder under the private
// temporary folder, for a start that must name a path (through the elevation helper). On
// failure nothing is left behind and `path` is not set.
std::uint32_t PrivateCopy(int programFd, const std::string& name, std::string& path) {
  const std::string temp = KnownFolderPath(KnownFolder::Temp);
  if (temp.empty()) return ERROR_PATH_NOT_FOUND;
  std::string folder = temp + "/run-XXXXXX";
  if (!mkdtemp(folder.data())) return FromErrno(errno);
  const std::string base = std::filesystem::path(name).filename().string();
  const std::string copy = folder + "/" + (base.empty() ? std::string("program") : base);
  const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (out < 0) {
    const std::uint32_t error = FromErrno(errno);
    rmdir(folder.c_str());
    return error;
  }
  char buffer[65536];
  off_t offset = 0;
  std::uint32_t result = ERROR_SUCCESS;
  while (true) {
    const ssize_t got = pread(programFd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result = FromErrno(errno);
      break;
    }
    if (got == 0) break;
    if (write(out, buffer, static_cast<std::size_t>(got)) != got) {
      result = ERROR_WRITE_FAULT;
      break;
    }
    offset += got;
  }
  if (close(out) != 0 && result == ERROR_SUCCESS) result = ERROR_WRITE_FAULT;
  if (result == ERROR_SUCCESS)
    path = copy;
  else
    RemovePrivateCopy(copy);
  return result;
}

}  // namespace

ChildProcess::State::~State() {
  if (Poll(false)) return;
  std::lock_guard guard(g_orphanLock);
  g_orphans.push_back({pid, std::move(privateCopy)});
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
    RemovePrivateCopy(privateCopy);
    privateCopy.clear();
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
  const auto code = static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (state_->viaHelper && code == 126) return ERROR_CANCELLED;
  if (state_->viaHelper && code == 127) return ERROR_ACCESS_DENIED;
  return code;
}

bool ChildProcess::Terminate() const {
  if (!state_ || state_->Poll(false)) return false;
  return kill(state_->pid, SIGKILL) == 0;
}

bool InvokingDesktopUser(uid_t& uid, gid_t& gid) {
  if (geteuid() != 0) return false;
  for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
    const char* text = std::getenv(name);
    if (!text || !*text) continue;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > 0x7fffffffUL) continue;
    uid = static_cast<uid_t>(value);
    const passwd* user = getpwuid(uid);
    const char* gidText = std::string_view(name) == "SUDO_UID" ? std::getenv("SUDO_GID") : nullptr;
    if (gidText && *gidText)
      gid = static_cast<gid_t>(std::strtoul(gidText, nullptr, 10));
    else
      gid = user ? user->pw_gid : static_cast<gid_t>(value);
    return true;
  }
  return false;
}

std::string ElevationHelper() {
  const char* helper = std::getenv("PELMOR_ELEVATE");
  return helper && *helper ? helper : "pkexec";
}

std::uint32_t Launch(const LaunchRequest& request, ChildProcess& child) {
  ReapOrphans();
  if (request.program.empty()) return ERROR_FILE_NOT_FOUND;
  const bool fromFd = request.programFd >= 0;
  const bool hasSlash = request.program.find('/') != std::string::npos;
  std::string file = request.program;
  std::vector<std::string> argv{request.program};
  argv.insert(argv.end(), request.args.begin(), request.args.end());
  bool viaHelper = false;
  std::string privateCopy;

  const bool isWeb = !fromFd && request.verb == LaunchVerb::Open && IsWebAddress(request.program);
  const bool isPath = !fromFd && hasSlash && !isWeb;
  const mode_t mode = isPath ? FileMode(file) : 0;
  if (isPath && mode == 0) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  if (isWeb || (isPath && request.verb == LaunchVerb::Open && S_ISREG(mode) &&
                !IsExecutableFile(file))) {
    file = "xdg-open";
    argv = {file, request.program};
  } else if (request.verb == LaunchVerb::RunAs && !HostIsElevated()) {
    std::error_code ec;
    if (fromFd) {
      // The helper needs a path: a private copy of what was read through the descriptor.
      if (auto error = PrivateCopy(request.programFd, request.program, privateCopy)) return error;
      argv[0] = file = privateCopy;
    } else if (hasSlash) {
      argv[0] = std::filesystem::absolute(file, ec).string();  // the helper wants it absolute
    }
    file = ElevationHelper();
    argv.insert(argv.begin(), file);
    viaHelper = true;
  }

  int outputFd = -1;
  Redirect redirect;
  if (!request.outputFile.empty()) {
    outputFd = open(request.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (outputFd < 0) {
      const std::uint32_t error = FromErrno(errno);
      RemovePrivateCopy(privateCopy);
      return error;
    }
    redirect.out = outputFd;
  } else if (request.stdoutFd >= 0) {
    redirect = {request.stdoutFd, true};
  }
  pid_t pid = -1;
  uid_t uid = 0;
  gid_t gid = 0;
  const bool unelevated = request.user == LaunchUser::Unelevated;
  const bool drop =
      unelevated && request.verb != LaunchVerb::RunAs && InvokingDesktopUser(uid, gid);
  const int runFd = fromFd && !viaHelper ? request.programFd : -1;
  std::uint32_t result;
  if (drop || runFd >= 0) {
    const UserDrop target = drop ? DropFor(uid, gid) : UserDrop{};
    auto env = EnvironmentFor(unelevated, drop ? target.user : nullptr);
    result = SpawnForked(file, runFd, argv, env, request.workingFolder, redirect,
                         drop ? &target : nullptr, pid);
  } else {
    auto env = EnvironmentFor(unelevated, nullptr);
    result = SpawnDirect(file, argv, env, request.workingFolder, redirect, pid);
  }
  if (outputFd >= 0) close(outputFd);
  if (result != ERROR_SUCCESS) {
    RemovePrivateCopy(privateCopy);
    return result;
  }
  ChildAccess::Set(child, pid, viaHelper, std::move(privateCopy));
  return ERROR_SUCCESS;
}

}  // namespace platform
