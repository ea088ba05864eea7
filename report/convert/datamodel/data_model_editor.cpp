// The data-model editor window of a report document (Data Model, 306): the diagram of the
// document's module in the resource window "ymbm", whose drawn view "diagram" paints it on
// every exposure. The window is the document's editor of kind 101; its state lives in the
// document's first editor slot until the window goes.
#include <algorithm>
#include <new>

#include "datamodel.h"
#include "dmd_dialogs.h"

#include "definition.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// What the window's pointer modes keep between a press and its release.
struct editor_modes {
    dme_colmove_record colmove;
    dme_move_columns_command last_move;
    int32_t tool = DME_TOOL_SELECT;   // the palette's current tool
    dme_tool_gesture gesture;
    ui_view *palette = nullptr;
    dme_object *moving = nullptr;     // the box the selection mode drags
    dme_point move_start{}, move_now{};
    // The last command of the window, which Ctrl+Z takes back: columns moved, a box moved (by
    // the offset), objects deleted.
    enum { NONE, MOVE_COLUMNS, MOVE_BOX, DELETE } last = NONE;
    dme_object *moved_box = nullptr;
    dme_point moved_by{};
    dme_delete_command deleted;
};

// The diagram's view covers the window's content, whatever size the user gives the window.
int content_event(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dme_state *>(data);
    if (event->word[0] != UIEV_RESIZE || !state->view)
        return 0;
    ui_view_attrs size{};
    size.mask = 0x10;
    if (uivwg(tk, reinterpret_cast<ui_view *>(event->word[1]), &size) != 0)
        return 0;
    ui_view_attrs place{};
    place.mask = 0x4 | 0x10;
    place.x = DME_PALETTE_WIDTH;
    place.width = static_cast<int16_t>(std::max(16, size.width - DME_PALETTE_WIDTH));
    place.height = size.height;
    uivws(tk, state->view, &place);
    if (auto *modes = static_cast<editor_modes *>(state->mode_state); modes && modes->palette) {
        ui_view_attrs strip{};
        strip.mask = 0x10;
        strip.width = DME_PALETTE_WIDTH;
        strip.height = size.height;
        uivws(tk, modes->palette, &strip);
    }
    return 1;
}

// A view pixel of the diagram's view in drawing units.
dme_point drawing_point(const dme_state *state, const ui_event *event)
{
    const dme_view &v = state->transform;
    const int32_t x = static_cast<int16_t>(event->word[2]), y = static_cast<int16_t>(event->word[3]);
    return {static_cast<int32_t>(int64_t(x) * v.den / v.num) + v.origin_x,
            static_cast<int32_t>(int64_t(y) * v.den / v.num) + v.origin_y};
}


editor_modes *modes_of(dme_state *state)
{
    if (!state->mode_state)
        state->mode_state = new (std::nothrow) editor_modes;
    return static_cast<editor_modes *>(state->mode_state);
}

void repaint_all(dme_state *state)
{
    if (!state->view || !state->rc->store_context)
        return;
    auto *tk = static_cast<ut_context *>(state->rc->store_context);
    uivwad(tk, state->view, nullptr);
    // The palette beside it shows the tool now current.
    if (auto *modes = static_cast<editor_modes *>(state->mode_state); modes && modes->palette)
        uivwad(tk, modes->palette, nullptr);
}

// The select mode's presses: a column row is selected, the scroll bar scrolls (and repeats
// while the button is held), anywhere else the column selection goes. A press on a row already
// selected drags the selected rows (the column-move mode) until the button is released.
}  // namespace

