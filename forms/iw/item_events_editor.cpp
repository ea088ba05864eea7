// The text item's editor command: the item's text edited in the built-in editor dialog, or in
// the host's external editor when the item asks for it, and taken back into the field (or the
// record) when the operator accepts a changed text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "ict.h"
#include "iffrf_values.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "iftbf_status.h"
#include "iq.h"
#include "it.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "text_items.h"
#include "text_widgets.h"

namespace {

// Control starts in iw_edit_current_item, which turns a place and size into text arguments and
// calls the text item type's do_function. iweieh_edit_text does the edit itself: it reads the old
// text from the row's field or the record, gets a new text from iweieh_host_edit or dialog_edit,
// and writes it back only when it differs. Both editors fill a caller's string and touch neither
// field nor record. The answer 2005 means an accepted text, and code after the edit depends on it.
ut_context *toolkit(pifgc c) { return c->common->application; }

// The operations of the host's editor service: what it can do, the edit itself, its end.
using editor_capabilities = int32_t (*)(uint32_t *word, void *, int32_t flag);
using editor_edit = int32_t (*)(void *, void *, const char *text, size_t length, char **result, size_t *length_out);
using editor_finish = int32_t (*)();

}  // namespace

// Answers 0 with *out replaced, or 1 with *out left as it was. The operations table and the result
// buffer are both released here with sif_free, so the caller owns only its string.
int32_t iweieh_host_edit(pifgc c, const std::string &old_text, std::string *out)
{
    void *table = nullptr;
    // Entries 0 to 2 of the table are called below, so an answer under 3 means the service cannot
    // be used.
    if (merrow_editor(nullptr, 1, -1, nullptr, &table) < 3 || !table) return 1;
    auto **operations = static_cast<void **>(table);
    uint32_t word = 0;
    const int32_t windowed =
        c->common->platform_kind != ICPL_CHARACTER && c->common->platform_kind != ICPL_BLOCK ? 1 : 0;
    reinterpret_cast<editor_capabilities>(operations[0])(&word, nullptr, windowed);
    char *result = nullptr;
    size_t length = 0;
    const int32_t status =
        reinterpret_cast<editor_edit>(operations[1])(nullptr, nullptr, old_text.data(), old_text.size(), &result, &length);
    // Runs whether or not the edit succeeded, and before the table holding its address is freed.
    reinterpret_cast<editor_finish>(operations[2])();
    sif_free(table);
    // A missing result counts as failure even when the status is 0.
    if (status != 0 || !result) {
        sif_free(result);
        return 1;
    }
    out->assign(result, length);
    sif_free(result);
    return 0;
}

namespace {

// Strips spaces only, not tabs or line ends. For "  42 " the first kept index is 2 and the last is
// 3, so substr(2, 2) gives "42"; an empty or all-space text gives an empty string.
std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The window the item's row shows in, as a rectangle (none: the screen's).
ui_rect window_rect_of(pifgc c, ui_view *view)
{
    // This rectangle stands when there is no view, no toolkit or no window for the view.
    ui_rect r{0, 0, 640, 480};
    ut_context *tk = toolkit(c);
    if (!view || !tk) return r;
    if (ui_window *window = uivwgw(tk, view)) {
        ui_window_attrs a{};
        a.mask = UIWA_POSITION | UIWA_SIZE;
        uiwng(tk, window, &a);
        r = ui_rect{a.x, a.y, a.width, a.height};
    }
    return r;
}

// The built-in editor dialog over the text: 2005 with the accepted text, 0 when refused, 1 when
// the dialog cannot be made.
int32_t dialog_edit(pifgc c, iffi_item *item, iweirw *row, const iwei_data *d, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t from_builtin, const std::string &old_text, std::string *out)
{
    hicgc common = c->common;
    int32_t columns = 0, rows = 0;
    iweieh_editor_size(int32_t(item->width), &columns, &rows);
    const int32_t cell_width = common->cell_width > 0 ? common->cell_width : 8;
    const int32_t cell_height = common->cell_height > 0 ? common->cell_height : 16;
    itbt_editor_request r{};
    const bool cells = c->ifgc_cfm && c->ifgc_cfm->instance.character_cells;
    // Sizes are in characters for a character-cell form, otherwise in pixels: 40 columns with a
    // cell width of 8 make 320.
    r.text_width = cells ? columns : columns * cell_width;
    r.text_height = cells ? rows : rows * cell_height;
    int32_t outer_width = 0, outer_height = 0;
    itbt_dialog_outer_size(common, r.text_width, r.text_height, &outer_width, &outer_height, 0, 0);
    // Both extents must be positive for the caller's place to count; with a width of 0, x and y
    // are ignored too and the dialog is centred.
    if (width > 0 && height > 0) {
        // The position and size the caller gave.
        r.x = int16_t(x), r.y = int16_t(y), r.width = int16_t(width), r.height = int16_t(height);
        itbt_dialog_extent(common, width, height, &r.text_width, &r.text_height, 0, 0);
    } else {
        const ui_rect window = window_rect_of(c, row ? row->view : nullptr);
        r.width = int16_t(outer_width), r.height = int16_t(outer_height);
        // Centred on the item's window: at x 100 with width 640, an outer width of 400 gives 100 +
        // 240 / 2 = 220.
        r.x = int16_t(window.x + (window.width - outer_width) / 2);
        r.y = int16_t(window.y + (window.height - outer_height) / 2);
    }
    char title[128] = "";
    size_t title_length = 0;
    if (common->message_file) ic_msgfile_text(common, common->message_file, 312, title, sizeof title, &title_length);
    r.title = title;
    r.title_length = int32_t(std::strlen(title));
    // The request points into old_text without copying it, so that string must stay unchanged
    // while the dialog is in use.
    r.text = old_text.data();
    r.text_length = int32_t(old_text.size());
    r.maximum_length = int32_t(item->width);
    r.multi_line = rows > 1 || (d->applied & IWEI_MULTI_LINE) ? 1 : 0;
    r.wrap = 2;
    r.clear = 1;
    r.modal = 1;
    r.key_group = 1;
    // Right to left the dialog reads as the form does.
    r.direction = c->ifgc_cfm ? iffm_form_attr(c, c->ifgc_cfm, 54) : 1;
    itbt_editor_dialog *dialog = nullptr;
    if (itbt_editor_dialog_create(common, &r, &dialog) != 0 || !dialog) return 1;
    const char *hint = item->hint ? item->hint : "";
    itcn_set_hint(common, hint, int32_t(std::strlen(hint)));
    iftbf_update_status_line(c);
    itbt_editor_dialog_show(dialog);
    int32_t answer = 0;
    // Flag 0x02 is enough by itself, while 0x01 counts as acceptance only for a call made from the
    // built-in.
    if (itbt_editor_dialog_test_flag(dialog, 0x02) || (from_builtin && itbt_editor_dialog_test_flag(dialog, 0x01))) {
        const char *text = nullptr;
        int32_t length = 0;
        itbt_editor_dialog_result(dialog, &text, &length);
        // The text is copied out before the dialog it came from is closed.
        out->assign(text ? text : "", text ? size_t(length) : 0);
        answer = 2005;
    }
    itbt_editor_dialog_close(dialog);
    return answer;
}

}  // namespace

