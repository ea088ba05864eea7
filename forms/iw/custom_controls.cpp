// Custom controls (row 3 of the item-type method table, ITEM_TYPE "VBX CONTROL"): an item that
// shows its value through a control named by property. Each displayed row gets a drawn view
// made at form load; the stored properties and the index of the property that carries the
// item's value (the value property) are handed to it, and values pass through the custom-control
// property interface (ifdb_stub_set_value, ifdb_stub_find_prop, ifdb_stub_put_prop).
//
// No control library exists on this platform: the property interface keeps, for each row view,
// the control's properties as the item's stored property list names them (the type part's
// elements: a property's name and its first value) and the values given to them, and the view
// draws the value property's text. The item's stored default value-property name is the type
// part's label; the text handed to the value setter at load is its lower range bound.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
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
#include "kolvane_drawing.h"
#include "item_events.h"
#include "media_items.h"

namespace {

// Bits of iwvbrw::flags. ROW_VALUE, ROW_UPDATE and ROW_STATUS are requests left for
// iwvbsw_set_widget, which clears them as it serves a row that has a record. ROW_EDITED means the
// text in the row is not yet in the record, and ROW_GIVING marks the time during which the engine
// itself writes to the control.
enum : uint16_t {
    ROW_EDITED = 0x0001, ROW_SENSITIVE = 0x0002, ROW_VALUE = 0x0004, ROW_UPDATE = 0x0008, ROW_STATUS = 0x0010,
    ROW_LOGICAL = 0x0020, ROW_OUT_OF_QUERY = 0x0040, ROW_GIVING = 0x0080, ROW_BUSY = 0x0100,
};
// Bit of iwvb_data::definition_flags: the control takes part in the query. While query mode is on
// and the bit is clear, each row carries ROW_OUT_OF_QUERY.
constexpr uint8_t kQueryFlag = 0x01;
// Answer of ifdb_stub_find_prop for a name it cannot find; both callers compare with exactly this
// value.
constexpr int32_t kNoSuchProperty = 4176;

// State of one displayed row. The view's user_data points at this object, so it must stay at the
// same address for as long as the view exists. The applied field is a copy of flags as of the last
// refresh, and comparing the two tells which attributes the view still needs.
struct iwvbrw {
    uint16_t flags = 0, applied = 0;
    uint8_t status = 0;
    iffi_item *item = nullptr;
    ui_view *view = nullptr;
    std::string text;  // the value last given to or taken from the control
    bool has_text = false;
    iffm *module = nullptr;
    // The control behind the view: its properties' values, by index.
    std::vector<std::string> properties;
    std::string set_value;
    iw_slot slot;
};
// Per-item state, owned through item->type_data from iwvb_load to iwvb_free. The rows vector is
// sized once, before the first view is made; resizing it later would leave the views' user_data
// pointing at freed rows.
struct iwvb_data {
    uint8_t definition_flags = 0;
    // Stays -1 until make_views has a view on which to look up default_name, and goes back to -1
    // when the control has no such property.
    int32_t default_index = -1;
    std::string default_name;
    bool has_default_name = false;
    // The run-time value-property name and index (the index -1 once the name is taken away).
    std::string runtime_name;
    bool has_runtime_name = false;
    int32_t runtime_index = -1;
    std::vector<iwvbrw> rows;
};

iwvb_data *data_of(const iffi_item *item) { return static_cast<iwvb_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }
iwvbrw *row_of(iffi_item *item, int32_t position) { return iwit_row_at<iwvb_data>(item, position); }
// A name set at run time wins over the stored default. With default_index 2 and runtime_index 5
// the answer is 5; once the run-time name is taken away it is 2 again. The result can be -1, so
// callers check it or pass it to code that ignores it.
int32_t index_in_use(const iwvb_data *d) { return d->has_runtime_name ? d->runtime_index : d->default_index; }

// The property names of the control, as the item's stored property list gives them.
std::vector<std::string> property_names(const iffi_item *item)
{
    // A name's position in this list is the property's index everywhere else, so an element
    // without a name still takes a place as an empty string. Leaving it out would shift the
    // indexes of the names after it.
    std::vector<std::string> names;
    if (const iffi_type_definition *t = item->type_definition)
        for (int32_t k = 0; k < t->element_count; ++k)
            names.emplace_back(t->elements[k].name ? t->elements[k].name : "");
    return names;
}

// Finds the row through the view's user_data and accepts it only when the row names the same view.
// A view whose handle is not yet stored in its row, or whose user_data was cleared by
// iwvb_destroy_widgets, therefore gives null.
iwvbrw *row_of_view(ut_context *tk, ui_view *view)
{
    if (!view || !tk) return nullptr;
    ui_view_attrs v{};
    v.mask = UIVA_CALLBACK;
    if (uivwg(tk, view, &v) != 0) return nullptr;
    auto *r = static_cast<iwvbrw *>(v.user_data);
    return r && r->view == view ? r : nullptr;
}

// The custom controls' event procedure: an expose draws the value property's text; the rest
// goes to the item-event procedures.
int iwvb_event_proc(ut_context *tk, ui_event *event, void *data)
{
    auto *r = static_cast<iwvbrw *>(data);
    // Null data is expected here: iwvb_destroy_widgets clears it before it deletes the view.
    if (!r || !r->item) return 0;
    if (event->word[0] != UIEV_EXPOSE) return iw_custom_control_event(tk, event, &r->slot);
    const iwvb_data *d = data_of(r->item);
    const int32_t index = d ? index_in_use(d) : -1;
    // With no value property in use (-1), or an index past the stored list, an expose draws no
    // text.
    if (index < 0 || size_t(index) >= r->properties.size()) return 0;
    const std::string &text = r->properties[size_t(index)];
    uiotxs(tk, text.c_str(), int32_t(text.size()), 2, 14);
    return 0;
}

// What the record holds for the item, as text (empty for none).
std::string record_text(pifgc c, ifrc_record *record, iffi_item *item, int32_t *status)
{
    *status = 0;
    char *text = nullptr;
    size_t length = 0;
    // A failed read also returns an empty string, so callers must look at status before they take
    // the result for an empty value.
    if ((*status = iffrf_item_value_copy(c, record, item, &text, &length)) != 0) return {};
    std::string out(text ? text : "", text ? length : 0);
    // The text is a copy that belongs to this function, so it is released once the string holds
    // its contents.
    ifzmsg_free(c, text);
    return out;
}

// Writes one property on the engine's behalf. The put may raise a change event, and while
// ROW_GIVING is set iwvb_take_control_value refuses the text, so a value coming from the record is
// not mistaken for an operator's edit. An index of -1 is harmless, since ifdb_stub_put_prop skips
// it.
void give_value(pifgc c, iwvbrw &r, int32_t index, const std::string &text)
{
    r.flags |= ROW_GIVING;
    const iwvb_value_record value{text.c_str(), int32_t(text.size()), 0};
    ifdb_stub_put_prop(toolkit(c), r.view, 1, &index, 1, &value);
    r.flags &= uint16_t(~ROW_GIVING);
}

void hand_index(pifgc c, iwvbrw &r, int32_t index)
{
    struct {
        uint32_t mask;
        int32_t index;
    } attributes{8, index};
    uivbs(toolkit(c), r.view, nullptr, &attributes);
}

// Works out the row's state from its record and only notes the difference; the view itself is
// changed later by iwvbsw_set_widget. For example, a row with flags 0x0002 whose record status
// changes gets ROW_STATUS (0x0012) and is stored with ROW_UPDATE as 0x001A. If nothing differs and
// force is 0, the item is not marked pending.
int32_t iwvb_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    iwvbrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (!r) return 0;
    uint16_t flags = r->flags;
    uint8_t status = 0;
    if (record) {
        status = uint8_t(iwit_row_status(record));
        // A field number that is negative or past the record's values counts as having no logical
        // attribute.
        const bool logical = item->iffi_fdn >= 0 && size_t(item->iffi_fdn) < record->values.size() &&
                             (record->values[size_t(item->iffi_fdn)].iffr_flg & IFFR_LOGICAL_ATTRIBUTE);
        flags = uint16_t(logical ? flags | ROW_LOGICAL : flags & ~ROW_LOGICAL);
        flags = uint16_t((item->iffi_flg & IFFI_ENABLED) ? flags | ROW_SENSITIVE : flags & ~ROW_SENSITIVE);
    } else {
        // A row without a record cannot be typed into, whatever the item's enabled setting.
        flags &= uint16_t(~ROW_SENSITIVE);
    }
    if (status != r->status || ((flags ^ r->flags) & ROW_LOGICAL)) {
        r->status = status;
        flags |= ROW_STATUS;
    }
    if (flags != r->flags || force) {
        iffix_mark_item_pending(c, item);
        r->flags = uint16_t(flags | ROW_UPDATE);
    }
    return 0;
}

