// The property window of a layout object: the page of its layout class ("ymbwlm" to "ymbwly"),
// whose item i shows the i-th property of the page, filled from the object through
// layout_properties.cpp and, on OK or Apply, checked and written back there. A field's source
// list holds the built-in sources first, then the report's columns; a repeating frame's and
// a graphics document's group list the report's groups; a button's column list its file-like
// columns.
//
// Entry points: lh_dialog_layout_object, lh_object_dialog_event, lh_object_dialog_close,
// lh_object_dialog_closed,
// lh_object_dialog_free, lh_object_dialog_title, lh_refresh_source_list, lh_model_object_changed,
// lh_object_name_changed, lh_linked_file_chosen, lh_file_name_chosen, lh_button_file_chosen,
// lh_model_object_created, lh_model_object_deleted, lh_object_dialog_grid,
// lh_field_source_filter, lh_button_source_filter,
// lh_field_mask_type_update, lh_mask_list_fill, lh_button_source_update, lh_button_column_type_update,
// lh_spacing_unit_labels, lh_trigger_button, lh_trigger_deleted.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dmd_dialogs.h"

#include "definition.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "layout_editor.h"
#include "runctl.h"
#include "run_context.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

struct lh_page_dialog {
    lay_editor *editor = nullptr;         // none for a parameter-form field
    vg_object *object = nullptr;
    bool form_field = false;              // a parameter-form field, whose source is a parameter
    lh_object_dialog_data data;
    std::vector<int32_t> opened;          // each item's value as the page opened
    std::vector<uint32_t> candidates;     // the list item's entries: item ids, built-in codes
    int32_t list_item = -1;               // the item of property 300, 400, 702 or 805
    uint32_t selected_id = 0;             // what the list item chose: kept when it leaves the list
    shell_listener_registry *registry = nullptr;
    dmd_unit_ref *trigger = nullptr;      // the object's format trigger, for the editor of item 101
    defhandle *trigger_unit = nullptr;    // the trigger the page knows of (none: the object has none)
    dmd_comment_record *comment = nullptr;      // the comment in item 30
    dmd_property_pair_record *codes = nullptr;  // the printer codes in items 20 and 21
};

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// The object in the layout window; a parameter-form field's window has no rulers to tell.
dmd_comment_shown shown_object(const lh_page_dialog *d)
{
    if (!d->editor || !d->object)
        return {};
    return {&d->editor->display->graphics, d->object, d->editor->window};
}

ui_view *item(dlg_state *state, int32_t number)
{
    return dmd_item_named(toolkit(state->rc), state->content, std::to_string(number).c_str());
}

// The built-in sources of a field, before the columns.
constexpr int32_t kBuiltIn[][2] = {{3, 22171}, {10, 22172}, {11, 22173}, {12, 22174},
                                   {13, 22175}, {14, 22176}, {15, 22177}};

bool is_choice(int32_t p) { return (p >= 11 && p <= 14) || p == 22 || p == 301 || p == 502 || p == 804 || p == 806; }
bool is_check(int32_t p) { return (p >= 15 && p <= 18) || p == 305 || p == 402; }
bool is_radio(int32_t p) { return p >= 800 && p <= 802; }
bool is_list(int32_t p) { return p == 300 || p == 400 || p == 702 || p == 805; }

std::string field_text(run_context *rc, ui_view *view)
{
    char *text = view ? item_field_get_text(rc, view) : nullptr;
    std::string out = text ? text : "";
    fe_free_string(rc, &text);
    return out;
}

std::string name_of(run_context *rc, defhandle *object)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
    std::string s = h && h->name ? defmem_text(rc, h->name) : std::string();
    defmem_unlock(rc, object);
    return s;
}

defhandle *format_trigger_of(run_context *rc, defhandle *object)
{
    auto *h = object ? static_cast<defobj_header *>(defmem_lock(rc, object)) : nullptr;
    defhandle *unit = h ? h->format_trigger : nullptr;
    if (h)
        defmem_unlock(rc, object);
    return unit;
}

// Item 100 names the format trigger; two blanks when the object has none.
void show_trigger(run_context *rc, dlg_state *state, defhandle *unit)
{
    const std::string name = unit ? name_of(rc, unit) : std::string("  ");
    item_label_set(rc, item(state, 100), name.empty() ? "*" : name.c_str());
}

uint32_t item_id(run_context *rc, defhandle *object)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
    const uint32_t id = h ? h->item_id : 0;
    defmem_unlock(rc, object);
    return id;
}

