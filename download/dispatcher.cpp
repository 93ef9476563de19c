// The dispatcher: every round it moves failed and stalled ranges to other servers and splits
// the largest running range whenever one has finished; and the end-of-download check.
#include <cstring>
#include <thread>

#include "download/auto_mutex.h"
#include "download/downloader_curl.h"
#include "download/mirror_probe.h"
#include "download/item_transfer.h"
#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/win_error.h"

namespace {

constexpr double kNearCompleteRatio = 0.9;
constexpr std::int64_t kSplitMinimum = 512000;

void Pause(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

int DownloaderCurl::CountRunningItems() {
  AutoMutex lock(fileLock_);
  int running = 0;
  for (const auto& [id, item] : items_) running += item.status == E_Status_Runing ? 1 : 0;
  return running;
}

int DownloaderCurl::FindLargestRunningItem() {
  AutoMutex lock(fileLock_);
  int found = -1;
  std::int64_t most = 0;
  for (const auto& [id, item] : items_) {
    if (item.status != E_Status_Runing) continue;
    const std::int64_t left = item.end - item.position;
    if (found < 0 || left > most) {
      found = id;
      most = left;
    }
  }
  return found;
}

bool DownloaderCurl::FailedRangeWaits() {
  AutoMutex lock(fileLock_);
  for (const auto& [id, item] : items_) {
    if (item.status == E_Status_Fail && item.position < item.end + 1) return true;
  }
  return false;
}

bool DownloaderCurl::BackupIsUrl(const char* url) const {
  return backup_.valid && url != nullptr && std::strcmp(url, backup_.url) == 0;
}

void DownloaderCurl::RecordBackupSwitch(const char* hostOfUrl, BackupSwitchReason reason) {
  backupUsed_ = true;
  switches_.push_back({hostOfUrl ? GetHostFromUrl(hostOfUrl) : std::string(), reason});
}

void DownloaderCurl::FailWithoutServer(DownloadItem& item) {
  WriteLog("Download_Dispatch : download error fail , ID(%d).\n", item.id);
  active_ = false;
  const std::string url = item.url ? item.url : "";
  const std::size_t scheme = url.find("http://");
  if (scheme != std::string::npos) {
    const std::size_t download = url.find("/download/", scheme + 7);
    if (download != std::string::npos) {
      const std::string link = url.substr(scheme + 7, download - scheme - 7);
      WriteLog("Download_Dispatch link :(%s).\n", LogSafe(link).c_str());
    }
  }
  errorCode_ =
      repairing_ ? DownloadErrorCode::RepairFailError : DownloadErrorCode::DispatchFailError;
  curlResult_ = item.curlResult;
  failedLink_ = url;
}

void DownloaderCurl::HandOver(std::unique_lock<std::recursive_mutex>& round,
                              DownloadItem& relieved, DownloadItem* fresh, E_Status relievedStatus) {
  // With its request made the new item holds a handle, so the end-of-download check waits for
  // it while the lock is free during the pause.
  const bool prepared = PrepareItem(fresh) == S_OK;
  round.unlock();
  Pause(timings_.handOverPauseMs);
  round.lock();
  relieved.status = relievedStatus;
  if (prepared) StartItem(fresh);
}

void DownloaderCurl::DispatchLoop() {
  while (active_) {
    if (!WaitWhileActive(timings_.roundMs)) break;

    std::unique_lock round(*fileLock_);
    if (targetFailed_) {
      // The file cannot take the bytes: the final check below ends the download.
      active_ = false;
      break;
    }
    const std::int32_t n0 = static_cast<std::int32_t>(items_.size());
    for (std::int32_t id = 0; id < n0 && active_; ++id) {
      DownloadItem& item = items_.at(id);
      const int status = item.status;
      if (status == E_Status_Fail) {
        if (item.position >= item.end + 1) {
          item.status = E_Status_StopByDispatch;
          continue;
        }
        const char* server = GetBestURL(item.url);
        if (server == nullptr && backup_.valid && !BackupIsUrl(item.url)) {
          server = backup_.url;
          RecordBackupSwitch(item.url, kBackupSwitchFail);
        }
        if (server == nullptr) {
          FailWithoutServer(item);
          break;
        }
        DownloadItem* fresh = InsertItem(NewItemFrom(item, server, item.position, item.end));
        HandOver(round, item, fresh, E_Status_Replaced);
      } else if (status == E_Status_Runing) {
        if (totalSize_ > 0 &&
            static_cast<double>(written_) / static_cast<double>(totalSize_) > kNearCompleteRatio) {
          continue;
        }
        if (BackupIsUrl(item.url)) continue;
        if (platform::GetTickCount() - item.lastDataTime < timings_.stallMs) continue;
        if (item.position > item.end) continue;  // complete: its transfer ends by itself
        const char* server = GetBestURL(item.url);
        if (server == nullptr && backup_.valid) {
          server = backup_.url;
          RecordBackupSwitch(item.url, kBackupSwitchStall);
        }
        if (server == nullptr) continue;
        // The cut is the position the range has reached, read while it cannot move: the new
        // item starts exactly there and the stalled one may write no further.
        std::int64_t cut = 0, last = 0;
        WithRangeHeld(item, [&] {
          cut = item.position;
          last = item.end;
          item.end = cut;
        });
        DownloadItem* fresh = InsertItem(NewItemFrom(item, server, cut, last));
        HandOver(round, item, fresh, E_Status_StopByDispatch);
      } else if (status == E_Status_Succeed) {
        if (CountRunningItems() >= itemCount_) continue;
        const int bigId = FindLargestRunningItem();
        if (bigId < 0) continue;
        DownloadItem& big = items_.at(bigId);
        if (big.end - big.position < kSplitMinimum) continue;
        const char* server = GetBestURL(big.url);
        if (server == nullptr && backup_.valid) {
          server = backup_.url;
          RecordBackupSwitch(item.url, kBackupSwitchSplit);
        }
        if (server == nullptr) server = item.url;
        std::int64_t first = 0, last = 0;
        WithRangeHeld(big, [&] {
          const std::int64_t half = (big.end - big.position) / 2;
          first = big.position + half;
          last = big.end;
          big.end -= half;
        });
        BeginDownloadItem(InsertItem(NewItemFrom(big, server, first, last)));
      }
    }
  }

  if (!cancelled_ && state_ == kDownloadUndecided && !finalSent_) {
    AutoMutex lock(fileLock_);
    if (CheckHash(Repairs::None) == 1) {
      FinishDownload();
    } else {
      WriteLog("Download_Dispatch : CheckHash download failed.\n");
      FailDownload(static_cast<std::uint32_t>(written_.load()),
                   static_cast<std::intptr_t>(totalSize_.load()));
    }
  }
}

void DownloaderCurl::CheckFinish(DownloadItem* item) {
  WriteLog("Download_CheckFinish.\n");
  AutoMutex lock(fileLock_);
  Notify(kNotifyItemEnded, static_cast<std::uint32_t>(item->id),
         reinterpret_cast<std::intptr_t>(item));
  for (const auto& [id, other] : items_) {
    if (other.curl != nullptr) {
      WriteLog("Download_CheckFinish : continue. now wait (%d).\n", id);
      return;
    }
  }
  if (!active_) return;
  if (targetFailed_) {
    active_ = false;  // the dispatcher's final check ends the download
    WakeWaiters();
    return;
  }
  // A failed range with bytes left is not the end: the dispatcher moves it at its next round
  // and that transfer's end checks again. Verified now, the file would lack those bytes and
  // they would be fetched once more as repairs.
  if (FailedRangeWaits()) {
    WriteLog("Download_CheckFinish : continue. a failed range waits for its take-over.\n");
    return;
  }
  int started = 0;
  const int result = CheckHash(Repairs::Start, &started);
  if (result == 1) {
    WriteLog("Download_CheckFinish : Finish download.\n");
    FinishDownload();
  } else if (result == 0 && started == 0) {
    // Nothing is left to run this check again: the download ends here.
    if (errorCode_ == DownloadErrorCode::NoError) errorCode_ = DownloadErrorCode::CheckHashError;
    FailDownload(static_cast<std::uint32_t>(written_.load()),
                 static_cast<std::intptr_t>(totalSize_.load()));
  } else if (result < 0) {
    active_ = false;
    WakeWaiters();
  }
}
