// User areas (row 10 of the item-type method table): an item whose display and editing belong to
// code outside the forms engine. Every displayed row gets a drawn view; a handler, once one is
// installed, is sent each record's value (event 43521) and asked for the edited value (43522).
// No code of this system installs one, so a user area shows empty drawn views that take part in
// navigation and focus, and its value changes only through the engine.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ca_check.h"
#include "icvbaf.h"
#include "iffrf_values.h"
#include "iftbf.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "item_types.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "item_events.h"
#include "media_items.h"

namespace {

enum : uint8_t {
    ROW_EDITED = 0x01, ROW_SEND = 0x08, ROW_ATTRIBUTES = 0x10, ROW_STATUS = 0x20, ROW_LOGICAL = 0x40,
    ROW_SENSITIVE = 0x80,
};
constexpr int32_t kBlockMode = 6;

struct iwuarw {
    uint8_t flags = 0, applied = 0, status = 0;
    iffi_item *item = nullptr;
    ui_view *view = nullptr;
    uint32_t row_handle = 0;
    pifgc engine = nullptr;
    iw_slot slot;
};
struct iwua_data {
    uint32_t flags = 0;
    iwua_handler handler = nullptr;
    std::vector<iwuarw> rows;
};

iwua_data *data_of(const iffi_item *item) { return static_cast<iwua_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }
iwuarw *row_of(iffi_item *item, int32_t position) { return iwit_row_at<iwua_data>(item, position); }

// The value event of a row: the view, the value's address and its length, in the event's words.
void send_value(pifgc c, iwuarw &r, uint32_t code, const std::string *value)
{
    static const char kEmpty[1] = {0};
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(r.view);
    e.word[2] = reinterpret_cast<uintptr_t>(value ? value->data() : kEmpty);
    e.word[3] = value ? value->size() : 0;
    uiedvw(toolkit(c), r.view, &e);
}

// The user-area event procedure: each toolkit event goes first to the handler when one is
// installed; the item-event procedures take the rest further.
int iwua_event_proc(ut_context *tk, ui_event *event, void *data)
{
    auto *r = static_cast<iwuarw *>(data);
    if (!r || !r->item) return 0;
    iwua_data *d = data_of(r->item);
    // The area's own handler sees each event first; what it leaves goes to the item procedure.
    if (d && d->handler && d->handler(tk, event, r->row_handle)) return 1;
    return iw_user_area_event(tk, event, &r->slot);
}

int32_t iwua_load(pifgc c, iffih item)
{
    auto *d = new (std::nothrow) iwua_data;
    if (!d) return 7;
    if (item->canvas) {
        d->rows.resize(size_t(iwit_row_count(c, item)));
        for (iwuarw &r : d->rows) r.applied = ROW_SENSITIVE, r.item = item, r.engine = c;
    }
    item->type_data = d;
    return 0;
}

// The row views go with the canvas that holds them: the engine destroys an item's widgets
// before it takes the canvas view away, and a view destroyed with its parent must not be
// destroyed again at free.
int32_t iwua_destroy_widgets(pifgc c, iffih item)
{
    iwua_data *d = data_of(item);
    if (!d) return 0;
    for (iwuarw &r : d->rows) {
        if (!r.view || !toolkit(c)) continue;
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK;
        v.callback = iwua_event_proc;
        uivws(toolkit(c), r.view, &v);
        uivwd(toolkit(c), r.view);
        r.view = nullptr;
    }
    return 0;
}

int32_t iwua_free(pifgc c, iffih item)
{
    iwua_data *d = data_of(item);
    if (!d) return 0;
    iwua_destroy_widgets(c, item);
    item->type_data = nullptr;
    delete d;
    return 0;
}

// A required user area without a value never gets here: the engine's validation issues its
// message first.
int32_t iwua_validate(pifgc c, iffih item, ifrc_record *, int32_t mode)
{
    ifbk *block = iffix_item_block(c, item);
    return ifzmac_fire_trigger(c, mode, IFTK_WHEN_VALIDATE_ITEM, block, item);
}

int32_t iwua_apply_default(pifgc c, iffih item, ifrc_record *record)
{
    ifdff_default initial{};
    const char *text = item->type_definition ? item->type_definition->initial : nullptr;
    if (const int32_t status = iwit_parse_value(c, item, text, &initial)) return status;
    std::string value;
    const int32_t status = iwit_evaluate(c, item, initial, &value);
    ifdff_free_default(&initial);
    if (status) return status;
    return value.empty() ? 0 : iwit_store(c, record, item, value);
}

int32_t iwua_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwuarw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (!r) return 0;
    const uint8_t was = r->flags;
    if (record) {
        const uint8_t status = uint8_t(iwit_row_status(record));
        const bool logical = item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size() &&
                             (record->values[size_t(item->iffi_fdn)].iffr_flg & IFFR_LOGICAL_ATTRIBUTE);
        if (status != r->status || logical != bool(r->flags & ROW_LOGICAL)) {
            r->status = status;
            r->flags = uint8_t((logical ? r->flags | ROW_LOGICAL : r->flags & ~ROW_LOGICAL) | ROW_STATUS);
        }
    }
    if (r->flags != was || force) iffix_mark_item_pending(c, item);
    return 0;
}

