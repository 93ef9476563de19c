// The download engine's interface: one large file described by a download manifest, fetched
// from several mirrors in parallel byte ranges into one target file and proved by MD5. The work
// runs on the engine's own threads; the caller learns the end through the notify codes, the
// state and the error code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Thread;
}
class DownloaderCurl;

enum DownloadState : std::int32_t {
  kDownloadUndecided = 0,
  kDownloadNeedUpdate = 3,
  kDownloadFailed = 4,
  kDownloadFinished = 5,
};

enum DownloadNotifyCode : std::int32_t {
  kNotifyWritten = 3,    // value: bytes written, extra: total size
  kNotifyFailed = 4,     // value: 0 or bytes written, extra: 0 or total size
  kNotifyFinished = 5,   // value: 0 or bytes written, extra: 1 or total size
  kNotifyItemEnded = 7,  // value: item id, extra: address of the DownloadItem
};

enum class DownloadErrorCode : std::int32_t {
  NoError = 0,
  NoNeedDownload = 1,
  NeedUpdateDownload = 2,
  ConfigDownloadError = 3,
  ConfigLoadError = 4,
  ConfigLoadVersionError = 5,
  ConfigLoadFileSizeError = 6,
  ConfigLoadUrlSizeError = 7,
  ConfigLoadUrlError = 8,
  ConfigLoadHashSizeError = 9,
  ConfigLoadHashError = 10,
  DownloadCheckUrlError = 11,
  DownloadMallocError = 12,
  DownloadUrlCountError = 13,
  DownloadExeError = 14,
  DispatchSuccessError = 15,
  DispatchFailError = 16,
  DispatchTimeoutError = 17,
  RepairSuccessError = 18,
  RepairFailError = 19,
  RepairTimeoutError = 20,
  CheckHashError = 21,
};

enum E_Status : std::int32_t {
  E_Status_Runing = 0,
  E_Status_StopByDispatch = 1,
  E_Status_Fail = 2,
  E_Status_Succeed = 3,
  E_Status_Replaced = 4,  // failed, and a new item took over the rest of its range
};

enum BackupSwitchReason : std::int32_t {
  kBackupSwitchRepair = 0,
  kBackupSwitchStall = 1,
  kBackupSwitchFail = 2,
  kBackupSwitchSplit = 3,
};

inline constexpr int kMaxManifestUrls = 10;
inline constexpr int kUrlCapacity = 1040;  // 1,039 characters and the NUL
inline constexpr int kPathCapacity = 260;  // 259 characters and the NUL
inline constexpr std::int64_t kBlockSize = 1048576;

struct UrlCfg {
  char url[kUrlCapacity] = {};
  bool valid = false;
  std::int32_t pingTime = 0;
  bool networkNotFull = false;
  std::string host;
  bool pingOk = false;
  std::int64_t expectedSize = 0;
  std::int64_t webSize = 0;
};

struct DownloadConfig {
  char targetPath[kPathCapacity] = {};
  std::int32_t fileSize = 0;
  UrlCfg urls[kMaxManifestUrls];
  std::string fileHash;
  std::vector<std::string> blockHashes;
  std::int32_t threadsPerUrl = 0;
};

struct ItemTransfer;  // the engine's per-request state

// One byte range. Copies (GetProgress) are snapshots; the engine's own items live in its map.
// The range's thread moves its position (and the dispatcher its end) while others read them,
// hence the atomics.
struct DownloadItem {
  std::int32_t id = 0;
  std::int64_t start = 0;
  std::atomic<std::int64_t> position{0};  // next byte to write
  std::atomic<std::int64_t> end{0};       // last byte, inclusive
  const char* url = nullptr;  // engine-owned text, stable for the object's life
  void* curl = nullptr;       // the transfer handle while it runs
  std::int32_t curlResult = 0;
  int file = -1;  // the descriptor of the engine's target file
  DownloaderCurl* owner = nullptr;
  std::shared_ptr<platform::Thread> thread;
  std::atomic<std::uint32_t> lastDataTime{0};
  std::uint32_t startTime = 0;
  std::uint32_t endTime = 0;
  std::atomic<std::uint32_t> speed{0};
  std::atomic<std::int32_t> status{E_Status_Runing};
  std::shared_ptr<ItemTransfer> transfer;

