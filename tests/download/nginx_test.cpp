// The engine against a real server: nginx with several server blocks on 127.0.0.x, byte
// ranges, and TLS with the test CA. Each test starts and stops its own nginx with a private
// prefix and configuration.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "download/engine_settings.h"
#include "tests/download/engine_harness.h"
#include "tests/support/test_ca.h"
#include "tests/support/wait_until.h"

// Runs whole downloads against a real nginx process and checks the final state, the target's bytes
// and how the ranges were served. SetUp makes the certificates, the payload and the web root. A
// test then describes its servers as blocks, StartNginx gives each one a port and waits until it
// accepts, and Run turns the blocks into a manifest and waits for the engine to end. StartNginx
// has to come before Run, because it stores the ports that Url reads.
extern char** environ;

namespace {

using enginetest::EngineTest;
using enginetest::Harness;

// An absolute path, because posix_spawn, unlike posix_spawnp, doesn't search PATH.
constexpr const char* kNginx = "/usr/sbin/nginx";
// The folder part is repeated as a literal in SetUp's create_directories, so the two have to
// change together.
const std::string kName = "58_12108_1a2b3c4d/setup.exe";

// Binds with the port left at zero, so the kernel picks a free one on that address. The socket is
// closed before returning so that nginx can bind the same port.
std::uint16_t FreePort(const std::string& address) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  // bind doesn't write the chosen port into the struct, so it has to be read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

// Makes a TCP connection and nothing more, so plain and TLS blocks are tested alike. A refused
// connection gives false, which StartNginx takes as not up yet.
bool Accepts(const std::string& address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

struct Block {
  std::string address;
  bool tls = false;
  std::string extra;  // directives inside the file location
  // Left out by the tests and filled in by StartNginx; until then a URL built from the block would
  // name port 0.
  std::uint16_t port = 0;
};

class NginxTest : public EngineTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns at once and the test body is passed over, but TearDown still runs, with
    // pid_ at -1.
    if (access(kNginx, X_OK) != 0) GTEST_SKIP() << "nginx is not installed";
    EngineTest::SetUp();
    std::string error;
    ASSERT_TRUE(ca_.Make(home_.root() / "ca", &error)) << error;
    SetCaFile(ca_.CaFile());
    // 3146962 bytes don't divide by six: six chunks of 524493 leave 4 bytes over, which the last
    // range has to take as well.
    payload_ = testsupport::MakePayload(3 * 1048576 + 1234);
    www_ = home_.root() / "www";
    std::filesystem::create_directories(www_ / "download" / "58_12108_1a2b3c4d");
    testsupport::WriteFileBytes(www_ / "download" / kName, payload_.bytes);
    // Served as a static file, so no PHP is involved. The line break matters: a bare 1 would mark
    // the mirror as full.
    testsupport::WriteFileBytes(www_ / "flag.php", "1\n");
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      testsupport::WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) != 0; },
                             std::chrono::seconds(5));
      // If the wait above has reaped the child, this call returns -1; only a child that still runs
      // gives 0 and gets SIGKILL. The blocking waitpid then reaps it.
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    EngineTest::TearDown();
  }

  void StartNginx(std::vector<Block>& blocks) {
    const auto prefix = home_.root() / "nginx";
    std::filesystem::create_directories(prefix / "logs");
    std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\npid " +
                       (prefix / "nginx.pid").string() + ";\nerror_log " +
                       (prefix / "logs/error.log").string() +
                       " warn;\nevents { worker_connections 256; }\nhttp {\n"
                       "  access_log " +
                       (prefix / "logs/access.log").string() +
                       ";\n"
                       "  client_body_temp_path " +
                       (prefix / "body").string() +
                       ";\n"
                       "  proxy_temp_path " +
                       (prefix / "proxy").string() +
                       ";\n"
                       "  fastcgi_temp_path " +
                       (prefix / "fastcgi").string() +
                       ";\n"
                       "  uwsgi_temp_path " +
                       (prefix / "uwsgi").string() +
                       ";\n"
                       "  scgi_temp_path " +
                       (prefix / "scgi").string() +
                       ";\n"
                       "  types { application/octet-stream exe; text/plain php; }\n";
    for (Block& b : blocks) {
      b.port = FreePort(b.address);
      conf += "  server {\n    listen " + b.address + ":" + std::to_string(b.port) +
              (b.tls ? " ssl" : "") + ";\n    root " + www_.string() + ";\n";
      if (b.tls) {
        conf += "    ssl_certificate " + ca_.CertFile() + ";\n    ssl_certificate_key " +
                ca_.KeyFile() + ";\n";
      }
      conf += "    location /download/ { " + b.extra + " }\n  }\n";
    }
    conf += "}\n";
    const auto confPath = prefix / "nginx.conf";
    testsupport::WriteFileBytes(confPath, conf);
    const std::string p = prefix.string(), c = confPath.string();
    const char* argv[] = {kNginx, "-p", p.c_str(), "-c", c.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, kNginx, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    for (const Block& b : blocks) {
      const bool up = testsupport::WaitUntil([&] { return Accepts(b.address, b.port); });
      ASSERT_TRUE(up) << testsupport::ReadFileBytes(prefix / "logs/error.log");
    }
  }

  std::string Url(const Block& b) const {
    return std::string(b.tls ? "https://" : "http://") + b.address + ":" + std::to_string(b.port) +
           "/download/" + kName;
  }

  // The manifest lists the mirrors in the order of the blocks, which is why the tests can index
  // GetAllUrlConfigs by block.
  void Run(Harness& h, const std::vector<Block>& blocks) {
    std::vector<std::string> urls;
    for (const Block& b : blocks) urls.push_back(Url(b));
    const std::string manifest = ManifestXml(SpecFor(payload_, urls));
    h->DownloadFromConfigBuffer(manifest.c_str(), 0, Target());
    ASSERT_TRUE(h.WaitEnd());
  }

  testsupport::TestCa ca_;
  testsupport::TestPayload payload_;
  std::filesystem::path www_;
  pid_t pid_ = -1;
};

