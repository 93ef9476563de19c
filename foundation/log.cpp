/*
 * Formats messages and appends them to one log file through a single shared ILog, created on first
 * use. WriteLog builds the text, Write stamps it with the time since Init and hands it to
 * AppendText, then passes the bare message to the echo callback. Until Init sets a path nothing
 * reaches a file, but the echo still works.
 */
#include "foundation/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "foundation/jfile.h"
#include "foundation/text_convert.h"
#include "platform/clock.h"
#include "platform/utf.h"

namespace {

std::mutex g_instanceLock;
ILog* g_instance = nullptr;
// Every entry is written under this one lock; recursive, as an echo callback may log again.
std::recursive_mutex g_entryLock;

}  // namespace

ILog* ILog::GetInstance() {
  std::lock_guard guard(g_instanceLock);
  if (!g_instance) g_instance = new ILog();
  return g_instance;
}

// Pointers from GetInstance dangle after this, so no thread may still be using one. The next
// GetInstance makes a new object, which needs its own Init and callback.
int ILog::DestroyInstance() {
  std::lock_guard guard(g_instanceLock);
  delete g_instance;
  g_instance = nullptr;
  return 1;
}

ILog* GetLog() { return ILog::GetInstance(); }

int ILog::Init(const std::u16string& logFilePath) {
  std::lock_guard guard(g_entryLock);
  // The path must be set before AppendText, which writes to it.
  path_ = logFilePath;
  startTick_ = platform::GetTickCount();
  AppendText("\n\n" + std::string(40, '-') + "\n" + "00:00:00 : Init Log OK.\n");
  return 1;
}

void ILog::SetEchoCallback(EchoCallback callback) {
  std::lock_guard guard(g_entryLock);
  echo_ = callback;
}

std::string ILog::GetElapsedStamp() const {
  std::lock_guard guard(g_entryLock);  // Init may set the start tick meanwhile
  // 3725 seconds print as 01:02:05; hours simply grow beyond two digits.
  const std::uint32_t s = (platform::GetTickCount() - startTick_) / 1000u;
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u : ", s / 3600u, s % 3600u / 60u, s % 60u);
  return text;
}

void ILog::Write(const char* message) {
  std::lock_guard guard(g_entryLock);
  if (!path_.empty()) AppendText(GetElapsedStamp() + message + "\n");
  if (echo_) echo_(message);
}

// Append text mode: every line feed is stored as CR LF; missing parent folders are made.
bool ILog::AppendText(const std::string& text) {
  if (path_.empty()) return false;
  JFile file;
  if (!file.Open(path_, JFile::kRead | JFile::kWrite | JFile::kText)) return false;
  file.SeekToEnd();
  const bool written = file.Write(text.data(), static_cast<std::int64_t>(text.size())) ==
                       static_cast<std::int64_t>(text.size());
  // Close comes first so that it runs even after a short write.
  return file.Close() && written;
}

void WriteLog(const char* format, ...) {
  char buffer[kLogMessageCapacity] = {};
  va_list args;
  va_start(args, format);
  // A message too long for the buffer is cut, with its terminator kept. Text containing percent
  // signs belongs in an argument, not in the format.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  GetLog()->Write(buffer);
}

std::string LogSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Doubling the backslash keeps a literal "\x09" distinct from an escaped tab. Bytes from 0x80
    // up pass unchanged, so UTF-8 stays readable.
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += HexDigit(byte >> 4);
      out += HexDigit(byte & 0xF);
    } else {
      out += c;
    }
  }
  return out;
}

std::string LogSafe(std::u16string_view text) { return LogSafe(platform::Utf16ToUtf8(text)); }
