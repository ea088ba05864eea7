// Radio group items (row 6 of the item-type method table): every displayed row shows one
// toolkit radio button per button of the group, exclusive within the row. The record holds
// the chosen button's value; a value that matches no button chooses the other-values button
// when the group has one. In enter-query mode the other-values button stands for every value
// that is none of the other buttons' values.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sif.h"
#include "iffrf_values.h"
#include "icvbaf.h"
#include "ifksql.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzsys.h"
#include "item_events.h"
#include "item_types.h"
#include "it.h"
#include "ifzmac.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_controls.h"

namespace {

// Button property flags (iwrdbp).
enum : uint8_t {
    // The first two bits are the button's lasting state; the others say what the next refresh must
    // send. Disabling a button turns 0x03 into 0x01 with the mark 0x40 added, 0x41, and
    // iwrdsw_set_widget leaves 0x01 once the rows have been updated.
    BUTTON_DISPLAYED = 0x01, BUTTON_ENABLED = 0x02, BUTTON_LABEL = 0x04, BUTTON_ATTRIBUTE = 0x08,
    BUTTON_GEOMETRY = 0x10, BUTTON_SHOWN_CHANGED = 0x20, BUTTON_ENABLED_CHANGED = 0x40, BUTTON_MNEMONIC = 0x80,
};
// Group state, row and cell flags.
enum : uint8_t { GROUP_CHANGED = 0x01, GROUP_QUERY = 0x02, GROUP_ALL_ROWS = 0x04 };
// ROW_CHECK asks the next refresh to work out the chosen button from the record again. ROW_EDITED
// says that the row shows a choice not yet written to the record; while it is set, the refresh
// leaves the choice alone.
enum : uint8_t { ROW_UPDATED = 0x01, ROW_CHECK = 0x02, ROW_EDITED = 0x04, ROW_LOGICAL = 0x08, ROW_STATUS = 0x10,
                 ROW_ENABLED = 0x20, ROW_QUERY = 0x80 };
// Chosen and focused are separate because the arrow functions move the focus without choosing. The
// two come together again in choose.
enum : uint8_t { CELL_ENABLED = 0x01, CELL_CHOSEN = 0x02, CELL_FOCUS = 0x10 };

// A button's properties as they stand at run time. They are plain values, so
// iwrd_set_radio_property can keep a copy and put it back when a new rectangle is refused.
struct iwrdbp {
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint8_t flags = BUTTON_DISPLAYED | BUTTON_ENABLED;
    std::string label;
    bool label_set = false;
    int32_t mnemonic = 0;
};
// One button of the group, shared by the displayed rows. The definition belongs to the item's type
// definition and is not freed here; the parsed value is owned and released by iwrd_free.
struct iwrdbt {
    const iffi_type_element *definition = nullptr;
    iwrdbp properties;
    ifdff_default value{};
};
// Event state of a button: pressed, and a follow-up posted after the release.
enum : uint8_t { SLOT_PRESSED = 0x20, SLOT_FOLLOW_UP = 0x40 };

// One button in one row, with its toolkit view. The address is the view's user data, so neither
// the rows nor the cells may be resized while views exist.
struct iwrdbc {
    uint8_t applied = 0, flags = CELL_ENABLED;
    ui_view *view = nullptr;
    uint8_t state = 0;
    // The index of the button in the group, the same as the cell's index in its row, so the event
    // handler knows which one was clicked.
    int32_t button = 0;
    iw_slot slot;
};
// The cells run parallel to the group's buttons: cells[k] shows buttons[k], and code below uses
// one index for both.
struct iwrdrw {
    uint8_t applied = 0, flags = 0, status = 0;
    int32_t attribute = 0;  // the form's visual attribute the row shows (0 none)
    std::vector<iwrdbc> cells;
};
struct iwrd_data {
    uint8_t state = 0;
    // Index of the other-values button in the list of buttons, -1 when the group has none.
    int32_t other = -1;
    std::vector<iwrdbt> buttons;
    std::vector<iwrdrw> rows;
    ifdff_default initial{};
};

iwrd_data *data_of(const iffi_item *item) { return static_cast<iwrd_data *>(item->type_data); }
ut_context *toolkit(pifgc c) { return c->common->application; }
iwrdrw *row_of(iffi_item *item, int32_t position) { return iwit_row_at<iwrd_data>(item, position); }

// The first button in ring order whose value matches (-1 none; an evaluation failure ends the
// search without a match).
int32_t matching_button(pifgc c, iffi_item *item, const std::string &value)
{
    // The button values are evaluated anew at each search instead of being kept as texts. When two
    // buttons have equal values, the one with the lower index is found.
    iwrd_data *d = data_of(item);
    for (size_t k = 0; d && k < d->buttons.size(); ++k) {
        std::string v;
        if (iwit_evaluate(c, item, d->buttons[k].value, &v)) return -1;
        if (iwit_same_value(c, item, value, v)) return int32_t(k);
    }
    return -1;
}

// The button a value chooses: its own, else the other-values button (none for an empty value
// in enter-query mode).
int32_t chosen_for(pifgc c, iffi_item *item, const std::string &value)
{
    // With buttons for Y and N and the other-values button at index 2, Y gives 0 and X gives 2. An
    // empty value that is no button's own gives 2 in normal mode but -1 in enter-query mode, where
    // it means that no criterion was entered.
    const iwrd_data *d = data_of(item);
    const int32_t found = matching_button(c, item, value);
    if (found >= 0) return found;
    if (d->other < 0 || (iwit_query_mode(c, item) && value.empty())) return -1;
    return d->other;
}

// Builds the group from its type definition: rectangles are copied, the button values and the
// initial value are parsed, and rows are made only for an item on a canvas. It returns 7 when the
// data cannot be allocated, else the first parse failure or 0.
int32_t iwrd_load(pifgc c, iffih item)
{
    auto *d = new (std::nothrow) iwrd_data;
    if (!d) return 7;
    const iffi_type_definition *t = item->type_definition;
    int32_t status = 0;
    if (t) {
        d->other = t->other_index;
        d->buttons.resize(size_t(t->element_count));
        for (int32_t k = 0; k < t->element_count && !status; ++k) {
            iwrdbt &b = d->buttons[size_t(k)];
            const iffi_type_element &e = t->elements[k];
            b.definition = &e;
            b.properties.x = e.x, b.properties.y = e.y, b.properties.width = e.width, b.properties.height = e.height;
            status = iwit_parse_value(c, item, e.value, &b.value);
        }
        if (!status) status = iwit_parse_value(c, item, t->initial, &d->initial);
    }
    if (!status && item->canvas) {
        d->rows.resize(size_t(iwit_row_count(c, item)));
        for (iwrdrw &r : d->rows) r.cells.resize(d->buttons.size());
    }
    // The data is attached even when parsing failed, so that iwrd_free can find it and release the
    // values parsed up to then.
    item->type_data = d;
    return status;
}

// Declared ahead because taking down the views first writes pending choices to their records.
int32_t iwrd_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position);

