// The process-wide log: "install.log", one stamped line per entry, opened and closed for every
// entry so the file is complete and readable while the setup runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ILog {
 public:
  using EchoCallback = int (*)(const char* message);

  // Created on first use; lives until the process ends.
  static ILog* GetInstance();
  // Deletes the instance; the next GetInstance makes a fresh one. Not for use while other
  // threads log.
  static int DestroyInstance();

  // Stores the path and the start tick, then appends the run header. Returns 1 in every case:
  // a log that cannot be written only loses its lines.
  int Init(const std::u16string& logFilePath);
  void SetEchoCallback(EchoCallback callback);
  // Appends "<stamp><message>\n" and then hands the message, as given, to the echo callback.
  void Write(const char* message);
  // "HH:MM:SS : " of the time since Init; hours are not reduced modulo 24.
  std::string GetElapsedStamp() const;

  virtual ~ILog() = default;

 private:
  ILog() = default;
  ILog(const ILog&) = delete;
  ILog& operator=(const ILog&) = delete;

  bool AppendText(const std::string& text);

  std::u16string path_;
  std::uint32_t startTick_ = 0;
  EchoCallback echo_ = nullptr;
};

ILog* GetLog();

// Longest formatted message; longer ones are cut, never written past the buffer.
inline constexpr std::size_t kLogMessageCapacity = 13000;

// printf-style; outside text goes in as an argument, never as the format.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Outside text (server replies, registry values, file names) as it may enter a log line: control
// characters and DEL become "\xNN" and a backslash "\\", so no value can forge or split lines.
// Bytes of 0x80 and up pass unchanged.
std::string LogSafe(std::string_view text);
// The UTF-8 form of wide text, escaped the same way.
std::string LogSafe(std::u16string_view text);
