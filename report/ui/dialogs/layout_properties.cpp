// The property dialog "ymbwlz" of the layout objects selected in a drawing display: item n of
// the window stands for one property of every selected object; an item shows a value only
// while all objects that have the property agree, and an item no selected object has goes.
// OK (104) and Apply (105) check every shown item first, then write each into every object
// that has it.
//
// Entry points: dlg_layout_properties, dlg_display_selection_properties, gob_collect_leaf_objects,
// dlg_layout_merge_value, dlg_layout_merge_source_type, dlg_layout_fill_masks,
// dlg_layout_unit_labels, dlg_layout_accept, sel_layout_property_dialog.
//
// Item states: 0 no selected object has it (the item is removed), 2 it shows the value common
// to the objects read so far, 3 they differ (the item is cleared), 1 the fields' source types
// differ (the format-mask list is disabled).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "definition.h"
#include "dlg_internal.h"
#include "dostrim.h"
#include "hfk_objects.h"
#include "kolvane.h"
#include "rem_ui.h"
#include "ymbsh.h"
#include "k25_messages.h"

using namespace dlg;

namespace {

// A pop-list's new choice.
constexpr int32_t kPoplistChanged = 4205;

// Item numbers do triple duty: index into kItems and the state arrays, bit in the masks of
// items_of_type, and name of the view that find_item looks up. Moving an item therefore means
// changing the table, the ranges and the numbers tested in check_items and dlg_layout_accept
// together.
enum { ITEM_COUNT = 18, SOURCE_ITEM = 15, MASK_ITEM = 17, OK_ITEM = 104, APPLY_ITEM = 105, CANCEL_ITEM = 103 };

// The property, page (0 to 2) and value kind of each item.
enum kind { POP_INDEX, CHECK, NUMBER16, MEASURE, SOURCE, MASK_TEXT };
// The label is the name of a second view that is removed together with the item; a row with
// nullptr has no such view to remove.
struct item_row {
    int32_t property;
    int32_t page;
    kind value_kind;
    const char *label;
};
// Row order is the item number. Property 23 stands here twice, as item 8 on page 0 and as item 14
// on page 2; type 12 uses item 14, the types that have item 8 use that one. Row 15 must come
// before row 17, because the mask item is read according to the source type found just before it.
constexpr item_row kItems[ITEM_COUNT] = {
    {11, 0, POP_INDEX, "l0"}, {12, 0, POP_INDEX, "l1"}, {13, 0, POP_INDEX, "l2"}, {14, 0, POP_INDEX, "l3"},
    {15, 0, CHECK, nullptr}, {16, 0, CHECK, nullptr}, {17, 0, CHECK, nullptr}, {18, 0, CHECK, nullptr},
    {23, 0, NUMBER16, "l8"}, {301, 2, POP_INDEX, "l9"}, {302, 2, MEASURE, "l10"}, {303, 2, MEASURE, "l11"},
    {304, 2, NUMBER16, "l12"}, {305, 2, CHECK, nullptr}, {23, 2, NUMBER16, "l14"}, {400, 1, SOURCE, nullptr},
    {402, 1, CHECK, nullptr}, {401, 1, MASK_TEXT, "l17"},
};

// The items an object type takes part with, as a bit per item.
uint32_t items_of_type(uint8_t type)
{
    // Both ends are included: range(2, 7) sets bits 2 to 7 and gives 0xFC, range(9, 14) gives
    // 0x7E00.
    auto range = [](int32_t first, int32_t last) {
        uint32_t bits = 0;
        for (int32_t i = first; i <= last; ++i)
            bits |= 1u << i;
        return bits;
    };
    switch (type) {
    case 3: case 4: case 5: case 6: case 7: case 8: case 19: return range(2, 7);
    case 9: case 17: return range(0, 8);
    case 11: case 18: case 20: return range(0, 7);
    case 12: return range(0, 7) | range(9, 14);
    case 13: return range(0, 8) | range(15, 17);
    default: return 0;
    }
}

// Objects of these types are left out of the dialog's list altogether. That differs from a type
// for which items_of_type gives 0: such an object is listed, shows nothing, and still has its
// listeners told when the dialog is accepted.
bool takes_no_part(uint8_t type)
{
    return type == 2 || type == 14 || type == 15 || type == 16;
}

// The dialog's data, held in dlg_state::data. It comes from rmem_alloc, is cleared with memset and
// freed with rmem_free, so no constructor or destructor runs and its members must stay plain data.
// The display is a copy because the caller's own may be a local variable.
struct layout_dialog {
    dlg_drawing_display display;
    dlg_layout_selection *items;      // the selection items taken into the dialog
    int32_t count;
    int32_t state[ITEM_COUNT];
    int32_t item_count;
    // Set as soon as the user picks anything in item 2, even the index it had before, and not
    // reset afterwards. dlg_layout_accept uses it to tell a deliberate choice from an untouched
    // list.
    int32_t property13_changed;
    int32_t initial_index;            // item 2's pop-list index as the dialog opened
    int32_t last_confirm;             // 104 or 105
    int32_t page[ITEM_COUNT];
    ui_view *tabs;
};

layout_dialog *data_of(dlg_state *state)
{
    return static_cast<layout_dialog *>(state->data);
}

// Views are named by their decimal number, so item 17 is the view "17"; numbers outside the table,
// such as 104 or 201, work the same way. The result is null without a content view, and callers
// must allow for null.
ui_view *find_item(dlg_state *state, int32_t n)
{
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(n));
    const ui_string text{name, -1, 0};
    return state->content ? uivwfn(toolkit(state->rc), state->content, &text) : nullptr;
}