int dme_select_event(dme_state *state, ui_event *event)
{
    editor_modes *modes = modes_of(state);
    const dme_point p = drawing_point(state, event);
    // A drawing tool has the pointer until its gesture ends; then the selection is back.
    if (modes && modes->tool != DME_TOOL_SELECT) {
        if (dme_tool_event(state, modes->tool, event, p, &modes->gesture)) {
            modes->tool = DME_TOOL_SELECT;
            if (modes->palette)
                uivwad(toolkit(state->rc), modes->palette, nullptr);
        }
        repaint_all(state);
        return 1;
    }
    if (modes && modes->moving && (event->word[0] == UIEV_MOTION || event->word[0] == UIEV_BUTTON_UP)) {
        modes->move_now = p;
        if (event->word[0] == UIEV_BUTTON_UP) {
            dme_object *box = modes->moving;
            modes->moving = nullptr;
            const dme_point offset{p.x - modes->move_start.x, p.y - modes->move_start.y};
            if (std::abs(offset.x) >= DME_DRAG_THRESHOLD || std::abs(offset.y) >= DME_DRAG_THRESHOLD) {
                dme_move_tool_finish(state, box, offset);
                modes->last = editor_modes::MOVE_BOX;
                modes->moved_box = box;
                modes->moved_by = offset;
            }
        }
        repaint_all(state);
        return 1;
    }
    if (event->word[0] == UIEV_MOTION) {
        if (modes && modes->colmove.box) {
            dme_colmove_track(state, &modes->colmove);
            dme_colmove_change(state, p, 0, &modes->colmove);
            dme_colmove_track(state, &modes->colmove);
        }
        return 1;
    }
    if (event->word[0] == UIEV_BUTTON_UP) {
        dme_stop_autoscroll(state);
        if (modes && modes->colmove.box) {
            if (modes->colmove.state == 2)
                dme_colmove_track(state, &modes->colmove);
            if (dme_colmove_finish(state, p, 0, &modes->colmove, &modes->last_move) == 33)
                modes->last = editor_modes::MOVE_COLUMNS;
            repaint_all(state);
        }
        return 1;
    }
    dme_object *hit = dme_object_at(state, p);
    // A double click on a query box, a report-level column's box or a link opens its dialog.
    if (hit && (hit->cls == DME_QUERY || hit->cls == DME_COLUMN || hit->cls == DME_LINK) && event->word[5] == 2) {
        dmd_open_object_dialog(state, hit, nullptr);
        return 1;
    }
    if (hit && hit->cls == DME_GROUP) {
        auto *g = static_cast<dme_group_record *>(hit->record);
        const int32_t row = dme_group_hit_column(state, hit, p, 1, 0);
        // A double click on a column row opens the column's dialog.
        if (row >= 0 && event->word[5] == 2) {
            ca_list *columns = static_cast<defobj_group *>(defmem_lock(state->rc, g->definition))->columns;
            defmem_unlock(state->rc, g->definition);
            if (columns && row < calpnitems(state->rc->ca, columns))
                dmd_open_object_dialog(state, nullptr, reinterpret_cast<defhandle *>(calpitem(state->rc->ca, columns, row)));
            return 1;
        }
        // Elsewhere in the group box, the group's dialog; a drag there moves the box.
        if (row == -1 && event->word[5] == 2) {
            dmd_open_object_dialog(state, hit, nullptr);
            return 1;
        }
        if (row == -1 && modes) {
            modes->moving = hit;
            modes->move_start = modes->move_now = p;
        }
        if (row >= 0 && modes && row < static_cast<int32_t>(g->selection.size()) && g->selection[row]) {
            dme_colmove_init(state, p, 0, &modes->colmove);
            return 1;
        }
        if (row >= 0)
            dme_select_column_row(state, hit, row - g->first_visible, 0);
    } else {
        if (state->selection_group)
            dme_clear_column_selection(state, state->selection_group);
        dme_clear_selection_marks(state);
        if (hit)
            hit->highlighted = 1;
        // A box pressed follows the pointer until the release.
        if (hit && hit->cls != DME_LINK && modes) {
            modes->moving = hit;
            modes->move_start = modes->move_now = p;
        }
    }
    repaint_all(state);
    return 1;
}

