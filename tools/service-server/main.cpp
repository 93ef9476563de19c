// service-server: the maker's services on loopback addresses, each with its own faults, until
// SIGINT or SIGTERM. One line per service on standard output once all listen:
//   service <name> <URL>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/service_server.h"

namespace {

const char kUsage[] =
    "usage: service-server --cert FILE --key FILE [--log FILE] [--page PATH=FILE]... SERVICE...\n"
    "Serves stand-ins of the maker's services until interrupted, and prints\n"
    "\"service NAME URL\" for each once all listen.\n"
    "  SERVICE:\n"
    "    --stats ADDRESS[:PORT][,OPTION...]      the statistics service (multipart reports)\n"
    "    --profile ADDRESS[:PORT][,OPTION...]    the user-profile service (/api/user/info)\n"
    "    --api KEY=ADDRESS[:PORT][,OPTION...]    one web-API server (KEY: ENU, GER, JPN, test)\n"
    "    --web ADDRESS[:PORT][,OPTION...]        the product's web pages\n"
    "  OPTION:\n"
    "    plain          HTTP instead of HTTPS\n"
    "    stall=MS       wait MS milliseconds before each answer (stall=forever: until stopped)\n"
    "    status=CODE    answer every request with the HTTP status CODE\n"
    "    malformed      answer with JSON that ends in the middle\n"
    "    closed         listen on nothing, so connections to the port are refused\n"
    "    reply=FILE     answer with the content of FILE\n"
    "  --page PATH=FILE adds a web page (or replaces a built-in one) served at PATH\n"
    "  --log FILE       appends one line per request\n"
    "Without a PORT the system picks a free one.\n";

// A file that cannot be opened sets ok to false. An empty file counts as read: inserting an empty
// buffer sets the fail bit of bytes, not that of in, and ok looks at in.
std::string ReadFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  ok = static_cast<bool>(in);
  return bytes.str();
}

// One service as the command line describes it. The reply file is kept as a path and read only
// once the service has been added to the server.
struct Service {
  testsupport::ListenerOptions options;
  std::string replyFile;
};

// "ADDRESS[:PORT][,OPTION...]" into `service`; false with `error` set.
bool ParseService(const std::string& text, Service& service, std::string& error) {
  // getline yields nothing after a last comma, so "a,plain," has two parts, while "a,,plain" has
  // an empty one in the middle that is refused as an unknown option. An empty text yields no parts
  // at all, hence the test before parts[0] is used.
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  if (parts.empty() || parts[0].empty()) {
    error = "no address in '" + text + "'";
    return false;
  }
  const std::size_t colon = parts[0].find(':');
  service.options.address = parts[0].substr(0, colon);
  if (colon != std::string::npos) service.options.port = static_cast<std::uint16_t>(std::atoi(parts[0].c_str() + colon + 1));
  auto& faults = service.options.faults;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& option = parts[i];
    // "stall=250" gives the key stall and the value 250; "plain" has no '=' and gives an empty
    // value. Later '=' signs stay in the value, so a reply file's name may hold them.
    const std::size_t equals = option.find('=');
    const std::string key = option.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
    if (key == "plain")
      service.options.tls = false;
    else if (key == "stall")
      faults.stallMs = value == "forever" ? testsupport::kStallUntilStopped : static_cast<std::uint32_t>(std::atol(value.c_str()));
    else if (key == "status")
      faults.status = std::atoi(value.c_str());
    else if (key == "malformed")
      faults.malformed = true;
    else if (key == "closed")
      faults.closed = true;
    else if (key == "reply")
      service.replyFile = value;
    else {
      error = "unknown option '" + option + "'";
      return false;
    }
  }
  return true;
}