ui_view *find_named(dlg_state *state, const char *name)
{
    const ui_string text{const_cast<char *>(name), -1, 0};
    return state->content ? uivwfn(toolkit(state->rc), state->content, &text) : nullptr;
}

// The unit of the current module's layout (0 without one).
int32_t layout_unit(run_context *rc)
{
    if (!rc->current_module)
        return 0;
    // The layout handle is copied while the module is locked, and the module is unlocked before
    // the layout is locked, so the two locks are not held together.
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, rc->current_module));
    defhandle *layout = m ? m->layout : nullptr;
    if (m)
        defmem_unlock(rc, rc->current_module);
    auto *l = layout ? static_cast<defobj_layout *>(defmem_lock(rc, layout)) : nullptr;
    const int32_t unit = l ? l->units : 0;
    if (l)
        defmem_unlock(rc, layout);
    return unit;
}

// A layout in character units counts in whole characters, all others show four decimals.
// measure_text and check_items both ask here, so that a shown measure is parsed back with the same
// number of decimals.
int32_t measure_decimals(run_context *rc)
{
    return layout_unit(rc) == DEFUNIT_CHAR ? 0 : 4;
}

// The largest spacing of the unit, in 1/10000 units.
int32_t unit_maximum(int32_t unit)
{
    // The limits are in the stored scale: 5120000 is 512 inches, and 368640000 is 36864 points,
    // which is the same length at 72 points to the inch.
    switch (unit) {
    case DEFUNIT_INCH: return 5120000;
    case DEFUNIT_CM: return 13128205;
    case DEFUNIT_POINT: return 368640000;
    default: return 0;
    }
}

// Stored measures count 1/10000 units, so digits that are not shown are divided away first. With
// no decimals 35000 becomes 3500, 350, 35 and then 3, cut off and not rounded; with four decimals
// the value goes through unchanged.
std::string measure_text(run_context *rc, int32_t value)
{
    char buffer[48];
    const int32_t decimals = measure_decimals(rc);
    int64_t shown = value;
    for (int32_t d = decimals; d < 4; ++d)
        shown /= 10;
    util_format_fixed_decimal(buffer, static_cast<uint32_t>(shown), decimals);
    return buffer;
}

// The text an item shows for a number or a measure; an empty field stands for the value the
// item shows as nothing.
std::string shown_text(run_context *rc, int32_t item, int32_t value)
{
    // These values appear as an empty field. For items 8 and 12 check_items makes the way back,
    // turning an empty field into 1 and 65535.
    if ((item == 8 && value == 1) || (item == 14 && value == 0) || (item == 12 && value == 65535))
        return {};
    if (kItems[item].value_kind == MEASURE)
        return measure_text(rc, value);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", int(value));
    return buffer;
}

// Copies the text into a string and frees the toolkit's buffer at once, so callers own nothing
// they must release; a null text reads as empty.
std::string field_text(run_context *rc, ui_view *view)
{
    char *text = item_field_get_text(rc, view);
    std::string s = text ? text : "";
    fe_free_string(rc, &text);
    return s;
}

std::string label_text(run_context *rc, ui_view *view)
{
    char *text = view ? item_label_get(rc, view) : nullptr;
    std::string s = text ? text : "";
    fe_free_string(rc, &text);
    return s;
}

// Puts an item into the look of "no common value": check box 2, list index -1, or empty text.
// dlg_layout_accept recognises these same values and then leaves each object's own value alone, so
// the two must agree.
void clear_item(run_context *rc, ui_view *view, kind value_kind)
{
    switch (value_kind) {
    case CHECK: item_checkbox_set(rc, view, 2); break;
    case POP_INDEX: item_poplist_set_index(rc, view, -1); break;
    case MASK_TEXT: item_poplist_select_text(rc, view, ""); break;
    default: item_field_set_text(rc, view, ""); break;
    }
}

// The type text number of a field's source: what kind of value it gives.
int32_t source_type_message(run_context *rc, uint32_t source)
{
    // Indexed by data type 0 to 10. The zeros at 4, 5 and 6 are not used as messages, since those
    // types go to the FILE_TYPE branch below. No result of this function is 0, which lets
    // dlg_layout_merge_source_type use 0 for "no field read yet".
    static const int32_t kByDataType[11] = {10401, 10402, 10404, 10403, 0, 0, 0, 10411, 10410, 10412, 10413};
    if (source == 0)
        return 10323;
    if (source == 3)
        return 10404;
    if ((source >= 10 && source <= 15) || source == 96)
        return 10402;
    if ((source >= 93 && source <= 95) || (source >= 97 && source <= 99))
        return 10401;
    defhandle *column = rc->current_module ? defobj_find_by_id(rc, rc->current_module, source) : nullptr;
    // Clears what the lookup may have left pending, so that a source without an object simply
    // yields 10323 and does not count as an error of the dialog.
    rc->pending_flags = 0;
    auto *c = column ? static_cast<defobj_column *>(defmem_lock(rc, column)) : nullptr;
    if (!c)
        return 10323;
    int32_t message = 10323;
    // The handle can lead to something other than a live column; both a different kind and a
    // detached column are treated like no source at all.
    if (c->h.kind != DEFK_COLUMN || (c->h.state & DEFS_DETACHED)) {
        message = 10323;
    } else if (!(c->flags & 0x140) && c->data_type != 4 && c->data_type != 5 && c->data_type != 6) {
        // The bound keeps the index inside the table: type 1 gives 10402, type 12 gives 10323.
        message = c->data_type <= 10 ? kByDataType[c->data_type] : 10323;
        if (message == 0)
            message = 10323;
    } else {
        uint32_t file_type = 0;
        // file_type starts at 0, so when the call stores nothing the chain below ends at 10414.
        defobj_stored_int_get(rc, &c->h, "FILE_TYPE", &file_type);
        message = file_type == 1 ? 10401 : file_type == 2 || file_type == 3 ? 10416 : file_type == 13 ? 10415 : 10414;
    }
    defmem_unlock(rc, column);
    return message;
}