int32_t iwvb_invalidate_row(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    // The item is marked pending below even when no row is found at the position.
    if (iwvbrw *r = row_of(item, iwit_method_row(c, item, record, position))) r->flags |= ROW_VALUE;
    iffix_mark_item_pending(c, item);
    return 0;
}

// The drawn views of the rows that have none, with the stored properties, the text for the
// value setter and the value-property index handed to each: 0, or 1 when a view cannot be made
// or the value setter refuses the text.
int32_t make_views(pifgc c, iffi_item *item)
{
    // Can be called again: rows that already have a view are skipped. iwvb_load makes the first
    // attempt and iwvb_create_widgets a later one.
    iwvb_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    // A missing parent view is not an error. The rows stay without views until a later call finds
    // the parent.
    if (!d || !tk || !parent) return 0;
    const std::vector<std::string> names = property_names(item);
    const iffi_type_definition *t = item->type_definition;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwvbrw &r = d->rows[size_t(row)];
        if (r.view) continue;
        r.flags = 0, r.status = 0;
        // Set before the view is created, because iwvb_event_proc ignores a row that has no item.
        r.item = item, r.module = c->ifgc_cfm;
        r.properties.assign(names.size(), std::string());
        // When names is not empty there is a type definition, as property_names takes the names
        // from it, so t needs no test of its own inside this loop.
        for (size_t k = 0; k < names.size(); ++k)
            if (t->elements[k].value) r.properties[k] = t->elements[k].value;
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK | UIVA_ENABLED | UIVA_MODE;
        v.callback = iwvb_event_proc;
        v.user_data = &r;
        // Pointer, enter and leave, and key events reach the item's procedure.
        v.mask |= UIVA_EVENT_MASK;
        v.event_mask = 0xF;
        v.enabled = (item->iffi_flg & IFFI_ENABLED) ? 1 : 0;
        v.mode = 2;
        iwit_place_row(c, item, row, &v);
        ui_drawn_attrs a{};
        r.view = uidnc(tk, parent, &v, &a);
        // Rows handled before the failure keep their views, and a later call goes on with those
        // that have none.
        if (!r.view) return 1;
        r.slot = iw_slot{c, item, r.view, row};
        if (t && t->range_low && ifdb_stub_set_value(tk, r.view, t->range_low, 0) != 0) return 1;
        if (!names.empty()) {
            struct {
                uint32_t mask;
            } list{0};
            uivbs(tk, r.view, nullptr, &list);
        }
        // The lookup needs a live view, which is why it waits until now. It is repeated for each
        // new row, but all rows share the item's property list and so arrive at the same index.
        if (d->has_default_name) {
            const iwvb_value_record name{d->default_name.c_str(), int32_t(d->default_name.size()), 0};
            int32_t index = -1;
            d->default_index = ifdb_stub_find_prop(tk, r.view, &name, &index) == kNoSuchProperty ? -1 : index;
            if (d->default_index != -1) hand_index(c, r, d->default_index);
        }
        if (item->iffi_flg & IFFI_DISPLAYED) {
            uivwmp(tk, r.view);
            // IFFI_REFRESHED records that the views are mapped. iwvbsw_set_widget compares it with
            // IFFI_DISPLAYED to see whether they must be shown or hidden.
            item->iffi_flg |= IFFI_REFRESHED;
        }
        // This assignment replaces all the flags, so it has to come before the two calls below,
        // which add their requests to it. iwvb_invalidate_row leaves ROW_VALUE set, and so the
        // first refresh gives the row its value.
        r.flags = r.applied = (item->iffi_flg & IFFI_ENABLED) ? ROW_SENSITIVE : 0;
        ifrc_record *record = iwit_row_record(c, item, row);
        iwvb_update_row(c, record, item, row, 0);
        iwvb_invalidate_row(c, record, item, row);
    }
    iwwn_mark_item_refresh(c, item);
    return 0;
}

