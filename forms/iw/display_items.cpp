// Display items (row 1 of the item-type method table): the record's value as read-only text in
// every displayed row, in a text field, or in a text edit while the value holds a line feed.
// A display item has no edit state, takes no focus and answers only the clear-item function.
#include <cstdio>
#include <cstring>
#include <new>

#include <cstdint>

#include "iffrf_values.h"
#include "icvbaf.h"
#include "ifkzqn.h"
#include "ifmi.h"
#include "ifz.h"
#include "ifzsys.h"
#include "item_events.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "text_widgets.h"

namespace {

enum : uint8_t { ROW_RELOAD = 0x01, ROW_ATTRIBUTES = 0x02, ROW_STATUS = 0x04, ROW_LOGICAL = 0x10, ROW_EDIT = 0x20 };

struct iwdi_row {
    uint8_t flags = 0, applied = 0, status = 0;
    ui_view *view = nullptr;
    iw_slot slot;
    // The form's visual attribute whose colours the row shows (0 none) and the one applied,
    // and the view's own colours, fill and font, kept when one is first applied.
    int32_t defined = 0, defined_applied = 0;
    bool own_kept = false;
    int32_t own_foreground = 0, own_background = 0;
    std::string own_pattern;
    void *own_font = nullptr;
};
// Change requests: bit 0 direction, bit 1 alignment.
struct iwdi_data {
    std::vector<iwdi_row> rows;
    ifdff_default initial{};
    uint8_t requests = 0;
};

iwdi_data *data_of(const iffi_item *item) { return static_cast<iwdi_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }

iwtx_settings settings_of(const iffi_item *item, bool edit)
{
    iwtx_settings s = iwtx_item_settings(item);
    s.edit = edit;
    s.editable = 0;
    return s;
}

int32_t iwdi_load(pifgc c, iffih item)
{
    auto *d = new (std::nothrow) iwdi_data;
    if (!d) return 7;
    if (item->canvas) d->rows.resize(size_t(iwit_row_count(c, item)));
    item->type_data = d;
    return item->type_definition ? iwit_parse_value(c, item, item->type_definition->initial, &d->initial) : 0;
}

int32_t iwdi_destroy_widgets(pifgc c, iffih item)
{
    iwdi_data *d = data_of(item);
    if (!d) return 0;
    for (iwdi_row &r : d->rows) iwit_destroy_view(c, r.view);
    return 0;
}

int32_t iwdi_free(pifgc c, iffih item)
{
    iwdi_data *d = data_of(item);
    if (!d) return 0;
    iwdi_destroy_widgets(c, item);
    ifdff_free_default(&d->initial);
    delete d;
    item->type_data = nullptr;
    return 0;
}

// A new record's initial value, stored without a row refresh.
int32_t iwdi_apply_default(pifgc c, iffih item, ifrc_record *record)
{
    iwdi_data *d = data_of(item);
    if (!d) return 0;
    std::string value;
    if (const int32_t status = iwit_evaluate(c, item, d->initial, &value)) return status;
    if (!value.empty()) iwit_store(c, record, item, value);
    return 0;
}

// The row's widget made again as a text edit or a text field, keeping its place and text;
// 14 when the new one cannot be made (the old one stays).
int32_t iwdisw_recreate_widget(pifgc c, iffi_item *item, iwdi_row &r, bool edit)
{
    ui_view *made = iwtx_recreate(toolkit(c), r.view, r.flags & ROW_EDIT, settings_of(item, edit));
    if (made == r.view) return 14;
    r.view = made;
    r.slot.view = made;
    r.flags = uint8_t(edit ? (r.flags | ROW_EDIT) : (r.flags & ~ROW_EDIT));
    return 0;
}

int32_t iwdi_validate(pifgc c, iffih item, ifrc_record *, int32_t mode) { return iwit_fire_validation(c, item, mode); }

void iwdi_invalidate_all(pifgc c, iffih item)
{
    if (iwdi_data *d = data_of(item))
        for (iwdi_row &r : d->rows) r.flags |= ROW_RELOAD;
    iffix_mark_item_pending(c, item);
}

namespace {

// The row's look: the colours of the form's visual attribute DISPLAY_ITEM gave the record's value,
// else of the one the row takes (the current record's, else the item's own), else the view's own;
// and that attribute's fill and font, else the view's own.
void apply_look(pifgc c, iffi_item *item, iwdi_row &r, const ifrc_record *record, bool all)
{
    ut_context *tk = toolkit(c);
    const char *name = iwwn_row_attribute_name(c, item, record);
    r.defined = name ? iwwn_visual_attr_number(c, c->ifgc_cfm, name) : 0;
    if (record && item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size()) {
        const iffr_value &shown = record->values[size_t(item->iffi_fdn)];
        if (shown.attribute && !(shown.iffr_flg & IFFR_LOGICAL_ATTRIBUTE)) r.defined = shown.attribute;
    }
    // A row that never showed an attribute keeps the view's colours untouched.
    if ((r.defined == r.defined_applied && !(all && r.defined)) || (!r.defined && !r.own_kept)) return;
    if (!r.own_kept) {
        ui_view_attrs own{};
        own.mask = UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN | UIVA_FONT;
        if (uivwg(tk, r.view, &own) == 0) {
            r.own_foreground = own.foreground, r.own_background = own.background, r.own_font = own.font;
            const char *pattern = uizutStringText(tk, &own.pattern);
            r.own_pattern = pattern ? pattern : "";
        }
        uivwf(tk, &own);
        r.own_kept = true;
    }
    ui_view_attrs v{};
    v.foreground = r.own_foreground;
    v.background = r.own_background;
    v.pattern = ui_string{r.own_pattern.data(), -1, 0};
    v.font = r.own_font;
    if (r.defined > 0) iwwn_form_visual_attr_look(c, c->ifgc_cfm, r.defined, &v);
    v.mask = UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN | (v.font ? uint32_t(UIVA_FONT) : 0u);
    uivws(tk, r.view, &v);
    r.defined_applied = r.defined;
}

}  // namespace

void iwdisw_set_widget(pifgc c, iffih item)
{
    iwdi_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!d || !tk) return;
    const bool all = iwit_refresh_all(c, item);
    const bool chg_dir = d->requests & 0x1, chg_alg = d->requests & 0x2;
    d->requests = 0;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwdi_row &r = d->rows[size_t(row)];
        if (!r.view) continue;
        if (chg_dir) {
            ui_view_attrs v{};
            iwit_set_row_direction(c, item, &v);
            uivws(tk, r.view, &v);
        }
        if (chg_alg && !(r.flags & ROW_EDIT)) {
            // A text edit keeps the alignment it was made with.
            ui_field_attrs a{};
            a.mask = UIFIA_ALIGNMENT;
            a.alignment = settings_of(item, false).alignment;
            uifis(tk, r.view, &a);
        }
        const ifrc_record *record = iwit_row_record(c, item, row);
        apply_look(c, item, r, record, all);
        if (!all && !(r.flags & ROW_RELOAD)) continue;
        const std::string text = iwit_value_text(record, item);
        // A line feed turns the row into a text edit; a value without one gives it back its field.
        const bool edit = text.find('\n') != std::string::npos;
        if (edit != bool(r.flags & ROW_EDIT)) iwdisw_recreate_widget(c, item, r, edit);
        iwtx_set_text(c->common, r.view, r.flags & ROW_EDIT, text);
        r.flags &= uint8_t(~(ROW_RELOAD | ROW_ATTRIBUTES | ROW_STATUS));
        r.applied = r.flags;
    }
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