  DownloadItem() = default;
  DownloadItem(const DownloadItem& other) { *this = other; }
  DownloadItem& operator=(const DownloadItem& other);
};

struct DownloadProgress {
  std::int32_t itemCount = 0;
  std::int64_t totalSize = 0;
  std::int64_t written = 0;
  std::map<std::int32_t, DownloadItem> items;
};

struct MirrorKB {
  std::string host;
  std::int64_t kilobytes = 0;
};

struct BackupSwitch {
  std::string host;
  BackupSwitchReason reason = kBackupSwitchRepair;
};

struct ProxySettings {
  std::int32_t enabled = 0;
  std::int32_t type = 0;  // 0 HTTP, 1 SOCKS5, anything else: no proxy
  std::string host;
  std::string port;
  std::string user;
  std::string password;
};

using DownloadNotifyCallback =
    std::function<int(std::int32_t code, std::uint32_t value, std::intptr_t extra)>;

class IDownloader {
 public:
  // Stops the download and waits for every thread the object started.
  virtual ~IDownloader() = default;
  // Starts from a manifest in memory; returns 0 at once. The text stays the caller's.
  virtual int DownloadFromConfigBuffer(const char* text, int length, std::string targetPath) = 0;
  // Fetches the manifest into targetPath + ".cfg" first; 0, or E_INVALIDARG when that copy
  // cannot be created.
  virtual int DownloadFromConfigUrl(std::string url, std::string targetPath) = 0;
  // Parses the manifest file and probes on the caller's thread.
  virtual int DownloadFromConfigFile(std::u16string manifestPath, std::string targetPath) = 0;
  virtual int BeginDownload(DownloadConfig config) = 0;
  virtual int StopDownload() = 0;
  virtual bool IsDownloading() = 0;
  // The callable is called on the engine's threads, never on the caller's own unless the caller
  // reads a manifest file (DownloadFromConfigFile): written bytes and item ends on the range
  // transfer threads, the final codes on the dispatcher or the manifest worker
  // (docs/threads.md). It must not wait for the caller's thread.
  virtual int SetNotifyCallback(DownloadNotifyCallback callback) = 0;
  virtual int GetProgress(DownloadProgress& progress) = 0;
  virtual DownloadState GetState() = 0;
  virtual void SetProxy(ProxySettings proxy) = 0;
  virtual bool IsBackupUsed() = 0;
  virtual DownloadErrorCode GetErrorCode() = 0;
  virtual std::string GetErrorName() = 0;
  virtual std::string GetFailedLink() = 0;
  virtual std::string GetRepairLink() = 0;
  virtual std::int32_t GetCurlResult() = 0;
  virtual std::vector<UrlCfg> GetAllUrlConfigs() = 0;
  virtual std::vector<UrlCfg> GetUsedUrlConfigs() = 0;
  virtual double GetCdnDownloadedKB() = 0;
  virtual std::vector<MirrorKB> GetMirrorDownloadedKB() = 0;
  virtual std::vector<BackupSwitch> GetBackupSwitches() = 0;

  // The proved file, for the caller that runs it: once the state is 5 (downloaded and verified,
  // or found present with the right digest), a new close-on-exec descriptor of the very file
  // the engine verified, which the caller owns and closes. Read it with positional reads or
  // seek first: it shares its offset with the engine's. The engine keeps that file open until
  // the next download starts or the object goes; a stop does not close it. -1 in every other
  // state. Copy the bytes out (a sealed memory file) before proving and running them: another
  // process of the same user may still write the file by its name.
  virtual int DuplicateVerifiedFile() = 0;
};

// Stores a new downloader in *out; false (and nothing made) for a null out pointer.
bool CreateDownloader(IDownloader** out);
// Destroys the downloader on a thread of its own, so the caller does not wait for its
// transfer threads. Returns 1. The release threads are joined by WaitForPendingReleases, by a
// later release once they have ended, and at the latest with the process's static objects.
int ReleaseDownloaderAsync(IDownloader* downloader);
// Waits until every release started so far has finished and joins their threads; false when
// `milliseconds` passed first.
bool WaitForPendingReleases(std::uint32_t milliseconds);
const char* GetItemStatusName(const E_Status* status);
const char* GetDownloadErrorName(DownloadErrorCode code);