int32_t iwua_invalidate_row(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    if (iwuarw *r = row_of(item, iwit_method_row(c, item, record, position))) r->flags |= ROW_SEND;
    iffix_mark_item_pending(c, item);
    return 0;
}

int32_t iwua_has_pending_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    const iwuarw *r = row_of(item, iwit_method_row(c, item, record, position));
    return r && (r->flags & ROW_EDITED) ? 1 : 0;
}

int32_t iwua_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwuarw *r = row_of(item, iwit_method_row(c, item, record, position));
    iwua_data *d = data_of(item);
    if (!r || !r->view || !d || !d->handler || !record) return 0;
    // The handler writes its value into the record's value through the event's buffer.
    std::string *value = item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size()
                             ? &record->values[size_t(item->iffi_fdn)].text
                             : nullptr;
    send_value(c, *r, IWUA_GET_VALUE, value);
    return 0;
}

int32_t iwua_do_function(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t code,
                         const char *const *, int32_t)
{
    if (code != IFMI_CLEAR_ITEM || !record)
        return 1;
    ifbk *block = iffix_item_block(c, item);
    if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
    iffrf_clear_value(c, record, 0, item, 0);
    iwua_invalidate_row(c, record, item, position);
    ifkupd_mark_changed(c, block, record, item);
    return 0;
}

// The take-focus module's name, as its internal-error checks report it.
constexpr char iwuatf[] = "forms/iw/iwuatf";

int32_t iwuatf_take_focus(pifgc c, ifrc_record *, iffih item, int32_t position)
{
    const iwuarw *r = row_of(item, position);
    IFZ_CHECK(r != nullptr, iwuatf);
    if (!r || !r->view) return 1;
    return iweigv_take_focus(c, r->view);
}

ui_view *iwua_row_widget(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwuarw *r = row_of(item, position);
    return r ? r->view : nullptr;
}

int32_t iwua_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    if (code == IFFI_PROP_WINDOW_HANDLE) {
        ifbk *block = iffix_item_block(c, item);
        const iwuarw *r = row_of(item, iwit_record_row(c, item, block && block->runtime ? block->runtime->current : nullptr));
        return iwit_window_handle_property(c, r ? r->view : nullptr, text, length, label, label_size);
    }
    if (code != IFFI_PROP_ITEM_TYPE) {
        static const int32_t generic[] = {IFFI_PROP_ITEM_NAME, IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH,
                                          IFFI_PROP_HEIGHT, IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT,
                                          IFFI_PROP_HINT_TEXT, IFFI_PROP_BASE_TABLE, IFFI_PROP_PRIMARY_KEY,
                                          IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE, IFFI_PROP_REQUIRED,
                                          IFFI_PROP_ENABLED, IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_ITEM_CANVAS,
                                          IFFI_PROP_DATATYPE, IFFI_PROP_MAX_LENGTH, IFFI_PROP_BORDER_BEVEL,
                                          IFFI_PROP_NAVIGABLE, IFFI_PROP_NEXTFIELD, IFFI_PROP_PREVIOUSFIELD,
                                          IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY, IFFI_PROP_UPDATE_ALLOWED,
                                          IFFI_PROP_UPDATE_PERMISSION, IFFI_PROP_INSERT_ALLOWED,
                                          IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN,
                                          IFFI_PROP_NEXT_NAVIGATION_ITEM, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM,
                                          IFFI_PROP_RECORDS_DISPLAYED, IFFI_PROP_DATABASE_VALUE,
                                          IFFI_PROP_ALTERABLE_PLUS, IFFI_PROP_ENTERABLE_PLUS,
                                          IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_ITEM_DEFAULT_VALUE,
                                          IFFI_PROP_LOCK_RECORD_ON_CHANGE, IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_get_item_property(c, item, code, text, length, label, label_size);
        if (text && length && *length) text[0] = '\0';
        if (length) *length = 0;
        return 9005;
    }
    return iwit_property_text(c, "USER AREA", 4026, text, length, label, label_size);
}

