// The system UI language as a Windows language identifier (LANGID: primary language in the low
// 10 bits, sublanguage above), taken from the POSIX locale settings.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr std::uint16_t kLangIdEnglishUs = 0x0409;

// Maps a POSIX locale name, language[_territory][.codeset][@modifier] ("de_DE.UTF-8",
// "zh_TW", "pt"), to its LANGID. A bare language gets that language's default sublanguage;
// a known language with an unknown territory does too. "C", "POSIX", empty and unknown
// languages give English (United States), 0x0409.
std::uint16_t LangIdFromLocale(std::string_view locale);

// The first non-empty of LC_ALL, LC_MESSAGES and LANG, mapped by LangIdFromLocale; 0x0409
// when none is set. Read on every call.
std::uint16_t SystemUiLanguage();

// The English name of the language of a LANGID ("German" for 0x0407 and 0x0807); "English" for
// a language the table does not hold.
std::string_view EnglishLanguageName(std::uint16_t langId);

}  // namespace platform