int32_t iwrd_destroy_widgets(pifgc c, iffih item)
{
    iwrd_data *d = data_of(item);
    if (!d) return 0;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        // A choice still waiting in the row is written before its views go. Rows without an edit
        // or a record pass through at once.
        iwrd_commit_edit(c, iwit_row_record(c, item, row), item, row);
        for (iwrdbc &cell : d->rows[size_t(row)].cells) iwit_destroy_view(c, cell.view);
    }
    return 0;
}

int32_t iwrd_free(pifgc c, iffih item)
{
    iwrd_data *d = data_of(item);
    if (!d) return 0;
    // This has to come before the values are freed: it may commit a pending choice, and that
    // evaluates the chosen button's value.
    iwrd_destroy_widgets(c, item);
    for (iwrdbt &b : d->buttons) ifdff_free_default(&b.value);
    ifdff_free_default(&d->initial);
    delete d;
    item->type_data = nullptr;
    return 0;
}

// Refuses, with message 232 and status 2000, an empty value that nothing in the group can show: no
// button matches it and there is no other-values button. Values that pass go on to the validation
// trigger, whose status is returned.
int32_t iwrd_validate(pifgc c, iffih item, ifrc_record *record, int32_t mode)
{
    iwrd_data *d = data_of(item);
    const std::string value = iwit_value_text(record, item);
    if (d && value.empty() && d->other < 0 && matching_button(c, item, value) < 0) {
        ifzmsg_issue(c, 232, item->name);
        return 2000;
    }
    return iwit_fire_validation(c, item, mode);
}

void iwrd_set_query_mode(pifgc c, iffih item)
{
    iwrd_data *d = data_of(item);
    if (!d) return;
    d->state = uint8_t(iwit_query_mode(c, item) ? (d->state | GROUP_QUERY) : (d->state & ~GROUP_QUERY));
    // The rows are matched again because the mode changes what an empty value chooses: the
    // other-values button in normal mode, nothing in enter-query mode.
    for (iwrdrw &r : d->rows) r.flags |= ROW_CHECK;
    iwwn_mark_item_refresh(c, item);
}

// Evaluates the initial value, turns a button's name into that button's value and stores the
// result if the group accepts it. With a button named RED whose value is 1, the default red stores
// 1. An empty default leaves the record as it is.
int32_t iwrd_apply_default(pifgc c, iffih item, ifrc_record *record)
{
    iwrd_data *d = data_of(item);
    if (!d) return 0;
    std::string value;
    if (const int32_t status = iwit_evaluate(c, item, d->initial, &value)) return status;
    if (value.empty()) return 0;
    // A button's name stands for its value; the first button in ring order wins.
    for (iwrdbt &b : d->buttons) {
        const char *name = b.definition && b.definition->name ? b.definition->name : "";
        // The lengths are compared first because strncasecmp looks only at the given number of
        // characters; without that, the default RE would match a button named RED.
        if (std::strlen(name) == value.size() && strncasecmp(name, value.c_str(), value.size()) == 0) {
            if (const int32_t status = iwit_evaluate(c, item, b.value, &value)) return status;
            // The search must stop here: value now holds the button's value, and going on could
            // take it for the name of a later button.
            break;
        }
    }
    // A default that the group refuses is dropped without an error, and the status is still 0.
    if (iwrd_check_value(c, item, value.data(), value.size(), 1) == 0) iwit_store(c, record, item, value);
    return 0;
}

void iwrd_copy_value(pifgc c, iffih item, ifrc_record *record, int32_t) { iwit_copy_source_value(c, record, item, 0); }

// Marks the rows and leaves the work to the next refresh, so several calls in a row cost one
// matching pass.
void iwrd_redisplay(pifgc c, iffih item)
{
    if (iwrd_data *d = data_of(item))
        for (iwrdrw &r : d->rows) r.flags |= ROW_CHECK;
    iffix_mark_item_pending(c, item);
}

// Writes the chosen button's value to the record. It does nothing unless the row carries
// ROW_EDITED, so callers set that mark first, and calling it for a row without changes is
// harmless.
int32_t iwrd_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwrd_data *d = data_of(item);
    iwrdrw *r = row_of(item, position);
    if (!r || !(r->flags & ROW_EDITED) || !record) return 0;
    // The mark is taken off before the value is assigned, so a second call for the same row made
    // during the assignment finds nothing left to write.
    r->flags &= uint8_t(~ROW_EDITED);
    std::string value;
    // With no cell chosen the value stays empty, and the empty value is what the record gets.
    for (size_t k = 0; k < r->cells.size(); ++k)
        if (r->cells[k].flags & CELL_CHOSEN)
            if (const int32_t status = iwit_evaluate(c, item, d->buttons[k].value, &value)) return status;
    const int32_t status = iffrf_assign_value(c, record, 0, item, value.data(), value.size(), 1);
    ifkupd_mark_changed(c, iffix_item_block(c, item), record, item);
    return status;
}

int32_t iwrd_has_pending_edit(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwrdrw *r = row_of(item, position);
    return r && (r->flags & ROW_EDITED) ? 1 : 0;
}

// A label set at run time wins even when it is empty; a null text given to the setter brings the
// definition's label back.
const std::string label_of(const iwrdbt &b)
{
    if (b.properties.label_set) return b.properties.label;
    return b.definition && b.definition->label ? b.definition->label : "";
}

// Makes the cell the row's only chosen one with the focus, as the widgets show it.
void choose(pifgc c, iwrdrw &r, int32_t index)
{
    // An index of -1 matches no cell and so clears the whole row. The toolkit is told only about
    // cells whose chosen bit changed: moving the choice from button 0 to button 2 sends off to the
    // first and on to the third and leaves the second alone.
    for (size_t k = 0; k < r.cells.size(); ++k) {
        iwrdbc &cell = r.cells[k];
        const bool on = int32_t(k) == index;
        cell.flags = uint8_t(on ? (cell.flags | CELL_CHOSEN | CELL_FOCUS) : (cell.flags & ~(CELL_CHOSEN | CELL_FOCUS)));
        if (cell.view && toolkit(c) && ((cell.flags ^ cell.applied) & CELL_CHOSEN)) {
            ui_radio_attrs a{};
            a.mask = UIRDA_VALUE;
            a.value = on ? 1 : 0;
            uirds(toolkit(c), cell.view, &a);
        }
        cell.applied = cell.flags;
    }
}

