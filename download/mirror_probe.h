// Mirror probing helpers: the CDN test, the plain GET and the fullness probe.
#pragma once

#include <atomic>
#include <string>

#include "download/downloader.h"

bool IsCdnUrl(const char* text);
// The reply text (at most kReplyCap bytes are kept), or "error" when the request failed. A
// request in flight ends early once `cancelled` (when given) is set.
std::string HttpGetString(const std::string& url, const std::atomic<bool>* cancelled = nullptr);
inline constexpr std::size_t kReplyCap = 256;
// A CDN URL passes at once; otherwise the host's "/flag.php" must begin with "1" and be
// longer than one character, asked over https first, then http.
bool GetNetworkNotFull(const std::string& url, const std::atomic<bool>* cancelled = nullptr);
bool CompareUrlPingTime(const UrlCfg& first, const UrlCfg& second);
