#include "stats/report_delivery.h"

#include <algorithm>
#include <limits>

#include "platform/clock.h"
#include "stats/stats_settings.h"

ReportBudget ReportBudget::For(std::uint32_t milliseconds) {
  return ReportBudget(true, platform::GetTickCount() + milliseconds);
}

std::uint32_t ReportBudget::RemainingMs() const {
  if (!bounded_) return std::numeric_limits<std::uint32_t>::max();
  const auto left = static_cast<std::int32_t>(deadline_ - platform::GetTickCount());
  return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

std::uint32_t ReportBudget::Cap(std::uint32_t limit) const {
  return std::max<std::uint32_t>(1, std::min(limit, RemainingMs()));
}

bool DeliverReport(const std::function<bool(const ReportBudget& budget)>& attempt) {
  const StatsTimings timings = GetStatsTimings();
  const ReportBudget budget = ReportBudget::For(timings.reportDeadlineMs);
  for (int tried = 0; tried < timings.reportAttempts && !budget.Expired(); ++tried) {
    // On the tick clock's sleep, so a test's manual clock moves instead of waiting.
    if (tried > 0) platform::Sleep(timings.retryPauseMs);
    if (budget.Expired()) break;
    if (attempt(budget)) return true;
  }
  return false;
}