namespace {

// Delete removes the boxes and links marked; Ctrl+Z takes the window's last command back.
int key_event(dme_state *state, ui_event *event)
{
    editor_modes *modes = modes_of(state);
    if (!modes)
        return 0;
    run_context *rc = state->rc;
    const uintptr_t code = event->word[3], character = event->word[4], modifiers = event->word[5];
    if (code == 46 || character == 0x7F) {
        std::vector<dme_object *> marked;
        for (auto &o : state->objects)
            if (o->highlighted && !dme_is_removed(o.get()))
                marked.push_back(o.get());
        if (marked.empty())
            return 1;
        modes->deleted = dme_delete_command{};
        dme_delete_do(state, &modes->deleted, marked);
        modes->last = editor_modes::DELETE;
    } else if (character == 0x1A || ((character == 'z' || character == 'Z' || code == 'Z') && (modifiers & 4))) {
        switch (modes->last) {
        case editor_modes::MOVE_COLUMNS: dme_cmd_move_columns_undo(state, &modes->last_move); break;
        case editor_modes::MOVE_BOX:
            dme_move_tool_finish(state, modes->moved_box, {-modes->moved_by.x, -modes->moved_by.y});
            break;
        case editor_modes::DELETE: dme_delete_undo(state, &modes->deleted); break;
        case editor_modes::NONE: return 1;
        }
        modes->last = editor_modes::NONE;
    } else {
        return 0;
    }
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    repaint_all(state);
    return 1;
}

int diagram_event(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dme_state *>(data);
    if (event->word[0] == UIEV_KEY)
        return key_event(state, event);
    // A press gives the diagram the keyboard.
    if (event->word[0] == UIEV_BUTTON_DOWN && state->view)
        uifst(tk, state->view);
    if (event->word[0] == UIEV_BUTTON_DOWN || event->word[0] == UIEV_BUTTON_UP || event->word[0] == UIEV_MOTION)
        return dme_select_event(state, event);
    if (event->word[0] != UIEV_EXPOSE)
        return 0;
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(tk, state->view, &size);
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk, &solid);
    uigrst(tk, 1);
    uigrsf(tk, state->pixels[1]);
    const ui_rect all{0, 0, size.width, size.height};
    uiofrt(tk, &all);
    dme_draw_diagram(state);
    if (auto *modes = static_cast<editor_modes *>(state->mode_state)) {
        dme_tool_draw_gesture(state, &modes->gesture);
        // The outline of a box being dragged, where it would go.
        if (modes->moving && (modes->move_now.x != modes->move_start.x || modes->move_now.y != modes->move_start.y)) {
            const dme_rect r = modes->moving->rect;
            dme_tool_gesture outline{true,
                                     {r.x + modes->move_now.x - modes->move_start.x, r.y + modes->move_now.y - modes->move_start.y},
                                     {r.x + r.w + modes->move_now.x - modes->move_start.x,
                                      r.y + r.h + modes->move_now.y - modes->move_start.y}};
            dme_tool_draw_gesture(state, &outline);
        }
        // What uncovers the diagram uncovers the palette beside it.
        if (modes->palette)
            uivwad(tk, modes->palette, nullptr);
    }
    return 1;
}

// The palette: a press on a cell makes its tool current.
int palette_event(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dme_state *>(data);
    editor_modes *modes = modes_of(state);
    if (!modes)
        return 0;
    if (event->word[0] == UIEV_BUTTON_DOWN) {
        const int32_t tool = dme_palette_tool_at(static_cast<int16_t>(event->word[3]));
        if (tool >= 0) {
            modes->tool = tool;
            modes->gesture = {};
            uivwad(tk, modes->palette, nullptr);
        }
        return 1;
    }
    if (event->word[0] != UIEV_EXPOSE)
        return 0;
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(tk, modes->palette, &size);
    dme_palette_draw(state, modes->tool, size.width, size.height);
    return 1;
}

// The window's own events: the close box closes it through the shell, and the window's end
// frees the editor.
int window_event(ut_context *, ui_event *event, void *data)
{
    auto *state = static_cast<dme_state *>(data);
    if (event->word[0] == UIEV_WIN_CLOSED) {
        shell_document_record *document = state->document;
        if (document->editor_state[0] == state->window)
            document->editor_state[0] = nullptr;
        if (document->editor_words[0] == state)
            document->editor_words[0] = nullptr;
        shell_close_window(state->rc, state->window, document, 0);
        return 1;
    }
    // The window goes with its document or after its close: the document may be gone already.
    if (event->word[0] == UIEV_WIN_DESTROY) {
        dme_close_editor(state->rc, state);
        return 1;
    }
    return 0;
}

}  // namespace