bool file_like(const defobj_column *c) { return (c->flags & 0x140) != 0 || c->data_type == 4 || c->data_type == 5 || c->data_type == 6; }

uint32_t file_type(run_context *rc, defobj_column *c)
{
    uint32_t type = 0;
    defobj_stored_int_get(rc, &c->h, "FILE_TYPE", &type);
    return type;
}

int32_t field_filter(run_context *rc, defhandle *column, void *) { return lh_field_source_filter(rc, column) ? 1 : 0; }
int32_t button_filter(run_context *rc, defhandle *column, void *) { return lh_button_source_filter(rc, column) ? 1 : 0; }
// The parameters, system and user, that a parameter-form field may show.
int32_t parameter_filter(run_context *rc, defhandle *column, void *)
{
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, column));
    const bool parameter = c && (c->source == 2 || c->source == 3);
    defmem_unlock(rc, column);
    return parameter ? 1 : 0;
}

// The list item's entries for the page's list property, with the current one selected.
void fill_list(run_context *rc, dlg_state *state, lh_page_dialog *d, int32_t n)
{
    const int32_t p = d->data.items[static_cast<size_t>(n)].property;
    std::vector<std::string> names;
    d->candidates.clear();
    if (p == 400 && !d->form_field)
        for (const auto &[code, message] : kBuiltIn) {
            d->candidates.push_back(static_cast<uint32_t>(code));
            names.push_back(msg_text(rc, message));
        }
    ca_list *objects = fe_collect_list_items(rc, p == 300 || p == 702 ? DEFK_GROUP : DEFK_COLUMN,
                                             p == 400 ? (d->form_field ? parameter_filter : field_filter)
                                             : p == 805 ? button_filter
                                                        : nullptr,
                                             nullptr);
    for (int32_t i = 0; objects && i < calpnitems(rc->ca, objects); ++i) {
        auto *object = reinterpret_cast<defhandle *>(calpitem(rc->ca, objects, i));
        d->candidates.push_back(item_id(rc, object));
        names.push_back(name_of(rc, object));
    }
    if (objects)
        calpdestroy(rc->ca, objects);
    std::vector<const char *> pointers;
    for (const std::string &s : names)
        pointers.push_back(s.c_str());
    ui_view *view = item(state, n);
    item_poplist_set_list(rc, view, pointers.data(), static_cast<int32_t>(pointers.size()));
    const auto at = std::find(d->candidates.begin(), d->candidates.end(), d->selected_id);
    if (at != d->candidates.end())
        item_poplist_set_index(rc, view, static_cast<int32_t>(at - d->candidates.begin()));
    d->list_item = n;
}

// What the page has no item for on this kind of object goes: the sizing items of the shapes,
// the widow item of every boilerplate but text and linked file, and the OLE class name (item
// 207 with its caption 305) unless the object is an OLE object whose tenant names its type.
void prune(run_context *rc, dlg_state *state, lh_page_dialog *d)
{
    ut_context *tk = toolkit(rc);
    const int32_t cls = d->data.layout_class;
    // Boilerplate pages: the drawing classes and the OLE object (the linked file keeps both).
    if (cls < VG_CLASS_COUNT || cls == LAY_CLASS_OLE) {
        char type[51];
        if (lay_ole_type_name(d->editor, d->object, type, sizeof type) > 0) {
            item_text_set(rc, dmd_item_named(tk, state->content, "207"), type);
        } else {
            for (const char *name : {"207", "305"})
                if (ui_view *view = dmd_item_named(tk, state->content, name))
                    uivwd(tk, view);
        }
    }
    const bool shape = cls >= 3 && cls <= 8;
    const bool no_widows = (cls >= 3 && cls <= 8) || cls == 20;
    for (size_t n = 0; n < d->data.items.size(); ++n) {
        lh_property_item &it = d->data.items[n];
        if (!((shape && (it.property == 11 || it.property == 12)) || (no_widows && it.property == 23)))
            continue;
        it.property = -1;
        for (ui_view *view : {item(state, static_cast<int32_t>(n)),
                              dmd_item_named(tk, state->content, ("l" + std::to_string(n)).c_str())})
            if (view)
                uivwd(tk, view);
    }
}

