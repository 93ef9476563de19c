#include "platform/process_table.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "platform/file_stream.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A process may exit while its /proc files are read: what was read so far is used.
std::string ReadText(const fs::path& path) {
  std::string text;
  ReadFileText(path.string(), text);
  return text;
}

std::string ExePath(const fs::path& dir) {
  std::error_code ec;
  std::string path = fs::read_symlink(dir / "exe", ec).string();
  if (ec) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// False for a process that has ended (a zombie, or one being torn down): the state letter
// follows the command name, which may hold blanks and parentheses itself.
bool IsRunning(const fs::path& dir) {
  const std::string stat = ReadText(dir / "stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X' && state != 'x';
}

// The real and effective user from the "Uid:" line of status.
void ReadUsers(const fs::path& dir, ProcessEntry& entry) {
  const std::string status = ReadText(dir / "status");
  const std::size_t at = status.find("\nUid:");
  if (at == std::string::npos) return;
  unsigned long real = 0, effective = 0;
  if (std::sscanf(status.c_str() + at + 5, "%lu %lu", &real, &effective) != 2) return;
  entry.uid = static_cast<uid_t>(real);
  entry.euid = static_cast<uid_t>(effective);
}

// Fills name, path and users. The kernel names a script's process after the script (cut to 15
// characters), while exe is its interpreter: then the script is the argument that comm names.
void Describe(const fs::path& dir, ProcessEntry& entry) {
  ReadUsers(dir, entry);
  std::string comm = ReadText(dir / "comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  const std::string exe = ExePath(dir);
  entry.name = exe.empty() ? comm : BaseName(exe);
  entry.path = exe;
  if (comm.empty() || entry.name.compare(0, 15, comm) == 0) return;

  const std::string cmdline = ReadText(dir / "cmdline");
  std::vector<std::string_view> args;
  for (std::size_t start = 0; start < cmdline.size() && args.size() < 4;) {
    const std::size_t end = cmdline.find('\0', start);
    args.push_back(std::string_view(cmdline).substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (std::string_view arg : args) {
    const std::string base = BaseName(arg);
    if (base.empty() || base.compare(0, comm.size(), comm) != 0) continue;
    entry.name = base;
    if (exe.empty()) {
      entry.path.clear();
    } else {
      std::error_code ec;
      fs::path script(arg);
      if (script.is_relative()) script = fs::read_symlink(dir / "cwd", ec) / script;
      entry.path = ec ? std::string() : script.lexically_normal().string();
    }
    return;
  }
}

}  // namespace

std::vector<ProcessEntry> ListProcesses(const std::string& procRoot) {
  std::vector<ProcessEntry> entries;
  // Stepping with an error code: a range-for would throw when a step fails.
  std::error_code ec;
  for (fs::directory_iterator it(procRoot, ec), last; !ec && it != last; it.increment(ec)) {
    const fs::directory_entry& item = *it;
    const std::string name = item.path().filename().string();
    pid_t pid = 0;
    auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    if (!IsRunning(item.path())) continue;
    ProcessEntry entry;
    entry.pid = pid;
    Describe(item.path(), entry);
    if (!entry.name.empty()) entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return entries;
}

bool ProcessNameMatches(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool TerminateProcessId(pid_t pid, const std::string& expectedPath, uid_t expectedUser) {
  if (pid <= 0 || pid == getpid()) return false;
  // A process descriptor pins the process, so the check below and the signal concern the same
  // one even if the id is reused in between.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (!expectedPath.empty() || expectedUser != kUnknownUser) {
    ProcessEntry now;
    Describe(fs::path("/proc") / std::to_string(pid), now);
    const bool pathMatches = expectedPath.empty() || now.path == expectedPath;
    const bool userMatches =
        expectedUser == kUnknownUser || (now.uid == expectedUser && now.euid == expectedUser);
    if (!pathMatches || !userMatches) {
      if (pidfd >= 0) close(pidfd);
      return false;
    }
  }
  bool sent;
  if (pidfd >= 0) {
    sent = syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
    close(pidfd);
  } else {
    sent = kill(pid, SIGKILL) == 0;
  }
  return sent;
}

}  // namespace platform
