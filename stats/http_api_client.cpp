#include "stats/http_api_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/libutilosm/dbg_log.h"
#include "foundation/text_convert.h"
#include "platform/file_stream.h"
#include "platform/module_path.h"
#include "stats/stats_settings.h"
#include "stats/web_request.h"

namespace {

// Applies to "host:port" and, separately, to the user name and password together with one byte
// between them.
constexpr std::size_t kProxyTextLimit = 259;
constexpr std::size_t kCaPathLimit = 260;

// The CA files a packaged program may carry beside itself, in the order they are tried.
constexpr const char* kCaFileNames[] = {"marrowick.crt", "lumcom.crt", "quelbrin.crt", "marrowick.sce",
                                        "quelbrin.sce",  "Wendaro.crt", "pardula.crt", "fennick-com-chain.crt"};

// stat follows symbolic links, so a link to a regular file counts, while a folder does not.
bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Get's body into a file; a short write aborts the transfer.
std::size_t WriteToFd(char* data, std::size_t size, std::size_t count, void* target) {
  const std::size_t bytes = size * count;
  return platform::WriteAll(*static_cast<int*>(target), data, bytes) ? bytes : 0;
}

// The owner's progress function behind libcurl's: an exception it throws stops the transfer
// instead of unwinding through libcurl.
int ProgressTrampoline(void* client, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
  // The pointer is to the client's progressPair_, which ApplyCommon fills before the transfer.
  const auto* pair = static_cast<std::pair<HttpProgressCallback, void*>*>(client);
  try {
    return pair->first(pair->second, downTotal, downNow, upTotal, upNow);
  } catch (...) {
    return 1;
  }
}

}  // namespace

// The map is walked in key order, and that order becomes the fallback order of NextAvailable.
ApiServerList::ApiServerList(const std::map<std::string, std::string>& table, std::string preferredKey)
    : preferredKey_(std::move(preferredKey)) {
  for (const auto& [key, url] : table) entries_.push_back({key, url, true});
}

// Two passes: the preferred key first, then the table's order. With ENU, GER and JPN and GER
// preferred, successive failures give GER, ENU, JPN and then null; a preferred key that is not in
// the table simply starts at ENU. The pointer leads into entries_, which does not change size
// after construction, so the caller can mark the entry through it.
ServerEntry* ApiServerList::NextAvailable() {
  for (ServerEntry& entry : entries_) {
    if (entry.key == preferredKey_ && entry.available) return &entry;
  }
  for (ServerEntry& entry : entries_) {
    if (entry.available) return &entry;
  }
  return nullptr;
}

// curl_easy_init can return null. The proxy setters, Get and Post test for that and return false,
// so ApplyCommon and SetupTls may rely on a handle.
HttpApiClient::HttpApiClient() : curl_(curl_easy_init()) {}

HttpApiClient::HttpApiClient(const std::string& apiPath, const std::string& preferredKey, bool testServers)
    : HttpApiClient() {
  const StatsServices services = GetStatsServices();
  const auto url = [&apiPath](const std::string& host) { return "https://" + host + "/api/" + apiPath + "/"; };
  std::map<std::string, std::string> table;
  if (testServers) {
    // The three keys get the same address but stay separate entries, so fail-over may try the test
    // host three times.
    for (const char* key : {"ENU", "GER", "JPN"}) table[key] = url(services.apiTestHost);
  } else {
    table["ENU"] = url(services.apiHostEnu);
    table["GER"] = url(services.apiHostGer);
    table["JPN"] = url(services.apiHostJpn);
  }
  servers_ = std::make_unique<ApiServerList>(table, preferredKey);
}

HttpApiClient::HttpApiClient(const std::map<std::string, std::string>& servers, const std::string& preferredKey)
    : HttpApiClient() {
  servers_ = std::make_unique<ApiServerList>(servers, preferredKey);
}

