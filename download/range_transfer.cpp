// Range transfers: the file is cut into equal ranges, each fetched on a thread of its own
// with an HTTP range request and written at its offset; a range's writes take only its own
// lock, the engine's lock is for the bookkeeping.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "download/auto_mutex.h"
#include "download/curl_setup.h"
#include "download/downloader_curl.h"
#include "download/item_transfer.h"
#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/win_error.h"

namespace {

// What libcurl reads from the socket at most per call.
constexpr long kReceiveBlockBytes = 256 * 1024;
// Received bytes are written to the file in blocks of this size (and at the transfer's end):
// ten ranges writing 16 KiB pieces into one file mostly wait for each other in the kernel.
constexpr std::size_t kWriteBlockBytes = 256 * 1024;
// A range's socket wakes its thread once about this much time's worth of data is in (at the
// range's own rate), never for more than is left of the range.
constexpr std::int64_t kWakeEveryMs = 20;
constexpr std::int64_t kMaxLowWater = 128 * 1024;
constexpr std::uint32_t kLowWaterPatienceMs = 500;

std::size_t ItemHeaderCallback(char* data, std::size_t size, std::size_t count, void* user) {
  auto* item = static_cast<DownloadItem*>(user);
  const std::size_t length = size * count;
  if (item == nullptr || !item->transfer) return length;
  ItemTransfer::Response& t = item->transfer->response;
  const std::string line(data, length);
  if (line.rfind("HTTP/", 0) == 0) {
    t = ItemTransfer::Response{};
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) t.status = std::strtol(line.c_str() + space + 1, nullptr, 10);
  } else if (strncasecmp(line.c_str(), "Content-Range:", 14) == 0) {
    long long first = -1;
    if (std::sscanf(line.c_str() + 14, " bytes %lld-", &first) == 1) t.rangeStart = first;
  }
  return length;
}

// Data is accepted only from a 206 reply whose range starts at the byte asked for, or from a
// 200 reply when the range starts at 0 (the whole file is the range's beginning).
bool ResponseIsData(DownloadItem& item) {
  ItemTransfer::Response& t = item.transfer->response;
  if (t.verdict == 0) {
    const bool partial = t.status == 206 && t.rangeStart == item.start;
    const bool whole = t.status == 200 && item.start == 0;
    t.verdict = partial || whole ? 1 : -1;
    if (t.verdict < 0) {
      WriteLog("Download_Internal : ID(%d) refused reply, status(%ld) range(%lld).\n", item.id,
               t.status, static_cast<long long>(t.rangeStart));
    }
  }
  return t.verdict > 0;
}

// Writes the range's pending bytes; false when the file took fewer (the position then goes
// back to the bytes on disk). Called with the range's lock held.
bool FlushPending(DownloadItem& item, std::size_t& written) {
  ItemTransfer& t = *item.transfer;
  written = 0;
  if (t.pending.empty()) return true;
  written = item.owner->WriteData(t.pending.data(), t.pending.size(), t.pendingAt);
  const bool whole = written == t.pending.size();
  if (!whole) item.position = t.pendingAt + static_cast<std::int64_t>(written);
  t.pending.clear();
  return whole;
}

// Asks the kernel to wake the range's thread only for pieces of about kWakeEveryMs at the
// range's rate, so a slow mirror's 16 KiB pieces do not each cost a wake-up.
void SetLowWater(DownloadItem& item, std::uint32_t now) {
  ItemTransfer& t = *item.transfer;
  const std::int64_t left = item.end + 1 - item.position;
  const std::uint32_t elapsed = std::max<std::uint32_t>(1, now - t.firstDataTime);
  const std::int64_t rate = t.received * 1000 / elapsed;
  const auto want = static_cast<int>(
      std::clamp<std::int64_t>(rate * kWakeEveryMs / 1000, 1, std::min(kMaxLowWater, left)));
  // Small changes are not worth a system call; a mark above what is left would never wake.
  if (want >= t.lowWater && want < t.lowWater + t.lowWater / 4) return;
  if (t.socket >= 0 && setsockopt(t.socket, SOL_SOCKET, SO_RCVLOWAT, &want, sizeof want) == 0) {
    t.lowWater = want;
  }
}