int32_t iwvb_load(pifgc c, iffih item)
{
    auto *d = new (std::nothrow) iwvb_data;
    if (!d) return 7;
    item->type_data = d;
    if (const iffi_type_definition *t = item->type_definition) {
        if (t->label && *t->label) d->default_name = t->label, d->has_default_name = true;
    }
    // Without a canvas the item keeps its data but has no rows, and iwvb_create_widgets then
    // returns 1.
    if (!item->canvas) return 0;
    // The rows get their final number here, before make_views stores their addresses in the views.
    d->rows.resize(size_t(iwit_row_count(c, item)));
    // The views are made with the form when its canvases exist already, else when the canvas
    // first shows.
    return make_views(c, item);
}

// Moves the operator's text from the row to the record. Without a pending edit there is nothing to
// do, and without a record the edit stays pending. A text equal to the record's is not assigned
// again, but the item is still marked changed.
int32_t iwvb_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwvbrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (!r || !(r->flags & ROW_EDITED) || !record) return 0;
    r->flags &= uint16_t(~ROW_EDITED);
    int32_t status = 0;
    const std::string now = record_text(c, record, item, &status);
    if (status) return status;
    // A text that differs only in case is still the operator's: it is stored as typed, so that
    // the new case reaches the table.
    if (r->text != now) {
        if ((status = iffrf_assign_value(c, record, 0, item, r->text.data(), r->text.size(), 5)) != 0) return status;
    }
    ifkupd_mark_changed(c, iffix_item_block(c, item), record, item);
    return 0;
}

