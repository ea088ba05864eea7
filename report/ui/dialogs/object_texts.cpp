// The object text list "ymbsb": a scrolling list of texts that each belong to an object of
// the current module, one row a text with the object's name beside it. The window is made
// once and kept (hidden between lists) until the shell ends; the rows are label pairs, as
// many as fit the container, that are moved and refilled as the list scrolls.
#include <algorithm>
#include <string>

#include "ca_list.h"
#include "definition.h"
#include "dlg_internal.h"
#include "kolvane_controls.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

using namespace dlg;

namespace {

// Shows object texts by laying a small pool of label pairs over the visible part of the list.
// objlist_open loads the window or takes the one kept in shell->object_texts, makes the labels,
// resets the scroll bar and fills the rows; shell_show_object_texts then runs the window. Scroll
// events change list->position and refill, and a row that still holds a wanted entry is moved
// without a new look-up. set_range has to come before the fill, since it puts the position back to
// 0.
constexpr int16_t kRow = 30, kLabel = 20;

ui_view *at(dlg_state *state, int32_t number)
{
    return item_find_by_number(state->rc, state->content, number);
}

// Gives the view's width, or its x when width is false. A missing view or a failed query gives 0.
int16_t attr(run_context *rc, ui_view *view, bool width)
{
    ui_view_attrs a{};
    a.mask = 0x4 | 0x10;
    if (!view || uivwg(toolkit(rc), view, &a) != 0)
        return 0;
    return width ? a.width : a.x;
}

void place(run_context *rc, ui_view *view, int16_t x, int16_t y, bool shown)
{
    ut_context *tk = toolkit(rc);
    ui_view_attrs a{};
    a.mask = 0x4 | 0x1000;
    a.x = x;
    a.y = y;
    a.enabled = shown ? 1 : 0;
    uivws(tk, view, &a);
    if (shown)
        uivwmp(tk, view);
    else
        uivwun(tk, view);
}

// Has to run before build_rows on a kept window, because build_rows appends to list->rows.
void destroy_rows(objlist_state *list)
{
    for (objlist_row &row : list->rows) {
        uivwd(toolkit(list->rc), row.name);
        uivwd(toolkit(list->rc), row.text);
    }
    list->rows.clear();
}

// Two labels a visible row; 3380 when one cannot be made.
bool build_rows(objlist_state *list)
{
    run_context *rc = list->rc;
    ut_context *tk = toolkit(rc);
    // Height 100 gives 100 / 30 + 1 = 4 rows; with 2 entries the smaller number wins and 2 are
    // made. An empty list makes none and still succeeds.
    list->visible = std::min<int32_t>(list->count, list->height / kRow + 1);
    for (int32_t i = 0; i < list->visible; ++i) {
        objlist_row row{};
        for (int32_t column = 0; column < 2; ++column) {
            ui_view_attrs v{};
            v.mask = 0x4 | 0x10;
            v.x = column ? list->second_x : list->first_x;
            // With a height of 20 this lies wholly above the container, so a label stays out of
            // sight until objlist_fill_rows places it.
            v.y = -60;
            v.width = column ? list->second_width : list->first_width;
            v.height = kLabel;
            ui_label_attrs a{};
            a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
            a.alignment = 1;
            a.label = ui_string{const_cast<char *>(""), -1, 0};
            (column ? row.text : row.name) = uilbc(tk, list->container, &v, &a);
        }
        if (!row.name || !row.text) {
            if (row.name)
                uivwd(tk, row.name);
            err_report_message(rc, K25_CONTROL_OF_WINDOW_CANNOT_BE_CREATED, nullptr);
            return false;
        }
        list->rows.push_back(row);
    }
    return true;
}

void set_range(objlist_state *list)
{
    ui_scrollbar_attrs a{};
    a.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_LINEINCREMENT | UISBA_PAGEINCREMENT;
    a.minimum = 0;
    // The bar counts in pixels, not entries: 200 entries give 6000. The range is never below the
    // height, so a short list has a thumb as large as the range. The cap keeps the value within
    // int16_t and takes hold from 1093 entries (32790).
    a.maximum = static_cast<int16_t>(std::min<int32_t>(32767, std::max<int32_t>(list->count * kRow, list->height)));
    a.thumbsize = static_cast<uint16_t>(list->height);
    a.pageincrement = list->height;
    a.lineincrement = kRow;
    a.thumbvalue = 0;
    if (list->bar)
        uisbs(toolkit(list->rc), list->bar, &a);
    list->position = 0;
}

}  // namespace

