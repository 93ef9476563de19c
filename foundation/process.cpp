#include "foundation/process.h"

#include <unistd.h>

#include "platform/child_environment.h"
#include "platform/command_line.h"
#include "platform/file_stream.h"
#include "platform/host_profile.h"
#include "platform/launcher.h"
#include "platform/process_table.h"
#include "platform/utf.h"
#include "platform/win_error.h"

namespace {

std::string Narrow(const std::u16string& text) { return platform::Utf16ToUtf8(text, "?"); }

// A program or working folder that names no file (platform::NativePath) leaves the program
// empty, so the start fails rather than run something else or somewhere else.
platform::LaunchRequest Request(const std::u16string& program, const std::u16string& parameters,
                                const std::u16string& workingFolder) {
  platform::LaunchRequest request;
  request.program = platform::NativePath(program);
  request.args = platform::SplitCommandLine(Narrow(parameters));
  request.workingFolder = platform::NativePath(workingFolder);
  if (!workingFolder.empty() && request.workingFolder.empty()) request.program.clear();
  return request;
}

bool Start(const platform::LaunchRequest& request) {
  platform::ChildProcess child;
  return platform::Launch(request, child) == ERROR_SUCCESS;
}

}  // namespace

int FindProcessId(const std::u16string& exeName, std::uint32_t& processId) {
  const std::string name = platform::NativePath(exeName);  // a program's file name
  if (name.empty()) return 0;
  for (const auto& entry : platform::ListProcesses()) {
    if (!platform::ProcessNameMatches(entry.name, name)) continue;
    processId = static_cast<std::uint32_t>(entry.pid);
    return 1;
  }
  return 0;
}

bool IsProcessRunning(const std::u16string& exeName) {
  std::uint32_t id = 0;
  return FindProcessId(exeName, id) == 1;
}

namespace {

// The user whose process of that name may be ended: this process's own user, or, for root,
// the desktop user it runs for. A process of another user that shares the name is never one
// of ours, whatever the name.
uid_t OwnerOf(const platform::ProcessEntry& entry) {
  if (entry.uid != entry.euid) return platform::kUnknownUser;
  if (entry.uid == geteuid()) return entry.uid;
  uid_t desktopUid = 0;
  gid_t desktopGid = 0;
  if (platform::InvokingDesktopUser(desktopUid, desktopGid) == platform::DesktopUser::Known &&
      entry.uid == desktopUid)
    return entry.uid;
  return platform::kUnknownUser;
}

// The first process of that name, other than this one, that may be ended and passes `take`.
template <typename Take>
int TerminateFirstOwn(const std::u16string& exeName, Take take) {
  const std::string name = platform::NativePath(exeName);
  if (name.empty()) return 0;
  for (const auto& entry : platform::ListProcesses()) {
    if (!platform::ProcessNameMatches(entry.name, name) || entry.pid == getpid()) continue;
    const uid_t owner = OwnerOf(entry);
    if (owner == platform::kUnknownUser || !take(entry)) continue;
    return platform::TerminateProcessId(entry.pid, entry.path, owner) ? 1 : 0;
  }
  return 0;
}

}  // namespace

int TerminateProcessByName(const std::u16string& exeName, const char16_t* pathFragment) {
  const std::string fragment = pathFragment ? platform::NativePath(pathFragment) : std::string();
  if (pathFragment && *pathFragment && fragment.empty()) return 0;  // matches no real path
  return TerminateFirstOwn(exeName, [&](const platform::ProcessEntry& entry) {
    // An unreadable path could be anyone's program that happens to share the name.
    return !entry.path.empty() &&
           (!pathFragment || entry.path.find(fragment) != std::string::npos);
  });
}

int TerminateFirstProcess(const std::u16string& exeName) {
  return TerminateFirstOwn(exeName, [](const platform::ProcessEntry&) { return true; });
}

std::optional<ShellToken> GetShellProcessToken() {
  ShellToken token;
  if (platform::InvokingDesktopUser(token.uid, token.gid) != platform::DesktopUser::Known)
    return std::nullopt;
  return token;
}

bool RunUnelevated(const std::u16string& program, const std::u16string& parameters,
                   const std::u16string& workingFolder, int /*showCommand*/, int programFd) {
  platform::LaunchRequest request = Request(program, parameters, workingFolder);
  request.programFd = programFd;
  // Without a desktop user to drop to (root's own session), the program runs as this process.
  if (IsVistaOrLater() && IsUserAdmin()) request.user = platform::LaunchUser::Unelevated;
  return Start(request);
}

bool RelaunchElevated(const std::u16string& program, const char16_t* parameters,
                      const std::u16string& workingFolder, int /*showCommand*/) {
  std::u16string text = parameters ? parameters : u"";
  if (IsVistaOrLater() && !IsUserAdmin()) text += u" -Admin";
  platform::LaunchRequest request = Request(program, text, workingFolder);
  request.verb = platform::LaunchVerb::RunAs;
  request.outlivesCaller = true;  // what is relaunched takes this process's place
  return Start(request);
}

int RunElevatedAndWait(const std::u16string& program, const std::u16string& parameters,
                       int /*showCommand*/) {
  platform::LaunchRequest request = Request(program, parameters, u"");
  request.verb = platform::LaunchVerb::RunAs;
  platform::ChildProcess child;
  if (platform::Launch(request, child) != ERROR_SUCCESS) return 0;
  child.Wait();
  return child.ExitCode() == 0 ? 1 : 0;
}

bool IsVistaOrLater() { return platform::HostWindowsVersion().major >= 6; }

bool IsUserAdmin() { return platform::HostIsElevated(); }
