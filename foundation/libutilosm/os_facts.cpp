/*
 * Tells which Windows version the program runs on and turns power requests into log lines. There
 * are two sources: the reported version, read once for the family tests, and the host's version,
 * from which the name text and its code are built once and kept. Suspend consults that code before
 * it logs anything. Shutdown, restart, suspend and hibernation all end in LogPowerRequest, whose
 * result is false even after the line is written.
 */
#include "foundation/libutilosm/os_facts.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/power.h"
#include "platform/version_facts.h"

namespace libutilosm {
namespace {

constexpr std::size_t kOsNameCapacity = 260;

struct OsName {
  std::string text;
  int code = 0;
};

const OsName& CachedOsName() {
  static std::once_flag once;
  static OsName name;
  // Threads that arrive during the first call wait for it to finish. The text is not changed
  // afterwards, so the returned reference can be read without a lock.
  std::call_once(once, [] {
    name.code = OsNameTextFor(platform::HostWindowsVersion(), platform::HostIs64Bit(), name.text);
  });
  return name;
}

// The version programs are told (platform::GetVersionExW), read once.
const platform::OsVersionInfo& ReportedVersion() {
  static std::once_flag once;
  static platform::OsVersionInfo info;
  std::call_once(once, [] { platform::GetVersionExW(&info); });
  return info;
}

bool LogPowerRequest(platform::PowerAction action, std::uint32_t flags) {
  if (IsNtPlatform()) EnableShutdownPrivilege();
  // The request's text is passed as an argument to "%s", so a percent sign in it is not taken for
  // a format.
  WriteLog("%s\n", platform::RequestPowerAction(action, flags, 0).c_str());
  return false;
}

}  // namespace

bool IsNtPlatform() { return ReportedVersion().platformId == platform::kPlatformNt; }
bool IsVistaFamily() { return ReportedVersion().major == 6; }
void SleepMs(unsigned milliseconds) { platform::Sleep(milliseconds); }
int ReturnTrue() { return 1; }

void RemoveLineBreaksInPlace(char* buffer) {
  if (!buffer) return;
  // The write position never passes the read position, so no character is overwritten before it is
  // read: "a\r\nb" becomes "ab".
  char* out = buffer;
  for (const char* in = buffer; *in; ++in) {
    if (*in != '\r' && *in != '\n') *out++ = *in;
  }
  *out = '\0';
}

int OsNameTextFor(const platform::WindowsVersionInfo& version, bool is64Bit, std::string& text) {
  const bool server = version.productType != platform::kProductWorkstation;
  // Only the low 16 bits count as the build: 0x0A0055F0 gives 22000.
  const std::uint32_t major = version.major, minor = version.minor, build = version.build & 0xFFFFu;
  struct Named {
    int code;
    const char* name;
    bool withBuild;
  };
  // Stays in force for every major below 5.
  Named named{7, "Windows NT", false};
  if (major > 6 || (major == 6 && minor >= 2)) {
    // Windows 11 still has the major 10, so the build alone separates the two: 19045 is Windows
    // 10, 22000 is Windows 11.
    if (major == 6 && minor == 2) named = {18, "Windows 8", true};
    else if (major == 6) named = {20, "Windows 8.1", true};
    else if (build >= 22000) named = {23, "Windows 11", true};
    else named = {22, "Windows 10", true};
  } else if (major == 6) {
    if (minor == 1) named = server ? Named{15, "Windows Server 2008 R2", false} : Named{16, "Windows 7", false};
    else named = server ? Named{14, "Windows Server 2008", false} : Named{13, "Windows Vista", false};
  } else if (major == 5) {
    // Several systems share 5.2: the R2 test comes first, then a 64-bit workstation is XP, and the
    // rest is Server 2003.
    if (minor == 2) {
      if (platform::IsServerR2()) named = {12, "Windows Server 2003 R2", false};
      else if (!server && is64Bit) named = {10, "Windows XP 64-Bit Edition", false};
      else named = {11, "Windows Server 2003", false};
    } else if (minor == 1) {
      named = {9, "Windows XP", false};
    } else {
      named = {8, "Windows 2000", false};
    }
  }
  text = std::string(is64Bit ? "64bit System " : "32bit System ") + named.name;
  if (named.withBuild) text += " Build " + std::to_string(build);
  return named.code;
}

int GetOsNameText(char* buffer, std::size_t size) {
  const OsName& name = CachedOsName();
  // The strict comparison leaves room for the terminator, so 259 bytes is the longest text copied.
  // A text that does not fit leaves the buffer untouched, and the code is returned all the same.
  if (buffer && name.text.size() < std::min(size, kOsNameCapacity))
    std::memcpy(buffer, name.text.c_str(), name.text.size() + 1);
  return name.code;
}

bool IsWow64() { return platform::HostIs64Bit(); }

bool SetPrivilege(pid_t /*process*/, const char* privilege, bool /*enable*/) {
  return privilege && std::strcmp(privilege, "SeShutdownPrivilege") == 0;
}

bool EnableShutdownPrivilege() { return SetPrivilege(::getpid(), "SeShutdownPrivilege", true); }

bool ShutdownOrRestart(bool shutdown) {
  constexpr std::uint32_t kForcedShutdown = 0x5, kForcedReboot = 0x6;  // EWX_* | EWX_FORCE
  return LogPowerRequest(shutdown ? platform::PowerAction::Shutdown : platform::PowerAction::Reboot,
                         shutdown ? kForcedShutdown : kForcedReboot);
}

int Suspend(bool hibernate, bool force, bool disableWakeEvents) {
  const int code = GetOsNameText();
  // Here 7, 8 or 9 is a system code and not a success; a request that was logged returns 0.
  if (code < 10) return code;
  const std::uint32_t flags = (hibernate ? 1u : 0u) | (force ? 2u : 0u) | (disableWakeEvents ? 4u : 0u);
  return LogPowerRequest(hibernate ? platform::PowerAction::Hibernate : platform::PowerAction::Suspend, flags)
             ? 1
             : 0;
}

int Hibernate() { return Suspend(true, true, false); }

}  // namespace libutilosm
