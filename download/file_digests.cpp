/*
 * Computes MD5 digests of a file through positional reads, either as one running digest or block
 * by block. The block road shares a counter of wanted blocks among the calling thread and up to
 * seven helpers, each with its own buffer and MD5 object. Since no read moves the descriptor's
 * offset, the threads can share one descriptor.
 */
#include "download/file_digests.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/md5.h"
#include "platform/thread.h"

namespace {

constexpr std::size_t kReadSize = 1 << 20;

// Reads up to `length` bytes at `offset`, retrying interrupted and short reads; -1 on failure.
ssize_t ReadAt(int fd, unsigned char* buffer, std::size_t length, off_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = pread(fd, buffer + done, length - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // End of file is no error: the count returned is then below `length`, and callers judge what
    // that means.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

bool FileDigest(int fd, std::string& hex) {
  if (fd < 0) return false;
  auto buffer = std::make_unique<unsigned char[]>(kReadSize);
  MD5Context context;
  MD5::Init(&context);
  for (off_t offset = 0;;) {
    const ssize_t got = ReadAt(fd, buffer.get(), kReadSize, offset);
    if (got < 0) return false;
    if (got == 0) break;
    MD5::Update(&context, buffer.get(), static_cast<std::size_t>(got));
    offset += got;
  }
  unsigned char digest[16];
  MD5::Final(&context, digest);
  hex = Md5ToUpperHex(digest);
  return true;
}

bool BlockDigests(int fd, std::int64_t size, std::int64_t blockSize,
                  std::vector<std::string>& digests, const std::vector<char>& skip) {
  if (fd < 0 || size < 0 || blockSize <= 0) return false;
  // Rounds up so that a partial last block counts: size 10 with blockSize 4 gives 13 / 4 = 3
  // blocks, the last one 10 - 8 = 2 bytes long.
  const auto blocks = static_cast<std::size_t>((size + blockSize - 1) / blockSize);
  // Work goes into a copy, so a failure leaves the caller's list untouched and skipped blocks
  // carry their old entry over.
  std::vector<std::string> found = digests;
  found.resize(blocks);
  std::vector<std::size_t> wanted;
  for (std::size_t i = 0; i < blocks; ++i) {
    if (skip.size() != blocks || !skip[i]) wanted.push_back(i);
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  // Either the hardware count or the wanted list can be 0; the outer max still leaves one worker,
  // the caller.
  const unsigned workers = std::max(
      1u, std::min({8u, std::thread::hardware_concurrency(), static_cast<unsigned>(wanted.size())}));
  auto work = [&] {
    auto buffer = std::make_unique<unsigned char[]>(static_cast<std::size_t>(blockSize));
    MD5 md5;
    // Each fetch of `next` hands out an index once, so no two threads write the same entry of
    // `found`.
    for (std::size_t w = next++; w < wanted.size() && !failed; w = next++) {
      const std::size_t i = wanted[w];
      const std::int64_t first = static_cast<std::int64_t>(i) * blockSize;
      const auto want = static_cast<std::size_t>(std::min(blockSize, size - first));
      if (ReadAt(fd, buffer.get(), want, static_cast<off_t>(first)) !=
          static_cast<ssize_t>(want)) {
        failed = true;
        break;
      }
      md5.DigestHex(buffer.get(), want, found[i]);
    }
  };
  // The caller works too; a helper the system refuses leaves its blocks to the others.
  std::vector<std::shared_ptr<platform::Thread>> pool;
  for (unsigned w = 1; w < workers; ++w) {
    if (auto thread = platform::Thread::Start(work)) pool.push_back(std::move(thread));
  }
  work();
  // The helpers hold references to this function's locals, so all must be joined before `found` is
  // moved or the function returns.
  for (auto& thread : pool) thread->Join();
  if (failed) return false;
  digests = std::move(found);
  return true;
}
