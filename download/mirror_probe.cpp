// Probing: every manifest URL is tested (echo, HEAD length, fullness) and the usable mirrors
// are ranked by round-trip time; one CDN URL is kept as the backup.
#include "download/mirror_probe.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "download/auto_mutex.h"
#include "download/curl_setup.h"
#include "download/downloader_curl.h"
#include "download/icmp_ping.h"
#include "foundation/log.h"
#include "platform/win_error.h"

namespace {

std::size_t DiscardWriteCallback(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

std::size_t StringWriteCallback(char* data, std::size_t size, std::size_t count, void* out) {
  auto* text = static_cast<std::string*>(out);
  const std::size_t length = size * count;
  const std::size_t room = kReplyCap - std::min(kReplyCap, text->size());
  text->append(data, std::min(room, length));
  return length;  // the rest is read and dropped
}

// Ends a probe request once its download is stopped.
int ProbeProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancelled = static_cast<const std::atomic<bool>*>(user);
  return cancelled != nullptr && cancelled->load() ? 1 : 0;
}

void AbortWhenCancelled(CURL* curl, const std::atomic<bool>* cancelled) {
  if (cancelled == nullptr) return;
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProbeProgressCallback);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancelled);
}

bool AskFlag(const std::string& host, const char* scheme, const std::atomic<bool>* cancelled) {
  const std::string reply = HttpGetString(scheme + host + "/flag.php", cancelled);
  WriteLog("Download : GetNetworkNotFull IP(%s), Result(%s).\n", host.c_str(), reply.c_str());
  return reply.size() > 1 && reply[0] == '1';
}

}  // namespace

bool IsCdnUrl(const char* text) {
  if (text == nullptr) return false;
  for (const std::string& marker : GetCdnSettings().markers) {
    if (!marker.empty() && std::strstr(text, marker.c_str()) != nullptr) return true;
  }
  return false;
}

std::string HttpGetString(const std::string& url, const std::atomic<bool>* cancelled) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return "error";
  const DownloadTimings timings = GetDownloadTimings();
  std::string text;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  ApplyCommonOptions(curl, timings, Redirects::DontFollow);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timings.fullnessTimeoutS);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, StringWriteCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
  AbortWhenCancelled(curl, cancelled);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result == CURLE_OK ? text : "error";
}

bool GetNetworkNotFull(const std::string& url, const std::atomic<bool>* cancelled) {
  if (IsCdnUrl(url.c_str())) return true;
  const std::string host = GetHostFromUrl(url);
  if (host.empty()) return false;
  if (AskFlag(host, "https://", cancelled)) return true;
  if (cancelled != nullptr && *cancelled) return false;
  return AskFlag(host, "http://", cancelled);
}

bool CompareUrlPingTime(const UrlCfg& first, const UrlCfg& second) {
  return static_cast<std::uint32_t>(first.pingTime) < static_cast<std::uint32_t>(second.pingTime);
}

std::int64_t DownloaderCurl::GetDownloadFileLenth(const UrlCfg& entry) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return -1;
  curl_easy_setopt(curl, CURLOPT_URL, entry.url);
  curl_easy_setopt(curl, CURLOPT_HEADER, 1L);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardWriteCallback);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Lavf/55.13.102");
  ApplyCommonOptions(curl, timings_, Redirects::Follow);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timings_.headTimeoutS);
  ApplyProxy(Proxy(), curl);
  AbortWhenCancelled(curl, &cancelled_);
  const CURLcode result = curl_easy_perform(curl);
  curl_off_t length = -1;
  if (result != CURLE_OK ||
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    length = -1;
  }
  curl_easy_cleanup(curl);
  WriteLog("Download_GetDownloadFileLenth : result(%d), url_err(%d).\n", static_cast<int>(length),
           static_cast<int>(result));
  return static_cast<std::int64_t>(length);
}

int DownloaderCurl::CheckDownload(DownloadConfig& config) {
  {
    AutoMutex lock(fileLock_);
    usedUrls_.clear();
    allUrls_.clear();
  }
  backupUsed_ = false;
  std::vector<UrlCfg> all, candidates;
  UrlCfg backup;
  bool haveBackup = false;
  const CdnSettings cdn = GetCdnSettings();
  const std::int64_t size = config.fileSize;

  for (int i = 0; i < kMaxManifestUrls && !cancelled_; ++i) {
    UrlCfg& entry = config.urls[i];
    if (!entry.valid) {
      all.push_back(entry);
      continue;
    }
    if (IsCdnUrl(entry.url) && !haveBackup) {
      const std::int64_t length = GetDownloadFileLenth(entry);
      entry.valid = length == size;
      entry.expectedSize = size;
      entry.webSize = length;
      entry.host = cdn.domain;
      if (entry.valid) {
        backup = entry;
        haveBackup = true;
      }
      all.push_back(entry);
      continue;
    }
    const bool answered = CheckPing(entry.url, entry.pingTime);
    WriteLog("Download_CheckPing: ID(%d), Invalid(%s), time(%d).\n", i, answered ? "true" : "false",
             entry.pingTime);
    entry.pingOk = answered;
    entry.host = GetHostFromUrl(entry.url);
    if (!answered) {
      entry.valid = false;
      all.push_back(entry);
      continue;
    }
    const std::int64_t length = GetDownloadFileLenth(entry);
    entry.valid = length == size;
    entry.expectedSize = size;
    entry.webSize = length;
    if (entry.valid && !IsCdnUrl(entry.url)) {
      entry.networkNotFull = GetNetworkNotFull(entry.url, &cancelled_);
      candidates.push_back(entry);
    }
    all.push_back(entry);
    WriteLog("Download_CheckDownload: ID(%d), FileSizeConsistent(%s) NetworkNotFull(%s).\n", i,
             entry.valid ? "true" : "false", entry.networkNotFull ? "true" : "false");
  }

  std::stable_sort(candidates.begin(), candidates.end(), CompareUrlPingTime);
  std::vector<UrlCfg> used;
  for (const UrlCfg& candidate : candidates) {
    if (candidate.networkNotFull) used.push_back(candidate);
  }
  if (used.empty()) {
    WriteLog("Download_CheckDownload: Warring, m_vecUrlCfg.size() <= 0.\n");
    WriteLog("Download_CheckDownload: Using Ama now.\n");
    if (haveBackup) {
      used.push_back(backup);
      config.threadsPerUrl = 5;
      config_.threadsPerUrl = 5;
    } else {
      WriteLog("Download_CheckDownload: ERROR : con't find Ama now.\n");
    }
  } else if (used.size() <= 2) {
    WriteLog("Download_CheckDownload: Warring, m_vecUrlCfg.size() <= 2.\n");
    if (haveBackup) {
      used.push_back(backup);
      WriteLog("Download_CheckDownload: Add Ama now.\n");
    } else {
      WriteLog("Download_CheckDownload: Add Ama fail.\n");
    }
  }
  if (used.size() > 5) used.resize(5);

  AutoMutex lock(fileLock_);
  allUrls_ = std::move(all);
  usedUrls_ = std::move(used);
  if (haveBackup) backup_ = backup;
  return usedUrls_.empty() ? E_FAIL : S_OK;
}
