// Verification: the whole file's MD5 first, then one per 1 MiB block; every bad block is
// fetched again as a repair item, for at most a few passes.
#include "download/auto_mutex.h"
#include "download/downloader_curl.h"
#include "download/file_digests.h"
#include "foundation/log.h"
#include "platform/win_error.h"

namespace {

constexpr int kMaxRepairPasses = 3;

}  // namespace

// Reads the file through the descriptor the ranges wrote into, never by its name. The block
// digests come first, in parallel; blocks proved by an earlier pass are not read again (since
// then only repair items wrote, each into its own bad block). The whole-file digest decides
// where the blocks cannot: no block digests to match, or bad blocks that no repair will mend.
int DownloaderCurl::CheckHash(Repairs repairs, int* started) {
  AutoMutex lock(fileLock_);
  if (started) *started = 0;
  const int fd = target_.Descriptor();
  const std::int64_t size = target_.Size();
  if (size < 0) return E_FAIL;
  const auto count = static_cast<std::size_t>((size + kBlockSize - 1) / kBlockSize);
  const bool blocksMatch = count == config_.blockHashes.size() && count > 0;
  std::vector<std::size_t> bad;
  bool repairTried = false;
  if (blocksMatch) {
    if (provedBlocks_.size() != count) provedBlocks_.assign(count, 0);
    std::vector<std::string> digests;
    if (!BlockDigests(fd, size, kBlockSize, digests, provedBlocks_)) return E_FAIL;
    for (std::size_t i = 0; i < count; ++i) {
      if (provedBlocks_[i]) continue;
      if (digests[i] == config_.blockHashes[i]) {
        provedBlocks_[i] = 1;
      } else {
        bad.push_back(i);
      }
    }
    if (bad.empty()) return 1;
    if (repairs == Repairs::Start && repairPasses_ < kMaxRepairPasses) {
      ++repairPasses_;
      repairTried = true;
      int begun = 0;
      for (std::size_t i : bad) {
        const std::int64_t first = static_cast<std::int64_t>(i) * kBlockSize;
        const std::int64_t last = i + 1 == count ? totalSize_ - 1 : first + kBlockSize - 1;
        if (RepairData(first, last) == S_OK) ++begun;
        repairing_ = true;
      }
      if (started) *started = begun;
      if (begun > 0) return 0;
    }
  }
  std::string digest;
  if (!FileDigest(fd, digest)) return E_FAIL;
  if (config_.fileHash == digest) return 1;
  if (!blocksMatch) {
    WriteLog("Download_CheckHash : block count(%d), expected(%d).\n", static_cast<int>(count),
             static_cast<int>(config_.blockHashes.size()));
  } else if (repairTried) {
    errorCode_ = DownloadErrorCode::RepairFailError;  // no server for any bad block
  } else if (repairs == Repairs::Start) {
    WriteLog("Download_CheckHash : %d bad blocks after %d repair passes.\n",
             static_cast<int>(bad.size()), repairPasses_);
    errorCode_ = DownloadErrorCode::CheckHashError;
  }
  return 0;
}

int DownloaderCurl::RepairData(std::int64_t first, std::int64_t last) {
  AutoMutex lock(fileLock_);
  const char* server = GetBestURL(nullptr);
  if (server == nullptr) {
    if (backup_.valid) {
      server = backup_.url;
      RecordBackupSwitch(nullptr, kBackupSwitchRepair);  // a repair is recorded without a host
    } else {
      WriteLog("Download_RepairData : GetBestURL error, start(%d), end(%d).\n",
               static_cast<int>(first), static_cast<int>(last));
      repairLink_.clear();
      return E_INVALIDARG;
    }
  }
  repairLink_ = server;
  DownloadItem seed;
  DownloadItem* item = InsertItem(NewItemFrom(seed, server, first, last));
  WriteLog("Download_RepairData : GetBestURL Info, start(%d), end(%d), ID(%d).\n",
           static_cast<int>(first), static_cast<int>(last), item->id);
  return BeginDownloadItem(item);
}
