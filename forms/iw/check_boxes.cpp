// Check box items (row 0 of the item-type method table): one toolkit check box per displayed
// row. The record holds the checked or the unchecked value; any other value is refused, or
// shown as checked or as unchecked, by the item's other-values setting. In enter-query mode
// the check box takes part only once it has been set, and then writes its own condition so
// that a state that stands for other values also finds them.
#include <strings.h>

#include "ifzmac.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "iffrf_values.h"
#include "icvbaf.h"
#include "ifksql.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzsys.h"
#include "item_events.h"
#include "item_types.h"
#include "it.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_controls.h"

namespace {

// Flags of the check box (the stored ones in the low three bits).
enum : uint8_t {
    // The eight flags fill the uint8_t, so a ninth needs a wider field. IN_QUERY says that the
    // check box has been set as a query criterion. The three CHANGED bits hold property changes
    // until iwcbsw_set_widget next runs.
    OTHER_CHECKED = 0x01, OTHER_UNCHECKED = 0x02, DEFAULT_CHECKED = 0x04, IN_QUERY = 0x08, QUERY_MODE = 0x10,
    LABEL_CHANGED = 0x20, MNEMONIC_CHANGED = 0x40, DIRECTION_CHANGED = 0x80,
};
// Row flags (iwcbrw).
enum : uint16_t {
    // ROW_EDITED marks a state that change_state has set and iwcb_commit_edit has not yet stored.
    // ROW_CHECKED is the engine's note of the shown state, and ROW_RELOAD asks iwcbsw_set_widget
    // to take that state from the record again.
    ROW_EDITED = 0x001, ROW_CHECKED = 0x002, ROW_SENSITIVE = 0x004, ROW_RELOAD = 0x008, ROW_ATTRIBUTES = 0x010,
    ROW_STATUS = 0x020, ROW_LOGICAL = 0x040, ROW_QUERY_DISABLED = 0x080, ROW_QUERY_STATE = 0x100,
};

// Event state of a row: pressed, a follow-up posted after the release, and whether the press
// or release was a single click.
enum : uint16_t { SLOT_PRESSED = 0x200, SLOT_FOLLOW_UP = 0x400, SLOT_SINGLE = 0x800 };

// The toolkit holds the address of this struct as the callback's user data, so the vector of rows
// must not be resized or moved while widgets exist.
struct iwcbrw {
    // applied is a copy of flags from the last time the widget was brought in step. Comparing the
    // two tells whether the enabled state has to be sent again.
    uint16_t flags = ROW_SENSITIVE, applied = ROW_SENSITIVE;
    uint8_t status = 0;
    iffi_item *item = nullptr;
    ui_view *view = nullptr;
    uint16_t state = 0;
    int32_t attribute = 0;  // the form's visual attribute the row shows (0 none)
    // Filled by iwcb_create_widgets. Until then the engine pointer is not set, and
    // iw_check_box_event returns early on such a row.
    iw_slot slot;
};

// Hangs on item->type_data from a successful iwcb_load until iwcb_free, which deletes it. Most
// methods test for null because the item may have no data outside that span.
struct iwcb_data {
    uint8_t flags = 0;
    int32_t mnemonic = 0;
    std::string label;
    // Tells a label set at run time, even an empty one, from the stored label of the type
    // definition.
    bool label_set = false;
    // These are definitions, not finished values: they are evaluated at each use, and each is
    // released with ifdff_free_default before the struct is deleted.
    ifdff_default checked{}, unchecked{}, initial{};
    // Stays empty for an item without a canvas, so such an item gets no widgets.
    std::vector<iwcbrw> rows;
};

iwcb_data *data_of(const iffi_item *item) { return static_cast<iwcb_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }
iwcbrw *row_of(iffi_item *item, int32_t position) { return iwit_row_at<iwcb_data>(item, position); }
bool others_mapped(const iwcb_data *d) { return d->flags & (OTHER_CHECKED | OTHER_UNCHECKED); }
ifbk *block_of(pifgc c, iffi_item *item) { return iffix_item_block(c, item); }
std::string stored_label(const iffi_item *item)
{
    return item->type_definition && item->type_definition->label ? item->type_definition->label : "";
}

// Reads the item's data without a null test, so the caller must know that it is loaded. A nonzero
// return is the evaluation's status, and out should not be used then.
int32_t evaluate_state(pifgc c, iffi_item *item, bool checked, std::string *out)
{
    iwcb_data *d = data_of(item);
    return iwit_evaluate(c, item, checked ? d->checked : d->unchecked, out);
}

// type_data is set as the last step, so a failed load leaves the item without data and frees what
// was built on the way.
int32_t iwcb_load(pifgc c, iffih item)
{
    auto *d = new (std::nothrow) iwcb_data;
    if (!d) return 7;
    const iffi_type_definition *t = item->type_definition;
    if (t) {
        // The mask keeps other stored bits from landing in the run-time flags. A stored 0x0C, for
        // example, becomes 0x04 and does not switch IN_QUERY on.
        d->flags = uint8_t(t->flags & (OTHER_CHECKED | OTHER_UNCHECKED | DEFAULT_CHECKED));
        d->mnemonic = t->mnemonic;
        // The checked value is the first element's, the unchecked value the second's.
        int32_t status = 0;
        // The first failure stops the later parses. With fewer than two elements the definitions
        // that have none stay zeroed.
        if (t->element_count > 0) status = iwit_parse_value(c, item, t->elements[0].value, &d->checked);
        if (!status && t->element_count > 1) status = iwit_parse_value(c, item, t->elements[1].value, &d->unchecked);
        if (!status) status = iwit_parse_value(c, item, t->initial, &d->initial);
        // All three definitions are released even if parsing stopped at the first. That relies on
        // their being zeroed when the struct was made.
        if (status) {
            ifdff_free_default(&d->checked), ifdff_free_default(&d->unchecked), ifdff_free_default(&d->initial);
            delete d;
            return status;
        }
    }
    if (item->canvas) {
        d->rows.resize(size_t(iwit_row_count(c, item)));
        for (iwcbrw &r : d->rows) r.item = item;
    }
    item->type_data = d;
    return 0;
}

int32_t iwcb_destroy_widgets(pifgc c, iffih item);

// The widgets go first, because destroying them commits pending edits, and that evaluates the
// checked and unchecked definitions freed below. Clearing type_data makes a second call return at
// once.
int32_t iwcb_free(pifgc c, iffih item)
{
    iwcb_data *d = data_of(item);
    if (!d) return 0;
    iwcb_destroy_widgets(c, item);
    ifdff_free_default(&d->checked);
    ifdff_free_default(&d->unchecked);
    ifdff_free_default(&d->initial);
    delete d;
    item->type_data = nullptr;
    return 0;
}

// The shown state of a value by the shown-state rule.
bool shown_checked(pifgc c, iffi_item *item, const std::string &value)
{
    const iwcb_data *d = data_of(item);
    // A failed evaluation comes back shifted left by 8, so status 7 gives 0x700 with a low byte of
    // 0. It is then shown like a value that matches neither state.
    const int32_t cls = iwcb_classify_value(c, item, value) & 0xFF;
    if (cls == 1) return true;
    if (cls == 2) return false;
    // Applies to values that match neither state. OTHER_CHECKED wins over OTHER_UNCHECKED, and
    // DEFAULT_CHECKED counts when neither is set: flags 0x04 show checked, 0x06 unchecked, 0x03
    // checked.
    return (d->flags & OTHER_CHECKED) || (!(d->flags & OTHER_UNCHECKED) && (d->flags & DEFAULT_CHECKED));
}

int32_t iwcb_validate(pifgc c, iffih item, ifrc_record *record, int32_t mode)
{
    iwcb_data *d = data_of(item);
    const std::string value = iwit_value_text(record, item);
    // Only an empty value is refused at this point, and only if no setting covers other values and
    // neither state stands for empty. A value with text goes on to the validation trigger.
    if (d && value.empty() && !others_mapped(d) && (iwcb_classify_value(c, item, value) & 0xFF) == 0) {
        ifzmsg_issue(c, 232, item->name);
        return 2000;
    }
    return iwit_fire_validation(c, item, mode);
}

void iwcb_set_query_mode(pifgc c, iffih item)
{
    iwcb_data *d = data_of(item);
    if (!d) return;
    d->flags = uint8_t(iwit_query_mode(c, item) ? (d->flags | QUERY_MODE) : (d->flags & ~QUERY_MODE));
    // Participation ends with query mode, so the next query starts with the check box not set.
    if (!iwit_query_mode(c, item)) d->flags &= uint8_t(~IN_QUERY);
    iwwn_mark_item_refresh(c, item);
}

// The initial value may name a state instead of giving a value. "Checked" or "UnChecked", in
// either case of letters, is replaced by that state's own value before the check and the store.
int32_t iwcb_apply_default(pifgc c, iffih item, ifrc_record *record)
{
    iwcb_data *d = data_of(item);
    if (!d) return 0;
    std::string value;
    if (const int32_t status = iwit_evaluate(c, item, d->initial, &value)) return status;
    if (value.empty()) return 0;
    // The length test makes this a match of the whole word: a longer value that merely begins with
    // "Checked" is kept as an ordinary value.
    if (value.size() == 7 && strncasecmp(value.c_str(), "Checked", 7) == 0) {
        if (const int32_t status = evaluate_state(c, item, true, &value)) return status;
    } else if (value.size() == 9 && strncasecmp(value.c_str(), "UnChecked", 9) == 0) {
        if (const int32_t status = evaluate_state(c, item, false, &value)) return status;
    }
    // A value that the check refuses is not stored, and the method still returns 0, so a bad
    // default does not stop the caller.
    if (iwcb_check_value(c, item, value.data(), value.size(), 1) == 0) iwit_store(c, record, item, value);
    return 0;
}

void iwcb_copy_value(pifgc c, iffih item, ifrc_record *record, int32_t) { iwit_copy_source_value(c, record, item, 0); }

void iwcb_invalidate_all(pifgc c, iffih item)
{
    // The widgets do not change here. The mark makes the next iwcbsw_set_widget read each row's
    // state from its record.
    if (iwcb_data *d = data_of(item))
        for (iwcbrw &r : d->rows) r.flags |= ROW_RELOAD;
    iffix_mark_item_pending(c, item);
}

// Turns the row's ROW_CHECKED bit into the value of that state and puts it in the record. Without
// a record the edit stays pending, since the return comes before ROW_EDITED is cleared.
int32_t iwcb_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwcbrw *r = row_of(item, position);
    if (!r || !(r->flags & ROW_EDITED) || !record) return 0;
    // Cleared before the value is worked out, so a further call for the same row finds nothing to
    // commit.
    r->flags &= uint16_t(~ROW_EDITED);
    std::string value;
    if (const int32_t status = evaluate_state(c, item, r->flags & ROW_CHECKED, &value)) return status;
    int32_t status = 0;
    // A value equal to the record's is not assigned again, but the item is marked as changed in
    // either case.
    if (!iwit_same_value(c, item, value, iwit_value_text(record, item)))
        status = iffrf_assign_value(c, record, 0, item, value.data(), value.size(), 1);
    ifkupd_mark_changed(c, block_of(c, item), record, item);
    return status;
}