// Lays out the rows for list->position. A non-zero reset makes the rows forget their entries, so
// texts are fetched again; with 0, rows already holding a wanted entry are just moved.
void objlist_fill_rows(objlist_state *list, int32_t reset)
{
    run_context *rc = list->rc;
    const int32_t p = list->position;
    int32_t first = 0;
    // Finds the entry at the top edge: position 65 gives first = 2 and y = -5, so entry 2 starts 5
    // pixels above the edge and entry 3 follows at 25.
    while (first * kRow + kRow <= p)
        ++first;
    int32_t y = -(p % kRow);
    for (objlist_row &row : list->rows) {
        row.used = false;
        if (reset)
            row.entry = -1;
    }
    for (int32_t i = first; i < list->count && y < list->height; ++i, y += kRow) {
        // A row already showing entry i is preferred. Otherwise the first unclaimed row is taken,
        // even if it holds an entry due later in this pass; that one is then looked up again into
        // another row.
        auto it = std::find_if(list->rows.begin(), list->rows.end(), [&](const objlist_row &r) { return r.entry == i && !r.used; });
        if (it == list->rows.end())
            it = std::find_if(list->rows.begin(), list->rows.end(), [](const objlist_row &r) { return !r.used; });
        if (it == list->rows.end())
            break;
        place(rc, it->name, list->first_x, static_cast<int16_t>(y), true);
        place(rc, it->text, list->second_x, static_cast<int16_t>(y), true);
        if (it->entry != i) {
            auto *entry = reinterpret_cast<objlist_entry *>(calpitem(rc->ca, list->entries, i));
            defhandle *object = entry ? defobj_find_by_id(rc, rc->current_module, entry->object_id) : nullptr;
            if (!object) {
                // An entry of no object of the module: said once, and the rest stays empty.
                err_set_pending(rc, 7, 0);
                rc->pending_flags |= ERR_PENDING_SHOWN;
                // Leaves before used is set, so the loop below hides this row again although it
                // was placed above.
                break;
            }
            auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
            // Copied into a string before the unlock, so the label text does not depend on the
            // locked object.
            const std::string name = h && h->name ? defmem_text(rc, h->name) : std::string();
            defmem_unlock(rc, object);
            item_label_set(rc, it->name, name.c_str());
            item_label_set(rc, it->text, entry->text ? entry->text : "");
            it->entry = i;
            ++list->lookups;
        }
        it->used = true;
    }
    for (objlist_row &row : list->rows)
        if (!row.used) {
            place(rc, row.name, 0, -60, false);
            place(rc, row.text, 0, -60, false);
        }
    uivwmp(toolkit(rc), list->container);
}

namespace {

// Serves both as the callback given to shell_open_window and as the action of button 500. The
// window is hidden, not destroyed, so that objlist_open can show it again.
void close_list(run_context *rc, void *data)
{
    auto *state = static_cast<dlg_state *>(data);
    shell_remove_window_record(rc, state->window, rc->ui_shell ? rc->ui_shell->current : nullptr);
    uiwnhi(toolkit(rc), state->window);
    shell_busy_set(rc);
}

int32_t list_item_handler(int32_t event, dlg_state *state, int32_t item)
{
    if (event == UIEV_BUTTON_PRESSED && item == 500) {
        close_list(state->rc, state);
        return 1;
    }
    return 0;
}

int list_scroll(ut_context *tk, ui_event *event, void *data)
{
    auto *list = static_cast<objlist_state *>(data);
    (void)tk;
    if (event->word[0] != UIEV_SCROLL)
        return 0;
    const auto value = static_cast<int16_t>(static_cast<uint16_t>(event->word[5]));
    // A repeated position skips the refill but still counts as handled.
    if (value != list->position) {
        list->position = value;
        objlist_fill_rows(list, 0);
    }
    return 1;
}

// The shell's pointer is cleared only if it still names this state, so the next objlist_open loads
// a new window. That test reads list->rc, so the delete has to follow it.
void release_list(dlg_state *state)
{
    auto *list = static_cast<objlist_state *>(state->data);
    if (list && list->rc->ui_shell && list->rc->ui_shell->object_texts == state)
        list->rc->ui_shell->object_texts = nullptr;
    delete list;
    state->data = nullptr;
}

}  // namespace

