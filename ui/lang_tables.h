// The built-in language tables. Each lists its ids in the same order; a table may leave an id
// out (it then shows English) or keep the English text for it.
#pragma once

#include "ui/lang.h"

extern const LangEntry g_langTable_English[92];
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
// A second Spanish variant with English for ids 21, 52, 53, 54 and 56; no language selects it.
extern const LangEntry g_langTable_Spanish2[92];