// A button's place in a row: its own rectangle moved along the block's rows as the item's
// rows are.
void place_button(pifgc c, iffi_item *item, const iwrdbt &b, int32_t row, ui_view_attrs *v)
{
    // Works on a local copy of the item that has the button's rectangle, so the common row
    // placement can do the offset for the row; the real item is not changed.
    iffi_item placed = *item;
    placed.x_position = b.properties.x, placed.y_position = b.properties.y;
    placed.display_width = b.properties.width, placed.display_height = b.properties.height;
    placed.iffi_own = iffix_item_block(c, item);
    iwit_place_row(c, &placed, row, v);
}

// Brings the views in line with the item, the button properties and the records. Attributes are
// collected for each cell and sent in one call, and after the cells of a row the choice is matched
// against the record if that was asked for.
void iwrdsw_set_widget(pifgc c, iffih item)
{
    iwrd_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!d || d->rows.empty() || !tk) return;
    const bool all = iwit_refresh_all(c, item);
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwrdrw &r = d->rows[size_t(row)];
        ifrc_record *record = iwit_row_record(c, item, row);
        const bool enabled = (item->iffi_flg & IFFI_ENABLED) && record;
        r.flags = uint8_t(enabled ? (r.flags | ROW_ENABLED) : (r.flags & ~ROW_ENABLED));
        ui_view_attrs look{};
        std::string pattern;
        // The row's look is worked out once, from its record, and then copied to each of its cells
        // below.
        const int32_t relook = iwit_row_attribute_look(c, item, record, all, &r.attribute, &look, &pattern);
        for (size_t k = 0; k < r.cells.size(); ++k) {
            iwrdbc &cell = r.cells[k];
            iwrdbt &b = d->buttons[k];
            if (!cell.view) continue;
            ui_view_attrs v{};
            // Either side may have changed, the row or the button, so both are asked. The value
            // sent needs both: a disabled button stays disabled in an enabled row.
            if (all || ((r.flags ^ r.applied) & ROW_ENABLED) || (b.properties.flags & BUTTON_ENABLED_CHANGED)) {
                v.mask |= UIVA_ENABLED;
                v.enabled = (r.flags & ROW_ENABLED) && (b.properties.flags & BUTTON_ENABLED) ? 1 : 0;
            }
            if (relook) {
                v.mask |= look.mask;
                v.foreground = look.foreground, v.background = look.background;
                v.pattern = look.pattern, v.font = look.font;
            }
            if (b.properties.flags & BUTTON_GEOMETRY) place_button(c, item, b, row, &v);
            if (b.properties.flags & BUTTON_MNEMONIC) {
                v.mask |= UIVA_MNEMONIC;
                v.mnemonic = b.properties.mnemonic;
            }
            if (b.properties.flags & BUTTON_LABEL) {
                const std::string label = label_of(b);
                ui_radio_attrs a{};
                itbt_radio_set(c->common, cell.view, &a, label.c_str(), int32_t(label.size()), 0);
            }
            if (all || (b.properties.flags & BUTTON_SHOWN_CHANGED)) {
                // A button is shown only if the item and the button itself are both displayed.
                // Hiding the item hides its buttons without touching their own flags.
                if ((item->iffi_flg & IFFI_DISPLAYED) && (b.properties.flags & BUTTON_DISPLAYED)) uivwmp(tk, cell.view);
                else uivwun(tk, cell.view);
            }
            if (v.mask) uivws(tk, cell.view, &v);
            // The default colours are restored after the attributes have been set, so the look
            // just sent cannot replace them.
            if (relook == IWIT_LOOK_DEFAULT) uivwzDefaultColors(tk, cell.view);
        }
        // A row with an unwritten choice is left out, or the record's old value would replace what
        // the operator has just chosen.
        if (record && (all || (r.flags & ROW_CHECK)) && !(r.flags & ROW_EDITED))
            choose(c, r, chosen_for(c, item, iwit_value_text(record, item)));
        // A row without a record shows no button chosen.
        if (!record && (all || (r.flags & ROW_CHECK))) choose(c, r, -1);
        r.flags &= uint8_t(~(ROW_CHECK | ROW_STATUS));
        r.applied = r.flags;
    }
    // The buttons' change marks are spent once every row has them.
    for (iwrdbt &b : d->buttons)
        b.properties.flags &= uint8_t(BUTTON_DISPLAYED | BUTTON_ENABLED);
    // Done after the loop over the rows, so that the marks stood until the last row had been
    // handled.
    d->state &= uint8_t(~(GROUP_CHANGED | GROUP_ALL_ROWS));
    item->iffi_flg = (item->iffi_flg & IFFI_DISPLAYED) ? (item->iffi_flg | IFFI_REFRESHED) : (item->iffi_flg & ~IFFI_REFRESHED);
}

// Creates a view for each button in each row where none exists yet and then refreshes. It returns
// 1 if there is nothing to create on or the toolkit fails; views made before the failure stay and
// are passed over by a later call.
int32_t iwrd_create_widgets(pifgc c, iffih item)
{
    iwrd_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    ui_view *parent = iwit_parent_view(c, item);
    if (!d || d->rows.empty() || !tk || !parent) return 1;
    for (int32_t row = 0; row < int32_t(d->rows.size()); ++row) {
        iwrdrw &r = d->rows[size_t(row)];
        r.status = 0;
        for (size_t k = 0; k < d->buttons.size(); ++k) {
            iwrdbc &cell = r.cells[k];
            iwrdbt &b = d->buttons[k];
            if (cell.view) continue;
            ui_view_attrs v{};
            v.mask = UIVA_CALLBACK | UIVA_TAB_STOP | UIVA_ENABLED | UIVA_MNEMONIC | UIVA_FLAG_C | UIVA_MODE;
            v.mode = 2;
            cell.slot = iw_slot{c, item, nullptr, row};
            cell.button = int32_t(k);
            v.callback = iwrdeh_radio_event;
            // Pointer, enter and leave, and key events reach the item's procedure.
            v.mask |= UIVA_EVENT_MASK;
            v.event_mask = 0xF;
            // The cell's address goes to the toolkit and comes back in iwrdeh_radio_event as its
            // data pointer.
            v.user_data = &cell;
            place_button(c, item, b, row, &v);
            v.enabled = (item->iffi_flg & IFFI_ENABLED) && (b.properties.flags & BUTTON_ENABLED) ? 1 : 0;
            v.mnemonic = b.properties.mnemonic;
            // The first button starts the row's group, so each row's buttons are exclusive
            // among themselves only.
            v.flag_c = k == 0 ? 1 : 0;
            const std::string label = label_of(b);
            ui_radio_attrs a{};
            // The mask names the value but leaves it 0, so a button is created switched off. Which
            // one is on is decided later from the record.
            a.mask = UIRDA_VALUE;
            cell.view = itbt_radio_create(c->common, parent, &v, &a, label.c_str(), int32_t(label.size()), 0);
            if (!cell.view) return 1;
            cell.slot.view = cell.view;
            // This drops chosen and focus bits left from an earlier view. The row is therefore
            // marked with ROW_CHECK below, and the refresh restores the choice from the record.
            cell.applied = cell.flags = v.enabled ? CELL_ENABLED : 0;
            if ((item->iffi_flg & IFFI_DISPLAYED) && (b.properties.flags & BUTTON_DISPLAYED)) {
                uivwmp(tk, cell.view);
                item->iffi_flg |= IFFI_REFRESHED;
            }
        }
        r.flags |= ROW_CHECK;
    }
    iwwn_mark_item_refresh(c, item);
    iwrdsw_set_widget(c, item);
    return 0;
}

