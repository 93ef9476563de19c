/*
 * Runs the profile client's work on Boost threads and guards the state they share. Each check or
 * sync takes a rising ticket before its thread starts and ends it when the body returns or throws;
 * comparing the last ticket with the highest ended one tells whether work is pending. An e-mail
 * change runs aside, without a ticket, and waits for that work before it edits the record. Threads
 * use this object through a raw pointer, so they are joined before it goes.
 */
#include "stats/stats_keys.h"
#include "stats/web_stats_manager.h"

#include <boost/thread/thread.hpp>
#include <cstdarg>
#include <cstdio>
#include <exception>

#include "foundation/json_object.h"
#include "foundation/log.h"
#include "stats/web_stats_locks.h"

constinit std::mutex g_userInfoMutex;

bool CreateWebStatsManager(const WebStatsConfig& config, std::shared_ptr<IWebStatsManager>& out) {
  try {
    out = std::make_shared<WebStatsManager>(config);
  } catch (const std::exception&) {
    out.reset();
  }
  return out != nullptr;
}

// The log callback is still null here, so a cache file that cannot be read goes unlogged.
WebStatsManager::WebStatsManager(const WebStatsConfig& config) : config_(config) { ReadCacheFile(); }

WebStatsManager::~WebStatsManager() { JoinThreads(); }

void WebStatsManager::Log(const char* format, ...) const {
  if (log_ == nullptr) return;
  char line[kLogMessageCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The finished line goes through "%s", so a percent sign in it is not read as a format again.
  log_("%s", line);
}

WebStatsConfig WebStatsManager::ConfigCopy() const {
  std::lock_guard guard(configLock_);
  return config_;
}

std::string WebStatsManager::GetUserInfo() {
  std::lock_guard guard(g_userInfoMutex);
  return record_;
}

void WebStatsManager::SetRecord(const std::string& text) {
  std::lock_guard guard(g_userInfoMutex);
  record_ = text;
}

std::string WebStatsManager::GetTokenId() {
  CJsonObject record(GetUserInfo());
  std::string token;
  record[statskeys::kUserInfo].Get(statskeys::kTokenId, token);
  return token;
}

int WebStatsManager::GetTokenFromCookies(const std::string&, int, std::int32_t*) { return 0; }

void WebStatsManager::SetEmail(const std::string& email) {
  {
    std::lock_guard guard(configLock_);
    if (config_.email == email) return;
    config_.email = email;
  }
  // This thread must stay aside: with a ticket of its own, OnRegister would wait for itself
  // forever.
  StartThread(&WebStatsManager::OnRegister, Tracks::Aside);
}

void WebStatsManager::StartCheckNewVersion() { StartThread(&WebStatsManager::RunCheck, Tracks::LastThread); }
void WebStatsManager::StartSyncTokens() { StartThread(&WebStatsManager::RunSync, Tracks::LastThread); }

void WebStatsManager::StartThread(void (WebStatsManager::*body)(), Tracks tracks) {
  const std::uint64_t ticket = tracks == Tracks::LastThread ? lastTicket_.load() + 1 : 0;
  // Stored before the thread exists, so IsWorkDone is already false when the start call returns.
  // The separate load and store rely on a single thread starting work.
  if (ticket) lastTicket_.store(ticket);
  auto run = [this, body, ticket] {
    // Nothing may leave a thread body: an escaping exception would end the process.
    try {
      (this->*body)();
    } catch (const std::exception& e) {
      Log("Error: WebStatsManager catch exception!! %s %s %d\n", LogSafe(e.what()).c_str(), "WebStatsManager",
          __LINE__);
    } catch (...) {
      Log("Error: WebStatsManager catch exception!! %s %d\n", "WebStatsManager", __LINE__);
    }
    EndTicket(ticket);
  };
  try {
    threads_.push_back(std::make_unique<boost::thread>(run));
  } catch (const std::exception& e) {
    // No thread: the work counts as done, so no one waits for it.
    Log("Error: WebStatsManager catch exception!! %s %s %d\n", LogSafe(e.what()).c_str(), "WebStatsManager",
        __LINE__);
    EndTicket(ticket);
  }
}

void WebStatsManager::EndTicket(std::uint64_t ticket) {
  if (ticket == 0) return;
  std::lock_guard guard(endedLock_);
  // Only the highest ticket counts: if 2 ends before 1, the value stays 2 when 1 ends. Holding the
  // lock keeps a waiter from missing the wake-up between its test and its sleep.
  if (endedTicket_.load() < ticket) endedTicket_.store(ticket);
  ended_.notify_all();
}

bool WebStatsManager::IsWorkDone() { return endedTicket_.load() >= lastTicket_.load(); }

bool WebStatsManager::JoinThreads() {
  for (auto& thread : threads_) {
    if (thread->joinable()) thread->join();
  }
  threads_.clear();
  return true;
}

void WebStatsManager::RunCheck() { CheckNewVersion(false); }
void WebStatsManager::RunSync() { SyncTokens(); }

void WebStatsManager::OnRegister() {
  {
    std::unique_lock guard(endedLock_);
    // A refresh may replace the whole record, which would lose an e-mail written before it ended.
    ended_.wait(guard, [this] { return IsWorkDone(); });
  }
  CJsonObject record(GetUserInfo());
  CJsonObject userInfo;
  if (!record.Get(statskeys::kUserInfo, userInfo) || !userInfo.IsObject()) return;
  // The edits go to parsed copies, so a failure here or below leaves the stored record as it was.
  // The address is read now, after the wait, so a later SetEmail wins.
  if (!userInfo.Replace(statskeys::kEmail, ConfigCopy().email)) {
    Log("Error: replace name failed, msg=%s\n", LogSafe(userInfo.GetErrMsg()).c_str());
    return;
  }
  if (!record.Replace(statskeys::kUserInfo, userInfo)) {
    Log("Error: replace user_info failed, msg=%s\n", LogSafe(record.GetErrMsg()).c_str());
    return;
  }
  SetRecord(record.ToString());
  if (ConfigCopy().write_cache_file)
    Log("OnRegister: Update cahe file %s\n", WriteCacheFile() ? "success" : "failed");
}
