// A loopback mirror for the download tests and the demo: serves the files below a root folder
// over HTTP or HTTPS with HEAD, byte ranges (206, Content-Range) and keep-alive, logs every
// request, and misbehaves on demand. A request in absolute form ("GET http://host/path") is
// served from the path too, so a mirror can stand in for an HTTP proxy.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct MirrorFaults {
  std::uint32_t stallBeforeBodyMs = 0;   // after the headers of a GET, before its body
  std::int64_t stallAtByte = -1;         // stall once this many body bytes of a GET went out
  std::uint32_t stallMs = 0;             // how long that stall lasts; 0: until the server stops
  std::uint32_t headStallMs = 0;         // before answering a HEAD
  std::uint32_t flagStallMs = 0;         // before answering "/flag.php"
  std::int64_t cutAfter = -1;            // close a GET's connection after this many body bytes
  std::int64_t corruptOffset = -1;       // the byte at this file offset goes out inverted ...
  int corruptCount = -1;                 // ... in this many replies (-1: in every one)
  std::int64_t lengthDelta = 0;          // the length reported is this much off the real one
  int getStatus = 0;                     // 404, 416, 503, ...: every GET of a file gets it
  int headStatus = 0;                    // the same for HEAD
  bool ignoreRange = false;              // 200 with the whole file, whatever the Range says
  std::string redirectTo;                // base URL: 302 to it + the request's path
  std::string getRedirectTo;             // the same for GETs of a file only
  bool silent = false;                   // reads every request and never answers it
  std::uint64_t rateBytesPerSecond = 0;  // the mirror's bandwidth, shared by its connections
  std::string flagText = "1\n";          // the body of "/flag.php"
};

struct MirrorRequest {
  std::chrono::steady_clock::time_point at;  // when it was read
  std::string method;
  std::string path;                // the request target as sent
  std::string range;               // the Range header as sent, or empty
  std::string proxyAuthorization;  // the Proxy-Authorization header, or empty
  std::int64_t bodyBytes = 0;      // of the file, as the answer carried them
};

struct MirrorOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
  std::string root;        // folder the paths are served from
  std::string certFile;    // with keyFile: HTTPS
  std::string keyFile;
  MirrorFaults faults;
  // When set, the corrupt-count of every mirror given the same counter is one budget for all.
  std::shared_ptr<std::atomic<int>> sharedCorruptions;
};

class MirrorServer {
 public:
  MirrorServer();
  ~MirrorServer();
  MirrorServer(const MirrorServer&) = delete;
  MirrorServer& operator=(const MirrorServer&) = delete;

  // Binds and starts serving; false (with `error` set) when it cannot.
  bool Start(const MirrorOptions& options, std::string* error = nullptr);
  void Stop();
  std::uint16_t Port() const { return port_; }
  // "http://127.0.0.x:port" or "https://..."
  std::string BaseUrl() const;
  void SetFaults(const MirrorFaults& faults);
  std::vector<MirrorRequest> Requests() const;
  std::int64_t BodyBytesSent() const { return bodyBytes_; }

 private:
  struct Connection;
  void AcceptLoop();
  void Serve(std::shared_ptr<Connection> connection);
  // `request`: the index of the request in requests_.
  bool Respond(Connection& connection, std::size_t request, const std::string& method,
               const std::string& path, const std::string& range, bool& keepAlive);
  // The bytes it sent.
  std::int64_t SendBody(Connection& connection, int fd, std::int64_t offset, std::int64_t length,
                        const MirrorFaults& faults, bool& keepAlive);
  MirrorFaults Faults() const;
  void Pace(std::size_t bytes, std::uint64_t rate);
  // Sleeps up to `ms` (0: until stopped); false once the server stops.
  bool Sleep(std::uint32_t ms);

  MirrorOptions options_;
  std::uint16_t port_ = 0;
  int listenFd_ = -1;
  void* tls_ = nullptr;  // SSL_CTX
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  MirrorFaults faults_;
  std::vector<MirrorRequest> requests_;
  std::vector<std::thread> workers_;
  std::vector<std::shared_ptr<Connection>> connections_;
  std::mutex paceLock_;
  double nextSendAt_ = 0;  // seconds on the steady clock
  std::atomic<std::int64_t> bodyBytes_{0};
  std::atomic<int> corrupted_{0};
};

}  // namespace testsupport
