/*
 * Formats diagnostic lines and routes them to a sink, stderr, a console descriptor or a file.
 * DbgPrint passes its text through DbgFormatLine, which adds the optional wall-clock stamp and
 * then picks the sink or DbgLogWrite. DbgLogPrintf stamps elapsed time instead and goes straight
 * to DbgLogWrite, past both the enabled switch and the sink. g_logLock serialises the writes and
 * guards the capture state, which belongs to no single logger.
 */
#include "foundation/libutilosm/dbg_log.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/file_stream.h"

namespace libutilosm {
namespace {

// Shared by every logger object. Declared before the process logger so they outlive it.
std::mutex g_logLock;
// Loggers constructed and not yet destroyed; at zero DbgLogWrite and DbgLogPrintf return without
// output.
int g_livingLoggers = 0;
char* g_capture = nullptr;
std::size_t g_captureLimit = 0;
// Characters held in g_capture without the closing NUL, which makes it the offset of the next
// append.
std::size_t g_captured = 0;

std::atomic<int> g_enabled{0};
std::atomic<DbgSink> g_sink{nullptr};

std::uint64_t WallMicros() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_usec);
}

unsigned ThreadId() { return static_cast<unsigned>(gettid()); }

// `capacity` counts the NUL, so 10,240 keeps 10,239 characters; it must be at least 1, or the
// subtraction wraps.
std::string Cut(std::string text, std::size_t capacity) {
  if (text.size() > capacity - 1) text.resize(capacity - 1);
  return text;
}

}  // namespace

namespace {
DbgLog g_processLog;  // made before main, torn down at exit
}

DbgLog::DbgLog() : startMicros(WallMicros()) {
  std::lock_guard guard(g_logLock);
  ++g_livingLoggers;
}

DbgLog::~DbgLog() {
  // The console is shared, so destroying any other logger leaves it open.
  if (this == &g_processLog) CloseDiagnosticConsole();
  std::lock_guard guard(g_logLock);
  --g_livingLoggers;
}

void SetDbgEnabled(int enabled) { g_enabled.store(enabled); }
void SetDbgSink(DbgSink sink) { g_sink.store(sink); }
DbgLog* GetDbgLog() { return &g_processLog; }

void DbgPrint(const char* format, ...) {
  if (!g_enabled.load() || !format) return;
  char buffer[kDbgLineCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);  // cuts at 10,239 characters
  va_end(args);
  DbgFormatLine(buffer);
}

void DbgFormatLine(const char* text) {
  if (!g_enabled.load() || !text) return;
  std::string line = text;
  const DbgLog* logger = GetDbgLog();
  if (logger->timeFlag) {
    const std::string stamp = FormatTimeStamp(WallMicros());
    char head[96];
    if (logger->threadFlag)
      std::snprintf(head, sizeof head, "%s (%u): ", stamp.c_str(), ThreadId());
    else
      std::snprintf(head, sizeof head, "%s: ", stamp.c_str());
    line = head + line;
  }
  // The stamp went in front after DbgPrint's own cut, so the line may be too long again; the
  // excess comes off the end of the text.
  line = Cut(std::move(line), kDbgLineCapacity);
  // Loading the sink once keeps a concurrent SetDbgSink from changing it between test and call. A
  // sink replaces the logger, so its lines do not reach the capture buffer either.
  if (DbgSink sink = g_sink.load())
    sink(line.c_str());
  else
    DbgLogWrite(GetDbgLog(), line.c_str());
}

void DbgLogWrite(DbgLog* logger, const char* line) {
  if (!logger || !line) return;
  std::lock_guard guard(g_logLock);
  if (g_livingLoggers == 0) return;
  switch (logger->outputMode) {
    case kDbgToDebugger:
      std::fputs(line, stderr);
      break;
    case kDbgToConsole:
      DiagnosticConsole::Instance().Write(line);
      break;
    case kDbgToFile: {
      // With no path set the line is not captured either, whereas a file that fails to open loses
      // only the file output.
      if (logger->logFilePath[0] == '\0') return;
      if (std::FILE* file = platform::OpenFileStream(std::string(logger->logFilePath), "a+b")) {
        std::fputs(line, file);
        std::fclose(file);
      }
      break;
    }
    default:
      break;
  }
  const std::size_t length = std::strlen(line);
  // The strict comparison leaves room for the NUL. With a limit of 10 and 4 characters held, a
  // line of 5 fits, while a line of 6 is left out whole.
  if (g_capture && g_captured + length < g_captureLimit) {
    std::memcpy(g_capture + g_captured, line, length + 1);
    g_captured += length;
  }
}

