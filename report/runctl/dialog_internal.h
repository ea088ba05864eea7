// What the runner's dialog files share inside run control: the text items (fields and text
// edits) read and selected the same way by the item utilities and by find and replace.
#pragma once

#include <stdint.h>

#include <string>

#include "dialog_items.h"

enum { ITEM_OTHER, ITEM_FIELD, ITEM_TEXT_EDIT };

// What a field or a text edit holds: its text, selection [first, last), insertion point
// and maximum length (0 none).
struct item_text {
    std::string text;
    int32_t first = 0, last = 0, caret = 0, maximum = 0;
};

// ITEM_FIELD, ITEM_TEXT_EDIT or ITEM_OTHER by the item's class.
int item_text_kind(run_context *rc, ui_view *item);
bool item_read_text(run_context *rc, ui_view *item, int kind, item_text *out);
void item_select_range(run_context *rc, ui_view *item, int kind, int32_t first, int32_t last);
