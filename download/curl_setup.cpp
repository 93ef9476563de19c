#include "download/curl_setup.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <strings.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr std::size_t kProxyFieldCapacity = 260;  // 259 characters and the NUL

// The certificates of the configured CA file, parsed once and given to every TLS connection.
// Parsing a system bundle costs tens of milliseconds of CPU, which libcurl would otherwise
// spend again on every connection (every range, every probe). Each connection still gets a
// store of its own: OpenSSL changes a store while it verifies with it, so one store shared by
// the range threads would be written by several at once.
class SharedCertificates {
 public:
  // A new store with the certificates of `path` (the default paths when empty); null when the
  // file cannot be read.
  X509_STORE* NewStore(const std::string& path) {
    std::lock_guard guard(lock_);
    if (!loaded_ || path != path_) {
      Clear();
      if (!Load(path)) return nullptr;
      loaded_ = true;
      path_ = path;
    }
    if (defaultPaths_) {
      X509_STORE* store = X509_STORE_new();
      if (store != nullptr && X509_STORE_set_default_paths(store) != 1) {
        X509_STORE_free(store);
        return nullptr;
      }
      return store;
    }
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return nullptr;
    for (X509* certificate : certificates_) X509_STORE_add_cert(store, certificate);
    // As libcurl sets up a store of its own.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
  }

 private:
  bool Load(const std::string& path) {
    if (path.empty()) {
      defaultPaths_ = true;  // nothing to parse ahead: the system's lookups do it
      return true;
    }
    X509_STORE* parsed = X509_STORE_new();
    if (parsed == nullptr || X509_STORE_load_file(parsed, path.c_str()) != 1) {
      X509_STORE_free(parsed);
      return false;
    }
    STACK_OF(X509)* all = X509_STORE_get1_all_certs(parsed);
    X509_STORE_free(parsed);
    if (all == nullptr) return false;
    for (int i = 0; i < sk_X509_num(all); ++i) {
      X509* certificate = sk_X509_value(all, i);
      X509_check_purpose(certificate, -1, 0);  // fills its cached extensions now, not later
      X509_up_ref(certificate);
      certificates_.push_back(certificate);
    }
    sk_X509_pop_free(all, X509_free);
    return true;
  }
  void Clear() {
    for (X509* certificate : certificates_) X509_free(certificate);
    certificates_.clear();
    loaded_ = false;
    defaultPaths_ = false;
  }

  std::mutex lock_;
  bool loaded_ = false;
  bool defaultPaths_ = false;
  std::string path_;
  std::vector<X509*> certificates_;
};

CURLcode InstallSharedCaStore(CURL*, void* sslContext, void*) {
  // Never destroyed: a connection may still be set up while the process exits.
  static auto* shared = new SharedCertificates;
  X509_STORE* store = shared->NewStore(GetCaFile());
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);  // the context owns it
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