// The window is listed with the display's document, and leaves that list before it closes.
void forget_window(dlg_state *state)
{
    layout_dialog *d = data_of(state);
    if (d && state->window)
        shell_remove_window_record(state->rc, state->window, d->display.document);
}

// The closing callback handed to shell_open_window. It only unhooks the dialog from listeners, the
// document's window list and the item views; the memory is freed in release.
void close_dialog(run_context *rc, void *state)
{
    auto *s = static_cast<dlg_state *>(state);
    s->listeners = nullptr;
    forget_window(s);
    dlg_detach_item_listeners(rc, s);
}

// Frees the dialog's data but not the state itself. Setting data to null makes a later event,
// accept or second release return early, since each of them tests it first.
void release(dlg_state *state)
{
    layout_dialog *d = data_of(state);
    if (!d)
        return;
    rmem_free(state->rc, d->items);
    rmem_free(state->rc, d);
    state->data = nullptr;
}

// Returns 1 only for Apply, which is carried out right here; everything else returns 0.
// last_confirm has to be set before dlg_layout_accept runs, because that method reads it to decide
// whether the window leaves the document's list.
int32_t item_handler(int32_t event, dlg_state *state, int32_t item)
{
    layout_dialog *d = data_of(state);
    if (!d)
        return 0;
    if (event == UIEV_BUTTON_PRESSED) {
        if (item == CANCEL_ITEM) {
            state->listeners = nullptr;
            forget_window(state);
        }
        if (item == OK_ITEM || item == APPLY_ITEM)
            d->last_confirm = item;
        // Apply writes the values and keeps the dialog open.
        if (item == APPLY_ITEM) {
            dlg_layout_accept(state);
            return 1;
        }
    } else if (event == kPoplistChanged && item == 2) {
        if (ui_view *v = find_item(state, 2))
            item_poplist_get_index(state->rc, v);
        d->property13_changed = 1;
    }
    return 0;
}

// Reads one property of a selection item into a value (texts into text).
bool read_property(run_context *rc, defhandle *object, int32_t property, kind value_kind, int32_t *value,
                   std::string *text)
{
    // Texts come back as a buffer that this method must free, so the content is copied out first.
    // For this kind the text argument must not be null, while for the other kinds it is not
    // touched.
    if (value_kind == MASK_TEXT) {
        char *t = nullptr;
        if (!dlg_get_object_property(rc, object, property, &t))
            return false;
        *text = t ? t : "";
        rmem_free(rc, t);
        return true;
    }
    // The property call writes through an untyped pointer, so the variable must have the
    // property's width; these three are 16 bits wide. Property 304 is widened as unsigned: stored
    // bits 0xFFFF must arrive as 65535, which shown_text tests for, and not as -1.
    if (property == 23 || property == 301 || property == 304) {
        int16_t v = 0;
        if (!dlg_get_object_property(rc, object, property, &v))
            return false;
        *value = property == 304 ? int32_t(uint16_t(v)) : int32_t(v);
        return true;
    }
    int32_t v = 0;
    if (!dlg_get_object_property(rc, object, property, &v))
        return false;
    *value = v;
    return true;
}

// Keeps the tabs of the pages in use and removes the other pages.
void keep_used_pages(run_context *rc, dlg_state *state, layout_dialog *d, const bool used[3])
{
    ui_view *tabs = find_named(state, "tabcontrol");
    d->tabs = tabs;
    if (!tabs)
        return;
    char **names = nullptr, **pages = nullptr;
    int32_t name_count = 0, page_count = 0;
    item_tab_get_lists(rc, tabs, &names, &name_count, &pages, &page_count);
    // The kept lists borrow the strings of names and pages. With pages 0 and 2 in use, entries 0
    // and 2 are kept in that order and the view of page 1 is removed.
    std::vector<const char *> kept_names, kept_pages;
    for (int32_t p = 0; p < 3 && p < name_count && p < page_count; ++p) {
        if (used[p]) {
            kept_names.push_back(names[p]);
            kept_pages.push_back(pages[p]);
        } else if (ui_view *page = find_named(state, pages[p])) {
            remuvdp(toolkit(rc), page);
            uivwd(toolkit(rc), page);
        }
    }
    // The new lists must be set before the loops below free the strings they point to.
    item_tab_set_lists(rc, tabs, kept_names.data(), int32_t(kept_names.size()), kept_pages.data(),
                       int32_t(kept_pages.size()));
    uctcsi(toolkit(rc), tabs, 0);
    for (int32_t i = 0; i < name_count; ++i)
        rmem_free(rc, names[i]);
    for (int32_t i = 0; i < page_count; ++i)
        rmem_free(rc, pages[i]);
    rmem_free(rc, names);
    rmem_free(rc, pages);
}

