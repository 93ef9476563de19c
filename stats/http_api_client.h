// The small HTTP client of the maker's web API: one libcurl handle with a URL, a user agent, a
// time-out, a multipart form, a response buffer, optional proxy and progress settings, and an
// optional list of API servers keyed by language with fail-over between them. A client belongs
// to one thread at a time; every transfer blocks that thread, bounded by the connect time-out
// and the client's time-out (the statistics' transfer limit when none is set). Messages go to
// the library's diagnostic log (foundation/libutilosm/dbg_log.h).
//
// Paths are UTF-8, which is also this system's ANSI code page, so one class serves both of
// the library's path flavours.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using CURL = void;

struct FormField {
  std::string name;
  std::string value;    // the content, or the path of the file to upload
  bool isFile = false;
};

struct ServerEntry {
  std::string key;
  std::string url;
  bool available = true;
};

// Servers copied from a table ordered by key, each available until a transfer to it fails.
class ApiServerList {
 public:
  ApiServerList(const std::map<std::string, std::string>& table, std::string preferredKey);
  // The preferred key's entry when available, else the first available one in key order;
  // null when none is left.
  ServerEntry* NextAvailable();
  void SetIndex(const std::string& index) { index_ = index; }
  const std::string& Index() const { return index_; }
  const std::vector<ServerEntry>& Entries() const { return entries_; }

 private:
  std::vector<ServerEntry> entries_;
  std::string preferredKey_;
  std::string index_;
};

// libcurl's transfer-information callback: user data, bytes to come and come so far down, then
// up; a non-zero result stops the transfer.
using HttpProgressCallback = int (*)(void* userData, std::int64_t downTotal, std::int64_t downNow,
                                     std::int64_t upTotal, std::int64_t upNow);

class HttpApiClient {
 public:
  HttpApiClient();
  // The client of one API path on the built-in servers (InitServers): "https://<host>/api/
  // <path>/" for the keys "ENU", "GER" and "JPN", or the one test server for all three.
  HttpApiClient(const std::string& apiPath, const std::string& preferredKey, bool testServers);
  // The client of any key-to-URL table.
  HttpApiClient(const std::map<std::string, std::string>& servers, const std::string& preferredKey);
  ~HttpApiClient();
  HttpApiClient(const HttpApiClient&) = delete;
  HttpApiClient& operator=(const HttpApiClient&) = delete;

  void SetUrl(const std::string& url) { url_ = url; }
  const std::string& GetUrl() const { return url_; }
  // Stored in the server list; ignored without one.
  void SetIndex(const std::string& index);
  void SetProgressCallback(HttpProgressCallback callback, void* userData);
  void ClearResponse() { response_.clear(); }
  std::string GetResponse() const { return response_; }
  std::string GetLastError() const { return lastError_; }
  void SetLastError(const std::string& error) { lastError_ = error; }
  void AddFormField(const std::string& name, const std::string& value, bool isFile);
  void ClearForm() { form_.clear(); }
  // Seconds for a whole transfer; 0: the statistics' transfer limit.
  void SetTimeout(int seconds) { timeoutSeconds_ = seconds; }
  void SetUserAgent(const std::string& userAgent) { userAgent_ = userAgent; }
  // The file Get writes; empty: the response buffer.
  void SetOutputPath(const std::string& path) { outputPath_ = path; }
  // With the switch on, each POST looks for a CA file beside the program (SetupTls).
  void SetUseCaFile(bool use) { useCaFile_ = use; }
  void SetCaFileName(const std::string& name) { caFileName_ = name; }
  const ApiServerList* GetServers() const { return servers_.get(); }

  // 0 HTTP, 1 SOCKS5, 2 SOCKS4A, 3 SOCKS4; any other type changes nothing. Applied at once
  // and kept for later transfers; false without a handle, or for an address over 259 bytes.
  bool SetProxyType(int type);
  bool SetProxy(const std::string& host, const std::string& port);
  bool SetProxyAuth(const std::string& user, const std::string& password);

  // Transfers to the current URL; true when it completed with a status below 400.
  bool Get();
  bool PostForm();
  bool PostJsonBody(const std::string& body);
  // Over the server list: each server that fails is marked for the client's life and the
  // next one tried; false when none is left ("Error: there is no available url").
  bool PostFormWithFailover();
  bool PostJsonWithFailover(const std::string& body);

 private:
  enum class Body { Form, Json };
  bool Post(Body kind, const std::string& json);
  bool WithFailover(Body kind, const std::string& json);
  void ApplyCommon();
  void SetupTls();

  CURL* curl_ = nullptr;
  bool useCaFile_ = false;
  std::vector<FormField> form_;
  int timeoutSeconds_ = 0;
  std::string url_;
  std::string userAgent_ = "Pelmor";
  std::string caFileName_;
  std::string outputPath_;
  std::string response_;
  HttpProgressCallback progress_ = nullptr;
  void* progressData_ = nullptr;
  std::pair<HttpProgressCallback, void*> progressPair_;  // what libcurl's callback is handed
  std::string lastError_;
  std::unique_ptr<ApiServerList> servers_;
};
