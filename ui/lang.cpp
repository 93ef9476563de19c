/*
 * Chooses the interface language and serves its texts by id. InitLanguage has to run first, since
 * until a table is loaded the lookups find nothing. It fills one map with English alone and
 * another with English overlaid by the chosen language, so an untranslated id falls back to
 * English. Lookup puts the product name into a text on first request and caches the result. One
 * mutex guards all of this state, and the getters for code, name and metrics read it under the
 * same lock.
 */
#include "ui/lang.h"

#include <deque>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "foundation/debug_switches.h"
#include "foundation/log.h"
#include "foundation/text_convert.h"
#include "platform/host_profile.h"
#include "ui/lang_tables.h"

namespace {

// Returned for an id that the map lacks, so callers need no null check for it.
constexpr char16_t kUnknownText[] = u"UnKnow";
const std::u16string kProductNameToken = u"__PRODUCT_NAME__";

using Metrics = int[6];
// GetLanguageMetric reads these by position, so the order within a row must be the same for every
// language. LangState keeps a plain pointer to the row, which needs static storage.
constexpr Metrics kMetricsEnglish = {75, 165, 55, 320, 240, 180};
constexpr Metrics kMetricsChinese = {52, 95, 52, 170, 180, 180};
constexpr Metrics kMetricsCzech = {90, 270, 90, 360, 300, 180};
constexpr Metrics kMetricsGerman = {105, 190, 105, 450, 180, 180};
constexpr Metrics kMetricsSpanish = {80, 280, 80, 460, 180, 180};
constexpr Metrics kMetricsFrench = {85, 220, 90, 420, 300, 180};
constexpr Metrics kMetricsHungarian = {100, 220, 110, 410, 180, 180};
constexpr Metrics kMetricsItalian = {90, 270, 105, 480, 180, 180};
constexpr Metrics kMetricsJapanese = {52, 165, 52, 295, 320, 180};
constexpr Metrics kMetricsDutch = {103, 260, 103, 360, 180, 180};
constexpr Metrics kMetricsNorwegian = {65, 130, 75, 360, 200, 180};
constexpr Metrics kMetricsPolish = {85, 260, 72, 300, 180, 180};
constexpr Metrics kMetricsPortuguese = {75, 230, 85, 470, 180, 180};
constexpr Metrics kMetricsRussian = {88, 360, 143, 400, 180, 180};
constexpr Metrics kMetricsSwedish = {93, 160, 70, 320, 180, 180};

// Holds only pointers to tables, literals and metric rows with static storage, so copies stay
// valid. logFormat must take exactly one int.
struct Language {
  const LangEntry* table;
  int count;
  const char* logFormat;
  const char* name;
  const char* code;
  const int* metrics;
};

// Taking the table as an array reference lets N supply the entry count; a plain pointer would lose
// it.
template <std::size_t N>
constexpr Language Make(const LangEntry (&table)[N], const char* log, const char* name, const char* code,
                        const Metrics& metrics) {
  return {table, static_cast<int>(N), log, name, code, metrics};
}

Language ChooseLanguage(int langId) {
  // The low ten bits are the primary language, so regional variants share a case: 0x0407 and
  // 0x0C07 both give 0x07, German.
  switch (langId & 0x3FF) {
    // Catalan has no table of its own and uses the Spanish one.
    case 0x03:
      return Make(g_langTable_Spanish, "Language is CATALA(XiBanYa), id = %d", "Spanish", "ESP", kMetricsSpanish);
    case 0x04:
      // The bits above the primary language tell the Chinese variants apart: 0x0804 >> 10 is 2,
      // Simplified, while 0x0404 >> 10 is 1 and falls through to Traditional.
      if ((langId >> 10) == 2)
        return Make(g_langTable_ChineseSimplified, "Language is CHS(JianTi), id = %d", "Chinese(Simplified)",
                    "CHS", kMetricsChinese);
      return Make(g_langTable_ChineseTraditional, "Language is ZH(FanTi), id = %d", "Chinese(Traditional)", "CHT",
                  kMetricsChinese);
    case 0x05:
      return Make(g_langTable_Czech, "Language is CZ(JieKe), id = %d", "Czech", "CSY", kMetricsCzech);
    case 0x07:
      return Make(g_langTable_German, "Language is DE(DeGuo), id = %d", "German", "GER", kMetricsGerman);
    case 0x0A:
      return Make(g_langTable_Spanish, "Language is SPANISH(XiBanYa), id = %d", "Spanish", "ESP", kMetricsSpanish);
    case 0x0C:
      return Make(g_langTable_French, "Language is FR(FaGuo), id = %d", "French", "FRA", kMetricsFrench);
    case 0x0E:
      return Make(g_langTable_Hungarian, "Language is HU(XiongYaLi), id = %d", "Hungarian", "HUN", kMetricsHungarian);
    case 0x10:
      return Make(g_langTable_Italian, "Language is IT(YiDaLi), id = %d", "Italian", "ITA", kMetricsItalian);
    case 0x11:
      return Make(g_langTable_Japanese, "Language is JP(RiBen), id = %d", "Japanese", "JPN", kMetricsJapanese);
    case 0x13:
      return Make(g_langTable_Dutch, "Language is NL(HeLan), id = %d", "Dutch", "NLD", kMetricsDutch);
    case 0x14:
      return Make(g_langTable_Norwegian, "Language is NO(NuoWei), id = %d", "Norwegian", "NOR", kMetricsNorwegian);
    case 0x15:
      return Make(g_langTable_Polish, "Language is PL(BoLan), id = %d", "Polish", "POL", kMetricsPolish);
    case 0x16:
      return Make(g_langTable_Portuguese, "Language is PT(PuTaoYa), id = %d", "Portuguese", "BRA",
                  kMetricsPortuguese);
    case 0x19:
      return Make(g_langTable_Russian, "Language is RU(ErLuoSi), id = %d", "Russian", "RUS", kMetricsRussian);
    case 0x1D:
      return Make(g_langTable_Swedish, "Language is SVE(RuiDian), id = %d", "Swedish", "SVE", kMetricsSwedish);
    default:
      return Make(g_langTable_English, "Language is EN, id = %d", "English", "ENU", kMetricsEnglish);
  }
}

using TextMap = std::unordered_map<int, const char16_t*>;

// Everything InitLanguage chooses, under one lock. Finished texts live in `finished`, which only
// grows, so a pointer handed out stays valid even after InitLanguage starts afresh.
struct LangState {
  std::mutex lock;
  TextMap current;
  TextMap english;
  // Product-name substitution is already done in the cached texts, so a cache must be emptied when
  // its map changes.
  TextMap currentCache;
  TextMap englishCache;
  // A deque leaves existing elements in place when one is added at the end. A vector would move
  // its strings, and the pointers already handed out could dangle.
  std::deque<std::u16string> finished;
  std::u16string productName = u"Demo";
  bool productNameStored = false;
  std::string name;
  std::string code;
  const int* metrics = nullptr;
};

// Never destroyed: a worker that still looks a text up while the process exits finds it.
LangState& State() {
  static LangState* state = new LangState;
  return *state;
}

// Entries overwrite those with the same id and leave the others alone, which is what makes
// overlaying work; within a table the last duplicate wins. Only the text pointers are stored, so
// the table's texts must outlive the map.
void ApplyTable(TextMap& map, const LangEntry* table, int count) {
  if (table == nullptr) return;
  for (int i = 0; i < count; ++i) map[table[i].id] = table[i].text;
}

std::u16string WithProductName(const char16_t* tableText, const std::u16string& name) {
  std::u16string text(tableText);
  return ReplaceAllW(text, kProductNameToken, name);
}

// The system's UI language (GetSystemDefaultLangID).
int SystemDefaultLangId() { return platform::GetHostProfile().uiLanguage; }

// The member pointers let both public lookups share this code; map and cache must be a matching
// pair. The returned pointer may be used after the lock is released because its text lives in
// finished.
const char16_t* Lookup(const TextMap LangState::*map, TextMap LangState::*cache, int id) {
  LangState& state = State();
  std::lock_guard guard(state.lock);
  const auto entry = (state.*map).find(id);
  if (entry == (state.*map).end()) return kUnknownText;
  // Only the first request for an id creates the slot and builds the text; later ones return the
  // same pointer.
  auto [slot, made] = (state.*cache).try_emplace(id, nullptr);
  if (made) slot->second = state.finished.emplace_back(WithProductName(entry->second, state.productName)).c_str();
  return slot->second;
}

}  // namespace

