// The text widgets of text and display items: a text field, or a text edit for several lines.
#pragma once

#include <cstdint>
#include <string>

struct icgc;
struct iffi_item;
struct ut_context;
struct ui_view;
struct ui_view_attrs;

struct iwtx_settings {
    bool edit = false;      // a text edit, else a text field
    int32_t editable = 0;
    int32_t maxlen = 0;
    int32_t alignment = 1;  // 0 centre, 1 left, 2 right, 3 start, 4 end
    int32_t secure = 0;     // a field that shows no characters
    int32_t casefold = 3;   // 1 upper, 2 lower, 3 as typed
    int32_t wrap = 1;       // text edits: 1 none, 2 any character, 3 words
    int32_t always_home = 1;  // the whole text selected on each entry (no KEEP_POSITION)
};

// The settings every text widget takes from its item: the length limit and the alignment, the
// start side for an alignment the widgets do not have.
iwtx_settings iwtx_item_settings(const iffi_item *item);

ui_view *iwtx_create(ut_context *tk, ui_view *parent, const ui_view_attrs &view, const iwtx_settings &settings,
                     const std::string &text);
std::string iwtx_text(ut_context *tk, ui_view *view, bool edit);
void iwtx_set_text(icgc *context, ui_view *view, bool edit, const std::string &text);
// The widget made again as the settings ask, at the old one's place with its text and mapping;
// the old one is destroyed (kept, and answered, when the new one cannot be made).
ui_view *iwtx_recreate(ut_context *tk, ui_view *old, bool old_edit, const iwtx_settings &settings);