void page_fill(run_context *rc, dlg_state *state)
{
    auto *d = static_cast<lh_page_dialog *>(state->data);
    for (size_t n = 0; n < d->data.items.size(); ++n) {
        const lh_property_item &it = d->data.items[n];
        ui_view *view = item(state, static_cast<int32_t>(n));
        const int32_t p = it.property;
        d->opened.push_back(it.value);
        if (!view)
            continue;
        if (is_list(p)) {
            d->selected_id = static_cast<uint32_t>(it.value);
            fill_list(rc, state, d, static_cast<int32_t>(n));
        }
        else if (p == 401)
            lh_mask_list_fill(rc, state, it.text.c_str());
        else if (is_choice(p))
            item_poplist_set_index(rc, view, it.value);
        else if (is_check(p))
            item_checkbox_set(rc, view, it.value ? 1 : 0);
        else if (is_radio(p))
            item_radio_set(rc, view, it.value ? 1 : 0);
        else
            item_field_set_text(rc, view, it.text.c_str());
        if (p == 806)
            item_label_set(rc, item(state, 206), msg_text(rc, it.value == 1 ? 22311 : 22310));
    }
    // An object printed on the module's setting shows a star beside its name.
    int32_t module_print_on = 0;
    dlg_get_object_property(rc, d->data.definition, 24, &module_print_on);
    item_label_set(rc, item(state, 200), module_print_on ? "*" : " ");
    show_trigger(rc, state, d->trigger_unit);
    for (size_t n = 0; n < d->data.items.size(); ++n)
        if (d->data.items[n].property == 400)
            lh_field_mask_type_update(rc, state, static_cast<uint32_t>(d->data.items[n].value));
    // The field's own mask stays shown, among those of its source's datatype.
    for (size_t n = 0; n < d->data.items.size(); ++n)
        if (d->data.items[n].property == 401)
            lh_mask_list_fill(rc, state, d->data.items[n].text.c_str());
    if (d->data.layout_class == 19) {
        lh_button_source_update(rc, state, &d->data);
        lh_button_column_type_update(rc, state);
    }
    if (d->data.layout_class == 12)
        lh_spacing_unit_labels(rc, state);
    // A graphics document's page passes columns to its chart through the grid.
    if (d->data.layout_class == 18)
        d->data.column_map = lh_column_map_open(rc, state, d->data.definition);
    prune(rc, state, d);
    // The settings every layout object has: its comment and the codes printed around it.
    d->comment = dmd_comment_page_create(rc, d->data.definition, shown_object(d), d->editor ? d->editor->view : nullptr,
                                         state->content);
    d->codes = dmd_property_pair_page_create(rc, d->data.definition, state->content);
}

// The items as the page's values, for the check and the apply.
void read_items(run_context *rc, dlg_state *state, lh_page_dialog *d)
{
    for (size_t n = 0; n < d->data.items.size(); ++n) {
        lh_property_item &it = d->data.items[n];
        ui_view *view = item(state, static_cast<int32_t>(n));
        const int32_t p = it.property;
        if (!view || p < 0)
            continue;
        if (is_list(p)) {
            // What the user chose, even when it has left the list since: the check refuses it.
            it.value = static_cast<int32_t>(d->selected_id);
        } else if (p == 401) {
            char *text = item_poplist_get_text(rc, view);
            it.text = text ? text : "";
            fe_free_string(rc, &text);
        } else if (is_choice(p)) {
            it.value = item_poplist_get_index(rc, view);
        } else if (is_check(p)) {
            it.value = item_checkbox_get(rc, view) == 1 ? 1 : 0;
        } else if (is_radio(p)) {
            it.value = item_radio_get(rc, view) ? 1 : 0;
        } else {
            it.text = field_text(rc, view);
        }
        if (p == 13)
            d->data.print_on_changed = it.value != d->opened[n];
    }
}

