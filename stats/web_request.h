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
// Sends the response body to AppendToStringCallback into `*body`.
void CaptureBody(CURL* curl, std::string* body);

// libcurl write callback: appends the block to the std::string at `target`. Returns 0, which
// makes libcurl abort the transfer, when the text cannot grow; no exception leaves it.
std::size_t AppendToStringCallback(char* data, std::size_t size, std::size_t count, void* target);

// Performs the transfer; true when libcurl succeeded and the HTTP status is below 400.
// `curlResult` and `error` (libcurl's text, or "http status code: N") describe a failure.
bool PerformRequest(CURL* curl, int* curlResult = nullptr, std::string* error = nullptr);