int32_t iwcb_has_pending_edit(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwcbrw *r = row_of(item, position);
    return r && (r->flags & ROW_EDITED) ? 1 : 0;
}

void iwcbsw_set_widget(pifgc c, iffih item);

// Returns 1 when a widget can't be made. Rows done before the failure keep their views, and a
// later call skips them and goes on with the rest.
int32_t iwcb_create_widgets(pifgc c, iffih item)
{
    iwcb_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    if (!d || d->rows.empty() || !tk || !parent) return 1;
    const std::string label = d->label_set ? d->label : stored_label(item);
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwcbrw &r = d->rows[size_t(row)];
        if (r.view) continue;
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_TAB_STOP | UIVA_ENABLED | UIVA_MODE | UIVA_MNEMONIC;
        // The slot has to be in place before the widget is created, because the event procedure
        // finds the engine and the item through it. The view is added once it is known.
        r.slot = iw_slot{c, item, nullptr, row};
        v.callback = iw_check_box_event;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= UIVA_EVENT_MASK;
        v.event_mask = 0xF;
        v.user_data = &r;
        v.tab_stop = 0;
        v.enabled = (item->iffi_flg & IFFI_ENABLED) ? 1 : 0;
        v.mode = 2;
        v.mnemonic = d->mnemonic;
        // The class's default look, unless the canvas has a visual attribute of its own.
        iweigv_item_visual_attrs(c, iwwn_item_canvas(c, item), IFFI_CHECKBOX, 0, &v);
        iwit_place_row(c, item, row, &v);
        ui_checkbox_attrs a{};
        a.mask = UICBA_VALUE;
        // A starting state only: ROW_RELOAD is set below, so iwcbsw_set_widget replaces it with
        // the record's state before this method returns.
        a.value = (d->flags & DEFAULT_CHECKED) ? 1 : 0;
        r.view = itbt_check_box_create(c->common, parent, &v, &a, label.c_str(), int32_t(label.size()), 0);
        if (!r.view) return 1;
        r.slot.view = r.view;
        if (item->iffi_flg & IFFI_DISPLAYED) {
            uivwmp(tk, r.view);
            item->iffi_flg |= IFFI_REFRESHED;
        }
        // flags and applied start equal, matching the enabled state the widget was created with,
        // so the first refresh sends it only if it differs. The assignment also drops an old
        // ROW_EDITED.
        r.flags = r.applied = (item->iffi_flg & IFFI_ENABLED) ? ROW_SENSITIVE : 0;
        r.flags |= ROW_RELOAD;
        r.status = 0;
    }
    iwwn_mark_item_refresh(c, item);
    iwcbsw_set_widget(c, item);
    return 0;
}