int32_t iwvb_destroy_widgets(pifgc c, iffih item);

int32_t iwvb_free(pifgc c, iffih item)
{
    iwvb_data *d = data_of(item);
    if (!d) return 0;
    // Must run before the delete: it stores pending edits from the rows and removes the views
    // whose user_data points into them.
    iwvb_destroy_widgets(c, item);
    delete d;
    // With the pointer cleared, methods called later find no data and take their early return.
    item->type_data = nullptr;
    return 0;
}

// The canvas view goes with the form and takes the row views with it: they are forgotten then.
int32_t iwvb_destroy_widgets(pifgc c, iffih item)
{
    iwvb_data *d = data_of(item);
    if (!d) return 0;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwvbrw &r = d->rows[size_t(row)];
        // A pending edit is stored while the row is still complete. A row without a record has
        // nowhere to store it.
        if (ifrc_record *record = iwit_row_record(c, item, row)) iwvb_commit_edit(c, record, item, row);
        if (!r.view || !toolkit(c)) continue;
        // The attributes start out zeroed, so setting UIVA_CALLBACK here also replaces user_data
        // with null. Any event that arrives while the view is being deleted then finds no row in
        // iwvb_event_proc.
        ui_view_attrs v{};
        v.mask = UIVA_CALLBACK;
        v.callback = iwvb_event_proc;
        uivws(toolkit(c), r.view, &v);
        uivwd(toolkit(c), r.view);
        // A null view lets make_views build a new one for this row later.
        r.view = nullptr;
    }
    return 0;
}

void iwvb_set_query_mode(pifgc c, iffih item)
{
    iwvb_data *d = data_of(item);
    if (!d) return;
    // Outside query mode the control always takes part. In query mode it starts left out, except
    // when it copies from another item whose value in the current record is empty.
    bool on = !iwit_query_mode(c, item);
    if (!on && item->copy_source) {
        ifbk *block = iffix_item_block(c, item->copy_source);
        ifrc_record *current = block && block->runtime ? block->runtime->current : nullptr;
        on = current && iwit_value_text(current, item->copy_source).empty();
    }
    d->definition_flags = uint8_t(on ? d->definition_flags | kQueryFlag : d->definition_flags & ~kQueryFlag);
    iwwn_mark_item_refresh(c, item);
}

int32_t iwvb_validate(pifgc c, iffih item, ifrc_record *, int32_t mode) { return iwit_fire_validation(c, item, mode); }

int32_t iwvb_apply_default(pifgc c, iffih item, ifrc_record *record)
{
    ifdff_default initial{};
    const char *text = item->type_definition ? item->type_definition->initial : nullptr;
    if (const int32_t status = iwit_parse_value(c, item, text, &initial)) return status;
    std::string value;
    const int32_t status = iwit_evaluate(c, item, initial, &value);
    // Released before the status is looked at, so that a failed evaluation frees it too.
    ifdff_free_default(&initial);
    if (status) return status;
    // A default that evaluates to empty text counts as success and leaves the record untouched.
    return value.empty() ? 0 : iwit_store(c, record, item, value);
}

int32_t iwvb_has_pending_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    const iwvbrw *r = row_of(item, iwit_method_row(c, item, record, position));
    return r && (r->flags & ROW_EDITED) ? 1 : 0;
}

void iwvbsw_set_widget(pifgc c, iffih item);

int32_t iwvb_do_function(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t code,
                         const char *const *arguments, int32_t count)
{
    iwvb_data *d = data_of(item);
    switch (code) {
    case IFMI_CLEAR_ITEM: {
        if (!record) return 1;
        ifbk *block = iffix_item_block(c, item);
        // A record that is not locked must first be opened for change; if that is refused, the
        // value is not cleared.
        if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
        iffrf_clear_value(c, record, 0, item, 0);
        // The record is already empty at this point, so the refresh this asks for will show the
        // cleared value.
        iwvb_invalidate_row(c, record, item, position);
        ifkupd_mark_changed(c, block, record, item);
        return 0;
    }
    case IFMI_QUERY_PARTICIPATION:
        if (!d) return 1;
        // A toggle: two calls in a row restore the first state. The widgets are refreshed at once,
        // so that ROW_OUT_OF_QUERY follows the new setting.
        d->definition_flags ^= kQueryFlag;
        iwvbsw_set_widget(c, item);
        return 0;
    case 26:
        return 0;
    case IFMI_VALIDATE: {
        // item name, record position, a pointer-sized number, the value
        iwvbrw *r = row_of(item, position);
        if (!r || !d || count < 4 || !arguments[3]) return 1;
        // iwvb_commit_edit ignores a row without this flag and stores r->text, so both are set
        // before it is called at the end. give_value only brings the control into line and does
        // not write to the record.
        r->flags |= ROW_EDITED;
        r->text = arguments[3], r->has_text = true;
        give_value(c, *r, index_in_use(d), r->text);
        iweigv_take_focus(c, r->view);
        return iwvb_commit_edit(c, record, item, position);
    }
    default:
        return 1;
    }
}

