#include "platform/version_facts.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

struct TrueVersion {
  std::uint32_t major = 10, minor = 0, build = 19045;
};

// Stand-in for the host profile until it lands: reads the same variable with the same default.
TrueVersion ReadTrueVersion() {
  TrueVersion version;
  if (const char* text = std::getenv("PELMOR_WINDOWS_VERSION")) {
    unsigned major = 0, minor = 0, build = 0;
    const int fields = std::sscanf(text, "%u.%u.%u", &major, &minor, &build);
    if (fields >= 2) {
      version.major = major;
      version.minor = minor;
      version.build = fields == 3 ? build : 0;
    }
  }
  return version;
}

}  // namespace

bool GetVersionExW(OsVersionInfo* info) {
  if (info == nullptr) return false;
  const TrueVersion real = ReadTrueVersion();
  *info = OsVersionInfo{};
  info->platformId = kPlatformNt;
  info->productType = kProductWorkstation;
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
  if (major) *major = real.major;
  if (minor) *minor = real.minor;
  // Windows sets the top nibble of the build number for free builds.
  if (build) *build = 0xF0000000u | (real.build & 0xFFFFu);
  return true;
}

std::uint16_t NativeProcessorArchitecture() { return kArchitectureAmd64; }

bool IsServerR2() { return false; }

}  // namespace platform
