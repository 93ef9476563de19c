// Mirror probing helpers: what a URL's text tells (its host, the CDN test), the plain GET, the
// fullness probe, and the log lines of a probe, kept aside while mirrors are probed at the
// same time.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "download/downloader.h"

// Log lines held back, written later in a fixed order; null means "write them at once".
using ProbeLines = std::vector<std::string>;
void AddProbeLine(ProbeLines* lines, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteProbeLines(const ProbeLines& lines);

// The text between the scheme ("https://" sought first, then "http://") and "/download/", or
// empty when either is missing or out of order.
std::string GetHostFromUrl(const std::string& url);
bool IsCdnUrl(const char* text);
// The reply text (at most kReplyCap bytes are kept), or "error" when the request failed. A
// request in flight ends early once `cancelled` (when given) is set.
std::string HttpGetString(const std::string& url, const std::atomic<bool>* cancelled = nullptr);
inline constexpr std::size_t kReplyCap = 256;
// A CDN URL passes at once; otherwise the host's "/flag.php" must begin with "1" and be
// longer than one character, asked over https first, then http.
bool GetNetworkNotFull(const std::string& url, const std::atomic<bool>* cancelled = nullptr,
                       ProbeLines* lines = nullptr);