int32_t iwua_set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                          int32_t first, int32_t second)
{
    static const int32_t generic[] = {IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT,
                                      IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT, IFFI_PROP_PRIMARY_KEY,
                                      IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE, IFFI_PROP_REQUIRED, IFFI_PROP_ENABLED,
                                      IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_NAVIGABLE, IFFI_PROP_POSITION,
                                      IFFI_PROP_ITEM_SIZE, IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY,
                                      IFFI_PROP_UPDATE_ALLOWED, IFFI_PROP_UPDATE_PERMISSION, IFFI_PROP_INSERT_ALLOWED,
                                      IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN, IFFI_PROP_NEXT_NAVIGATION_ITEM,
                                      IFFI_PROP_PREVIOUS_NAVIGATION_ITEM, IFFI_PROP_ALTERABLE_PLUS,
                                      IFFI_PROP_ENTERABLE_PLUS, IFFI_PROP_DISPLAYED_PLUS,
                                      IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_LOCK_RECORD_ON_CHANGE,
                                      IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
    for (int32_t g : generic)
        if (g == code) return iffix_set_item_property(c, item, code, flag, text, length, first, second);
    return 9005;
}

int32_t iwua_check_text(pifgc, iffih, const char *, size_t, int32_t) { return 0; }
int32_t iwua_property_list(pifgc, iffih, const int32_t **, int32_t *) { return 1; }
int32_t iwua_not_navigable(pifgc c, iffih) { return ifkr_property_supported(c->common, 256, 0) ? 0 : 1; }
int32_t iwua_value_length(pifgc, iffih item, size_t *length)
{
    *length = iwit_value_length(item);
    return 0;
}
int32_t iwua_describe_column(pifgc c, iffih item, iffix_column *column) { return iwit_describe_column(c, item, column); }
int32_t iwua_relocate(pifgc, iffih) { return 0; }

void iwua_enable_widgets(pifgc c, iffih item)
{
    iwua_data *d = data_of(item);
    if (!d || !(item->iffi_flg & IFFI_ENABLED)) return;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwuarw &r = d->rows[size_t(row)];
        iwit_set_sensitive(c, r.view, r.flags & ROW_SENSITIVE);
        iwua_update_row(c, iwit_row_record(c, item, row), item, row, 0);
    }
}

void iwua_disable_widgets(pifgc c, iffih item)
{
    iwua_data *d = data_of(item);
    if (!d || !(item->iffi_flg & IFFI_ENABLED)) return;
    for (iwuarw &r : d->rows) iwit_set_sensitive(c, r.view, false);
}

int32_t iwua_create_widgets(pifgc c, iffih item)
{
    iwua_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    if (!d || d->rows.empty()) return 1;
    if (!tk || !parent) return 1;
    const bool enabled = item->iffi_flg & IFFI_ENABLED;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwuarw &r = d->rows[size_t(row)];
        if (r.view) continue;
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_ENABLED;
        v.callback = iwua_event_proc;
        v.user_data = &r;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= UIVA_EVENT_MASK;
        v.event_mask = 0xF;
        v.enabled = enabled ? 1 : 0;
        iwit_place_row(c, item, row, &v);
        ui_drawn_attrs a{};
        r.view = uidnc(tk, parent, &v, &a);
        if (!r.view) return 1;
        r.slot = iw_slot{c, item, r.view, row};
        r.flags = uint8_t(enabled ? r.flags | ROW_SENSITIVE : r.flags & ~ROW_SENSITIVE);
        r.applied = uint8_t(enabled ? r.applied | ROW_SENSITIVE : r.applied & ~ROW_SENSITIVE);
        if (item->iffi_flg & IFFI_DISPLAYED) {
            uivwmp(tk, r.view);
            item->iffi_flg |= IFFI_REFRESHED;
        }
        r.status = 0;
        ifrc_record *record = iwit_row_record(c, item, row);
        iwua_update_row(c, record, item, row, 0);
        iwua_invalidate_row(c, record, item, row);
    }
    iwwn_mark_item_refresh(c, item);
    return 0;
}

