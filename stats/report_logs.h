// The log files a failure report carries. They are read only from the private temporary
// folder ("devcon.log") and the install log's own path, each through no link, only when it is a
// regular file of the user's, and at most its last kReportLogLimit bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

inline constexpr std::size_t kReportLogLimit = 8 << 20;
// The largest file a report uploads.
inline constexpr std::size_t kReportFileLimit = 32 << 20;

// The zip beside the install log: its final ".log" made ".zip" ("install.log" ->
// "install.zip"); a path without that ending gets ".zip" appended, so the log itself is never
// the target.
std::string LogZipPath(const std::string& logPath);

// Writes the zip (no password): "devcon.log" when the temporary folder holds one, then the
// install log as "install.log". True when the zip was written, even with neither log in it.
bool ZipReportLogs(const std::string& logPath, const std::string& zipPath);

// The bytes of a regular file of the user's, opened through no link: all of them, or with
// `keepTail` the last `limit` ones; nothing when it cannot be read or, without `keepTail`, it
// is larger than `limit`.
std::optional<std::string> ReadPrivateFile(const std::string& path, std::size_t limit, bool keepTail);