// Common end of a failed opening: frees what was made so far, shows the pending error and lifts
// the busy state set at the start. Callers pass null for the items once these are freed, and for
// the state when there is none.
void fail_open(run_context *rc, dlg_state *state, dlg_layout_selection *items)
{
    rmem_free(rc, items);
    if (state) {
        if (state->window)
            uiwnd(toolkit(rc), state->window);
        rmem_free(rc, state->data);
        rmem_free(rc, state);
    }
    show_pending(rc);
    shell_busy_clear(rc);
}

}  // namespace

// Merges one object's value into an item. The view itself holds the common value, so each new
// value is compared with what the view shows. For list indexes 1, 1, 2 the first is shown and
// gives state 2, the second changes nothing, the third clears the item and gives state 3. State 3
// is final, as no branch below handles it. Without a view the state stays as it was.
void dlg_layout_merge_value(run_context *rc, shell_document_record *, ui_view *view, int32_t value_kind,
                            intptr_t value, int32_t item, int32_t *states)
{
    if (!view)
        return;
    const auto k = static_cast<kind>(value_kind);
    int32_t &st = states[item];
    if (st == 0) {
        switch (k) {
        case CHECK: item_checkbox_set(rc, view, int32_t(value) ? 1 : 0); break;
        case POP_INDEX: item_poplist_set_index(rc, view, int32_t(value)); break;
        case MASK_TEXT: item_poplist_select_text(rc, view, reinterpret_cast<const char *>(value)); break;
        default: item_field_set_text(rc, view, shown_text(rc, item, int32_t(value)).c_str()); break;
        }
        st = 2;
        // A value that the item shows as an empty field counts as no common value.
        if ((k == NUMBER16 || k == MEASURE) && shown_text(rc, item, int32_t(value)).empty())
            st = 3;
        return;
    }
    if (st == 2) {
        bool differs = false;
        switch (k) {
        case CHECK: differs = item_checkbox_get(rc, view) != (int32_t(value) ? 1 : 0); break;
        case POP_INDEX: differs = item_poplist_get_index(rc, view) != int32_t(value); break;
        case MASK_TEXT: {
            char *shown = item_poplist_get_text(rc, view);
            const char *given = reinterpret_cast<const char *>(value);
            differs = fe_nls_compare_callback(rc, shown ? shown : "", given ? given : "") != 0;
            fe_free_string(rc, &shown);
            break;
        }
        // Numbers and measures are compared as shown text, so differences too small to be shown do
        // not count: in character units 30000 and 34000 both read 3 and agree.
        default: differs = field_text(rc, view) != shown_text(rc, item, int32_t(value)); break;
        }
        if (differs) {
            clear_item(rc, view, k);
            st = 3;
        }
        return;
    }
    // The value is not looked at in this state, which is why the opening loop can pass 0 in place
    // of a mask text.
    if (st == 1) {
        clear_item(rc, view, k);
        item_set_enabled(toolkit(rc), view, 0);
    }
}

// Tracks the source type over all selected fields. The first field sets previous, the label 201
// and whether the mask list is enabled; later fields are only compared with it. The label text
// matters beyond display, because dlg_layout_fill_masks, check_items and dlg_layout_accept read
// the type back from it.
void dlg_layout_merge_source_type(run_context *rc, shell_document_record *, dlg_state *state, uint32_t source,
                                  int32_t item, int32_t *states, int32_t *previous)
{
    const int32_t message = source_type_message(rc, source);
    ui_view *type_view = find_item(state, 201);
    ui_view *masks = find_item(state, MASK_ITEM);
    if (*previous == 0) {
        *previous = message;
        if (type_view)
            item_label_set(rc, type_view, msg_text(rc, message));
        // Masks exist for numbers (10402) and dates (10404) only; for other types the list is
        // disabled.
        const bool maskable = message == 10402 || message == 10404;
        if (masks)
            item_set_enabled(toolkit(rc), masks, maskable ? 1 : 0);
        states[item] = 2;
    } else if (*previous != message) {
        // Sources 3 and then 10 give 10404 and 10402, so the label changes to none and both items
        // go to state 1. previous keeps the first type, and a third field that matches it does not
        // bring the states back.
        if (type_view)
            item_label_set(rc, type_view, msg_text(rc, K25_NONE_10323));
        if (masks)
            item_set_enabled(toolkit(rc), masks, 0);
        states[item] = 1;
        states[MASK_ITEM] = 1;
    }
}

