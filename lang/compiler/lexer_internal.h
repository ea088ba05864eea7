// What the scanner's files share beyond the public header: keyword lookup by table.
#pragma once

#include "lurvick.h"

// The word's code in keyword table 1, 2 or 3; 0 when the table lacks it (letter case ignored).
int32_t ph1_keyword_code(int table, const char *word);
// The identifier's text is one of the standard reserved words (compared exactly).
bool ph1_is_standard_word(const char *word);