int32_t page_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    auto *d = static_cast<lh_page_dialog *>(state->data);
    read_items(rc, state, d);
    // The object's format trigger must answer with a boolean before anything is stored; when
    // it cannot be made to, its editor is open on it.
    if (d->trigger) {
        d->trigger->unit = format_trigger_of(rc, d->data.definition);
        if (!dmd_check_program_units(rc, d->trigger)) {
            if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
                err_report_pending(rc);
            rc->pending_flags = 0;
            return 0;
        }
    }
    if (!lh_object_dialog_apply(rc, &d->data)) {
        if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        rc->pending_flags = 0;
        if (ui_view *refused = d->data.focus_item >= 0 ? item(state, d->data.focus_item) : nullptr)
            uiezFocusView(toolkit(rc), refused);
        return 0;
    }
    if (!dmd_comment_page_apply(rc, state->content, d->comment) ||
        !dmd_property_pair_page_apply(rc, state->content, d->codes)) {
        if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        rc->pending_flags = 0;
        return 0;
    }
    for (size_t n = 0; n < d->data.items.size(); ++n)
        d->opened[n] = d->data.items[n].value;
    // A group the apply cleared leaves the list with nothing chosen.
    if (d->list_item >= 0 && d->data.items[size_t(d->list_item)].property == 702 &&
        d->data.items[size_t(d->list_item)].value == 0 && d->selected_id != 0) {
        d->selected_id = 0;
        fill_list(rc, state, d, d->list_item);
    }
    if (d->editor && d->editor->view)
        uivwad(toolkit(rc), d->editor->view, nullptr);
    return 1;
}


}  // namespace

bool lh_field_source_filter(run_context *rc, defhandle *column)
{
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, column));
    const bool offered = !(file_like(c) && (file_type(rc, c) == 11 || file_type(rc, c) == 12));
    defmem_unlock(rc, column);
    return offered;
}

bool lh_button_source_filter(run_context *rc, defhandle *column)
{
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, column));
    const uint32_t type = file_type(rc, c);
    const bool offered = file_like(c) && type != 1 && type != 2 && type != 3 && type != 13;
    defmem_unlock(rc, column);
    return offered;
}

void lh_field_mask_type_update(run_context *rc, dlg_state *state, uint32_t source)
{
    static const int32_t kTypeNames[] = {10401, 10402, 10404, 10403, 10405, 10406, 10407, 10411, 10410, 10412, 10413};
    int32_t message = 10323;
    if (source == 3)
        message = 10404;
    else if ((source >= 10 && source <= 15) || source == 96)
        message = 10402;
    else if ((source >= 93 && source <= 95) || (source >= 97 && source <= 99))
        message = 10401;
    else if (source >= 100 && rc->current_module)
        if (defhandle *column = defobj_find_by_id(rc, rc->current_module, source)) {
            auto *c = static_cast<defobj_column *>(defmem_lock(rc, column));
            if (c->h.state & (DEFS_DETACHED | DEFS_EXCLUDED))
                message = 10323;
            else if (file_like(c)) {
                const uint32_t type = file_type(rc, c);
                message = type == 1 ? 10401 : type == 13 ? 10415 : type == 2 || type == 3 ? 10416 : 10414;
            } else if (c->data_type <= 10)
                message = kTypeNames[c->data_type];
            defmem_unlock(rc, column);
        }
    char *before = item_label_get(rc, item(state, 201));
    const bool same_type = before && std::strcmp(before, msg_text(rc, message)) == 0;
    fe_free_string(rc, &before);
    item_label_set(rc, item(state, 201), msg_text(rc, message));
    // Another kind of source starts from no mask; the same kind keeps the mask shown.
    lh_mask_list_fill(rc, state, same_type ? nullptr : "");
    ut_context *tk = toolkit(rc);
    // Only numbers and dates have format masks to choose from; the page-numbering settings
    // belong to the page-number sources.
    item_set_enabled(tk, item(state, 4), message == 10402 || message == 10404);
    item_set_enabled(tk, item(state, 107), source >= 10 && source <= 15);
}

void lh_mask_list_fill(run_context *rc, dlg_state *state, const char *text)
{
    ui_view *list = item(state, 4);
    if (!list)
        return;
    char *current = item_poplist_get_text(rc, list);
    const std::string keep = text ? text : current ? current : "";
    fe_free_string(rc, &current);
    char *type = item_label_get(rc, item(state, 201));
    const std::string type_text = type ? type : "";
    fe_free_string(rc, &type);
    // The masks of the datatype the source has: the report's own number or date masks, the
    // empty mask first and the one shown among them.
    std::vector<std::string> masks{""};
    const bool number = type_text == msg_text(rc, K25_NUMBER_10402), date = type_text == msg_text(rc, K25_DATE_10404);
    if (number || date) {
        run_mask_lists lists{};
        fe_collect_format_masks(rc, &lists);
        ca_list *chosen = number ? lists.number_masks : lists.date_masks;
        for (int32_t i = 0; chosen && i < calpnitems(rc->ca, chosen); ++i)
            masks.emplace_back(reinterpret_cast<const char *>(calpitem(rc->ca, chosen, i)));
        fe_free_mask_lists(rc, &lists);
        rc->pending_flags = 0;
    }
    if (std::find(masks.begin(), masks.end(), keep) == masks.end())
        masks.push_back(keep);
    std::vector<const char *> pointers;
    for (const std::string &m : masks)
        pointers.push_back(m.c_str());
    item_poplist_set_list(rc, list, pointers.data(), static_cast<int32_t>(pointers.size()));
    item_poplist_set_index(rc, list, static_cast<int32_t>(std::find(masks.begin(), masks.end(), keep) - masks.begin()));
}

