// The record-group list window: the rows of a record group's selection shown for reading,
// closed by the keys of its binding group, and the key list of a binding group shown in it.
// Entry points: itlm_create_list, itlm_run_list, itlm_hide_list, itlm_free_list,
// ittb_key_list_window.
#include "it.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "icrg.h"
#include "ifgc.h"
#include "kolvane.h"
#include "win.h"

// Keeps one list window alive from itlm_create_list, through itlm_run_list, to itlm_free_list. The
// record itself is handed to the window, the views and the list's cell callbacks as their data
// pointer, so it must stay at one address and outlive them or be unhooked first. group and columns
// are borrowed pointers that must stay valid as long as the list does. closed ends the run loop,
// and events counts the keys heard so a headless run can tell when input has dried up.
struct itlm_list {
    hicgc context;
    icrg_group *group;
    int32_t owner, start, binding_group, flags, titles;
    ui_window *window = nullptr;
    ui_view *content = nullptr;
    ui_view *list_view = nullptr;
    ui_view *ok = nullptr;
    const itbt_list_column *columns;
    int32_t column_count;
    int32_t rows = 0;
    itlm_close_callback close;
    void *data;
    int32_t events = 0;
    bool closed = false;
};

namespace {

// Setting closed ends the loop in itlm_run_list, but that test is reached only after the toolkit's
// run returns, which is why the run is asked to stop as well. The window and record both survive
// for itlm_free_list.
void hide(itlm_list *l)
{
    l->closed = true;
    if (l->context->modal_window == l->window) l->context->modal_window = nullptr;
    if (l->window) uiwnhi(l->context->application, l->window);
    if (l->context->application) uiwsqu(l->context->application);
}

// The list view's rows are the selection's rows, its columns the group's columns by number.
char *itlm_rg_cell_text(hicgc c, void *data, int32_t index, int32_t column, int32_t *)
{
    auto *l = static_cast<itlm_list *>(data);
    int32_t row = 0;
    // index counts within the selection and is turned into a row of the group. column counts from
    // 1, and its range is tested before it indexes the array: with the key list's two columns,
    // column 2 reads columns[1], whose group column is 2, while 0 or 3 gives null.
    if (column < 1 || column > l->column_count || icrgl_selected_row(c, l->group, index, &row) != 0) return nullptr;
    // Starts out empty, so a fetch that writes nothing still yields a terminated string. The text
    // handed back is a separate allocation because this buffer ends with the call.
    char cell[256] = "";
    icrg_get_cell(c, l->group, l->columns[column - 1].column, row, cell, sizeof cell);
    const size_t n = std::strlen(cell);
    auto *out = static_cast<char *>(icgc_alloc(c, n + 1));
    if (out) std::memcpy(out, cell, n + 1);
    return out;
}
int32_t itlm_rg_row_count(hicgc c, void *data) { return icrgl_count(c, static_cast<itlm_list *>(data)->group); }
int32_t itlm_rg_row_selectable(hicgc c, void *data, int32_t index)
{
    int32_t row = 0;
    return icrgl_selected_row(c, static_cast<itlm_list *>(data)->group, index, &row) == 0 ? 1 : 0;
}

// Hides first, so the callback finds the list already closed. Only this path reports to the
// callback; the OK button and the window's own close go straight to hide.
void accept_close(itlm_list *l)
{
    hide(l);
    if (l->close) l->close(l, l->data, 1);
}

int list_proc(ut_context *, ui_event *event, void *data)
{
    auto *l = static_cast<itlm_list *>(data);
    switch (uint32_t(event->word[0])) {
    case ITLM_ACCEPT:
        // The list's accept key closes the window as the window's own accept keys do.
        accept_close(l);
        event->word[7] = 1;
        return 1;
    case UIEV_BUTTON_PRESSED:
        if (reinterpret_cast<ui_view *>(event->word[1]) != l->ok) return 0;
        hide(l);
        return 1;
    case UIEV_KEY: {
        // Counted before the key is looked up, so an unbound key also earns a headless run another
        // pass.
        ++l->events;
        const ut_key key = ittb_event_key(event->word);
        int32_t function = 0;
        const int32_t match = ittb_keymap_lookup(l->context, l->binding_group, &key, &function);
        // The first part of a longer key sequence is taken here, though nothing is carried out
        // until the rest arrives.
        if (match == ITTB_KEY_PREFIX) return 1;
        if (match != ITTB_KEY_BOUND) return 0;
        // A range test, so it depends on the numeric order of the function constants: whatever is
        // numbered between these two also closes the list. Bound functions outside it, other than
        // the key list, are taken without effect.
        if (function >= ITTB_FN_ACCEPT && function <= ITTB_FN_EXIT) {
            accept_close(l);
        } else if (function == ITTB_FN_KEY_LIST) {
            // Opens a second list on the same binding group and returns only after that one has
            // been run and freed.
            ittb_key_list_window(l->context, l->binding_group, 1, nullptr, nullptr, l->flags);
        }
        event->word[7] = 1;
        return 1;
    }
    default:
        return 0;
    }
}

int window_proc(ut_context *, ui_event *event, void *data)
{
    auto *l = static_cast<itlm_list *>(data);
    if (uint32_t(event->word[0]) == UIEV_WIN_DESTROY) {
        // Destroyed under the owner: its free then has no window to take away.
        if (l->context->modal_window == l->window) l->context->modal_window = nullptr;
        // Cleared after the modal_window comparison above, which needs the old value. The null
        // then makes itlm_free_list skip the toolkit calls and just delete the record.
        l->window = nullptr;
        l->list_view = l->ok = l->content = nullptr;
        l->closed = true;
        return 0;
    }
    if (uint32_t(event->word[0]) == UIEV_WIN_CLOSED) {
        hide(l);
        return 1;
    }
    if (uint32_t(event->word[0]) == UIEV_BUTTON_PRESSED) return list_proc(nullptr, event, data);
    if (uint32_t(event->word[0]) == UIEV_WIN_KEY) {
        // A key the list does not take, as the window hears it (its values from word 2 on).
        ui_event key{};
        // The window's event carries the key in words 2 to 4, while list_proc expects it in words
        // 3 to 5, so each value moves up one.
        key.word[0] = UIEV_KEY;
        key.word[3] = event->word[2], key.word[4] = event->word[3], key.word[5] = event->word[4];
        return list_proc(nullptr, &key, data);
    }
    return 0;
}

}  // namespace

