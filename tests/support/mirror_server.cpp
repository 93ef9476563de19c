/*
 * Runs a small HTTP/1.1 file server whose answers can be spoiled on purpose. One thread accepts
 * connections and gives each its own worker, which reads requests in a loop, logs them, and
 * answers from a file or a configured fault. The lock lock_ guards the faults, the request log and
 * the lists of workers and connections, while the bandwidth schedule has its own. Stopping sets a
 * flag, shuts the sockets down and wakes sleepers, so that blocked workers return and can be
 * joined.
 */
#include "tests/support/mirror_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace testsupport {

// Shared by its worker and connections_, so the descriptor stays open until Stop clears the list
// after joining the workers. Its number therefore cannot be reused while Stop may still shut it
// down.
struct MirrorServer::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  std::string pending;  // bytes read past the current request

  ~Connection() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) close(fd);
  }
  long Read(char* buffer, std::size_t capacity) {
    if (ssl) return SSL_read(ssl, buffer, static_cast<int>(capacity));
    return recv(fd, buffer, capacity, 0);
  }
  bool Write(const char* data, std::size_t length) {
    while (length > 0) {
      // Either call may take only part of the data, hence the loop. MSG_NOSIGNAL covers plain
      // sockets only; TLS writes rely on Start ignoring SIGPIPE.
      long put = ssl ? SSL_write(ssl, data, static_cast<int>(length))
                     : send(fd, data, length, MSG_NOSIGNAL);
      if (put <= 0) return false;
      data += put;
      length -= static_cast<std::size_t>(put);
    }
    return true;
  }
};

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Finds the first header of that name, ignoring case, and returns its value without leading
// spaces, or an empty string. The search starts after the first line break, which skips the
// request line, and expects `head` to end with a line break.
std::string Header(const std::string& head, const char* name) {
  const std::size_t nameLength = std::strlen(name);
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    const std::size_t begin = at + 2;
    const std::size_t end = head.find("\r\n", begin);
    const std::string line = head.substr(begin, end - begin);
    // The colon must follow the name directly, so "Range" matches neither "Range-Unit:" nor
    // "If-Range:".
    if (line.size() > nameLength && strncasecmp(line.c_str(), name, nameLength) == 0 &&
        line[nameLength] == ':') {
      std::size_t value = nameLength + 1;
      while (value < line.size() && line[value] == ' ') ++value;
      return line.substr(value);
    }
    at = end;
  }
  return {};
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 503:
      return "Service Unavailable";
  }
  return "Status";
}

// "bytes=a-b", "bytes=a-", "bytes=-n". False for anything else or a range beyond the file.
bool ParseRange(const std::string& range, std::int64_t size, std::int64_t& first,
                std::int64_t& last) {
  long long a = -1, b = -1;
  if (range.rfind("bytes=", 0) != 0) return false;
  const std::string spec = range.substr(6);
  if (spec.find(',') != std::string::npos) return false;
  if (!spec.empty() && spec[0] == '-') {
    if (std::sscanf(spec.c_str(), "-%lld", &b) != 1 || b <= 0) return false;
    // A suffix counts back from the end: "-30" of a 100-byte file gives 70 to 99, and a suffix
    // longer than the file gives all of it.
    first = std::max<std::int64_t>(0, size - b);
    last = size - 1;
    return size > 0;
  }
  const int fields = std::sscanf(spec.c_str(), "%lld-%lld", &a, &b);
  if (fields < 1 || a < 0 || a >= size) return false;
  first = a;
  // An open end or one past the file stops at the last byte: for 100 bytes, both "90-" and
  // "90-200" give 90 to 99.
  last = fields == 2 ? std::min<std::int64_t>(b, size - 1) : size - 1;
  return last >= first;
}

}  // namespace

MirrorServer::MirrorServer() = default;
MirrorServer::~MirrorServer() { Stop(); }

