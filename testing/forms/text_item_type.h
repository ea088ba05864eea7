// A text item type for the forms runtime's tests: its value check reads the typed text through
// the datatype table, its property methods answer ITEM_TYPE and pass the generic codes to the
// engine, and typing stores text as the operator's edit would, marking the record changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iffix.h"

struct forms_text_item_type {
    explicit forms_text_item_type(pifgc c);
    ~forms_text_item_type();
    forms_text_item_type(const forms_text_item_type &) = delete;
    forms_text_item_type &operator=(const forms_text_item_type &) = delete;
    pifgc c;
    int32_t checks = 0;       // value checks run
    std::string last_checked; // the item checked last
    std::vector<std::string> secure;  // items whose SECURE property is set
    iffix_item_type methods{};
};

// Types text into an item of the block's current record: 0, or 1 when the item may not change
// now. The text is kept as typed; whether it reads as the item's datatype is validation's.
int32_t forms_type_text(pifgc c, ifbk *block, iffi_item *item, const std::string &text);
