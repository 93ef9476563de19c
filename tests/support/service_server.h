// The stand-in for the maker's services, for the statistics tests and the demo: one listener per
// service on its own loopback address, over HTTPS with the test CA (or plain HTTP), recording
// every request and misbehaving on demand.
//   stats    the statistics service: records each multipart post (its fields and any uploaded
//            file) and answers {"result":{"res":true}}
//   profile  the user-profile service: answers "/api/user/info" with a profile and a token
//   api      one web-API server of the fail-over list: records the form, answers as stats does
//   web      the product's web pages, from a page table (DefaultPages, AddPage)
// A listener's reply can be replaced whole (SetReply); faults: a stall before the answer, an
// HTTP status, a reply cut in the middle of its JSON, and a closed port that refuses
// connections.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

enum class ServiceRole { Stats, Profile, Api, Web };

inline constexpr std::uint32_t kStallUntilStopped = 0xffffffffu;

struct ServiceFaults {
  std::uint32_t stallMs = 0;  // before answering; kStallUntilStopped: until the server stops
  int status = 0;             // answer every request with this status (500, 503, ...)
  bool malformed = false;     // a 200 whose JSON ends in the middle
  bool closed = false;        // nothing listens: connections are refused (only at Add)
};

// A loopback port of the test's own that refuses every connection: bound for its whole life and
// never listening, so that no other program can take it up meanwhile.
class RefusingPort {
 public:
  explicit RefusingPort(const std::string& address = "127.0.0.1");
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  // 0 when no port could be bound.
  int port() const { return port_; }
  // "address:port".
  std::string host() const { return address_ + ":" + std::to_string(port_); }

 private:
  std::string address_;
  int fd_ = -1;
  int port_ = 0;
};

struct UploadedFile {
  std::string field;
  std::string filename;
  std::string contentType;
  std::string content;
};

struct ServiceRequest {
  std::string listener;
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::string contentType;
  std::string body;                           // the raw body of a JSON post
  std::map<std::string, std::string> fields;  // the multipart text fields
  std::vector<std::string> fieldOrder;        // their names as they came, files included
  std::vector<UploadedFile> files;
};

struct ListenerOptions {
  std::string name;  // how requests and HostOf name it
  ServiceRole role = ServiceRole::Stats;
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
  bool tls = true;
  ServiceFaults faults;
};

struct WebPage {
  std::string path;  // matched without the query
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  std::string redirectTo;  // not empty: a 302 to this address instead of the body
};

// A small page for each web address the setup opens.
std::vector<WebPage> DefaultPages();

// The profile service's answer: {"cscode":<cscode>,"data":<data>}.
std::string ProfileReply(const std::string& dataJson, int cscode = 0);
// The profile record the profile listener answers with unless told otherwise.
std::string DefaultProfileData();

class ServiceServer {
 public:
  // The certificate and key of the TLS listeners (TestCa::CertFile, KeyFile).
  ServiceServer(std::string certFile, std::string keyFile);
  // Stops every listener and wakes every stall.
  ~ServiceServer();
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  // Starts one listener; false (with `error`) when it cannot bind or its TLS cannot start.
  bool Add(const ListenerOptions& options, std::string* error = nullptr);
  // "127.0.0.x:port" of a listener; empty for an unknown name.
  std::string HostOf(const std::string& name) const;
  // "https://127.0.0.x:port" (or "http://...").
  std::string UrlOf(const std::string& name) const;
  void SetFaults(const std::string& name, const ServiceFaults& faults);
  // The whole body of every later answer of the listener (status 200, application/json).
  void SetReply(const std::string& name, const std::string& body);
  void AddPage(const WebPage& page);
  // One line per request ("<listener> <method> <target> fields=... files=...").
  void SetLogFile(const std::string& path);

  std::vector<ServiceRequest> Requests(const std::string& name = {}) const;
  // Waits until the listener has seen `count` requests; false after `timeoutMs`.
  bool WaitForRequests(const std::string& name, std::size_t count, std::uint32_t timeoutMs) const;
  void Stop();

 private:
  struct Listener;
  void Handle(Listener& listener, const void* request, void* response);
  ServiceFaults FaultsOf(const Listener& listener) const;

  std::string certFile_;
  std::string keyFile_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;  // a request came, or the server stops
  bool stopping_ = false;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<ServiceRequest> requests_;
  std::map<std::string, WebPage> pages_;
  std::string logFile_;
};

}  // namespace testsupport