constexpr char iwvbtf[] = "forms/iw/iwvbtf";

int32_t iwvbtf_take_focus(pifgc c, ifrc_record *, iffih item, int32_t position)
{
    const iwvbrw *r = row_of(item, position);
    IFZ_CHECK(r != nullptr, iwvbtf);
    // A row whose view has not been made yet cannot take the focus and gives 1.
    if (!r || !r->view) return 1;
    return iweigv_take_focus(c, r->view);
}

ui_view *iwvb_control_data(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwvbrw *r = row_of(item, position);
    return r ? r->view : nullptr;
}

int32_t iwvb_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    const iwvb_data *d = data_of(item);
    std::string value;
    int32_t name = 0;
    if (code == IFFI_PROP_ITEM_TYPE) {
        value = "VBX CONTROL", name = 4026;
    } else if (code == IFFI_PROP_CONTROL_PROPERTY) {
        // The run-time name is reported while there is one, then the stored default, which is
        // empty when the item has none.
        value = d && d->has_runtime_name ? d->runtime_name : (d ? d->default_name : std::string()), name = 6300;
    } else {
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
                                          IFFI_PROP_RECORDS_DISPLAYED, IFFI_PROP_DATABASE_VALUE,
                                          IFFI_PROP_ALTERABLE_PLUS, IFFI_PROP_ENTERABLE_PLUS,
                                          IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_ITEM_DEFAULT_VALUE,
                                          IFFI_PROP_LOCK_RECORD_ON_CHANGE, IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_get_item_property(c, item, code, text, length, label, label_size);
        // The caller issues no message for a code the type does not have.
        if (text && length && *length) text[0] = '\0';
        if (length) *length = 0;
        if (label && label_size && *label_size) label[0] = '\0';
        if (label_size) *label_size = 0;
        return 1;
    }
    return iwit_property_text(c, value.c_str(), name, text, length, label, label_size);
}

