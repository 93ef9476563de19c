// The download's outcome as the statistics report it, read from a stopped downloader.
#pragma once

#include "download/downloader.h"
#include "stats/stats_records.h"

// Reads the downloader's accessors (call it after the downloader stopped): both mirror lists
// with their kilobytes and backup-switch reasons, the error, the links and the reason flags.
// The install worker calls it on its own thread; it does not block.
DownloadResultInfo MakeDownloadResultInfo(IDownloader& downloader);

// The same from the accessors' values, for callers and tests that have them at hand.
DownloadResultInfo MakeDownloadResultInfo(const std::vector<UrlCfg>& all, const std::vector<UrlCfg>& used,
                                          const std::vector<MirrorKB>& kilobytes,
                                          const std::vector<BackupSwitch>& switches);
