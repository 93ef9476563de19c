// MD5 digests of an open file read through its descriptor (positional reads: the descriptor's
// offset is neither used nor moved), as the verification and the already-present check need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole file's digest as 32 upper-case hexadecimal characters; false when a read fails.
bool FileDigest(int fd, std::string& hex);
// One digest per `blockSize` block of the file's first `size` bytes, several blocks at once,
// into `digests` (resized to the block count); blocks marked in `skip` (when it is that long)
// are not read and keep their entry. False when a read fails or comes up short.
bool BlockDigests(int fd, std::int64_t size, std::int64_t blockSize,
                  std::vector<std::string>& digests, const std::vector<char>& skip = {});
