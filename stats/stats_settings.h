// Process-wide settings of the statistics and web-service clients: the time limits of their
// requests and reports, the service hosts and the CA bundle, and the local-time source of the
// report stamps. The defaults are the real ones (the hosts from the build's deployment
// values); tests shorten the limits and point the hosts at the stand-in. Readers take copies.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

struct StatsTimings {
  std::uint32_t connectTimeoutMs = 10000;   // every request
  std::uint32_t transferTimeoutMs = 30000;  // every request as a whole, its retries included
  std::uint32_t reportDeadlineMs = 60000;   // every report, all its attempts together
  int reportAttempts = 10;
  std::uint32_t retryPauseMs = 500;         // between two attempts of a report
  int tokenWaitSteps = 60;                  // the start report's wait for the token check ...
  std::uint32_t tokenWaitStepMs = 500;      // ... in steps of this length
  std::uint32_t workDonePollMs = 200;       // the profile fetch's poll of its client
};

// Hosts are names or addresses, each optionally with ":port".
struct StatsServices {
  std::string profileHost;      // the user-profile service
  std::string profileTestHost;  // ... in test mode
  std::string apiHostEnu;       // the web API servers by language key
  std::string apiHostGer;
  std::string apiHostJpn;
  std::string apiTestHost;
  std::string caFile;  // the CA bundle every request verifies its peer against
};

StatsTimings GetStatsTimings();
void SetStatsTimings(const StatsTimings& timings);
StatsServices GetStatsServices();
void SetStatsServices(const StatsServices& services);
// The build's deployment values.
StatsServices DefaultStatsServices();

// The local calendar time of the report stamps ("localtime", the profile's "update_time").
std::tm StatsLocalTime();
// Replaces the source; an empty function restores the system clock.
void SetStatsLocalTimeSource(std::function<std::tm()> source);
