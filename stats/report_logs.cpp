#include "stats/report_logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string_view>

#include "platform/known_folders.h"
#include "platform/utf.h"
#include "platform/zip_writer.h"

std::string LogZipPath(const std::string& logPath) {
  constexpr std::string_view kLog = ".log";
  if (logPath.size() > kLog.size() && logPath.compare(logPath.size() - kLog.size(), kLog.size(), kLog) == 0)
    return logPath.substr(0, logPath.size() - kLog.size()) + ".zip";
  return logPath + ".zip";
}

std::optional<std::string> ReadPrivateFile(const std::string& path, std::size_t limit, bool keepTail) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::optional<std::string> bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size <= limit || keepTail) {
      const std::size_t start = size > limit ? size - limit : 0;
      std::string content(std::min(size, limit), '\0');
      std::size_t done = 0;
      while (done < content.size()) {
        const ssize_t got = ::pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(start + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
      }
      content.resize(done);  // a file that shrank meanwhile gives what was there
      bytes = std::move(content);
    }
  }
  ::close(fd);
  return bytes;
}

bool ZipReportLogs(const std::string& logPath, const std::string& zipPath) {
  auto zip = platform::ZipWriter::Create(platform::Utf8ToUtf16(zipPath), "");
  if (!zip) return false;
  const std::string temp = platform::KnownFolderPath(platform::KnownFolder::Temp);
  const std::time_t now = std::time(nullptr);
  if (!temp.empty()) {
    if (auto devcon = ReadPrivateFile(temp + "/devcon.log", kReportLogLimit, true))
      zip->AddBytes(u"devcon.log", *devcon, now);
  }
  if (auto log = ReadPrivateFile(logPath, kReportLogLimit, true)) zip->AddBytes(u"install.log", *log, now);
  return zip->Close();
}
