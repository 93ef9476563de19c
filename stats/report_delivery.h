// The one delivery rule of every statistics report: a report is tried until it is delivered,
// at most StatsTimings::reportAttempts times with a pause between attempts, and no new attempt
// begins once StatsTimings::reportDeadlineMs have passed since the first one began. Each
// attempt is handed the time left to that deadline, and its requests are cut to it, so a
// report never holds its thread much beyond the deadline, whatever the service does.
#pragma once

#include <cstdint>
#include <functional>

// What an attempt may still spend, on the tick clock (platform/clock.h).
class ReportBudget {
 public:
  // No deadline: only each request's own limits apply.
  static ReportBudget Unbounded() { return ReportBudget(false, 0); }
  // Ends `milliseconds` from now.
  static ReportBudget For(std::uint32_t milliseconds);

  bool IsBounded() const { return bounded_; }
  // Milliseconds left, 0 once the deadline passed; UINT32_MAX without a deadline. Tick
  // differences are taken modulo 2^32, so a counter that wraps in between changes nothing.
  std::uint32_t RemainingMs() const;
  bool Expired() const { return bounded_ && RemainingMs() == 0; }
  // The smaller of `limit` and the time left, never 0 (a libcurl time-out of 0 means none).
  std::uint32_t Cap(std::uint32_t limit) const;

 private:
  ReportBudget(bool bounded, std::uint32_t deadline) : bounded_(bounded), deadline_(deadline) {}
  bool bounded_;
  std::uint32_t deadline_;
};

// Runs `attempt` under the rule above; true as soon as one attempt returns true. Blocks the
// calling thread for the attempts and the pauses; any thread may call it.
bool DeliverReport(const std::function<bool(const ReportBudget& budget)>& attempt);