void lh_button_source_update(run_context *rc, dlg_state *state, lh_object_dialog_data *data)
{
    int32_t source = 0;
    for (const lh_property_item &it : data->items)
        if (is_radio(it.property) && it.value)
            source = it.property;
    for (size_t n = 0; n < data->items.size(); ++n)
        if (is_radio(data->items[n].property) && data->items[n].property != source)
            item_radio_set(rc, item(state, static_cast<int32_t>(n)), 0);
    ut_context *tk = toolkit(rc);
    item_set_enabled(tk, item(state, 4), source == 800);
    for (int32_t n : {5, 6, 111})
        item_set_enabled(tk, item(state, n), source == 801);
    item_set_enabled(tk, item(state, 112), source == 802);
}

void lh_button_column_type_update(run_context *rc, dlg_state *state)
{
    auto *d = static_cast<lh_page_dialog *>(state->data);
    int32_t message = 10323;
    const int32_t chosen = d->list_item >= 0 ? item_poplist_get_index(rc, item(state, d->list_item)) : -1;
    defhandle *column = chosen >= 0 && chosen < static_cast<int32_t>(d->candidates.size()) && rc->current_module
                            ? defobj_find_by_id(rc, rc->current_module, d->candidates[static_cast<size_t>(chosen)])
                            : nullptr;
    if (column) {
        auto *c = static_cast<defobj_column *>(defmem_lock(rc, column));
        const uint32_t type = file_type(rc, c);
        message = type == 11 ? 22071 : type == 12 ? 22072 : 22070;
        defmem_unlock(rc, column);
    }
    item_label_set(rc, item(state, 205), msg_text(rc, message));
}

void lh_spacing_unit_labels(run_context *rc, dlg_state *state)
{
    auto *d = static_cast<lh_page_dialog *>(state->data);
    const int32_t units = d->data.units;
    const std::string name = units >= 1 && units <= 4 ? msg_text(rc, 20245 + units) : std::string();
    item_label_set(rc, item(state, 203), name.c_str());
    item_label_set(rc, item(state, 204), name.c_str());
}

namespace {

void button_action_editor(run_context *rc, lh_page_dialog *d)
{
    defhandle *object = d->data.definition;
    auto *b = object ? static_cast<defobj_button *>(defmem_lock(rc, object)) : nullptr;
    if (!b)
        return;
    defhandle *unit = b->h.kind == DEFK_BUTTON ? b->action : nullptr;
    const bool button = b->h.kind == DEFK_BUTTON;
    defmem_unlock(rc, object);
    if (button)
        dlg_program_unit_list(rc, &unit, DEFPU_BUTTON_ACTION, object);
}

}  // namespace

void lh_trigger_button(run_context *rc, dlg_state *state)
{
    auto *d = state ? static_cast<lh_page_dialog *>(state->data) : nullptr;
    if (!d || !d->trigger)
        return;
    // The object's trigger as it is now: the editor may have made or dropped one since.
    d->trigger->unit = format_trigger_of(rc, d->data.definition);
    dmd_open_unit_editor(rc, d->trigger);
    d->trigger_unit = format_trigger_of(rc, d->data.definition);
    d->trigger->unit = d->trigger_unit;
    show_trigger(rc, state, d->trigger_unit);
}

void lh_trigger_deleted(run_context *rc, void *state, int32_t, void *object)
{
    auto *s = static_cast<dlg_state *>(state);
    auto *d = s ? static_cast<lh_page_dialog *>(s->data) : nullptr;
    if (!d || !object || object != d->trigger_unit)
        return;
    // Told of a change to the trigger: only its going matters here.
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, static_cast<defhandle *>(object)));
    const bool gone = !h || (h->state & (DEFS_DETACHED | DEFS_EXCLUDED)) ||
                      format_trigger_of(rc, d->data.definition) != object;
    if (h)
        defmem_unlock(rc, static_cast<defhandle *>(object));
    if (!gone)
        return;
    if (d->trigger)
        d->trigger->unit = nullptr;
    d->trigger_unit = nullptr;
    show_trigger(rc, s, nullptr);
}