HttpApiClient::~HttpApiClient() {
  servers_.reset();
  if (curl_) curl_easy_cleanup(curl_);
}

void HttpApiClient::SetIndex(const std::string& index) {
  if (servers_) servers_->SetIndex(index);
}

void HttpApiClient::SetProgressCallback(HttpProgressCallback callback, void* userData) {
  progress_ = callback;
  progressData_ = userData;
}

void HttpApiClient::AddFormField(const std::string& name, const std::string& value, bool isFile) {
  form_.push_back({name, value, isFile});
}

bool HttpApiClient::SetProxyType(int type) {
  static constexpr long kTypes[] = {CURLPROXY_HTTP, CURLPROXY_SOCKS5, CURLPROXY_SOCKS4A, CURLPROXY_SOCKS4};
  if (curl_ == nullptr) return false;
  // An unknown type is accepted without effect, and the check also keeps the index inside kTypes.
  if (type < 0 || type > 3) return true;
  return curl_easy_setopt(curl_, CURLOPT_PROXYTYPE, kTypes[type]) == CURLE_OK;
}

bool HttpApiClient::SetProxy(const std::string& host, const std::string& port) {
  const std::string address = host + ":" + port;
  // A host of 253 bytes with a five-digit port makes 253 + 1 + 5 = 259 and still fits; one byte
  // more is refused before libcurl sees it.
  if (curl_ == nullptr || address.size() > kProxyTextLimit) return false;
  return curl_easy_setopt(curl_, CURLOPT_PROXY, address.c_str()) == CURLE_OK;
}

bool HttpApiClient::SetProxyAuth(const std::string& user, const std::string& password) {
  if (curl_ == nullptr || user.size() + password.size() + 1 > kProxyTextLimit) return false;
  // Apart, so a ":" in the user name cannot move the split.
  return curl_easy_setopt(curl_, CURLOPT_PROXYUSERNAME, user.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl_, CURLOPT_PROXYPASSWORD, password.c_str()) == CURLE_OK;
}

// Needs a non-null handle, and runs before the caller adds its method, body and write target.
void HttpApiClient::ApplyCommon() {
  const StatsTimings timings = GetStatsTimings();
  RequestLimits limits;
  // A time-out of 30 becomes 30000 ms; zero or a negative number falls back to the setting.
  limits.totalMs = timeoutSeconds_ > 0 ? static_cast<std::uint32_t>(timeoutSeconds_) * 1000 : timings.transferTimeoutMs;
  // Connecting may not outlast the whole transfer: a connect limit of 10000 ms under a 5 second
  // time-out becomes 5000 ms.
  limits.connectMs = std::min(timings.connectTimeoutMs, limits.totalMs);
  ApplyRequestOptions(curl_, limits);
  curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(curl_, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl_, CURLOPT_HEADER, 0L);
  curl_easy_setopt(curl_, CURLOPT_USERAGENT, userAgent_.c_str());
  if (progress_) {
    // libcurl keeps only the address handed over here, so the pair is a member that lives through
    // the transfer and not a local of this method.
    progressPair_ = {progress_, progressData_};
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, ProgressTrampoline);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &progressPair_);
  }
}

// Hands libcurl the first CA file found in the program's folder, trying the caller's own name
// before the built-in ones.
void HttpApiClient::SetupTls() {
  std::string folder = platform::ModuleFilePath();
  // "/opt/app/setup" gives "/opt/app/". Without a slash, find_last_of returns npos, and npos + 1
  // wraps to 0, which leaves an empty folder that the next line turns into "/".
  folder = folder.substr(0, folder.find_last_of('/') + 1);
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::vector<std::string> names;
  if (!caFileName_.empty()) names.push_back(caFileName_);
  names.insert(names.end(), std::begin(kCaFileNames), std::end(kCaFileNames));
  for (const std::string& name : names) {
    const std::string path = folder + name;
    if (path.size() < kCaPathLimit && FileExists(path)) {
      curl_easy_setopt(curl_, CURLOPT_CAINFO, path.c_str());
      return;
    }
  }
  // A missing file is only logged; the transfer goes on with the CA setting the handle already
  // has.
  libutilosm::DbgPrint("crt file missing!\n");
}

