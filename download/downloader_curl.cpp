// The downloader object: construction and release, the accessors, the stop, the notify path.
#include "download/downloader_curl.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "download/auto_mutex.h"
#include "download/curl_setup.h"
#include "download/mirror_probe.h"
#include "foundation/log.h"
#include "platform/thread.h"
#include "platform/win_error.h"

// Runs the life of one download object from construction to release and carries its results to the
// caller. Stopping works through flags: cancelled_ and active_ are set first, sleepers are woken,
// and only the wind-down waits for threads, manifest worker first, then dispatcher, then ranges.
// Items, URL lists, links and switches are shared with those threads under fileLock_; counters and
// state are read without it in places. Every ending goes through one gate that lets a single final
// code out per started download. Releases run on threads kept in a process-wide registry until
// they are joined.
DownloadItem& DownloadItem::operator=(const DownloadItem& other) {
  if (this == &other) return *this;
  id = other.id;
  start = other.start;
  // Atomics cannot be copied as a whole, so each is loaded and stored by itself. A copy of a
  // running item may therefore pair a position with an end or speed from a moment later. A field
  // added to the struct must be added here too, or snapshots lose it.
  position = other.position.load();
  end = other.end.load();
  url = other.url;
  curl = other.curl;
  curlResult = other.curlResult;
  file = other.file;
  owner = other.owner;
  thread = other.thread;
  lastDataTime = other.lastDataTime.load();
  startTime = other.startTime;
  endTime = other.endTime;
  speed = other.speed.load();
  status = other.status.load();
  transfer = other.transfer;
  return *this;
}

namespace {

// The release threads not yet joined. The caller of ReleaseDownloaderAsync never waits for
// them: WaitForPendingReleases joins them, a new release joins those that have ended, and the
// registry's end (with the process's static objects) joins the rest. Their bodies touch only the
// downloader they were handed, never the registry.
struct PendingReleases {
  std::mutex lock;
  std::vector<std::shared_ptr<platform::Thread>> threads;  // after the lock: joined before it goes
};

PendingReleases& Releases() {
  static PendingReleases releases;
  return releases;
}

}  // namespace