// Returns 7 with *out null when the record or window can't be made, which includes a context
// without a toolkit. A failed key map load returns 1 with *out already set, so the caller must
// free the list whenever *out is not null, whatever the status.
int32_t itlm_create_list(hicgc c, const itlm_list_request *r, itlm_list **out)
{
    *out = nullptr;
    auto *l = new (std::nothrow) itlm_list{};
    if (!l) return 7;
    l->context = c;
    l->group = r->group;
    l->owner = r->owner;
    l->start = r->start;
    l->binding_group = r->binding_group;
    l->flags = r->flags;
    l->titles = r->titles;
    l->columns = r->columns;
    l->column_count = r->column_count;
    l->close = r->close;
    l->data = r->data;
    l->rows = icrgl_count(c, r->group);
    ut_context *tk = c->application;
    if (tk) {
        ui_window_attrs w{};
        // A position of 0,0 counts as none given: the mask bit is left out and the request's
        // position isn't applied.
        w.mask = UIWA_SIZE | (r->title ? uint32_t(UIWA_TITLE) : 0u) | (r->x || r->y ? uint32_t(UIWA_POSITION) : 0u);
        w.x = r->x, w.y = r->y, w.width = r->width, w.height = r->height;
        if (r->title) w.title = ui_string{const_cast<char *>(r->title), -1, 0};
        l->window = uiwnc(tk, &w);
    }
    if (!l->window) {
        delete l;
        return 7;
    }
    uiwnzSetCallback(l->window, window_proc, l);
    // The list view one row in from the sides, three rows down; the OK button under it.
    const int16_t rh = c->cell_height > 0 ? c->cell_height : 16, cw = c->cell_width > 0 ? c->cell_width : 8;
    const bool bitmapped = !(c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK);
    itlm_list_attrs la{};
    la.mask = ITLM_CELL_TEXT | ITLM_ROW_COUNT | ITLM_ROW_SELECTABLE | ITLM_COLUMNS | ITLM_CLIENT_DATA |
              ITLM_COLUMN_COUNT | ITLM_VERTICAL_BAR | ITLM_HORIZONTAL_BAR | ITLM_TITLES | ITLM_DISPLAY | ITLM_KEY_GROUP;
    la.context = c;
    la.cell_text = itlm_rg_cell_text;
    la.row_count = itlm_rg_row_count;
    la.row_selectable = itlm_rg_row_selectable;
    la.columns = r->columns;
    la.column_count = r->column_count;
    la.client_data = l;
    la.vertical_bar = la.horizontal_bar = 1;
    la.titles = r->titles ? 1 : 0;
    la.display = 0x0001;
    la.key_group = r->binding_group;
    ui_view_attrs v{};
    v.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE;
    v.callback = list_proc;
    v.user_data = l;
    v.x = rh;
    v.y = int16_t(3 * rh);
    v.width = int16_t(r->width - 2 * rh);
    // For a 400 by 240 window with 16-unit rows, the view starts at 48 and is 240 - 64 - 32 = 144
    // high, ending at 192. The button then runs from 216 to 240. Without a button the view gets
    // the 32 back.
    v.height = int16_t(r->height - 4 * rh - (bitmapped ? 2 * rh : 0));
    ui_view *content = uiwnzContentView(l->window);
    if (c->list_class) l->list_view = uivwc(tk, static_cast<ui_view_class *>(c->list_class), content, &v, &la);
    if (bitmapped) {
        char label[64] = "";
        icgc_message_text(c, 100, label, sizeof label, nullptr);
        // The button fits its label plus four cells, capped at a little under a third of the inner
        // width: (400 - 32) / 3 - 5 = 117 for a 400-wide window.
        const int16_t w = int16_t(std::min<int32_t>(uitxma(tk, label, -1, static_cast<ui_font *>(c->fonts[0]), 0, 0) + 4 * cw,
                                                    (r->width - 2 * rh) / 3 - 5));
        ui_view_attrs b{};
        b.mask = UIVA_CALLBACK | UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
        b.callback = list_proc;
        b.user_data = l;
        b.x = int16_t(r->width - cw - w);
        b.y = int16_t(r->height - rh - rh / 2);
        b.width = w, b.height = int16_t(rh + rh / 2);
        b.mask2 = UIVA2_MAPPED;
        b.mapped = 1;
        ui_pushb_attrs pb{};
        pb.mask = UIPBA_LABEL;
        pb.label = ui_string{label, -1, 0};
        l->ok = uipbc(tk, content, &b, &pb);
    }
    uiwnsh(tk, l->window);
    if (itlm_list_view *lv = itlm_list_of(l->list_view)) {
        itlm_list_reset(c, lv, nullptr, 0);
        itlm_list_focus(c, lv);
    }
    *out = l;
    if (ittb_load_keymap(c, r->binding_group) != 0) return 1;
    return 0;
}

