// The library's own diagnostic log, apart from install.log: DbgPrint builds a line and hands it
// to a sink or to the process-wide logger, which sends it to stderr (the debugger's place),
// the diagnostic console or a file, and may copy it into a capture buffer. Off unless
// SetDbgEnabled(1) is called; nothing in the setup calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace libutilosm {

inline constexpr std::size_t kDbgLineCapacity = 10240;   // DbgPrint's buffer, NUL included
inline constexpr std::size_t kDbgPrintfCapacity = 1024;  // DbgLogPrintf's buffer
inline constexpr std::size_t kDbgCaptureLimit = 102400;  // characters captured in all
inline constexpr std::size_t kDbgPathCapacity = 260;     // 259 characters and the NUL

enum DbgOutputMode : int { kDbgToDebugger = 0, kDbgToConsole = 1, kDbgToFile = 2 };

using DbgSink = void (*)(const char* line);

class DbgLog {
 public:
  DbgLog();
  ~DbgLog();
  DbgLog(const DbgLog&) = delete;
  DbgLog& operator=(const DbgLog&) = delete;

  char logFilePath[kDbgPathCapacity] = {};
  int outputMode = kDbgToDebugger;
  bool timeFlag = false;
  bool threadFlag = false;
  std::uint64_t startMicros = 0;  // wall clock at construction
};

void SetDbgEnabled(int enabled);
void SetDbgSink(DbgSink sink);

void DbgPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DbgFormatLine(const char* text);
void DbgLogWrite(DbgLog* logger, const char* line);
void DbgLogPrintf(DbgLog* logger, const char* format, ...) __attribute__((format(printf, 2, 3)));

DbgLog* GetDbgLog();
// Sets the log file path; a path of more than 259 characters is refused (0), the old one kept.
// The file is appended to, created 0600, never through a link in its last place.
int SetLogFilePath(DbgLog* logger, const char* path);
void SetOutputMode(DbgLog* logger, int mode);
// The caller's buffer becomes the capture, counted as empty; the caller hands it in zeroed.
// Lines are appended while the total stays below the smaller of `capacity` and 102,400, so the
// text in it is always terminated. A null buffer ends capturing.
void SetCaptureBuffer(DbgLog* logger, char* buffer, std::size_t capacity = kDbgCaptureLimit);

// "%2um %02u.%02us: %s", or with the thread "%2um %02u.%02us (%u): %s", cut at 1,023 characters.
std::string FormatElapsedLine(std::uint64_t elapsedMicros, bool withThread, unsigned threadId,
                              const char* text);
// "2023.06.13-09:05:07.123456" of a wall-clock time in microseconds, in local time.
std::string FormatTimeStamp(std::uint64_t wallMicros);

// The diagnostic console is this process's standard output, titled on a terminal.
class DiagnosticConsole {
 public:
  static DiagnosticConsole& Instance();
  void Open();
  void Write(const char* text);
  void Close();

 private:
  int fd_ = -1;
};
void OpenDiagnosticConsole();
void ConsoleWrite(const char* text);
void CloseDiagnosticConsole();

bool LocalTimeOf(std::time_t time, std::tm& out);
std::time_t CurrentTime();

}  // namespace libutilosm