void iwuasw_set_widget(pifgc c, iffih item)
{
    iwua_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!d || d->rows.empty() || !d->rows[0].view || !tk) return;
    const bool refresh = iwit_refresh_all(c, item);
    const bool chg_dsp = ((item->iffi_flg & IFFI_DISPLAYED) != 0) != ((item->iffi_flg & IFFI_REFRESHED) != 0);
    const bool all_atr = refresh || chg_dsp;
    const bool geometry = item->iffi_flg & IFFI_GEOMETRY_CHANGED;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwuarw &r = d->rows[size_t(row)];
        if (!r.view) continue;
        ifrc_record *record = iwit_row_record(c, item, row);
        const bool send = refresh || (r.flags & ROW_SEND);
        bool attributes = all_atr || (r.flags & ROW_ATTRIBUTES);
        // The row just below the last record stays sensitive, so that a new record can be
        // started there; the empty rows below it do not.
        if (!record && row > 0 && c->common->platform_kind != kBlockMode) {
            const bool open = iwit_row_record(c, item, row - 1) != nullptr;
            r.flags = uint8_t(open ? r.flags | ROW_SENSITIVE : r.flags & ~ROW_SENSITIVE);
            attributes = true;
        }
        if (attributes) {
            if (chg_dsp) {
                if (item->iffi_flg & IFFI_DISPLAYED) uivwmp(tk, r.view);
                else uivwun(tk, r.view);
            }
            if ((r.flags ^ r.applied) & ROW_SENSITIVE) iwit_set_sensitive(c, r.view, r.flags & ROW_SENSITIVE);
        }
        ui_view_attrs v{};
        if (geometry) iwit_place_row(c, item, row, &v);
        if (all_atr && record) {
            const uint8_t status = uint8_t(iwit_row_status(record));
            if (status != r.status) r.status = status, r.flags |= ROW_STATUS;
        }
        if (record) {
            if (send && d->handler) {
                std::string *value = item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size()
                                         ? &record->values[size_t(item->iffi_fdn)].text
                                         : nullptr;
                send_value(c, r, IWUA_PUT_VALUE, value);
            }
            if (v.mask) uivws(tk, r.view, &v);
            r.flags &= uint8_t(0x2 | 0x4 | ROW_LOGICAL | ROW_SENSITIVE);
            r.applied = r.flags;
        } else {
            if (send && d->handler) send_value(c, r, IWUA_PUT_VALUE, nullptr);
            if (v.mask) uivws(tk, r.view, &v);
            r.applied = uint8_t((r.applied & ~ROW_SENSITIVE) | (r.flags & ROW_SENSITIVE));
        }
    }
    item->iffi_flg &= ~IFFI_GEOMETRY_CHANGED;
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

const iffix_item_type kUserArea = [] {
    iffix_item_type t{};
    t.get_property = iwua_get_property;
    t.set_property = iwua_set_property;
    t.check_value = iwua_validate;
    t.apply_default = iwua_apply_default;
    t.copy_source_value = [](pifgc c, iffih item, ifrc_record *record, int32_t flag) {
        iwit_copy_source_value(c, record, item, flag);
    };
    t.create_widgets = iwua_create_widgets;
    t.destroy_widgets = iwua_destroy_widgets;
    t.set_widget = iwuasw_set_widget;
    t.row_widget = iwua_row_widget;
    t.take_focus = iwuatf_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwua_load;
    t.free = iwua_free;
    t.check_text = iwua_check_text;
    t.skip_in_query = iwit_answer_zero;
    t.do_function = iwua_do_function;
    t.commit_edit = iwua_commit_edit;
    t.has_pending_edit = iwua_has_pending_edit;
    t.not_navigable = iwua_not_navigable;
    t.invalidate_row = iwua_invalidate_row;
    t.update_row = iwua_update_row;
    t.relocate = iwua_relocate;
    t.value_length = iwua_value_length;
    t.property_list = iwua_property_list;
    t.enable_widgets = iwua_enable_widgets;
    t.disable_widgets = iwua_disable_widgets;
    t.describe_column = iwua_describe_column;
    return t;
}();

} // namespace

const iffix_item_type *iwua_methods() { return &kUserArea; }

int32_t iwua_register_handler(pifgc c, const char *name, iwua_handler handler, iwua_row_handle_fn row_handle)
{
    iffi_item *item = nullptr;
    int32_t position = 0;
    if (!name || iffix_lookup_item(c, c->ifgc_cfm, name, std::strlen(name), &item, &position) != 0 || !item ||
        item->kind_word != IFFI_USER_AREA)
        return 0;
    iwua_data *d = data_of(item);
    if (!d) return 0;
    d->handler = handler;
    if (d->rows.empty()) return 1;
    if (!d->rows[0].view && (item->iffi_flg & IFFI_DISPLAYED)) iwua_create_widgets(c, item);
    ut_context *tk = toolkit(c);
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwuarw &r = d->rows[size_t(row)];
        r.row_handle = r.view && row_handle ? row_handle(c, tk, r.view, name) : 0;
        if (!r.view || !handler) continue;
        ifrc_record *record = iwit_row_record(c, item, row);
        static const char kEmpty[1] = {0};
        const std::string *value = record && item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size()
                                       ? &record->values[size_t(item->iffi_fdn)].text
                                       : nullptr;
        ui_event e{};
        e.word[0] = IWUA_PUT_VALUE;
        e.word[1] = reinterpret_cast<uintptr_t>(r.view);
        e.word[2] = reinterpret_cast<uintptr_t>(value ? value->data() : kEmpty);
        e.word[3] = value ? value->size() : 0;
        uieqvw(tk, r.view, &e, sizeof e);
    }
    return 1;
}