// Generic codes go to the common item code. The only code handled here is the value property's
// name: a text selects a property, and a null text goes back to the stored default.
int32_t iwvb_set_control_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                                  int32_t first, int32_t second)
{
    static const int32_t generic[] = {IFFI_PROP_X_POS, IFFI_PROP_Y_POS, IFFI_PROP_WIDTH, IFFI_PROP_HEIGHT,
                                      IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT, IFFI_PROP_PRIMARY_KEY,
                                      IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE, IFFI_PROP_ENABLED,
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
    iwvb_data *d = data_of(item);
    if (code != IFFI_PROP_CONTROL_PROPERTY || !d)
        return 9005;
    int32_t index = -1;
    if (text) {
        // The name is looked up on the first row's view, so it cannot be set before that view
        // exists. The lookup comes before any change, and a refused name leaves the present
        // setting as it was.
        const iwvbrw *first_row = row_of(item, 0);
        if (!first_row || !first_row->view) return 9005;
        const iwvb_value_record name{text, int32_t(length), 0};
        if (ifdb_stub_find_prop(toolkit(c), first_row->view, &name, &index) == kNoSuchProperty) return 9005;
    }
    // This comparison is exact although the lookup ignores case. Setting "VALUE" over "Value" is
    // therefore not the same: the new spelling is stored and the rows are refreshed, though the
    // index does not change.
    const bool same = text ? d->has_runtime_name && d->runtime_name == std::string(text, length) : !d->has_runtime_name;
    if (same) return 0;
    if (text) {
        d->runtime_name.assign(text, length), d->has_runtime_name = true, d->runtime_index = index;
    } else {
        d->runtime_name.clear(), d->has_runtime_name = false, d->runtime_index = -1;
        index = d->default_index;
    }
    for (iwvbrw &r : d->rows)
        if (r.view) hand_index(c, r, index);
    // The item's value now belongs in a different property, so the next refresh must give it to
    // every row and not just to those with ROW_VALUE.
    item->iffi_flg |= IFFI_REFRESH_DEFERRED;
    return iwwn_mark_item_refresh(c, item);
}

int32_t iwvb_check_value(pifgc, iffih, const char *, size_t, int32_t flag) { return flag ? 0 : 1; }
int32_t iwvb_property_list(pifgc, iffih, const int32_t **, int32_t *) { return 1; }
int32_t iwvb_not_navigable(pifgc c, iffih) { return ifkr_property_supported(c->common, 8192, 0) ? 0 : 1; }
int32_t iwvb_skip_in_query(pifgc, iffih item)
{
    const iwvb_data *d = data_of(item);
    return d && (d->definition_flags & kQueryFlag) ? 0 : 1;
}
int32_t iwvb_query_condition(pifgc, iffih item, ifbk *, const iffr_value *, int32_t *)
{
    iwvb_data *d = data_of(item);
    if (d && (d->definition_flags & kQueryFlag)) {
        // The flag is used up by the answer: a second call with no change in between returns 9008.
        d->definition_flags &= uint8_t(~kQueryFlag);
        return 9007;
    }
    return 9008;
}
int32_t iwvb_create_widgets(pifgc c, iffih item)
{
    const iwvb_data *d = data_of(item);
    if (!d || d->rows.empty()) return 1;
    // Only rows still without a view are built, so calling this for an item that is already
    // complete makes no second set.
    if (const int32_t status = make_views(c, item)) return status;
    return iwwn_mark_item_refresh(c, item);
}
int32_t iwvb_relocate(pifgc, iffih) { return 0; }
int32_t iwvb_value_length(pifgc, iffih item, size_t *length)
{
    *length = iwit_value_length(item);
    return 0;
}
int32_t iwvb_describe_column(pifgc c, iffih item, iffix_column *column) { return iwit_describe_column(c, item, column); }

void iwvb_enable_widgets(pifgc c, iffih item)
{
    if (iwvb_data *d = data_of(item)) iwit_enable_rows(c, item, d->rows, ROW_SENSITIVE, iwvb_update_row, 1);
}

void iwvb_disable_widgets(pifgc c, iffih item)
{
    if (iwvb_data *d = data_of(item)) iwit_disable_rows(c, item, d->rows);
}

void iwvbsw_set_widget(pifgc c, iffih item)
{
    iwvb_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    // The first row's view stands for all of them: until it exists there is nothing to refresh,
    // and the item's pending flags are kept.
    if (!d || d->rows.empty() || !d->rows[0].view || !tk) return;
    const bool show_values = iwit_refresh_all(c, item) || (item->iffi_flg & IFFI_REFRESH_DEFERRED);
    // True when the displayed setting no longer matches what was last applied, for example
    // IFFI_DISPLAYED cleared while IFFI_REFRESHED is still set.
    const bool chg_dsp = ((item->iffi_flg & IFFI_DISPLAYED) != 0) != ((item->iffi_flg & IFFI_REFRESHED) != 0);
    const bool all_atr = iwit_refresh_all(c, item) || chg_dsp;
    const bool query = iwit_query_mode(c, item);
    const bool geometry = item->iffi_flg & IFFI_GEOMETRY_CHANGED;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwvbrw &r = d->rows[size_t(row)];
        if (!r.view) continue;
        ifrc_record *record = iwit_row_record(c, item, row);
        const bool give = show_values || (r.flags & ROW_VALUE);
        bool work = all_atr || (r.flags & ROW_UPDATE);
        const bool enabled = item->iffi_flg & IFFI_ENABLED;
        // A record may have arrived or gone since iwvb_update_row last ran, so sensitivity is
        // brought into line with it here.
        if (record && enabled && !(r.flags & ROW_SENSITIVE)) r.flags |= ROW_SENSITIVE, work = true;
        if (!record && (r.flags & ROW_SENSITIVE)) r.flags &= uint16_t(~ROW_SENSITIVE), work = true;
        // Taken after the sensitivity change, so the comparison below sees only the query bit.
        const uint16_t before = r.flags;
        r.flags = uint16_t(query && !(d->definition_flags & kQueryFlag) ? r.flags | ROW_OUT_OF_QUERY
                                                                        : r.flags & ~ROW_OUT_OF_QUERY);
        const bool query_changed = (before ^ r.flags) & ROW_OUT_OF_QUERY;
        if (query_changed) r.flags |= ROW_STATUS;
        ui_view_attrs v{};
        if (work || query_changed) {
            if (chg_dsp) {
                if (item->iffi_flg & IFFI_DISPLAYED) uivwmp(tk, r.view);
                else uivwun(tk, r.view);
            }
            // The enabled attribute is sent only when it differs from what the view was last
            // given.
            if ((r.flags ^ r.applied) & ROW_SENSITIVE) {
                v.mask |= UIVA_ENABLED;
                v.enabled = (r.flags & ROW_SENSITIVE) ? 1 : 0;
            }
        }
        if (geometry) iwit_place_row(c, item, row, &v);
        if (record) {
            if (give) {
                int32_t status = 0;
                const std::string text = record_text(c, record, item, &status);
                // Leaving here skips the clearing of flags below, so this row's requests and the
                // item's refresh flags remain for a later refresh.
                if (status) return;
                give_value(c, r, index_in_use(d), text);
                // Keeps the row's last value in step with the control. The branch for a row
                // without a record blanks the control but leaves this text alone.
                r.text = text, r.has_text = true;
                uivwad(tk, r.view, nullptr);
            }
            // Cleared only for a row with a record. A row without one keeps ROW_VALUE, so it is
            // given its value at the first refresh after a record arrives.
            r.flags &= uint16_t(~(ROW_VALUE | ROW_STATUS));
        } else if (give) {
            give_value(c, r, index_in_use(d), std::string());
            uivwad(tk, r.view, nullptr);
        }
        if (v.mask) uivws(tk, r.view, &v);
        // ROW_UPDATE is dropped before the copy, so applied holds the row's state without that
        // request.
        r.flags &= uint16_t(~ROW_UPDATE);
        r.applied = r.flags;
    }
    item->iffi_flg &= ~(IFFI_GEOMETRY_CHANGED | IFFI_REFRESH_DEFERRED);
    // IFFI_REFRESHED is made equal to IFFI_DISPLAYED once the loop has mapped or unmapped the
    // views, so the next refresh sees no change.
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

// Method table, built once at start-up; slots not assigned here stay zero. Take care with two
// similar names: the check_value slot holds iwvb_validate, while iwvb_check_value goes into
// check_text.
const iffix_item_type kCustomControl = [] {
    iffix_item_type t{};
    t.get_property = iwvb_get_property;
    t.set_property = iwvb_set_control_property;
    t.check_value = iwvb_validate;
    t.apply_default = iwvb_apply_default;
    // The wrapper is needed because the shared function takes the record before the item, while
    // this slot passes the item first.
    t.copy_source_value = [](pifgc c, iffih item, ifrc_record *record, int32_t flag) {
        iwit_copy_source_value(c, record, item, flag);
    };
    t.create_widgets = iwvb_create_widgets;
    t.destroy_widgets = iwvb_destroy_widgets;
    t.set_widget = iwvbsw_set_widget;
    t.row_widget = iwvb_control_data;
    t.take_focus = iwvbtf_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwvb_load;
    t.free = iwvb_free;
    t.set_query_mode = iwvb_set_query_mode;
    t.check_text = iwvb_check_value;
    t.skip_in_query = iwvb_skip_in_query;
    t.query_condition = iwvb_query_condition;
    t.do_function = iwvb_do_function;
    t.commit_edit = iwvb_commit_edit;
    t.has_pending_edit = iwvb_has_pending_edit;
    t.not_navigable = iwvb_not_navigable;
    t.invalidate_row = iwvb_invalidate_row;
    t.update_row = iwvb_update_row;
    t.relocate = iwvb_relocate;
    t.value_length = iwvb_value_length;
    t.property_list = iwvb_property_list;
    t.enable_widgets = iwvb_enable_widgets;
    t.disable_widgets = iwvb_disable_widgets;
    t.describe_column = iwvb_describe_column;
    return t;
}();

} // namespace

