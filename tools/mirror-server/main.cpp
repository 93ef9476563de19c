// mirror-server: serves a folder from one or more loopback mirrors, each with its own faults,
// until SIGINT or SIGTERM. One line per mirror on standard output once all listen:
//   mirror <index> <base URL>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/mirror_server.h"

namespace {

const char kUsage[] =
    "usage: mirror-server --root DIR [--cert FILE --key FILE] [--log FILE]\n"
    "                     [--shared-corruptions] --mirror MIRROR...\n"
    "  Serves the files below DIR from loopback mirrors until SIGINT or SIGTERM; prints\n"
    "  \"mirror INDEX BASE-URL\" for each once all listen, and writes every request to the\n"
    "  --log FILE at the end, one line each: INDEX METHOD PATH RANGE sent=BODY-BYTES.\n"
    "  --shared-corruptions makes the corrupt-count of all mirrors one budget\n"
    "  (corrupt=X,corrupt-count=1 on each: the block goes out bad once, from any).\n"
    "  MIRROR is ADDRESS[:PORT] followed by comma-separated options:\n"
    "    tls                 serve HTTPS with --cert/--key\n"
    "    rate=BYTES          bandwidth of this mirror, bytes per second, shared by connections\n"
    "    stall-before=MS     wait after the headers of a GET before its body\n"
    "    stall-at=BYTES      stop sending once BYTES of a GET's body went out ...\n"
    "    stall-ms=MS         ... for MS milliseconds (default: until the server stops)\n"
    "    head-stall=MS       wait before answering a HEAD\n"
    "    flag-stall=MS       wait before answering /flag.php\n"
    "    cut=BYTES           close a GET's connection after BYTES of its body\n"
    "    corrupt=OFFSET      send the byte at this file offset inverted\n"
    "    corrupt-count=N     ... in the first N replies only (default: in every one)\n"
    "    length-delta=N      report lengths N bytes off the real ones\n"
    "    status=CODE         answer every GET of a file with CODE (404, 416, 503, ...)\n"
    "    head-status=CODE    the same for HEAD\n"
    "    ignore-range        answer 200 with the whole file whatever the Range\n"
    "    redirect=URL        answer 302 to URL + the request's path\n"
    "    get-redirect=URL    the same for GETs of a file only\n"
    "    silent              read every request and never answer it\n"
    "    flag=TEXT           the body of /flag.php (default \"1\\n\")\n";

// Splits the text at its commas, takes the first part as the address and turns each other part
// into one setting. Options may come in any order, and a repeated one keeps its last value. An
// unknown key gives false with options partly filled, so the caller must not use them. tls is only
// ever set to true here; the caller has to start it as false.
bool ParseMirrorArg(const std::string& arg, testsupport::MirrorOptions& options, bool& tls) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  // The test is <= so that an empty argument still gives one part, which parts[0] relies on. "a,"
  // gives "a" and an empty part, and that empty key is refused further down as unknown.
  while (begin <= arg.size()) {
    std::size_t comma = arg.find(',', begin);
    if (comma == std::string::npos) comma = arg.size();
    parts.push_back(arg.substr(begin, comma - begin));
    begin = comma + 1;
  }
  const std::string& where = parts[0];
  // Without a colon, substr(0, npos) takes the whole part as the address and the port is 0.
  const std::size_t colon = where.find(':');
  options.address = where.substr(0, colon);
  options.port = colon == std::string::npos
                     ? 0
                     : static_cast<std::uint16_t>(std::atoi(where.c_str() + colon + 1));
  auto& f = options.faults;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // Only the first '=' divides key from value, so a redirect URL may hold more of them. It
    // cannot hold a comma, which has already ended the part.
    const std::size_t equals = part.find('=');
    const std::string key = part.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : part.substr(equals + 1);
    // Worked out for each option, though only the numeric ones use it: atoll gives 0 for a missing
    // value. It is signed, so length-delta=-5 arrives as -5.
    const long long number = std::atoll(value.c_str());
    if (key == "tls")
      tls = true;
    else if (key == "rate")
      f.rateBytesPerSecond = static_cast<std::uint64_t>(number);
    else if (key == "stall-before")
      f.stallBeforeBodyMs = static_cast<std::uint32_t>(number);
    else if (key == "stall-at")
      f.stallAtByte = number;
    else if (key == "stall-ms")
      f.stallMs = static_cast<std::uint32_t>(number);
    else if (key == "head-stall")
      f.headStallMs = static_cast<std::uint32_t>(number);
    else if (key == "flag-stall")
      f.flagStallMs = static_cast<std::uint32_t>(number);
    else if (key == "cut")
      f.cutAfter = number;
    else if (key == "corrupt")
      f.corruptOffset = number;
    else if (key == "corrupt-count")
      f.corruptCount = static_cast<int>(number);
    else if (key == "length-delta")
      f.lengthDelta = number;
    else if (key == "status")
      f.getStatus = static_cast<int>(number);
    else if (key == "head-status")
      f.headStatus = static_cast<int>(number);
    else if (key == "ignore-range")
      f.ignoreRange = true;
    else if (key == "redirect")
      f.redirectTo = value;
    else if (key == "get-redirect")
      f.getRedirectTo = value;
    else if (key == "silent")
      f.silent = true;
    else if (key == "flag")
      f.flagText = value;
    else
      return false;
  }
  return true;
}

}  // namespace

