// The built-in language tables. Each lists its ids in the same order; a table may leave an id
// out (it then shows English) or keep the English text for it.
#pragma once

#include <cstddef>
#include <utility>

#include "ui/lang.h"

// The English table: one row per id, straight from the English texts.
extern const LangEntry (&g_langTable_English)[92];
extern const LangEntry g_langTable_ChineseSimplified[92];
extern const LangEntry g_langTable_ChineseTraditional[92];
extern const LangEntry g_langTable_Czech[92];
extern const LangEntry g_langTable_German[92];
extern const LangEntry g_langTable_Spanish[92];
extern const LangEntry g_langTable_French[92];
extern const LangEntry g_langTable_Hungarian[92];
extern const LangEntry g_langTable_Italian[92];
extern const LangEntry g_langTable_Japanese[92];
extern const LangEntry g_langTable_Dutch[92];
extern const LangEntry g_langTable_Norwegian[83];
extern const LangEntry g_langTable_Polish[92];
extern const LangEntry g_langTable_Portuguese[94];
extern const LangEntry g_langTable_Russian[92];
extern const LangEntry g_langTable_Swedish[92];
// A second Spanish variant: the Spanish table with English for ids 21, 52, 53, 54 and 56; no
// language selects it.
extern const LangEntry (&g_langTable_Spanish2)[92];

// A table made at compile time from the rows Row(0) to Row(N - 1), for the tables that follow
// from another one.
template <LangEntry (*Row)(std::size_t), typename Indices>
struct MadeLangTable;
template <LangEntry (*Row)(std::size_t), std::size_t... I>
struct MadeLangTable<Row, std::index_sequence<I...>> {
  static constexpr LangEntry rows[] = {Row(I)...};
};
template <LangEntry (*Row)(std::size_t), std::size_t N>
constexpr const LangEntry (&MakeLangTable())[N] {
  return MadeLangTable<Row, std::make_index_sequence<N>>::rows;
}