int lh_object_dialog_event(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dlg_state *>(data);
    auto *d = state && state->data ? static_cast<lh_page_dialog *>(state->data) : nullptr;
    if (d) {
        run_context *rc = state->rc;
        auto *source = reinterpret_cast<ui_view *>(event->word[1]);
        if (lh_column_map_event(event, state, source))
            return 1;
        // The format trigger and a button's action are edited in the program-unit editor.
        if (event->word[0] == UIEV_BUTTON_PRESSED && source && source == item(state, 101)) {
            lh_trigger_button(rc, state);
            return 1;
        }
        if (event->word[0] == UIEV_BUTTON_PRESSED && source && source == item(state, 112)) {
            button_action_editor(rc, d);
            return 1;
        }
        // The comment and the printer codes have windows of their own.
        if (event->word[0] == UIEV_BUTTON_PRESSED && source && source == item(state, 106)) {
            dmd_open_comment_dialog(rc, d->data.definition, shown_object(d), d->editor ? d->editor->view : nullptr);
            return 1;
        }
        if (event->word[0] == UIEV_BUTTON_PRESSED && source && source == item(state, 102)) {
            dmd_open_property_pair_dialog(rc, d->data.definition);
            return 1;
        }
        if (event->word[0] == UIEV_BUTTON_PRESSED && source && source == item(state, 107)) {
            lh_frame_settings_window(rc, d->data.definition);
            return 1;
        }
        // The browse buttons ask for a file of the kinds the page's type entry names.
        if (event->word[0] == UIEV_BUTTON_PRESSED && source) {
            struct browse {
                int32_t button, target, chooser;
                std::vector<uint32_t> kinds;
                dlg_accept_fn chosen;
            };
            static const browse buttons[] = {{109, 1, 3, {128, 512, 4096, 8192}, lh_linked_file_chosen},
                                             {110, 1, -1, {64}, lh_file_name_chosen},
                                             {111, 5, 6, {512, 1024, 2048}, lh_button_file_chosen}};
            for (const browse &b : buttons) {
                if (source != item(state, b.button))
                    continue;
                const int32_t entry = b.chooser < 0 ? 0 : item_poplist_get_index(rc, item(state, b.chooser));
                const uint32_t kinds = entry >= 0 && size_t(entry) < b.kinds.size() ? b.kinds[size_t(entry)] : 0;
                const std::string initial = field_text(rc, item(state, b.target));
                auto *dialog = static_cast<ui_file_dialog *>(rc->ui_shell ? rc->ui_shell->file_dialog : nullptr);
                dlg_file_dialog(rc, dialog, 10310, kinds, b.chosen, state, initial.c_str());
                if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
                    err_report_pending(rc);
                rc->pending_flags = 0;
                return 1;
            }
        }
        for (size_t n = 0; n < d->data.items.size(); ++n) {
            if (source != item(state, static_cast<int32_t>(n)))
                continue;
            lh_property_item &it = d->data.items[n];
            // A button plays one thing: the radio button pressed is its action.
            if (event->word[0] == UIEV_RADIO_CHECKED && is_radio(it.property)) {
                for (lh_property_item &other : d->data.items)
                    if (is_radio(other.property))
                        other.value = &other == &it;
                lh_button_source_update(rc, state, &d->data);
            } else if (event->word[0] == UIEV_POPLIST_VALUE && is_list(it.property)) {
                const int32_t chosen = item_poplist_get_index(rc, source);
                if (chosen >= 0 && chosen < static_cast<int32_t>(d->candidates.size()))
                    d->selected_id = d->candidates[static_cast<size_t>(chosen)];
                if (it.property == 400)
                    lh_field_mask_type_update(rc, state, d->selected_id);
                if (it.property == 805)
                    lh_button_column_type_update(rc, state);
            } else if (event->word[0] == UIEV_POPLIST_VALUE && it.property == 806) {
                item_label_set(rc, item(state, 206), msg_text(rc, item_poplist_get_index(rc, source) == 1 ? 22311 : 22310));
            }
        }
    }
    return dlg_item_callback(tk, event, data);
}