bool MirrorServer::Start(const MirrorOptions& options, std::string* error) {
  // Applies to the whole process: a client that hangs up during a TLS write would otherwise kill
  // the test.
  signal(SIGPIPE, SIG_IGN);
  options_ = options;
  faults_ = options.faults;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  if (!options.certFile.empty()) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, options.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      if (ctx) SSL_CTX_free(ctx);
      return fail("cannot load the certificate or key");
    }
    tls_ = ctx;
  }
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail(std::string("socket: ") + std::strerror(errno));
  int on = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  if (inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1) {
    return fail("bad address " + options.address);
  }
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return fail("cannot bind " + options.address + ": " + std::strerror(errno));
  }
  if (listen(listenFd_, 64) != 0) {
    return fail("cannot listen on " + options.address + ": " + std::strerror(errno));
  }
  // With port 0 the system picks the port at bind, so it is read back here for Port and BaseUrl.
  socklen_t length = sizeof address;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Cleared before the thread starts, since after an earlier Stop the accept loop would otherwise
  // exit at once.
  stopping_ = false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void MirrorServer::Stop() {
  // Makes a second call, or one without a successful start, do nothing; the destructor relies on
  // this.
  if (!acceptThread_.joinable()) return;
  {
    std::lock_guard guard(lock_);
    // Set under the lock although it is atomic: a sleeper cannot miss the wake-up between its
    // check and its wait, and the accept loop either sees the flag or has already listed its
    // connection for the shutdown below.
    stopping_ = true;
    for (auto& connection : connections_) shutdown(connection->fd, SHUT_RDWR);
  }
  wake_.notify_all();
  // The accept thread ends first, so no worker can be added after the list is taken.
  acceptThread_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard guard(lock_);
    // Taken out of the shared list so the joins run without the lock, which workers still need for
    // logging and for leaving Sleep; holding it would deadlock.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
  connections_.clear();
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
  tls_ = nullptr;
}

std::string MirrorServer::BaseUrl() const {
  return std::string(tls_ ? "https://" : "http://") + options_.address + ":" +
         std::to_string(port_);
}

void MirrorServer::SetFaults(const MirrorFaults& faults) {
  std::lock_guard guard(lock_);
  faults_ = faults;
}

MirrorFaults MirrorServer::Faults() const {
  std::lock_guard guard(lock_);
  return faults_;
}

std::vector<MirrorRequest> MirrorServer::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

// Waiting releases the lock, so other workers carry on. Callers for whom 0 means no delay must
// test for it first, because here it means waiting until the stop.
bool MirrorServer::Sleep(std::uint32_t ms) {
  std::unique_lock guard(lock_);
  if (ms == 0) {
    wake_.wait(guard, [this] { return stopping_.load(); });
  } else {
    wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
  }
  return !stopping_;
}

void MirrorServer::Pace(std::size_t bytes, std::uint64_t rate) {
  if (rate == 0) return;
  double sendAt;
  {
    std::lock_guard guard(paceLock_);
    const double now = Now();
    // Each chunk books the next free slot on one shared line. At 65536 bytes per second a
    // 16384-byte chunk takes 0.25 s, so two connections arriving together send at 0 and 0.25 s,
    // and the next slot is at 0.5 s. Taking the later of the two times means idle time earns no
    // burst.
    sendAt = std::max(now, nextSendAt_);
    nextSendAt_ = sendAt + static_cast<double>(bytes) / static_cast<double>(rate);
  }
  const double wait = sendAt - Now();
  // The wait is outside the pace lock so others can book meanwhile. Adding 1 rounds up and keeps a
  // wait below a millisecond from becoming 0, which Sleep takes as endless.
  if (wait > 0) Sleep(static_cast<std::uint32_t>(wait * 1000) + 1);
}

void MirrorServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 50 ms limit lets the loop notice a stop without a new connection; a timeout and an
    // interrupted poll both just try again.
    if (poll(&p, 1, 50) <= 0) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    std::lock_guard guard(lock_);
    // A connection accepted during a stop would miss the shutdown pass, so it is dropped here and
    // its destructor closes the socket.
    if (stopping_) break;
    connections_.push_back(connection);
    workers_.emplace_back([this, connection] { Serve(connection); });
  }
}

