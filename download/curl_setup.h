// Options every request of the engine shares: TLS verification against the configured CA
// file, a connect time-out, http and https only, at most 10 redirects; and the proxy.
#pragma once

#include "download/downloader.h"
#include "download/engine_settings.h"

using CURL = void;

enum class Redirects { Follow, DontFollow };

void ApplyCommonOptions(CURL* curl, const DownloadTimings& timings, Redirects redirects);
// A whole transfer (a range, the manifest): the common options with redirects followed, the
// low-speed abort, the overall time-out, an HTTP error as a failure, and the user agent.
void ApplyTransferOptions(CURL* curl, const DownloadTimings& timings, const char* userAgent);
// Applies an enabled proxy of type 0 (HTTP) or 1 (SOCKS5) to the handle; never logs the
// credentials.
void ApplyProxy(const ProxySettings& proxy, CURL* curl);