ui_view *dme_palette_view(dme_state *state)
{
    auto *modes = static_cast<editor_modes *>(state->mode_state);
    return modes ? modes->palette : nullptr;
}

int32_t dme_current_tool(dme_state *state)
{
    auto *modes = static_cast<editor_modes *>(state->mode_state);
    return modes ? modes->tool : DME_TOOL_SELECT;
}

void dme_close_editor(run_context *, dme_state *state)
{
    if (!state)
        return;
    dme_stop_autoscroll(state);
    delete static_cast<editor_modes *>(state->mode_state);
    for (auto &o : state->objects) {
        switch (o->cls) {
        case DME_QUERY: delete static_cast<dme_query_record *>(o->record); break;
        case DME_GROUP: delete static_cast<dme_group_record *>(o->record); break;
        case DME_COLUMN:
        case DME_PARAMETER: delete static_cast<dme_column_record *>(o->record); break;
        case DME_LINK: delete static_cast<dme_link_record *>(o->record); break;
        default: break;
        }
    }
    delete state;
}

int32_t dme_open_editor(run_context *rc, shell_document_record *document)
{
    ut_context *tk = toolkit(rc);
    if (!document || !document->module || !tk)
        return 0;
    auto *state = new (std::nothrow) dme_state;
    if (!state) {
        err_set_pending(rc, ERR_KIND_COMMON, 0);
        return 1;
    }
    state->rc = rc;
    state->module = document->module;
    state->document = document;
    ui_window *window = shell_load_resource_window(rc, "ymbm");
    ui_view *view = nullptr;
    if (window) {
        // The diagram's view fills the window's content and paints the diagram on exposure.
        ui_view *content = uiwnzContentView(window);
        ui_view_attrs size{};
        size.mask = 0x10;
        uivwg(tk, content, &size);
        ui_view_attrs a{};
        a.mask = 0x1 | 0x10 | 0x8000;
        a.mask |= 0x4;
        a.callback = diagram_event;
        a.user_data = state;
        a.x = DME_PALETTE_WIDTH;
        a.width = static_cast<int16_t>(std::max(16, size.width - DME_PALETTE_WIDTH));
        a.height = std::max<int16_t>(size.height, 16);
        a.background = uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF);
        view = uivwc(tk, uidnvc(), content, &a, nullptr);
        uivwmp(tk, view);
        // The tools stand in a strip at the window's left edge.
        if (editor_modes *modes = modes_of(state)) {
            ui_view_attrs strip = a;
            strip.callback = palette_event;
            strip.x = 0;
            strip.width = DME_PALETTE_WIDTH;
            modes->palette = uivwc(tk, uidnvc(), content, &strip, nullptr);
            if (modes->palette)
                uivwmp(tk, modes->palette);
        }
        ui_view_attrs c{};
        c.mask = 0x1;
        c.callback = content_event;
        c.user_data = state;
        uivws(tk, content, &c);
    }
    if (!window || !view) {
        if (window)
            uiwnd(tk, window);
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, ERR_KIND_RESOURCE, 1);
        dme_close_editor(rc, state);
        return static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1);
    }
    state->window = window;
    state->view = view;
    state->pixels[0] = uiwsfc(tk, 0, 0, 0);
    state->pixels[1] = uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF);
    dmd_set_default_fonts(rc, state, 0);
    if (int32_t status = dme_build_diagram(state)) {
        uiwnd(tk, window);
        dme_close_editor(rc, state);
        return status;
    }
    // The editor is the document's: its window record names no object of its own.
    if (int32_t status = shell_open_window(rc, window, 101, document, nullptr, 0, nullptr, nullptr, nullptr, nullptr)) {
        uiwnd(tk, window);
        dme_close_editor(rc, state);
        return status;
    }
    document->editor_state[0] = window;
    document->editor_words[0] = state;
    uiwnzSetCallback(window, window_event, state);
    uiwnsh(tk, window);
    return 0;
}

int32_t dme_editor_opener(run_context *rc, shell_document_record *document, int32_t command)
{
    if (command != 306)
        return 0;
    return dme_open_editor(rc, document) == 0 ? 1 : 0;
}
