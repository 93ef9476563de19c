#include "download/curl_setup.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <strings.h>

#include <cstdio>
#include <mutex>

namespace {

constexpr std::size_t kProxyFieldCapacity = 260;  // 259 characters and the NUL

// The certificates of the configured CA file, parsed once and shared by every TLS connection.
// Parsing a system bundle costs tens of milliseconds of CPU, which libcurl would otherwise
// spend again on every connection (every range, every probe).
class SharedCaStore {
 public:
  // The store for `path` (the default paths when empty), with a reference for the caller;
  // null when the file cannot be read.
  X509_STORE* Get(const std::string& path) {
    std::lock_guard guard(lock_);
    if (store_ == nullptr || path != path_) {
      X509_STORE* fresh = X509_STORE_new();
      const bool loaded = fresh != nullptr && (path.empty()
                                                   ? X509_STORE_set_default_paths(fresh) == 1
                                                   : X509_STORE_load_file(fresh, path.c_str()) == 1);
      if (!loaded) {
        X509_STORE_free(fresh);
        return nullptr;
      }
      // As libcurl sets up a store of its own.
      X509_STORE_set_flags(fresh, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
      X509_STORE_free(store_);
      store_ = fresh;
      path_ = path;
    }
    X509_STORE_up_ref(store_);
    return store_;
  }

 private:
  std::mutex lock_;
  std::string path_;
  X509_STORE* store_ = nullptr;  // kept for the process's life
};

CURLcode InstallSharedCaStore(CURL*, void* sslContext, void*) {
  static SharedCaStore shared;
  X509_STORE* store = shared.Get(GetCaFile());
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);  // takes our reference
  return CURLE_OK;
}

}  // namespace

void ApplyCommonOptions(CURL* curl, const char* url, const DownloadTimings& timings,
                        Redirects redirects) {
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timings.connectTimeoutS);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // No file for libcurl to parse per connection: the trusted certificates come from the
  // shared store, installed into each TLS context.
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, InstallSharedCaStore);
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
