// The data-model editor window of a report document (Data Model, 306): the diagram of the
// document's module in the resource window "ymbm", whose drawn view "diagram" paints it on
// every exposure. The window is the document's editor of kind 101; its state lives in the
// document's first editor slot until the window goes.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "datamodel.h"
#include "dmd_dialogs.h"
#include "main_window_place.h"

#include "definition.h"
#include "hfk_commands.h"
#include "hfk_objects.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "objects_internal.h"
#include "run_context.h"
#include "vgi_editor.h"
#include "ymbmenu.h"
#include "ymbsh.h"

// The diagram's graphics context, the editor it belongs to, which its command and class entries
// find, and the root group of the diagram's object tree.
struct dme_display {
    vg_context graphics;
    dme_state *editor;
    vg_group root;
};

static_assert(std::is_standard_layout_v<dme_object> && offsetof(dme_object, node) == 0,
              "a diagram object is its tree header first");

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// The diagram's graphics context, made with the data-model command table when the first command
// is given; every command runs through its dispatcher.
vg_context *graphics_of(dme_state *state);

// What the window's pointer modes keep between a press and its release.
struct editor_modes {
    dme_colmove_record colmove;
    dme_move_columns_command last_move;
    int32_t tool = DME_TOOL_SELECT;   // the palette's current tool
    dme_tool_gesture gesture;
    ui_view *palette = nullptr;
    ui_view *hbar = nullptr, *vbar = nullptr;  // the diagram's scroll bars
    ui_view *toolbar = nullptr;       // the window's own bar across the content's top
    int16_t top = 0;                  // the bar's height: the palette and diagram start below it
    dme_object *moving = nullptr;     // the box the selection mode drags
    dme_point move_start{}, move_now{};
    dme_object *reshaping = nullptr;  // the box whose handle is dragged
    uint8_t handle = 0;               // that handle, numbered as the library's hit test numbers it
    bool area = false;                // a rectangle is drawn on empty diagram to select within
    bool area_extends = false;        // Shift was held: the boxes within join the selection
    dme_point drag_start{}, drag_now{};
    bool fills_client = false;        // placed over the main window's whole client area
};

// The diagram's drawing extent, 45 by 60 inches, as the display windows' graphics view has it,
// and the thickness of the scroll bars that run over it.
constexpr int32_t kExtentWidth = 45 * 8192, kExtentHeight = 60 * 8192;
constexpr int16_t kBar = 16;

// The scroll bars follow the diagram view's size: the range is the drawing's extent in view
// pixels, the thumb the part of it in view, the value the view's origin.
void update_scroll_bars(ut_context *tk, dme_state *state)
{
    auto *modes = static_cast<editor_modes *>(state->mode_state);
    ui_view_attrs size{};
    size.mask = 0x10;
    if (!modes || !state->view || uivwg(tk, state->view, &size) != 0)
        return;
    dme_view &v = state->transform;
    const int32_t num = std::max(1, v.num), den = std::max(1, v.den);
    for (int k = 0; k < 2; ++k) {
        ui_view *bar = k == 0 ? modes->hbar : modes->vbar;
        if (!bar)
            continue;
        const int32_t extent = static_cast<int32_t>(
            std::min<int64_t>(32767, int64_t(k == 0 ? kExtentWidth : kExtentHeight) * num / den));
        const int32_t shown = std::max<int32_t>(1, k == 0 ? size.width : size.height);
        int32_t &origin = k == 0 ? v.origin_x : v.origin_y;
        const int32_t at = std::clamp<int32_t>(static_cast<int32_t>(int64_t(origin) * num / den), 0,
                                               std::max(0, extent - shown));
        origin = static_cast<int32_t>(int64_t(at) * den / num);
        ui_scrollbar_attrs b{};
        b.mask = 0x1 | 0x2 | 0x4 | 0x20 | 0x40;
        b.minimum = 0;
        b.maximum = static_cast<int16_t>(extent);
        b.thumbvalue = static_cast<int16_t>(at);
        b.thumbsize = static_cast<uint16_t>(std::min(shown, extent));
        b.lineincrement = kBar;
        b.pageincrement = static_cast<int16_t>(std::max(1, shown - kBar));
        uisbs(tk, bar, &b);
    }
}

// The window's parts in its content of the given size: the bar across the top, the palette
// down the left edge, the diagram beside it with a scroll bar below and one to its right.
void lay_out(ut_context *tk, dme_state *state, int32_t width, int32_t height)
{
    auto *modes = static_cast<editor_modes *>(state->mode_state);
    const int16_t top = modes ? modes->top : 0;
    const bool bars = modes && modes->hbar && modes->vbar;
    const int16_t thick = bars ? kBar : 0;
    const int16_t below = static_cast<int16_t>(std::max(16, height - top));
    auto place = [&](ui_view *view, int32_t x, int32_t y, int32_t w, int32_t h) {
        if (!view)
            return;
        ui_view_attrs a{};
        a.mask = 0x4 | 0x10;
        a.x = static_cast<int16_t>(x);
        a.y = static_cast<int16_t>(y);
        a.width = static_cast<int16_t>(std::max(16, w));
        a.height = static_cast<int16_t>(std::max(16, h));
        uivws(tk, view, &a);
    };
    place(state->view, DME_PALETTE_WIDTH, top, width - DME_PALETTE_WIDTH - thick, below - thick);
    if (!modes)
        return;
    place(modes->palette, 0, top, DME_PALETTE_WIDTH, below);
    if (bars) {
        place(modes->vbar, width - kBar, top, kBar, below);
        place(modes->hbar, DME_PALETTE_WIDTH, height - kBar, width - DME_PALETTE_WIDTH - kBar, kBar);
    }
    if (modes->toolbar) {
        ui_view_attrs bar{};
        bar.mask = 0x10;
        bar.width = static_cast<int16_t>(width);
        bar.height = top;
        uivws(tk, modes->toolbar, &bar);
    }
    update_scroll_bars(tk, state);
}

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
    lay_out(tk, state, size.width, size.height);
    return 1;
}

