/*
 * Checks how POSIX locale names turn into Windows language ids, and which environment variable
 * decides the system's language. The first test feeds names straight to LangIdFromLocale; the
 * second sets the variables and reads the outcome through SystemUiLanguage.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace {

// A language id holds the primary language in its low ten bits and the sublanguage above them:
// de_AT is 3 << 10 | 0x07, which is 0x0C07.
TEST(LocaleTest, MapsLocaleNamesToLangIds) {
  struct Case {
    const char* locale;
    std::uint16_t langId;
  };
  // The codeset after the dot and the modifier after the @ do not affect the result, and neither
  // do letter case or a hyphen in place of the underscore.
  const Case cases[] = {
      {"de_DE.UTF-8", 0x0407}, {"de_AT", 0x0C07},       {"de_CH.utf8", 0x0807},
      {"zh_CN", 0x0804},       {"zh_CN.GB18030", 0x0804}, {"zh_TW", 0x0404},
      {"zh_HK.UTF-8", 0x0C04}, {"zh_SG", 0x1004},       {"zh", 0x0804},
      {"cs_CZ.UTF-8", 0x0405}, {"es_ES.UTF-8", 0x0C0A}, {"es_MX", 0x080A},
      {"ca_ES.UTF-8", 0x0403}, {"ca_ES@valencia", 0x0403}, {"fr_FR.UTF-8", 0x040C},
      {"fr_CA", 0x0C0C},       {"hu_HU", 0x040E},       {"it_IT", 0x0410},
      {"ja_JP.UTF-8", 0x0411}, {"nl_NL", 0x0413},       {"nl_BE", 0x0813},
      {"nb_NO.UTF-8", 0x0414}, {"nn_NO", 0x0814},       {"no_NO", 0x0414},
      {"pl_PL", 0x0415},       {"pt_BR.UTF-8", 0x0416}, {"pt_PT", 0x0816},
      {"ru_RU.KOI8-R", 0x0419}, {"sv_SE", 0x041D},      {"sv_FI", 0x081D},
      {"en_US.UTF-8", 0x0409}, {"en_GB", 0x0809},       {"ro_RO", 0x0418},
      // A known language with a territory we do not list takes its default sublanguage.
      {"de_BE", 0x0407},       {"fr_SN", 0x040C},       {"DE_de", 0x0407},
      {"de-DE", 0x0407},       {"de_DE@euro", 0x0407},
      // Anything else is English (United States).
      {"C", 0x0409},           {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},
      {"", 0x0409},            {"xx_YY", 0x0409},       {"_DE", 0x0409},
      {"eo", 0x0409},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::LangIdFromLocale(c.locale), c.langId) << '"' << c.locale << '"';
  }
}

TEST(LocaleTest, SystemUiLanguageTakesFirstNonEmptyVariable) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::uint16_t langId;
  };
  // The variables count in the order LC_ALL, LC_MESSAGES, LANG. In the last row LC_MESSAGES is
  // "C", so the search stops there with 0x0409 and never reaches de_DE.
  const Case cases[] = {
      {"ja_JP.UTF-8", "de_DE", "fr_FR", 0x0411},
      {nullptr, "de_DE", "fr_FR", 0x0407},
      {"", "de_DE", "fr_FR", 0x0407},  // empty means unset
      {nullptr, nullptr, "fr_FR", 0x040C},
      {"", "", "zh_TW.UTF-8", 0x0404},
      {nullptr, nullptr, nullptr, 0x0409},
      {nullptr, "C", "de_DE", 0x0409},  // a set variable wins even when it names no language
  };
  for (const Case& c : cases) {
    // All three are set on every round, a null one being removed, so the machine's own locale
    // cannot leak in.
    testsupport::ScopedEnv all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
    EXPECT_EQ(platform::SystemUiLanguage(), c.langId)
        << (c.lcAll ? c.lcAll : "-") << ' ' << (c.lcMessages ? c.lcMessages : "-") << ' '
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
