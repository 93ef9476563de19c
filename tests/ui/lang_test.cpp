/*
 * Exercises the language tables through InitLanguage and the lookup functions that read the state
 * it leaves behind. The fixture supplies a temporary home, an English locale and a log callback
 * feeding g_logLines, so the language chosen depends on the call's arguments, the locale variables
 * and any debug ini the test writes. Fixture tests call InitLanguage before they look anything up,
 * and compare codes, texts and metrics afterwards. Because that state belongs to the process and
 * outlives a test, the behaviour before the first call is checked in a child process.
 */
#include "ui/lang.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "platform/known_folders.h"
#include "platform/utf.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "ui/lang_english.h"

namespace {

// Kept outside the fixture because Capture is a free function with no context argument through
// which it could reach a test object.
std::vector<std::string> g_logLines;

int Capture(const char* message) {
  g_logLines.emplace_back(message);
  return 0;
}

std::string Narrow(const char16_t* text) { return platform::Utf16ToUtf8(text); }

// A private home (so the debug ini is ours), an English system and a captured log.
class LangTest : public ::testing::Test {
 protected:
  // The callback is installed last, so g_logLines is empty and recording by the time the test body
  // runs.
  void SetUp() override {
    SetLocale("en_US.UTF-8");
    g_logLines.clear();
    GetLog()->SetEchoCallback(Capture);
  }
  void TearDown() override { GetLog()->SetEchoCallback(nullptr); }

  // LC_ALL and LC_MESSAGES take precedence over LANG, so both are set to null first; a value
  // inherited from the shell would otherwise hide the requested locale.
  void SetLocale(const char* locale) {
    all_.Set(nullptr);
    messages_.Set(nullptr);
    lang_.Set(locale);
  }
  void WriteDebugIni(const std::string& text) {
    testsupport::WriteFileBytes(platform::KnownFolderPath(platform::KnownFolder::Documents) + "/LumDebugConfig.ini",
                                text);
  }

