// The shape of every language table, and that the fonts the setup draws with have a glyph for
// every character of every text.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf.h"
#include "tests/support/temp_home.h"
#include "ui/lang.h"
#include "ui/lang_english.h"
#include "ui/lang_tables.h"

namespace {

enum class Script { Latin, Cjk };

struct Table {
  const char* language;
  const LangEntry* entries;
  int count;
  int expectedCount;
  std::set<int> missing;
  const char* clickToInstall;
  const char* countdown;  // null: the English text
  Script script;
};

template <std::size_t N>
Table Make(const char* language, const LangEntry (&entries)[N], int expected, std::set<int> missing,
           const char* id0, const char* id53, Script script = Script::Latin) {
  return {language, entries, static_cast<int>(N), expected, std::move(missing), id0, id53, script};
}

const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = {
      Make("English", g_langTable_English, 92, {}, "Click to Install",
           "Installation will start automatically in XXX seconds."),
      Make("Chinese (Simplified)", g_langTable_ChineseSimplified, 92, {}, "快速安装", "安装将在XXX秒后自动开始。",
           Script::Cjk),
      Make("Chinese (Traditional)", g_langTable_ChineseTraditional, 92, {}, "快速安裝", "安裝將在XXX秒後自動開始。",
           Script::Cjk),
      Make("Czech", g_langTable_Czech, 92, {}, "Klikněte pro instalaci",
           "Instalace se automaticky spustí za XXX sekund."),
      Make("German", g_langTable_German, 92, {}, "Installieren",
           "Die Installation startet automatisch in XXX Sekunden."),
      Make("Spanish", g_langTable_Spanish, 92, {}, "Instalación",
           "La instalación comenzará automáticamente en XXX segundos."),
      Make("Spanish (second variant)", g_langTable_Spanish2, 92, {}, "Instalación", nullptr),
      Make("French", g_langTable_French, 92, {}, "Cliquez pour installer",
           "L'installation démarrera automatiquement dans XXX secondes."),
      Make("Hungarian", g_langTable_Hungarian, 92, {}, "Telepítés", nullptr),
      Make("Italian", g_langTable_Italian, 92, {}, "Installa",
           "L'installazione partirà automaticamente tra XXX secondi."),
      Make("Japanese", g_langTable_Japanese, 92, {}, "クイックインストール",
           "インストールプロセスがXXX秒後で自動的に開始します。", Script::Cjk),
      Make("Dutch", g_langTable_Dutch, 92, {}, "Installatie", nullptr),
      Make("Norwegian", g_langTable_Norwegian, 83, {29, 30, 54, 57, 58, 59, 75, 76, 80}, "Installering", nullptr),
      Make("Polish", g_langTable_Polish, 92, {}, "Instalacja", "Instalacja rozpocznie się za XXX sekund."),
      Make("Portuguese", g_langTable_Portuguese, 94, {}, "Instalaçăo",
           "A instalação automática iniciará em XXX segundos."),
      Make("Russian", g_langTable_Russian, 92, {}, "Установка", "Установка начнётся автоматически через XXX секунд"),
      Make("Swedish", g_langTable_Swedish, 92, {}, "Installering",
           "Installationen startar automatiskt inom XXX sekunder."),
  };
  return tables;
}

std::string Narrow(const char16_t* text) { return platform::Utf16ToUtf8(text); }

std::size_t Count(std::u16string_view text, std::u16string_view token) {
  std::size_t n = 0;
  for (std::size_t at = text.find(token); at != std::u16string_view::npos; at = text.find(token, at + token.size()))
    ++n;
  return n;
}

const char16_t* TextOf(const Table& table, int id) {
  const char16_t* text = nullptr;
  for (int i = 0; i < table.count; ++i) {
    if (table.entries[i].id == id) text = table.entries[i].text;  // the later entry wins
  }
  return text;
}