void lh_refresh_source_list(run_context *rc, dlg_state *state, int32_t kind, defhandle *)
{
    auto *d = state ? static_cast<lh_page_dialog *>(state->data) : nullptr;
    if (!d || d->list_item < 0)
        return;
    const int32_t p = d->data.items[static_cast<size_t>(d->list_item)].property;
    const bool groups = p == 300 || p == 702, columns = p == 400 || p == 805;
    if ((kind == DEFK_GROUP && groups) || (kind == DEFK_COLUMN && columns)) {
        fill_list(rc, state, d, d->list_item);
        if (p == 400)
            lh_field_mask_type_update(rc, state, d->selected_id);
        if (p == 805)
            lh_button_column_type_update(rc, state);
    }
}

namespace {

// The chosen file's name into the page's item; 0 with the pending error told when it fails.
int32_t file_into(run_context *rc, const dlg_chosen_name *chosen, void *data, int32_t number)
{
    auto *state = static_cast<dlg_state *>(data);
    ui_view *target = state ? item(state, number) : nullptr;
    if (!target || !chosen || !chosen->name || (rc->pending_flags & ERR_PENDING_SET)) {
        if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        return 0;
    }
    item_field_set_text(rc, target, chosen->name);
    return 1;
}

}  // namespace

int32_t lh_linked_file_chosen(run_context *rc, const dlg_chosen_name *chosen, int32_t, void *data)
{
    return file_into(rc, chosen, data, 1);
}

int32_t lh_file_name_chosen(run_context *rc, const dlg_chosen_name *chosen, int32_t, void *data)
{
    return file_into(rc, chosen, data, 1);
}

int32_t lh_button_file_chosen(run_context *rc, const dlg_chosen_name *chosen, int32_t, void *data)
{
    return file_into(rc, chosen, data, 5);
}

lh_column_map_editor *lh_object_dialog_grid(dlg_state *state)
{
    auto *d = state ? static_cast<lh_page_dialog *>(state->data) : nullptr;
    return d ? d->data.column_map : nullptr;
}

// A column made, changed or gone while a graphics document's page is open is a row of its grid
// made, moved to its place by name, or hidden.
void lh_model_object_created(run_context *rc, void *state, int32_t kind, void *object)
{
    auto *s = static_cast<dlg_state *>(state);
    if (kind == DEFK_COLUMN)
        lh_column_map_column_changed(rc, lh_object_dialog_grid(s), static_cast<defhandle *>(object), 0);
    lh_refresh_source_list(rc, s, kind, static_cast<defhandle *>(object));
}

void lh_model_object_deleted(run_context *rc, void *state, int32_t kind, void *object)
{
    auto *s = static_cast<dlg_state *>(state);
    if (kind == DEFK_COLUMN)
        lh_column_map_column_changed(rc, lh_object_dialog_grid(s), static_cast<defhandle *>(object), 2);
    lh_refresh_source_list(rc, s, kind, static_cast<defhandle *>(object));
}

void lh_model_object_changed(run_context *rc, void *state, int32_t kind, void *object)
{
    auto *s = static_cast<dlg_state *>(state);
    auto *d = static_cast<lh_page_dialog *>(s->data);
    if (!d)
        return;
    // The report's listeners tell of every change alike: an object detached or deleted has
    // gone, one the grid does not hold yet is new.
    if (kind == DEFK_COLUMN && object && d->data.column_map) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, static_cast<defhandle *>(object)));
        const bool gone = h && (h->state & (DEFS_DETACHED | DEFS_EXCLUDED));
        defmem_unlock(rc, static_cast<defhandle *>(object));
        const auto &rows = d->data.column_map->rows;
        const bool known = std::any_of(rows.begin(), rows.end(), [&](const lh_column_map_row &r) { return r.column == object; });
        if (gone)
            return lh_model_object_deleted(rc, state, kind, object);
        if (!known)
            return lh_model_object_created(rc, state, kind, object);
        lh_column_map_column_changed(rc, d->data.column_map, static_cast<defhandle *>(object), 1);
    }
    // The layout's units label the spacing fields of a repeating frame.
    if (kind == DEFK_LAYOUT && d->data.layout_class == 12)
        lh_spacing_unit_labels(rc, s);
    lh_refresh_source_list(rc, s, kind, static_cast<defhandle *>(object));
}

void lh_object_name_changed(run_context *rc, void *state, int32_t, void *object, uint32_t mask)
{
    auto *s = static_cast<dlg_state *>(state);
    auto *d = static_cast<lh_page_dialog *>(s->data);
    if (!d || mask != 1317 || object != d->data.definition)
        return;
    item_field_set_text(rc, item(s, 0), name_of(rc, d->data.definition).c_str());
}

