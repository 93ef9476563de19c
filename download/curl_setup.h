// Options every request of the engine shares: the URL, TLS verification against the configured
// CA file (parsed once per process), a connect time-out, http and https only, at most 10 redirects (never from https to
// http); and the proxy.
#pragma once

#include "download/downloader.h"
#include "download/engine_settings.h"

using CURL = void;

enum class Redirects { Follow, DontFollow };

void ApplyCommonOptions(CURL* curl, const char* url, const DownloadTimings& timings,
                        Redirects redirects);
// A whole transfer (a range, the manifest): the common options with redirects followed, the
// low-speed abort, the overall time-out, an HTTP error as a failure, and the user agent.
void ApplyTransferOptions(CURL* curl, const char* url, const DownloadTimings& timings,
                          const char* userAgent);
// Whether the proxy's address ("host:port") and credentials ("user:password") each fit their
// 259 characters.
bool ProxyFits(const ProxySettings& proxy);
// Applies an enabled proxy of type 0 (HTTP) or 1 (SOCKS5) to the handle; never logs the
// credentials. False, with nothing applied, for an enabled proxy that does not fit: the request
// must then not be made, since it would bypass the proxy.
bool ApplyProxy(const ProxySettings& proxy, CURL* curl);