// Takes no engine lock: the piece is clipped to the range and added to its pending bytes under
// the range's own lock, so a take-over or split that cuts the range sees its exact position.
std::size_t ItemWriteCallback(char* data, std::size_t size, std::size_t count, void* user) {
  auto* item = static_cast<DownloadItem*>(user);
  if (item == nullptr || item->owner == nullptr || !item->transfer) return 0;
  if (!ResponseIsData(*item)) return 0;
  DownloaderCurl* owner = item->owner;
  if (!owner->IsWriting()) return 0;  // stopped: the transfer ends here
  ItemTransfer& t = *item->transfer;
  const auto given = static_cast<std::int64_t>(size * count);
  const std::uint32_t now = platform::GetTickCount();
  std::int64_t length;
  std::size_t written = 0;
  bool failed = false;
  {
    std::lock_guard range(t.rangeLock);
    const std::int64_t position = item->position;
    const std::int64_t end = item->end;
    length = std::clamp<std::int64_t>(end + 1 - position, 0, given);
    if (length > 0) {
      if (t.pending.empty()) {
        t.pending.reserve(kWriteBlockBytes);
        t.pendingAt = position;
      }
      t.pending.insert(t.pending.end(), data, data + length);
      item->position = position + length;
      if (t.pending.size() >= kWriteBlockBytes || position + length == end + 1) {
        failed = !FlushPending(*item, written);
      }
      if (t.received == 0) t.firstDataTime = now;
      t.received += length;
      if (!failed) SetLowWater(*item, now);
    }
  }
  const std::uint32_t dt = now - item->lastDataTime;
  if (dt != 0) item->speed = static_cast<std::uint32_t>(length * 1000 / dt);
  item->lastDataTime = now;
  if (written > 0) owner->NotifyWritten();
  // Fewer bytes than given (range full, end lowered, a short write) makes libcurl stop.
  return failed ? 0 : static_cast<std::size_t>(length);
}

// Notes the socket of the item's connection (a redirect may open another).
int ItemSocketCallback(void* user, curl_socket_t socket, curlsocktype purpose) {
  auto* item = static_cast<DownloadItem*>(user);
  if (item != nullptr && item->transfer && purpose == CURLSOCKTYPE_IPCXN) {
    item->transfer->socket = socket;
    item->transfer->lowWater = 1;
  }
  return CURL_SOCKOPT_OK;
}

int ItemProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* item = static_cast<DownloadItem*>(user);
  if (item == nullptr) return 0;
  // libcurl calls in at least once a second: a mirror that slowed down much is read at once
  // again, so the mark never holds back data long enough to look like a stall.
  ItemTransfer* t = item->transfer.get();
  const std::uint32_t idle = platform::GetTickCount() - item->lastDataTime;
  if (t != nullptr && t->lowWater > 1 && t->socket >= 0 && idle > kLowWaterPatienceMs) {
    const int one = 1;
    if (setsockopt(t->socket, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one) == 0) t->lowWater = 1;
  }
  if (t != nullptr && t->lowSpeedAbortMs > 0 && idle >= t->lowSpeedAbortMs) {
    t->timedOut = true;
    return 1;
  }
  const int status = item->status;
  return status == E_Status_StopByDispatch || status == E_Status_Fail ? 1 : 0;
}

