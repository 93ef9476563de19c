// Probing: every manifest URL is tested (echo, HEAD length, fullness), the usable mirrors are
// ranked (mirror_ranking.cpp), and one CDN URL is kept as the backup. The mirrors are probed at
// the same time, so one that never answers costs its time-outs once, not on top of the others.
#include "download/mirror_probe.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "download/auto_mutex.h"
#include "download/curl_setup.h"
#include "download/downloader_curl.h"
#include "download/icmp_ping.h"
#include "download/mirror_ranking.h"
#include "foundation/log.h"
#include "platform/thread.h"
#include "platform/win_error.h"

namespace {

// Claims every byte as taken, because libcurl treats any other count as a write error. Without a
// write callback the header text asked for by HeadLength would go to standard output.
std::size_t DiscardWriteCallback(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

std::size_t StringWriteCallback(char* data, std::size_t size, std::size_t count, void* out) {
  auto* text = static_cast<std::string*>(out);
  const std::size_t length = size * count;
  // With 250 bytes kept and 100 arriving, room is 256 - 250 = 6, so 6 are appended while 100 are
  // reported as taken. The inner min keeps the subtraction from wrapping below zero.
  const std::size_t room = kReplyCap - std::min(kReplyCap, text->size());
  text->append(data, std::min(room, length));
  return length;  // the rest is read and dropped
}

// Ends a probe request once its download is stopped.
int ProbeProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return makes curl_easy_perform end with an error, so the callers see a cancelled
  // request as a failed one.
  const auto* cancelled = static_cast<const std::atomic<bool>*>(user);
  return cancelled != nullptr && cancelled->load() ? 1 : 0;
}

// The flag is read during the transfer, so it must outlive the curl_easy_perform call. libcurl
// calls the progress function only when CURLOPT_NOPROGRESS is 0.
void AbortWhenCancelled(CURL* curl, const std::atomic<bool>* cancelled) {
  if (cancelled == nullptr) return;
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProbeProgressCallback);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancelled);
}

bool AskFlag(const std::string& host, const char* scheme, const std::atomic<bool>* cancelled,
             ProbeLines* lines) {
  const std::string reply = HttpGetString(scheme + host + "/flag.php", cancelled);
  AddProbeLine(lines, "Download : GetNetworkNotFull IP(%s), Result(%s).\n",
               LogSafe(host).c_str(), LogSafe(reply).c_str());
  // A reply of "1" alone is refused, while "1" followed by a newline passes. The "error" text of a
  // failed request fails on its first character.
  return reply.size() > 1 && reply[0] == '1';
}

}  // namespace

// Formats into a fixed buffer first, so a line longer than kLogMessageCapacity - 1 characters is
// cut. The finished text is then logged through "%s", so percent signs in a host or reply are not
// read as format directives.
void AddProbeLine(ProbeLines* lines, const char* format, ...) {
  char text[kLogMessageCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (lines == nullptr) {
    WriteLog("%s", text);
  } else {
    lines->emplace_back(text);
  }
}

void WriteProbeLines(const ProbeLines& lines) {
  for (const std::string& line : lines) WriteLog("%s", line.c_str());
}

bool IsCdnUrl(const char* text) {
  if (text == nullptr) return false;
  for (const std::string& marker : GetCdnSettings().markers) {
    // An empty marker must be skipped: strstr finds an empty string in every text, which would
    // turn each mirror into a CDN URL.
    if (!marker.empty() && std::strstr(text, marker.c_str()) != nullptr) return true;
  }
  return false;
}

std::string GetHostFromUrl(const std::string& url) {
  std::size_t scheme = url.find("https://");
  std::size_t schemeLength = 8;
  if (scheme == std::string::npos) {
    scheme = url.find("http://");
    schemeLength = 7;
  }
  const std::size_t download = url.find("/download/");
  if (scheme == std::string::npos || download == std::string::npos || download < scheme) {
    return {};
  }
  const std::size_t begin = scheme + schemeLength;
  if (download < begin) return {};
  return url.substr(begin, download - begin);
}

// Text received before a failure is dropped in favour of "error", so callers never judge half a
// reply. Redirects are not followed, and fullnessTimeoutS bounds the whole request, not just the
// connection.
std::string HttpGetString(const std::string& url, const std::atomic<bool>* cancelled) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return "error";
  const DownloadTimings timings = GetDownloadTimings();
  std::string text;
  ApplyCommonOptions(curl, url.c_str(), timings, Redirects::DontFollow);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timings.fullnessTimeoutS);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, StringWriteCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
  AbortWhenCancelled(curl, cancelled);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result == CURLE_OK ? text : "error";
}

bool GetNetworkNotFull(const std::string& url, const std::atomic<bool>* cancelled,
                       ProbeLines* lines) {
  if (IsCdnUrl(url.c_str())) return true;
  const std::string host = GetHostFromUrl(url);
  if (host.empty()) return false;
  if (AskFlag(host, "https://", cancelled, lines)) return true;
  // A cancelled https request also looks like a refusal, so the flag is checked again here to
  // avoid starting the http one.
  if (cancelled != nullptr && *cancelled) return false;
  return AskFlag(host, "http://", cancelled, lines);
}

std::int64_t DownloaderCurl::GetDownloadFileLenth(const UrlCfg& entry) {
  return HeadLength(entry, nullptr);
}

