// The folder chooser: the desktop's own (zenity) as a child process, with the nearest folder
// that exists preselected. While it is open the calling thread keeps serving its windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/launcher.h"
#include "platform/thread.h"
#include "platform/utf.h"
#include "platform/win_error.h"
#include "platform/window/headless.h"
#include "platform/window/message_box.h"
#include "platform/window/window_state.h"

namespace platform {
namespace {

constexpr std::size_t kMaxAnswer = 64 * 1024;  // far longer than any path

struct FolderScripts {
  std::mutex mutex;
  std::deque<std::optional<std::u16string>> answers;
  std::vector<headless::FolderRequest> requests;
};

FolderScripts& TheScripts() {
  static FolderScripts scripts;
  return scripts;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// `path` or the closest of its parents that is a folder; empty when none is (a relative path
// that leads nowhere, an empty one).
std::string NearestFolder(std::string path) {
  while (!path.empty()) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (IsFolder(path)) return path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash == 0 ? 1 : slash);
  }
  return {};
}

// What the chooser printed: the folder and a line feed.
std::optional<std::u16string> ParseAnswer(std::string out) {
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.empty() || out.front() != '/' || out.find('\n') != std::string::npos) return std::nullopt;
  return Utf8ToUtf16(out);
}

// Runs the chooser and reads what it prints; the calling thread serves its messages until it
// has ended.
std::optional<std::u16string> RunChooser(const std::vector<std::string>& args,
                                         std::string* failure, std::uint32_t& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = Win32FromErrno(errno);
    if (failure) *failure = "no pipe for the folder chooser";
    return std::nullopt;
  }
  LaunchRequest request;
  request.program = "zenity";
  request.args = args;
  request.stdoutFd = fds[1];
  ChildProcess child;
  const std::uint32_t started = Launch(request, child);
  close(fds[1]);
  if (started != ERROR_SUCCESS) {
    close(fds[0]);
    error = started;
    if (failure) {
      *failure = started == ERROR_FILE_NOT_FOUND
                     ? "the folder chooser (zenity) is not installed"
                     : "the folder chooser (zenity) could not start, error " +
                           std::to_string(started);
    }
    return std::nullopt;
  }
  const auto queue = window::CurrentQueue();
  std::atomic<bool> ended{false};
  std::string out;
  bool too_long = false;
  const std::shared_ptr<Thread> reader = Thread::Start([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (out.size() + static_cast<std::size_t>(got) > kMaxAnswer) {
        too_long = true;
        continue;  // read on, so the chooser never blocks on a full pipe
      }
      out.append(buffer, static_cast<std::size_t>(got));
    }
    child.Wait();
    ended = true;
    queue->Notify(true);  // the loop below looks again
  });
  if (!reader) {
    child.Terminate();
    child.Wait();
    close(fds[0]);
    error = ERROR_NOT_ENOUGH_MEMORY;
    if (failure) *failure = "no thread to read the folder chooser's answer";
    return std::nullopt;
  }
  while (!ended) {
    if (!window::DispatchOne(window::Wait::Yes)) {
      // The application is quitting: the chooser goes with it.
      child.Terminate();
      break;
    }
  }
  reader->Join();
  close(fds[0]);
  const std::uint32_t code = child.ExitCode();
  if (code == 1) return std::nullopt;  // cancelled
  std::optional<std::u16string> chosen = code == 0 && !too_long ? ParseAnswer(out) : std::nullopt;
  if (!chosen) {
    error = code == 0 ? ERROR_INVALID_DATA : code;
    if (failure) *failure = "the folder chooser failed, exit code " + std::to_string(code);
  }
  return chosen;
}

std::optional<std::optional<std::u16string>> NextScriptedAnswer(std::u16string_view title,
                                                                std::u16string_view initial) {
  FolderScripts& scripts = TheScripts();
  std::lock_guard lock(scripts.mutex);
  if (scripts.answers.empty()) return std::nullopt;
  scripts.requests.push_back({std::u16string(title), std::u16string(initial)});
  auto answer = std::move(scripts.answers.front());
  scripts.answers.pop_front();
  return answer;
}

}  // namespace

std::optional<std::u16string> BrowseForFolder(HWND, std::u16string_view title,
                                              std::u16string_view initial, std::string* failure,
                                              std::uint32_t* error) {
  if (failure) failure->clear();
  std::uint32_t ignored = ERROR_SUCCESS;
  std::uint32_t& result = error ? *error : ignored;
  result = ERROR_SUCCESS;
  if (auto scripted = NextScriptedAnswer(title, initial)) return std::move(*scripted);
  std::vector<std::string> args = {"--file-selection", "--directory",
                                   "--title=" + Utf16ToUtf8(title, "?")};
  // Preselects the nearest folder that exists; the trailing "/" opens it rather than its
  // parent. Nothing is created.
  const std::string start = NearestFolder(Utf16ToUtf8(initial, "?"));
  if (!start.empty()) args.push_back("--filename=" + (start == "/" ? start : start + "/"));
  return RunChooser(args, failure, result);
}

}  // namespace platform

namespace platform::headless {

void ScriptFolderAnswer(std::optional<std::u16string> answer) {
  FolderScripts& scripts = TheScripts();
  std::lock_guard lock(scripts.mutex);
  scripts.answers.push_back(std::move(answer));
}

std::vector<FolderRequest> FolderRequests() {
  FolderScripts& scripts = TheScripts();
  std::lock_guard lock(scripts.mutex);
  return scripts.requests;
}

void ClearFolderScript() {
  FolderScripts& scripts = TheScripts();
  std::lock_guard lock(scripts.mutex);
  scripts.answers.clear();
  scripts.requests.clear();
}

}  // namespace platform::headless
