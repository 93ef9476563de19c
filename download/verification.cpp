// Verification: the whole file's MD5 first, then one per 1 MiB block; every bad block is
// fetched again as a repair item, for at most a few passes.
#include <cstdio>
#include <sys/stat.h>

#include "download/auto_mutex.h"
#include "download/downloader_curl.h"
#include "download/file_digest.h"
#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/win_error.h"

namespace {

constexpr int kMaxRepairPasses = 3;

}  // namespace

int DownloaderCurl::CheckHash(Repairs repairs, int* started) {
  AutoMutex lock(fileLock_);
  if (started) *started = 0;
  if (file_ != nullptr) std::fflush(file_);
  std::FILE* file = std::fopen(config_.targetPath, "rb");
  if (file == nullptr) return E_FAIL;
  char digest[64];
  if (!download_md5::GetFileMd5(file, digest, sizeof digest)) {
    std::fclose(file);
    return E_FAIL;
  }
  if (config_.fileHash == digest) {
    std::fclose(file);
    return 1;
  }
  std::vector<std::string> blocks;
  const bool listed = download_md5::GetFileBlockMd5List(file, kBlockSize, blocks);
  std::fclose(file);
  if (!listed) return E_FAIL;
  if (blocks.size() != config_.blockHashes.size()) {
    WriteLog("Download_CheckHash : block count(%d), expected(%d).\n",
             static_cast<int>(blocks.size()), static_cast<int>(config_.blockHashes.size()));
    // The final check after a failure keeps the failure's own code.
    if (repairs == Repairs::Start) errorCode_ = DownloadErrorCode::CheckHashError;
    return 0;
  }
  int result = 1;
  std::vector<std::size_t> bad;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i] != config_.blockHashes[i]) bad.push_back(i);
  }
  if (bad.empty()) return result;
  result = 0;
  if (repairs == Repairs::None) return result;
  if (repairPasses_ >= kMaxRepairPasses) {
    WriteLog("Download_CheckHash : %d bad blocks after %d repair passes.\n",
             static_cast<int>(bad.size()), repairPasses_);
    errorCode_ = DownloadErrorCode::CheckHashError;
    return result;
  }
  ++repairPasses_;
  for (std::size_t i : bad) {
    const std::int64_t first = static_cast<std::int64_t>(i) * kBlockSize;
    const std::int64_t last =
        i + 1 == blocks.size() ? totalSize_ - 1 : first + kBlockSize - 1;
    if (RepairData(first, last) == S_OK && started) ++*started;
    repairing_ = true;
  }
  if (started && *started == 0) errorCode_ = DownloadErrorCode::RepairFailError;
  return result;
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
