// The download manifest: read from memory, a file or a URL into a DownloadConfig, checked
// field by field, then handed to the transfers; or the download is skipped when the target
// already holds the right file.
#include <curl/curl.h>

#include <cstring>

#include "download/auto_mutex.h"
#include "download/curl_setup.h"
#include "download/downloader_curl.h"
#include "download/file_digests.h"
#include "download/manifest.h"
#include "foundation/log.h"
#include "foundation/xml_parse.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/win_error.h"

namespace {

constexpr int kManifestAttempts = 3;

// Writes the manifest copy while item, file and owner are set; 0 bytes otherwise, which
// makes libcurl stop.
std::size_t ConfigWriteCallback(char* data, std::size_t size, std::size_t count, void* user) {
  auto* item = static_cast<DownloadItem*>(user);
  if (item == nullptr || item->file < 0 || item->owner == nullptr) return 0;
  return item->owner->WriteManifestCopy(data, size * count);
}

}  // namespace

int DownloaderCurl::DownloadFromConfigBuffer(const char* text, int length, std::string targetPath) {
  WindDownPrevious();
  ResetState();
  std::snprintf(manifestTargetPath_, sizeof manifestTargetPath_, "%s", targetPath.c_str());
  const bool pathFits = targetPath.size() < kPathCapacity;
  active_ = true;
  // The worker reads its own copy, so the caller's text may go once this returns.
  auto record = std::make_shared<std::string>(text ? text : "");
  const bool haveText = text != nullptr;
  std::lock_guard guard(threadsLock_);
  configThread_ = platform::Thread::Start([this, record, haveText, length, pathFits] {
    int result;
    if (!pathFits) {
      // The target path does not fit its field: refused, never cut.
      errorCode_ = DownloadErrorCode::ConfigLoadError;
      result = E_INVALIDARG;
      FailDownload(0, 0);
    } else {
      result = LoadConfigBuffer(haveText ? record->c_str() : nullptr, length);
    }
    if (result == 0) {
      WriteLog("Download_Thread_Download_Cfg : succeed.\n");
    } else {
      WriteLog("Download_Thread_Download_Cfg : failed.\n");
      WriteLog("Download_Thread_Download_Cfg : error.\n");
    }
  });
  return S_OK;
}

int DownloaderCurl::LoadConfigBuffer(const char* text, int length) {
  ResetState(ResetScope::Nested);
  int result = E_FAIL;
  if (text != nullptr) {
    std::shared_ptr<IXMLParse> document;
    CreateXMLParse(document);
    if (!document->Parse(text, length)) {
      errorCode_ = DownloadErrorCode::ConfigLoadError;
      result = E_INVALIDARG;
    } else {
      result = ParseConfig(document, manifestTargetPath_);
    }
  }
  if (result < 0) FailDownload(0, 0);
  return result;
}

int DownloaderCurl::DownloadFromConfigFile(std::u16string manifestPath, std::string targetPath) {
  WindDownPrevious();
  ResetState();
  std::shared_ptr<IXMLParse> document;
  CreateXMLParse(document);
  const int result =
      ParseConfig(document->LoadFile(manifestPath) ? document : nullptr, std::move(targetPath));
  if (result < 0) FailDownload(0, 0);
  return result;
}

int DownloaderCurl::ParseConfig(std::shared_ptr<IXMLParse> document, std::string targetPath) {
  if (!document) {
    errorCode_ = DownloadErrorCode::ConfigLoadError;
    return E_INVALIDARG;
  }
  DownloadConfig config;
  ManifestError error = ReadManifest(*document, targetPath, config);
  if (error.code != DownloadErrorCode::NoError) {
    errorCode_ = error.code;
    if (error.needsUpdate) state_ = kDownloadNeedUpdate;
    return error.result;
  }
  if (AdoptPresentTarget(config)) {
    state_ = kDownloadFinished;
    SendFinal(kNotifyFinished, 0, 1);
    active_ = false;
    errorCode_ = DownloadErrorCode::NoNeedDownload;
    return S_OK;
  }
  return BeginTransfers(config);
}

bool DownloaderCurl::AdoptPresentTarget(const DownloadConfig& config) {
  TargetFile file;
  if (!file.OpenExisting(config.targetPath)) return false;
  std::string digest;
  if (!FileDigest(file.Descriptor(), digest) || digest != config.fileHash) return false;
  AutoMutex lock(fileLock_);
  target_ = std::move(file);
  return true;
}

