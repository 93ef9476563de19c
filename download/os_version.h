// The Windows version code and readable name, worked out once per process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/version_facts.h"

inline constexpr int kOsCodeWindows10 = 22;

struct OsFacts {
  platform::OsVersionInfo reported;  // as GetVersionExW gives it
  bool haveReported = true;
  bool haveTrueVersion = true;  // the true-version reader could be loaded
  std::uint32_t trueMajor = 0, trueMinor = 0, trueBuild = 0;
  std::uint16_t architecture = platform::kArchitectureAmd64;
  bool serverR2 = false;
};

// The code and name for the given facts (the version table).
int ClassifyOsVersion(const OsFacts& facts, std::string& name);
// The host's code; copies the name (at most 259 characters) when a buffer is given.
int GetOsNameAndCode(char* name);