bool HttpApiClient::Get() {
  if (curl_ == nullptr) return false;
  ApplyCommon();
  AllowRedirects(curl_, url_);
  curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  int fd = -1;
  if (!outputPath_.empty()) {
    do {
      fd = ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
  }
  ReplySink sink{&response_, kApiReplyLimit};
  if (fd >= 0) {
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, WriteToFd);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &fd);
  } else {
    response_.clear();
    CaptureBody(curl_, &sink);
  }
  std::string error;
  bool done = false;
  try {
    done = PerformRequest(curl_, nullptr, &error);
  } catch (...) {
    libutilosm::DbgPrint("exception at curl_easy_perform\n");
    error = "exception at curl_easy_perform";
  }
  if (fd >= 0 && ::close(fd) != 0) done = false;
  if (!done) libutilosm::DbgPrint("error curl get: %s\n", error.c_str());
  return done;
}

bool HttpApiClient::PostForm() { return Post(Body::Form, {}); }
bool HttpApiClient::PostJsonBody(const std::string& body) { return Post(Body::Json, body); }

bool HttpApiClient::Post(Body kind, const std::string& json) {
  if (curl_ == nullptr) return false;
  ApplyCommon();
  if (useCaFile_) SetupTls();
  // One attempt's reply only: what an earlier server answered is not carried into this one.
  response_.clear();
  ReplySink sink{&response_, kApiReplyLimit};
  CaptureBody(curl_, &sink);
  curl_mime* mime = nullptr;
  curl_slist* headers = nullptr;
  if (kind == Body::Form) {
    mime = curl_mime_init(curl_);
    for (const FormField& field : form_) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, field.name.c_str());
      if (field.isFile)
        curl_mime_filedata(part, field.value.c_str());
      else
        curl_mime_data(part, field.value.data(), field.value.size());
    }
    curl_easy_setopt(curl_, CURLOPT_MIMEPOST, mime);
  } else {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "charsets: utf-8");
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
    curl_easy_setopt(curl_, CURLOPT_COPYPOSTFIELDS, json.c_str());
  }
  std::string error;
  const bool done = PerformRequest(curl_, nullptr, &error);
  long status = 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  if (status != 0 && status != 200) libutilosm::DbgPrint("http status code: %ld\n", status);
  curl_easy_setopt(curl_, CURLOPT_MIMEPOST, nullptr);
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
  curl_mime_free(mime);
  curl_slist_free_all(headers);
  if (!done) {
    lastError_ = error;
    libutilosm::DbgPrint("error curl post: %s\n", error.c_str());
  }
  return done;
}

bool HttpApiClient::PostFormWithFailover() { return WithFailover(Body::Form, {}); }
bool HttpApiClient::PostJsonWithFailover(const std::string& body) { return WithFailover(Body::Json, body); }

// Each failed round takes one server out, so the loop ends after at most as many posts as there
// are entries. The marks stay, so the next call starts with a server that has not failed yet.
bool HttpApiClient::WithFailover(Body kind, const std::string& json) {
  if (!servers_) return false;
  for (;;) {
    ServerEntry* server = servers_->NextAvailable();
    if (server == nullptr) {
      libutilosm::DbgPrint("Error: there is no available url");
      return false;
    }
    // The URL is built afresh each round, so the query is not added twice: with index 7,
    // ".../api/<path>/" becomes ".../api/<path>/?index=7".
    url_ = server->url;
    if (!servers_->Index().empty()) url_ += "?index=" + UrlEncode(servers_->Index());
    if (Post(kind, json)) return true;
    server->available = false;
  }
}