DownloaderCurl::DownloaderCurl()
    : fileLock_(platform::CreateNamedMutex("Download_File")), timings_(GetDownloadTimings()) {
  static std::once_flag curlReady;
  // libcurl's global set-up has to come before the first handle, and two downloaders may be
  // constructed on different threads at once; the second waits here until the first call is done.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

DownloaderCurl::~DownloaderCurl() {
  StopDownload();
  WindDownPrevious();
}

// Has no upper time limit: the timed wait only decides whether a line is logged before the real
// join. A null handle is skipped, and so is the calling thread itself, which could never finish
// waiting for its own end.
void DownloaderCurl::JoinThread(const std::shared_ptr<platform::Thread>& thread) {
  if (!thread || thread->IsCurrent()) return;
  if (!thread->WaitFor(timings_.itemJoinWaitMs)) {
    WriteLog("Download_Release : thread(%d) still running, waiting.\n", thread->Id());
  }
  thread->Join();
}

void DownloaderCurl::WindDownPrevious() {
  cancelled_ = true;
  active_ = false;
  WakeWaiters();
  std::shared_ptr<platform::Thread> config, dispatch;
  {
    // The lock covers only the copying of the handle. The dispatcher's handle is read in a second
    // step, after the worker has ended, so a dispatcher started in the meantime is not missed.
    std::lock_guard guard(threadsLock_);
    config = configThread_;
  }
  // The manifest worker may still start the dispatcher and the ranges, so it goes first.
  JoinThread(config);
  {
    std::lock_guard guard(threadsLock_);
    dispatch = dispatchThread_;
  }
  JoinThread(dispatch);
  // A range ending meanwhile may still add repair items; the map only grows until every
  // thread in it has been waited for.
  std::size_t waited = 0;
  // Ids count up from 0, so `waited` is also the first id not yet joined. With 4 items the first
  // pass joins 0 to 3; if two repairs were added meanwhile, the size is 6, the second pass joins 4
  // and 5, and the third finds 6 and leaves. An empty map leaves at once.
  for (;;) {
    std::vector<std::shared_ptr<platform::Thread>> threads;
    {
      AutoMutex lock(fileLock_);
      if (items_.size() == waited) break;
      for (auto& [id, item] : items_) {
        item.status = E_Status_StopByDispatch;
        if (static_cast<std::size_t>(id) >= waited && item.thread) threads.push_back(item.thread);
      }
      waited = items_.size();
    }
    // Joined with fileLock_ released: an ending range takes that lock in CheckFinish, and holding
    // it here would leave both sides waiting for each other.
    for (auto& thread : threads) JoinThread(thread);
  }
}

void DownloaderCurl::ResetState(ResetScope scope) {
  // A reset of any other scope keeps both flags, so a stop requested while the download is under
  // way is not undone and a final code already sent is not sent again.
  if (scope == ResetScope::Start) {
    cancelled_ = false;
    finalSent_ = false;
  }
  written_ = 0;
  active_ = false;
  targetFailed_ = false;
  curlResult_ = 0;
  errorCode_ = DownloadErrorCode::NoError;
  repairing_ = false;
  // Leaves the finished state before the target is closed below, so DuplicateVerifiedFile, which
  // tests the state under the lock, does not take the old download's file for a proved one once it
  // is closed.
  state_ = kDownloadUndecided;
  AutoMutex lock(fileLock_);
  if (scope == ResetScope::Start) target_.Close();  // the earlier download's file
  failedLink_.clear();
  repairLink_.clear();
  switches_.clear();
  repairPasses_ = 0;
  provedBlocks_.clear();
}

int DownloaderCurl::StopDownload() {
  // Set before active_ is cleared: the dispatcher leaves its loop on active_ and then tests
  // cancelled_. In the other order it could start its final hash check on a download that was
  // merely stopped. Threads are not waited for here; the destructor does that.
  cancelled_ = true;
  active_ = false;
  WakeWaiters();
  AutoMutex lock(fileLock_);
  CloseFile();
  for (auto& [id, item] : items_) item.status = E_Status_StopByDispatch;
  // Progress reads 0 of 0 after a stop, while the items stay in the map and still count in the
  // per-mirror totals.
  totalSize_ = 0;
  written_ = 0;
  return S_OK;
}

// True when the full time passed with the download still active, false as soon as it ends. Whoever
// clears active_ must do so before calling WakeWaiters; a waiter woken earlier finds the flag
// still set and sleeps on.
bool DownloaderCurl::WaitWhileActive(std::uint32_t milliseconds) {
  std::unique_lock guard(wakeLock_);
  wake_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return !active_; });
  return active_;
}

void DownloaderCurl::WakeWaiters() {
  // Under the lock, so a waiter between its test and its sleep cannot miss it.
  std::lock_guard guard(wakeLock_);
  wake_.notify_all();
}

int DownloaderCurl::SetNotifyCallback(DownloadNotifyCallback callback) {
  // Tested before the move empties the argument. An empty callable is stored as well, so it
  // removes the earlier callback even though the result is E_POINTER.
  const bool empty = !callback;
  notify_.store(std::make_shared<const DownloadNotifyCallback>(std::move(callback)));
  return empty ? E_POINTER : S_OK;
}

// The loaded pointer keeps the callable alive for the length of the call, even if
// SetNotifyCallback replaces it meanwhile. CheckFinish calls this with fileLock_ held, so a
// callback that waits for another thread needing that lock would block the engine.
int DownloaderCurl::Notify(std::int32_t code, std::uint32_t value, std::intptr_t extra) {
  // A reference, not a copy of the callable: nothing is allocated per notify.
  const std::shared_ptr<const DownloadNotifyCallback> callback = notify_.load();
  return callback && *callback ? (*callback)(code, value, extra) : 0;
}

void DownloaderCurl::NotifyWritten() {
  // Range threads report one at a time, and the count is read after the lock is taken, so a thread
  // that had to wait does not deliver an older count after a newer one.
  std::lock_guard guard(writtenNotifyLock_);
  Notify(kNotifyWritten, static_cast<std::uint32_t>(written_.load()),
         static_cast<std::intptr_t>(totalSize_.load()));
}

void DownloaderCurl::SendFinal(std::int32_t code, std::uint32_t value, std::intptr_t extra) {
  if (cancelled_) return;  // a stopped download ends without a final code
  // The dispatcher's last check and a range's own check can both reach an end; the exchange lets
  // only the first of them through.
  if (finalSent_.exchange(true)) return;
  Notify(code, value, extra);
}