int32_t iwcb_destroy_widgets(pifgc c, iffih item)
{
    iwcb_data *d = data_of(item);
    if (!d) return 0;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        // A pending edit must reach the record before its view goes, as the rows may be discarded
        // right after, as in iwcb_free.
        iwcb_commit_edit(c, iwit_row_record(c, item, row), item, row);
        iwit_destroy_view(c, d->rows[size_t(row)].view);
    }
    return 0;
}

ui_view *iwcb_row_widget(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwcbrw *r = row_of(item, position);
    return r ? r->view : nullptr;
}

int32_t iwcbtf_take_focus(pifgc c, ifrc_record *, iffih item, int32_t position)
{
    const iwcbrw *r = row_of(item, position);
    if (!r || !r->view || !toolkit(c)) return 1;
    return iweigv_take_focus(c, r->view);
}

// The widgets in step with the records: state, label and sensitivity of every row.
void iwcbsw_set_widget(pifgc c, iffih item)
{
    iwcb_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    // The first row's view stands for the whole set: without it the widgets count as not created,
    // and the CHANGED flags are kept for a later call.
    if (!d || d->rows.empty() || !d->rows[0].view || !tk) return;
    const bool all = iwit_refresh_all(c, item);
    const bool query = iwit_query_mode(c, item);
    const std::string label = d->label_set ? d->label : stored_label(item);
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwcbrw &r = d->rows[size_t(row)];
        if (!r.view) continue;
        ifrc_record *record = iwit_row_record(c, item, row);
        ui_checkbox_attrs a{};
        ui_view_attrs v{};
        // Read for each row and cleared only after the loop, so that all rows receive the new
        // label and mnemonic.
        const bool relabel = d->flags & (LABEL_CHANGED | MNEMONIC_CHANGED);
        if (relabel) {
            v.mask |= UIVA_MNEMONIC;
            v.mnemonic = d->mnemonic;
        }
        // A row without a record is made insensitive even if the item is enabled.
        const bool sensitive = (item->iffi_flg & IFFI_ENABLED) && record;
        r.flags = uint16_t(sensitive ? (r.flags | ROW_SENSITIVE) : (r.flags & ~ROW_SENSITIVE));
        r.flags = uint16_t(query && !(d->flags & IN_QUERY) ? (r.flags | ROW_QUERY_DISABLED)
                                                           : (r.flags & ~ROW_QUERY_DISABLED));
        // The exclusive or leaves the bit set only where wanted and applied differ: 0x004 against
        // 0x000 sends the enabled state, 0x004 against 0x004 sends nothing.
        if ((r.flags ^ r.applied) & ROW_SENSITIVE) {
            v.mask |= UIVA_ENABLED;
            v.enabled = sensitive ? 1 : 0;
        }
        std::string pattern;
        const int32_t look = iwit_row_attribute_look(c, item, record, all, &r.attribute, &v, &pattern);
        if (all || (r.flags & ROW_RELOAD)) {
            bool checked = false;
            // A row with an uncommitted edit keeps the operator's state, since the record still
            // holds the older value. A row without a record shows unchecked.
            if (record && !(r.flags & ROW_EDITED)) {
                const std::string value = iwit_value_text(record, item);
                // The query row shows unchecked until the operator sets the check box.
                checked = query && !(d->flags & IN_QUERY) ? false : shown_checked(c, item, value);
            } else if (record) {
                checked = r.flags & ROW_CHECKED;
            }
            // Keeps the engine's note equal to what is sent to the widget. The toggle in
            // iwcb_do_function and the undo in iwcb_check_box_changed both start from this bit.
            r.flags = uint16_t(checked ? (r.flags | ROW_CHECKED) : (r.flags & ~ROW_CHECKED));
            a.mask |= UICBA_VALUE;
            a.value = checked ? 1 : 0;
        }
        // The label call also carries the state in a, so the plain state call is needed only when
        // the label has not changed.
        if (relabel) itbt_check_box_set(c->common, r.view, &a, label.c_str(), int32_t(label.size()), 0);
        else if (a.mask) uicbs(tk, r.view, &a);
        if (v.mask) uivws(tk, r.view, &v);
        if (look == IWIT_LOOK_DEFAULT) uivwzDefaultColors(tk, r.view);
        // ROW_EDITED is left out of the mask on purpose of keeping the edit pending. applied is
        // copied afterwards, so the next comparison starts from what the widget now has.
        r.flags &= uint16_t(~(ROW_RELOAD | ROW_STATUS | ROW_ATTRIBUTES));
        r.applied = r.flags;
    }
    d->flags &= uint8_t(~(LABEL_CHANGED | MNEMONIC_CHANGED | DIRECTION_CHANGED));
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

