// Process-wide settings of the download engine: its timing constants (tests shorten them),
// the CA file every TLS request trusts, and the CDN markers of the build. Set them before a
// download starts; readers take copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/icmp.h"

struct DownloadTimings {
  std::uint32_t roundMs = 2000;          // dispatcher round
  std::uint32_t stallMs = 6000;          // a range without data this long is taken over
  std::uint32_t handOverPauseMs = 20;    // between inserting a take-over item and starting it
  long lowSpeedTimeS = 5;                // transfers slower than 1 byte/s this long abort
  std::uint32_t echoTimeoutMs = 2000;    // ICMP echo wait
  long connectTimeoutS = 10;             // every request
  long headTimeoutS = 20;                // the whole HEAD request
  long transferTimeoutS = 20000;         // whole range and manifest transfers
  long fullnessTimeoutS = 2000;          // the "/flag.php" request
  std::uint32_t itemJoinWaitMs = 30000;  // release: wait per item thread before logging
};

DownloadTimings GetDownloadTimings();
void SetDownloadTimings(const DownloadTimings& timings);

// The ICMP sockets the mirrors' echo may use; tests rule out the raw one to stand as a user.
platform::IcmpRoads GetEchoRoads();
void SetEchoRoads(platform::IcmpRoads roads);

// The CA bundle for peer verification; default: the deployment's bundle.
std::string GetCaFile();
void SetCaFile(std::string path);

struct CdnSettings {
  // A URL or host containing any of these counts as the CDN; empty markers never match.
  std::vector<std::string> markers;
  // The host text recorded for the backup entry.
  std::string domain;
};

CdnSettings GetCdnSettings();
void SetCdnSettings(CdnSettings settings);