void DownloaderCurl::FailDownload(std::uint32_t value, std::intptr_t extra) {
  active_ = false;
  WakeWaiters();
  // An outcome of "need update" survives the failure path, though the caller still gets the failed
  // code.
  if (state_ != kDownloadNeedUpdate) state_ = kDownloadFailed;
  SendFinal(kNotifyFailed, value, extra);
}

void DownloaderCurl::FinishDownload() {
  CloseFile();
  // Set before active_ is cleared: the dispatcher, once out of its loop, repeats the hash check if
  // it still finds the state undecided. The callback also sees the finished state already.
  state_ = kDownloadFinished;
  active_ = false;
  WakeWaiters();
  SendFinal(kNotifyFinished, static_cast<std::uint32_t>(written_.load()),
            static_cast<std::intptr_t>(totalSize_.load()));
}

int DownloaderCurl::DuplicateVerifiedFile() {
  AutoMutex lock(fileLock_);
  return state_ == kDownloadFinished ? target_.Duplicate() : -1;
}

int DownloaderCurl::GetProgress(DownloadProgress& progress) {
  AutoMutex lock(fileLock_);
  progress.itemCount = itemCount_;
  progress.totalSize = totalSize_;
  progress.written = written_;
  // The copied items share their thread and transfer objects with the engine, so a caller that
  // keeps the progress keeps those alive.
  progress.items = items_;
  return S_OK;
}

void DownloaderCurl::SetProxy(ProxySettings proxy) {
  // Only logged: the oversized values are still stored. ApplyProxy then returns false for an
  // enabled HTTP or SOCKS5 proxy, where keeping the previous settings would send requests through
  // a proxy the caller had replaced.
  if (!ProxyFits(proxy)) WriteLog("Download_SetProxy : refused, a value is longer than its field.\n");
  std::lock_guard guard(proxyLock_);
  proxy_ = std::move(proxy);
}

ProxySettings DownloaderCurl::Proxy() {
  std::lock_guard guard(proxyLock_);
  return proxy_;
}

std::string DownloaderCurl::GetErrorName() {
  const DownloadErrorCode code = errorCode_;
  const char* name = GetDownloadErrorName(code);
  return name ? name : std::to_string(static_cast<std::int32_t>(code));
}

std::string DownloaderCurl::GetFailedLink() {
  AutoMutex lock(fileLock_);
  return failedLink_;
}

std::string DownloaderCurl::GetRepairLink() {
  AutoMutex lock(fileLock_);
  return repairLink_;
}

std::vector<UrlCfg> DownloaderCurl::GetAllUrlConfigs() {
  AutoMutex lock(fileLock_);
  return allUrls_;
}

std::vector<UrlCfg> DownloaderCurl::GetUsedUrlConfigs() {
  AutoMutex lock(fileLock_);
  return usedUrls_;
}

std::vector<BackupSwitch> DownloaderCurl::GetBackupSwitches() {
  AutoMutex lock(fileLock_);
  return switches_;
}

double DownloaderCurl::GetCdnDownloadedKB() {
  AutoMutex lock(fileLock_);
  double kilobytes = 0;
  for (const auto& [id, item] : items_) {
    // Position is the next byte to write, so the difference is the bytes received: start 1000 and
    // position 3048 give 2048 bytes, 2 KB.
    if (item.url && IsCdnUrl(item.url)) kilobytes += (item.position - item.start) / 1024.0;
  }
  return kilobytes;
}

std::vector<MirrorKB> DownloaderCurl::GetMirrorDownloadedKB() {
  AutoMutex lock(fileLock_);
  std::vector<MirrorKB> result;
  for (const UrlCfg& mirror : usedUrls_) {
    if (mirror.host.empty()) continue;
    MirrorKB entry{mirror.host, 0};
    if (IsCdnUrl(mirror.host.c_str())) {
      // The sum over all CDN items, not this host's share, so the entries of two CDN mirrors must
      // not be added together. The nested call takes fileLock_ again, which works because the
      // mutex is recursive.
      entry.kilobytes = static_cast<std::int64_t>(GetCdnDownloadedKB());
    } else {
      double kilobytes = 0;
      for (const auto& [id, item] : items_) {
        if (item.url && std::strstr(item.url, mirror.host.c_str()) != nullptr) {
          kilobytes += (item.position - item.start) / 1024.0;
        }
      }
      // Cut to whole kilobytes after the sum: two items of 1,536 bytes give 3, where cutting each
      // first would give 2.
      entry.kilobytes = static_cast<std::int64_t>(kilobytes);
    }
    result.push_back(entry);
  }
  return result;
}

