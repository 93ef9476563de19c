// The statistics suites' world: a private home, the test CA, the service stand-in with every
// service on its deployment address (statistics 127.0.0.2, profile 127.0.0.3, the API servers
// ENU .4, GER .5, JPN .6 and test .8, the test profile service .9), short timings, a fixed
// local time, a hand-moved tick clock and a host of fixed facts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/json_object.h"
#include "foundation/libutilosm/machine_id.h"
#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/host_profile.h"
#include "stats/stats_settings.h"
#include "tests/support/service_server.h"
#include "tests/support/stats_timings.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_ca.h"

namespace statstest {

using testsupport::ListenerOptions;
using testsupport::ServiceFaults;
using testsupport::ServiceRequest;
using testsupport::ServiceRole;

inline constexpr char kMachineMac[] = "00-1a-2b-3c-4d-5e";
inline constexpr std::uint32_t kWatchdogMs = 20000;

inline std::tm FixedLocalTime() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  return t;
}

inline platform::HostProfile FixedHost() {
  platform::HostProfile host;
  host.uiLanguage = 0x0409;
  platform::NetAdapter adapter;
  adapter.name = "eth0";
  adapter.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  adapter.ifIndex = 2;
  adapter.physical = true;
  adapter.bus = "pci";
  host.adapters.push_back(adapter);
  return host;
}

// Lines handed to a printf-style log callback, and to the process log's echo.
inline std::vector<std::string>& CapturedLines() {
  static std::vector<std::string> lines;
  return lines;
}
inline std::mutex& CaptureLock() {
  static std::mutex lock;
  return lock;
}
inline void CaptureLine(const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard guard(CaptureLock());
  CapturedLines().emplace_back(line);
}
inline int CaptureEcho(const char* message) {
  CaptureLine("%s", message);
  return 0;
}
inline std::string CapturedText() {
  std::lock_guard guard(CaptureLock());
  std::string all;
  for (const auto& line : CapturedLines()) all += line;
  return all;
}

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ca_.Make(home_.root() / "ca", &error)) << error;
    StartServices();
    SetStatsTimings(testsupport::FastStatsTimings());
    SetStatsLocalTimeSource(FixedLocalTime);
    platform::SetTickSource([this] { return tick_.load(); });
    host_ = std::make_unique<platform::ScopedHostProfile>(FixedHost());
    libutilosm::ResetMachineIdCache();
    {
      std::lock_guard guard(CaptureLock());
      CapturedLines().clear();
    }
    ILog::GetInstance()->SetEchoCallback(CaptureEcho);
  }

  // A fresh stand-in that has seen nothing, and the services pointed at it.
  void StartServices() {
    std::string error;
    server_.reset();
    server_ = std::make_unique<testsupport::ServiceServer>(ca_.CertFile(), ca_.KeyFile());
    const struct {
      const char* name;
      ServiceRole role;
      const char* address;
    } listeners[] = {
        {"stats", ServiceRole::Stats, "127.0.0.2"},   {"profile", ServiceRole::Profile, "127.0.0.3"},
        {"api-ENU", ServiceRole::Api, "127.0.0.4"},   {"api-GER", ServiceRole::Api, "127.0.0.5"},
        {"api-JPN", ServiceRole::Api, "127.0.0.6"},   {"api-test", ServiceRole::Api, "127.0.0.8"},
        {"profile-test", ServiceRole::Profile, "127.0.0.9"},
    };
    for (const auto& l : listeners) {
      ListenerOptions options;
      options.name = l.name;
      options.role = l.role;
      options.address = l.address;
      options.faults = FaultsFor(l.name);
      ASSERT_TRUE(server_->Add(options, &error)) << l.name << ": " << error;
    }
    StatsServices services;
    services.profileHost = server_->HostOf("profile");
    services.profileTestHost = server_->HostOf("profile-test");
    services.apiHostEnu = server_->HostOf("api-ENU");
    services.apiHostGer = server_->HostOf("api-GER");
    services.apiHostJpn = server_->HostOf("api-JPN");
    services.apiTestHost = server_->HostOf("api-test");
    services.caFile = ca_.CaFile();
    SetStatsServices(services);
  }

  void TearDown() override {
    ILog::GetInstance()->SetEchoCallback(nullptr);
    server_.reset();
    SetStatsServices(DefaultStatsServices());
    SetStatsTimings(StatsTimings{});
    SetStatsLocalTimeSource({});
    platform::SetTickSource({});
    host_.reset();
    libutilosm::ResetMachineIdCache();
  }

  // Faults a suite wants from the start (a closed port cannot be set later).
  virtual ServiceFaults FaultsFor(const std::string&) { return {}; }

  std::string StatsUrl() const { return server_->UrlOf("stats") + "/api/common_json_post/"; }

  // The "json_data" of the n-th post the statistics service saw, parsed.
  CJsonObject Posted(std::size_t n) const {
    const auto posts = server_->Requests("stats");
    if (n >= posts.size()) return CJsonObject();
    return CJsonObject(posts[n].fields.at("json_data"));
  }

  testsupport::TempHome home_;
  testsupport::TestCa ca_;
  std::unique_ptr<testsupport::ServiceServer> server_;
  std::atomic<std::uint32_t> tick_{7000000};  // 7000 s after the (fake) boot
  std::unique_ptr<platform::ScopedHostProfile> host_;
};

}  // namespace statstest
