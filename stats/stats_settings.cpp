/*
 * Keeps one set of settings for the process behind a single lock. Readers get copies, so a request
 * that has begun keeps the values it read, and a change counts from the next read on.
 */
#include "stats/stats_settings.h"

#include <mutex>

#include "deployment_config.h"

namespace {

struct Settings {
  std::mutex lock;
  StatsTimings timings;
  StatsServices services = DefaultStatsServices();
  std::function<std::tm()> localTime;
};

Settings& Shared() {
  static Settings settings;
  return settings;
}

}  // namespace

StatsServices DefaultStatsServices() {
  return {PELMOR_PROFILE_HOST, PELMOR_PROFILE_TEST_HOST, PELMOR_API_HOST, PELMOR_API_HOST_DE,
          PELMOR_API_HOST_JA,  PELMOR_API_TEST_HOST,     PELMOR_CA_FILE};
}

StatsTimings GetStatsTimings() {
  std::lock_guard guard(Shared().lock);
  return Shared().timings;
}

void SetStatsTimings(const StatsTimings& timings) {
  std::lock_guard guard(Shared().lock);
  Shared().timings = timings;
}

StatsServices GetStatsServices() {
  std::lock_guard guard(Shared().lock);
  return Shared().services;
}

void SetStatsServices(const StatsServices& services) {
  std::lock_guard guard(Shared().lock);
  Shared().services = services;
}

std::tm StatsLocalTime() {
  std::function<std::tm()> source;
  {
    std::lock_guard guard(Shared().lock);
    source = Shared().localTime;
  }
  // Called on a copy after the lock is released, so a source may itself use the functions of these
  // settings without a deadlock.
  if (source) return source();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void SetStatsLocalTimeSource(std::function<std::tm()> source) {
  std::lock_guard guard(Shared().lock);
  Shared().localTime = std::move(source);
}
