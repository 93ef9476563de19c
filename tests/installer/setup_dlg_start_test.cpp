// The dialog's start: its log lines, the data block and the version text, the option flags read
// from the registry, the texts and fonts in several languages, and the threads it starts.
#include <gtest/gtest.h>

#include <regex>

#include "foundation/registry.h"
#include "foundation/system_info.h"
#include "foundation/text_convert.h"
#include "installer/product_config_access.h"
#include "installer/setup_globals.h"
#include "platform/canvas/font.h"
#include "tests/installer/setup_dlg_fixture.h"
#include "ui/button_ctrl_ex.h"
#include "ui/check_ctrl.h"
#include "ui/lang.h"
#include "ui/static_ctrl.h"

namespace setuptest {
namespace {

// The same name keys two things: MakeRegistryKeyName must return it, and WriteTyped stores
// cfg_flag under it. An x64 package adds a suffix in parentheses, which any regex built from the
// name has to escape.
std::string EntryName() { return CfgGetInstallDirName() + (IsX64Package() ? " (x64)" : ""); }

TEST_F(DialogTest, StartWritesItsLinesFillsTheDataBlockAndRunsItsThreads) {
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  const std::string log = Log();
  // The replacement puts a backslash before each parenthesis of the name, so " (x64)" matches as
  // text and not as a group. In this regex grammar "[^]" also matches line ends, which "." does
  // not, so other lines may stand between the three but their order is fixed. The -1 is the flag's
  // value when the registry holds none.
  const std::regex lines(
      "Read Setup Cfg Flag : -1, root\\(" + std::regex_replace(EntryName(), std::regex("[()]"), "\\$&") +
      "\\), key\\(cfg_flag\\)\\.\r\n[^]*Serial number is: [^\r]*\r\n[^]*Install type new\\.\r\n");
  EXPECT_TRUE(std::regex_search(log, lines)) << log;
  EXPECT_EQ(log.find("Get version error"), std::string::npos);
  // The machine's identifier never reaches the log whole.
  const std::string id = QueryMachineId();
  // An identifier of four characters or fewer would be its own masked prefix, and an empty one is
  // found in every log, so the two checks below would say nothing.
  ASSERT_GT(id.size(), 4u);
  EXPECT_EQ(log.find(id), std::string::npos);
  EXPECT_NE(log.find("Serial number is: " + id.substr(0, 4) + "*"), std::string::npos);

  using Text = PackageInfoBlock::Text;
  const PackageInfoBlock& block = dialog.m_packageInfo;
  EXPECT_EQ(block.GetText(Text::ProgramFolder), "Pelmor 12");
  EXPECT_EQ(block.GetText(Text::ProductName), "Pelmor 12");
  EXPECT_EQ(block.GetText(Text::ProductName2), "Pelmor 12");
  EXPECT_EQ(block.GetText(Text::Version), "12.1.0.8");
  EXPECT_EQ(block.GetText(Text::Date), "13/06/2023");
  EXPECT_EQ(block.GetText(Text::Copyright), GetCopyrightText());
  EXPECT_EQ(block.GetText(Text::HelpAddress), "");
  EXPECT_EQ(block.IsX64(), IsX64Package());
  EXPECT_EQ(dialog.m_strVersion, "12.1.0.8");
  EXPECT_EQ(dialog.m_strStatsVersion, "12108");
  EXPECT_EQ(dialog.m_strAppFrom, "official");
  EXPECT_EQ(dialog.InstallPath(),
            StringToWString((home_.sysroot() / "opt/Pelmor/Pelmor 12").string()));
  EXPECT_EQ(dialog.GetPackageProductName(), "Pelmor 12");
  EXPECT_EQ(dialog.MakeRegistryKeyName("Pelmor 12"), EntryName());

  EXPECT_TRUE(dialog.RepaintThreadRunning());
  EXPECT_FALSE(dialog.AnimationThreadRunning());  // only an install starts it
  // The check ends in its own time after Start has returned, so its flag is polled and not read
  // once.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return dialog.m_bTokenCheckDone.load(); }));
}

TEST_F(DialogTest, PersonalDataBesideTheLogMakesAReinstall) {
  // The files have to be there before Start, which decides and logs the install type; without them
  // the test above gets "new".
  testsupport::WriteFileBytes(home_.home() / "Documents/Pelmor/Pelmor12/Log/install.log", "");
  testsupport::WriteFileBytes(home_.home() / "Documents/Pelmor/Pelmor12/Log/old.log", "x");
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  EXPECT_NE(Log().find("Install type reinstall.\r\n"), std::string::npos);
}

TEST(SetupVersionText, OnlyDigitsAndDotsMakeAVersion) {
  // English is set first because the edition text depends on the language, and the cases expect
  // the word "official" unchanged.
  InitLanguage(u"Pelmor 12", 0x0409);
  struct Case {
    const char* text;
    bool ok;
    const char* version;
    const char* date;
  };
  // Length is judged before shape: "123456" passes without a dot, while "1.2.3" is well formed but
  // has only five characters. Six blanks are long enough yet hold no version word, five dotted
  // parts are one too many, and 33 digits in a row are refused as well.
  for (const Case& c : {Case{"12.1.0.8 official (13/06/2023)", true, "12.1.0.8", "13/06/2023"},
                        Case{"12.1.0.8   official   (13/06/2023)", true, "12.1.0.8", "13/06/2023"},
                        Case{"123456", true, "123456", ""},
                        Case{"12345", false, "", ""},   // five characters count as missing
                        Case{"1.2.3", false, "", ""},
                        Case{"abc.1 official", false, "", ""},
                        Case{"1..2 official", false, "", ""},
                        Case{"1.2. official", false, "", ""},
                        Case{"1.2.3.4.5 official", false, "", ""},
                        Case{"12.1;rm -rf official", false, "", ""},
                        Case{"      ", false, "", ""},
                        Case{"123456789012345678901234567890123 x", false, "", ""}}) {
    std::string version, edition, date;
    EXPECT_EQ(SetupDlg::ParseVersionText(c.text, version, edition, date), c.ok) << c.text;
    // After a refusal only the return value counts; what the three strings then hold is not
    // checked.
    if (!c.ok) continue;
    EXPECT_EQ(version, c.version) << c.text;
    EXPECT_EQ(date, c.date) << c.text;
    EXPECT_EQ(edition, c.text) << c.text;  // English "official" stays
  }
  // A date word too long for its field is cut to it.
  PackageInfoBlock block;
  // Of the 20 characters the first 15 stay, so the cut falls inside the minutes.
  block.SetText(PackageInfoBlock::Text::Date, "2023-06-13T10:00:00Z");
  EXPECT_EQ(block.GetText(PackageInfoBlock::Text::Date), "2023-06-13T10:0");
}

struct FlagCase {
  const char* name;
  std::function<void(DialogTest&)> write;  // null: no value
  // The value the dialog holds after Start; -1 stands for a value that is missing or has the wrong
  // type or size.
  int flag;
  bool desktop;
  bool join;
};

class CfgFlagTest : public DialogTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(CfgFlagTest, OnlyADwordValueSetsTheBoxes) {
  const FlagCase& c = GetParam();
  // Start reads the flag, so the value has to be in the registry before the dialog is started.
  if (c.write) c.write(*this);
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  EXPECT_EQ(dialog.m_nCfgFlag, c.flag);
  // The expected boxes fit one bit each: 1 is the desktop box, 2 the join box. -1 has both bits
  // set, so an unusable value leaves both ticked, while a stored 0 clears both.
  EXPECT_EQ(dialog.m_pChkDesktop->GetCheck() != 0, c.desktop);
  EXPECT_EQ(dialog.m_pChkJoinPlan->GetCheck() != 0, c.join);
  // These two boxes are ticked whatever the flag says.
  EXPECT_TRUE(dialog.m_pChkRunAfter->GetCheck());
  EXPECT_TRUE(dialog.m_pChkAccept->GetCheck());
  EXPECT_NE(Log().find("Read Setup Cfg Flag : " + std::to_string(c.flag) + ", root("),
            std::string::npos);
  if (!c.write) {
    // Reading made no key.
    platform::RegKey key;
    // Opened for reading, so the probe itself creates nothing; 2 is the system's "file not found".
    // The other cases are left out because WriteTyped makes the key.
    EXPECT_EQ(platform::reg::Open(HKEY_LOCAL_MACHINE, std::string(kUninstallKeyPath) + EntryName(),
                                  platform::RegAccess::Read, DefaultRegView(), key),
              2u);
  }
}

// Type and size go through unchecked, so a case can store a value that is no proper DWORD. It
// returns void because the ASSERT macros need that.
void WriteTyped(std::uint32_t type, const void* data, std::size_t size) {
  testsupport::ScopedEnv elevated("PELMOR_ELEVATED", "1");
  platform::RegKey key;
  ASSERT_EQ(platform::reg::Create(HKEY_LOCAL_MACHINE, std::string(kUninstallKeyPath) + EntryName(),
                                  DefaultRegView(), key),
            0u);
  ASSERT_EQ(platform::reg::SetValue(key, "cfg_flag", type, data, size), 0u);
}

// Sizes are given by hand because the data holds zero bytes. DWORDs are little-endian: "\2\0\0\0"
// is 2. The text, short and qword cases all hold zeros or "0", so reading them by mistake would
// give 0 and clear the boxes, not -1.
INSTANTIATE_TEST_SUITE_P(
    Values, CfgFlagTest,
    ::testing::Values(
        FlagCase{"missing", nullptr, -1, true, true},
        FlagCase{"none", [](DialogTest&) { WriteTyped(REG_DWORD, "\0\0\0\0", 4); }, 0, false, false},
        FlagCase{"desktop", [](DialogTest&) { WriteTyped(REG_DWORD, "\1\0\0\0", 4); }, 1, true, false},
        FlagCase{"join", [](DialogTest&) { WriteTyped(REG_DWORD, "\2\0\0\0", 4); }, 2, false, true},
        FlagCase{"text", [](DialogTest&) { WriteTyped(REG_SZ, "0", 2); }, -1, true, true},
        FlagCase{"short", [](DialogTest&) { WriteTyped(REG_DWORD, "\0\0", 2); }, -1, true, true},
        FlagCase{"qword", [](DialogTest&) { WriteTyped(REG_QWORD, "\0\0\0\0\0\0\0\0", 8); }, -1,
                 true, true}),
    [](const auto& info) { return std::string(info.param.name); });

class LanguageTest : public DialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LanguageTest, TextsLayoutAndFontsFollowTheSystemLanguage) {
  // The language is chosen before the dialog exists, since Start takes its texts, widths and fonts
  // from it.
  lang_.Set(GetParam());
  TestDialog& dialog = Make();
  ASSERT_TRUE(Start(dialog));
  const std::u16string caption = GetLangString(E_Lang_ClickToInstall);
  // Guards the comparisons below: if the language had stayed English, both sides would still
  // agree.
  EXPECT_NE(caption, u"Click to Install");
  EXPECT_EQ(dialog.m_pBtnInstall->GetText(), caption);
  // Metric 4 is the button's width, centred in the 622 pixel dialog: a width of 200 would give
  // left 211 and right 411.
  const int m4 = GetLanguageMetric(4);
  EXPECT_EQ(dialog.m_pBtnInstall->GetCommonRect()->GetRect()->left, (622 - m4) / 2);
  EXPECT_EQ(dialog.m_pBtnInstall->GetCommonRect()->GetRect()->right, (622 - m4) / 2 + m4);
  EXPECT_EQ(dialog.m_pChkCustom->GetText(), GetLangString(E_Lang_Custom));
  const bool japanese = std::string(GetParam()).starts_with("ja");
  // Only Japanese expects the other face here; Chinese gets ArialMT like German and French.
  EXPECT_EQ(dialog.m_hFontSmall->spec().face, japanese ? u"\u5FAE\u8F6F\u96C5\u9ED1" : u"ArialMT");
  EXPECT_NE(dialog.m_pEditionText->GetText().find(GetLangString(E_Lang_Official)),
            std::u16string::npos);
  // The first second of the headless clock brings up the countdown, still showing the full number
  // of seconds.
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitIdle());
  std::u16string countdown = GetLangString(E_Lang_AutoInstallCountdown);
  ReplaceAllW(countdown, u"XXX", StringToWString(std::to_string(kAutoInstallSeconds)));
  EXPECT_EQ(dialog.m_pStatusText->GetText(), countdown);

