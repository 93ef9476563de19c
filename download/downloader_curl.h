// The one implementation of IDownloader: every transfer through libcurl. Its work is split by
// role: manifest (manifest_loader.cpp), probing (mirror_probe.cpp), range transfers
// (range_transfer.cpp), the dispatcher (dispatcher.cpp), verification (verification.cpp).
#pragma once

#include <atomic>
#include <list>
#include <mutex>

#include "download/downloader.h"
#include "download/engine_settings.h"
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

  virtual int OnConfigDownloaded(DownloadItem* item);
  virtual int LoadConfigBuffer(const char* text, int length);
  virtual int ParseConfig(std::shared_ptr<class IXMLParse> document, std::string targetPath);
  virtual int CheckDownload(DownloadConfig& config);
  virtual int InitDownload();
  virtual int BeginDownloadItem(DownloadItem* item);

  // Range transfers (range_transfer.cpp).
  void CloseFile();
  std::size_t WriteData(const char* data, std::size_t length, std::int64_t offset);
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

  int Notify(std::int32_t code, std::uint32_t value, std::intptr_t extra);
  const platform::MutexHandle& FileLock() const { return fileLock_; }

 private:
  enum class ResetScope { Start, Nested };
  // Clears the per-download results. A nested reset (a road that continues another) keeps the
  // cancelled flag, so a stop made meanwhile is not lost.
  void ResetState(ResetScope scope = ResetScope::Start);
  // Sends the one final code of a download (4 or 5); later calls send nothing.
  void SendFinal(std::int32_t code, std::uint32_t value, std::intptr_t extra);
  // Ends the download as failed: state 4, active clear, notify code 4.
  void FailDownload(std::uint32_t value, std::intptr_t extra);
  void FinishDownload();
  // Stops every item of an earlier download and waits for its thread.
  void WaitForTransfers();
  void JoinWorkerThreads();
  void JoinConfigThread();
  const char* InternUrl(const char* url);
  DownloadItem* InsertItem(DownloadItem item);
  DownloadItem NewItemFrom(const DownloadItem& base, const char* url, std::int64_t first,
                           std::int64_t last);
  bool BackupIsUrl(const char* url) const;
  // True while a failed range with bytes left waits for the dispatcher's next round.
  bool FailedRangeWaits();
  void RecordBackupSwitch(const char* hostOfUrl, BackupSwitchReason reason);
  void FailWithoutServer(DownloadItem& item);
  int LoadConfigDocument(std::shared_ptr<class IXMLParse> document, std::string targetPath);

  mutable std::mutex callbackLock_;
  DownloadNotifyCallback notify_;
  std::map<std::int32_t, DownloadItem> items_;
  DownloadConfig config_;
  std::vector<UrlCfg> usedUrls_;  // m_vecUrlCfg: the chosen mirrors in rank order
  std::FILE* file_ = nullptr;
  std::atomic<std::int64_t> totalSize_{0};
  std::atomic<std::int64_t> written_{0};
  std::atomic<std::int32_t> itemCount_{0};
  std::atomic<bool> active_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<DownloadState> state_{kDownloadUndecided};
  std::atomic<bool> finalSent_{false};
  DownloadItem manifestItem_;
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
  int deferredChecks_ = 0;  // end-of-download checks left to a pending take-over
  std::vector<UrlCfg> allUrls_;
  std::vector<BackupSwitch> switches_;
  // Taken once for the object's life and never closed while a thread may take it.
  platform::MutexHandle fileLock_;
  std::list<std::string> urlArena_;  // texts that item URLs point into
  DownloadTimings timings_;

  std::mutex threadsLock_;  // the worker thread handles below
  std::shared_ptr<platform::Thread> configThread_;
  std::shared_ptr<platform::Thread> dispatchThread_;
};
