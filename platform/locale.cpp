/*
 * Turns a POSIX locale name into a Windows language identifier, and such an identifier into an
 * English language name. The system language comes from the environment: the first locale variable
 * with a value is parsed into language and territory, which are then looked up in one constant
 * table. The way back to a name uses a second table keyed by the primary language alone, so
 * regional variants share a name. Both lookups end in English when nothing matches, so callers get
 * no error to handle.
 */
#include "platform/locale.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Matching is exact, so rows must keep the letter case that the lookup folds its input to. A
// language needs a row with an empty territory, or its unlisted territories would be reported as
// US English.
struct LocaleLangId {
  std::string_view language;   // ISO 639, lower case
  std::string_view territory;  // ISO 3166, upper case; empty: the language's default
  std::uint16_t langId;
};

// Every language the setup has texts for, with its common territories, and a few more
// languages so that the system language is still reported truthfully where it has none.
constexpr std::array kLocales{
    LocaleLangId{"en", "", 0x0409},   LocaleLangId{"en", "US", 0x0409},
    LocaleLangId{"en", "GB", 0x0809}, LocaleLangId{"en", "AU", 0x0C09},
    LocaleLangId{"en", "CA", 0x1009}, LocaleLangId{"en", "NZ", 0x1409},
    LocaleLangId{"en", "IE", 0x1809}, LocaleLangId{"en", "ZA", 0x1C09},
    LocaleLangId{"en", "IN", 0x4009}, LocaleLangId{"en", "SG", 0x4809},
    LocaleLangId{"zh", "", 0x0804},   LocaleLangId{"zh", "CN", 0x0804},
    LocaleLangId{"zh", "TW", 0x0404}, LocaleLangId{"zh", "HK", 0x0C04},
    LocaleLangId{"zh", "SG", 0x1004}, LocaleLangId{"zh", "MO", 0x1404},
    LocaleLangId{"cs", "", 0x0405},   LocaleLangId{"de", "", 0x0407},
    LocaleLangId{"de", "CH", 0x0807}, LocaleLangId{"de", "AT", 0x0C07},
    LocaleLangId{"de", "LU", 0x1007}, LocaleLangId{"de", "LI", 0x1407},
    LocaleLangId{"es", "", 0x0C0A},   LocaleLangId{"es", "MX", 0x080A},
    LocaleLangId{"es", "AR", 0x2C0A}, LocaleLangId{"es", "CO", 0x240A},
    LocaleLangId{"es", "CL", 0x340A}, LocaleLangId{"es", "PE", 0x280A},
    LocaleLangId{"es", "VE", 0x200A}, LocaleLangId{"es", "US", 0x540A},
    LocaleLangId{"ca", "", 0x0403},   LocaleLangId{"fr", "", 0x040C},
    LocaleLangId{"fr", "BE", 0x080C}, LocaleLangId{"fr", "CA", 0x0C0C},
    LocaleLangId{"fr", "CH", 0x100C}, LocaleLangId{"fr", "LU", 0x140C},
    LocaleLangId{"hu", "", 0x040E},   LocaleLangId{"it", "", 0x0410},
    LocaleLangId{"it", "CH", 0x0810}, LocaleLangId{"ja", "", 0x0411},
    LocaleLangId{"nl", "", 0x0413},   LocaleLangId{"nl", "BE", 0x0813},
    LocaleLangId{"nb", "", 0x0414},   LocaleLangId{"no", "", 0x0414},
    LocaleLangId{"nn", "", 0x0814},   LocaleLangId{"pl", "", 0x0415},
    LocaleLangId{"pt", "", 0x0416},   LocaleLangId{"pt", "PT", 0x0816},
    LocaleLangId{"ru", "", 0x0419},   LocaleLangId{"sv", "", 0x041D},
    LocaleLangId{"sv", "FI", 0x081D}, LocaleLangId{"da", "", 0x0406},
    LocaleLangId{"el", "", 0x0408},   LocaleLangId{"fi", "", 0x040B},
    LocaleLangId{"ko", "", 0x0412},   LocaleLangId{"ro", "", 0x0418},
    LocaleLangId{"tr", "", 0x041F},   LocaleLangId{"uk", "", 0x0422},
};

// Changes ASCII letters only, so the result does not depend on the C locale of the process.
std::string Folded(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::uint16_t LangIdFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  const std::size_t end = locale.find_first_of(".@");
  const std::string_view name = locale.substr(0, end);
  // Both separators are taken, so "de_CH.UTF-8" and "de-CH" each give "de" and "CH", hence 0x0807.
  const std::size_t underscore = name.find_first_of("_-");
  const std::string language = Folded(name.substr(0, underscore), false);
  const std::string territory =
      underscore == std::string_view::npos ? std::string() : Folded(name.substr(underscore + 1), true);

  const LocaleLangId* fallback = nullptr;
  for (const LocaleLangId& entry : kLocales) {
    if (entry.language != language) continue;
    if (entry.territory == territory) return entry.langId;
    // Remembered, not returned, since an exact territory may still follow: "fr_DE" runs through
    // the French rows and ends with 0x040C.
    if (entry.territory.empty()) fallback = &entry;
  }
  // Names without a language row, such as "C" or "POSIX", end here as US English.
  return fallback != nullptr ? fallback->langId : kLangIdEnglishUs;
}

std::uint16_t SystemUiLanguage() {
  // The order is the POSIX precedence. An empty variable counts as unset, but a set one ends the
  // search even if its language is unknown: LC_ALL=C hides LANG=de_DE.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LangIdFromLocale(value);
  }
  return kLangIdEnglishUs;
}

}  // namespace platform

namespace platform {

std::string_view EnglishLanguageName(std::uint16_t langId) {
  struct Name {
    std::uint16_t primary;
    std::string_view name;
  };
  static constexpr Name kNames[] = {
      {0x03, "Catalan"}, {0x04, "Chinese"},    {0x05, "Czech"},   {0x06, "Danish"},  {0x07, "German"},
      {0x08, "Greek"},   {0x09, "English"},    {0x0A, "Spanish"}, {0x0B, "Finnish"}, {0x0C, "French"},
      {0x0E, "Hungarian"}, {0x10, "Italian"},  {0x11, "Japanese"}, {0x12, "Korean"}, {0x13, "Dutch"},
      {0x14, "Norwegian"}, {0x15, "Polish"},   {0x16, "Portuguese"}, {0x18, "Romanian"},
      {0x19, "Russian"}, {0x1D, "Swedish"},    {0x1F, "Turkish"}, {0x22, "Ukrainian"},
  };
  for (const Name& entry : kNames) {
    // The low ten bits hold the primary language and the rest the regional variant: 0x0C07 gives
    // 0x07, German. Bokmål 0x0414 and Nynorsk 0x0814 both give 0x14, Norwegian.
    if (entry.primary == (langId & 0x3FF)) return entry.name;
  }
  return "English";
}

}  // namespace platform