  // The caption is drawn with glyphs of the width it measures, centred in the button.
  ASSERT_TRUE(WaitForPaint(dialog));
  const RECT button = *dialog.m_pBtnInstall->GetCommonRect()->GetRect();
  // The search area is three pixels inside the button on each side, which keeps its edge out of
  // the measured ink.
  const auto [low, high] = InkExtent(hwnd_, {button.left + 3, button.top + 3, button.right - 3,
                                             button.bottom - 3},
                                     CfgGetSkinColors()[8]);
  ASSERT_GE(low, 0);
  const int measured = dialog.m_pBtnInstall->m_hFont->MeasureRun(caption);
  // Both ends are inked columns, hence the + 1: ink from 250 to 371 is 122 wide with its middle at
  // 310. Ink and measured run may differ slightly, so three pixels are allowed.
  EXPECT_NEAR(high - low + 1, measured, 3);
  EXPECT_NEAR((low + high) / 2, (button.left + button.right) / 2, 3);
}

// Test names may hold only letters, digits and underscores, so the locale is cut to its first two
// letters, which differ for all four.
INSTANTIATE_TEST_SUITE_P(Systems, LanguageTest,
                         ::testing::Values("de_DE.UTF-8", "zh_CN.UTF-8", "ja_JP.UTF-8",
                                           "fr_FR.UTF-8"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

}  // namespace
}  // namespace setuptest