int32_t iwdi_create_widgets(pifgc c, iffih item)
{
    iwdi_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    if (!d || d->rows.empty() || !tk || !parent) return 1;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwdi_row &r = d->rows[size_t(row)];
        if (r.view) continue;
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_TAB_STOP | UIVA_MODE;
        v.mode = 2;
        r.slot = iw_slot{c, item, nullptr, row};
        v.callback = iw_display_item_event;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= UIVA_EVENT_MASK;
        v.event_mask = 0xF;
        v.user_data = &r.slot;
        iwit_place_row(c, item, row, &v);
        // The widget reads as the item does from the start, its alignment on that side.
        iwit_set_row_direction(c, item, &v);
        r.view = iwtx_create(tk, parent, v, settings_of(item, r.applied & ROW_EDIT), "");
        if (!r.view) return 1;
        r.slot.view = r.view;
        r.flags = uint8_t(r.applied & ROW_EDIT) | ROW_RELOAD;
        if (item->iffi_flg & IFFI_DISPLAYED) {
            uivwmp(tk, r.view);
            item->iffi_flg |= IFFI_REFRESHED;
        }
    }
    iwwn_mark_item_refresh(c, item);
    iwdisw_set_widget(c, item);
    return 0;
}

ui_view *iwdi_row_widget(pifgc, ifrc_record *, iffih item, int32_t position)
{
    iwdi_data *d = data_of(item);
    return d && position >= 0 && size_t(position) < d->rows.size() ? d->rows[size_t(position)].view : nullptr;
}

int32_t iwdi_take_focus(pifgc, ifrc_record *, iffih, int32_t) { return 1; }

int32_t iwdi_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    if (code == IFFI_PROP_WINDOW_HANDLE)
        return iwit_window_handle_property(c, iwdi_row_view_at(c, item, INT32_MAX), text, length, label, label_size);
    if (code == IFFI_PROP_ITEM_TYPE) {
        return iwit_property_text(c, "DISPLAY ITEM", 4026, text, length, label, label_size);
    }
    return iffix_get_item_property(c, item, code, text, length, label, label_size);
}