// The view that stands for the row: the focused button, else the chosen one, else the first. The
// focus comes first because the arrow functions may have moved it away from the chosen button.
ui_view *iwrd_row_widget(pifgc, ifrc_record *, iffih item, int32_t position)
{
    const iwrdrw *r = row_of(item, position);
    if (!r || r->cells.empty()) return nullptr;
    for (const iwrdbc &cell : r->cells)
        if (cell.flags & CELL_FOCUS) return cell.view;
    for (const iwrdbc &cell : r->cells)
        if (cell.flags & CELL_CHOSEN) return cell.view;
    return r->cells[0].view;
}

// Puts the focus on the button picked by iwrd_row_widget, and returns 1 when the row has no view
// or there is no toolkit.
int32_t iwrd_take_focus(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    ui_view *view = iwrd_row_widget(c, record, item, position);
    if (!view || !toolkit(c)) return 1;
    return iweigv_take_focus(c, view);
}

// Only the item type is answered here; listed codes go to the common getter. Other codes empty the
// caller's text and length, so nothing stale is read, and return 9005.
int32_t iwrd_get_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                          size_t *label_size)
{
    std::string value;
    int32_t name = 0;
    if (code == IFFI_PROP_ITEM_TYPE) {
        value = "RADIO GROUP", name = 4026;
    } else {
        static const int32_t generic[] = {IFFI_PROP_ITEM_NAME, IFFI_PROP_RING_POSITION, IFFI_PROP_ENTERABLE,
                                          IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT, IFFI_PROP_HINT_TEXT,
                                          IFFI_PROP_BASE_TABLE, IFFI_PROP_PRIMARY_KEY, IFFI_PROP_UPDATEABLE,
                                          IFFI_PROP_QUERYABLE, IFFI_PROP_REQUIRED, IFFI_PROP_ENABLED,
                                          IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_BLOCK_NAME, IFFI_PROP_ITEM_CANVAS,
                                          IFFI_PROP_DATATYPE, IFFI_PROP_MAX_LENGTH, IFFI_PROP_AUTO_NAVIGATE,
                                          IFFI_PROP_BORDER_BEVEL, IFFI_PROP_NAVIGABLE, IFFI_PROP_NEXTFIELD,
                                          IFFI_PROP_PREVIOUSFIELD, IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY,
                                          IFFI_PROP_UPDATE_ALLOWED, IFFI_PROP_UPDATE_PERMISSION,
                                          IFFI_PROP_INSERT_ALLOWED, IFFI_PROP_ITEM_IS_VALID, IFFI_PROP_UPDATE_COLUMN,
                                          IFFI_PROP_NEXT_NAVIGATION_ITEM, IFFI_PROP_PREVIOUS_NAVIGATION_ITEM,
                                          IFFI_PROP_RECORDS_DISPLAYED, IFFI_PROP_NEXTITEM, IFFI_PROP_PREVIOUSITEM,
                                          IFFI_PROP_PAGE, IFFI_PROP_DISPLAY_WIDTH, IFFI_PROP_DATABASE_VALUE,
                                          IFFI_PROP_DIRECTION, IFFI_PROP_ALTERABLE_PLUS, IFFI_PROP_ENTERABLE_PLUS,
                                          IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_ALIGNMENT,
                                          IFFI_PROP_ITEM_DEFAULT_VALUE, IFFI_PROP_LOCK_RECORD_ON_CHANGE,
                                          IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
        for (int32_t g : generic)
            if (g == code) return iffix_get_item_property(c, item, code, text, length, label, label_size);
        if (text && length && *length) text[0] = '\0';
        if (length) *length = 0;
        return 9005;
    }
    return iwit_property_text(c, value.c_str(), name, text, length, label, label_size);
}

int32_t iwrd_set_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                          int32_t first, int32_t second)
{
    if (code == IFFI_PROP_DIRECTION) {
        item->direction = first;
        // Direction is kept on the item itself; the group only notes that its rows are affected
        // and asks for a refresh.
        if (iwrd_data *d = data_of(item)) d->state |= GROUP_ALL_ROWS;
        return iwwn_mark_item_refresh(c, item);
    }
    // Position and size are not in this list because each button has its own rectangle, which is
    // set through iwrd_set_radio_property.
    static const int32_t generic[] = {IFFI_PROP_DISPLAYED, IFFI_PROP_AUTO_HINT, IFFI_PROP_PRIMARY_KEY,
                                      IFFI_PROP_UPDATEABLE, IFFI_PROP_QUERYABLE, IFFI_PROP_ENABLED,
                                      IFFI_PROP_VISUAL_ATTRIBUTE, IFFI_PROP_AUTO_NAVIGATE, IFFI_PROP_NAVIGABLE,
                                      IFFI_PROP_NOT_WRITTEN_1, IFFI_PROP_QUERY_ONLY, IFFI_PROP_UPDATE_ALLOWED,
                                      IFFI_PROP_UPDATE_PERMISSION, IFFI_PROP_INSERT_ALLOWED, IFFI_PROP_ITEM_IS_VALID,
                                      IFFI_PROP_UPDATE_COLUMN, IFFI_PROP_NEXT_NAVIGATION_ITEM,
                                      IFFI_PROP_PREVIOUS_NAVIGATION_ITEM, IFFI_PROP_ALTERABLE_PLUS,
                                      IFFI_PROP_ENTERABLE_PLUS, IFFI_PROP_DISPLAYED_PLUS,
                                      IFFI_PROP_CASE_INSENSITIVE_QUERY, IFFI_PROP_LOCK_RECORD_ON_CHANGE,
                                      IFFI_PROP_CURRENT_RECORD_ATTRIBUTE};
    for (int32_t g : generic)
        if (g == code) return iffix_set_item_property(c, item, code, flag, text, length, first, second);
    return 9005;
}

int32_t check_text_method(pifgc c, iffih item, const char *text, size_t length, int32_t flag)
{
    return iwrd_check_value(c, item, text, length, flag);
}
int32_t skip_none(pifgc, iffih) { return 0; }

