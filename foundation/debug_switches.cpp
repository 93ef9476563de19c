/*
 * Each lookup finds the ini file in the Documents folder and reads one integer from it. Only the
 * setup test mode is remembered between calls.
 */
#include "foundation/debug_switches.h"

#include <sys/stat.h>

#include <atomic>

#include "foundation/paths.h"
#include "platform/file_stream.h"
#include "platform/ini_file.h"

namespace {

std::atomic<bool> g_setupTestMode{false};

bool FileExists(const std::u16string& path) {
  // stat follows links, so a link to a regular file counts, while a folder of that name does not.
  struct stat info;
  return !path.empty() && ::stat(platform::NativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool IsDebugSwitchOn(const std::u16string& section, const std::u16string& key) {
  std::u16string documents;
  if (!GetDocumentsFolder(documents)) return false;
  const std::u16string path = PathJoin(documents, kDebugIniName);
  if (!FileExists(path)) return false;
  return platform::ReadIniInt(path, section, key, 0) == 1;
}

bool IsTestTokenFromCookies() { return IsDebugSwitchOn(kDebugIniSection, u"test_token_from_cookies"); }

int ReadDebugIniValue(const std::u16string& key, int defaultValue) {
  const std::u16string path = MakeDocumentsPath(u"", kDebugIniName, true);
  if (!FileExists(path)) return defaultValue;
  return platform::ReadIniInt(path, kDebugIniSection, key, defaultValue);
}

bool IsSetupTestMode() {
  // Only "on" is cached: while off, each call reads the file again and notices a later edit.
  if (g_setupTestMode) return true;
  if (ReadDebugIniValue(u"setup_test_mode", 0) == 1) g_setupTestMode = true;
  return g_setupTestMode;
}