TEST_F(NginxTest, HttpAndHttpsMirrorsWithRanges) {
  std::vector<Block> blocks = {
      {"127.0.0.2", false, "limit_rate 3m;"}, {"127.0.0.3", true, "limit_rate 3m;"},
      {"127.0.0.4", false, "return 404;"},                              // fails the probe
      {"127.0.0.5", true, "limit_rate 1m;"},  {"127.0.0.7", true, ""},  // the CDN
  };
  StartNginx(blocks);
  Harness h;
  Run(h, blocks);
  EXPECT_EQ(h->GetState(), kDownloadFinished) << h->GetErrorName();
  EXPECT_TRUE(TargetBytes() == payload_.bytes);
  EXPECT_EQ(h.Finals().size(), 1u);
  const auto all = h->GetAllUrlConfigs();
  EXPECT_FALSE(all[2].valid);
  // Of five blocks, the 404 one drops out and the CDN is held back.
  EXPECT_EQ(h->GetUsedUrlConfigs().size(), 3u);  // three mirrors: no backup
  const std::string log = testsupport::ReadFileBytes(home_.root() / "nginx/logs/access.log");
  // In nginx's default log format the status follows the closing quote of the request, so this
  // can't match digits in a size or a URL.
  EXPECT_NE(log.find("\" 206 "), std::string::npos);
}

TEST_F(NginxTest, ServerThatIgnoresRangesLosesItsRanges) {
  // max_ranges 0 makes nginx answer 200 with the whole file: only a range from byte 0 may
  // take it; the others move to the mirrors that honour ranges.
  std::vector<Block> blocks = {
      {"127.0.0.2", true, "limit_rate 3m;"},
      {"127.0.0.3", true, "max_ranges 0;"},
      {"127.0.0.4", false, "limit_rate 3m;"},
  };
  StartNginx(blocks);
  Harness h;
  Run(h, blocks);
  EXPECT_EQ(h->GetState(), kDownloadFinished) << h->GetErrorName();
  EXPECT_TRUE(TargetBytes() == payload_.bytes);
  DownloadProgress progress;
  h->GetProgress(progress);
  int replaced = 0;
  for (const auto& [id, item] : progress.items) replaced += item.status == E_Status_Replaced;
  // Six ranges go round three mirrors in rank order, so the middle block gets two of them, and at
  // least one doesn't start at byte 0.
  EXPECT_GE(replaced, 1);
}

}  // namespace
