// The designer's report properties dialog "ymbwgp" (command 300): the layout's unit, page size,
// panels, page maxima, orientation, title and reading direction, and the parameter form's size
// and page count. Sizes are shown and typed in the unit with four decimals and kept in
// ten-thousandths (UNITS_WID, UNITS_HGT), and as internal units in PRINT_WID and PRINT_HGT.
//
// Entry points: dlg_report_properties, dlg_report_properties_open.
#include <cstdio>
#include <string>

#include "definition.h"
#include "dialog_items.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "kolvane_controls.h"
#include "k25_messages.h"

namespace {

ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

void show_pending(run_context *rc)
{
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}

ui_view *item(dlg_state *state, int32_t n)
{
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(n));
    const ui_string text{name, -1, 0};
    return state->content ? uivwfn(toolkit(state->rc), state->content, &text) : nullptr;
}

template <class T> T *lock(run_context *rc, defhandle *h) { return static_cast<T *>(defmem_lock(rc, h)); }

uint32_t stored(run_context *rc, defobj_header *h, const char *column, uint32_t fallback = 0)
{
    uint32_t value = fallback;
    defobj_stored_int_get(rc, h, column, &value);
    return value;
}

// The unit of each pop-list entry (inch, centimetre, character, point).
constexpr int32_t kUnits[4] = {DEFUNIT_INCH, DEFUNIT_CM, DEFUNIT_CHAR, DEFUNIT_POINT};

int32_t unit_index(int32_t unit)
{
    for (int32_t i = 0; i < 4; ++i)
        if (kUnits[i] == unit)
            return i;
    return 0;
}

// The largest page side in a unit, whole units: 512 inches, the same length in the others.
int32_t largest_side(int32_t unit)
{
    const int32_t internal = defunit_to_internal(DEFUNIT_INCH, 512, 0);
    return defunit_from_internal(unit, internal, 0);
}

struct report_parts {
    defhandle *module = nullptr, *layout = nullptr, *form = nullptr;
};

report_parts parts_of(run_context *rc, shell_document_record *document)
{
    report_parts p;
    p.module = document ? document->module : nullptr;
    if (auto *m = p.module ? lock<defobj_module>(rc, p.module) : nullptr) {
        p.layout = m->layout;
        p.form = m->param_form;
        defmem_unlock(rc, p.module);
    }
    return p;
}

void set_unit_labels(dlg_state *state)
{
    run_context *rc = state->rc;
    ui_view *units = item(state, 0);
    char *text = units ? item_poplist_get_text(rc, units) : nullptr;
    for (int32_t n : {200, 201})
        if (ui_view *label = item(state, n))
            item_label_set(rc, label, text ? text : "");
    if (text)
        rmem_free(rc, text);
}

// A new unit names both size rows.
int32_t item_changed(int32_t event, dlg_state *state, int32_t number)
{
    if (event == UIEV_POPLIST_VALUE && number == 0)
        set_unit_labels(state);
    return 0;
}

// A whole number of an item within its bounds; 0 (630 said, the item focused) when not.
bool whole_number(dlg_state *state, int32_t n, int32_t low, int32_t high, int32_t *out)
{
    run_context *rc = state->rc;
    ui_view *view = item(state, n);
    char *text = view ? item_field_get_text(rc, view) : nullptr;
    int32_t value = 0;
    const bool ok = text && *text && fe_parse_decimal_value(rc, text, &value, 0) && value >= low && value <= high;
    if (text)
        rmem_free(rc, text);
    if (!ok) {
        err_report_630_with_two_numbers(rc, low, high);
        if (view)
            uiezFocusView(toolkit(rc), view);
        return false;
    }
    *out = value;
    return true;
}

