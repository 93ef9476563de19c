/*
 * Keeps the engine's settings in one process-wide object behind a single lock. Getters return
 * copies and setters replace a whole value, so a reader never sees a half-written setting, and
 * what it has already read stays as it was after a later set.
 */
#include "download/engine_settings.h"

#include <mutex>

#include "deployment_config.h"

namespace {

struct Settings {
  std::mutex lock;
  DownloadTimings timings;
  platform::IcmpRoads echoRoads = platform::IcmpRoads::RawThenDatagram;
  std::string caFile = PELMOR_CA_FILE;
  CdnSettings cdn{{PELMOR_CDN_DOMAIN, PELMOR_CDN_CLOUD_MARKER, PELMOR_DOWNLOAD_HOST, "//dl."},
                  PELMOR_CDN_DOMAIN};
};

// Built on first use, which the language makes thread-safe, so a call from another file's static
// initialisation also finds the defaults in place.
Settings& Shared() {
  static Settings settings;
  return settings;
}

}  // namespace

DownloadTimings GetDownloadTimings() {
  std::lock_guard guard(Shared().lock);
  return Shared().timings;
}

void SetDownloadTimings(const DownloadTimings& timings) {
  std::lock_guard guard(Shared().lock);
  Shared().timings = timings;
}

platform::IcmpRoads GetEchoRoads() {
  std::lock_guard guard(Shared().lock);
  return Shared().echoRoads;
}

void SetEchoRoads(platform::IcmpRoads roads) {
  std::lock_guard guard(Shared().lock);
  Shared().echoRoads = roads;
}

std::string GetCaFile() {
  std::lock_guard guard(Shared().lock);
  return Shared().caFile;
}

void SetCaFile(std::string path) {
  std::lock_guard guard(Shared().lock);
  Shared().caFile = std::move(path);
}

CdnSettings GetCdnSettings() {
  std::lock_guard guard(Shared().lock);
  return Shared().cdn;
}

void SetCdnSettings(CdnSettings settings) {
  std::lock_guard guard(Shared().lock);
  Shared().cdn = std::move(settings);
}
