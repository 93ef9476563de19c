#include "download/curl_setup.h"

#include <curl/curl.h>

#include <cstdio>

void ApplyCommonOptions(CURL* curl, const DownloadTimings& timings, Redirects redirects) {
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timings.connectTimeoutS);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caFile = GetCaFile();
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  if (redirects == Redirects::Follow) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
}

void ApplyTransferOptions(CURL* curl, const DownloadTimings& timings, const char* userAgent) {
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timings.lowSpeedTimeS);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timings.transferTimeoutS);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  ApplyCommonOptions(curl, timings, Redirects::Follow);
}

void ApplyProxy(const ProxySettings& proxy, CURL* curl) {
  if (curl == nullptr || !proxy.enabled) return;
  if (proxy.type == 0) {
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  } else if (proxy.type == 1) {
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5));
  } else {
    return;
  }
  char address[260];
  std::snprintf(address, sizeof address, "%s:%s", proxy.host.c_str(), proxy.port.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, address);
  char credentials[260];
  std::snprintf(credentials, sizeof credentials, "%s:%s", proxy.user.c_str(),
                proxy.password.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, credentials);
}
