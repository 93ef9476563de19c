// English: the texts as they stand, one row per id.
#include "ui/lang_english.h"
#include "ui/lang_tables.h"

namespace {

constexpr LangEntry EnglishRow(std::size_t id) { return InEnglish(static_cast<std::int32_t>(id)); }

}  // namespace

constinit const LangEntry (&g_langTable_English)[92] = MakeLangTable<EnglishRow, 92>();
