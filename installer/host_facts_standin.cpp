/*
 * Answers two questions about the host from uname and the locale environment, falling back to the
 * process's pointer width and to US English.
 */
#include "installer/host_facts_standin.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <string_view>

namespace standin {

bool Is64BitOS() {
  utsname name{};
  if (::uname(&name) != 0) return sizeof(void*) == 8;
  return std::string_view(name.machine).find("64") != std::string_view::npos ||
         std::string_view(name.machine) == "s390x";
}

std::uint16_t SystemDefaultLangId() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset; the first non-empty one decides, so LC_ALL=C gives 0x0409
    // even when LANG is ja_JP.
    if (!value || !*value) continue;
    const std::string_view locale(value);
    if (locale.substr(0, 2) == "ja") return 0x0411;
    if (locale.substr(0, 2) == "de") return 0x0407;
    return 0x0409;
  }
  return 0x0409;
}

}  // namespace standin
