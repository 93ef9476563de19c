/*
 * Answers version questions from the host profile, which is read again on each call. GetVersionExW
 * caps the numbers it reports, while RtlGetNtVersionNumbers passes the major and minor on as they
 * are.
 */
#include "platform/version_facts.h"

#include "platform/host_profile.h"

namespace platform {
namespace {

struct TrueVersion {
  std::uint32_t major, minor, build;
};

TrueVersion ReadTrueVersion() {
  const WindowsVersionInfo version = HostWindowsVersion();
  return {version.major, version.minor, version.build};
}

}  // namespace

bool GetVersionExW(OsVersionInfo* info) {
  if (info == nullptr) return false;
  const TrueVersion real = ReadTrueVersion();
  *info = OsVersionInfo{};
  info->platformId = kPlatformNt;
  info->productType = HostWindowsVersion().productType;
  // An emulated 10.0.19045 is reported as 6.2.9200; 6.1 keeps its own numbers, build included.
  if (real.major > 6 || (real.major == 6 && real.minor >= 2)) {
    info->major = 6;
    info->minor = 2;
    info->build = 9200;
  } else {
    info->major = real.major;
    info->minor = real.minor;
    info->build = real.build;
  }
  return true;
}

bool RtlGetNtVersionNumbers(std::uint32_t* major, std::uint32_t* minor, std::uint32_t* build) {
  const TrueVersion real = ReadTrueVersion();
  // Each output may be null and is then skipped. Build 19045 comes back as 0xF0004A65, so callers
  // must mask the top bits before comparing.
  if (major) *major = real.major;
  if (minor) *minor = real.minor;
  // Windows sets the top nibble of the build number for free builds.
  if (build) *build = 0xF0000000u | (real.build & 0xFFFFu);
  return true;
}

std::uint16_t NativeProcessorArchitecture() {
  return HostIs64Bit() ? kArchitectureAmd64 : kArchitectureIntel;
}

bool IsServerR2() { return false; }

}  // namespace platform
