// Statistics limits for tests: short enough that a stalled service costs a second, not a minute.
#pragma once

#include "stats/stats_settings.h"

namespace testsupport {

inline StatsTimings FastStatsTimings() {
  StatsTimings t;
  t.connectTimeoutMs = 2000;
  t.transferTimeoutMs = 4000;
  t.reportDeadlineMs = 8000;
  t.retryPauseMs = 10;
  t.tokenWaitStepMs = 5;
  t.workDonePollMs = 2;
  return t;
}

}  // namespace testsupport
