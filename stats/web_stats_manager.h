// The user-profile client: fetches the user's profile record from the user-profile service,
// keeps it as JSON text in memory and, when asked to, in a small cache file, and offers its
// token id. Every request runs on a thread of its own (Boost.Thread); the owner starts them,
// waits with IsWorkDone, and joins them with JoinThreads before it releases the client.
//
// Files by role: web_stats_manager.cpp (threads and the record),
// web_stats_requests.cpp (the service requests and the token upload), web_stats_cache.cpp
// (the cache file), profile_record.cpp (the refresh rule and the token comparison).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>


namespace boost {
class thread;
}

struct WebStatsConfig {
  std::string app_id;
  std::string app_platform;  // "x64" or "x86"
  std::string email;
  std::string machine_id;
  std::string domain;
  // Folder of the cache file, ending in "/". Empty: the user's private cache folder,
  // $XDG_CACHE_HOME/pelmor-setup/ (0700); a relative folder is not used either.
  std::string cache_dir;
  std::string language;  // "JPN", "GER" or "ENU": the web-API server of the token upload
  bool write_cache_file = false;
  bool test_mode = false;  // the test user-profile service; the token comparison is logged
  // Ours: the time the profile request may take in all, its retries included (0: the
  // request's own limit). A report near its deadline hands in what it has left.
  std::uint32_t request_budget_ms = 0;
};

// printf-style, as WriteLog (foundation/log.h).
using WebStatsLogCallback = void (*)(const char* format, ...);

class IWebStatsManager {
 public:
  // Returns true; callers go on only when it does.
  virtual bool Init() = 0;
  virtual void SetLogCallback(WebStatsLogCallback callback) = 0;
  // A new address starts a thread that writes it into the record once the current work is
  // done; the same address does nothing.
  virtual void SetEmail(const std::string& email) = 0;
  // Starts the profile refresh on a thread of its own; returns at once.
  virtual void StartCheckNewVersion() = 0;
  // A copy of the record text; any thread.
  virtual std::string GetUserInfo() = 0;
  virtual bool Reserved(int value) = 0;
  // Waits for every thread started so far; the owning thread only. Returns true.
  virtual bool JoinThreads() = 0;
  // True when the last refresh or token sync started has ended (or none was started); never
  // blocks. Any thread.
  virtual bool IsWorkDone() = 0;
  // The record's "user_info"."token_id", or empty text.
  virtual std::string GetTokenId() = 0;
  // This system reads no browser data: returns 0 and leaves the flags as they are.
  virtual int GetTokenFromCookies(const std::string& folder, int mode, std::int32_t* flags) = 0;
  // Starts the token sync on a thread of its own; returns at once.
  virtual void StartSyncTokens() = 0;

 protected:
  // Not virtual: the owning shared pointer deletes the concrete object.
  ~IWebStatsManager() = default;
};

// Makes a client from the config (the cache file is read at once); true with `out` set.
bool CreateWebStatsManager(const WebStatsConfig& config, std::shared_ptr<IWebStatsManager>& out);

class WebStatsManager final : public IWebStatsManager {
 public:
  explicit WebStatsManager(const WebStatsConfig& config);
  // Joins every thread that still runs.
  ~WebStatsManager();
  WebStatsManager(const WebStatsManager&) = delete;
  WebStatsManager& operator=(const WebStatsManager&) = delete;

  bool Init() override { return true; }
  void SetLogCallback(WebStatsLogCallback callback) override { log_ = callback; }
  void SetEmail(const std::string& email) override;
  void StartCheckNewVersion() override;
  std::string GetUserInfo() override;
  bool Reserved(int) override { return true; }
  bool JoinThreads() override;
  bool IsWorkDone() override;
  std::string GetTokenId() override;
  int GetTokenFromCookies(const std::string& folder, int mode, std::int32_t* flags) override;
  void StartSyncTokens() override;

  // The request bodies and steps, public for their tests.
  // The profile request's body: one line of JSON, members separated by ", ".
  static std::string ProfileRequestBody(const WebStatsConfig& config);
  // "https://<host>/api/user/info" of the production or the test service.
  static std::string ProfileUrl(bool testMode);
  // One JSON POST (PostJson on a handle of its own), tried up to three times within the
  // request's limit; true with the reply, else logged.
  bool PostRequest(const std::string& body, const std::string& url, std::string& reply);
  // The profile request, posted; true with the reply.
  bool RequestUserInfo(std::string& reply);
  // The profile refresh: keeps or replaces the record (thread body).
  void CheckNewVersion(bool force);
  // 0 on success; 5 (not JSON), 6 (no "web_token") or 7 (the upload failed).
  int UploadTokenInfo(const std::string& cookieRecord);
  static bool HasNewWebToken(const std::string& localRecord, const std::string& cookieRecord);
  std::string GetCacheFilePath() const;
  bool ReadCacheFile();
  bool WriteCacheFile();

 private:
  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Starts `body` on a thread of the list; a check or sync becomes the last thread.
  enum class Tracks { LastThread, Aside };
  void StartThread(void (WebStatsManager::*body)(), Tracks tracks);
  // Marks a check or sync as ended and wakes whoever waits for it; ticket 0 (aside) does nothing.
  void EndTicket(std::uint64_t ticket);
  void RunCheck();
  void RunSync();
  void OnRegister();
  void SyncTokens();
  void SetRecord(const std::string& text);
  WebStatsConfig ConfigCopy() const;

  mutable std::mutex configLock_;  // the e-mail changes while threads read the config
  WebStatsConfig config_;
  std::string record_;  // guarded by the process-wide record lock
  WebStatsLogCallback log_ = nullptr;
  std::vector<std::unique_ptr<boost::thread>> threads_;  // the owner's only
  // Tickets of the refresh and sync threads: the last one handed out and the highest ended.
  std::atomic<std::uint64_t> lastTicket_{0};
  std::atomic<std::uint64_t> endedTicket_{0};
  std::mutex endedLock_;
  std::condition_variable ended_;
};

// The local date "2024-Jan-05" of a refreshed record's "update_time".
std::string UpdateTimeText(const std::tm& date);
// Step 6 of the refresh: true when the cached record stays (the same api_version, a token or
// no "user_info" at all, and an "update_time" of at most 30 days ago; a date in the future
// keeps, one that cannot be read expires).
bool KeepCachedRecord(const std::string& cachedRecord, std::int64_t webApiVersion, bool force, const std::tm& today);