// A size of four decimals from 1 to the unit's largest side.
bool size_item(dlg_state *state, int32_t n, int32_t unit, int32_t *out)
{
    run_context *rc = state->rc;
    ui_view *view = item(state, n);
    char *text = view ? item_field_get_text(rc, view) : nullptr;
    const bool empty = !text || !*text;
    const bool ok = !empty && fe_parse_measure_in_range(rc, text, out, 4, 10000, largest_side(unit) * 10000);
    if (text)
        rmem_free(rc, text);
    if (!ok) {
        if (empty)
            err_report_630_with_two_numbers(rc, 1, largest_side(unit));
        if (view)
            uiezFocusView(toolkit(rc), view);
    }
    return ok;
}

bool too_large(int64_t a, int64_t b)
{
    return a * b > 134217727;
}

int32_t accept(dlg_state *state)
{
    run_context *rc = state->rc;
    auto *document = static_cast<shell_document_record *>(state->data);
    if (!shell_check_windows_saved(rc))
        return 0;
    const report_parts p = parts_of(rc, document);
    if (!p.layout || !p.form)
        return 1;
    const int32_t index = item(state, 0) ? item_poplist_get_index(rc, item(state, 0)) : 0;
    const int32_t unit = kUnits[index >= 0 && index < 4 ? index : 0];
    int32_t width = 0, height = 0, across = 0, down = 0, body_across = 0, body_down = 0, headers = 0, trailers = 0;
    int32_t form_width = 0, form_height = 0, pages = 0;
    if (!size_item(state, 1, unit, &width) || !size_item(state, 2, unit, &height) ||
        !whole_number(state, 3, 1, 50, &across) || !whole_number(state, 4, 1, 50, &down) ||
        !whole_number(state, 5, 1, 999, &body_across) || !whole_number(state, 6, 1, 999, &body_down) ||
        !whole_number(state, 7, 1, 999, &headers) || !whole_number(state, 8, 1, 999, &trailers) ||
        !size_item(state, 10, unit, &form_width) || !size_item(state, 11, unit, &form_height) ||
        !whole_number(state, 12, 1, 999, &pages))
        return 0;
    const int32_t orientation = item(state, 9) ? item_poplist_get_index(rc, item(state, 9)) : 0;
    const int32_t direction = item(state, 14) ? item_poplist_get_index(rc, item(state, 14)) : 0;
    char *title = item(state, 13) ? item_field_get_text(rc, item(state, 13)) : nullptr;
    const std::string title_text = title ? title : "";
    if (title)
        rmem_free(rc, title);

    // The proposed records: copies of the layout and the form, checked before they are kept.
    defobj_layout layout = *lock<defobj_layout>(rc, p.layout);
    defmem_unlock(rc, p.layout);
    defobj_param_form form = *lock<defobj_param_form>(rc, p.form);
    defmem_unlock(rc, p.form);
    const int32_t page_wid = defunit_to_internal(unit, static_cast<uint32_t>(width), 4);
    const int32_t page_hgt = defunit_to_internal(unit, static_cast<uint32_t>(height), 4);
    const int32_t form_wid = defunit_to_internal(unit, static_cast<uint32_t>(form_width), 4);
    const int32_t form_hgt = defunit_to_internal(unit, static_cast<uint32_t>(form_height), 4);
    const struct {
        int64_t a, b;
        int32_t item;
    } products[7] = {{page_wid, across, 3},         {page_hgt, down, 4},          {layout.body_wid, body_across, 5},
                     {layout.body_hgt, body_down, 6}, {page_hgt, headers, 7}, {page_hgt, trailers, 8},
                     {form_hgt, pages, 12}};
    for (const auto &product : products)
        if (too_large(product.a, product.b)) {
            err_report_message(rc, K25_SIZE_OF_PAGE_LAYOUT_IS_TOO, nullptr);
            if (ui_view *view = item(state, product.item))
                uiezFocusView(toolkit(rc), view);
            return 0;
        }
    auto *live = lock<defobj_layout>(rc, p.layout);
    const bool page_changed = live->units != unit || stored(rc, &live->h, "UNITS_WID") != uint32_t(width) ||
                              stored(rc, &live->h, "UNITS_HGT") != uint32_t(height) || live->x_panels != across ||
                              live->y_panels != down || live->maxbody_acr != body_across ||
                              live->maxbody_dwn != body_down || live->maxheaders != headers ||
                              live->maxtrailers != trailers;
    defmem_unlock(rc, p.layout);
    auto *live_form = lock<defobj_param_form>(rc, p.form);
    const bool form_changed = stored(rc, &live_form->h, "UNITS_WID") != uint32_t(form_width) ||
                              stored(rc, &live_form->h, "UNITS_HGT") != uint32_t(form_height) ||
                              live_form->page_tot != pages;
    defmem_unlock(rc, p.form);
    if (page_changed) {
        layout.units = static_cast<uint8_t>(unit);
        layout_shift_body_origin(rc, &layout, page_wid, page_hgt, 0);
        layout_set_panel_counts(rc, &layout, across, down);
        layout.maxbody_acr = static_cast<uint16_t>(body_across);
        layout.maxbody_dwn = static_cast<uint16_t>(body_down);
        layout.maxheaders = static_cast<uint16_t>(headers);
        layout.maxtrailers = static_cast<uint16_t>(trailers);
        if (!layout_check_page_fit(rc, p.module, &layout)) {
            show_pending(rc);
            return 0;
        }
    }
    if (form_changed) {
        form.units = static_cast<uint8_t>(unit);
        form.form_wid = form_wid;
        form.form_hgt = form_hgt;
        form.page_tot = static_cast<uint16_t>(pages);
        if (!paramform_check_objects_fit(rc, p.module, &form)) {
            show_pending(rc);
            return 0;
        }
    }
    defobj_mark_modified(rc, p.module);
    auto *l = lock<defobj_layout>(rc, p.layout);
    if (page_changed)
        *l = layout;
    defobj_stored_int_set(rc, &l->h, "UNITS_WID", static_cast<uint32_t>(width));
    defobj_stored_int_set(rc, &l->h, "UNITS_HGT", static_cast<uint32_t>(height));
    if (page_changed) {
        defobj_stored_int_set(rc, &l->h, "PRINT_WID", static_cast<uint32_t>(page_wid));
        defobj_stored_int_set(rc, &l->h, "PRINT_HGT", static_cast<uint32_t>(page_hgt));
    }
    uint32_t orient = stored(rc, &l->h, "ORIENT");
    orient = orientation == 1 ? (orient | 8u) & ~4u : (orient | 4u) & ~8u;
    defobj_stored_int_set(rc, &l->h, "ORIENT", orient);
    defobj_stored_int_set(rc, &l->h, "BIDI_DIR", static_cast<uint32_t>(direction < 0 ? 0 : direction));
    const std::string before = l->title ? defmem_text(rc, l->title) : std::string();
    if (before != title_text) {
        if (l->title)
            defmem_free(rc, l->title);
        l->title = defmem_strdup(rc, title_text.c_str());
    }
    l->units = static_cast<uint8_t>(unit);
    l->h.state |= DEFS_CHANGED;
    defmem_unlock(rc, p.layout);
    auto *f = lock<defobj_param_form>(rc, p.form);
    if (form_changed)
        *f = form;
    f->units = static_cast<uint8_t>(unit);
    defobj_stored_int_set(rc, &f->h, "UNITS_WID", static_cast<uint32_t>(form_width));
    defobj_stored_int_set(rc, &f->h, "UNITS_HGT", static_cast<uint32_t>(form_height));
    f->h.state |= DEFS_CHANGED;
    defmem_unlock(rc, p.form);
    if (document->listeners)
        shell_listeners_fire(rc, document->listeners, 17, p.module);
    // An open layout editor shows the new page.
    dlg_drawing_display display{};
    display.rc = rc;
    if (rc->ui_shell && rc->ui_shell->drawing_display && rc->ui_shell->drawing_display(rc, nullptr, &display) &&
        display.document == document && display.object_changed)
        display.object_changed(&display, nullptr);
    show_pending(rc);
    return 1;
}

}  // namespace