TEST(LangTablesTest, CountsGapsAndOrder) {
  for (const Table& table : Tables()) {
    SCOPED_TRACE(table.language);
    EXPECT_EQ(table.count, table.expectedCount);
    std::vector<int> expected;
    for (int id = 0; id < kLangStringCount; ++id) {
      if (!table.missing.count(id)) expected.push_back(id);
      if (table.entries == g_langTable_Portuguese && id == 44) expected.insert(expected.end(), {43, 44});
    }
    std::vector<int> ids;
    for (int i = 0; i < table.count; ++i) {
      ids.push_back(table.entries[i].id);
      ASSERT_NE(table.entries[i].text, nullptr);
      EXPECT_NE(table.entries[i].text[0], u'\0') << "id " << table.entries[i].id;
    }
    EXPECT_EQ(ids, expected);
  }
}

TEST(LangTablesTest, TellingRowsAndPlaceholders) {
  const std::u16string_view tokens[] = {u"__PRODUCT_NAME__", u"XXX", kLangWebHost};
  for (const Table& table : Tables()) {
    SCOPED_TRACE(table.language);
    EXPECT_EQ(Narrow(TextOf(table, E_Lang_ClickToInstall)), table.clickToInstall);
    EXPECT_EQ(Narrow(TextOf(table, E_Lang_AutoInstallCountdown)),
              table.countdown ? table.countdown : Narrow(kEnglishText[E_Lang_AutoInstallCountdown]));
    // A translation keeps what the callers fill in or replace.
    for (int i = 0; i < table.count; ++i) {
      const LangEntry& entry = table.entries[i];
      for (std::u16string_view token : tokens) {
        EXPECT_EQ(Count(entry.text, token), Count(kEnglishText[entry.id], token))
            << "id " << entry.id << ", " << Narrow(std::u16string(token).c_str());
      }
    }
  }
  // The second Spanish variant differs from the first only by English in five places.
  for (int id = 0; id < kLangStringCount; ++id) {
    const bool english = id == 21 || id == 52 || id == 53 || id == 54 || id == 56;
    EXPECT_EQ(std::u16string_view(g_langTable_Spanish2[id].text),
              english ? kEnglishText[id] : g_langTable_Spanish[id].text)
        << id;
  }
}

// Faces as the setup names them, and the families they are drawn with here.
constexpr const char* kCjkUiFamily = "WenQuanYi Micro Hei";  // "微软雅黑"
constexpr const char* kArialFamily = "Liberation Sans";      // "ArialMT"
constexpr const char* kShellFamily = "DejaVu Sans";          // "MS Shell Dlg"
// A Latin face with the CJK face behind it, as CJK text in an "ArialMT" control is drawn.
constexpr const char* kArialWithCjk = "Liberation Sans,WenQuanYi Micro Hei";

struct GObjectDeleter {
  void operator()(void* object) const { g_object_unref(object); }
};

class GlyphChecker {
 public:
  GlyphChecker()
      : map_(pango_cairo_font_map_new()),
        context_(pango_font_map_create_context(map_.get())),
        layout_(pango_layout_new(context_.get())) {
    pango_cairo_context_set_resolution(context_.get(), 96.0);
    pango_layout_set_width(layout_.get(), 400 * PANGO_SCALE);
    pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
  }

  // Pango's count of characters that no font of `families` (a comma-separated list) has a
  // glyph for; every run must really be drawn in one of them, never in another system font.
  // One family is asked alone; a list is asked with fallback, which tries its families first.
  int UnknownGlyphs(const std::string& text, const std::string& families, std::string* wrongFamily) {
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_new(), pango_font_description_free);
    pango_font_description_set_family(font.get(), families.c_str());
    pango_font_description_set_absolute_size(font.get(), 14 * PANGO_SCALE);
    pango_layout_set_font_description(layout_.get(), font.get());
    PangoAttrList* attributes = pango_attr_list_new();
    if (families.find(',') == std::string::npos) pango_attr_list_insert(attributes, pango_attr_fallback_new(FALSE));
    pango_layout_set_attributes(layout_.get(), attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_text(layout_.get(), text.data(), static_cast<int>(text.size()));

    PangoLayoutIter* iter = pango_layout_get_iter(layout_.get());
    do {
      PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
      if (run == nullptr) continue;
      PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
      const char* usedFamily = pango_font_description_get_family(used);
      if (usedFamily == nullptr || !IsListed(families, usedFamily)) *wrongFamily = usedFamily ? usedFamily : "?";
      pango_font_description_free(used);
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return pango_layout_get_unknown_glyphs_count(layout_.get());
  }

  // The width in pixels of one line of `text` in `family` at `pixels` em height.
  int Width(const std::string& text, const char* family, int pixels) {
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_new(), pango_font_description_free);
    pango_font_description_set_family(font.get(), family);
    pango_font_description_set_absolute_size(font.get(), pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout_.get(), font.get());
    pango_layout_set_attributes(layout_.get(), nullptr);
    pango_layout_set_width(layout_.get(), -1);
    pango_layout_set_text(layout_.get(), text.data(), static_cast<int>(text.size()));
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout_.get(), &width, &height);
    pango_layout_set_width(layout_.get(), 400 * PANGO_SCALE);
    return width;
  }

 private:
  static bool IsListed(const std::string& families, std::string_view family) {
    std::size_t start = 0;
    while (start <= families.size()) {
      const std::size_t comma = std::min(families.find(',', start), families.size());
      if (std::string_view(families).substr(start, comma - start) == family) return true;
      start = comma + 1;
    }
    return false;
  }

  std::unique_ptr<PangoFontMap, GObjectDeleter> map_;
  std::unique_ptr<PangoContext, GObjectDeleter> context_;
  std::unique_ptr<PangoLayout, GObjectDeleter> layout_;
};