// Blocks until the list is closed; a toolkit run that ends with the list still open is started
// again. While the engine is playing it returns 0 at once without waiting. A failure returns 1 and
// leaves the list for the caller to free.
int32_t itlm_run_list(hicgc c, itlm_list *l)
{
    if (!l || !l->window) return 1;
    if (c->engine && (c->engine->ifgc_flg & IFGC_PLAYING)) return 0;
    while (!l->closed) {
        const int32_t seen = l->events;
        const int status = win_on_display() ? irm_window_set_title(c, l->window, l->start) : ittl_flush_events(c);
        // If two unbound keys are handled in the first pass, events goes from 0 to 2 and the list
        // stays open; a second pass that leaves it at 2 closes it.
        if (status != 0) return 1;
        // Headless, once the queued input is handed on the list closes.
        if (!l->closed && !win_on_display() && l->events == seen) hide(l);
    }
    return 0;
}

// Ends itlm_run_list at its next check, but unlike hide it asks no running loop to stop and leaves
// modal_window alone. The record still has to be freed.
int32_t itlm_hide_list(hicgc c, itlm_list *l)
{
    if (!l || !l->window) return 1;
    l->closed = true;
    return uiwnhi(c->application, l->window) != 0 ? 1 : 0;
}

int32_t itlm_free_list(hicgc c, itlm_list *l)
{
    if (!l) return 1;
    if (l->window) {
        // The list view asks the record for its rows and reads the owner's columns until it
        // goes with the window, which the toolkit destroys later: it is left none.
        itlm_list_forget_owner(c, itlm_list_of(l->list_view));
        // Events still queued for the window reach nobody once it goes.
        for (ui_view *view : {l->list_view, l->ok}) {
            if (!view) continue;
            ui_view_attrs a{};
            a.mask = UIVA_CALLBACK;
            uivws(c->application, view, &a);
        }
        // Must come before the delete: the window's destroy event would otherwise reach
        // window_proc and write into a freed record.
        uiwnzSetCallback(l->window, nullptr, nullptr);
        uiwnd(c->application, l->window);
    }
    // The group and the column array are borrowed, so they are left untouched.
    delete l;
    return 0;
}