void DbgLogPrintf(DbgLog* logger, const char* format, ...) {
  if (!logger || !format) return;
  {
    // The inner block releases the lock before DbgLogWrite takes it again; std::mutex is not
    // recursive, so holding it across that call would deadlock.
    std::lock_guard guard(g_logLock);
    if (g_livingLoggers == 0) return;
  }
  char buffer[kDbgPrintfCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (!logger->timeFlag) {
    DbgLogWrite(logger, buffer);
    return;
  }
  const std::uint64_t now = WallMicros();
  // A wall clock set back to before startMicros gives 0 here instead of a huge wrapped difference.
  const std::uint64_t elapsed = now > logger->startMicros ? now - logger->startMicros : 0;
  DbgLogWrite(logger, FormatElapsedLine(elapsed, logger->threadFlag, ThreadId(), buffer).c_str());
}

int SetLogFilePath(DbgLog* logger, const char* path) {
  if (!logger) return 0;
  const std::size_t length = path ? std::strlen(path) : 0;
  if (length >= sizeof logger->logFilePath) return 0;  // a cut path would name another file
  std::memcpy(logger->logFilePath, path ? path : "", length + 1);
  return 1;
}

void SetOutputMode(DbgLog* logger, int mode) {
  if (!logger) return;
  logger->outputMode = mode;
  if (mode == kDbgToConsole) OpenDiagnosticConsole();
}

void SetCaptureBuffer(DbgLog* logger, char* buffer, std::size_t capacity) {
  if (!logger) return;
  std::lock_guard guard(g_logLock);
  g_capture = buffer;
  g_captureLimit = capacity < kDbgCaptureLimit ? capacity : kDbgCaptureLimit;
  g_captured = 0;
}

std::string FormatElapsedLine(std::uint64_t elapsedMicros, bool withThread, unsigned threadId,
                              const char* text) {
  const auto seconds = static_cast<unsigned>(elapsedMicros / 1000000u);
  // Hundredths are truncated, not rounded: 65,439,999 microseconds give 65 seconds and 43, printed
  // as " 1m 05.43s".
  const auto hundredths = static_cast<unsigned>((elapsedMicros / 1000u) % 1000u / 10u);
  char line[kDbgPrintfCapacity];
  if (withThread)
    std::snprintf(line, sizeof line, "%2um %02u.%02us (%u): %s", seconds / 60, seconds % 60,
                  hundredths, threadId, text ? text : "");
  else
    std::snprintf(line, sizeof line, "%2um %02u.%02us: %s", seconds / 60, seconds % 60, hundredths,
                  text ? text : "");
  return line;
}

std::string FormatTimeStamp(std::uint64_t wallMicros) {
  std::tm parts{};
  LocalTimeOf(static_cast<std::time_t>(wallMicros / 1000000u), parts);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d.%02d.%02d-%02d:%02d:%02d.%06u", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<unsigned>(wallMicros % 1000000u));
  return stamp;
}

DiagnosticConsole& DiagnosticConsole::Instance() {
  static DiagnosticConsole console;
  return console;
}

void DiagnosticConsole::Open() {
  if (fd_ >= 0) return;
  // Working on a duplicate means Close() leaves standard output itself open, and close-on-exec
  // keeps the copy out of programs started by exec.
  fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd_ >= 0 && isatty(fd_)) {
    char title[96];
    const int length =
        std::snprintf(title, sizeof title, "\033]0;%s - Diagnostic Console\007", "Debug");
    (void)!write(fd_, title, static_cast<std::size_t>(length));
  }
}

void DiagnosticConsole::Write(const char* text) {
  if (fd_ < 0 || !text) return;
  (void)!write(fd_, text, std::strlen(text));
}

void DiagnosticConsole::Close() {
  if (fd_ >= 0) close(fd_);
  // Back at -1, a second Close does nothing, Write drops its text, and Open can duplicate again.
  fd_ = -1;
}

void OpenDiagnosticConsole() { DiagnosticConsole::Instance().Open(); }
void ConsoleWrite(const char* text) { DiagnosticConsole::Instance().Write(text); }
void CloseDiagnosticConsole() { DiagnosticConsole::Instance().Close(); }

bool LocalTimeOf(std::time_t time, std::tm& out) { return localtime_r(&time, &out) != nullptr; }
std::time_t CurrentTime() { return std::time(nullptr); }

}  // namespace libutilosm