// The platform-capability test of the type's bit.
int32_t iwrd_not_navigable(pifgc c, iffih) { return ifkr_property_supported(c->common, 128, 0) ? 0 : 1; }

// The row's chosen button is matched against its record again (-1: the row of the record).
int32_t iwrd_invalidate_row(pifgc c, ifrc_record *record, iffih item, int32_t position)
{
    iwrdrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (r) r->flags |= ROW_CHECK;
    iffix_mark_item_pending(c, item);
    return 0;
}

int32_t iwrd_update_row(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t force)
{
    // A position that yields no row is ignored and the answer is still 0. ROW_ENABLED, ROW_STATUS
    // and ROW_UPDATED tell the shared helper which bits of this row type to use.
    iwrdrw *r = row_of(item, iwit_method_row(c, item, record, position));
    if (r) iwit_update_row_state(c, record, item, *r, ROW_ENABLED, ROW_STATUS, ROW_UPDATED, force);
    return 0;
}

void iwrd_enable_widgets(pifgc c, iffih item)
{
    if (iwrd_data *d = data_of(item)) iwit_enable_rows(c, item, d->rows, ROW_ENABLED, iwrd_update_row, 1);
}

void iwrd_disable_widgets(pifgc c, iffih item)
{
    iwrd_data *d = data_of(item);
    // An item already disabled is left alone. Only the views are switched off; the flags of the
    // rows, cells and buttons stay as they are.
    if (!d || !(item->iffi_flg & IFFI_ENABLED)) return;
    for (iwrdrw &r : d->rows)
        for (iwrdbc &cell : r.cells) iwit_set_sensitive(c, cell.view, false);
}

// The button ring of the module: every button's name and value definition must read.
int32_t iwrd_relocate_buttons(pifgc c, iffi_item *item, const iffi_type_element *first, int32_t count)
{
    // Stops at the first button that does not read: one without a name gives SIF_WRONG_FILE, and a
    // bad value gives the status of its own relocation.
    for (int32_t k = 0; k < count; ++k) {
        if (!first[k].name) return SIF_WRONG_FILE;
        if (const int32_t status = iwit_relocate_value(c, item, first[k].value)) return status;
    }
    return 0;
}

int32_t iwrd_relocate(pifgc c, iffih item)
{
    const iffi_type_definition *t = item->type_definition;
    return t ? iwrd_relocate_buttons(c, item, t->elements, t->element_count) : 0;
}

int32_t iwrd_value_length(pifgc, iffih item, size_t *length)
{
    *length = iwit_value_length(item);
    return 0;
}

int32_t iwrd_describe_column(pifgc c, iffih item, iffix_column *column) { return iwit_describe_column(c, item, column); }

int32_t iwrd_property_list(pifgc, iffih, const int32_t **, int32_t *) { return 1; }

// The method table, built once and shared by the radio group items. Unlike the push button's, it
// has entries for redisplay, query mode, the query condition and copying a source value, because a
// radio group holds a value.
const iffix_item_type kRadioGroup = [] {
    iffix_item_type t{};
    t.get_property = iwrd_get_property;
    t.set_property = iwrd_set_property;
    t.check_value = iwrd_validate;
    t.redisplay = iwrd_redisplay;
    t.apply_default = iwrd_apply_default;
    t.copy_source_value = iwrd_copy_value;
    t.create_widgets = iwrd_create_widgets;
    t.destroy_widgets = iwrd_destroy_widgets;
    t.set_widget = iwrdsw_set_widget;
    t.row_widget = iwrd_row_widget;
    t.take_focus = iwrd_take_focus;
    t.leave_focus = iwit_leave_focus;
    t.load = iwrd_load;
    t.not_navigable = iwrd_not_navigable;
    t.invalidate_row = iwrd_invalidate_row;
    t.free = iwrd_free;
    t.set_query_mode = iwrd_set_query_mode;
    t.check_text = check_text_method;
    t.skip_in_query = skip_none;
    t.query_condition = iwrd_query_condition;
    t.do_function = iwrd_do_function;
    t.commit_edit = iwrd_commit_edit;
    t.has_pending_edit = iwrd_has_pending_edit;
    t.update_row = iwrd_update_row;
    t.relocate = iwrd_relocate;
    t.value_length = iwrd_value_length;
    t.property_list = iwrd_property_list;
    t.enable_widgets = iwrd_enable_widgets;
    t.disable_widgets = iwrd_disable_widgets;
    t.describe_column = iwrd_describe_column;
    return t;
}();

// The button of a name (ignoring case), or message 277 and -1.
int32_t button_named(pifgc c, iffi_item *item, const char *name)
{
    iwrd_data *d = data_of(item);
    // Equal length is required as well as equal characters, so the start of a longer name does not
    // match. A failed search has already issued its message, and callers need only return.
    const size_t n = name ? std::strlen(name) : 0;
    for (size_t k = 0; d && k < d->buttons.size(); ++k) {
        const char *own = d->buttons[k].definition && d->buttons[k].definition->name ? d->buttons[k].definition->name : "";
        if (std::strlen(own) == n && strncasecmp(own, name, n) == 0) return int32_t(k);
    }
    ifzmsg_issue(c, 277, name ? name : "");
    return -1;
}

} // namespace

const iffix_item_type *iwrd_methods() { return &kRadioGroup; }

// Returns 0 for a text the group accepts and 1 for one it refuses. In a group without an
// other-values button only a text that equals some button's evaluated value passes.
int32_t iwrd_check_value(pifgc c, iffi_item *item, const char *text, size_t length, int32_t empty_allowed)
{
    const iwrd_data *d = data_of(item);
    if (!d) return 0;
    if (d->other >= 0) return empty_allowed ? 0 : 1;
    return matching_button(c, item, std::string(text ? text : "", text ? length : 0)) >= 0 ? 0 : 1;
}

