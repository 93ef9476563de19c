// MD5 of an open file, whole and per block, as upper-case text. A private stand-in for the
// foundation's digest functions until they land; the same contracts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace download_md5 {

// The whole stream's digest into `buffer` (at least 33 characters); 1, or 0. The stream's
// position is kept.
int GetFileMd5(std::FILE* stream, char* buffer, int length);
// Appends one digest per block of `blockSize` bytes; 1, or 0 for no stream.
int GetFileBlockMd5List(std::FILE* stream, int blockSize, std::vector<std::string>& list);

}  // namespace download_md5
