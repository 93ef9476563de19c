// The download manifest: read from memory, a file or a URL into a DownloadConfig, checked
// field by field, then handed to BeginDownload; or the download is skipped when the target
// already holds the right file.
#include <curl/curl.h>

#include <cstring>
#include <filesystem>

#include "download/auto_mutex.h"
#include "download/curl_setup.h"
#include "download/downloader_curl.h"
#include "download/manifest.h"
#include "foundation/log.h"
#include "foundation/md5.h"
#include "foundation/xml_parse.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/utf.h"
#include "platform/win_error.h"

namespace {

constexpr int kManifestAttempts = 3;

// Writes the manifest copy while item, file and owner are set; 0 bytes otherwise, which
// makes libcurl stop.
std::size_t ConfigWriteCallback(char* data, std::size_t size, std::size_t count, void* user) {
  auto* item = static_cast<DownloadItem*>(user);
  if (item == nullptr || item->file == nullptr || item->owner == nullptr) return 0;
  return std::fwrite(data, size, count, item->file) * size;
}

bool TargetAlreadyPresent(const DownloadConfig& config) {
  std::FILE* file = std::fopen(config.targetPath, "rb");
  if (file == nullptr) return false;
  char digest[64];
  const bool read = GetFileMd5(file, digest, sizeof digest) == 1;
  std::fclose(file);
  return read && config.fileHash == digest;
}

}  // namespace

int DownloaderCurl::DownloadFromConfigBuffer(const char* text, int length, std::string targetPath) {
  JoinConfigThread();  // an earlier manifest worker must not see this download's state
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
  ResetState();
  std::shared_ptr<IXMLParse> document;
  CreateXMLParse(document);
  const int result = LoadConfigDocument(document->LoadFile(manifestPath) ? document : nullptr,
                                        std::move(targetPath));
  if (result < 0) FailDownload(0, 0);
  return result;
}

int DownloaderCurl::LoadConfigDocument(std::shared_ptr<IXMLParse> document,
                                       std::string targetPath) {
  if (!document) {
    errorCode_ = DownloadErrorCode::ConfigLoadError;
    return E_INVALIDARG;
  }
  return ParseConfig(std::move(document), std::move(targetPath));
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
  if (TargetAlreadyPresent(config)) {
    state_ = kDownloadFinished;
    SendFinal(kNotifyFinished, 0, 1);
    active_ = false;
    errorCode_ = DownloadErrorCode::NoNeedDownload;
    return S_OK;
  }
  return BeginDownload(config);
}

int DownloaderCurl::DownloadFromConfigUrl(std::string url, std::string targetPath) {
  JoinConfigThread();
  ResetState();
  std::snprintf(manifestUrl_, sizeof manifestUrl_, "%s", url.c_str());
  std::snprintf(manifestTargetPath_, sizeof manifestTargetPath_, "%s", targetPath.c_str());
  const std::string copyPath = targetPath + ".cfg";
  if (copyPath.size() >= kPathCapacity) return E_INVALIDARG;
  std::snprintf(manifestCopyPath_, sizeof manifestCopyPath_, "%s", copyPath.c_str());
  {
    UrlCfg probe;
    std::snprintf(probe.url, sizeof probe.url, "%s", manifestUrl_);
    DownloadItem item;
    item.url = InternUrl(manifestUrl_);
    item.start = item.position = 0;
    item.end = GetDownloadFileLenth(probe);
    item.startTime = item.lastDataTime = platform::GetTickCount();
    AutoMutex lock(fileLock_);
    item.id = static_cast<std::int32_t>(items_.size());
    item.owner = this;
    manifestItem_ = item;
    items_.emplace(item.id, item);
  }
  // Created here so that a copy that cannot be written is reported to the caller.
  std::FILE* probeFile = std::fopen(manifestCopyPath_, "wb");
  if (probeFile == nullptr) return E_INVALIDARG;
  std::fclose(probeFile);

  if (!cancelled_) active_ = true;
  std::lock_guard guard(threadsLock_);
  configThread_ = platform::Thread::Start([this] {
    DownloadItem* item = &manifestItem_;
    for (int attempt = 1; attempt <= kManifestAttempts && !cancelled_; ++attempt) {
      // Every attempt gets a fresh request and a copy file opened anew.
      item->file = std::fopen(manifestCopyPath_, "wb");
      CURL* curl = item->file ? curl_easy_init() : nullptr;
      CURLcode result = CURLE_FAILED_INIT;
      item->status = E_Status_Runing;
      if (curl != nullptr) {
        curl_easy_setopt(curl, CURLOPT_URL, manifestUrl_);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ConfigWriteCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, item);
        ApplyTransferOptions(curl, timings_, "Lavf/55.13.102");
        ApplyProxy(Proxy(), curl);
        item->curl = curl;
        result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        item->curl = nullptr;
      }
      item->endTime = platform::GetTickCount();
      item->curlResult = result;
      item->status = result == CURLE_OK ? E_Status_Succeed : E_Status_Fail;
      if (result == CURLE_OK) {
        const int loaded = OnConfigDownloaded(item);
        WriteLog(loaded == 0 ? "Download_Thread_Download_Cfg : succeed.\n"
                             : "Download_Thread_Download_Cfg : failed.\n");
        return;
      }
      if (item->file != nullptr) {
        std::fclose(item->file);
        item->file = nullptr;
      }
      WriteLog("Download_Thread_Download_Cfg : failed.\n");
    }
    if (cancelled_) return;
    errorCode_ = DownloadErrorCode::ConfigDownloadError;
    WriteLog("Download_Thread_Download_Cfg : error.\n");
    FailDownload(0, 0);
  });
  WriteLog("Download_BeginDownload : Download link id(%d) thread(%d).\n", manifestItem_.id,
           configThread_ ? configThread_->Id() : 0);
  return S_OK;
}

int DownloaderCurl::OnConfigDownloaded(DownloadItem* item) {
  if (item == nullptr || item->file == nullptr) return E_POINTER;
  std::fclose(item->file);
  item->file = nullptr;
  int result = E_FAIL;
  std::error_code ignored;
  if (std::filesystem::exists(manifestCopyPath_, ignored)) {
    ResetState(ResetScope::Nested);
    std::shared_ptr<IXMLParse> document;
    CreateXMLParse(document);
    result = LoadConfigDocument(
        document->LoadFile(platform::Utf8ToUtf16(manifestCopyPath_)) ? document : nullptr,
        manifestTargetPath_);
  }
  if (result < 0) FailDownload(0, 0);
  return result;
}
