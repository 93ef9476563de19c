// The Windows version facts the system reads, from the host profile: the Windows it emulates
// (default Windows 10, 10.0 build 19045, 64-bit; PELMOR_WINDOWS_VERSION=major.minor.build
// overrides), never the Linux kernel's version.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWindows9x = 1;
inline constexpr std::uint32_t kPlatformNt = 2;

inline constexpr std::uint8_t kProductWorkstation = 1;
inline constexpr std::uint8_t kProductServer = 3;

inline constexpr std::uint16_t kArchitectureIntel = 0;
inline constexpr std::uint16_t kArchitectureIa64 = 6;
inline constexpr std::uint16_t kArchitectureAmd64 = 9;

struct OsVersionInfo {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::uint32_t platformId = kPlatformNt;
  std::string servicePack;  // "Service Pack 1", or a 9x service letter such as "C"
  std::uint8_t productType = kProductWorkstation;
};

// The version as Windows reports it to a program without a newer compatibility declaration:
// any version of 6.2 and later reads as 6.2 (build 9200). False never happens on this host.
bool GetVersionExW(OsVersionInfo* info);
// The true version, build number included.
bool RtlGetNtVersionNumbers(std::uint32_t* major, std::uint32_t* minor, std::uint32_t* build);
std::uint16_t NativeProcessorArchitecture();
// The "Server 2003 R2" system metric; never set on this host.
bool IsServerR2();

}  // namespace platform