// A scroll bar moved: the diagram's origin follows it.
int scroll_bar_event(ut_context *tk, ui_event *event, void *data)
{
    // Only a scroll is read: the bars hear of their own end after the editor's state is gone.
    if (event->word[0] != UIEV_SCROLL)
        return 0;
    auto *state = static_cast<dme_state *>(data);
    auto *modes = static_cast<editor_modes *>(state->mode_state);
    if (!modes || !state->view)
        return 0;
    auto *bar = reinterpret_cast<ui_view *>(event->word[1]);
    const int32_t at = static_cast<int16_t>(event->word[5]);
    dme_view &v = state->transform;
    const int32_t origin = static_cast<int32_t>(int64_t(std::max(0, at)) * v.den / std::max(1, v.num));
    if (bar == modes->hbar)
        v.origin_x = origin;
    else if (bar == modes->vbar)
        v.origin_y = origin;
    else
        return 0;
    uivwad(tk, state->view, nullptr);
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

// The diagram shown at a zoom power (2 to the power of it, up to 16 times) with a point of the
// diagram at the view's middle as far as the diagram reaches; the fonts follow on the next
// paint.
void show_zoomed(dme_state *state, int32_t zoom, dme_point focus)
{
    ut_context *tk = toolkit(state->rc);
    dme_view &v = state->transform;
    v.num = 96 << std::max(0, zoom);
    v.den = 8192 << std::max(0, -zoom);
    state->zoom = zoom;
    ui_view_attrs size{};
    size.mask = 0x10;
    if (state->view && uivwg(tk, state->view, &size) == 0) {
        v.origin_x = focus.x - static_cast<int32_t>(int64_t(size.width / 2) * v.den / v.num);
        v.origin_y = focus.y - static_cast<int32_t>(int64_t(size.height / 2) * v.den / v.num);
    }
    update_scroll_bars(tk, state);
    if (state->view)
        uivwad(tk, state->view, nullptr);
}

// The zoom the data model was stored at, from the diagram's top left corner. A stored power
// outside the magnifier's steps is taken to the nearest of them.
void show_stored_zoom(dme_state *state, defhandle *data_model)
{
    run_context *rc = state->rc;
    uint32_t stored = 0;
    if (auto *model = data_model ? static_cast<defobj_header *>(defmem_lock(rc, data_model)) : nullptr) {
        defobj_stored_int_get(rc, model, "ZOOMPOWER", &stored);
        defmem_unlock(rc, data_model);
    }
    const int32_t zoom = std::clamp<int32_t>(int16_t(stored), -8, 4);
    if (zoom == 0)
        return;
    show_zoomed(state, zoom, {});
    state->transform.origin_x = state->transform.origin_y = 0;
    update_scroll_bars(toolkit(rc), state);
}

// Whether the whole diagram already fits in the view at the current zoom.
bool diagram_fits(dme_state *state)
{
    ui_view_attrs size{};
    size.mask = 0x10;
    if (!state->view || uivwg(toolkit(state->rc), state->view, &size) != 0)
        return false;
    const dme_view &v = state->transform;
    return int64_t(kExtentWidth) * v.num / v.den < size.width && int64_t(kExtentHeight) * v.num / v.den < size.height;
}

editor_modes *modes_of(dme_state *state)
{
    if (!state->mode_state)
        state->mode_state = new (std::nothrow) editor_modes;
    return static_cast<editor_modes *>(state->mode_state);
}

// A tool made current: the palette shows its cell pressed, the pointer over the diagram takes
// the cursor of its row of the mode list.
void choose_tool(dme_state *state, editor_modes *modes, int32_t tool)
{
    modes->tool = tool;
    modes->gesture = {};
    ut_context *tk = toolkit(state->rc);
    if (modes->palette)
        uivwad(tk, modes->palette, nullptr);
    const vg_context *ctx = graphics_of(state);
    const char *cursor = tool >= 0 && tool < ctx->mode_count ? ctx->modes[tool].cursor : nullptr;
    ui_window *window = state->view ? uivwgw(tk, state->view) : nullptr;
    if (!window || !cursor)
        return;
    ui_window_attrs a{};
    a.mask = 0x80000;
    a.cursor_name = ui_string{const_cast<char *>(cursor), -1, 0};
    uiwns(tk, window, &a);
}

// A press on an object in the selection mode, through the library's selection commands: 11
// makes it the only one selected, 10 (Shift held) adds it to the selection or takes it out.
// The command before is committed, as a new command commits it.
void select_object(dme_state *state, dme_object *object, bool extend)
{
    vg_context *ctx = graphics_of(state);
    vg_point_argument argument{&object->node, -1};
    vgichd(ctx, &state->display->root.base, extend ? 10 : 11, VGI_DO, &argument, nullptr);
    dme_label_undo_item(state);
    dme_repaint_rect(state, object->bounds);
}

// The boxes marked in the diagram (links follow their boxes by themselves).
std::vector<dme_object *> marked_boxes(dme_state *state)
{
    std::vector<dme_object *> boxes;
    for (auto &o : state->objects)
        if (dme_marked(o.get()) && o->cls != DME_LINK && !dme_is_removed(o.get()))
            boxes.push_back(o.get());
    return boxes;
}

// The marked query or group box with a handle under a point, found by the root's handle test,
// and that handle (0 none): a handle reaches half its side round the corner or edge middle it
// marks, as it is drawn.
uint8_t handle_at(dme_state *state, dme_point p, dme_object **box)
{
    vg_context *ctx = graphics_of(state);
    const dme_view &v = state->transform;
    const int32_t reach = int32_t(int64_t(DME_HANDLE_PIXELS / 2) * v.den / std::max(1, v.num));
    const vg_tolerance tolerance{reach, reach};
    const vg_point point{p.x, p.y};
    vg_object *hit = nullptr;
    vg_object *root = &state->display->root.base;
    if (const vg_class *c = vg_class_of(ctx, root); c && c->ch)
        c->ch(ctx, root, &point, &tolerance, 0, &hit);
    if (!hit)
        return 0;
    *box = reinterpret_cast<dme_object *>(hit);
    const vg_rect r{(*box)->rect.x, (*box)->rect.y, (*box)->rect.w, (*box)->rect.h};
    return vgucch(&r, &point, &tolerance);
}

// A box's rectangle with the edges its handle holds moved by the drag: a corner's two, an edge
// middle's one. Dragged over the opposite edge the box turns over it; it stays on the diagram.
dme_rect reshaped(const dme_rect &r, uint8_t handle, dme_point offset)
{
    int32_t left = r.x, top = r.y, right = r.x + r.w, bottom = r.y + r.h;
    if (handle == 2 || handle == 4 || handle == 7)
        left += offset.x;
    if (handle == 1 || handle == 3 || handle == 8)
        right += offset.x;
    if (handle == 1 || handle == 2 || handle == 5)
        top += offset.y;
    if (handle == 3 || handle == 4 || handle == 6)
        bottom += offset.y;
    const int32_t x = std::max(0, std::min(left, right)), y = std::max(0, std::min(top, bottom));
    return {x, y, std::max(left, right) - x, std::max(top, bottom) - y};
}

int32_t scale_box(dme_state *state, dme_object *box, dme_rect to)
{
    return box->cls == DME_GROUP ? dme_group_scale(state, box, to) : dme_query_scale(state, box, to);
}

// The rectangle between two points of a drag.
dme_rect spanned(dme_point a, dme_point b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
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
        if (dme_tool_event(state, modes->tool, event, p, &modes->gesture))
            choose_tool(state, modes, DME_TOOL_SELECT);
        repaint_all(state);
        return 1;
    }
    if (modes && modes->moving && (event->word[0] == UIEV_MOTION || event->word[0] == UIEV_BUTTON_UP)) {
        modes->move_now = p;
        if (event->word[0] == UIEV_BUTTON_UP) {
            modes->moving = nullptr;
            vg_point offset{p.x - modes->move_start.x, p.y - modes->move_start.y};
            // The library's move of the selection: each marked box through its class's move.
            if (std::abs(offset.x) >= DME_DRAG_THRESHOLD || std::abs(offset.y) >= DME_DRAG_THRESHOLD) {
                vgichd(graphics_of(state), &state->display->root.base, 9, VGI_DO, &offset, nullptr);
                dme_label_undo_item(state);
            }
        }
        repaint_all(state);
        return 1;
    }
    if (modes && (modes->reshaping || modes->area) &&
        (event->word[0] == UIEV_MOTION || event->word[0] == UIEV_BUTTON_UP)) {
        modes->drag_now = p;
        if (event->word[0] == UIEV_BUTTON_UP && modes->reshaping) {
            dme_object *box = std::exchange(modes->reshaping, nullptr);
            const dme_point offset{p.x - modes->drag_start.x, p.y - modes->drag_start.y};
            if (std::abs(offset.x) >= DME_DRAG_THRESHOLD || std::abs(offset.y) >= DME_DRAG_THRESHOLD) {
                dme_pending_command *command = dme_begin_command(state, 25);
                command->objects = {box};
                command->scaled = reshaped(box->rect, modes->handle, offset);
                scale_box(state, box, command->scaled);
            }
        } else if (event->word[0] == UIEV_BUTTON_UP) {
            modes->area = false;
            const dme_rect r = spanned(modes->drag_start, p);
            if (r.w >= DME_DRAG_THRESHOLD || r.h >= DME_DRAG_THRESHOLD) {
                // The library's area selection: 12 selects what lies wholly within, 3 adds it.
                vg_rect_argument argument{};
                argument.rect = {r.x, r.y, r.w, r.h};
                argument.level = -1;
                vgichd(graphics_of(state), &state->display->root.base, modes->area_extends ? 3 : 12, VGI_DO,
                       &argument, nullptr);
                dme_label_undo_item(state);
            } else if (!modes->area_extends) {
                // A click there lets go of the selection.
                dme_clear_selection_marks(state);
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
            if (dme_colmove_finish(state, p, 0, &modes->colmove, &modes->last_move) == 33) {
                dme_pending_command *command = dme_begin_command(state, 33);
                command->moved = std::move(modes->last_move);
            }
            repaint_all(state);
        }
        return 1;
    }
    // Every press lets go of the command before, whatever it then does: from here on that
    // command is kept and Undo offers nothing.
    dme_commit_command(state);
    dme_label_undo_item(state);
    // A handle of a marked box is found before any object: its drag reshapes the box.
    dme_object *handled = nullptr;
    if (const uint8_t handle = event->word[5] != 2 && modes ? handle_at(state, p, &handled) : 0) {
        modes->reshaping = handled;
        modes->handle = handle;
        modes->drag_start = modes->drag_now = p;
        return 1;
    }
    dme_object *hit = dme_object_at(state, p);
    const uint32_t extend_mask = graphics_of(state)->extend_mask;
    const bool extend = (uint32_t(event->word[6]) & extend_mask) == extend_mask;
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
        // Its frame or header selects the box (Shift adds it, or takes a marked one out) and
        // drags it with the other marked boxes.
        if (row == -1 && (!dme_marked(hit) || extend))
            select_object(state, hit, extend);
        if (row == -1 && modes && dme_marked(hit)) {
            modes->moving = hit;
            modes->move_start = modes->move_now = p;
        }
        if (row >= 0 && modes && row < static_cast<int32_t>(g->selection.size()) && g->selection[row]) {
            dme_colmove_init(state, p, 0, &modes->colmove);
            return 1;
        }
        if (row >= 0)
            dme_select_column_row(state, hit, row - g->first_visible, 0);
    } else if (hit && dme_marked(hit) && extend) {
        // Pressed with Shift, a marked object leaves the selection.
        select_object(state, hit, true);
    } else if (hit && dme_marked(hit) && hit->cls != DME_LINK && modes) {
        // A box already marked is dragged with every other marked box.
        modes->moving = hit;
        modes->move_start = modes->move_now = p;
    } else {
        if (state->selection_group)
            dme_clear_column_selection(state, state->selection_group);
        if (hit) {
            select_object(state, hit, extend);
        } else if (modes) {
            // On empty diagram a rectangle is drawn; its release selects what it holds.
            modes->area = true;
            modes->area_extends = extend;
            modes->drag_start = modes->drag_now = p;
        }
        // A box pressed follows the pointer until the release, with the other marked boxes.
        if (hit && hit->cls != DME_LINK && modes && dme_marked(hit)) {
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
            if (dme_marked(o.get()) && !dme_is_removed(o.get()))
                marked.push_back(o.get());
        if (marked.empty())
            return 1;
        dme_pending_command *command = dme_begin_command(state, 8);
        command->objects = marked;
        dme_delete_do(state, &command->deleted, marked);
    } else if (character == 0x1A || ((character == 'z' || character == 'Z' || code == 'Z') && (modifiers & 4))) {
        // Control+Z is the Undo item's key: it does what the item says, Undo or Redo.
        return dme_menu_command(state, 32784);
    } else if (character == 0x19 || ((character == 'y' || character == 'Y' || code == 'Y') && (modifiers & 4))) {
        return dme_menu_command(state, 0x19);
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
            const int32_t dx = modes->move_now.x - modes->move_start.x, dy = modes->move_now.y - modes->move_start.y;
            for (dme_object *box : marked_boxes(state)) {
                const dme_rect r = box->rect;
                dme_tool_gesture outline{true, {r.x + dx, r.y + dy}, {r.x + r.w + dx, r.y + r.h + dy}};
                dme_tool_draw_gesture(state, &outline);
            }
        }
        // The rectangle a handle gives its box, and the area being selected.
        if (modes->reshaping || modes->area) {
            const dme_point offset{modes->drag_now.x - modes->drag_start.x, modes->drag_now.y - modes->drag_start.y};
            const dme_rect r = modes->reshaping ? reshaped(modes->reshaping->rect, modes->handle, offset)
                                                : spanned(modes->drag_start, modes->drag_now);
            dme_tool_gesture outline{true, {r.x, r.y}, {r.x + r.w, r.y + r.h}};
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
        if (tool >= 0)
            choose_tool(state, modes, tool);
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

// A data model that took the whole client area takes it again when it comes to the front after
// the main window changed its size (the layout grows it to show its whole palette): else the
// other document would show below it.
void refit_to_main_window(dme_state *state)
{
    if (auto *modes = static_cast<editor_modes *>(state->mode_state); modes && modes->fills_client)
        doc_refit_to_main_window(state->rc, state->window);
}

// The window's own events: the close box closes it through the shell, and the window's end
// frees the editor. The window coming to the front is the one the Edit menu's Undo and Redo
// act on.
int window_event(ut_context *, ui_event *event, void *data)
{
    auto *state = static_cast<dme_state *>(data);
    if (event->word[0] == UIEV_WIN_ACTIVATED) {
        if (shell_record *shell = state->rc->ui_shell)
            shell->active_window = state->window;
        refit_to_main_window(state);
        dme_label_undo_item(state);
        return 0;
    }
    // A button of the window's bar whose command no menu of the main window holds (those the
    // toolkit runs as that menu's item): the editor's own, else the menus' for this window.
    if (event->word[0] == UIEV_WIN_TOOLBAR_COMMAND) {
        const int32_t command = int32_t(event->word[2] & 0xFFFF);
        if (!dme_window_command(state, command))
            if (shell_record *shell = state->rc->ui_shell; shell && shell->menu_command)
                shell->menu_command(state->rc, command, state->window);
        return 1;
    }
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
        if (shell_record *shell = state->rc->ui_shell; shell && shell->active_window == state->window)
            shell->active_window = nullptr;
        dme_close_editor(state->rc, state);
        return 1;
    }
    return 0;
}

}  // namespace

namespace {

std::vector<std::pair<dme_object *, dme_rect>> rectangles(dme_state *state)
{
    std::vector<std::pair<dme_object *, dme_rect>> out;
    for (auto &o : state->objects)
        if (o->cls != DME_LINK)
            out.emplace_back(o.get(), o->rect);
    return out;
}

// The boxes back at the rectangles kept, with their bounds, connectors and links following.
void put_rectangles(dme_state *state, const std::vector<std::pair<dme_object *, dme_rect>> &kept)
{
    bool moved = false;
    for (const auto &[o, r] : kept) {
        if (o->rect.x == r.x && o->rect.y == r.y && o->rect.w == r.w && o->rect.h == r.h)
            continue;
        dme_repaint_rect(state, o->bounds);
        o->rect = r;
        moved = true;
        dme_object_bounds(state, o, 3);
        dme_repaint_rect(state, o->bounds);
    }
    if (!moved)
        return;
    for (auto &o : state->objects) {
        if (dme_is_removed(o.get()))
            continue;
        if (o->cls == DME_QUERY) {
            dme_query_attach_top_group(state, o.get());
        } else if (o->cls == DME_GROUP) {
            if (dme_object *child = dme_find_diagram_object(state, static_cast<dme_group_record *>(o->record)->child_group))
                dme_group_set_connector(state, child, o.get());
        } else if (o->cls == DME_LINK) {
            auto *l = static_cast<dme_link_record *>(o->record);
            if (l->parent_group)
                dme_link_route_from_group(state, o.get(), l->parent_group);
            if (l->query)
                dme_link_route_to_query(state, o.get(), l->query);
        }
    }
}

}  // namespace

namespace {

void free_record(dme_object *o)
{
    switch (o->cls) {
    case DME_QUERY: delete static_cast<dme_query_record *>(o->record); break;
    case DME_GROUP: delete static_cast<dme_group_record *>(o->record); break;
    case DME_COLUMN:
    case DME_PARAMETER: delete static_cast<dme_column_record *>(o->record); break;
    case DME_LINK: delete static_cast<dme_link_record *>(o->record); break;
    default: break;
    }
    o->record = nullptr;
}

// Once no command can bring them back, the boxes a delete or an undone creation left marked
// removed leave the diagram: the next store of the report frees their definitions.
void purge_removed(dme_state *state)
{
    std::vector<dme_object *> gone;
    for (auto &o : state->objects)
        if (dme_is_removed(o.get()))
            gone.push_back(o.get());
    if (gone.empty())
        return;
    const auto is_gone = [&](dme_object *o) { return std::find(gone.begin(), gone.end(), o) != gone.end(); };
    const auto scrub = [&](std::vector<dme_object *> &list) { list.erase(std::remove_if(list.begin(), list.end(), is_gone), list.end()); };
    for (auto &o : state->objects) {
        if (is_gone(o.get()))
            continue;
        if (o->cls == DME_GROUP) {
            auto *g = static_cast<dme_group_record *>(o->record);
            scrub(g->outgoing);
            scrub(g->members);
        } else if (o->cls == DME_QUERY) {
            scrub(static_cast<dme_query_record *>(o->record)->incoming);
        } else if (o->cls == DME_LINK) {
            auto *l = static_cast<dme_link_record *>(o->record);
            for (dme_object **end : {&l->parent_group, &l->child_group, &l->query})
                if (*end && is_gone(*end))
                    *end = nullptr;
        }
    }
    if (state->selection_group && is_gone(state->selection_group))
        state->selection_group = nullptr;
    if (state->autoscroll && is_gone(state->autoscroll))
        dme_stop_autoscroll(state);
    if (auto *modes = static_cast<editor_modes *>(state->mode_state)) {
        if (modes->moving && is_gone(modes->moving))
            modes->moving = nullptr;
        if (modes->reshaping && is_gone(modes->reshaping))
            modes->reshaping = nullptr;
        if (modes->colmove.box && is_gone(modes->colmove.box))
            modes->colmove = dme_colmove_record{};
    }
    dme_tree_remove(state, gone);
    for (dme_object *o : gone)
        free_record(o);
    state->objects.erase(std::remove_if(state->objects.begin(), state->objects.end(),
                                        [&](const std::unique_ptr<dme_object> &o) { return is_gone(o.get()); }),
                         state->objects.end());
}

}  // namespace

dme_pending_command *dme_begin_command(dme_state *state, int32_t code)
{
    auto *command = new dme_pending_command;
    command->code = code;
    // The dispatcher commits the command before; the rectangles are those it left.
    vgichd(graphics_of(state), &state->display->root.base, uint32_t(code), VGI_DO, command, nullptr);
    dme_label_undo_item(state);
    return state->pending;
}

void dme_commit_command(dme_state *state)
{
    vg_context *ctx = state->display ? &state->display->graphics : nullptr;
    if (ctx && ctx->pending_command)
        ctx->commands[ctx->pending_command->row].commit(ctx, nullptr);
}

int32_t dme_zoom_command(dme_state *state, int32_t out, dme_point focus)
{
    dme_pending_command *command = dme_begin_command(state, out ? 28 : 27);
    command->zoom = {focus, state->zoom, {state->transform.origin_x, state->transform.origin_y}};
    // At the limits the step does nothing; the command stands all the same, and its undo
    // takes the view back to where it was.
    if (out ? !diagram_fits(state) : state->zoom <= 3)
        show_zoomed(state, state->zoom + (out ? -1 : 1), focus);
    return 0;
}

namespace {

// One step of the pending command: undo (1) or redo (2).
int32_t step(dme_state *state, dme_pending_command *command, int32_t kind)
{
    const bool undo = kind == 1;
    switch (command->code) {
    case 27: case 28: {
        const dme_zoom_record &z = command->zoom;
        if (undo) {
            show_zoomed(state, z.zoom_before, {});
            state->transform.origin_x = z.origin_before.x;
            state->transform.origin_y = z.origin_before.y;
            update_scroll_bars(toolkit(state->rc), state);
        } else if (command->code == 28 ? !diagram_fits(state) : state->zoom <= 3) {
            show_zoomed(state, state->zoom + (command->code == 28 ? -1 : 1), z.focus);
        }
        return 0;
    }
    case 8:
        if (undo)
            return dme_delete_undo(state, &command->deleted);
        command->deleted = dme_delete_command{};
        return dme_delete_do(state, &command->deleted, command->objects);
    case 25:
        // The group takes back the rectangle it kept at the do; the rectangles before the do
        // come back after the step in any case.
        return scale_box(state, command->objects.front(), command->scaled);
    case 19: {
        int32_t status = 0;
        // Links go back last first and come again in their order.
        if (undo) {
            for (auto it = command->links.rbegin(); it != command->links.rend() && !status; ++it)
                status = dme_link_command_undo(state, &*it);
        } else {
            for (auto it = command->links.begin(); it != command->links.end() && !status; ++it)
                status = dme_link_command_redo(state, &*it);
            // The link given again is given its dialog again, as when it was made.
            if (!status && !command->links.empty() && command->links.front().link && dme_define_after_create(state))
                dmd_open_object_dialog(state, command->links.front().link, nullptr);
        }
        return status;
    }
    case 32: case 35: case 36:
        return undo ? dme_cmd_new_column_undo(state, &command->column) : dme_cmd_new_column_redo(state, &command->column);
    case 33:
        return undo ? dme_cmd_move_columns_undo(state, &command->moved) : dme_cmd_move_columns_redo(state, &command->moved);
    case 34:
        if (command->created.definition) {
            if (undo)
                return dme_cmd_create_cross_product_undo(state, &command->created);
            const int32_t status = dme_cmd_create_cross_product_redo(state, &command->created);
            // The cross product given again is given its dialog again, as when it was drawn.
            if (!status && command->created.cross_product && command->created.box && dme_define_after_create(state))
                dmd_open_object_dialog(state, command->created.box, nullptr);
            return status;
        }
        // A query or report-level column made goes as a delete takes it, and comes back so.
        if (undo) {
            command->deleted = dme_delete_command{};
            const int32_t status = dme_delete_do(state, &command->deleted, command->objects);
            for (dme_object *o : command->objects)
                dme_mark(o, false);
            return status;
        }
        return dme_delete_undo(state, &command->deleted);
    default: return 0;
    }
}

bool zooms(const dme_pending_command *command) { return command->code == 27 || command->code == 28; }

dme_state *editor_of(vg_context *ctx) { return reinterpret_cast<dme_display *>(ctx)->editor; }

// The editor's command the graphics context holds as its pending one.
dme_pending_command *pending_of(vg_context *ctx)
{
    return static_cast<dme_pending_command *>(ctx->pending_command->array);
}

// The do of every row of the editor's own: the command, filled by the tool or key that gives
// it, becomes the graphics context's pending command.
vg_status command_do(vg_context *ctx, vg_object *, vg_update_record *, void *argument)
{
    dme_state *state = editor_of(ctx);
    auto *command = static_cast<dme_pending_command *>(argument);
    auto *record = new vg_command_record{};
    record->row = uint8_t(command->code);
    record->array = command;
    record->count = 1;
    command->before = rectangles(state);
    ctx->pending_command = record;
    state->pending = command;
    state->undone = 0;
    return 0;
}

vg_status command_undo(vg_context *ctx, vg_object *, vg_update_record *)
{
    dme_state *state = editor_of(ctx);
    dme_pending_command *command = pending_of(ctx);
    command->after = rectangles(state);
    state->undone = 1;
    const int32_t status = step(state, command, 1);
    put_rectangles(state, command->before);
    command->state = ctx->pending_command->state = VG_COMMAND_UNDONE;
    // A zoom changes the view, not the report.
    if (!zooms(command))
        state->changed = 1;
    dme_clear_selection_marks(state);
    // What a delete took comes back selected, as it was when it went.
    if (command->code == 8)
        for (dme_object *o : command->objects)
            dme_mark(o, true);
    return static_cast<vg_status>(status);
}

vg_status command_redo(vg_context *ctx, vg_object *, vg_update_record *)
{
    dme_state *state = editor_of(ctx);
    dme_pending_command *command = pending_of(ctx);
    state->undone = 0;
    const int32_t status = step(state, command, 2);
    put_rectangles(state, command->after);
    command->state = ctx->pending_command->state = VG_COMMAND_REDONE;
    if (!zooms(command))
        state->changed = 1;
    return static_cast<vg_status>(status);
}

vg_status command_commit(vg_context *ctx, vg_object *)
{
    dme_state *state = editor_of(ctx);
    dme_pending_command *command = pending_of(ctx);
    switch (command->code) {
    case 19:
        for (dme_link_command &link : command->links)
            dme_link_command_commit(state, &link);
        break;
    case 32: case 35: case 36: dme_cmd_new_column_commit(state, &command->column); break;
    case 34: dme_cmd_create_cross_product_commit(state, &command->created); break;
    default: break;
    }
    delete ctx->pending_command;
    ctx->pending_command = nullptr;
    state->pending = nullptr;
    state->undone = 0;
    delete command;
    purge_removed(state);
    return 0;
}

// The data-model command table, numbered as the layout's: the editor's own commands on their
// codes, the library's selection rows 10 and 11 and area selection rows 3 and 12, which mark
// the objects on the diagram's tree, and its move (9), which moves the marked boxes through
// their classes' move entries. A box reshaped (25) and the magnifier's steps (27, 28) are the
// editor's own rows: a reshaped box keeps its rows whole, which the library's scale does not
// know.
struct model_command_table {
    vg_command_row rows[DME_COMMAND_COUNT]{};
    model_command_table()
    {
        // Select All (1), and the selection mode's presses: the library's toggle (10) and select (11).
        rows[1] = {vgcado, vgcaud, vgcard, vgcacm, 0};
        rows[10] = {vgcodo, vgcoud, vgcord, vgcocm, 0};
        rows[11] = {vgcpdo, vgcpud, vgcprd, vgcpcm, 1};
        // A rectangle drawn on empty diagram: the objects within added (3) or made the selection (12).
        rows[3] = {vgccdo, vgccud, vgccrd, vgcccm, 0};
        rows[12] = {vgcrdo, vgcrud, vgcrrd, vgcrcm, 1};
        rows[9] = {vgcmdo, vgcmud, vgcmrd, vgcmcm, 0x101};
        const vg_command_row own{command_do, command_undo, command_redo, command_commit, 0x101};
        for (const int code : {8, 19, 25, 32, 33, 34, 35, 36})
            rows[code] = own;
        for (const int code : {27, 28})
            rows[code] = {command_do, command_undo, command_redo, command_commit, 1};
    }
};

// A diagram object drawn as the editor draws its class; a group inside a cross product is
// drawn by its cross product, over it.
vg_status draw_diagram_object(vg_context *ctx, vg_object *node, const vg_rect *, const vg_view_transform *)
{
    dme_state *state = editor_of(ctx);
    auto *o = reinterpret_cast<dme_object *>(node);
    switch (o->cls) {
    case DME_QUERY: return static_cast<vg_status>(dme_query_draw(state, o));
    case DME_GROUP:
        if (dme_stored(state->rc, static_cast<dme_group_record *>(o->record)->definition, "PRODUCT_ID") != 0)
            return 0;
        return static_cast<vg_status>(dme_group_draw(state, o));
    case DME_COLUMN:
    case DME_PARAMETER: return static_cast<vg_status>(dme_column_draw(state, o));
    case DME_LINK: return static_cast<vg_status>(dme_link_draw(state, o));
    default: return 0;
    }
}

// A marked object's selection handles, as the base classes draw theirs: a box's at its corners
// and edge middles, a link's on each point of its polyline. A group whose column rows are
// selected shows those rows instead.
vg_status highlight_diagram_object(vg_context *ctx, vg_object *node, const vg_point *size, int32_t,
                                   const vg_view_transform *t)
{
    dme_state *state = editor_of(ctx);
    auto *o = reinterpret_cast<dme_object *>(node);
    if (dme_is_removed(o) || (o->cls == DME_GROUP && o == state->selection_group))
        return 0;
    if (o->cls != DME_LINK)
        return hfk::draw_box_handles(ctx, {o->rect.x, o->rect.y, o->rect.w, o->rect.h}, size, t);
    for (const dme_point &p : o->points)
        if (const vg_status status = hfk::draw_handle(ctx, {p.x, p.y}, size, t))
            return status;
    return 0;
}

// The library's hit tests of the diagram's objects; one a delete holds is not found. Inside: a
// box's rectangle (a member of a cross product before the cross product around it), a link's
// line within the tolerance. Near: a group box's edge. A handle: one of a marked query or group
// box's, but for a group showing its selected rows instead.
vg_status pick_inside(vg_context *ctx, vg_object *node, const vg_point *p, const vg_tolerance *t, vg_object **hit)
{
    dme_state *state = editor_of(ctx);
    auto *o = reinterpret_cast<dme_object *>(node);
    const dme_point at{p->x, p->y};
    dme_object *found = nullptr;
    *hit = nullptr;
    if (dme_is_removed(o))
        return 0;
    if (o->cls == DME_GROUP) {
        dme_group_pick_inside(state, o, at, t->x, &found);
        for (dme_object *m : static_cast<dme_group_record *>(o->record)->members)
            if (!found)
                dme_group_pick_inside(state, m, at, t->x, &found);
    } else if (o->cls == DME_LINK) {
        dme_link_pick(state, o, at, t->x, &found);
    } else if (at.x >= o->rect.x && at.y >= o->rect.y && at.x <= o->rect.x + o->rect.w && at.y <= o->rect.y + o->rect.h) {
        found = o;
    }
    *hit = found ? &found->node : nullptr;
    return 0;
}

vg_status pick_near(vg_context *ctx, vg_object *node, const vg_point *p, const vg_tolerance *t, vg_object **hit)
{
    auto *o = reinterpret_cast<dme_object *>(node);
    dme_object *found = nullptr;
    if (!dme_is_removed(o))
        dme_group_pick_near(editor_of(ctx), o, {p->x, p->y}, t->x, &found);
    *hit = found ? &found->node : nullptr;
    return 0;
}

vg_status pick_handle(vg_context *ctx, vg_object *node, const vg_point *p, const vg_tolerance *t, int32_t, vg_object **hit)
{
    auto *o = reinterpret_cast<dme_object *>(node);
    const vg_rect r{o->rect.x, o->rect.y, o->rect.w, o->rect.h};
    const bool shown = dme_marked(o) && !dme_is_removed(o) && o != editor_of(ctx)->selection_group;
    *hit = shown && vgucbh(&r, p, t) ? node : nullptr;
    return 0;
}

vg_status object_bounds(vg_context *ctx, vg_object *node, int32_t kind)
{
    return static_cast<vg_status>(dme_object_bounds(editor_of(ctx), reinterpret_cast<dme_object *>(node), kind));
}

// The library's move of one marked object: a box through the editor's move, which takes its
// links, connectors and rows along; a cross product takes its members that are not marked
// themselves (a marked one is moved as one of the selection). A link follows its boxes.
vg_status move_diagram_object(vg_context *ctx, vg_object *node, const vg_point *offset)
{
    dme_state *state = editor_of(ctx);
    auto *o = reinterpret_cast<dme_object *>(node);
    if (o->cls == DME_LINK || dme_is_removed(o))
        return 0;
    const std::vector<dme_object *> marked = marked_boxes(state);
    return static_cast<vg_status>(dme_move_tool_finish(state, o, {offset->x, offset->y}, &marked));
}

// The library's classes 0 to 10, class 11 unused, and the diagram's: 12 query box, 13 group box
// (also a cross product), 14 report-level column box, 15 parameter box, 16 plain rectangle,
// 17 data-link arrow, each under the library's base class.
struct model_class_table {
    vg_class rows[DME_LINK + 1]{};
    model_class_table()
    {
        for (int c = 0; c < VG_CLASS_COUNT; ++c)
            rows[c] = hfkast[c];
        static const char *const names[] = {"query", "group", "column", "parameter", "rectangle", "link"};
        for (int c = DME_QUERY; c <= DME_LINK; ++c) {
            rows[c].name = names[c - DME_QUERY];
            rows[c].dr = draw_diagram_object;
            rows[c].hl = highlight_diagram_object;
            rows[c].pi = pick_inside;
            rows[c].bb = object_bounds;
            rows[c].mv = move_diagram_object;
            rows[c].object_size = sizeof(dme_object);
            rows[c].parent_and_id = VG_CLASS_BASE;
        }
        rows[DME_GROUP].pn = pick_near;
        for (const int c : {DME_QUERY, DME_GROUP})
            rows[c].ch = pick_handle;
    }
};

vg_context *graphics_of(dme_state *state)
{
    if (!state->display) {
        state->display = new dme_display{};
        vg_context *ctx = &state->display->graphics;
        // The tree and the commands' records take the program's own memory, not the toolkit's:
        // the diagram may outlive the toolkit it was first drawn with.
        ctx->util.toolkit = toolkit(state->rc);
        ctx->util.allocate = [](void *, void **out, size_t n) -> uint32_t {
            *out = std::malloc(n);
            return *out ? 0 : uint32_t(VG_POOL_NO_MEMORY);
        };
        ctx->util.reallocate = [](void *, void **p, void *old, size_t n) -> uint32_t {
            void *grown = std::realloc(old, n);
            if (!grown)
                return uint32_t(VG_NO_MEMORY_TO_GROW);
            *p = grown;
            return 0;
        };
        ctx->util.release = [](void *, void *block) { std::free(block); };
        vg_context_defaults(ctx);
        state->display->editor = state;
        state->display->root.base.cls = VG_CLASS_GROUP;
        uint8_t count = 0;
        ctx->util.classes = dme_class_table(&count);
        ctx->class_count = count;
        ctx->modes = dme_mode_list(&count);
        ctx->mode_count = count;
        ctx->palette_slot_count = DME_PALETTE_SLOTS;
        ctx->extend_mask = 1;  // Shift
        ctx->commands = dme_command_table(&count);
        ctx->command_count = count;
    }
    return &state->display->graphics;
}

}  // namespace

const vg_class *dme_class_table(uint8_t *count)
{
    static const model_class_table table;
    if (count)
        *count = DME_LINK + 1;
    return table.rows;
}

int32_t dme_tree_append(dme_state *state, dme_object *object)
{
    vg_context *ctx = graphics_of(state);
    object->node.cls = uint8_t(object->cls);
    // Boxes move with the library's move; a link follows its boxes.
    object->node.user_number = int32_t(VG_ALLOW_SELECT | (object->cls == DME_LINK ? 0 : VG_ALLOW_MOVE));
    vg_object *node = &object->node;
    return static_cast<int32_t>(vgogsa(ctx, &state->display->root.base, &node, 1, 0));
}

void dme_tree_remove(dme_state *state, const std::vector<dme_object *> &objects)
{
    if (!state->display || objects.empty())
        return;
    std::vector<vg_object *> nodes;
    for (dme_object *o : objects)
        nodes.push_back(&o->node);
    vgogcd(&state->display->graphics, &state->display->root.base, nodes.data(), int32_t(nodes.size()), 0);
}

dme_object *dme_object_at(dme_state *state, dme_point p)
{
    vg_context *ctx = graphics_of(state);
    // A link's line is found within three pixels of the first zoom, at every zoom.
    constexpr int32_t reach = 3 * 8192 / 96;
    const vg_tolerance tolerance{reach, reach};
    const vg_point point{p.x, p.y};
    vg_object *root = &state->display->root.base, *hit = nullptr;
    vg_hit_inside(ctx, root, &point, &tolerance, &hit);
    if (!hit)
        vg_hit_near(ctx, root, &point, &tolerance, &hit);
    return reinterpret_cast<dme_object *>(hit);
}

int32_t dme_draw_diagram(dme_state *state)
{
    vg_context *ctx = graphics_of(state);
    const dme_view &v = state->transform;
    const vg_view_transform t{v.num, v.den, v.num, v.den, 0, v.origin_x, v.origin_y};
    const vg_rect everywhere{-(1 << 30), -(1 << 30), INT32_MAX, INT32_MAX};
    // The handles are drawn where the diagram is, whichever toolkit that is now.
    ctx->util.toolkit = toolkit(state->rc);
    if (const vg_status status = vg_draw(ctx, &state->display->root.base, &everywhere, &t))
        return static_cast<int32_t>(status);
    // Over the picture, each marked object's handles in the dark pen, DME_HANDLE_PIXELS square
    // at every zoom.
    const vg_group &root = state->display->root;
    const vg_point size{DME_HANDLE_PIXELS * v.den / v.num, DME_HANDLE_PIXELS * v.den / v.num};
    bool pen = false;
    for (int32_t i = 0; i < root.count; ++i) {
        vg_object *o = root.members[i];
        const vg_class *c = vg_class_of(ctx, o);
        if (!(o->flags & VG_FLAG_SELECTED) || !c || !c->hl)
            continue;
        if (!pen) {
            const ui_string solid{const_cast<char *>("solid"), -1, 0};
            uigrsp(ctx->util.toolkit, &solid);
            uigrst(ctx->util.toolkit, 1);
            uigrsf(ctx->util.toolkit, state->pixels[0]);
            pen = true;
        }
        if (const vg_status status = c->hl(ctx, o, &size, 0, &t))
            return static_cast<int32_t>(status);
    }
    return 0;
}

const vg_command_row *dme_command_table(uint8_t *count)
{
    static const model_command_table table;
    if (count)
        *count = DME_COMMAND_COUNT;
    return table.rows;
}

namespace {

// The pending command Undo and Redo act on: one of the editor's own, or the library's move of
// boxes; the library's selection commands are not offered.
const vg_command_record *undoable(dme_state *state)
{
    const vg_command_record *r = state->display ? state->display->graphics.pending_command : nullptr;
    return r && (state->pending || r->row == 9) ? r : nullptr;
}

}  // namespace

int32_t dme_undo_command(dme_state *state)
{
    const vg_command_record *r = undoable(state);
    if (!r || r->state == VG_COMMAND_UNDONE)
        return static_cast<int32_t>(0x5FFF00C9);
    return static_cast<int32_t>(vgichd(graphics_of(state), &state->display->root.base, r->row, VGI_UNDO, nullptr, nullptr));
}

int32_t dme_redo_command(dme_state *state)
{
    const vg_command_record *r = undoable(state);
    if (!r || r->state != VG_COMMAND_UNDONE)
        return static_cast<int32_t>(0x5FFF00CA);
    return static_cast<int32_t>(vgichd(graphics_of(state), &state->display->root.base, r->row, VGI_REDO, nullptr, nullptr));
}

void dme_label_undo_item(dme_state *state)
{
    const vg_command_record *r = undoable(state);
    menu_label_undo_item(state->rc, r != nullptr, r && r->state == VG_COMMAND_UNDONE);
}

int32_t dme_window_command(dme_state *state, int32_t command)
{
    if (command != 28682 && command != 203)
        return 0;
    // The keys go on to the diagram, not to the bar or menu chosen: Delete after Select All.
    if (state->view)
        uifst(toolkit(state->rc), state->view);
    if (command == 28682) {
        // The library's Select All; the dispatcher lets go of the command before, so the
        // library's move, taken back, moves what is selected.
        if (state->selection_group)
            dme_clear_column_selection(state, state->selection_group);
        vgichd(graphics_of(state), &state->display->root.base, 1, VGI_DO, nullptr, nullptr);
        dme_label_undo_item(state);
        repaint_all(state);
        return 1;
    }
    if (dme_object *group = state->selection_group; group && group->cls == DME_GROUP) {
        auto *g = static_cast<dme_group_record *>(group->record);
        auto *definition = static_cast<defobj_group *>(defmem_lock(state->rc, g->definition));
        ca_list *columns = definition ? definition->columns : nullptr;
        if (definition)
            defmem_unlock(state->rc, g->definition);
        const int32_t n = columns ? calpnitems(state->rc->ca, columns) : 0;
        for (int32_t row = 0; row < n && row < static_cast<int32_t>(g->selection.size()); ++row)
            if (g->selection[size_t(row)]) {
                dmd_open_object_dialog(state, nullptr, reinterpret_cast<defhandle *>(calpitem(state->rc->ca, columns, row)));
                return 1;
            }
    }
    for (auto &o : state->objects)
        if (dme_marked(o.get()) && !dme_is_removed(o.get())) {
            dmd_open_object_dialog(state, o.get(), nullptr);
            return 1;
        }
    return 1;
}

int32_t dme_menu_command(dme_state *state, int32_t command)
{
    run_context *rc = state->rc;
    // The menu's item and its key Ctrl+Z take back what the last step did, or give it again
    // once it was taken back, as the item's label says; Ctrl+Y only redoes. Nothing to undo
    // or redo is no failure.
    const bool undone = state->pending && state->pending->state == 1;
    const bool item = command == 32784 || command == 28711;
    if (item && !undone)
        dme_undo_command(state);
    else if (command == 0x19 || item)
        dme_redo_command(state);
    else
        return 0;
    dme_label_undo_item(state);
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    repaint_all(state);
    return 1;
}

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
    dme_commit_command(state);
    if (state->display)
        vg_free(&state->display->graphics, state->display->root.members);
    delete state->display;
    delete static_cast<editor_modes *>(state->mode_state);
    for (auto &o : state->objects)
        free_record(o.get());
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
        // The window kind's bar across the top at its own height (none is no failure: the
        // shell has said why), the tools and the diagram below it.
        int16_t top = 0;
        editor_modes *modes = modes_of(state);
        if (ui_view *bar = modes && rc->ui_shell && rc->ui_shell->toolbar && dme_register_toolbar_icons()
                               ? rc->ui_shell->toolbar(rc, content, nullptr, 101)
                               : nullptr) {
            ui_view_attrs height{};
            height.mask = 0x10;
            uivwg(tk, bar, &height);
            top = height.height;
            ui_view_attrs across{};
            across.mask = 0x4 | 0x10;
            across.width = size.width;
            across.height = top;
            uivws(tk, bar, &across);
            uivwmp(tk, bar);
            modes->toolbar = bar;
            modes->top = top;
        }
        ui_view_attrs a{};
        a.mask = 0x1 | 0x10 | 0x8000;
        a.mask |= 0x4;
        a.callback = diagram_event;
        a.user_data = state;
        a.x = DME_PALETTE_WIDTH;
        a.y = top;
        a.width = static_cast<int16_t>(std::max(16, size.width - DME_PALETTE_WIDTH));
        a.height = std::max<int16_t>(static_cast<int16_t>(size.height - top), 16);
        a.background = uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF);
        view = uivwc(tk, uidnvc(), content, &a, nullptr);
        uivwmp(tk, view);
        state->view = view;
        // The tools stand in a strip at the window's left edge.
        if (modes) {
            ui_view_attrs strip = a;
            strip.callback = palette_event;
            strip.x = 0;
            strip.width = DME_PALETTE_WIDTH;
            modes->palette = uivwc(tk, uidnvc(), content, &strip, nullptr);
            if (modes->palette)
                uivwmp(tk, modes->palette);
            for (int32_t horizontal = 0; horizontal < 2; ++horizontal) {
                ui_view_attrs v{};
                v.mask = 0x1 | 0x10;
                v.callback = scroll_bar_event;
                v.user_data = state;
                v.width = v.height = kBar;
                ui_scrollbar_attrs b{};
                b.mask = 0x4 | 0x8;
                b.horizontal = horizontal;
                ui_view *bar = uisbc(tk, content, &v, &b);
                if (bar)
                    uivwmp(tk, bar);
                (horizontal ? modes->hbar : modes->vbar) = bar;
            }
            lay_out(tk, state, size.width, size.height);
        }
        ui_view_attrs c{};
        c.mask = 0x1;
        c.callback = content_event;
        c.user_data = state;
        uivws(tk, content, &c);
    }
    if (!window || !view) {
        state->view = nullptr;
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
    defhandle *data_model = nullptr;
    if (auto *m = static_cast<defobj_module *>(defmem_lock(rc, document->module))) {
        data_model = m->data_model;
        defmem_unlock(rc, document->module);
    }
    if (editor_modes *modes = modes_of(state))
        modes->fills_client = doc_place_in_main_window(rc, window, data_model, 2 * DME_PALETTE_WIDTH);
    show_stored_zoom(state, data_model);
    uiwnsh(tk, window);
    return 0;
}

int32_t dme_editor_opener(run_context *rc, shell_document_record *document, int32_t command)
{
    if (command != 306)
        return 0;
    return dme_open_editor(rc, document) == 0 ? 1 : 0;
}