// Offers the masks that fit the type shown in label 201, so it must run after
// dlg_layout_merge_source_type has set that label. It ends with no choice selected; calling it
// once a mask is shown would lose that mask.
void dlg_layout_fill_masks(run_context *rc, dlg_state *state)
{
    ui_view *list = find_item(state, MASK_ITEM);
    if (!list)
        return;
    const std::string type = label_text(rc, find_item(state, 201));
    const bool number = type == msg_text(rc, K25_NUMBER_10402), date = type == msg_text(rc, K25_DATE_10404);
    std::vector<std::string> masks;
    if (number || date) {
        run_preferences *prefs = prefs_of_run(rc);
        run_mask_lists collected{};
        // The collected lists belong to this method and are freed after the loop, which is
        // possible because each mask is copied into a string. Clearing the pending flags keeps a
        // failed collection from ending the opening; the list is then just shorter.
        fe_collect_format_masks(rc, &collected);
        rc->pending_flags = 0;
        // The masks of the preferences come first, then the collected ones, and a mask found in
        // both is listed once, at its first place. A null list is skipped by the loop condition.
        for (ca_list *l : {number ? (prefs ? prefs->number_masks : nullptr) : (prefs ? prefs->date_masks : nullptr),
                           number ? collected.number_masks : collected.date_masks})
            for (int32_t i = 0; l && i < calpnitems(rc->ca, l); ++i) {
                const std::string m = reinterpret_cast<const char *>(calpitem(rc->ca, l, i));
                bool listed = false;
                for (const std::string &have : masks)
                    listed = listed || have == m;
                if (!listed)
                    masks.push_back(m);
            }
        fe_free_mask_lists(rc, &collected);
    }
    // The pointers are taken only when masks is complete, since adding to the vector can move its
    // strings and leave earlier pointers invalid.
    std::vector<const char *> texts;
    for (const std::string &m : masks)
        texts.push_back(m.c_str());
    item_poplist_set_list(rc, list, texts.data(), int32_t(texts.size()));
    item_poplist_set_index(rc, list, -1);
}

// Units 1 to 4 map to messages 20246 to 20249; any other unit, including the 0 of a missing
// layout, empties both labels.
void dlg_layout_unit_labels(run_context *rc, dlg_state *state)
{
    const int32_t unit = layout_unit(rc);
    const char *text = unit >= 1 && unit <= 4 ? msg_text(rc, 20245 + unit) : "";
    for (int32_t n : {203, 204})
        if (ui_view *v = find_item(state, n))
            item_label_set(rc, v, text);
}

// Appends to leaves without clearing it. A selected group holding A and a group of B and C yields
// A, B, C and no group; an unselected group is only searched for selected members.
void gob_collect_leaf_objects(vg_object *object, std::vector<vg_object *> &leaves)
{
    if (!object)
        return;
    auto *group = object->cls == VG_CLASS_GROUP ? reinterpret_cast<vg_group *>(object) : nullptr;
    if (object->flags & VG_FLAG_SELECTED) {
        // A selected group stands for all it holds.
        if (!group) {
            leaves.push_back(object);
            return;
        }
        for (int32_t i = 0; i < group->count; ++i) {
            vg_object *member = group->members[i];
            const uint8_t saved = member->flags;
            // The flag is lent to the member so that the recursion treats it, and any group below
            // it, as selected. It must be restored right after the call, or the drawing would keep
            // members selected that the user did not select.
            member->flags |= VG_FLAG_SELECTED;
            gob_collect_leaf_objects(member, leaves);
            member->flags = saved;
        }
        return;
    }
    for (int32_t i = 0; group && i < group->count; ++i)
        gob_collect_leaf_objects(group->members[i], leaves);
}