int32_t ittb_key_list_window(hicgc c, int32_t group, int32_t, ittb_key_list_callback callback, void *data,
                             int32_t flags)
{
    icrg_group *g = nullptr;
    if (const int32_t status = ittb_key_list_group(c, group, &g)) return status;
    if (callback) callback(data, g);
    char title[128];
    icgc_message_text(c, 700, title, sizeof title, nullptr);
    const int16_t cw = c->cell_width > 0 ? c->cell_width : 8, ch = c->cell_height > 0 ? c->cell_height : 16;
    ui_rect bounds{};
    // The result can be ignored because the bounds are filled in even on failure, with 80 by 24
    // cells at 0,0.
    ittl_window_bounds(c, &bounds);
    itlm_list_request r{};
    r.width = int16_t(50 * cw);
    r.height = int16_t(15 * ch);
    if (c->platform_kind == ICPL_CHARACTER || c->platform_kind == ICPL_BLOCK)
        r.height = int16_t(r.height - itcn_console_height(c));
    if (c->platform_kind == ICPL_WINDOWS) {
        // Centred over the main window: bounds at 100,50 sized 800 by 600 and a 400 by 240 list
        // give 300,230. Other platforms use the main window's top left corner.
        r.x = int16_t(bounds.x + (bounds.width - r.width) / 2);
        r.y = int16_t(bounds.y + (bounds.height - r.height) / 2);
    } else {
        r.x = bounds.x, r.y = bounds.y;
    }
    // Two columns of 30 characters each, in the list view's window units; the list keeps them
    // by reference while it shows.
    static itbt_list_column columns[2] = {{30, "Function", 1}, {30, "Key", 2}};
    // Recomputed on each call because cell width belongs to the context. At 8 units per cell the
    // columns take 240 each, 480 together, wider than the 368-unit view, so the horizontal bar
    // matters.
    columns[0].width = columns[1].width = 30 * cw;
    r.group = g;
    r.title = title[0] ? title : "Keys";
    r.column_count = 2;
    r.columns = columns;
    r.binding_group = group;
    r.flags = flags;
    r.titles = 1;
    itlm_list *l = nullptr;
    const int32_t status = itlm_create_list(c, &r, &l);
    if (status == 0 && itlm_run_list(c, l) != 0) {
        itlm_free_list(c, l);
        return 1;
    }
    // Also reached when creation failed on the key map: the list exists but was never run, and
    // status still reports the failure.
    if (l) itlm_free_list(c, l);
    return status;
}

// Also null once the window has been destroyed, since window_proc clears the field.
ui_window *itlm_list_window(const itlm_list *list) { return list ? list->window : nullptr; }
