// What every request of the statistics and web-service clients shares: the time-outs, TLS
// verification, the protocols, the response buffer and the reading of the result. libcurl
// stays out of this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "stats/report_delivery.h"

using CURL = void;

struct RequestLimits {
  std::uint32_t connectMs = 0;
  std::uint32_t totalMs = 0;  // the whole request
};

// The limits of StatsTimings, the whole-request bound cut to what `budget` leaves.
RequestLimits RequestLimitsWithin(const ReportBudget& budget);

// No signals, no progress meter, TLS peer and host verification against the configured CA
// bundle, http and https only, the two time-outs, and no redirects.
void ApplyRequestOptions(CURL* curl, const RequestLimits& limits);
// Follow at most 3 redirects, http and https only, and never from https to http.
void AllowRedirects(CURL* curl, const std::string& url);
// Where a reply's body goes: `text`, which keeps at most `limit` bytes. A service that answers
// more makes the request fail ("Reply longer than N bytes ..." in the log), so no reply can
// fill the memory.
struct ReplySink {
  std::string* text = nullptr;
  std::size_t limit = 0;
};

// What the setup keeps of a reply: the statistics' acknowledgements and the profile (whose
// cache file holds at most 1 MiB), and a web-API answer.
inline constexpr std::size_t kStatsReplyLimit = 1 << 20;
inline constexpr std::size_t kApiReplyLimit = 4 << 20;

// Sends the response body to AppendToStringCallback into `*sink`, which must outlive the
// transfer.
void CaptureBody(CURL* curl, ReplySink* sink);

// libcurl write callback: appends the block to the ReplySink at `target`. Returns 0, which
// makes libcurl abort the transfer, when the text would outgrow its limit (logged) or cannot
// grow; no exception leaves it.
std::size_t AppendToStringCallback(char* data, std::size_t size, std::size_t count, void* target);

// Performs the transfer; true when libcurl succeeded and the HTTP status is below 400.
// `curlResult` and `error` (libcurl's text, or "http status code: N") describe a failure.
bool PerformRequest(CURL* curl, int* curlResult = nullptr, std::string* error = nullptr);