void DownloadInternal(DownloadItem* item) {
  if (item == nullptr) {
    WriteLog("Download_Internal Error : pItem == NULL.\n");
    return;
  }
  if (item->curl == nullptr) {
    WriteLog("Download_Internal Error : pItem curl == NULL.\n");
    return;
  }
  CURLcode result =
      item->transfer->refused ? CURLE_COULDNT_RESOLVE_PROXY : curl_easy_perform(item->curl);
  if (result == CURLE_ABORTED_BY_CALLBACK && item->transfer->timedOut) {
    result = CURLE_OPERATION_TIMEDOUT;
  }
  DownloaderCurl* owner = item->owner;
  std::size_t written = 0;
  {
    std::lock_guard range(item->transfer->rangeLock);
    FlushPending(*item, written);
  }
  if (written > 0) owner->NotifyWritten();
  {
    AutoMutex lock(owner->FileLock());
    item->curlResult = result;
    item->endTime = platform::GetTickCount();
    int running = E_Status_Runing;
    item->status.compare_exchange_strong(running,
                                         result == CURLE_OK ? E_Status_Succeed : E_Status_Fail);
    curl_easy_cleanup(item->curl);
    item->curl = nullptr;
  }
  owner->CheckFinish(item);
  if (result != CURLE_OK && item->status != E_Status_StopByDispatch) {
    WriteLog("Download_Internal ERROR ID(%d), Result(%d).\n", item->id, static_cast<int>(result));
  } else {
    WriteLog("Download_Internal Finish (%d).\n", item->id);
  }
}

}  // namespace

int DownloaderCurl::BeginDownload(DownloadConfig config) {
  WindDownPrevious();
  ResetState();
  return BeginTransfers(std::move(config));
}

int DownloaderCurl::BeginTransfers(DownloadConfig config) {
  {
    AutoMutex lock(fileLock_);
    config_ = config;
  }
  totalSize_ = config.fileSize;
  if (CheckDownload(config) != S_OK) {
    WriteLog("Error : BeginDownload (CheckDownload(siItem) != S_OK).\n");
    state_ = kDownloadFailed;
    errorCode_ = DownloadErrorCode::DownloadCheckUrlError;
    return E_FAIL;
  }
  AutoMutex lock(fileLock_);
  config_.threadsPerUrl = config.threadsPerUrl;
  if (cancelled_) return E_ABORT;
  CloseFile();
  written_ = 0;
  totalSize_ = config.fileSize;
  if (!OpenTarget(config.targetPath)) return E_FAIL;
  return InitDownload();
}

bool DownloaderCurl::OpenTarget(const char* path) {
  TargetFile file;
  const bool opened = file.Create(path);
  WriteLog("Download_BeginDownload : OpenFile(%d), Mutex(%d), File(%s).\n",
           opened ? file.Descriptor() : 0, fileLock_ ? 1 : 0, LogSafe(path).c_str());
  if (!opened) {
    // Nothing could be written; the download cannot complete.
    WriteLog("Download_BeginDownload : cannot open target, errno(%d).\n", file.Error());
    errorCode_ = DownloadErrorCode::DownloadExeError;
    state_ = kDownloadFailed;
    return false;
  }
  AutoMutex lock(fileLock_);
  target_ = std::move(file);
  writable_ = true;
  return true;
}

DownloadItem* DownloaderCurl::InsertItem(DownloadItem item) {
  AutoMutex lock(fileLock_);
  item.id = static_cast<std::int32_t>(items_.size());
  item.owner = this;
  auto [it, inserted] = items_.emplace(item.id, item);
  return &it->second;
}

DownloadItem DownloaderCurl::NewItemFrom(const DownloadItem& base, const char* url,
                                         std::int64_t first, std::int64_t last) {
  DownloadItem item = base;
  item.url = InternUrl(url);
  item.curl = nullptr;
  item.curlResult = 0;
  item.thread = nullptr;
  item.transfer = nullptr;
  item.start = item.position = first;
  item.end = last;
  item.speed = 0;
  item.startTime = platform::GetTickCount();
  item.lastDataTime = item.startTime;
  item.endTime = 0;
  item.status = E_Status_Runing;  // not yet counted as ended by anyone
  return item;
}

