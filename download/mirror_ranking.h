// Mirror ranking: which probed mirrors a download uses and in which order, when the backup
// joins them, and, while the ranges run, which mirror takes over a range (the fastest one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "download/downloader.h"

// A download uses at most this many mirrors, the backup included.
inline constexpr std::size_t kMaxUsedMirrors = 5;
// With this many ranked mirrors or fewer, the backup is used as well, last.
inline constexpr std::size_t kFewMirrors = 2;
// Ranges per URL when the backup alone carries the download (instead of the usual 2).
inline constexpr std::int32_t kBackupAloneThreadsPerUrl = 5;

// Ascending round trip, compared as unsigned (see the definition).
bool CompareUrlPingTime(const UrlCfg& first, const UrlCfg& second);

struct MirrorRanking {
  std::vector<UrlCfg> used;  // in rank order; empty when nothing can serve
  bool backupAlone = false;  // only the backup: it gets kBackupAloneThreadsPerUrl ranges
};

// Ranks the mirrors that passed their probe (in manifest order): by round trip, manifest
// order among equal times, the full ones left out; adds `backup` (when given) to few or no
// mirrors, and keeps at most kMaxUsedMirrors. Logs what it adds.
MirrorRanking RankMirrors(std::vector<UrlCfg> candidates, const UrlCfg* backup);

// The range that delivers fastest now, among those running, handed over or finished whose URL
// is not `excluded` (as text): only speeds above 0 count, the lowest id wins among equals.
// Null when no such range has a speed yet.
const DownloadItem* FindFastestItem(const std::map<std::int32_t, DownloadItem>& items,
                                    const char* excluded);