void lh_object_dialog_close(dlg_state *state)
{
    auto *d = static_cast<lh_page_dialog *>(state->data);
    if (d && d->registry) {
        run_context *rc = state->rc;
        shell_listeners_remove(rc, rc->ui_shell ? rc->ui_shell->listeners : nullptr, d->registry);
        d->registry = nullptr;
    }
    lh_object_dialog_free(state);
}

void lh_object_dialog_closed(dlg_state *state)
{
    if (state)
        lh_object_dialog_close(state);
}

void lh_object_dialog_free(dlg_state *state)
{
    if (auto *d = static_cast<lh_page_dialog *>(state->data); d && d->data.column_map) {
        lh_column_map_close(state->rc, d->data.column_map);
        lh_column_map_free(d->data.column_map);
        d->data.column_map = nullptr;
    }
    if (auto *d = static_cast<lh_page_dialog *>(state->data)) {
        dmd_free_unit_ref(d->trigger);
        dmd_comment_record_free(d->comment);
        dmd_property_pair_page_free(state->rc, d->codes);
    }
    delete static_cast<lh_page_dialog *>(state->data);
    state->data = nullptr;
}

char *lh_object_dialog_title(run_context *rc, dlg_state *state)
{
    return item_field_get_text(rc, item(state, 0));
}

namespace {

// The page of a layout class for an object's definition, as the object window of it.
dlg_state *open_page(run_context *rc, lay_editor *editor, vg_object *object, defhandle *definition, int32_t cls,
                     bool form_field)
{
    if (ui_window *open = shell_find_window(rc, 4, definition)) {
        uiwnra(toolkit(rc), open);
        return nullptr;
    }
    auto *d = new (std::nothrow) lh_page_dialog;
    if (!d)
        return nullptr;
    d->editor = editor;
    d->object = object;
    d->form_field = form_field;
    // The format trigger the page's item 101 edits.
    d->trigger = dmd_alloc_unit_ref(rc);
    if (d->trigger) {
        d->trigger->owner = definition;
        d->trigger->kind = DEFPU_FORMAT_TRIGGER;
        d->trigger->unit = d->trigger_unit = format_trigger_of(rc, definition);
    }
    dlg_state *state = nullptr;
    if (lh_object_dialog_open(rc, definition, cls, &d->data))
        state = dmd_object_window_open(rc, d->data.resource, definition, d, page_accept, lh_object_dialog_closed, page_fill,
                                       lh_object_dialog_event, d->data.title);
    else {
        dmd_free_unit_ref(d->trigger);
        delete d;
    }
    // The page keeps its lists and its name in step with the report while it is open.
    if (shell_listener_list *listeners = state && rc->ui_shell ? rc->ui_shell->listeners : nullptr) {
        d->registry = shell_listener_registry_create(rc);
        for (int32_t kind : {DEFK_GROUP, DEFK_COLUMN, DEFK_LAYOUT})
            if (d->registry)
                shell_listeners_add_c(rc, listeners, d->registry, lh_model_object_changed, state, kind);
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, definition));
        const int32_t kind = h ? h->kind : 0;
        defmem_unlock(rc, definition);
        if (d->registry)
            shell_listeners_add(rc, listeners, d->registry, lh_object_name_changed, state, kind, 1317);
        if (d->registry)
            shell_listeners_add_c(rc, listeners, d->registry, lh_trigger_deleted, state, DEFK_PROGRAM_UNIT);
    }
    // A page that cannot open is told once and leaves no error behind.
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    return state;
}

}  // namespace

dlg_state *lh_dialog_layout_object(lay_editor *editor, vg_object *object)
{
    if (!editor || !object)
        return nullptr;
    run_context *rc = editor->rc;
    defhandle *definition = lay_definition_of(editor, object);
    const int32_t cls = object->cls;
    // Layout groups, the page outline, anchors and matrices have dialogs of their own.
    if (!definition || !toolkit(rc) || cls == 2 || cls == 14 || cls == 15 || cls == 16)
        return nullptr;
    return open_page(rc, editor, object, definition, cls, false);
}

dlg_state *lh_dialog_form_field(run_context *rc, defhandle *field)
{
    if (!field || !toolkit(rc))
        return nullptr;
    return open_page(rc, nullptr, nullptr, field, 13, true);
}