void iwcb_redisplay(pifgc c, iffih item) { iwcb_invalidate_all(c, item); }

// Sets the row's state as the operator would and stores it.
int32_t change_state(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, bool checked)
{
    iwcbrw *r = row_of(item, position);
    if (!r) return 1;
    // ROW_EDITED must be set along with the state, because iwcb_commit_edit ignores a row without
    // it.
    r->flags = uint16_t((checked ? (r->flags | ROW_CHECKED) : (r->flags & ~ROW_CHECKED)) | ROW_EDITED);
    if (r->view && toolkit(c)) {
        ui_checkbox_attrs a{};
        a.mask = UICBA_VALUE;
        a.value = checked ? 1 : 0;
        uicbs(toolkit(c), r->view, &a);
    }
    // With a null record the commit returns 0 and stores nothing: the box shows the new state and
    // the edit waits for a later commit.
    return iwcb_commit_edit(c, record, item, position);
}

// The check box answers its own four properties here and passes the listed general ones to
// iffix_get_item_property. A code found in neither place returns 1, so a newly supported property
// has to be added to one of them.
int32_t iwcb_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    iwcb_data *d = data_of(item);
    std::string value;
    int32_t name = 0;
    switch (code) {
    case IFFI_PROP_ITEM_TYPE: value = "CHECKBOX", name = 4026; break;
    case IFFI_PROP_LABEL: value = d && d->label_set ? d->label : stored_label(item), name = 4027; break;
    case IFFI_PROP_MNEMONIC:
        value = d && d->mnemonic ? std::string(1, char(d->mnemonic)) : std::string(), name = 4040;
        break;
    case IFFI_PROP_CHECKED: {
        // The answer is for the block's current record, whichever row that is. With no runtime or
        // no current record it is FALSE.
        ifbk *block = block_of(c, item);
        const ifrc_record *current = block && block->runtime ? block->runtime->current : nullptr;
        value = d && current && shown_checked(c, item, iwit_value_text(current, item)) ? "TRUE" : "FALSE";
        break;
    }
    default: {
        static const int32_t generic[] = {IFFI_PROP_ITEM_NAME, IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH,
                                          IFFI_PROP_HEIGHT, IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT,
                                          IFFI_PROP_HINT_TEXT, IFFI_PROP_BASE_TABLE, IFFI_PROP_PRIMARY_KEY,
                                          IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE, IFFI_PROP_ENABLED,
                                          IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_ITEM_CANVAS, IFFI_PROP_DATATYPE,
                                          IFFI_PROP_MAX_LENGTH, IFFI_PROP_AUTO_NAVIGATE, IFFI_PROP_NAVIGABLE,
                                          IFFI_PROP_NEXTFIELD, IFFI_PROP_PREVIOUSFIELD, IFFI_PROP_POSITION,
                                          IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY, IFFI_PROP_UPDATE_ALLOWED,
                                          IFFI_PROP_UPDATE_PERMISSION, IFFI_PROP_INSERT_ALLOWED,
                                          IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN,
                                          IFFI_PROP_NEXT_NAVIGATION_ITEM, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM,
                                          IFFI_PROP_RECORDS_DISPLAYED, IFFI_PROP_DATABASE_VALUE, IFFI_PROP_DIRECTION,
                                          IFFI_PROP_ALTERABLE_PLUS, IFFI_PROP_ENTERABLE_PLUS,
                                          IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_ITEM_DEFAULT_VALUE,
                                          IFFI_PROP_LOCK_RECORD_ON_CHANGE, IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_get_item_property(c, item, code, text, length, label, label_size);
        return 1;
    }
    }
    return iwit_property_text(c, value.c_str(), name, text, length, label, label_size);
}