// Exits with 2 for a bad command line and 1 when a mirror does not start; help and a run ended by
// a signal give 0.
int main(int argc, char** argv) {
  std::string root, cert, key, log;
  bool sharedCorruptions = false;
  // Kept as text until the whole command line is read, so --root, --cert and --key may follow the
  // mirrors that need them.
  std::vector<std::string> mirrorArgs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last matches no branch below and ends in the usage
    // text.
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--root" && hasValue)
      root = argv[++i];
    else if (arg == "--cert" && hasValue)
      cert = argv[++i];
    else if (arg == "--key" && hasValue)
      key = argv[++i];
    else if (arg == "--log" && hasValue)
      log = argv[++i];
    else if (arg == "--shared-corruptions")
      sharedCorruptions = true;
    else if (arg == "--mirror" && hasValue)
      mirrorArgs.push_back(argv[++i]);
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (root.empty() || mirrorArgs.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // sigwait needs both signals blocked, and a thread inherits the mask of the one that creates it.
  // Left unblocked in a server thread, SIGTERM would end the process at once and the log would not
  // be written.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any server thread starts

  // The place in this list is the index printed below and written to the log; it follows the order
  // of the --mirror options.
  std::vector<std::unique_ptr<testsupport::MirrorServer>> mirrors;
  // The options of each mirror get the same counter, so a corruption sent by one can count for the
  // others. Without the switch the pointer is null.
  auto corruptions = sharedCorruptions ? std::make_shared<std::atomic<int>>(0) : nullptr;
  for (const std::string& arg : mirrorArgs) {
    testsupport::MirrorOptions options;
    options.root = root;
    options.sharedCorruptions = corruptions;
    bool tls = false;
    if (!ParseMirrorArg(arg, options, tls)) {
      std::fprintf(stderr, "mirror-server: bad mirror '%s'\n%s", arg.c_str(), kUsage);
      return 2;
    }
    if (tls) {
      options.certFile = cert;
      options.keyFile = key;
      if (cert.empty() || key.empty()) {
        std::fprintf(stderr, "mirror-server: 'tls' needs --cert and --key\n");
        return 2;
      }
    }
    auto mirror = std::make_unique<testsupport::MirrorServer>();
    std::string error;
    if (!mirror->Start(options, &error)) {
      std::fprintf(stderr, "mirror-server: %s\n", error.c_str());
      return 1;
    }
    mirrors.push_back(std::move(mirror));
  }
  // Reached only after each Start has succeeded; a failed one returns before any line is printed.
  for (std::size_t i = 0; i < mirrors.size(); ++i) {
    std::printf("mirror %zu %s\n", i, mirrors[i]->BaseUrl().c_str());
  }
  // On a pipe stdout is fully buffered; without the flush the reader would wait for the lines
  // while this process sleeps in sigwait.
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  // The mirrors are stopped first, so the log is taken after serving has ended.
  for (auto& mirror : mirrors) mirror->Stop();
  if (!log.empty()) {
    std::ofstream out(log);
    for (std::size_t i = 0; i < mirrors.size(); ++i) {
      // A request without a range gets "-", which keeps the number of fields the same: "0 GET
      // /a.bin - sent=512".
      for (const auto& request : mirrors[i]->Requests()) {
        out << i << ' ' << request.method << ' ' << request.path << ' '
            << (request.range.empty() ? "-" : request.range) << " sent=" << request.bodyBytes << '\n';
      }
    }
  }
  return 0;
}