// Takes over items, which must come from rmem_alloc: every way out frees the array, so the caller
// must not touch it afterwards. The result is null when there is nothing to edit or the opening
// fails, and the error is already shown then.
dlg_state *dlg_layout_properties(dlg_drawing_display *display, dlg_layout_selection *items, int32_t count)
{
    run_context *rc = display->rc;
    shell_busy_set(rc);
    bool any = false;
    for (int32_t i = 0; i < count; ++i) {
        if (takes_no_part(items[i].type) || !items[i].definition)
            continue;
        any = true;
        // An object open in its own property window is edited there.
        if (shell_raise_object_window(rc, items[i].definition, 4)) {
            err_report_message(rc, K25_THIS_OBJECT_IS_ALREADY_BEING_EDITED, nullptr);
            fail_open(rc, nullptr, items);
            return nullptr;
        }
    }
    // A selection with no object that takes part ends quietly, without a message.
    if (!any) {
        rmem_free(rc, items);
        shell_busy_clear(rc);
        return nullptr;
    }
    dlg_state *state = dlg_state_create(rc);
    auto *d = state ? static_cast<layout_dialog *>(rmem_alloc(rc, sizeof(layout_dialog))) : nullptr;
    if (!d) {
        if (state)
            rmem_free(rc, state);
        err_report_message(rc, K25_OUT_OF_MEMORY_200, nullptr);
        fail_open(rc, nullptr, items);
        return nullptr;
    }
    // Zero is a meaningful start: each item begins in state 0, the list is empty and no button has
    // been pressed.
    std::memset(d, 0, sizeof *d);
    d->display = *display;
    d->item_count = ITEM_COUNT;
    state->data = d;
    state->window = shell_load_resource_window(rc, "ymbwlz");
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    if (!state->content) {
        // A window that fails to load without a reported reason still gets a pending error, so
        // that fail_open has something to show.
        if (!pending(rc))
            err_set_pending(rc, 2, 1);
        fail_open(rc, state, items);
        return nullptr;
    }
    state->item_handler = item_handler;
    state->accept_handler = dlg_layout_accept;
    state->release_handler = release;
    state->owner = nullptr;
    state->ok_item = OK_ITEM;
    state->apply_item = OK_ITEM;
    state->cancel_item = CANCEL_ITEM;
    state->focus_item = 4;
    // Sized for the whole selection, an upper bound, since objects that take no part are skipped.
    // At least one takes part here, so count is above 0.
    d->items = static_cast<dlg_layout_selection *>(rmem_alloc(rc, sizeof(dlg_layout_selection) * size_t(count)));
    if (!d->items) {
        err_report_message(rc, K25_OUT_OF_MEMORY_200, nullptr);
        fail_open(rc, state, items);
        return nullptr;
    }
    bool used[3] = {false, false, false};
    int32_t previous_type = 0;
    for (int32_t i = 0; i < count && !pending(rc); ++i) {
        const dlg_layout_selection &it = items[i];
        if (takes_no_part(it.type) || !it.definition)
            continue;
        // The dialog keeps its own copy because items is freed right after this loop, while
        // accepting needs the objects for as long as the dialog is open.
        d->items[d->count++] = it;
        if (!defobj_lock_parts(rc, it.definition))
            break;
        const uint32_t bits = items_of_type(it.type);
        // Items are read in ascending order, and item 17 depends on it: previous_type must already
        // hold the type found at item 15 of the same object.
        for (int32_t n = 0; n < ITEM_COUNT && !pending(rc); ++n) {
            if (!(bits & (1u << n)))
                continue;
            const item_row &row = kItems[n];
            used[row.page] = true;
            d->page[n] = row.page;
            ui_view *view = find_item(state, n);
            if (n == SOURCE_ITEM) {
                int32_t source = 0;
                // CHECK only selects the plain 32-bit read here; item 15 is a source number and
                // has no check box.
                if (read_property(rc, it.definition, 400, CHECK, &source, nullptr))
                    dlg_layout_merge_source_type(rc, display->document, state, uint32_t(source), n, d->state,
                                                 &previous_type);
                continue;
            }
            int32_t value = 0;
            std::string text;
            // A failed read ends the items of this object only. The break leaves the inner loop,
            // so the unlock below still runs.
            if (!read_property(rc, it.definition, row.property, row.value_kind, &value, &text))
                break;
            if (n == MASK_ITEM) {
                // Only fields of numbers and dates carry a format mask.
                if (d->state[MASK_ITEM] == 1 || (previous_type != 10402 && previous_type != 10404)) {
                    if (d->state[MASK_ITEM] == 0)
                        d->state[MASK_ITEM] = 1;
                    dlg_layout_merge_value(rc, display->document, view, MASK_TEXT, 0, n, d->state);
                    continue;
                }
                // Filled once, ahead of the first mask, because filling resets the choice to -1
                // and would wipe a mask already shown.
                if (d->state[MASK_ITEM] == 0)
                    dlg_layout_fill_masks(rc, state);
                dlg_layout_merge_value(rc, display->document, view, MASK_TEXT, reinterpret_cast<intptr_t>(text.c_str()),
                                       n, d->state);
                continue;
            }
            dlg_layout_merge_value(rc, display->document, view, row.value_kind, value, n, d->state);
        }
        if (it.type == 12)
            dlg_layout_unit_labels(rc, state);
        defobj_unlock_parts(rc, it.definition);
    }
    rmem_free(rc, items);
    if (pending(rc)) {
        fail_open(rc, state, nullptr);
        return nullptr;
    }
    ut_context *tk = toolkit(rc);
    // Only now is it certain that no object had the item. Item 15 is skipped, as its type shows
    // through label 201; item 0 also takes the view "lg0" along with its label.
    for (int32_t n = 0; n < ITEM_COUNT; ++n) {
        if (d->state[n] != 0 || n == SOURCE_ITEM)
            continue;
        if (ui_view *v = find_item(state, n)) {
            remuvdp(tk, v);
            uivwd(tk, v);
        }
        for (const char *label : {kItems[n].label, n == 0 ? "lg0" : nullptr})
            if (ui_view *l = label ? find_named(state, label) : nullptr) {
                remuvdp(tk, l);
                uivwd(tk, l);
            }
    }
    // Read after all objects are merged, so it holds the common index, or the cleared choice where
    // they differ.
    if (ui_view *v = find_item(state, 2))
        d->initial_index = item_poplist_get_index(rc, v);
    // State 15 served only to merge the source types. Back at 0, it makes check_items and
    // dlg_layout_accept pass over the item, so the source is not written.
    d->state[SOURCE_ITEM] = 0;
    keep_used_pages(rc, state, d, used);
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    dlg_track_item_changes(tk, state->content, find_item(state, OK_ITEM), find_item(state, OK_ITEM),
                           find_item(state, CANCEL_ITEM));
    escape_cancels(rc, state);
    uivwmt(tk, state->content);
    // The window gets state as the argument of close_dialog, so from a successful opening on,
    // state must live at least as long as the window.
    if (shell_open_window(rc, state->window, 44, display->document, nullptr, 0, close_dialog, state, nullptr,
                          nullptr) != 0) {
        state->window = nullptr;
        show_pending(rc);
        release(state);
        rmem_free(rc, state);
        shell_busy_clear(rc);
        return nullptr;
    }
    focus_first_item(rc, state);
    shell_busy_clear(rc);
    return state;
}