// The check box's own properties are only noted here, with a flag and a refresh mark. The widgets
// follow when iwcbsw_set_widget runs. 9005 means a code that can't be set, or an item without
// data.
int32_t iwcb_set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                          int32_t first, int32_t second)
{
    iwcb_data *d = data_of(item);
    switch (code) {
    case IFFI_PROP_LABEL:
        if (!d) return 9005;
        // A null text brings the stored label back, while an empty text that is not null sets an
        // empty label.
        d->label_set = text != nullptr;
        d->label.assign(text ? text : "", text ? length : 0);
        d->flags |= LABEL_CHANGED;
        return iwwn_mark_item_refresh(c, item);
    case IFFI_PROP_MNEMONIC:
        if (!d) return 9005;
        // Only the first byte counts. It goes through unsigned char so that a byte above 127 stays
        // positive: 0xE9 gives 233.
        d->mnemonic = text && length ? static_cast<unsigned char>(text[0]) : 0;
        d->flags |= MNEMONIC_CHANGED;
        return iwwn_mark_item_refresh(c, item);
    case IFFI_PROP_DIRECTION:
        if (!d) return 9005;
        item->direction = first;
        d->flags |= DIRECTION_CHANGED;
        return iwwn_mark_item_refresh(c, item);
    default: {
        // This list differs from the one for reading: the item name, data type and maximum length,
        // for instance, can be read but are refused here with 9005.
        static const int32_t generic[] = {IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT,
                                          IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT, IFFI_PROP_PRIMARY_KEY,
                                          IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE, IFFI_PROP_ENABLED,
                                          IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_AUTO_NAVIGATE, IFFI_PROP_NAVIGABLE,
                                          IFFI_PROP_POSITION, IFFI_PROP_ITEM_SIZE, IFFI_PROP_NOT_WRITTEN_1,
                                          IFFI_PROP_QUERY_ONLY, IFFI_PROP_UPDATE_ALLOWED, IFFI_PROP_UPDATE_PERMISSION,
                                          IFFI_PROP_INSERT_ALLOWED, IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN,
                                          IFFI_PROP_NEXT_NAVIGATION_ITEM, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM,
                                          IFFI_PROP_ALTERABLE_PLUS, IFFI_PROP_ENTERABLE_PLUS, IFFI_PROP_DISPLAYED_PLUS,
                                          IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_LOCK_RECORD_ON_CHANGE,
                                          IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_set_item_property(c, item, code, flag, text, length, first, second);
        return 9005;
    }
    }
}

int32_t iwcb_skip_in_query(pifgc c, iffih item)
{
    const iwcb_data *d = data_of(item);
    ifbk *block = block_of(c, item);
    if (!d || !block || !block->runtime) return 0;
    // A value already in the query record keeps the check box in the query even if the operator
    // has not set it. iwcb_query_condition uses the same test for its 9008.
    return !(d->flags & IN_QUERY) && iwit_value_text(&block->runtime->query_record, item).empty() ? 1 : 0;
}

int32_t query_condition_method(pifgc c, iffih item, ifbk *block, const iffr_value *query, int32_t *bind)
{
    return iwcb_query_condition(c, item, block, query, bind);
}

int32_t check_text_method(pifgc c, iffih item, const char *text, size_t length, int32_t flag)
{
    return iwcb_check_value(c, item, text, length, flag);
}

// The platform-capability test of the type's bit.
int32_t iwcb_not_navigable(pifgc c, iffih) { return ifkr_property_supported(c->common, 0x2, 0) ? 0 : 1; }

// The row's state is taken from its record again (-1: the row that shows the record).
int32_t iwcb_invalidate_row(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwcbrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (r) r->flags |= ROW_RELOAD;
    iffix_mark_item_pending(c, item);
    return 0;
}

// The row compares the record's status and the item's enabled state with what it shows.
int32_t iwcb_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwcbrw *r = row_of(item, iwit_method_row(c, item, record, position));
    // The row work is shared with other item types, so this type's own flag bits are passed in.
    if (r) iwit_update_row_state(c, record, item, *r, ROW_SENSITIVE, ROW_STATUS, ROW_ATTRIBUTES, force);
    return 0;
}

void iwcb_enable_widgets(pifgc c, iffih item)
{
    if (iwcb_data *d = data_of(item)) iwit_enable_rows(c, item, d->rows, ROW_SENSITIVE, iwcb_update_row, 0);
}

void iwcb_disable_widgets(pifgc c, iffih item)
{
    if (iwcb_data *d = data_of(item)) iwit_disable_rows(c, item, d->rows);
}

// The two state values and the initial value are definitions of the module: each must read.
int32_t iwcb_relocate(pifgc c, iffih item)
{
    const iffi_type_definition *t = item->type_definition;
    if (!t) return 0;
    // Stops after two elements because iwcb_load reads no more than the first two. The first
    // failing status is returned at once.
    for (int32_t k = 0; k < t->element_count && k < 2; ++k)
        if (const int32_t status = iwit_relocate_value(c, item, t->elements[k].value)) return status;
    return 0;
}

int32_t iwcb_value_length(pifgc, iffih item, size_t *length)
{
    *length = iwit_value_length(item);
    return 0;
}

int32_t iwcb_property_list(pifgc, iffih, const int32_t **, int32_t *) { return 1; }

// The table is zeroed before it is filled, so a method not assigned here is a null entry.
const iffix_item_type kCheckBox = [] {
    iffix_item_type t{};
    t.get_property = iwcb_get_property;
    t.set_property = iwcb_set_property;
    // The names cross over: the table's check_value is iwcb_validate, which works on a record,
    // while iwcb_check_value serves check_text and works on plain text.
    t.check_value = iwcb_validate;
    t.redisplay = iwcb_redisplay;
    t.apply_default = iwcb_apply_default;
    t.copy_source_value = iwcb_copy_value;
    t.create_widgets = iwcb_create_widgets;
    t.destroy_widgets = iwcb_destroy_widgets;
    t.set_widget = iwcbsw_set_widget;
    t.row_widget = iwcb_row_widget;
    t.take_focus = iwcbtf_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwcb_load;
    t.not_navigable = iwcb_not_navigable;
    t.invalidate_row = iwcb_invalidate_row;
    t.free = iwcb_free;
    t.set_query_mode = iwcb_set_query_mode;
    t.check_text = check_text_method;
    t.skip_in_query = iwcb_skip_in_query;
    t.query_condition = query_condition_method;
    t.do_function = iwcb_do_function;
    t.commit_edit = iwcb_commit_edit;
    t.has_pending_edit = iwcb_has_pending_edit;
    t.update_row = iwcb_update_row;
    t.relocate = iwcb_relocate;
    t.value_length = iwcb_value_length;
    t.property_list = iwcb_property_list;
    t.enable_widgets = iwcb_enable_widgets;
    t.disable_widgets = iwcb_disable_widgets;
    t.describe_column = iwit_describe_column;
    return t;
}();

} // namespace