// Returns 2 so that main can report and leave in one statement; bad arguments and services that
// cannot be added end the same way.
int Fail(const std::string& message) {
  std::fprintf(stderr, "service-server: %s\n(service-server --help explains the arguments)\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cert, key, log;
  std::vector<Service> services;
  std::vector<testsupport::WebPage> pages;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Everything but help takes a value, so the test stands before the options are told apart. An
    // unknown word in last place is therefore reported as lacking a value.
    if (i + 1 >= argc) return Fail("'" + arg + "' needs a value");
    const std::string value = argv[++i];
    std::string error;
    if (arg == "--cert") {
      cert = value;
    } else if (arg == "--key") {
      key = value;
    } else if (arg == "--log") {
      log = value;
    } else if (arg == "--page") {
      // Split at the first '='. ok starts as whether there was one and ReadFile then overwrites
      // it, so a missing '=' and an unreadable file end in the same message.
      const std::size_t equals = value.find('=');
      bool ok = equals != std::string::npos;
      testsupport::WebPage page;
      if (ok) {
        page.path = value.substr(0, equals);
        page.body = ReadFile(value.substr(equals + 1), ok);
      }
      if (!ok) return Fail("cannot read the page '" + value + "'");
      pages.push_back(page);
    } else if (arg == "--stats" || arg == "--profile" || arg == "--web" || arg == "--api") {
      Service service;
      std::string where = value;
      // "GER=localhost:9000,plain" becomes the name api-GER, and ParseService gets
      // "localhost:9000,plain". The key has to come off first, or it would be taken for part of
      // the address.
      if (arg == "--api") {
        const std::size_t equals = value.find('=');
        if (equals == std::string::npos) return Fail("--api needs KEY=ADDRESS");
        service.options.name = "api-" + value.substr(0, equals);
        service.options.role = testsupport::ServiceRole::Api;
        where = value.substr(equals + 1);
      } else {
        // "--stats" becomes "stats". SetReply and UrlOf are later given this name to say which
        // service is meant.
        service.options.name = arg.substr(2);
        service.options.role = arg == "--stats"     ? testsupport::ServiceRole::Stats
                               : arg == "--profile" ? testsupport::ServiceRole::Profile
                                                    : testsupport::ServiceRole::Web;
      }
      if (!ParseService(where, service, error)) return Fail(error);
      services.push_back(service);
    } else {
      return Fail("unknown argument '" + arg + "'");
    }
  }
  if (services.empty()) return Fail("no service to serve");
  bool needsTls = false;
  // A closed service listens on nothing and so needs no certificate. The test waits for the end of
  // the arguments, since --cert and --key may follow the services.
  for (const Service& service : services) needsTls |= service.options.tls && !service.options.faults.closed;
  if (needsTls && (cert.empty() || key.empty())) return Fail("HTTPS services need --cert and --key (or 'plain')");

  // Threads created after this inherit the mask, so both signals wait for sigwait instead of
  // ending the process before Stop has run.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any server thread starts

  testsupport::ServiceServer server(cert, key);
  if (!log.empty()) server.SetLogFile(log);
  for (const testsupport::WebPage& page : pages) server.AddPage(page);
  for (const Service& service : services) {
    std::string error;
    if (!server.Add(service.options, &error)) return Fail(service.options.name + ": " + error);
    // The file is read once, here, so later changes to it do not reach the service. An unreadable
    // one ends the program even though services have already been added.
    if (!service.replyFile.empty()) {
      bool ok = false;
      const std::string body = ReadFile(service.replyFile, ok);
      if (!ok) return Fail("cannot read the reply file '" + service.replyFile + "'");
      server.SetReply(service.options.name, body);
    }
  }
  // Closed services are listed as well, with a mark, so that a client can be pointed at an address
  // that refuses it.
  for (const Service& service : services) {
    std::printf("service %s %s%s\n", service.options.name.c_str(), server.UrlOf(service.options.name).c_str(),
                service.options.faults.closed ? " (closed)" : "");
  }
  // The process sleeps in sigwait next, so lines still held in a pipe's buffer would not reach the
  // reader.
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}