dlg_state *objlist_open(run_context *rc, const char *second_name, ca_list *entries)
{
    (void)second_name;
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return nullptr;
    shell_busy_clear(rc);
    auto *state = static_cast<dlg_state *>(shell->object_texts);
    objlist_state *list = state ? static_cast<objlist_state *>(state->data) : nullptr;
    const int32_t count = entries ? calpnitems(rc->ca, entries) : 0;
    if (!state) {
        state = load_dialog(rc, "ymbsb");
        if (!state)
            return nullptr;
        list = new objlist_state{};
        list->rc = rc;
        state->data = list;
        state->item_handler = list_item_handler;
        state->release_handler = release_list;
        shell->object_texts = state;
        list->container = at(state, 100);
        list->bar = at(state, 400);
        if (list->bar && list->container) {
            ui_scrollbar_attrs a{};
            a.mask = UISBA_SCROLLEE;
            a.scrollee = list->container;
            uisbs(toolkit(rc), list->bar, &a);
        }
        ui_view_attrs h{};
        h.mask = 0x10;
        if (list->container && uivwg(toolkit(rc), list->container, &h) == 0)
            list->height = h.height;
        list->first_x = 5;
        list->first_width = attr(rc, at(state, 200), true);
        // Both columns are set in by 5: an item 300 at x 120 puts the second one at 125.
        list->second_x = static_cast<int16_t>(attr(rc, at(state, 300), false) + 5);
        list->second_width = attr(rc, at(state, 300), true);
        item_view_set_callback(rc, state->content, dlg_item_callback, state);
        if (list->container)
            item_view_set_event_proc(rc, list->container, list_scroll, list);
        // The pointer is kept, not copied. Scrolling reads the entries again, so they have to last
        // as long as the window is shown.
        list->entries = entries;
        list->count = count;
        list->built_count = count;
        if (!list->container || !build_rows(list))
            return nullptr;
    } else {
        list->entries = entries;
        list->count = count;
        // The number of rows depends on the number of entries, so the labels are remade when that
        // changes and reused when it does not.
        if (count != list->built_count) {
            destroy_rows(list);
            list->built_count = count;
            if (!build_rows(list))
                return nullptr;
        }
    }
    set_range(list);
    // Reset is needed because a new list uses the same indexes for other texts; without it, kept
    // rows would go on showing the former list.
    objlist_fill_rows(list, 1);
    uivwmt(toolkit(rc), state->content);
    if (shell_open_window(rc, state->window, 37, shell->current, nullptr, 0, close_list, state, nullptr, nullptr) != 0) {
        show_pending(rc);
        return nullptr;
    }
    return state;
}

void shell_show_object_texts(run_context *rc, ca_list *entries)
{
    ut_context *tk = toolkit(rc);
    // Only while the shell's windows run.
    if (!tk || !rc->ui_shell)
        return;
    dlg_state *state = objlist_open(rc, "ymbm", entries);
    if (!state)
        return;
    // Results 0 and 9 are accepted as an ordinary end of the run; others go to toolkit_failed.
    if (const int run = uiwnru(tk, state->window); run != 0 && run != 9)
        toolkit_failed(rc, run);
}

// Does nothing when no list window was kept. It finds the state through rc->ui_shell, so it has to
// run while that is still set.
void objlist_release(run_context *rc)
{
    auto *state = rc->ui_shell ? static_cast<dlg_state *>(rc->ui_shell->object_texts) : nullptr;
    // The kept window is hidden between lists, so no destruction of its views reaches the
    // state: the window and its state go here, when the shell's windows end.
    if (state)
        dlg_detach_item_listeners(rc, state);
}