// Sends a HEAD request through the configured proxy and returns the Content-Length, or -1 when the
// request fails or the server names no length. Callers compare the result with the manifest's
// size, which is above 0, so -1 can never match.
std::int64_t DownloaderCurl::HeadLength(const UrlCfg& entry, ProbeLines* lines) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return -1;
  curl_easy_setopt(curl, CURLOPT_HEADER, 1L);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardWriteCallback);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Lavf/55.13.102");
  ApplyCommonOptions(curl, entry.url, timings_, Redirects::Follow);
  // Makes an HTTP error status fail the request; otherwise the length of an error page could be
  // taken for the file's. Options set after ApplyCommonOptions win over the same ones set inside
  // it.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timings_.headTimeoutS);
  AbortWhenCancelled(curl, &cancelled_);
  const CURLcode result =
      ApplyProxy(Proxy(), curl) ? curl_easy_perform(curl) : CURLE_COULDNT_RESOLVE_PROXY;
  curl_off_t length = -1;
  if (result != CURLE_OK ||
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    length = -1;
  }
  curl_easy_cleanup(curl);
  AddProbeLine(lines, "Download_GetDownloadFileLenth : result(%d), url_err(%d).\n",
               static_cast<int>(length), static_cast<int>(result));
  return static_cast<std::int64_t>(length);
}

// Runs the tests from cheap to costly: a mirror that does not answer the ping is marked invalid
// without a HEAD request, and only one with the exact file size is asked about fullness. A full
// mirror still becomes a candidate; CheckDownload drops it later by networkNotFull. A CDN entry is
// measured but never becomes a candidate.
void DownloaderCurl::ProbeMirror(int index, UrlCfg& entry, std::int64_t size, ProbeLines& lines,
                                 bool& candidate) {
  const bool answered = CheckPing(entry.url, entry.pingTime);
  AddProbeLine(&lines, "Download_CheckPing: ID(%d), Invalid(%s), time(%d).\n", index,
               answered ? "true" : "false", entry.pingTime);
  entry.pingOk = answered;
  entry.host = GetHostFromUrl(entry.url);
  if (!answered) {
    entry.valid = false;
    return;
  }
  const std::int64_t length = HeadLength(entry, &lines);
  entry.valid = length == size;
  entry.expectedSize = size;
  entry.webSize = length;
  if (entry.valid && !IsCdnUrl(entry.url)) {
    entry.networkNotFull = GetNetworkNotFull(entry.url, &cancelled_, &lines);
    candidate = true;
  }
  AddProbeLine(&lines, "Download_CheckDownload: ID(%d), FileSizeConsistent(%s) NetworkNotFull(%s).\n",
               index, entry.valid ? "true" : "false", entry.networkNotFull ? "true" : "false");
}

int DownloaderCurl::CheckDownload(DownloadConfig& config) {
  {
    AutoMutex lock(fileLock_);
    usedUrls_.clear();
    allUrls_.clear();
  }
  backupUsed_ = false;
  const CdnSettings cdn = GetCdnSettings();
  const std::int64_t size = config.fileSize;

  // Each entry is probed on its own thread and writes only its own entry and records; the CDN
  // URLs go one after the other on one thread, since which of them is the backup depends on
  // those before it. The log lines are held back and written in manifest order.
  std::array<ProbeLines, kMaxManifestUrls> lines;
  std::array<bool, kMaxManifestUrls> candidate{};
  int backupIndex = -1;
  std::vector<int> cdnEntries;
  std::vector<std::shared_ptr<platform::Thread>> probes;
  // Without a thread to be had, the probe runs on this one.
  const auto probe = [&probes](std::function<void()> body) {
    if (auto thread = platform::Thread::Start(body)) {
      probes.push_back(std::move(thread));
    } else {
      body();
    }
  };
  for (int i = 0; i < kMaxManifestUrls; ++i) {
    if (!config.urls[i].valid) continue;
    if (IsCdnUrl(config.urls[i].url)) {
      cdnEntries.push_back(i);
    } else {
      probe([&, i] { ProbeMirror(i, config.urls[i], size, lines[i], candidate[i]); });
    }
  }
  probe([&] {
    for (const int i : cdnEntries) {
      if (cancelled_) break;
      UrlCfg& entry = config.urls[i];
      if (backupIndex >= 0) {
        ProbeMirror(i, entry, size, lines[i], candidate[i]);  // probed, never chosen
        continue;
      }
      const std::int64_t length = HeadLength(entry, &lines[i]);
      entry.valid = length == size;
      entry.expectedSize = size;
      entry.webSize = length;
      entry.host = cdn.domain;
      if (entry.valid) backupIndex = i;
    }
  });
  for (auto& thread : probes) thread->Join();

  std::vector<UrlCfg> all, candidates;
  for (int i = 0; i < kMaxManifestUrls; ++i) {
    WriteProbeLines(lines[i]);
    all.push_back(config.urls[i]);
    if (candidate[i]) candidates.push_back(config.urls[i]);
  }
  const bool haveBackup = backupIndex >= 0;
  const UrlCfg backup = haveBackup ? config.urls[backupIndex] : UrlCfg{};

  MirrorRanking ranking = RankMirrors(std::move(candidates), haveBackup ? &backup : nullptr);
  if (ranking.backupAlone) config.threadsPerUrl = kBackupAloneThreadsPerUrl;

  AutoMutex lock(fileLock_);
  allUrls_ = std::move(all);
  usedUrls_ = std::move(ranking.used);
  if (haveBackup) backup_ = backup;
  return usedUrls_.empty() ? E_FAIL : S_OK;
}