// Equal URLs get the same pointer. Items keep it without owning it, so stored strings must not be
// moved or erased while items refer to them. The argument must not be null.
const char* DownloaderCurl::InternUrl(const char* url) {
  AutoMutex lock(fileLock_);
  for (const std::string& known : urlArena_) {
    if (known == url) return known.c_str();
  }
  return urlArena_.emplace_back(url).c_str();
}

bool CreateDownloader(IDownloader** out) {
  if (out == nullptr) return false;
  *out = new DownloaderCurl();
  return *out != nullptr;
}

int ReleaseDownloaderAsync(IDownloader* downloader) {
  std::shared_ptr<platform::Thread> thread = platform::Thread::Start([downloader] { delete downloader; });
  if (!thread) {
    delete downloader;  // no thread to be had: the caller waits instead
    return 1;
  }
  // Declared before the guard, so it is destroyed after the guard has released the registry lock.
  std::vector<std::shared_ptr<platform::Thread>> ended;  // joined here, outside the lock
  std::lock_guard guard(Releases().lock);
  std::vector<std::shared_ptr<platform::Thread>>& threads = Releases().threads;
  for (auto it = threads.begin(); it != threads.end();) {
    if ((*it)->WaitFor(0)) {
      ended.push_back(std::move(*it));
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
  threads.push_back(std::move(thread));
  return 1;
}

bool WaitForPendingReleases(std::uint32_t milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<std::shared_ptr<platform::Thread>> pending;
  {
    // Works on a snapshot, so new releases can register during the wait; they are not waited for
    // by this call.
    std::lock_guard guard(Releases().lock);
    pending = Releases().threads;
  }
  for (const std::shared_ptr<platform::Thread>& thread : pending) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // All threads share one deadline: with 500 ms, a first thread taking 300 leaves 200 for the
    // next. The clamp matters once time is up, since -1 cast to unsigned would become a wait of
    // some 49 days. On a time-out nothing has been removed, so a later call can wait again.
    if (!thread->WaitFor(static_cast<std::uint32_t>(std::max<std::int64_t>(0, left.count())))) {
      return false;
    }
  }
  {
    std::lock_guard guard(Releases().lock);
    std::erase_if(Releases().threads, [&pending](const std::shared_ptr<platform::Thread>& thread) {
      return std::find(pending.begin(), pending.end(), thread) != pending.end();
    });
  }
  for (const std::shared_ptr<platform::Thread>& thread : pending) thread->Join();
  return true;
}

const char* GetItemStatusName(const E_Status* status) {
  // Null gives an empty name and a value outside the enum gives "E_Status_Unknown", so the result
  // is never null, unlike GetDownloadErrorName.
  if (status == nullptr) return "";
  switch (*status) {
    case E_Status_Runing:
      return "E_Status_Runing";
    case E_Status_StopByDispatch:
      return "E_Status_StopByDispatch";
    case E_Status_Fail:
      return "E_Status_Fail";
    case E_Status_Succeed:
      return "E_Status_Succeed";
    case E_Status_Replaced:
      return "E_Status_Replaced";
  }
  return "E_Status_Unknown";
}

const char* GetDownloadErrorName(DownloadErrorCode code) {
  static const char* const kNames[] = {"NoError",
                                       "NoNeedDownload",
                                       "NeedUpdateDownload",
                                       "ConfigDownloadError",
                                       "ConfigLoadError",
                                       "ConfigLoadVersionError",
                                       "ConfigLoadFileSizeError",
                                       "ConfigLoadUrlSizeError",
                                       "ConfigLoadUrlError",
                                       "ConfigLoadHashSizeError",
                                       "ConfigLoadHashError",
                                       "DownloadCheckUrlError",
                                       "DownloadMallocError",
                                       "DownloadUrlCountError",
                                       "DownloadExeError",
                                       "DispatchSuccessError",
                                       "DispatchFailError",
                                       "DispatchTimeoutError",
                                       "RepairSuccessError",
                                       "RepairFailError",
                                       "RepairTimeoutError",
                                       "CheckHashError"};
  const auto index = static_cast<std::int32_t>(code);
  // The table follows the enum's order, 16 giving "DispatchFailError", and 21 is its last index. A
  // new code needs its name at the same place and a higher bound here. Outside the range the
  // result is null, which GetErrorName turns into the number as text.
  if (index < 0 || index > 21) return nullptr;
  return kNames[index];
}