int InitLanguage(const char16_t* productName, int langId) {
  int chosen = langId;
  // Only the low 16 bits decide whether the caller named a language; zero there means the
  // system's.
  if ((chosen & 0xFFFF) == 0) chosen = SystemDefaultLangId();
  // A non-zero ini value overrides both the caller and the system: 0x0407 forces German whatever
  // was passed.
  if (const int forced = ReadDebugIniValue(u"setup_test_language", 0); forced != 0) chosen = forced;
  const Language language = ChooseLanguage(chosen);
  WriteLog(language.logFormat, chosen);

  LangState& state = State();
  std::lock_guard guard(state.lock);
  // The first non-null name sticks, and later calls can change only the language. A null leaves
  // the default in place and the choice open.
  if (productName != nullptr && !state.productNameStored) {
    state.productName = productName;
    state.productNameStored = true;
  }
  state.current.clear();
  state.english.clear();
  // Without this, ids requested earlier would keep answering in the previous language.
  state.currentCache.clear();
  state.englishCache.clear();
  ApplyTable(state.current, g_langTable_English, static_cast<int>(std::size(g_langTable_English)));
  ApplyTable(state.english, g_langTable_English, static_cast<int>(std::size(g_langTable_English)));
  // Must come after the English table, or English would overwrite the translations.
  ApplyTable(state.current, language.table, language.count);
  state.name = language.name;
  state.code = language.code;
  state.metrics = language.metrics;
  return 1;
}