namespace {

// One checked value of an item in state 2 or 3; `empty` when its field holds nothing.
struct checked_value {
    int32_t number = 0;
    bool empty = false;
    std::string text;
};

// Parses every shown text into values without changing an object, and stops at the first bad one.
// One refused entry thus leaves all selected objects as they were. Pop-lists and check boxes need
// no check and are read when written.
bool check_items(run_context *rc, dlg_state *state, layout_dialog *d, checked_value values[ITEM_COUNT])
{
    const int32_t unit = layout_unit(rc);
    for (int32_t n = 0; n < ITEM_COUNT; ++n) {
        if (d->state[n] != 2 && d->state[n] != 3)
            continue;
        ui_view *view = find_item(state, n);
        if (!view)
            continue;
        checked_value &v = values[n];
        bool good = true;
        if (n == 8 || n == 14 || n == 12) {
            const std::string text = field_text(rc, view);
            v.empty = text.empty();
            uint16_t parsed = 0;
            // Typed numbers must lie in 1 to 32767, so 40000 is refused; the 65535 of an empty
            // item 12 does not pass through the parser.
            if (v.empty)
                v.number = n == 12 ? 65535 : 1;
            else if ((good = fe_parse_ushort_in_range(rc, text.c_str(), &parsed, 1, 32767) != 0))
                v.number = parsed;
        } else if (n == 10 || n == 11) {
            const std::string text = field_text(rc, view);
            v.empty = text.empty();
            // An empty measure is accepted and its number stays 0, but dlg_layout_accept does not
            // write it.
            if (!v.empty)
                good = fe_parse_measure_in_range(rc, text.c_str(), &v.number, measure_decimals(rc), 0,
                                                 unit_maximum(unit)) != 0;
        } else if (n == MASK_ITEM) {
            char *text = item_poplist_get_text(rc, view);
            v.text = text ? text : "";
            fe_free_string(rc, &text);
            v.empty = v.text.empty();
            const std::string type = label_text(rc, find_item(state, 201));
            // The mask is tried on an empty value of the field's type. It is refused only when the
            // parser returns 0 and has also left an error pending.
            if (!v.empty)
                good = fe_parse_value_with_mask(rc, "", type.c_str(), 0, v.text.c_str()) != 0 ||
                       !pending(rc);
        }
        if (!good) {
            show_pending(rc);
            if (d->tabs)
                uctcsi(toolkit(rc), d->tabs, 0);
            refuse_at(rc, state->content, view);
            return false;
        }
    }
    return true;
}

bool format_flag_moves(int32_t before, int32_t after, int32_t property)
{
    // Property 11 keeps the format flag of value 4 in its values 1 and 3, property 12 that of
    // value 1 in the same values: a move between {0, 2} and {1, 3} changes it.
    (void)property;
    // A move from 1 to 3 or from 0 to 2 gives false, a move from 0 to 3 gives true.
    return ((before == 1 || before == 3) != (after == 1 || after == 3));
}

}  // namespace

