// The one implementation of IDownloader: every transfer through libcurl. Its work is split by
// role: manifest (manifest_loader.cpp), probing (mirror_probe.cpp), the mirrors' rank and the
// server choice by speed (mirror_ranking.cpp), range transfers (range_transfer.cpp), the
// dispatcher (dispatcher.cpp), verification (verification.cpp).
//
// Locks: the file lock (the engine lock) guards the item map, the ranges' bookkeeping and the
// records; a range's own lock (in its ItemTransfer) guards its position and end against the
// dispatcher while the range writes, and is taken last, never with another lock after it.
// Writes into the target file take no engine lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

#include "download/downloader.h"
#include "download/engine_settings.h"
#include "download/target_file.h"
#include "platform/named_mutex.h"

class DownloaderCurl : public IDownloader {
 public:
  DownloaderCurl();
  ~DownloaderCurl() override;
  DownloaderCurl(const DownloaderCurl&) = delete;
  DownloaderCurl& operator=(const DownloaderCurl&) = delete;

  int DownloadFromConfigBuffer(const char* text, int length, std::string targetPath) override;
  int DownloadFromConfigUrl(std::string url, std::string targetPath) override;
  int DownloadFromConfigFile(std::u16string manifestPath, std::string targetPath) override;
  int BeginDownload(DownloadConfig config) override;
  int StopDownload() override;
  bool IsDownloading() override { return active_; }
  int SetNotifyCallback(DownloadNotifyCallback callback) override;
  int GetProgress(DownloadProgress& progress) override;
  DownloadState GetState() override { return state_; }
  // A proxy whose address ("host:port") or credentials ("user:password") do not fit their
  // 259 characters is refused, never cut: every request then fails until a proxy that fits,
  // or none, is set.
  void SetProxy(ProxySettings proxy) override;
  bool IsBackupUsed() override { return backupUsed_; }
  DownloadErrorCode GetErrorCode() override { return errorCode_; }
  std::string GetErrorName() override;
  std::string GetFailedLink() override;
  std::string GetRepairLink() override;
  std::int32_t GetCurlResult() override { return curlResult_; }
  std::vector<UrlCfg> GetAllUrlConfigs() override;
  std::vector<UrlCfg> GetUsedUrlConfigs() override;
  double GetCdnDownloadedKB() override;
  std::vector<MirrorKB> GetMirrorDownloadedKB() override;
  std::vector<BackupSwitch> GetBackupSwitches() override;
  int DuplicateVerifiedFile() override;

  virtual int OnConfigDownloaded(DownloadItem* item);
  virtual int LoadConfigBuffer(const char* text, int length);
  virtual int ParseConfig(std::shared_ptr<class IXMLParse> document, std::string targetPath);
  virtual int CheckDownload(DownloadConfig& config);
  virtual int InitDownload();
  virtual int BeginDownloadItem(DownloadItem* item);

  // Range transfers (range_transfer.cpp).
  // Ends the writes into the target file; its descriptor stays open for the launch.
  void CloseFile();
  // Writes at `offset` while the download is active and counts the bytes; the caller then sends
  // code 3 (NotifyWritten) once it holds no lock, as the notify handler may take the engine's.
  std::size_t WriteData(const char* data, std::size_t length, std::int64_t offset);
  // Sends code 3 with the bytes written so far; calls never overlap, so values only grow.
  void NotifyWritten();
  // Whether writes into the target are taken now (active and not yet closed).
  bool IsWriting() const { return active_ && writable_; }
  // Server choice (mirror_ranking.cpp): the URL of the fastest range but `excluded`'s, or null;
  // choosing the backup marks it used.
  const char* GetBestURL(const char* excluded);
  std::int64_t GetDownloadFileLenth(const UrlCfg& entry);
  ProxySettings Proxy();
  // Dispatcher (dispatcher.cpp).
  void DispatchLoop();
  int CountRunningItems();
  int FindLargestRunningItem();
  void CheckFinish(DownloadItem* item);
  // Verification (verification.cpp).
  enum class Repairs { Start, None };
  // `started` (when given) receives the number of repair items started.
  int CheckHash(Repairs repairs = Repairs::Start, int* started = nullptr);
  int RepairData(std::int64_t first, std::int64_t last);

  // The manifest fetch's write function: at most kXmlMaxTextBytes go into the copy; a longer
  // reply is stopped there.
  std::size_t WriteManifestCopy(const char* data, std::size_t length);

  int Notify(std::int32_t code, std::uint32_t value, std::intptr_t extra);
  const platform::MutexHandle& FileLock() const { return fileLock_; }