const iffix_item_type *iwvb_methods() { return &kCustomControl; }

// Takes a value changed in the control into the row as a pending edit. The record is not touched
// until iwvb_commit_edit runs. Returns 1 without taking the text when the row is missing or the
// engine itself is writing the value.
int32_t iwvb_take_control_value(pifgc c, iffi_item *item, int32_t row, const char *text, size_t length)
{
    iwvbrw *r = row_of(item, row);
    iwvb_data *d = data_of(item);
    if (!r || !d || (r->flags & ROW_GIVING)) return 1;
    r->text.assign(text ? text : "", text ? length : 0), r->has_text = true;
    r->flags |= ROW_EDITED;
    // A change made in enter-query mode makes the control part of the query.
    if (iwit_query_mode(c, item)) d->definition_flags |= kQueryFlag;
    const int32_t index = index_in_use(d);
    // The property is written directly and not through ifdb_stub_put_prop, so the next expose
    // draws the new text and no further change event is raised.
    if (index >= 0 && size_t(index) < r->properties.size()) r->properties[size_t(index)] = r->text;
    return 0;
}

int32_t ifdb_stub_set_value(ut_context *tk, ui_view *view, const char *text, int32_t)
{
    iwvbrw *r = row_of_view(tk, view);
    // make_views treats this 1 as a failure to build the view.
    if (!r) return 1;
    r->set_value = text ? text : "";
    return 0;
}