const char16_t* GetLangString(int id) { return Lookup(&LangState::current, &LangState::currentCache, id); }

// Stays English whatever language was chosen, and ApplyLanguageTable does not affect it.
const char16_t* GetEnglishLangString(int id) { return Lookup(&LangState::english, &LangState::englishCache, id); }

// Returns a copy made under the lock, so a later InitLanguage cannot change it in the caller's
// hands. Empty before the first InitLanguage.
std::string GetLanguageCode() {
  LangState& state = State();
  std::lock_guard guard(state.lock);
  return state.code;
}

std::string GetLanguageName() {
  LangState& state = State();
  std::lock_guard guard(state.lock);
  return state.name;
}

// Gives 0 before InitLanguage and for an index outside 0 to 5. With German chosen, index 3 gives
// 450.
int GetLanguageMetric(int index) {
  LangState& state = State();
  std::lock_guard guard(state.lock);
  if (state.metrics == nullptr || index < 0 || index > 5) return 0;
  return state.metrics[index];
}

// Asks the system, not the chosen language, so it stays true on a Japanese system even when German
// texts are shown.
bool IsJapaneseSystem() { return (SystemDefaultLangId() & 0x3FF) == 0x11; }

// Lays more entries over the current language; they last until the next InitLanguage clears the
// map.
void ApplyLanguageTable(const LangEntry* table, int count) {
  LangState& state = State();
  std::lock_guard guard(state.lock);
  ApplyTable(state.current, table, count);
  // Replaced ids are rebuilt on their next lookup, while pointers obtained earlier keep showing
  // the old text.
  state.currentCache.clear();
}
