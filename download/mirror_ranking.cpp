// Mirror ranking after probing (RankMirrors) and the server choice by speed while the ranges
// run (FindFastestItem, GetBestURL).
#include "download/mirror_ranking.h"

#include <algorithm>
#include <cstring>

#include "download/auto_mutex.h"
#include "download/downloader_curl.h"
#include "download/mirror_probe.h"
#include "foundation/log.h"

bool CompareUrlPingTime(const UrlCfg& first, const UrlCfg& second) {
  // The time is the echo's unsigned round trip held in a signed field: compared as unsigned,
  // a time with its top bit set (shown negative; never a real round trip) ranks after every
  // real one instead of before them.
  return static_cast<std::uint32_t>(first.pingTime) < static_cast<std::uint32_t>(second.pingTime);
}

MirrorRanking RankMirrors(std::vector<UrlCfg> candidates, const UrlCfg* backup) {
  std::stable_sort(candidates.begin(), candidates.end(), CompareUrlPingTime);
  MirrorRanking ranking;
  std::vector<UrlCfg>& used = ranking.used;
  for (const UrlCfg& candidate : candidates) {
    if (candidate.networkNotFull) used.push_back(candidate);
  }
  if (used.empty()) {
    WriteLog("Download_CheckDownload: Warring, m_vecUrlCfg.size() <= 0.\n");
    WriteLog("Download_CheckDownload: Using Ama now.\n");
    if (backup != nullptr) {
      used.push_back(*backup);
      ranking.backupAlone = true;
    } else {
      WriteLog("Download_CheckDownload: ERROR : con't find Ama now.\n");
    }
  } else if (used.size() <= kFewMirrors) {
    WriteLog("Download_CheckDownload: Warring, m_vecUrlCfg.size() <= 2.\n");
    if (backup != nullptr) {
      used.push_back(*backup);
      WriteLog("Download_CheckDownload: Add Ama now.\n");
    } else {
      WriteLog("Download_CheckDownload: Add Ama fail.\n");
    }
  }
  if (used.size() > kMaxUsedMirrors) used.resize(kMaxUsedMirrors);
  return ranking;
}

const DownloadItem* FindFastestItem(const std::map<std::int32_t, DownloadItem>& items,
                                    const char* excluded) {
  const DownloadItem* best = nullptr;
  for (const auto& [id, item] : items) {
    const int status = item.status;
    if (status != E_Status_Runing && status != E_Status_StopByDispatch &&
        status != E_Status_Succeed) {
      continue;
    }
    if (item.url == nullptr || (excluded != nullptr && std::strcmp(item.url, excluded) == 0)) {
      continue;
    }
    if (item.speed > 0 && (best == nullptr || item.speed > best->speed)) best = &item;
  }
  return best;
}

const char* DownloaderCurl::GetBestURL(const char* excluded) {
  AutoMutex lock(fileLock_);
  const DownloadItem* best = FindFastestItem(items_, excluded);
  if (best == nullptr) return nullptr;
  if (IsCdnUrl(best->url)) backupUsed_ = true;
  return best->url;
}