const iffix_item_type *iwcb_methods() { return &kCheckBox; }

// With Y for checked and N for unchecked, Y gives 1, N gives 2 and X gives 0. A failed evaluation
// gives its status times 256, so callers mask the low byte before comparing. If both states have
// the same value, the checked one wins.
int32_t iwcb_classify_value(pifgc c, iffi_item *item, const std::string &value)
{
    std::string checked, unchecked;
    if (const int32_t status = evaluate_state(c, item, true, &checked)) return status << 8;
    if (iwit_same_value(c, item, value, checked)) return 1;
    if (const int32_t status = evaluate_state(c, item, false, &unchecked)) return status << 8;
    return iwit_same_value(c, item, value, unchecked) ? 2 : 0;
}

int32_t iwcb_shown_checked(pifgc c, iffi_item *item, const std::string &value) { return shown_checked(c, item, value); }

int32_t iwcb_check_value(pifgc c, iffi_item *item, const char *text, size_t length, int32_t empty_allowed)
{
    const iwcb_data *d = data_of(item);
    if (!d) return 0;
    if (others_mapped(d)) return empty_allowed ? 0 : 1;
    // A failed evaluation has a low byte of 0 and is therefore refused like a value that matches
    // neither state.
    const int32_t cls = iwcb_classify_value(c, item, std::string(text ? text : "", text ? length : 0));
    return (cls & 0xFF) == 1 || (cls & 0xFF) == 2 ? 0 : 1;
}

// Returns 9008 when the check box takes no part, 9007 when it adds no text of its own, and 9009
// when it has written the condition. An evaluation failure returns its own status before any text
// is appended.
int32_t iwcb_query_condition(pifgc c, iffi_item *item, ifbk *block, const iffr_value *query, int32_t *bind)
{
    const iwcb_data *d = data_of(item);
    if (!d) return 9007;
    const std::string value = query && query->present ? query->text : std::string();
    if (!(d->flags & IN_QUERY) && value.empty()) return 9008;
    if (!others_mapped(d)) return 9007;
    std::string checked, reached;
    if (const int32_t status = evaluate_state(c, item, true, &checked)) return status;
    // Take Y for checked, N for unchecked and other values shown as checked. A query for Y sets
    // reached to N and writes the column <> N, which also finds X. A query for N returns 9007.
    if (iwit_same_value(c, item, value, checked)) {
        // The checked state finds every value that is not the unchecked one, unless other
        // values show as unchecked.
        if (d->flags & OTHER_UNCHECKED) return 9007;
        if (const int32_t status = evaluate_state(c, item, false, &reached)) return status;
    } else {
        // A value that is not the checked one is taken as the unchecked state, without a
        // comparison of its own.
        if (d->flags & OTHER_CHECKED) return 9007;
        reached = checked;
    }
    ifksql_append(c, iffi_column_name(item));
    // An empty value stands for null, and in SQL a comparison with null is never true, so the
    // condition has to be IS NOT NULL. No value is bound in this case.
    if (reached.empty()) {
        ifksql_append(c, " IS NOT NULL ");
    } else {
        ifksql_append(c, " <> ");
        ifsm_bind_value(c, block, item, reached, bind);
    }
    // Closes the parenthesis that the caller has open and opens the next one, so the caller must
    // still add a condition and close it.
    ifksql_append(c, ") and (");
    return 9009;
}