int DownloaderCurl::DownloadFromConfigUrl(std::string url, std::string targetPath) {
  WindDownPrevious();
  ResetState();
  // Neither the URL nor the paths are ever cut to fit their fields.
  if (url.size() >= sizeof manifestUrl_) {
    WriteLog("Download_BeginDownload : manifest URL too long (%d).\n",
             static_cast<int>(url.size()));
    return E_INVALIDARG;
  }
  const std::string copyPath = targetPath + ".cfg";
  if (copyPath.size() >= kPathCapacity) return E_INVALIDARG;
  std::memcpy(manifestUrl_, url.c_str(), url.size() + 1);
  std::memcpy(manifestTargetPath_, targetPath.c_str(), targetPath.size() + 1);
  std::memcpy(manifestCopyPath_, copyPath.c_str(), copyPath.size() + 1);
  {
    UrlCfg probe;
    std::memcpy(probe.url, manifestUrl_, url.size() + 1);
    DownloadItem item;
    item.url = InternUrl(manifestUrl_);
    item.start = 0;
    item.position = 0;
    item.end = GetDownloadFileLenth(probe);
    item.startTime = platform::GetTickCount();
    item.lastDataTime = item.startTime;
    AutoMutex lock(fileLock_);
    item.id = static_cast<std::int32_t>(items_.size());
    item.owner = this;
    manifestItem_ = item;
    items_.emplace(item.id, item);
  }
  // Made here so that a copy that cannot be written is reported to the caller.
  if (!manifestCopy_.Create(manifestCopyPath_)) return E_INVALIDARG;

  if (!cancelled_) active_ = true;
  std::lock_guard guard(threadsLock_);
  configThread_ = platform::Thread::Start([this] { FetchManifest(); });
  WriteLog("Download_BeginDownload : Download link id(%d) thread(%d).\n", manifestItem_.id,
           configThread_ ? configThread_->Id() : 0);
  return S_OK;
}

std::size_t DownloaderCurl::WriteManifestCopy(const char* data, std::size_t length) {
  const std::int64_t at = manifestBytes_;
  if (at + static_cast<std::int64_t>(length) > static_cast<std::int64_t>(kXmlMaxTextBytes)) {
    // Longer than any manifest may be: stop the fetch; the copy is refused as a document.
    manifestBytes_ = at + static_cast<std::int64_t>(length);
    return 0;
  }
  const std::size_t written = manifestCopy_.WriteAt(data, length, at);
  manifestBytes_ = at + static_cast<std::int64_t>(written);
  return written;
}

// Up to three attempts. An attempt fails when the fetch fails, or when the manifest it got
// cannot be used (not XML, no mirror passes probing, ...); only the last failure ends the
// download, with the error of its own case.
void DownloaderCurl::FetchManifest() {
  DownloadItem* item = &manifestItem_;
  bool fetchFailed = true;
  for (int attempt = 1; attempt <= kManifestAttempts && !cancelled_; ++attempt) {
    // Every attempt gets a fresh request and an emptied copy.
    manifestCopy_.Truncate();
    manifestBytes_ = 0;
    item->file = manifestCopy_.Descriptor();
    item->status = E_Status_Runing;
    if (attempt > 1) active_ = !cancelled_;
    CURLcode result = CURLE_FAILED_INIT;
    if (CURL* curl = curl_easy_init()) {
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ConfigWriteCallback);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, item);
      ApplyTransferOptions(curl, manifestUrl_, timings_, "Lavf/55.13.102");
      if (ApplyProxy(Proxy(), curl)) {
        item->curl = curl;
        result = curl_easy_perform(curl);
      } else {
        result = CURLE_COULDNT_RESOLVE_PROXY;
      }
      curl_easy_cleanup(curl);
      item->curl = nullptr;
    }
    item->endTime = platform::GetTickCount();
    item->curlResult = result;
    item->status = result == CURLE_OK ? E_Status_Succeed : E_Status_Fail;
    const bool tooLong = manifestBytes_ > static_cast<std::int64_t>(kXmlMaxTextBytes);
    fetchFailed = result != CURLE_OK && !tooLong;
    if (!fetchFailed) {
      const int loaded =
          attempt == kManifestAttempts ? OnConfigDownloaded(item) : LoadFetchedManifest();
      if (loaded >= 0) {
        WriteLog("Download_Thread_Download_Cfg : succeed.\n");
        return;
      }
    }
    WriteLog("Download_Thread_Download_Cfg : failed.\n");
  }
  if (cancelled_) return;
  if (fetchFailed) errorCode_ = DownloadErrorCode::ConfigDownloadError;
  WriteLog("Download_Thread_Download_Cfg : error.\n");
  FailDownload(0, 0);  // sends nothing when the last attempt's own failure already did
}

int DownloaderCurl::OnConfigDownloaded(DownloadItem* item) {
  if (item == nullptr || item->file < 0) return E_POINTER;
  const int result = LoadFetchedManifest();
  if (result < 0) FailDownload(0, 0);
  return result;
}

int DownloaderCurl::LoadFetchedManifest() {
  // Read back through the descriptor it was written by, never by its name.
  std::string text;
  const bool read = manifestCopy_.ReadAll(text, kXmlMaxTextBytes);
  ResetState(ResetScope::Nested);
  std::shared_ptr<IXMLParse> document;
  CreateXMLParse(document);
  const bool parsed = read && document->Parse(text.c_str(), static_cast<int>(text.size()));
  return ParseConfig(parsed ? document : nullptr, manifestTargetPath_);
}