int32_t iwdi_set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                          int32_t first, int32_t second)
{
    if (code == IFFI_PROP_DIRECTION || code == IFFI_PROP_ALIGNMENT) {
        (code == IFFI_PROP_DIRECTION ? item->direction : item->alignment) = first;
        if (iwdi_data *d = data_of(item))
            d->requests |= code == IFFI_PROP_DIRECTION ? 0x1 : 0x2;
        return iwwn_mark_item_refresh(c, item);
    }
    return iffix_set_item_property(c, item, code, flag, text, length, first, second);
}

int32_t iwdi_do_function(pifgc c, ifrc_record *record, iffih item, int32_t, int32_t code, const char *const *, int32_t)
{
    if (code != IFMI_CLEAR_ITEM || !record)
        return 1;
    ifbk *block = iffix_item_block(c, item);
    if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
    iffrf_clear_value(c, record, 0, item, 0);
    iwdi_invalidate_all(c, item);
    ifkupd_mark_changed(c, block, record, item);
    return 0;
}

int32_t iwdi_no_edit(pifgc, ifrc_record *, iffih, int32_t) { return 0; }
int32_t iwdi_skip(pifgc, iffih) { return 0; }

// The platform-capability test of the type's bit.
int32_t iwdi_not_navigable(pifgc c, iffih) { return ifkr_property_supported(c->common, 32, 0) ? 0 : 1; }

// The row's text is shown again (-1: the row that shows the record).
int32_t iwdi_invalidate_row(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwdi_data *d = data_of(item);
    const int32_t row = iwit_method_row(c, item, record, position);
    if (d && row >= 0 && size_t(row) < d->rows.size()) d->rows[size_t(row)].flags |= ROW_RELOAD;
    iffix_mark_item_pending(c, item);
    return 0;
}

int32_t iwdi_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwdi_data *d = data_of(item);
    const int32_t row = iwit_method_row(c, item, record, position);
    if (!d || row < 0 || size_t(row) >= d->rows.size()) return 0;
    iwit_update_row_state(c, record, item, d->rows[size_t(row)], decltype(ROW_STATUS)(0), ROW_STATUS, ROW_ATTRIBUTES,
                          force);
    return 0;
}

// The display item keeps no stored reference of its own beyond what the engine resolved.
int32_t iwdi_relocate(pifgc, iffih) { return 0; }

int32_t iwdi_value_length(pifgc, iffih item, size_t *length)
{
    *length = iwit_value_length(item);
    return 0;
}

int32_t iwdi_describe_column(pifgc c, iffih item, iffix_column *column) { return iwit_describe_column(c, item, column); }

int32_t iwdi_property_list(pifgc, iffih, const int32_t **, int32_t *) { return 1; }

const iffix_item_type kDisplayItem = [] {
    iffix_item_type t{};
    t.get_property = iwdi_get_property;
    t.set_property = iwdi_set_property;
    t.check_value = iwdi_validate;
    t.apply_default = iwdi_apply_default;
    t.redisplay = iwdi_invalidate_all;
    t.create_widgets = iwdi_create_widgets;
    t.destroy_widgets = iwdi_destroy_widgets;
    t.set_widget = iwdisw_set_widget;
    t.row_widget = iwdi_row_widget;
    t.take_focus = iwdi_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwdi_load;
    t.not_navigable = iwdi_not_navigable;
    t.invalidate_row = iwdi_invalidate_row;
    t.free = iwdi_free;
    t.skip_in_query = iwdi_skip;
    t.do_function = iwdi_do_function;
    t.commit_edit = iwdi_no_edit;
    t.has_pending_edit = iwdi_no_edit;
    t.update_row = iwdi_update_row;
    t.relocate = iwdi_relocate;
    t.value_length = iwdi_value_length;
    t.property_list = iwdi_property_list;
    t.describe_column = iwdi_describe_column;
    return t;
}();

} // namespace

const iffix_item_type *iwdi_methods() { return &kDisplayItem; }

bool iwdi_row_is_text_edit(pifgc, iffi_item *item, int32_t row)
{
    iwdi_data *d = data_of(item);
    return d && row >= 0 && size_t(row) < d->rows.size() && (d->rows[size_t(row)].flags & ROW_EDIT);
}

ui_view *iwdi_row_view_at(pifgc c, iffi_item *item, int32_t index)
{
    iwdi_data *d = item ? data_of(item) : nullptr;
    if (!d || d->rows.empty()) return nullptr;
    if (index == INT32_MAX) {
        ifbk *block = iffix_item_block(c, item);
        index = block && block->runtime ? iwit_record_row(c, item, block->runtime->current) : -1;
    }
    return index >= 0 && size_t(index) < d->rows.size() ? d->rows[size_t(index)].view : nullptr;
}