int32_t iwcb_do_function(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, int32_t code,
                         const char *const *arguments, int32_t count)
{
    iwcb_data *d = data_of(item);
    if (!d) return 1;
    ifbk *block = block_of(c, item);
    switch (code) {
    case IFMI_CLEAR_ITEM:
        if (!record) return 1;
        // A record that is already locked skips the start of a change. Otherwise a refusal ends
        // the function before the value is touched.
        if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
        iffrf_clear_value(c, record, 0, item, 0);
        iwcb_invalidate_all(c, item);
        ifkupd_mark_changed(c, block, record, item);
        return 0;
    case 26: {
        // Done before the toggle: in query mode a reloaded row shows its value only with IN_QUERY
        // set, and the toggle starts from the ROW_CHECKED bit this refresh leaves.
        if (!(d->flags & IN_QUERY)) {
            d->flags |= IN_QUERY;
            iwcbsw_set_widget(c, item);
        }
        iwcbrw *r = row_of(item, position);
        if (!r) return 1;
        if (!record) return 1;
        // Toggled from the state the row shows.
        const bool now = r->view ? (r->flags & ROW_CHECKED) : shown_checked(c, item, iwit_value_text(record, item));
        return change_state(c, record, item, position, !now) == 0 ? 0 : 2;
    }
    case IFMI_QUERY_PARTICIPATION:
        d->flags ^= IN_QUERY;
        // The two flags are kept opposite: from 0x10 the first call leads to 0x08, and the next
        // one back to 0x10.
        d->flags = uint8_t((d->flags & IN_QUERY) ? (d->flags & ~QUERY_MODE) : (d->flags | QUERY_MODE));
        // Leaving the query also clears the value, since a value left in the query record would
        // still count as a criterion.
        if (!(d->flags & IN_QUERY) && record) {
            iffrf_clear_value(c, record, 0, item, 0);
            iwcb_invalidate_all(c, item);
        }
        iwcbsw_set_widget(c, item);
        return 0;
    case IFMI_VALIDATE: {
        if (!record || !iffix_item_changeable(c, record, item)) {
            ifzmsg_issue(c, 1);
            return 2;
        }
        // The change has to be opened before change_state stores a value. A refusal leaves both
        // the record and the box as they were.
        if (ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 2;
        // The item's name, the record position and the state (1 checked).
        const bool checked = count >= 3 && arguments[2] && std::strcmp(arguments[2], "1") == 0;
        // Fewer than three arguments, a null third one or a text other than "1" all set the box to
        // unchecked.
        return change_state(c, record, item, position, checked);
    }
    case IFMI_CONVERT_OTHER_VALUE: {
        if (!others_mapped(d) || !record) return 0;
        // A value that already stands for one of the states is left alone.
        if ((iwcb_classify_value(c, item, iwit_value_text(record, item)) & 0xFF) != 0) return 0;
        // If both settings are on, checked wins, as in shown_checked, so the converted value
        // agrees with what the box displayed.
        const bool checked = d->flags & OTHER_CHECKED;
        // With a row, the change goes through it so that the widget follows. Without one, the
        // state's value is set as the item's text instead.
        if (row_of(item, position)) return change_state(c, record, item, position, checked);
        std::string value;
        if (const int32_t status = evaluate_state(c, item, checked, &value)) return status;
        return ifzprs_set_item_text(c, nullptr, 0, value.data(), value.size(), 0, item, 0);
    }
    default: return 1;
    }
}

// Asks the toolkit rather than reading ROW_CHECKED, so it reports what is on the screen. -1 means
// there is no widget to ask.
int32_t iwcb_row_checked(pifgc c, iffi_item *item, int32_t row)
{
    const iwcbrw *r = row_of(item, row);
    if (!r || !r->view || !toolkit(c)) return -1;
    ui_checkbox_attrs a{};
    a.mask = UICBA_VALUE;
    uicbg(toolkit(c), r->view, &a);
    return a.value;
}

// ---- the check box's events

namespace {

// Changes the widget alone. ROW_CHECKED and the record keep their values, which lets
// iwcb_check_box_changed show the old state while a change is still undecided.
void show_state(pifgc c, const iwcbrw &r, bool checked)
{
    if (!r.view || !toolkit(c)) return;
    ui_checkbox_attrs a{};
    a.mask = UICBA_VALUE;
    a.value = checked ? 1 : 0;
    uicbs(toolkit(c), r.view, &a);
}

bool widget_checked(pifgc c, const iwcbrw &r)
{
    if (!r.view || !toolkit(c)) return false;
    ui_checkbox_attrs a{};
    a.mask = UICBA_VALUE;
    uicbg(toolkit(c), r.view, &a);
    return a.value == 1;
}

iwcbrw *row_of_slot(iw_slot *slot) { return row_of(slot->item, slot->row); }

}  // namespace

// Takes a state the widget already shows and either stores it, queues it until the engine has
// moved to the item, or puts the old state back. Returns 1 when the change was stored or handed
// on, and 0 when it was undone.
int32_t iwcb_check_box_changed(pifgc c, iw_slot *slot, int32_t checked)
{
    iffi_item *item = slot->item;
    iwcbrw *r = row_of_slot(slot);
    ifrc_record *record = iwit_row_record(c, item, slot->row);
    // ROW_CHECKED still holds the state from before the click, because the toolkit changes only
    // its own widget.
    const bool was = r && (r->flags & ROW_CHECKED);
    const bool replay = (c->ifgc_flg & IFGC_PLAYING) != 0;
    const auto undo = [&] {
        if (r) show_state(c, *r, was);
        if (iw_view_focused(c, *slot) || replay) iw_focus_current_item(c);
        return 0;
    };
    if (!record || !r) return undo();
    const ifzmac_trigger_entry *trigger = iw_item_trigger(c, item, IFTK_WHEN_CHECKBOX_CHANGED);
    // The item is not current yet, so nothing is stored on this path. The new state is queued as
    // an action, and navigation to the clicked record is started after it.
    if (iw_item_mouse_navigates(item) && !iw_is_current(c, item, record)) {
        ifmc *frame = trigger ? iw_fire_item_trigger(c, item, trigger, IFMC_INTERACTIVE, 0) : nullptr;
        if (trigger && !frame) ifzmsg_issue(c, 61);
        // The box shows its old state until the engine has moved and applied the change.
        show_state(c, *r, was);
        if (iw_queue_item_action(c, item, iw_slot_record_number(c, *slot), checked, 0, nullptr) != 0) {
            // The trigger was already started, so its frame is marked abandoned when the action
            // can't be queued or the navigation fails. Otherwise it would run for a change that
            // never happens.
            if (frame) frame->flags |= IFMC_ABANDON;
        } else if (iw_mouse_navigate(c, item, iw_slot_record_number(c, *slot), slot, 0) && frame) {
            frame->flags |= IFMC_ABANDON;
        }
        iw_leave_loop(c);
        return 1;
    }
    if (!iffix_item_changeable(c, record, item)) {
        ifzmsg_issue(c, 1);
        return undo();
    }
    // Must succeed before change_state writes to the record. On failure the box returns to its old
    // state.
    if (iw_begin_change(c, item, record)) return undo();
    // A trigger that can't be started brings message 61, but the change itself still goes on.
    if (trigger && !iw_fire_item_trigger(c, item, trigger, IFMC_INTERACTIVE, 0)) ifzmsg_issue(c, 61);
    change_state(c, record, item, slot->row, checked != 0);
    // The change did not make this item current, so the focus the click took is given back to the
    // item that is.
    if (!iw_is_current(c, item, record) && (iw_view_focused(c, *slot) || iw_windowless(c, item) || replay))
        iw_focus_current_item(c);
    iw_leave_loop(c);
    return 1;
}

int iw_check_box_event(ut_context *, ui_event *event, void *data)
{
    auto *r = static_cast<iwcbrw *>(data);
    // data is the row given as user_data at creation. A row whose slot has not been filled yet is
    // ignored.
    if (!r || !r->slot.engine || !r->slot.item) return 0;
    pifgc c = r->slot.engine;
    iw_slot &slot = r->slot;
    const uint32_t code = uint32_t(event->word[0]);
    // A view destroyed with its form: the item and its triggers may already be gone.
    if (code == UIEV_DESTROY) return 0;
    // Events common to the button-like controls are tried first. An answer below 0 means not
    // handled, and the switch below gets the event.
    if (const int answer = iw_button_common_event(c, slot, event); answer >= 0) return answer;
    const auto interest = [&] { return iw_mouse_interest(c, slot.item); };
    switch (code) {
    case UIEV_BUTTON_DOWN:
        r->state |= SLOT_PRESSED;
        // Remembers whether this was a single click until the change event arrives, where it
        // decides if a query criterion is cleared.
        r->state = uint16_t(event->word[5] == 1 ? (r->state | SLOT_SINGLE) : (r->state & ~SLOT_SINGLE));
        if (interest() & IW_MOUSE_BUTTONS) iw_item_mouse(c, slot, event);
        return 0;
    case UIEV_BUTTON_UP:
    case UIEV_CAPTURE_END:
        // Clearing SLOT_PRESSED here means that a release followed by the end of capture posts
        // just one follow-up.
        if (r->state & SLOT_PRESSED) {
            r->state = uint16_t((r->state & ~SLOT_PRESSED) | SLOT_FOLLOW_UP);
            if (code == UIEV_BUTTON_UP)
                r->state = uint16_t(event->word[5] == 1 ? (r->state | SLOT_SINGLE) : (r->state & ~SLOT_SINGLE));
            iw_keep_focus(c, false);
            iw_post_follow_up(c, slot);
        }
        // A row that shows no record gets no mouse handling on release.
        if (code == UIEV_BUTTON_UP && (interest() & IW_MOUSE_BUTTONS) && iwit_row_record(c, slot.item, slot.row))
            iw_item_mouse(c, slot, event);
        if (code == UIEV_CAPTURE_END) c->ifgc_flg &= ~IW_MOUSE_HELD;
        return 0;
    case UIEV_CHECKBOX_CHANGED:
    case IW_REPLAY_ACTIVATE: {
        if (code == IW_REPLAY_ACTIVATE) iw_assert_replay(c, "forms/iw/iwcbeh");
        iw_keep_focus(c, false);
        iwcb_data *d = data_of(slot.item);
        if (d && iwit_query_mode(c, slot.item)) {
            // A click that is not single does not clear the criterion: it falls through and is
            // handled as an ordinary change.
            if ((d->flags & IN_QUERY) && (r->state & SLOT_SINGLE)) {
                // A second single click clears the criterion: the box goes back and no value changes.
                d->flags &= uint8_t(~IN_QUERY);
                if (ifrc_record *query = iwit_row_record(c, slot.item, slot.row)) iffrf_clear_value(c, query, 0, slot.item, 0);
                // The toolkit has already flipped the box, so the opposite of its present state is
                // the one from before the click.
                show_state(c, *r, !widget_checked(c, *r));
                r->flags |= ROW_RELOAD;
                iwwn_mark_item_refresh(c, slot.item);
                // With these bits cleared, a follow-up that is already posted finds nothing to do
                // when it arrives.
                r->state &= uint16_t(~(SLOT_PRESSED | SLOT_FOLLOW_UP | SLOT_SINGLE));
                return 1;
            }
            // Set before the change is handled, so that later refreshes show the row by its value
            // and the query takes the check box in.
            d->flags |= IN_QUERY;
        }
        r->state &= uint16_t(~(SLOT_PRESSED | SLOT_FOLLOW_UP | SLOT_SINGLE));
        itcn_clear_message(c->common);
        bool checked = event->word[2] == 1;
        // A replayed click has not flipped the widget, so the new state is worked out from the
        // present one and shown here. A real event brings its new state in word[2].
        if (code == IW_REPLAY_ACTIVATE) {
            checked = !widget_checked(c, *r);
            show_state(c, *r, checked);
        }
        iw_record_click(c, slot, nullptr);
        // On a block-mode platform a change that was not taken is followed by a commit, so that an
        // edit still pending on the row is not left behind.
        if (!iwcb_check_box_changed(c, &slot, checked ? 1 : 0) && c->common->platform_kind == ICPL_BLOCK)
            iwcb_commit_edit(c, iwit_row_record(c, slot.item, slot.row), slot.item, slot.row);
        return 1;
    }
    case IW_FOLLOW_UP:
        r->state &= uint16_t(~SLOT_SINGLE);
        // The bit is still set only if no change event came after the release, because that event
        // clears it. iw_follow_up therefore runs for a press that did not change the box.
        if (r->state & SLOT_FOLLOW_UP) {
            r->state &= uint16_t(~SLOT_FOLLOW_UP);
            iw_follow_up(c, slot);
        }
        return 1;
    default: return 0;
    }
}
