// The profile cache file: the Base64 text of the record, in a folder that only the user can write
// (platform/private_files.h). It is read through no link, only when it is a regular file of the
// user's own, and kept only when it holds a JSON object; it is written under a new name and
// moved into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "foundation/json_object.h"
#include "foundation/libutilosm/text_utils.h"
#include "foundation/text_convert.h"
#include "platform/file_stream.h"
#include "platform/known_folders.h"
#include "platform/private_files.h"
#include "stats/web_stats_locks.h"
#include "stats/web_stats_manager.h"

namespace {

constexpr char kCacheFileName[] = "65518339-F04A-4B70-839E-FD168961QMR1";
constexpr std::size_t kCacheFileLimit = 1 << 20;

// The folder of the cache: the config's when it is absolute, else the private default.
std::string CacheFolder(const std::string& configured) {
  if (!configured.empty() && configured[0] == '/') return configured;
  return platform::KnownFolderPath(platform::KnownFolder::CacheHome) + "/pelmor-setup/";
}

// The folder without its trailing "/", as the folder calls take it.
std::string Bare(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string RandomSuffix() {
  std::random_device random;
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", random(), random());
  return text;
}

}  // namespace

constinit std::mutex g_cacheFileMutex;

std::string WebStatsManager::GetCacheFilePath() const { return CacheFolder(ConfigCopy().cache_dir) + kCacheFileName; }

bool WebStatsManager::ReadCacheFile() {
  const std::string folder = CacheFolder(ConfigCopy().cache_dir);
  struct stat entry;
  if (::lstat((folder + kCacheFileName).c_str(), &entry) != 0) return false;  // no cache yet: no error
  std::string text;
  {
    std::lock_guard guard(g_cacheFileMutex);
    const int dir = platform::OpenPrivateFolder(Bare(folder));
    int fd = -1;
    if (dir >= 0) {
      do {
        fd = ::openat(dir, kCacheFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      ::close(dir);
    }
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        static_cast<std::size_t>(info.st_size) > kCacheFileLimit) {
      if (fd >= 0) ::close(fd);
      Log("Error: open file failed!\n");
      return false;
    }
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || text.size() > kCacheFileLimit) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
  }
  const std::string record = libutilosm::Base64Decode(text);
  if (!CJsonObject(record).IsObject()) return false;  // damaged or foreign content
  SetRecord(record);
  return true;
}

bool WebStatsManager::WriteCacheFile() {
  const std::string encoded = [this] {
    const std::string record = GetUserInfo();
    return Base64Encode(record.data(), record.size());
  }();
  const std::string folder = Bare(CacheFolder(ConfigCopy().cache_dir));
  std::lock_guard guard(g_cacheFileMutex);
  bool written = false;
  const int dir = platform::MakeFolders(folder, platform::FolderModeFor) ? platform::OpenPrivateFolder(folder) : -1;
  if (dir >= 0) {
    // A new name, filled, then moved over the old file: a reader never sees half a cache.
    const std::string temp = std::string(".") + kCacheFileName + "." + RandomSuffix();
    const int fd = platform::CreatePrivateFile(dir, temp, O_WRONLY | O_EXCL);
    if (fd >= 0) {
      written = platform::WriteAll(fd, encoded.data(), encoded.size());
      written = ::close(fd) == 0 && written;
      written = written && ::renameat(dir, temp.c_str(), dir, kCacheFileName) == 0;
      if (!written) ::unlinkat(dir, temp.c_str(), 0);
    }
    ::close(dir);
  }
  if (!written) Log("Error: write cache file failed!\n");
  return written;
}
