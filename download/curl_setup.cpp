#include "download/curl_setup.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdio>

namespace {

constexpr std::size_t kProxyFieldCapacity = 260;  // 259 characters and the NUL

}  // namespace

void ApplyCommonOptions(CURL* curl, const char* url, const DownloadTimings& timings,
                        Redirects redirects) {
  curl_easy_setopt(curl, CURLOPT_URL, url);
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
    // What began over TLS stays on TLS at every hop.
    const bool secure = url != nullptr && strncasecmp(url, "https://", 8) == 0;
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  }
}

void ApplyTransferOptions(CURL* curl, const char* url, const DownloadTimings& timings,
                          const char* userAgent) {
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timings.lowSpeedTimeS);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timings.transferTimeoutS);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  ApplyCommonOptions(curl, url, timings, Redirects::Follow);
}

bool ProxyFits(const ProxySettings& proxy) {
  return proxy.host.size() + 1 + proxy.port.size() < kProxyFieldCapacity &&
         proxy.user.size() + 1 + proxy.password.size() < kProxyFieldCapacity;
}

bool ApplyProxy(const ProxySettings& proxy, CURL* curl) {
  if (curl == nullptr || !proxy.enabled) return true;
  long type;
  if (proxy.type == 0) {
    type = CURLPROXY_HTTP;
  } else if (proxy.type == 1) {
    type = CURLPROXY_SOCKS5;
  } else {
    return true;
  }
  if (!ProxyFits(proxy)) return false;
  curl_easy_setopt(curl, CURLOPT_PROXYTYPE, type);
  const std::string address = proxy.host + ":" + proxy.port;
  curl_easy_setopt(curl, CURLOPT_PROXY, address.c_str());
  const std::string credentials = proxy.user + ":" + proxy.password;
  curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, credentials.c_str());
  return true;
}
