#include "ui/lang_debug_ini.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/known_folders.h"

// A small reader of the one key this needs, kept here until the foundation's ini reader and
// Documents-path function are in: then this becomes GetPrivateProfileIntW("root",
// "setup_test_language", 0, MakeDocumentsPath(..., "LumDebugConfig.ini", ...)).
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Decimal digits after an optional sign, as the ini reader takes them; anything else is 0.
int LeadingInt(std::string_view text) {
  const std::string value(Trimmed(text));
  return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

int ReadIniInt(const std::string& path, std::string_view section, std::string_view key, int fallback) {
  std::ifstream file(path);
  if (!file) return fallback;
  std::string line;
  bool inSection = false;
  bool first = true;
  while (std::getline(file, line)) {
    std::string_view view(line);
    if (first && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    first = false;
    view = Trimmed(view);
    if (view.empty() || view.front() == ';') continue;
    if (view.front() == '[') {
      const std::size_t close = view.find(']');
      inSection = close != std::string_view::npos && SameText(Trimmed(view.substr(1, close - 1)), section);
      continue;
    }
    const std::size_t equals = view.find('=');
    if (inSection && equals != std::string_view::npos && SameText(Trimmed(view.substr(0, equals)), key))
      return LeadingInt(view.substr(equals + 1));
  }
  return fallback;
}

}  // namespace

int ReadTestLanguageSwitch() {
  const std::string path = platform::KnownFolderPath(platform::KnownFolder::Documents) + "/LumDebugConfig.ini";
  return ReadIniInt(path, "root", "setup_test_language", 0);
}