int DownloaderCurl::InitDownload() {
  AutoMutex lock(fileLock_);
  const int n = static_cast<int>(usedUrls_.size());
  if (n < 1) {
    errorCode_ = DownloadErrorCode::DownloadUrlCountError;
    return E_INVALIDARG;
  }
  written_ = 0;
  int t = 2;
  if (config_.threadsPerUrl >= 1 && config_.threadsPerUrl <= 10) t = config_.threadsPerUrl;
  itemCount_ = n * t;
  items_.clear();
  if (cancelled_) return E_ABORT;
  active_ = true;
  const auto total = static_cast<std::uint64_t>(totalSize_.load());
  const std::uint64_t chunk = total / static_cast<std::uint64_t>(n * t);
  for (int i = 0; i < n * t; ++i) {
    DownloadItem item;
    item.url = InternUrl(usedUrls_[static_cast<std::size_t>(i % n)].url);
    item.start = item.position = static_cast<std::int64_t>(static_cast<std::uint64_t>(i) * chunk);
    item.end = i == n * t - 1 ? static_cast<std::int64_t>(total) - 1
                              : item.start + static_cast<std::int64_t>(chunk) - 1;
    item.startTime = platform::GetTickCount();
    item.lastDataTime = item.startTime;
    item.status = E_Status_Runing;
    BeginDownloadItem(InsertItem(item));
  }
  std::lock_guard guard(threadsLock_);
  dispatchThread_ = platform::Thread::Start([this] {
    WriteLog("Download_Dispatch Begining.\n");
    DispatchLoop();
    WriteLog("Download_Dispatch Endding.\n");
  });
  WriteLog("Download_InitDownload : start download dispatch, thread(%d).\n",
           dispatchThread_ ? dispatchThread_->Id() : 0);
  return S_OK;
}

int DownloaderCurl::BeginDownloadItem(DownloadItem* item) {
  AutoMutex lock(fileLock_);
  const int prepared = PrepareItem(item);
  return prepared == S_OK ? StartItem(item) : prepared;
}

int DownloaderCurl::PrepareItem(DownloadItem* item) {
  AutoMutex lock(fileLock_);
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    item->status = E_Status_Fail;  // the dispatcher moves it as any failed range
    return E_FAIL;
  }
  item->transfer = std::make_shared<ItemTransfer>();
  item->transfer->lowSpeedAbortMs = static_cast<std::uint32_t>(timings_.lowSpeedTimeS) * 1000;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ItemWriteCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, item);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ItemHeaderCallback);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, item);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ItemProgressCallback);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, item);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBlockBytes);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, ItemSocketCallback);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, item);
  ApplyTransferOptions(curl, item->url, timings_, "Downloader");
  if (item->end <= totalSize_) {
    char range[64];
    std::snprintf(range, sizeof range, "%lld-%lld", static_cast<long long>(item->start),
                  static_cast<long long>(item->end.load()));
    curl_easy_setopt(curl, CURLOPT_RANGE, range);
  }
  item->transfer->refused = !ApplyProxy(Proxy(), curl);
  item->curl = curl;
  item->curlResult = 0;
  item->file = target_.Descriptor();
  item->owner = this;
  return S_OK;
}

int DownloaderCurl::StartItem(DownloadItem* item) {
  AutoMutex lock(fileLock_);
  item->thread = platform::Thread::Start([item] { DownloadInternal(item); });
  if (!item->thread) {
    curl_easy_cleanup(item->curl);
    item->curl = nullptr;
    item->status = E_Status_Fail;
    return E_FAIL;
  }
  WriteLog("Download_BeginDownloadItem : id(%d) thread(%d).\n", item->id, item->thread->Id());
  return S_OK;
}

void DownloaderCurl::CloseFile() {
  WriteLog("Download_CloseFile.\n");
  if (writable_.exchange(false)) WriteLog("CloseFile %d.\n", 0);
}

std::size_t DownloaderCurl::WriteData(const char* data, std::size_t length, std::int64_t offset) {
  if (!active_ || !writable_) return 0;
  const std::size_t done = data != nullptr ? target_.WriteAt(data, length, offset) : 0;
  if (done < length && !targetFailed_.exchange(true)) {
    WriteLog("Download_WriteData : write failed, offset(%lld), errno(%d).\n",
             static_cast<long long>(offset + static_cast<std::int64_t>(done)), errno);
    DownloadErrorCode none = DownloadErrorCode::NoError;
    errorCode_.compare_exchange_strong(none, DownloadErrorCode::DownloadExeError);
  }
  const std::int64_t total = totalSize_;
  std::int64_t counted = written_;
  while (!written_.compare_exchange_weak(
      counted, std::min(total, counted + static_cast<std::int64_t>(done)))) {
  }
  return done;
}