void MirrorServer::Serve(std::shared_ptr<Connection> connection) {
  if (tls_) {
    connection->ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
    SSL_set_fd(connection->ssl, connection->fd);
    // The handshake runs in the worker, so a slow client does not hold up accepting others.
    if (SSL_accept(connection->ssl) != 1) {
      shutdown(connection->fd, SHUT_RDWR);
      return;
    }
  }
  bool keepAlive = true;
  while (keepAlive && !stopping_) {
    // May already hold the next request, read along with the previous one, in which case no read
    // is needed.
    std::string& head = connection->pending;
    std::size_t end;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
      char buffer[4096];
      const long got = connection->Read(buffer, sizeof buffer);
      // The size limit ends a connection whose headers run past 64 KiB without a blank line.
      if (got <= 0 || head.size() > 65536) {
        shutdown(connection->fd, SHUT_RDWR);
        return;
      }
      head.append(buffer, static_cast<std::size_t>(got));
      // Not HTTP (a TLS hello on a plain port, say): refuse at once, as real servers do.
      if (head[0] < 'A' || head[0] > 'Z') {
        shutdown(connection->fd, SHUT_RDWR);
        return;
      }
    }
    // Keeps the line break of the last header, which Header needs, while the erase also removes
    // the blank line.
    const std::string request = head.substr(0, end + 2);
    head.erase(0, end + 4);
    char method[16] = {}, target[2048] = {};
    if (std::sscanf(request.c_str(), "%15s %2047s", method, target) != 2) break;
    const std::string range = Header(request, "Range");
    const std::string connectionHeader = Header(request, "Connection");
    // HTTP/1.1 connections persist unless told otherwise, so a missing header keeps this one open.
    keepAlive = strcasecmp(connectionHeader.c_str(), "close") != 0;
    std::size_t index = 0;
    {
      std::lock_guard guard(lock_);
      // The index is kept instead of a reference, because other workers' entries can move the
      // log's storage before the body size is filled in.
      index = requests_.size();
      requests_.push_back({std::chrono::steady_clock::now(), method, target, range,
                           Header(request, "Proxy-Authorization")});
    }
    if (!Respond(*connection, index, method, target, range, keepAlive)) break;
  }
  if (connection->ssl) SSL_shutdown(connection->ssl);
  // Shut down rather than closed: the list still owns the descriptor, and without this the client
  // would see no end until Stop.
  shutdown(connection->fd, SHUT_RDWR);
}

bool MirrorServer::Respond(Connection& connection, std::size_t request, const std::string& method,
                           const std::string& target, const std::string& range, bool& keepAlive) {
  // One copy serves the whole answer, so a SetFaults call in the middle takes effect from the next
  // request.
  const MirrorFaults faults = Faults();
  if (faults.silent) {
    Sleep(0);  // until the server stops
    return false;
  }
  const bool head = method == "HEAD";
  auto simple = [&](int status, const std::string& body, const std::string& extra = {}) {
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" +
                        extra + "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                        (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
    // A HEAD reply states the length but carries no body, which the client would take for the
    // start of the next reply.
    if (!head) reply += body;
    return connection.Write(reply.data(), reply.size());
  };
  if (method != "GET" && !head) {
    // Such a request may bring a body that is not read here and would be parsed as the next
    // request, so the connection ends after the reply.
    keepAlive = false;
    return simple(400, "bad method\n");
  }
  std::string path = target.substr(0, target.find('?'));
  // A request in absolute form comes through the mirror acting as a proxy: serve its path.
  if (path.rfind("http://", 0) == 0) {
    const std::size_t slash = path.find('/', 7);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  // Answered ahead of the redirects and forced statuses, so those faults leave it alone; only
  // `silent` comes earlier.
  if (path == "/flag.php") {
    if (faults.flagStallMs && !Sleep(faults.flagStallMs)) return false;
    return simple(200, faults.flagText);
  }
  if (path.find("..") != std::string::npos || path.empty() || path[0] != '/') {
    return simple(404, "not found\n");
  }
  std::string redirect = faults.redirectTo;
  if (redirect.empty() && !head) redirect = faults.getRedirectTo;
  // The original target is appended with its query, so the base URL should not end in a slash.
  if (!redirect.empty()) return simple(302, "", "Location: " + redirect + target + "\r\n");
  if (head && faults.headStallMs && !Sleep(faults.headStallMs)) return false;
  const int forced = head ? faults.headStatus : faults.getStatus;
  if (forced != 0) return simple(forced, "fault\n");
  const std::string file = options_.root + path;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // Opening a folder for reading succeeds, so the file type is checked too.
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    return simple(404, "not found\n");
  }
  const std::int64_t size = info.st_size;
  std::int64_t first = 0, last = size - 1;
  int status = 200;
  if (!range.empty() && !faults.ignoreRange) {
    if (!ParseRange(range, size, first, last)) {
      close(fd);
      return simple(416, "", "Content-Range: bytes */" + std::to_string(size) + "\r\n");
    }
    status = 206;
  }
  const std::int64_t length = last - first + 1;
  // With 100 real bytes, a delta of 20 reports 120 and sends 100, while -20 reports 80 and sends
  // 80. Sending more than reported would spill into the next reply.
  const std::int64_t reported = std::max<std::int64_t>(0, length + faults.lengthDelta);
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" +
                      "Accept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\n" +
                      "Content-Length: " + std::to_string(reported) + "\r\n";
  if (status == 206) {
    reply += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
             std::to_string(size) + "\r\n";
  }
  if (!keepAlive) reply += "Connection: close\r\n";
  reply += "\r\n";
  if (!connection.Write(reply.data(), reply.size())) {
    close(fd);
    return false;
  }
  if (!head) {
    const std::int64_t sent = SendBody(connection, fd, first, std::min(length, reported), faults, keepAlive);
    {
      std::lock_guard guard(lock_);
      requests_[request].bodyBytes = sent;
    }
    // A reported length the body does not reach leaves the client waiting: close instead.
    if (reported > length) keepAlive = false;
  }
  close(fd);
  return keepAlive;
}