  // Declared before the environment guards, so it is constructed first and destroyed after them.
  testsupport::TempHome home_;
  testsupport::ScopedEnv all_{"LC_ALL", nullptr}, messages_{"LC_MESSAGES", nullptr}, lang_{"LANG", nullptr};
};

// Several ids can share one table and still log differently: 0x0403 and 0x0C0A both give ESP, but
// the first logs CATALA and the second SPANISH. The id in the log line is decimal, so 0x0C04
// appears as 3076.
TEST_F(LangTest, ChoosesTheTableByLanguageId) {
  struct Case {
    int langId;
    const char* code;
    const char* name;
    const char* logLine;
    const char* clickToInstall;
    int acceptWidth;
  };
  // The last row has an id without a table of its own: 0x0418 gets the English texts, while its
  // log line keeps the id that was passed, 1048.
  const Case cases[] = {
      {0x0804, "CHS", "Chinese(Simplified)", "Language is CHS(JianTi), id = 2052", "快速安装", 52},
      {0x0404, "CHT", "Chinese(Traditional)", "Language is ZH(FanTi), id = 1028", "快速安裝", 52},
      {0x0C04, "CHT", "Chinese(Traditional)", "Language is ZH(FanTi), id = 3076", "快速安裝", 52},
      {0x1004, "CHT", "Chinese(Traditional)", "Language is ZH(FanTi), id = 4100", "快速安裝", 52},
      {0x0403, "ESP", "Spanish", "Language is CATALA(XiBanYa), id = 1027", "Instalación", 80},
      {0x0C0A, "ESP", "Spanish", "Language is SPANISH(XiBanYa), id = 3082", "Instalación", 80},
      {0x0405, "CSY", "Czech", "Language is CZ(JieKe), id = 1029", "Klikněte pro instalaci", 90},
      {0x0407, "GER", "German", "Language is DE(DeGuo), id = 1031", "Installieren", 105},
      {0x040C, "FRA", "French", "Language is FR(FaGuo), id = 1036", "Cliquez pour installer", 85},
      {0x040E, "HUN", "Hungarian", "Language is HU(XiongYaLi), id = 1038", "Telepítés", 100},
      {0x0410, "ITA", "Italian", "Language is IT(YiDaLi), id = 1040", "Installa", 90},
      {0x0411, "JPN", "Japanese", "Language is JP(RiBen), id = 1041", "クイックインストール", 52},
      {0x0413, "NLD", "Dutch", "Language is NL(HeLan), id = 1043", "Installatie", 103},
      {0x0414, "NOR", "Norwegian", "Language is NO(NuoWei), id = 1044", "Installering", 65},
      {0x0415, "POL", "Polish", "Language is PL(BoLan), id = 1045", "Instalacja", 85},
      {0x0416, "BRA", "Portuguese", "Language is PT(PuTaoYa), id = 1046", "Instalaçăo", 75},
      {0x0816, "BRA", "Portuguese", "Language is PT(PuTaoYa), id = 2070", "Instalaçăo", 75},
      {0x0419, "RUS", "Russian", "Language is RU(ErLuoSi), id = 1049", "Установка", 88},
      {0x041D, "SVE", "Swedish", "Language is SVE(RuiDian), id = 1053", "Installering", 93},
      {0x0409, "ENU", "English", "Language is EN, id = 1033", "Click to Install", 75},
      {0x0809, "ENU", "English", "Language is EN, id = 2057", "Click to Install", 75},
      {0x0418, "ENU", "English", "Language is EN, id = 1048", "Click to Install", 75},
  };
  // All cases run in one process, so each InitLanguage must fully replace the language of the case
  // before; a text cached for the old language would fail the next comparison.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logLine);
    // The whole vector is compared below, which also proves that one InitLanguage call logs
    // exactly one line.
    g_logLines.clear();
    EXPECT_EQ(InitLanguage(u"Pelmor 12", c.langId), 1);
    EXPECT_EQ(GetLanguageCode(), c.code);
    EXPECT_EQ(GetLanguageName(), c.name);
    EXPECT_EQ(g_logLines, std::vector<std::string>{c.logLine});
    EXPECT_EQ(Narrow(GetLangString(E_Lang_ClickToInstall)), c.clickToInstall);
    EXPECT_EQ(GetLanguageMetric(0), c.acceptWidth);
    // Unlike metric 0, which ranges from 52 to 105 with the language, this one is the same for
    // every table.
    EXPECT_EQ(GetLanguageMetric(5), 180);
  }
}

TEST_F(LangTest, FillsTextsAndLooksUpOutOfRange) {
  InitLanguage(u"Pelmor 12", 0x0409);
  EXPECT_EQ(Narrow(GetLangString(E_Lang_StartProduct)), "Start Pelmor 12");
  EXPECT_EQ(Narrow(GetLangString(E_Lang_AutoInstallCountdown)),
            "Installation will start automatically in XXX seconds.");
  EXPECT_EQ(Narrow(GetLangString(E_Lang_UacHint)),
            "To install Pelmor 12, you need to approve and select \"Yes\" on the UAC (User Account Control) "
            "popup dialog. ");
  EXPECT_EQ(Narrow(GetLangString(E_Lang_DownloadFailed)),
            std::string("Download failed, please retry or download the offline installer from ") +
                platform::Utf16ToUtf8(kLangWebHost) + ".");
  // An id outside the table yields a printable placeholder, not null, from both lookup functions.
  for (int id : {92, -1, 1000}) {
    EXPECT_EQ(Narrow(GetLangString(id)), "UnKnow") << id;
    EXPECT_EQ(Narrow(GetEnglishLangString(id)), "UnKnow") << id;
  }
  // Index 5 is still valid, as the table test shows, so 6 is the first index past the end.
  for (int index : {-1, 6}) EXPECT_EQ(GetLanguageMetric(index), 0) << index;
  EXPECT_EQ(GetLanguageMetric(4), 240);
}