// Answers 0 when nothing was edited or the operator refused, 1 when an editor failed, 2005 for an
// accepted text even if unchanged, or the value store's own failure status.
int32_t iweieh_edit_text(pifgc c, iffi_item *item, ifrc_record *record, iweirw *row, int32_t x, int32_t y,
                         int32_t width, int32_t height, int32_t from_builtin, int32_t keep)
{
    (void)keep;
    const iwei_data *d = iwei_data_of(item);
    // Secure items are never opened in an editor, which would show their text, and no editor opens
    // during playback.
    if (!d || (c->ifgc_flg & IFGC_PLAYING) || (d->applied & IWEI_SECURE)) return 0;
    std::string old_text;
    // The row's field takes precedence over the record; with neither, editing starts from an empty
    // text.
    if (row) iweigv_field_text(c, row, &old_text);
    else if (record) old_text = iwei_value_text(c, item, record);
    std::string text;
    int32_t answer = 0;
    if (d->applied & IWEI_SYSTEM_EDITOR) {
        if (iweieh_host_edit(c, old_text, &text) != 0) return 1;
        answer = 2005;
    } else {
        answer = dialog_edit(c, item, row, d, x, y, width, height, from_builtin, old_text, &text);
        if (answer == 1) return 1;
    }
    if (answer != 2005) return answer;
    // Trimming comes before the comparison, so for a number " 42" against "42" is no change.
    // Character and long items keep their spaces.
    if (item->datatype != ICT_CHAR && item->datatype != ICT_LONG) text = trimmed(text);
    // An unchanged text leaves here, so the record is not marked changed and no event is recorded.
    if (text == old_text) return answer;
    if (row && row->view) {
        // The field shows the text as if typed; the engine takes it when the cursor leaves.
        iwei_type_text(c, item, row->slot.row, text);
        iweieh_text_changed(c, row);
    } else if (record) {
        const int32_t status = iffrf_assign_value(c, record, 0, item, text.data(), text.size(), 3);
        // A refused value returns before the record is marked changed or the event recorded.
        if (status != 0) return status;
        ifkupd_mark_changed(c, iffix_item_block(c, item), record, item);
    }
    if ((c->ifgc_flg & IFGC_RECORDING) && c->ifgc_cfm && row)
        iq_post_item_event(c, c->ifgc_cfm, iffix_item_block(c, item), item, iw_slot_record_number(c, row->slot),
                           text.c_str());
    return answer;
}

int32_t iw_edit_current_item(pifgc c, int32_t x, int32_t y, int32_t width, int32_t height)
{
    iffi_item *item = nullptr;
    const void *place = nullptr;
    if (!iw_current_place(c, &item, &place) || !item || item->kind_word != IFFI_TEXT_ITEM) return 0;
    auto *record = static_cast<ifrc_record *>(const_cast<void *>(place));
    // Without a record the position is -1, the same value that stands for a record shown in no
    // row.
    const int32_t position = record ? iwit_record_row(c, item, record) : -1;
    // The text item's own EDIT_FIELD function, with the place when one is given.
    const iffix_item_type *type = iffix_item_type_of(c, item);
    if (!type || !type->do_function) return 0;
    // These strings must outlive the do_function call, because place_texts holds pointers into
    // them.
    const std::string numbers[4] = {std::to_string(x), std::to_string(y), std::to_string(width), std::to_string(height)};
    const char *place_texts[4] = {numbers[0].c_str(), numbers[1].c_str(), numbers[2].c_str(), numbers[3].c_str()};
    // Four zeros mean no place was given and pass a count of 0; a call with 10, 0, 0, 0 passes all
    // four texts.
    const bool given = x || y || width || height;
    return type->do_function(c, record, item, position, 22, place_texts, given ? 4 : 0);
}