// Writes the condition for the other-values button: the column differs from the value of each
// other button. It returns 9009 when a condition was written, 9008 when the other-values button is
// the group's only one, and 9007 when that button is not the chosen one or there is no criterion.
int32_t iwrd_query_condition(pifgc c, iffi_item *item, ifbk *block, const iffr_value *query, int32_t *bind)
{
    iwrd_data *d = data_of(item);
    if (!d || d->other < 0) return 9007;
    if (d->buttons.size() == 1) return 9008;
    // The query record shows in the first row: its chosen button decides.
    const iwrdrw *r = row_of(item, 0);
    int32_t chosen = -1;
    // The cells decide only if the row really has views; the choice on the screen then counts and
    // not the text of the criterion.
    if (r && r->cells.size() == d->buttons.size() && r->cells[0].view) {
        for (size_t k = 0; k < r->cells.size(); ++k)
            if (r->cells[k].flags & CELL_CHOSEN) chosen = int32_t(k);
    } else {
        // Without a widget the criterion stands for the button it chooses; none for no value.
        const std::string value = query && query->present ? query->text : std::string();
        if (value.empty()) return 9007;
        chosen = chosen_for(c, item, value);
    }
    if (chosen != d->other) return 9007;
    int32_t written = 0;
    for (size_t k = 0; k < d->buttons.size(); ++k) {
        if (int32_t(k) == d->other) continue;
        std::string value;
        if (const int32_t status = iwit_evaluate(c, item, d->buttons[k].value, &value)) return status;
        // An empty value gives no term, because in SQL a <> test against null is never true and
        // would shut out all rows.
        if (value.empty()) continue;
        ifksql_append(c, iffi_column_name(item));
        ifksql_append(c, " <> ");
        ifsm_bind_value(c, block, item, value, bind);
        // The text relies on a parenthesis already open and leaves a new one open for what
        // follows. With the values A and B it reads: column <> first bind ) and ( column <> second
        // bind ) and (.
        ifksql_append(c, ") and (");
        ++written;
    }
    // When no button supplied a value to compare with, the condition is that the column holds any
    // value at all.
    if (!written) {
        ifksql_append(c, iffi_column_name(item));
        ifksql_append(c, " IS NOT NULL ");
        ifksql_append(c, ") and (");
    }
    return 9009;
}