TEST_F(LangTest, GapsAndRepeatsFollowTheirTable) {
  InitLanguage(u"Pelmor 12", 0x0414);  // Norwegian: nine ids are missing and show English
  // The expected text comes from the English lookup, so rewording an English entry doesn't require
  // a change here.
  for (int id : {29, 30, 54, 57, 58, 59, 75, 76, 80}) {
    EXPECT_EQ(Narrow(GetLangString(id)), Narrow(GetEnglishLangString(id))) << id;
  }
  // The English fallback works per id: entries that the Norwegian table does have stay Norwegian,
  // with the product name filled in.
  EXPECT_EQ(Narrow(GetLangString(E_Lang_Cancel)), "Avbryt");
  EXPECT_EQ(Narrow(GetLangString(E_Lang_ProductRunning2)), "Avinstallasjonen har oppdaget at Pelmor 12 kjører.");

  InitLanguage(u"Pelmor 12", 0x0416);  // Portuguese lists 43 and 44 twice; the later one wins
  EXPECT_EQ(Narrow(GetLangString(E_Lang_RestartNow)), "Reiniciar agora");
  EXPECT_EQ(Narrow(GetLangString(E_Lang_RestartRequired)),
            "Você precisa reiniciar o computador para instalar a nova versão. Deseja continuar?");

  InitLanguage(u"Pelmor 12", 0x0407);
  EXPECT_EQ(Narrow(GetLangString(E_Lang_StartProduct)), "Pelmor 12 starten");
  // The English lookup ignores the active language, German at this point.
  EXPECT_EQ(Narrow(GetEnglishLangString(E_Lang_SurveyPrice)), "The price is not appropriate.");
}

