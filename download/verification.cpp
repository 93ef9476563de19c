// Verification: the whole file's MD5 first, then one per 1 MiB block; every bad block is
// fetched again as a repair item, for at most a few passes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "download/auto_mutex.h"
#include "download/downloader_curl.h"
#include "foundation/log.h"
#include "foundation/md5.h"
#include "platform/clock.h"
#include "platform/win_error.h"

namespace {

constexpr int kMaxRepairPasses = 3;

// Digests of every block of the open file, read with several threads at once; empty when a
// read fails. The file's own position is not used.
std::vector<std::string> BlockDigestsInParallel(std::FILE* file, std::size_t blocks) {
  std::vector<std::string> digests(blocks);
  const int fd = fileno(file);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const unsigned workers = std::max(1u, std::min(8u, std::min(std::thread::hardware_concurrency(),
                                                              static_cast<unsigned>(blocks))));
  auto work = [&] {
    auto buffer = std::make_unique<unsigned char[]>(kBlockSize);
    MD5 md5;
    for (std::size_t i = next++; i < blocks && !failed; i = next++) {
      const ssize_t got = pread(fd, buffer.get(), kBlockSize, static_cast<off_t>(i) * kBlockSize);
      if (got <= 0) {
        failed = true;
        break;
      }
      md5.DigestHex(buffer.get(), static_cast<std::size_t>(got), digests[i]);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
  work();
  for (auto& thread : pool) thread.join();
  if (failed) digests.clear();
  return digests;
}

}  // namespace

int DownloaderCurl::CheckHash(Repairs repairs, int* started) {
  AutoMutex lock(fileLock_);
  if (started) *started = 0;
  if (file_ != nullptr) std::fflush(file_);
  std::FILE* file = std::fopen(config_.targetPath, "rb");
  if (file == nullptr) return E_FAIL;
  // When every block matches, the file is proved whatever the whole-file digest says; the
  // blocks are digested in parallel, which is much faster than one pass over the whole file.
  struct stat info {};
  std::vector<std::string> blocks;
  if (fstat(fileno(file), &info) == 0) {
    const auto count = static_cast<std::size_t>((info.st_size + kBlockSize - 1) / kBlockSize);
    if (count == config_.blockHashes.size() && count > 0) {
      blocks = BlockDigestsInParallel(file, count);
      if (blocks == config_.blockHashes) {
        std::fclose(file);
        return 1;
      }
    }
  }
  char digest[64];
  if (!GetFileMd5(file, digest, sizeof digest)) {
    std::fclose(file);
    return E_FAIL;
  }
  if (config_.fileHash == digest) {
    std::fclose(file);
    return 1;
  }
  bool listed = !blocks.empty();
  if (!listed) listed = GetFileBlockMd5List(file, kBlockSize, blocks);
  std::fclose(file);
  if (!listed) return E_FAIL;
  if (blocks.size() != config_.blockHashes.size()) {
    WriteLog("Download_CheckHash : block count(%d), expected(%d).\n",
             static_cast<int>(blocks.size()), static_cast<int>(config_.blockHashes.size()));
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
    const std::int64_t last = i + 1 == blocks.size() ? totalSize_ - 1 : first + kBlockSize - 1;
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