// Runs a function on the group. For clearing and moving, 0 means done and 1 not done;
// IFMI_VALIDATE returns 2 when the change is refused. A code that is not handled gives 1.
int32_t iwrd_do_function(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, int32_t code,
                         const char *const *arguments, int32_t count)
{
    iwrd_data *d = data_of(item);
    if (!d) return 1;
    ifbk *block = iffix_item_block(c, item);
    iwrdrw *r = row_of(item, position);
    switch (code) {
    case IFMI_CLEAR_ITEM:
        if (!record) return 1;
        // A record not yet locked must first be opened for change, and a refusal stops here with
        // the value untouched.
        if (!(record->flags & IFRC_LOCKED) && ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 1;
        iffrf_clear_value(c, record, 0, item, 0);
        iwrd_redisplay(c, item);
        ifkupd_mark_changed(c, block, record, item);
        return 0;
    case IFMI_MOVE_LEFT:
    case IFMI_MOVE_RIGHT: {
        if (!r || !(r->flags & ROW_ENABLED)) return 1;
        const int32_t n = int32_t(r->cells.size());
        int32_t from = -1;
        for (int32_t k = 0; k < n; ++k)
            if (r->cells[size_t(k)].flags & CELL_FOCUS) from = k;
        if (from < 0) return 1;
        // Around the ring, wrapping, to the next enabled button.
        for (int32_t step = 1; step < n; ++step) {
            // The second + n is needed because % keeps the sign in C++. With four buttons, one
            // step left from 0 gives -1, then 3; one step right from 3 gives 4, then 0. As step
            // stays below n, the search never comes back to the starting button.
            const int32_t k = ((from + (code == IFMI_MOVE_LEFT ? -step : step)) % n + n) % n;
            iwrdbc &cell = r->cells[size_t(k)];
            // The cell and the button's own property must both be enabled; others are stepped
            // over. If no button passes, the focus stays where it was and the answer is 1.
            if (!(cell.flags & CELL_ENABLED) || !(d->buttons[size_t(k)].properties.flags & BUTTON_ENABLED)) continue;
            // Only the focus mark moves. The chosen button and the record stay as they are until
            // function 26 chooses the focused one.
            r->cells[size_t(from)].flags &= uint8_t(~CELL_FOCUS);
            cell.flags |= CELL_FOCUS;
            if (cell.view) return iweigv_take_focus(c, cell.view);
            return 0;
        }
        return 1;
    }
    // Chooses the focused button and writes it to the record. If it is chosen already, nothing
    // happens and the record is not marked as changed.
    case 26: {
        if (!r) return 1;
        for (size_t k = 0; k < r->cells.size(); ++k)
            if ((r->cells[k].flags & CELL_FOCUS) && !(r->cells[k].flags & CELL_CHOSEN)) {
                choose(c, *r, int32_t(k));
                // Needed before the commit, which returns at once for a row without this mark.
                r->flags |= ROW_EDITED;
                return iwrd_commit_edit(c, record, item, position);
            }
        return 0;
    }
    case IFMI_VALIDATE: {
        if (!record || !iffix_item_changeable(c, record, item)) {
            ifzmsg_issue(c, 1);
            return 2;
        }
        if (ifkupd_begin_change(c, block, record, item, 1, 1, 1)) return 2;
        if (!r) return 2;
        // The third argument carries the index of the button. Without it the index is -1, so the
        // row ends up with no button chosen and the record gets an empty value.
        const int32_t chosen = count >= 3 && arguments[2] ? std::atoi(arguments[2]) : -1;
        r->flags |= ROW_EDITED;
        choose(c, *r, chosen);
        return iwrd_commit_edit(c, record, item, position);
    }
    // Replaces a value that matches no button by the other-values button's own value. With buttons
    // Y and N and an other-values button worth O, a record holding X gets O, while one holding Y
    // is left as it is.
    case IFMI_CONVERT_OTHER_VALUE: {
        if (d->other < 0 || d->buttons.empty() || !record) return 0;
        if (matching_button(c, item, iwit_value_text(record, item)) >= 0) return 0;
        std::string value;
        if (const int32_t status = iwit_evaluate(c, item, d->buttons[size_t(d->other)].value, &value)) return status;
        return ifzprs_set_item_text(c, nullptr, 0, value.data(), value.size(), 0, item, 0);
    }
    default: return 1;
    }
}

// Reads the cell flags, not the toolkit, so it gives the choice the group last accepted, even
// while a click is still being handled. A row that does not exist gives -1.
int32_t iwrd_chosen_button(pifgc, iffi_item *item, int32_t row)
{
    const iwrdrw *r = row_of(item, row);
    for (size_t k = 0; r && k < r->cells.size(); ++k)
        if (r->cells[k].flags & CELL_CHOSEN) return int32_t(k);
    return -1;
}

int32_t iwrd_focused_button(pifgc, iffi_item *item, int32_t row)
{
    const iwrdrw *r = row_of(item, row);
    for (size_t k = 0; r && k < r->cells.size(); ++k)
        if (r->cells[k].flags & CELL_FOCUS) return int32_t(k);
    return -1;
}

// Changes one button's property in all rows at once: the value goes into the shared button data
// with a mark, and the next refresh sends it to the button's view in each row. An unknown button
// returns 1, an unknown property 9005.
int32_t iwrd_set_radio_property(pifgc c, iffi_item *item, const char *button, int32_t code, int32_t flag,
                                const char *text, size_t length, int32_t first, int32_t second)
{
    iwrd_data *d = data_of(item);
    if (!d) return 1;
    const int32_t k = button_named(c, item, button);
    if (k < 0) return 1;
    iwrdbp &p = d->buttons[size_t(k)].properties;
    // Kept so that a rectangle that does not fit can be taken back whole.
    const iwrdbp before = p;
    switch (code) {
    case IFFI_PROP_X_POS: p.x = first; break;
    case IFFI_PROP_Y_POS: p.y = first; break;
    case IFFI_PROP_WIDTH: p.width = first; break;
    case IFFI_PROP_HEIGHT: p.height = first; break;
    case IFFI_PROP_POSITION: p.x = first, p.y = second; break;
    case IFFI_PROP_ITEM_SIZE: p.width = first, p.height = second; break;
    case IFFI_PROP_DISPLAYED:
        p.flags = uint8_t(flag ? (p.flags | BUTTON_DISPLAYED) : (p.flags & ~BUTTON_DISPLAYED));
        p.flags |= BUTTON_SHOWN_CHANGED;
        break;
    case IFFI_PROP_ENABLED: {
        p.flags = uint8_t(flag ? (p.flags | BUTTON_ENABLED) : (p.flags & ~BUTTON_ENABLED));
        p.flags |= BUTTON_ENABLED_CHANGED;
        // The item is enabled while any button is; with none it is neither enabled nor navigable.
        bool any = false;
        // The loop runs after the button's own flag was changed, so it already counts. Disabling
        // the last enabled button of the group disables the item.
        for (const iwrdbt &b : d->buttons) any = any || (b.properties.flags & BUTTON_ENABLED);
        if (any) item->iffi_flg |= IFFI_ENABLED;
        else item->iffi_flg &= ~(IFFI_ENABLED | IFFI_NAVIGABLE);
        break;
    }
    case IFFI_PROP_LABEL:
        p.label_set = text != nullptr;
        p.label.assign(text ? text : "", text ? length : 0);
        p.flags |= BUTTON_LABEL;
        break;
    case IFFI_PROP_MNEMONIC:
        p.mnemonic = text && length ? static_cast<unsigned char>(text[0]) : 0;
        p.flags |= BUTTON_MNEMONIC;
        break;
    default: ifzmsg_issue(c, 339); return 9005;
    }
    if (code == IFFI_PROP_X_POS || code == IFFI_PROP_Y_POS || code == IFFI_PROP_WIDTH || code == IFFI_PROP_HEIGHT ||
        code == IFFI_PROP_POSITION || code == IFFI_PROP_ITEM_SIZE) {
        iwvch *canvas = iwwn_item_canvas(c, item);
        // The rectangle is checked as a whole after the change, so a valid x can still be refused
        // because of the width. The old properties come back before the geometry mark is set, and
        // a refused change leaves nothing to refresh.
        if (canvas && !iwwn_item_in_view(canvas, p.x, p.y, p.width, p.height)) {
            p = before;
            ifzmsg_issue(c, 211);
            return 1;
        }
        p.flags |= BUTTON_GEOMETRY;
    }
    d->state |= GROUP_CHANGED;
    return iwwn_mark_item_refresh(c, item);
}

// Answers from the run-time properties, so a change shows here at once, before the refresh has
// reached the views. On failure *out is left as it was.
int32_t iwrd_get_radio_property(pifgc c, iffi_item *item, const char *button, int32_t code, std::string *out)
{
    iwrd_data *d = data_of(item);
    if (!d) return 1;
    const int32_t k = button_named(c, item, button);
    if (k < 0) return 1;
    const iwrdbt &b = d->buttons[size_t(k)];
    const iwrdbp &p = b.properties;
    switch (code) {
    case IFFI_PROP_X_POS: *out = std::to_string(p.x); return 0;
    case IFFI_PROP_Y_POS: *out = std::to_string(p.y); return 0;
    case IFFI_PROP_WIDTH: *out = std::to_string(p.width); return 0;
    case IFFI_PROP_HEIGHT: *out = std::to_string(p.height); return 0;
    case IFFI_PROP_DISPLAYED: *out = (p.flags & BUTTON_DISPLAYED) ? "TRUE" : "FALSE"; return 0;
    // Both the button and the item have to be enabled for TRUE, which is the rule the views follow
    // too, apart from the row's record.
    case IFFI_PROP_ENABLED:
        *out = (p.flags & BUTTON_ENABLED) && (item->iffi_flg & IFFI_ENABLED) ? "TRUE" : "FALSE";
        return 0;
    case IFFI_PROP_VISUAL_ATTRIBUTE: *out = "DEFAULT"; return 0;
    case IFFI_PROP_LABEL: *out = label_of(b); return 0;
    case IFFI_PROP_MNEMONIC: *out = p.mnemonic ? std::string(1, char(p.mnemonic)) : std::string(); return 0;
    default: ifzmsg_issue(c, 338); return 1;
    }
}

int32_t iwrd_set_mnemonic(pifgc c, iffi_item *item, const char *button, const char *text)
{
    return iwrd_set_radio_property(c, item, button, 60, 0, text, text ? std::strlen(text) : 0, 0, 0);
}

// Gives 0 both when the button has no mnemonic and when the property could not be read. The cast
// keeps the result between 0 and 255.
int32_t iwrd_mnemonic(pifgc c, iffi_item *item, const char *button)
{
    std::string m;
    return iwrd_get_radio_property(c, item, button, 60, &m) == 0 && !m.empty() ? static_cast<unsigned char>(m[0]) : 0;
}

// Moves the existing views of one row to where the buttons' rectangles put them now. A row out of
// range is ignored, and no flags are changed.
void iwrd_place_row_buttons(pifgc c, iffi_item *item, int32_t row)
{
    iwrd_data *d = data_of(item);
    ut_context *tk = toolkit(c);
    if (!d || !tk || row < 0 || size_t(row) >= d->rows.size()) return;
    iwrdrw &r = d->rows[size_t(row)];
    for (size_t k = 0; k < r.cells.size() && k < d->buttons.size(); ++k) {
        if (!r.cells[k].view) continue;
        ui_view_attrs v{};
        place_button(c, item, d->buttons[k], row, &v);
        if (v.mask) uivws(tk, r.cells[k].view, &v);
    }
}

// ---- the radio group's events

void iwrd_sync_buttons(pifgc c, iffi_item *item, int32_t row)
{
    iwrdrw *r = row_of(item, row);
    if (!r) return;
    const int32_t chosen = iwrd_chosen_button(c, item, row);
    for (iwrdbc &cell : r->cells) {
        if (!cell.view || !toolkit(c)) continue;
        ui_radio_attrs a{};
        // The value is sent to each view without comparing it with applied, because a click
        // switches the toolkit's button before the group has agreed and applied does not know of
        // it.
        a.mask = UIRDA_VALUE;
        a.value = (cell.flags & CELL_CHOSEN) ? 1 : 0;
        uirds(toolkit(c), cell.view, &a);
        cell.applied = cell.flags;
    }
    if (chosen >= 0 && r->cells[size_t(chosen)].view && toolkit(c)) {
        // Set before the focus call because focus events can arrive while it runs:
        // iwrdeh_radio_event ignores arrivals on other buttons while this names a different view.
        // If the call fails no arrival will clear it, so it is reset here.
        c->pending_focus_view = r->cells[size_t(chosen)].view;
        if (uifst(toolkit(c), r->cells[size_t(chosen)].view)) c->pending_focus_view = nullptr;
    }
}

// Carries out a click on a button. If the click must first move the cursor here, the choice is
// queued behind the move; otherwise the record is opened for change and the value written at once.
// It returns 1 when the click was taken up and 0 when it was undone.
int32_t iwrd_radio_changed(pifgc c, iw_slot *slot, int32_t button)
{
    iffi_item *item = slot->item;
    iwrdrw *r = row_of(item, slot->row);
    ifrc_record *record = iwit_row_record(c, item, slot->row);
    const bool replay = (c->ifgc_flg & IFGC_PLAYING) != 0;
    const auto undo = [&] {
        // The clicked button goes back off and the group shows its record's value again.
        if (r) {
            iwrdbc &cell = r->cells[size_t(button)];
            if (cell.view && toolkit(c)) {
                ui_radio_attrs a{};
                a.mask = UIRDA_VALUE;
                // The chosen bit has not been touched yet when a click is undone, so it still
                // tells how the button looked before.
                a.value = (cell.flags & CELL_CHOSEN) ? 1 : 0;
                uirds(toolkit(c), cell.view, &a);
            }
            r->flags |= ROW_CHECK;
            iffix_mark_item_pending(c, item);
        }
        iw_focus_current_item(c);
        return 0;
    };
    // The row, the button index and the record are checked together before use. The index needs it
    // because it serves as a subscript from here on.
    if (!r || button < 0 || size_t(button) >= r->cells.size() || !record) return undo();
    const ifzmac_trigger_entry *trigger = iw_item_trigger(c, item, IFTK_WHEN_RADIO_CHANGED);
    if (iw_item_mouse_navigates(item) && !iw_is_current(c, item, record)) {
        ifmc *frame = trigger ? iw_fire_item_trigger(c, item, trigger, IFMC_INTERACTIVE, 0) : nullptr;
        if (trigger && !frame) ifzmsg_issue(c, 61);
        // The row goes back to its old choice for now, since the cursor has not arrived and the
        // record has not been changed.
        iwrd_sync_buttons(c, item, slot->row);
        // The choice is queued before the move starts, so it is waiting when the cursor arrives.
        // If queuing or moving fails, the trigger frame fired above is abandoned.
        if (iw_queue_item_action(c, item, iw_slot_record_number(c, *slot), button, 0, nullptr) != 0) {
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
    // The change is opened before the trigger is fired and before the cells change, so a refusal
    // leaves only the toolkit's button to put back.
    if (iw_begin_change(c, item, record)) return undo();
    if (trigger && !iw_fire_item_trigger(c, item, trigger, IFMC_INTERACTIVE, 0)) ifzmsg_issue(c, 61);
    choose(c, *r, button);
    // The order matters: choose sets the cell that the commit reads, and without ROW_EDITED the
    // commit would write nothing.
    r->flags |= ROW_EDITED;
    iwrd_commit_edit(c, record, item, slot->row);
    const iwrdbc &cell = r->cells[size_t(button)];
    // A copy of the slot with the view of the button that was really chosen: in a replay the
    // button is found by its value and need not be the one whose view got the event.
    iw_slot own = *slot;
    own.view = cell.view;
    // For a record that is not the current one, the focus goes back if the mouse does not move to
    // this item. For the current one it is set again if the button lacks it, the item has no
    // window of its own, or a recording is being played.
    if (!iw_is_current(c, item, record) ? !iw_item_mouse_navigates(item)
                                        : (!iw_view_focused(c, own) || iw_windowless(c, item) || replay))
        iw_focus_current_item(c);
    iw_leave_loop(c);
    return 1;
}

// The toolkit's callback for a radio button view. Shared handlers see the event first and answer
// with a negative number when it is not theirs; what remains is a button being checked, live or
// replayed.
int iwrdeh_radio_event(ut_context *, ui_event *event, void *data)
{
    auto *cell = static_cast<iwrdbc *>(data);
    if (!cell || !cell->slot.engine || !cell->slot.item) return 0;
    pifgc c = cell->slot.engine;
    iw_slot &slot = cell->slot;
    iffi_item *item = slot.item;
    const uint32_t code = uint32_t(event->word[0]);
    // A view destroyed with its form: the item and its triggers may already be gone.
    if (code == UIEV_DESTROY) return 0;
    // Another button of the group is being given the focus: this one's arrival is passing.
    if (code == UIEV_FOCUS_PATH_IN && c->pending_focus_view && c->pending_focus_view != slot.view) return 1;
    if (const int answer = iw_button_common_event(c, slot, event); answer >= 0) return answer;
    if (const int answer = iw_button_press_event(c, slot, event, cell->state, SLOT_PRESSED, SLOT_FOLLOW_UP);
        answer >= 0)
        return answer;
    switch (code) {
    case IW_REPLAY_VALUE:
    case UIEV_RADIO_CHECKED: {
        int32_t button = cell->button;
        iw_keep_focus(c, false);
        cell->state &= uint8_t(~(SLOT_PRESSED | SLOT_FOLLOW_UP));
        if (code == IW_REPLAY_VALUE) {
            // The recorded value text (word 2) names the button by its value.
            iw_assert_replay(c, "forms/iw/iwrdeh");
            const char *text = reinterpret_cast<const char *>(event->word[2]);
            button = matching_button(c, item, text ? text : "");
            // A recorded value that no button has any more is swallowed without changing anything.
            if (button < 0) return 1;
        }
        itcn_clear_message(c->common);
        iwrd_data *d = data_of(item);
        // The button is recorded by its value and not by its index, which is what the replay
        // branch above looks up. It is written before the change is made, because that may move
        // the cursor or bring another record into the row.
        if ((c->ifgc_flg & IFGC_RECORDING) && d) {
            std::string value;
            iwit_evaluate(c, item, d->buttons[size_t(button)].value, &value);
            iw_record_click(c, slot, value.c_str());
        }
        // In block mode a click that was not taken up still has the row's waiting choice written
        // to its record.
        if (!iwrd_radio_changed(c, &slot, button) && c->common->platform_kind == ICPL_BLOCK)
            iwrd_commit_edit(c, iwit_row_record(c, item, slot.row), item, slot.row);
        return 1;
    }
    default: return 0;
    }
}