// Matches the whole name without regard to case, so "value" finds "Value" but "Val" does not. With
// duplicate names the first one wins. The index is written only on success, which is why callers
// start it at -1.
int32_t ifdb_stub_find_prop(ut_context *tk, ui_view *view, const iwvb_value_record *name, int32_t *index)
{
    iwvbrw *r = row_of_view(tk, view);
    if (!r || !name || !name->text) return kNoSuchProperty;
    const std::vector<std::string> names = property_names(r->item);
    // A negative length means that the text ends at its terminator.
    const size_t length = name->length >= 0 ? size_t(name->length) : std::strlen(name->text);
    for (size_t k = 0; k < names.size(); ++k)
        if (names[k].size() == length && strncasecmp(names[k].data(), name->text, length) == 0) {
            *index = int32_t(k);
            return 0;
        }
    return kNoSuchProperty;
}

// Stores each value whose index is valid and silently skips the others, still returning 0. However
// many values are put, at most one change event is sent, and only after all of them are stored, so
// its handler sees the final state.
int32_t ifdb_stub_put_prop(ut_context *tk, ui_view *view, int32_t count, const int32_t *indexes, int32_t,
                           const iwvb_value_record *values)
{
    iwvbrw *r = row_of_view(tk, view);
    if (!r) return 1;
    const iwvb_data *d = r->item ? data_of(r->item) : nullptr;
    bool value_changed = false;
    for (int32_t k = 0; k < count; ++k)
        if (indexes[k] >= 0 && size_t(indexes[k]) < r->properties.size() && values[k].text) {
            std::string &property = r->properties[size_t(indexes[k])];
            // The old text is kept for comparison, so putting the same value again raises no
            // event.
            const std::string before = property;
            property.assign(values[k].text,
                            values[k].length >= 0 ? size_t(values[k].length) : std::strlen(values[k].text));
            value_changed |= d && indexes[k] == index_in_use(d) && property != before;
        }
    // The control reports a change of its value property to its view, as a control does.
    if (value_changed) {
        ui_event e{};
        e.word[0] = IWVB_PROPERTY_CHANGED;
        e.word[1] = reinterpret_cast<uintptr_t>(view);
        e.word[4] = 1;
        uiedvw(tk, view, &e);
    }
    return 0;
}

std::string iwvb_control_property(pifgc c, iffi_item *item, int32_t row, int32_t index)
{
    const iwvbrw *r = row_of(item, row);
    (void)c;
    // An empty result can mean a missing row, an index out of range or a property that is really
    // empty.
    return r && index >= 0 && size_t(index) < r->properties.size() ? r->properties[size_t(index)] : std::string();
}

int32_t iwvb_value_index(const iffi_item *item)
{
    const iwvb_data *d = data_of(item);
    return d ? index_in_use(d) : -1;
}

std::string iwvb_row_last_value(iffi_item *item, int32_t row)
{
    const iwvbrw *r = row_of(item, row);
    // This may be an edit not yet stored in the record. Text shown through iwvb_show_row_value
    // does not appear here.
    return r ? r->text : std::string();
}

bool iwvb_row_engine_sets(iffi_item *item, int32_t row)
{
    const iwvbrw *r = row_of(item, row);
    // True only while give_value is running for the row, which lets an event handler tell the
    // engine's own writes from the operator's.
    return r && (r->flags & ROW_GIVING);
}

bool iwvb_row_busy(iffi_item *item, int32_t row)
{
    const iwvbrw *r = row_of(item, row);
    return r && (r->flags & ROW_BUSY);
}

void iwvb_set_row_busy(iffi_item *item, int32_t row, bool on)
{
    // The bit is kept for callers, who set it here and read it through iwvb_row_busy; the refresh
    // does not act on it.
    if (iwvbrw *r = row_of(item, row)) r->flags = uint16_t(on ? r->flags | ROW_BUSY : r->flags & ~ROW_BUSY);
}

// Changes only what the control shows. The record, the row's last value and ROW_EDITED stay as
// they are, so the next refresh that gives the record's value replaces this text.
void iwvb_show_row_value(pifgc c, iffi_item *item, int32_t row, const std::string &text)
{
    iwvbrw *r = row_of(item, row);
    const iwvb_data *d = data_of(item);
    if (!r || !d || !r->view || index_in_use(d) < 0) return;
    give_value(c, *r, index_in_use(d), text);
}
