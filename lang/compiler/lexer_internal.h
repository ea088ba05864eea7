// What the scanner's files share beyond the public header: keyword lookup by table.
#pragma once

#include "lurvick.h"

// What the word lists say of one word: its code in keyword tables 1, 2 and 3 (0 where a
// table lacks it, letter case ignored) and whether it is one of the standard reserved words
// (compared exactly).
struct ph1_word_class {
    int32_t code[3];
    bool standard;
};
ph1_word_class ph1_classify_word(const char *word);