 private:
  enum class ResetScope { Start, Nested };
  // Ends whatever an earlier download left running (worker, dispatcher, every range thread)
  // and waits for it, so that none of it can see this download's state. Sends no code.
  void WindDownPrevious();
  // Clears the per-download results. A nested reset (a road that continues another) keeps the
  // cancelled flag, so a stop made meanwhile is not lost.
  void ResetState(ResetScope scope = ResetScope::Start);
  // Sends the one final code of a download (4 or 5); later calls send nothing.
  void SendFinal(std::int32_t code, std::uint32_t value, std::intptr_t extra);
  // Ends the download as failed: state 4, active clear, notify code 4.
  void FailDownload(std::uint32_t value, std::intptr_t extra);
  void FinishDownload();
  // Waits up to `milliseconds`, less when the download stops; false once it is not active.
  bool WaitWhileActive(std::uint32_t milliseconds);
  void WakeWaiters();
  void JoinThread(const std::shared_ptr<platform::Thread>& thread);
  const char* InternUrl(const char* url);
  DownloadItem* InsertItem(DownloadItem item);
  DownloadItem NewItemFrom(const DownloadItem& base, const char* url, std::int64_t first,
                           std::int64_t last);
  // BeginDownloadItem in two steps, so the dispatcher can pause between them without holding
  // the lock: the request (the item then holds its handle), then its thread.
  int PrepareItem(DownloadItem* item);
  int StartItem(DownloadItem* item);
  // The dispatcher's take-over: the new item's request, a pause without the lock, then the
  // relieved item's new status and the new item's thread.
  void HandOver(std::unique_lock<std::recursive_mutex>& round, DownloadItem& relieved,
                DownloadItem* fresh, E_Status relievedStatus);
  bool BackupIsUrl(const char* url) const;
  // True while a failed range with bytes left waits for the dispatcher's next round.
  bool FailedRangeWaits();
  void RecordBackupSwitch(const char* hostOfUrl, BackupSwitchReason reason);
  void FailWithoutServer(DownloadItem& item);
  // The HEAD request of GetDownloadFileLenth, its log line held in `lines` (when given).
  std::int64_t HeadLength(const UrlCfg& entry, std::vector<std::string>* lines);
  // Probes one entry as a ranked mirror: echo, HEAD, fullness; `candidate` when it may rank.
  void ProbeMirror(int index, UrlCfg& entry, std::int64_t size, std::vector<std::string>& lines,
                   bool& candidate);
  // The manifest worker of the URL road: up to three fetches, each parsed and started.
  void FetchManifest();
  // Parses the fetched copy (through its descriptor) and continues as the file road; sends
  // no final code.
  int LoadFetchedManifest();
  // BeginDownload within a download road: probing, the target, the ranges.
  int BeginTransfers(DownloadConfig config);
  // Opens the target anew for this download; false (error and state set) when it cannot be.
  bool OpenTarget(const char* path);
  // The target already holds the manifest's file: keeps it open as the verified file.
  bool AdoptPresentTarget(const DownloadConfig& config);

  std::atomic<std::shared_ptr<const DownloadNotifyCallback>> notify_;
  std::mutex writtenNotifyLock_;  // code 3 only
  std::map<std::int32_t, DownloadItem> items_;
  DownloadConfig config_;
  std::vector<UrlCfg> usedUrls_;  // m_vecUrlCfg: the chosen mirrors in rank order
  TargetFile target_;             // replaced only while no range thread runs
  std::atomic<bool> writable_{false};
  // A write into the target came up short (a full disk): no server can mend that.
  std::atomic<bool> targetFailed_{false};
  std::atomic<std::int64_t> totalSize_{0};
  std::atomic<std::int64_t> written_{0};
  std::atomic<std::int32_t> itemCount_{0};
  std::atomic<bool> active_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<DownloadState> state_{kDownloadUndecided};
  std::atomic<bool> finalSent_{false};
  DownloadItem manifestItem_;
  TargetFile manifestCopy_;
  std::atomic<std::int64_t> manifestBytes_{0};  // written into the copy by the current fetch
  char manifestUrl_[520] = {};
  char manifestCopyPath_[kPathCapacity] = {};
  char manifestTargetPath_[kPathCapacity] = {};
  UrlCfg backup_;
  std::atomic<bool> backupUsed_{false};
  std::mutex proxyLock_;
  ProxySettings proxy_;
  std::atomic<DownloadErrorCode> errorCode_{DownloadErrorCode::NoError};
  std::string failedLink_;
  std::string repairLink_;
  std::atomic<std::int32_t> curlResult_{0};
  std::atomic<bool> repairing_{false};
  int repairPasses_ = 0;
  std::vector<char> provedBlocks_;  // blocks an earlier verification of this download proved
  std::vector<UrlCfg> allUrls_;
  std::vector<BackupSwitch> switches_;
  // Taken once for the object's life and never closed while a thread may take it.
  platform::MutexHandle fileLock_;
  std::list<std::string> urlArena_;  // texts that item URLs point into
  DownloadTimings timings_;

  std::mutex wakeLock_;  // with wake_: waits that a stop cuts short
  std::condition_variable wake_;

  std::mutex threadsLock_;  // the worker thread handles below
  std::shared_ptr<platform::Thread> configThread_;
  std::shared_ptr<platform::Thread> dispatchThread_;
};
