#include "foundation/log.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "platform/clock.h"
#include "platform/utf.h"

namespace {

std::mutex g_instanceLock;
ILog* g_instance = nullptr;

}  // namespace

ILog* ILog::GetInstance() {
  std::lock_guard guard(g_instanceLock);
  if (!g_instance) g_instance = new ILog();
  return g_instance;
}

int ILog::DestroyInstance() {
  std::lock_guard guard(g_instanceLock);
  delete g_instance;
  g_instance = nullptr;
  return 1;
}

ILog* GetLog() { return ILog::GetInstance(); }

int ILog::Init(const std::u16string& logFilePath) {
  std::lock_guard guard(lock_);
  path_ = logFilePath;
  startTick_ = platform::GetTickCount();
  AppendText("\n\n" + std::string(40, '-') + "\n" + "00:00:00 : Init Log OK.\n");
  return 1;
}

void ILog::SetEchoCallback(EchoCallback callback) {
  std::lock_guard guard(lock_);
  echo_ = callback;
}

std::string ILog::GetElapsedStamp() const {
  const std::uint32_t s = (platform::GetTickCount() - startTick_) / 1000u;
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u : ", s / 3600u, s % 3600u / 60u, s % 60u);
  return text;
}

void ILog::Write(const char* message) {
  std::lock_guard guard(lock_);
  if (!path_.empty()) AppendText(GetElapsedStamp() + message + "\n");
  if (echo_) echo_(message);
}

// Text mode: every line feed is stored as CR LF. Missing parent folders are created.
bool ILog::AppendText(const std::string& text) {
  if (path_.empty()) return false;
  const std::filesystem::path path(platform::Utf16ToUtf8(path_));
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) return false;
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  const bool ok = std::fwrite(crlf.data(), 1, crlf.size(), file) == crlf.size();
  return std::fclose(file) == 0 && ok;
}

void WriteLog(const char* format, ...) {
  char buffer[kLogMessageCapacity] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  GetLog()->Write(buffer);
}
