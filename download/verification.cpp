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

// Reads the file through the descriptor the ranges wrote into, never by its name.
int DownloaderCurl::CheckHash(Repairs repairs, int* started) {
  AutoMutex lock(fileLock_);
  if (started) *started = 0;
  const int fd = target_.Descriptor();
  const std::int64_t size = target_.Size();
  if (size < 0) return E_FAIL;
  // When every block matches, the file is proved whatever the whole-file digest says; the
  // blocks are digested in parallel, which is much faster than one pass over the whole file.
  const auto count = static_cast<std::size_t>((size + kBlockSize - 1) / kBlockSize);
  std::vector<std::string> blocks;
  bool listed = false;
  if (count == config_.blockHashes.size() && count > 0) {
    listed = BlockDigests(fd, size, kBlockSize, blocks);
    if (listed && blocks == config_.blockHashes) return 1;
  }
  std::string digest;
  if (!FileDigest(fd, digest)) return E_FAIL;
  if (config_.fileHash == digest) return 1;
  if (!listed && !BlockDigests(fd, size, kBlockSize, blocks)) return E_FAIL;
  if (blocks.size() != config_.blockHashes.size()) {
    WriteLog("Download_CheckHash : block count(%d), expected(%d).\n",
             static_cast<int>(blocks.size()), static_cast<int>(config_.blockHashes.size()));
    return 0;
  }
  std::vector<std::size_t> bad;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i] != config_.blockHashes[i]) bad.push_back(i);
  }
  if (bad.empty()) return 1;
  if (repairs == Repairs::None) return 0;
  if (repairPasses_ >= kMaxRepairPasses) {
    WriteLog("Download_CheckHash : %d bad blocks after %d repair passes.\n",
             static_cast<int>(bad.size()), repairPasses_);
    errorCode_ = DownloadErrorCode::CheckHashError;
    return 0;
  }
  ++repairPasses_;
  for (std::size_t i : bad) {
    const std::int64_t first = static_cast<std::int64_t>(i) * kBlockSize;
    const std::int64_t last = i + 1 == blocks.size() ? totalSize_ - 1 : first + kBlockSize - 1;
    if (RepairData(first, last) == S_OK && started) ++*started;
    repairing_ = true;
  }
  if (started && *started == 0) errorCode_ = DownloadErrorCode::RepairFailError;
  return 0;
}

int DownloaderCurl::RepairData(std::int64_t first, std::int64_t last) {
  AutoMutex lock(fileLock_);
  const char* server = GetBestURL(nullptr);
  if (server == nullptr) {
    if (backup_.valid) {
      server = backup_.url;
      backupUsed_ = true;
      switches_.push_back({std::string(), kBackupSwitchRepair});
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
