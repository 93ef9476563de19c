// What the setup asks of the machine: the Windows version it stands for, 64-bit or not, free
// disk space, adapter MACs and the machine identifier, identifiers made at run time, a random
// yes/no, a crash-dump writer and the restart, which is logged and never performed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The host's version numbers; the build as the source gives it (high flag bits included).
void GetWindowsVersion(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& build);
// Windows 7 (6.1) or later; logs "Window Version : %d,%d".
bool IsWin7OrLater();
bool IsWin7OrLaterVersion(std::uint32_t major, std::uint32_t minor);
// "win11" (build 22000 and later), "win10", "win8.1", "win8", "win7", "vista", "unknown", "xp".
std::string GetOsName();
std::string OsNameOf(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

inline constexpr std::uint16_t kProcessorArchitectureIntel = 0;
inline constexpr std::uint16_t kProcessorArchitectureIa64 = 6;
inline constexpr std::uint16_t kProcessorArchitectureAmd64 = 9;

struct SystemInfoRecord {
  std::uint16_t processorArchitecture = 0;
  std::uint32_t pageSize = 0;
  std::uint32_t numberOfProcessors = 0;
};
// The native system's record; nothing for a null record.
void GetNativeSystemInfoOrFallback(SystemInfoRecord* info);
bool Is64BitOS();

// Free space, in whole MiB, of the file system that holds `folder` (its nearest existing
// ancestor): all free blocks, not only the caller's share. 0 when it cannot be read.
std::int64_t GetDiskFreeMB(const std::string& folder);
std::int64_t FreeBytesToMB(std::uint64_t bytes);

// The MACs ("xx-xx-xx-xx-xx-xx") of the first three adapters, less virtual-machine ones, sorted.
void GetMacAddressList(std::vector<std::string>& list);
std::string QueryMachineId();

// A new random GUID as 32 upper-case hexadecimal digits.
std::string NewGuidString();
// The lower-case MD5 of 1,024 bytes from the system's random source.
std::string RandomHexId();
// A draw below `percentage` out of 100; logs "Random : max(%d), index(%d).\n".
bool RandomChance(int percentage);

// A crash record of this process (signal information when `signalInfo` is a siginfo_t, the
// process status and its memory map) in a new file at `path`; false when it cannot be made.
bool WriteMiniDump(const void* signalInfo, const std::u16string& path);
// Always true: nothing here needs a privilege to not restart the machine.
bool EnableShutdownPrivilege();
// Logs "Do Restart ..." and what was asked; the machine is not restarted.
void RebootSystem();