TEST_F(LangTest, SystemLanguageAndTheDebugSwitch) {
  struct Case {
    const char* locale;
    const char* ini;  // null: no file
    const char* code;
  };
  // The switch takes a decimal language id, so 1031 is 0x0407, German, and it beats the locale.
  // Section and key match in either case and with blanks around them. A value of 0, a value that
  // isn't a number, or a key outside [root] leaves the system language in charge.
  const Case cases[] = {
      {"de_DE.UTF-8", nullptr, "GER"},
      {"zh_TW.UTF-8", nullptr, "CHT"},
      {"en_US.UTF-8", "[root]\nsetup_test_language=1031\n", "GER"},
      {"en_US.UTF-8", "[ROOT]\r\n Setup_Test_Language = 2052 \r\n", "CHS"},
      {"fr_FR.UTF-8", "[root]\nsetup_test_language=0\n", "FRA"},
      {"fr_FR.UTF-8", "[other]\nsetup_test_language=1031\n", "FRA"},
      {"fr_FR.UTF-8", "[root]\nsetup_test_language=German\n", "FRA"},
      {"fr_FR.UTF-8", "[root]\nshow_info_view=1\n[setup]\nsetup_test_language=1031\n", "FRA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " / " + (c.ini ? c.ini : "no ini"));
    SetLocale(c.locale);
    // The home lasts for the whole test, so a file from the previous case would still be there.
    // Removing a file that doesn't exist just returns false.
    std::filesystem::remove(platform::KnownFolderPath(platform::KnownFolder::Documents) + "/LumDebugConfig.ini");
    if (c.ini) WriteDebugIni(c.ini);
    InitLanguage(nullptr, 0);
    EXPECT_EQ(GetLanguageCode(), c.code);
  }
  // A language given by the caller is still overridden by the switch, and a caller's id with
  // an empty low word means "the system's".
  WriteDebugIni("[root]\nsetup_test_language=1049\n");
  // The ini's 1049 is 0x0419, Russian, and wins over the German id passed here.
  InitLanguage(nullptr, 0x0407);
  EXPECT_EQ(GetLanguageCode(), "RUS");
  std::filesystem::remove(platform::KnownFolderPath(platform::KnownFolder::Documents) + "/LumDebugConfig.ini");
  SetLocale("it_IT.UTF-8");
  // 0x10000 is not zero as an int, but its low 16 bits are, so it is treated like 0 and the
  // Italian locale decides.
  InitLanguage(nullptr, 0x10000);
  EXPECT_EQ(GetLanguageCode(), "ITA");
}

// Each InitLanguage argument contradicts the locale, so an answer taken from the chosen language
// instead of the system's would be wrong both times.
TEST_F(LangTest, IsJapaneseSystemLooksAtTheSystemLanguage) {
  SetLocale("ja_JP.UTF-8");
  InitLanguage(nullptr, 0x0409);
  EXPECT_TRUE(IsJapaneseSystem());
  SetLocale("zh_CN.UTF-8");
  InitLanguage(nullptr, 0x0411);
  EXPECT_FALSE(IsJapaneseSystem());
}

TEST_F(LangTest, TextsHandedOutStayValidAcrossInitLanguage) {
  InitLanguage(u"Pelmor 12", 0x0409);
  const char16_t* english = GetLangString(E_Lang_StartProduct);
  // Compares the pointers, not the characters, so a second lookup must return the very same
  // buffer.
  EXPECT_EQ(GetLangString(E_Lang_StartProduct), english);  // cached: the same text again

  InitLanguage(u"Other Name", 0x040C);  // a second name is not taken
  const char16_t* french = GetLangString(E_Lang_StartProduct);
  EXPECT_EQ(Narrow(french), "Lancer Pelmor 12");
  EXPECT_EQ(Narrow(english), "Start Pelmor 12");  // still readable, unchanged
  EXPECT_EQ(Narrow(GetLangString(E_Lang_Cancel)), "Annuler");
}

TEST_F(LangTest, ConcurrentLookupsShareOneText) {
  InitLanguage(u"Pelmor 12", 0x0411);
  // Sized before the threads start, and each thread writes only its own element, so the vector
  // needs no lock.
  std::vector<const char16_t*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // The index is captured by value because the loop changes t while earlier threads may still be
    // running.
    threads.emplace_back([&seen, t] {
      for (int id = 0; id < kLangStringCount; ++id) GetLangString(id);
      seen[t] = GetLangString(E_Lang_ThanksForUsing);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // A pointer comparison again: threads racing to build the same text must all end up with one
  // buffer.
  for (const char16_t* text : seen) EXPECT_EQ(text, seen.front());
  EXPECT_EQ(Narrow(seen.front()), "Pelmor 12をご利用いただきありがとうございます。");
}

// The state before InitLanguage can only be seen in a fresh process.
TEST(LangFreshProcessTest, BeforeAndAfterTheFirstInitLanguage) {
  // In this style the child runs the test binary afresh instead of continuing from a fork, so no
  // InitLanguage call from an earlier test has touched its state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failed expectation inside the child would not reach the parent's results, so the checks are
  // gathered in ok and reported through the exit code.
  EXPECT_EXIT(
      {
        testsupport::TempHome home;
        bool ok = Narrow(GetLangString(E_Lang_OK)) == "UnKnow" && Narrow(GetEnglishLangString(0)) == "UnKnow" &&
                  GetLanguageCode().empty() && GetLanguageName().empty() && GetLanguageMetric(0) == 0;
        setenv("LANG", "en_US.UTF-8", 1);
        InitLanguage(nullptr, 0);  // no name given: "Demo" stays
        ok = ok && Narrow(GetLangString(E_Lang_StartProduct)) == "Start Demo";
        InitLanguage(u"Pelmor 12", 0);  // the first name given is kept
        ok = ok && Narrow(GetLangString(E_Lang_StartProduct)) == "Start Pelmor 12";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
