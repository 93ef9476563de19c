/*
 * Turns the facts the platform gives about Windows into a small numeric code and a readable name.
 * The platform id picks the family, and the NT and 9x tables then match major and minor numbers;
 * code 0 means no entry matched. GetOsNameAndCode collects the facts and keeps the result in
 * statics under a mutex, while ClassifyOsVersion depends only on its arguments.
 */
#include "download/os_version.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The bitness prefix is added before any match, so the name is not empty even when the code is 0.
int ClassifyNt(const OsFacts& facts, std::string& name) {
  const auto& v = facts.reported;
  const bool workstation = v.productType == platform::kProductWorkstation;
  const bool wide = facts.architecture == platform::kArchitectureAmd64 ||
                    facts.architecture == platform::kArchitectureIa64;
  name += wide ? "64bit System " : "32bit System ";
  if (v.major <= 4) {
    name += "Windows NT";
    return 7;
  }
  if (v.major == 5) {
    if (v.minor == 0) {
      name += "Windows 2000";
      return 8;
    }
    if (v.minor == 1) {
      name += "Windows XP";
      return 9;
    }
    if (v.minor == 2) {
      // R2 is tested first, so it wins over the workstation check for the same 5.2 version.
      if (facts.serverR2) {
        name += "Windows Server 2003 R2";
        return 12;
      }
      if (workstation && facts.architecture == platform::kArchitectureAmd64) {
        name += "Windows XP 64-Bit Edition";
        return 10;
      }
      name += "Windows Server 2003";
      return 11;
    }
    name += "Windows XP 64-Bit";
    return 10;
  }
  if (v.major == 6 && v.minor == 0) {
    name += workstation ? "Windows Vista" : "Windows Server 2008";
    return workstation ? 13 : 14;
  }
  if (v.major == 6 && v.minor == 1) {
    name += workstation ? "Windows 7" : "Windows Server 2008 R2";
    return workstation ? 16 : 15;
  }
  // GetVersionExW can report 6.2 on later systems, so the true version decides when it is there:
  // reported 6.2 with true 10.0 gives code 22. A true version not listed keeps code 0 and adds
  // only the build number.
  if (v.major > 5 && v.minor > 1) {
    if (!facts.haveTrueVersion) {
      name += workstation ? "Windows 8" : "Windows Server 2012";
      return workstation ? 18 : 17;
    }
    int code = 0;
    if (facts.trueMajor == 6 && facts.trueMinor == 2) {
      name += "Windows 8";
      code = 18;
    } else if (facts.trueMajor == 6 && facts.trueMinor == 3) {
      name += "Windows 8.1";
      code = 20;
    } else if (facts.trueMajor == 10 && facts.trueMinor == 0) {
      name += "Windows 10";
      code = 22;
    }
    char build[32];
    // The high bits of the build value carry flags, so only the low 16 are printed: 0xF0004A61
    // becomes 19041.
    std::snprintf(build, sizeof build, " Build %lu",
                  static_cast<unsigned long>(facts.trueBuild & 0xFFFFu));
    name += build;
    return code;
  }
  return 0;
}

int Classify9x(const OsFacts& facts, std::string& name) {
  const auto& v = facts.reported;
  // The release letter is the second character of the service pack text, as in " B"; a shorter
  // text gives a zero that matches no letter.
  const char letter = v.servicePack.size() > 1 ? v.servicePack[1] : '\0';
  if (v.major == 4 && v.minor == 0) {
    name += "Windows 95";
    if (letter == 'C' || letter == 'B') {
      name += " OSR2";
      return 3;
    }
    return 2;
  }
  if (v.major == 4 && v.minor == 10) {
    name += "Windows 98";
    if (letter == 'A') {
      name += " SE";
      return 5;
    }
    return 4;
  }
  if (v.major == 4 && v.minor == 90) {
    name += "Windows ME";
    return 6;
  }
  return 0;
}

}  // namespace

int ClassifyOsVersion(const OsFacts& facts, std::string& name) {
  name.clear();
  if (!facts.haveReported) return 0;
  switch (facts.reported.platformId) {
    case platform::kPlatformWin32s:
      name += "Win32s";
      return 1;
    case platform::kPlatformWindows9x:
      return Classify9x(facts, name);
    case platform::kPlatformNt:
      return ClassifyNt(facts, name);
  }
  return 0;
}

int GetOsNameAndCode(char* name) {
  static std::mutex lock;
  static int code = 0;
  static std::string keptName;
  std::lock_guard guard(lock);
  // Code 0 doubles as "not worked out yet", so an unknown system is classified again on each call;
  // ClassifyOsVersion clears the kept name first, so it does not grow.
  if (code == 0) {
    OsFacts facts;
    facts.haveReported = platform::GetVersionExW(&facts.reported);
    facts.haveTrueVersion =
        platform::RtlGetNtVersionNumbers(&facts.trueMajor, &facts.trueMinor, &facts.trueBuild);
    facts.architecture = platform::NativeProcessorArchitecture();
    facts.serverR2 = platform::IsServerR2();
    code = ClassifyOsVersion(facts, keptName);
    if (keptName.size() > 259) keptName.resize(259);
  }
  // The caller's buffer must hold 260 bytes: up to 259 characters and the terminating zero.
  if (name != nullptr) std::memcpy(name, keptName.c_str(), keptName.size() + 1);
  return code;
}
