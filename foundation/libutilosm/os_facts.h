// The library's system tests and power calls: the platform family and version, the system's
// name text, WOW64, privileges, and shutdown, restart, suspend and hibernation, which are only
// written to the log (platform/power.h), never performed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/host_profile.h"

namespace libutilosm {

// Of the NT family; cached.
bool IsNtPlatform();
// The version reported to programs (6.2 for every later system) has the major 6; cached.
bool IsVistaFamily();
// platform::Sleep.
void SleepMs(unsigned milliseconds);
int ReturnTrue();
void RemoveLineBreaksInPlace(char* buffer);

// The system's name and its code (1 "Win32s" to 23 "Windows 11"): "64bit System " or
// "32bit System ", the name, and from Windows 8 on " Build <n>". Built once and cached; with a
// buffer, the text is copied when it fits `size` with its terminator.
int GetOsNameText(char* buffer = nullptr, std::size_t size = 260);
// The text and code for the given facts, uncached.
int OsNameTextFor(const platform::WindowsVersionInfo& version, bool is64Bit, std::string& text);
// This 32-bit program runs under WOW64 exactly on a 64-bit system.
bool IsWow64();

// This system has no token privileges. Power requests need none here, so enabling
// "SeShutdownPrivilege" succeeds; any other privilege has no counterpart and fails.
bool SetPrivilege(pid_t process, const char* privilege, bool enable);
bool EnableShutdownPrivilege();
// Each logs the request ("Power request not performed: ...") and returns false: nothing is
// shut down, restarted or suspended. Suspend returns the system's code instead when it is below
// 10, as before Windows XP 64-bit it does nothing.
bool ShutdownOrRestart(bool shutdown);
int Suspend(bool hibernate, bool force, bool disableWakeEvents);
int Hibernate();

}  // namespace libutilosm