// Cut and stall positions count from the start of this body, whereas the corrupt position counts
// from the start of the file, which differs for a range.
std::int64_t MirrorServer::SendBody(Connection& connection, int fd, std::int64_t offset,
                                    std::int64_t length, const MirrorFaults& faults, bool& keepAlive) {
  if (faults.stallBeforeBodyMs && !Sleep(faults.stallBeforeBodyMs)) {
    keepAlive = false;
    return 0;
  }
  // Smaller chunks under a rate limit spread the data more evenly and let connections alternate.
  const std::size_t chunk = faults.rateBytesPerSecond ? 16384 : 65536;
  std::vector<char> buffer(chunk);
  std::int64_t sent = 0;
  bool stalled = false;
  while (sent < length && !stopping_) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(chunk, length - sent));
    // Shortens the chunk to land exactly on the cut: with cutAfter 70000 and no rate, 65536 and
    // then 4464 bytes go out, and the next round gets 0 and ends.
    if (faults.cutAfter >= 0 && sent + static_cast<std::int64_t>(want) > faults.cutAfter) {
      want = static_cast<std::size_t>(std::max<std::int64_t>(0, faults.cutAfter - sent));
    }
    if (faults.stallAtByte >= 0 && !stalled &&
        sent + static_cast<std::int64_t>(want) > faults.stallAtByte) {
      want = static_cast<std::size_t>(std::max<std::int64_t>(0, faults.stallAtByte - sent));
    }
    // Zero means a limit was reached exactly. A cut wins over a stall at the same byte, and
    // `stalled` lets the loop go on past the stall point afterwards.
    if (want == 0) {
      if (faults.cutAfter >= 0 && sent >= faults.cutAfter) break;
      stalled = true;
      if (!Sleep(faults.stallMs)) break;
      continue;
    }
    const long got = pread(fd, buffer.data(), want, offset + sent);
    if (got <= 0) break;
    std::atomic<int>& corrupted =
        options_.sharedCorruptions ? *options_.sharedCorruptions : corrupted_;
    // The position occurs once per reply at most, so the counter counts replies, and only those
    // that contain the byte. With a negative count it is not touched. For a range from 900 and
    // corruptOffset 1000, the first chunk's byte 100 is inverted.
    if (faults.corruptOffset >= offset + sent && faults.corruptOffset < offset + sent + got &&
        (faults.corruptCount < 0 || corrupted++ < faults.corruptCount)) {
      buffer[static_cast<std::size_t>(faults.corruptOffset - offset - sent)] ^= 0xFF;
    }
    Pace(static_cast<std::size_t>(got), faults.rateBytesPerSecond);
    if (!connection.Write(buffer.data(), static_cast<std::size_t>(got))) break;
    sent += got;
    bodyBytes_ += got;
  }
  // The client still expects the remaining bytes and would read the next reply's headers as body,
  // so the connection must close.
  if (sent < length) keepAlive = false;
  return sent;
}

}  // namespace testsupport