TEST(LangTablesTest, EveryTextHasGlyphsInTheSetupFonts) {
  GlyphChecker checker;
  const auto report = [](const Table& table, const LangEntry& entry, const std::string& how, const std::string& text) {
    ADD_FAILURE() << table.language << " id " << entry.id << " " << how << ": " << text;
  };
  for (const Table& table : Tables()) {
    // The language's own face must hold every character by itself: the Latin and Cyrillic
    // texts are drawn in all three faces, the CJK texts in the CJK face, and both in the
    // Latin-faced controls with the CJK face behind the Latin one.
    const std::vector<const char*> faces =
        table.script == Script::Cjk
            ? std::vector<const char*>{kCjkUiFamily, kArialWithCjk}
            : std::vector<const char*>{kArialFamily, kShellFamily, kCjkUiFamily, kArialWithCjk};
    for (int i = 0; i < table.count; ++i) {
      const LangEntry& entry = table.entries[i];
      const std::string text = Narrow(entry.text);
      for (const char* families : faces) {
        std::string wrongFamily;
        if (checker.UnknownGlyphs(text, families, &wrongFamily) != 0) report(table, entry, families, text);
        if (!wrongFamily.empty()) report(table, entry, "drawn in " + wrongFamily, text);
      }
    }
  }
}

// The first page places its Accept and Join boxes, the two links after them and the main button
// by the language's layout widths; each text must fit its box in the installer's UI face.
TEST(LangTablesTest, FirstPageTextsFitTheirBoxes) {
  testsupport::TempHome home;  // the debug ini is looked for in Documents
  GlyphChecker checker;
  const auto check = [&checker](int langId, int id, int pixels, int room) {
    const std::string text = Narrow(GetLangString(id));
    const int width = checker.Width(text, kCjkUiFamily, pixels);
    // One pixel of slack: two 14 px CJK characters take 28 of the 27 px that the Chinese and
    // Japanese widths leave.
    EXPECT_LE(width, room + 1) << "language " << std::hex << langId << std::dec << " id " << id << ": " << text;
  };
  for (int langId : {0x0409, 0x0804, 0x0404, 0x0405, 0x0407, 0x0C0A, 0x040C, 0x040E, 0x0410, 0x0411, 0x0413,
                     0x0414, 0x0415, 0x0416, 0x0419, 0x041D}) {
    InitLanguage(u"Pelmor 12", langId);
    check(langId, E_Lang_Accept, 14, GetLanguageMetric(0) - 25);  // label box (20, 0, M0 - 25, 20)
    check(langId, E_Lang_UserLicenseAgreement, 14, GetLanguageMetric(1));
    check(langId, E_Lang_Join, 14, GetLanguageMetric(2) - 25);
    check(langId, E_Lang_UserExperienceProgram, 14, GetLanguageMetric(3));
    check(langId, E_Lang_ClickToInstall, 27, GetLanguageMetric(4) - 4);  // 20 pt, inside a 2 px border
  }
}

}  // namespace
