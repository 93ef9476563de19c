/*
 * Configures a caller's libcurl easy handle, collects the reply in a size-bounded string and
 * reduces the outcome to true or false. Limits are worked out first and then applied.
 * ApplyRequestOptions turns redirects off, so AllowRedirects has an effect only when it is called
 * after it. While PerformRequest blocks, libcurl passes each body block to AppendToStringCallback,
 * which can end the transfer.
 */
#include "stats/web_request.h"

#include <curl/curl.h>

#include <algorithm>

#include "foundation/log.h"
#include "stats/stats_settings.h"

RequestLimits RequestLimitsWithin(const ReportBudget& budget) {
  const StatsTimings timings = GetStatsTimings();
  RequestLimits limits;
  limits.totalMs = budget.Cap(timings.transferTimeoutMs);
  // Connecting is part of the whole request, so it never gets the longer limit: with totalMs cut
  // to 8000, a connect limit of 10000 becomes 8000.
  limits.connectMs = std::min(timings.connectTimeoutMs, limits.totalMs);
  return limits;
}

void ApplyRequestOptions(CURL* curl, const RequestLimits& limits) {
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalMs));
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caFile = GetStatsServices().caFile;
  // libcurl copies string options, so the local caFile may go away before the transfer.
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
}

void AllowRedirects(CURL* curl, const std::string& url) {
  const bool secure = url.compare(0, 8, "https://") == 0;
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

void CaptureBody(CURL* curl, ReplySink* sink) {
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToStringCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
}

std::size_t AppendToStringCallback(char* data, std::size_t size, std::size_t count, void* target) {
  auto* sink = static_cast<ReplySink*>(target);
  const std::size_t bytes = size * count;
  // The inner min keeps the unsigned subtraction from wrapping when the text is already at or over
  // the limit. With limit 10 and 8 bytes held, 2 more fit and 3 are refused.
  if (bytes > sink->limit - std::min(sink->limit, sink->text->size())) {
    WriteLog("Reply longer than %zu bytes: the request fails.\n", sink->limit);
    return 0;
  }
  try {
    sink->text->append(data, bytes);
  } catch (...) {
    return 0;
  }
  return bytes;
}

bool PerformRequest(CURL* curl, int* curlResult, std::string* error) {
  const CURLcode result = curl_easy_perform(curl);
  if (curlResult) *curlResult = result;
  if (result != CURLE_OK) {
    if (error) *error = curl_easy_strerror(result);
    return false;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // An HTTP error leaves *curlResult at CURLE_OK, and its body is already in the sink.
  if (status >= 400) {
    if (error) *error = "http status code: " + std::to_string(status);
    return false;
  }
  return true;
}
