// The profile cache file: the Base64 text of the record, in a folder only the user can enter.
// It is read through no link, only when it is a regular file of the user's own, and kept only
// when it holds a JSON object; it is written under a temporary name and moved into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/json_object.h"
#include "foundation/libutilosm/text_utils.h"
#include "foundation/text_convert.h"
#include "platform/known_folders.h"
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

// Makes the private folder (0700) when it is missing; false when it is a link, no folder, or
// someone else's.
bool PrivateFolderReady(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = path.substr(0, slash);
    struct stat info;
    if (::stat(parent.c_str(), &info) != 0 && ::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

std::mutex& CacheFileMutex() {
  static std::mutex lock;
  return lock;
}

std::string WebStatsManager::GetCacheFilePath() const { return CacheFolder(ConfigCopy().cache_dir) + kCacheFileName; }

bool WebStatsManager::ReadCacheFile() {
  const std::string path = GetCacheFilePath();
  struct stat entry;
  if (::lstat(path.c_str(), &entry) != 0) return false;  // no cache yet: no error
  std::string text;
  {
    std::lock_guard guard(CacheFileMutex());
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        static_cast<std::size_t>(info.st_size) > kCacheFileLimit) {
      if (fd >= 0) ::close(fd);
      Log("Error: open file failed!\n");
      return false;
    }
    char buffer[4096];
    ssize_t got;
    while (text.size() <= kCacheFileLimit && ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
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
  const std::string folder = CacheFolder(ConfigCopy().cache_dir);
  std::lock_guard guard(CacheFileMutex());
  bool written = false;
  std::string temp = folder + "." + kCacheFileName + ".XXXXXX";
  if (PrivateFolderReady(folder)) {
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd >= 0) {
      written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, encoded);
      written = ::close(fd) == 0 && written;
      written = written && ::rename(temp.c_str(), (folder + kCacheFileName).c_str()) == 0;
      if (!written) ::unlink(temp.c_str());
    }
  }
  if (!written) Log("Error: write cache file failed!\n");
  return written;
}