// Reached both as the state's accept handler and from item_handler for Apply. It returns 0 when an
// entry is refused or an error is pending at the end, otherwise 1. Values are written object by
// object with no way back, so after an error midway the earlier objects keep their new values.
int32_t dlg_layout_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    layout_dialog *d = data_of(state);
    if (!d)
        return 1;
    shell_busy_set(rc);
    checked_value values[ITEM_COUNT];
    if (!check_items(rc, state, d, values)) {
        shell_busy_clear(rc);
        return 0;
    }
    bool relayout = false;
    for (int32_t i = 0; i < d->count && !pending(rc); ++i) {
        const dlg_layout_selection &it = d->items[i];
        const uint32_t bits = items_of_type(it.type);
        const bool repeating = it.type == 12, field = it.type == 13;
        for (int32_t n = 0; n < ITEM_COUNT && !pending(rc); ++n) {
            // The same type test as on opening, so an object is not given a property its type
            // lacks. State 1 is left out too: fields of different source types keep their own
            // masks.
            if (!(bits & (1u << n)) || (d->state[n] != 2 && d->state[n] != 3))
                continue;
            ui_view *view = find_item(state, n);
            if (!view)
                continue;
            const item_row &row = kItems[n];
            const checked_value &v = values[n];
            switch (n) {
            case 0: case 1: case 2: case 3: case 9: {
                const int32_t index = item_poplist_get_index(rc, view);
                // No choice means that the objects differ and the user left it so; each keeps its
                // value.
                if (index < 0)
                    break;
                // An untouched item 2 is not written at all; picking the same index again does
                // write it, through property13_changed.
                if (n == 2 && !d->property13_changed && index == d->initial_index)
                    break;
                int32_t current = 0;
                // The old value is needed before the write to tell whether the layout must be
                // rebuilt.
                read_property(rc, it.definition, row.property, POP_INDEX, &current, nullptr);
                if (n <= 1) {
                    // Items 0 and 1 ask for a new layout only when the format flag moves, and only
                    // for these types; items 2, 3 and 9 ask for it on any change.
                    const bool flagged = it.type == 9 || it.type == 11 || it.type == 12 || it.type == 13 ||
                                         it.type == 17 || it.type == 18 || it.type == 20;
                    if (flagged && format_flag_moves(current, index, row.property))
                        relayout = true;
                } else if (index != current) {
                    relayout = true;
                }
                dlg_set_object_property(rc, it.definition, row.property, index);
                break;
            }
            case 8: case 14:
                // Empty in state 3 is a field cleared because the objects differ, so nothing is
                // written. Empty in state 2 means that the user deleted a common value, and the 1
                // from check_items is written. With 2 and 5 in two objects, an untouched field
                // keeps both, and typing 4 sets both to 4.
                if ((n == 8 && repeating) || (n == 14 && !repeating) || (v.empty && d->state[n] == 3))
                    break;
                dlg_set_object_property(rc, it.definition, 23, v.number);
                break;
            case 10: case 11:
                // An empty measure has no stored counterpart, so it is skipped in both states.
                if (repeating && !v.empty)
                    dlg_set_object_property(rc, it.definition, row.property, v.number);
                break;
            case 12:
                if (repeating && !(v.empty && d->state[n] == 3))
                    dlg_set_object_property(rc, it.definition, row.property, v.number);
                break;
            case 4: case 5: case 6: case 7: case 13: case 16: {
                if ((n == 13 && !repeating) || (n == 16 && !field))
                    break;
                // 2 is the mixed look set by clear_item; it is not a value to store.
                const int32_t checked = item_checkbox_get(rc, view);
                if (checked != 2)
                    dlg_set_object_property(rc, it.definition, row.property, checked ? 1 : 0);
                break;
            }
            case MASK_ITEM:
                // A common mask that the user emptied is written as an empty text, while one that
                // is empty because the fields differ is left alone.
                if (field && !(v.empty && d->state[n] == 3))
                    dlg_set_object_property(rc, it.definition, 401, reinterpret_cast<intptr_t>(v.text.c_str()));
                break;
            default:
                break;
            }
        }
        if (field && d->state[MASK_ITEM] >= 2 && !values[MASK_ITEM].empty) {
            // The mask joins the run's masks of its type, for the next field to offer.
            run_preferences *prefs = prefs_of_run(rc);
            if (prefs) {
                // The call works on a temporary pair of list pointers and can change them, so both
                // are stored back into the preferences.
                run_mask_lists lists{prefs->number_masks, prefs->date_masks};
                const std::string type = label_text(rc, find_item(state, 201));
                fe_add_format_mask(rc, &lists, values[MASK_ITEM].text.c_str(), type.c_str(), 0);
                prefs->number_masks = lists.number_masks;
                prefs->date_masks = lists.date_masks;
            }
        }
        if (field && !(d->display.options & 1) && d->display.graphics) {
            int32_t hidden = 0;
            // Property 402 is read back from the object and not taken from the check box, since a
            // mixed check box leaves each field with its own value.
            read_property(rc, it.definition, 402, CHECK, &hidden, nullptr);
            vgob_record r{};
            r.mask = 520;
            r.user_number = hidden == 0 ? -1 : 0;
            r.flag[1] = hidden == 0 ? -1 : 0;
            const vg_status status = vgobst(d->display.graphics, it.object, &r, VG_CLASS_BASE);
            // Statuses from 0xC0000000 up are errors. Making one pending ends the loop at the test
            // below, before the listeners hear of this object.
            if (status >= 0xC0000000u)
                err_set_pending(rc, 8, status);
        }
        if (pending(rc))
            break;
        // The kind is copied out and the lock given up before any listener runs, so listeners are
        // not called with this lock held.
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, it.definition));
        const int32_t kind = h ? h->kind : 0;
        if (h)
            defmem_unlock(rc, it.definition);
        if (d->display.document)
            shell_listeners_fire_arg(rc, d->display.document->listeners, kind, it.definition, 1);
        if (d->display.object_changed)
            d->display.object_changed(&d->display, it.object);
    }
    if (d->last_confirm == OK_ITEM)
        state->listeners = nullptr;
    // Fired once after all objects, however many of them asked for a new layout, and not at all
    // after an error.
    if (relayout && rc->ui_shell && !pending(rc))
        shell_listeners_fire_arg(rc, rc->ui_shell->listeners, 17, rc->current_module, 3);
    shell_busy_clear(rc);
    // Leaves before forget_window, so after a failure the window stays in the document's list.
    if (pending(rc)) {
        show_pending(rc);
        return 0;
    }
    // OK closes the dialog next.
    if (d->last_confirm != APPLY_ITEM)
        forget_window(state);
    return 1;
}

// Turns the selected drawing objects into the array that dlg_layout_properties takes over and
// frees, which is why nothing is freed here after the call.
void dlg_display_selection_properties(dlg_drawing_display *display, vg_object *object)
{
    run_context *rc = display->rc;
    std::vector<vg_object *> leaves;
    gob_collect_leaf_objects(object, leaves);
    if (leaves.empty())
        return;
    auto *items = static_cast<dlg_layout_selection *>(rmem_alloc(rc, sizeof(dlg_layout_selection) * leaves.size()));
    if (!items) {
        err_report_message(rc, K25_OUT_OF_MEMORY_200, nullptr);
        return;
    }
    // Without a definition_of callback the definition is null, and dlg_layout_properties skips
    // such an entry.
    for (size_t i = 0; i < leaves.size(); ++i)
        items[i] = {leaves[i], leaves[i]->cls,
                    display->definition_of ? display->definition_of(display, leaves[i]) : nullptr};
    dlg_layout_properties(display, items, int32_t(leaves.size()));
    if (pending(rc))
        show_pending(rc);
}

// The display is a local that the shell's callback fills for the window; it may go out of scope
// while the dialog is open because the dialog copied it. Without a shell, a callback or a drawing
// display in the window, nothing happens.
void sel_layout_property_dialog(run_context *rc, ui_window *window)
{
    shell_record *shell = rc->ui_shell;
    dlg_drawing_display display{};
    display.rc = rc;
    if (!shell || !shell->drawing_display || !shell->drawing_display(rc, window, &display))
        return;
    dlg_display_selection_properties(&display, display.root);
}