dlg_state *dlg_report_properties_open(run_context *rc)
{
    shell_document_record *document = rc->ui_shell ? rc->ui_shell->current : nullptr;
    if (!document || !document->module)
        return nullptr;
    if (shell_raise_window(rc, 8))
        return nullptr;
    const report_parts p = parts_of(rc, document);
    if (!p.layout || !p.form)
        return nullptr;
    dlg_state *state = dlg_state_create(rc);
    if (!state)
        return nullptr;
    state->window = shell_load_resource_window(rc, "ymbwgp");
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    if (!state->content) {
        if (state->window)
            uiwnd(toolkit(rc), state->window);
        rmem_free(rc, state);
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, 2, 1);
        show_pending(rc);
        return nullptr;
    }
    auto *l = lock<defobj_layout>(rc, p.layout);
    const int32_t unit = l->units ? int32_t(l->units) : int32_t(DEFUNIT_INCH);
    // A page of no size shows a letter page (8.5 by 11), a form 7 by 8, in the unit's terms.
    uint32_t width = stored(rc, &l->h, "UNITS_WID"), height = stored(rc, &l->h, "UNITS_HGT");
    if (!width)
        width = 85000;
    if (!height)
        height = 110000;
    const uint32_t values[6] = {uint32_t(l->x_panels), uint32_t(l->y_panels), l->maxbody_acr, l->maxbody_dwn,
                                l->maxheaders, l->maxtrailers};
    const uint32_t orient = stored(rc, &l->h, "ORIENT");
    const uint32_t direction = stored(rc, &l->h, "BIDI_DIR");
    const std::string title = l->title ? defmem_text(rc, l->title) : std::string();
    defmem_unlock(rc, p.layout);
    auto *f = lock<defobj_param_form>(rc, p.form);
    uint32_t form_width = stored(rc, &f->h, "UNITS_WID"), form_height = stored(rc, &f->h, "UNITS_HGT");
    if (!form_width)
        form_width = 70000;
    if (!form_height)
        form_height = 80000;
    const uint32_t pages = f->page_tot ? f->page_tot : 1;
    defmem_unlock(rc, p.form);

    item_poplist_set_index(rc, item(state, 0), unit_index(unit));
    item_field_set_decimal(rc, item(state, 1), width, 4);
    item_field_set_decimal(rc, item(state, 2), height, 4);
    for (int32_t n = 3; n <= 8; ++n)
        item_field_set_int(rc, item(state, n), values[n - 3] ? values[n - 3] : 1);
    item_poplist_set_index(rc, item(state, 9), (orient & 4) ? 0 : 1);
    item_field_set_decimal(rc, item(state, 10), form_width, 4);
    item_field_set_decimal(rc, item(state, 11), form_height, 4);
    item_field_set_int(rc, item(state, 12), pages);
    item_field_set_text(rc, item(state, 13), title.c_str());
    item_poplist_set_index(rc, item(state, 14), direction <= 2 ? int32_t(direction) : 0);
    set_unit_labels(state);
    state->focus_item = 0;
    state->ok_item = 101;
    state->apply_item = 102;
    state->cancel_item = 100;
    state->accept_handler = accept;
    state->item_handler = item_changed;
    state->data = document;
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    dlg_track_item_changes(toolkit(rc), state->content, item(state, 101), item(state, 102), item(state, 100));
    uivwmt(toolkit(rc), state->content);
    if (shell_open_window(rc, state->window, 8, document, nullptr, 0, dlg_detach_item_listeners, state, nullptr,
                          nullptr) != 0) {
        show_pending(rc);
        return nullptr;
    }
    return state;
}

void dlg_report_properties(run_context *rc)
{
    dlg_report_properties_open(rc);
}
