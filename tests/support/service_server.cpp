#include "tests/support/service_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>

namespace testsupport {
namespace {

constexpr char kAcknowledged[] = "{\"result\":{\"res\":true}}";

const char* RoleName(ServiceRole role) {
  switch (role) {
    case ServiceRole::Stats: return "stats";
    case ServiceRole::Profile: return "profile";
    case ServiceRole::Api: return "api";
    case ServiceRole::Web: return "web";
  }
  return "?";
}

}  // namespace

std::vector<WebPage> DefaultPages() {
  struct Entry {
    const char* path;
    const char* title;
  } entries[] = {
      {"/", "Pelmor 12"},
      {"/thankyou.htm", "Thank you for installing Pelmor 12"},
      {"/u-experience.htm", "The Pelmor user experience programme"},
      {"/pelmor-user-license-agreement.htm", "Pelmor 12 licence agreement"},
      {"/pelmor12.htm", "A newer Pelmor 12 is available"},
      {"/uninstall-software.htm", "Sorry to see you go"},
      {"/checkout.htm", "Checkout"},
      {"/manual", "Pelmor 12 user guide"},
      {"/skelvin-fold.htm", "Hardware acceleration"},
      {"/vantoro-product.htm", "Vantoro"},
      {"/orbisel-product.htm", "Orbisel"},
      {"/kelvaris.htm", "Kelvaris"},
  };
  // Content type and redirect keep their WebPage defaults, so these pages are answered as UTF-8
  // HTML with their body.
  std::vector<WebPage> pages;
  for (const Entry& e : entries) {
    WebPage page;
    page.path = e.path;
    page.body = std::string("<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>") + e.title +
                "</title></head>\n<body><h1>" + e.title + "</h1><p>A page of the local stand-in for " + e.path +
                ".</p></body></html>\n";
    pages.push_back(std::move(page));
  }
  return pages;
}

std::string DefaultProfileData() {
  return "{\"api_version\":3,\"user_info\":{\"token_id\":\"tok-5ec2e7\",\"email\":\"user@example.com\"},"
         "\"token_list\":[\"tok-5ec2e7\"],\"level\":\"free\"}";
}

// The data is pasted in unquoted and must already be valid JSON: "{}" with code 5 gives
// {"cscode":5,"data":{}}.
std::string ProfileReply(const std::string& dataJson, int cscode) {
  return "{\"cscode\":" + std::to_string(cscode) + ",\"data\":" + dataJson + "}";
}

struct ServiceServer::Listener {
  ListenerOptions options;
  std::string host;  // "address:port"
  std::unique_ptr<httplib::Server> server;
  std::unique_ptr<RefusingPort> refusing;  // a closed listener's own port
  std::thread thread;
  std::atomic<bool> ended{false};
  ServiceFaults faults;
  std::optional<std::string> reply;
};

RefusingPort::RefusingPort(const std::string& address) : address_(address) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in where{};
  where.sin_family = AF_INET;
  ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
  socklen_t size = sizeof where;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &size) == 0)
    port_ = ntohs(where.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

ServiceServer::ServiceServer(std::string certFile, std::string keyFile)
    : certFile_(std::move(certFile)), keyFile_(std::move(keyFile)) {
  // Keyed by path, so AddPage with one of these paths replaces the default page.
  for (const WebPage& page : DefaultPages()) pages_[page.path] = page;
}

// Handlers use the lock, the pages and the request list, so the threads must be joined before
// those members are destroyed.
ServiceServer::~ServiceServer() { Stop(); }

bool ServiceServer::Add(const ListenerOptions& options, std::string* error) {
  auto listener = std::make_unique<Listener>();
  listener->options = options;
  listener->faults = options.faults;
  int port = options.port;
  if (options.faults.closed) {
    if (port == 0) {
      listener->refusing = std::make_unique<RefusingPort>(options.address);
      port = listener->refusing->port();
    }
    if (port <= 0) {
      if (error) *error = "no free port on " + options.address;
      return false;
    }
  } else {
    if (options.tls)
      listener->server = std::make_unique<httplib::SSLServer>(certFile_.c_str(), keyFile_.c_str());
    else
      listener->server = std::make_unique<httplib::Server>();
    if (!listener->server->is_valid()) {
      if (error) *error = "the TLS set-up failed (certificate " + certFile_ + ")";
      return false;
    }
    // One request per connection, so stopping never waits for an idle keep-alive.
    listener->server->set_keep_alive_max_count(1);
    Listener* self = listener.get();
    const auto handler = [this, self](const httplib::Request& request, httplib::Response& response) {
      Handle(*self, &request, &response);
    };
    listener->server->Get(".*", handler);
    listener->server->Post(".*", handler);
    listener->server->Put(".*", handler);
    port = port ? (listener->server->bind_to_port(options.address, port) ? port : -1)
                : listener->server->bind_to_any_port(options.address);
    if (port <= 0) {
      if (error) *error = "cannot listen on " + options.address + ":" + std::to_string(options.port);
      return false;
    }
    listener->thread = std::thread([self] {
      self->server->listen_after_bind();
      self->ended = true;
    });
  }
  listener->host = options.address + ":" + std::to_string(port);
  std::lock_guard guard(lock_);
  listeners_.push_back(std::move(listener));
  return true;
}

std::string ServiceServer::HostOf(const std::string& name) const {
  std::lock_guard guard(lock_);
  for (const auto& listener : listeners_) {
    // With duplicate names the first listener added wins here and in UrlOf, while SetFaults and
    // SetReply change each match.
    if (listener->options.name == name) return listener->host;
  }
  return {};
}

std::string ServiceServer::UrlOf(const std::string& name) const {
  std::lock_guard guard(lock_);
  for (const auto& listener : listeners_) {
    if (listener->options.name == name) return (listener->options.tls ? "https://" : "http://") + listener->host;
  }
  return {};
}

void ServiceServer::SetFaults(const std::string& name, const ServiceFaults& faults) {
  std::lock_guard guard(lock_);
  for (auto& listener : listeners_) {
    if (listener->options.name == name) listener->faults = faults;
  }
  changed_.notify_all();  // a stall in progress sees its new length
}

void ServiceServer::SetReply(const std::string& name, const std::string& body) {
  std::lock_guard guard(lock_);
  for (auto& listener : listeners_) {
    if (listener->options.name == name) listener->reply = body;
  }
}

void ServiceServer::AddPage(const WebPage& page) {
  std::lock_guard guard(lock_);
  pages_[page.path] = page;
}

void ServiceServer::SetLogFile(const std::string& path) {
  std::lock_guard guard(lock_);
  logFile_ = path;
}

// Takes the lock itself, so a caller must not hold it: the mutex is not recursive.
ServiceFaults ServiceServer::FaultsOf(const Listener& listener) const {
  std::lock_guard guard(lock_);
  return listener.faults;
}

// The void pointers keep the httplib types out of the header; the lambda in Add passes the real
// Request and Response.
void ServiceServer::Handle(Listener& listener, const void* requestPointer, void* responsePointer) {
  const auto& request = *static_cast<const httplib::Request*>(requestPointer);
  auto& response = *static_cast<httplib::Response*>(responsePointer);
  ServiceRequest seen;
  seen.listener = listener.options.name;
  seen.method = request.method;
  seen.target = request.target;
  seen.path = request.path;
  seen.contentType = request.get_header_value("Content-Type");
  if (request.is_multipart_form_data()) {
    for (const auto& [name, part] : request.files) {
      seen.fieldOrder.push_back(name);
      // A part without a file name is a text field, and a repeated field name keeps the last
      // value. Uploaded files go into a list, so repeated names are all kept.
      if (part.filename.empty())
        seen.fields[name] = part.content;
      else
        seen.files.push_back({name, part.filename, part.content_type, part.content});
    }
  } else {
    seen.body = request.body;
  }

  std::string reply;
  std::optional<std::string> override;
  std::optional<WebPage> page;
  {
    std::lock_guard guard(lock_);
    if (!logFile_.empty()) {
      std::ofstream log(logFile_, std::ios::app);
      log << seen.listener << ' ' << RoleName(listener.options.role) << ' ' << seen.method << ' ' << seen.target;
      if (!seen.fields.empty() || !seen.files.empty()) {
        log << " fields=";
        // Only sizes are logged, not values: a field "v" holding "12.0" is written as v(4).
        for (const auto& [name, value] : seen.fields) log << name << '(' << value.size() << ')' << ' ';
        for (const auto& file : seen.files) log << "file:" << file.field << '=' << file.filename << '(' << file.content.size() << ") ";
      }
      log << '\n';
    }
    // Recorded before the stall and the faults, so a test can see a request that is still waiting
    // for its answer or will get an error.
    requests_.push_back(seen);
    // The reply and the page are copied before the stall: a SetReply or AddPage made during it
    // reaches only later requests.
    override = listener.reply;
    if (const auto found = pages_.find(request.path); found != pages_.end()) page = found->second;
  }
  changed_.notify_all();

  // A stall ends when its time is up or the server stops; a change of the faults counts at once.
  const auto began = std::chrono::steady_clock::now();
  {
    std::unique_lock guard(lock_);
    // Each wake-up reads the faults again, as recorded requests signal this condition too. The end
    // is counted from the start of the stall: if 5000 ms is cut to 3000 after 2000 ms, 1000 ms
    // remain; if cut to 1000, the wait ends at once.
    while (!stopping_ && listener.faults.stallMs != 0) {
      if (listener.faults.stallMs == kStallUntilStopped) {
        changed_.wait(guard);
        continue;
      }
      const auto until = began + std::chrono::milliseconds(listener.faults.stallMs);
      if (std::chrono::steady_clock::now() >= until) break;
      changed_.wait_until(guard, until);
    }
  }
  const ServiceFaults faults = FaultsOf(listener);
  // An ordered status comes before the role's answer, so neither a page, a replaced reply nor the
  // malformed fault matters then.
  if (faults.status) {
    response.status = faults.status;
    response.set_content("{\"error\":\"fault on demand\"}", "application/json");
    return;
  }
  switch (listener.options.role) {
    case ServiceRole::Web:
      if (!page) {
        response.status = 404;
        response.set_content("<!doctype html><title>Not found</title>\n", "text/html");
      } else if (!page->redirectTo.empty()) {
        response.set_redirect(page->redirectTo);
      } else {
        response.set_content(page->body, page->contentType.c_str());
      }
      return;
    case ServiceRole::Profile:
      reply = override ? *override : ProfileReply(DefaultProfileData());
      break;
    case ServiceRole::Stats:
    case ServiceRole::Api:
      reply = override ? *override : kAcknowledged;
      break;
  }
  // Half of the 23-character acknowledgement is its first 11 characters, {"result":{ , which no
  // JSON parser accepts as complete. Web pages have returned earlier and are not cut.
  if (faults.malformed) reply = reply.substr(0, reply.size() / 2);
  response.set_content(reply, "application/json");
}

std::vector<ServiceRequest> ServiceServer::Requests(const std::string& name) const {
  std::lock_guard guard(lock_);
  std::vector<ServiceRequest> out;
  for (const ServiceRequest& request : requests_) {
    // An empty name selects the requests of every listener; the result is a copy, so later
    // requests do not change it.
    if (name.empty() || request.listener == name) out.push_back(request);
  }
  return out;
}

bool ServiceServer::WaitForRequests(const std::string& name, std::size_t count, std::uint32_t timeoutMs) const {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    std::size_t seen = 0;
    // Counts from the server's start, since recorded requests are never removed: to wait for a
    // second request, pass 2, not 1. Unlike in Requests, an empty name is not a wildcard.
    for (const ServiceRequest& request : requests_) seen += request.listener == name;
    return seen >= count;
  });
}

void ServiceServer::Stop() {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return;
    // Must be set before the joins below, or a handler stalled until the stop would never return
    // and its listener thread could not end.
    stopping_ = true;
  }
  changed_.notify_all();
  // A stop that comes before the listener's loop runs is lost, so it is repeated until the
  // loop has ended.
  for (auto& listener : listeners_) {
    // Closed listeners have no thread and no server to stop. The lock is not held in this loop
    // because handlers need it to finish, and the join waits for them.
    if (!listener->thread.joinable()) continue;
    while (!listener->ended) {
      listener->server->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    listener->thread.join();
  }
}

}  // namespace testsupport
