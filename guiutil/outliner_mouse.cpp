// The outliner's pointer input: the hit test, presses and releases with their selection modes
// (a press on a node already selected waits for the release, so that a multiple selection can
// be dragged), the context menu, and dragging nodes with the toolkit's drag-and-drop service
// in the outliner's format "vusk", with drop tracking and its feedback.
//
// Entry points: vuskfi, vuskdx, vusked.
#include "outliner_internal.h"

#include <algorithm>
#include <cstdlib>

#include "win.h"
#include "kolvane_drag.h"

namespace vusk {
namespace {

// State bit 0x2 keeps a node and all below it out of the hit test. The root is the exception: with
// the bit set it gives up only its own box, and its children are still searched.
bool hidden(const vusk_node *n) { return (n->state & 0x2) != 0; }

// Walks the tree in pre-order and returns the first node whose box takes the point. In list kinds
// only the lower edge is compared, so the order of the walk does the rest: with rows of height 20
// at y 0 and 20, y = 20 gives the first row and y = 21 the second. A y above the first row also
// gives the first row, and x plays no part.
vusk_node *hit_in(vusk_outliner *o, vusk_node *n, int32_t x, int32_t y)
{
    const bool list = list_kind(o);
    if (n != o->root && hidden(n))
        return nullptr;
    const vusk_rect &b = n->bounds;
    if (b.height > 0 && !(n == o->root && hidden(n))) {
        if (list ? y <= b.y + b.height : (x >= b.x && x <= b.x + b.width && y >= b.y && y <= b.y + b.height))
            return n;
    }
    // Children are reached only through an open node (bit 0x1). A hidden root skips this test and
    // the subtree test below, or nothing under it could be hit.
    if (!(n->state & 0x1) && !(n == o->root && hidden(n)))
        return nullptr;
    // The subtree box prunes the search, so it has to be up to date with the layout: a child lying
    // outside it is never tried.
    const vusk_rect &s = n->subtree;
    const bool inside = list ? y <= s.y + s.height
                             : (x >= s.x && x <= s.x + s.width && y >= s.y && y <= s.y + s.height);
    if (!inside && !(n == o->root && hidden(n)))
        return nullptr;
    for (vusk_node *c = n->first_child; c; c = c->next)
        if (vusk_node *hit = hit_in(o, c, x, y))
            return hit;
    return nullptr;
}

// Event points of a content view in outliner coordinates.
void to_outliner(const vusk_pane &p, const ui_event *event, int x_word, int32_t *x, int32_t *y)
{
    *x = int16_t(event->word[x_word]) - (p.base_x + p.origin_x);
    *y = int16_t(event->word[x_word + 1]) - (p.base_y + p.origin_y);
}

// Hands the event to the callback registered on the outliner's own view, as the events arrive on
// the content views of the panes. The callback's result is dropped, so callers choose their own
// return value.
void to_owner_view(ut_context *context, vusk_outliner *o, ui_event *event)
{
    ui_view_attrs handler{};
    handler.mask = UIVA_CALLBACK;
    if (uivwg(context, o->view, &handler) == 0 && handler.callback)
        handler.callback(context, event, handler.user_data);
}

void set_cursor(ut_context *context, vusk_outliner *o, const char *name)
{
    if (!o->window)
        return;
    ui_window_attrs a{};
    a.mask = UIWA_CURSOR;
    a.cursor_name = ui_string{const_cast<char *>(name), -1, 0};
    uiwns(context, o->window, &a);
}

// The pane becomes current before the focus moves, so code run by the focus change already finds
// the new pane in current_pane.
void take_focus(ut_context *context, vusk_outliner *o, int pane)
{
    o->current_pane = pane;
    uifst(context, o->panes[pane].content);
}

// Registers the format at first use and keeps the id in the outliner. The drag source and the drop
// target both get it here, which makes the two ends agree. While the id is still zero, the next
// call registers again.
uint32_t drag_format(ut_context *context, vusk_outliner *o)
{
    if (!o->drag_format) {
        static char name[] = "vusk";
        ui_string s{name, 4, 0};
        uiddfrg(context, &s, 0, 0, 1, &o->drag_format);
    }
    return o->drag_format;
}

void press(ut_context *context, vusk_outliner *o, int pane, ui_event *event)
{
    // Focus moves even when another button is already held. The return below then leaves the press
    // in progress, with its node, mode and button, untouched.
    take_focus(context, o, pane);
    if (o->button_down)
        return;
    int32_t x = 0, y = 0;
    to_outliner(o->panes[pane], event, 2, &x, &y);
    vusk_node *n = hit_test(o, x, y, 1);
    if (!n)
        return;
    // release() compares this button with its own event, so letting go of another button does not
    // end the press.
    o->pressed_button = int32_t(event->word[4]);
    o->click_count = int32_t(event->word[5]);
    o->modifiers = uint32_t(event->word[6]);
    o->current_node = n;
    o->press_x = o->current_x = x;
    o->press_y = o->current_y = y;
    o->drag_scroll_x = o->drag_scroll_y = 0;
    o->drop_node = o->under_pointer = nullptr;
    o->button_down = 1;
    o->right_click_guard = 1;
    o->drop_pane = pane;
    o->drop_operation = 1;
    const int32_t item = vuskngr(context, o, n, x, y);
    // vuskngr answers 7 when no item is hit, so the index is checked against item_count before it
    // is used.
    const bool box = item >= 0 && item < n->item_count && n->items[item].kind == 3;
    // Plain is mode 1, Control 2 and Shift 3, but on an item of kind 3 the modifiers leave the
    // mode at 1. Control still sets drop_operation to 2 there, since that choice concerns a later
    // drag and not the selection.
    uint8_t mode = 1;
    if (o->modifiers & UIKY_CONTROL) {
        mode = box ? 1 : 2;
        o->drop_operation = 2;
    } else if (o->modifiers & UIKY_SHIFT) {
        mode = box ? 1 : 3;
    }
    // A repeated click selects plainly whatever keys are held: a Control double click ends with
    // mode 1, while drop_operation stays 2.
    if (o->click_count > 1)
        mode = 1;
    o->selection_mode = mode;
    o->event_source = 2;
    o->press_selected = n->selected;
    // An unselected node is selected at once, so that a drag starting now carries it. For a
    // selected node press_pending leaves the work to release(), which drops it if a drag took
    // place.
    if (!n->selected)
        vuskoe(context, o, n, 1);
    else
        o->press_pending = 1;
}

// Ends the press begun by press(): carries out a selection that was put off, sets the cursor and
// reports a single click. After a drag all three are skipped and only the press state is cleared.
void release(ut_context *context, vusk_outliner *o, int pane, ui_event *event)
{
    if (!o->button_down || int32_t(event->word[4]) != o->pressed_button)
        return;
    o->modifiers = uint32_t(event->word[6]);
    to_outliner(o->panes[pane], event, 2, &o->current_x, &o->current_y);
    o->event_source = 2;
    // Both flags are needed: dragging is cleared when the pointer leaves or drops, while
    // drag_started_here lasts until the drag has ended.
    const bool dragged = o->dragging || o->drag_started_here;
    if (o->press_pending && !dragged && o->current_node)
        vuskoe(context, o, o->current_node, 1);
    if (!o->editing && !dragged) {
        // The node is read again from the outliner, since the selection call above may have
        // changed it. A null node gets 7, the same answer vuskngr gives for no item.
        vusk_node *n = o->current_node;
        const int32_t item = n ? vuskngr(context, o, n, o->current_x, o->current_y) : 7;
        // Both bits of 0x5 must be set on the text item; with 0x1 alone the cursor stays
        // "default".
        const bool text = n && n->selected && item >= 0 && item < n->item_count && n->items[item].kind == 1 &&
                          (n->items[item].flags & 0x5) == 0x5;
        set_cursor(context, o, text ? "insertion" : "default");
    }
    // Only a click count of exactly 1 is reported here, so the second release of a double click
    // sends no 0x800C.
    if (!dragged && o->current_node && o->click_count == 1) {
        int32_t answer = 0;
        dispatch(context, o, 0x800C, o->current_node, o->current_x, o->current_y, 0, nullptr, 0, 1, &answer);
    }
    o->click_count = 0;
    o->button_down = 0;
    o->press_pending = 0;
}

// Selects the node under the pointer if it is not selected yet, then sends 0x8048 to the node's
// class, or to the owner when no node was hit. The default handling runs in both cases.
void context_menu(ut_context *context, vusk_outliner *o, int pane, ui_event *event)
{
    take_focus(context, o, pane);
    int32_t x = 0, y = 0;
    to_outliner(o->panes[pane], event, 2, &x, &y);
    vusk_node *n = hit_test(o, x, y, 1);
    const int32_t guard = o->right_click_guard;
    // With the guard at 0, vuskns returns early for a node that is already selected, so a context
    // click inside a multiple selection keeps it whole. The old value is put back right after the
    // call.
    o->right_click_guard = 0;
    vuskns(context, o->view, n, 1, 1);
    o->right_click_guard = guard;
    int32_t answer = 0;
    const intptr_t params[4] = {x, y, 0, 0};
    vusk_event e;
    fill(o, &e, 0x8048, n, 0);
    e.view = o->panes[pane].content;
    // The event takes the local x and y because vuskns has just overwritten current_x and
    // current_y with the corner of the node.
    e.param[0] = params[0];
    e.param[1] = params[1];
    if (n)
        to_class(context, o, n->node_class, &e);
    else
        owner_handled(context, o, &e);
    run_default(context, o, &e);
    (void)answer;
}

// The library's three drag cursors, 32 by 32 in two planes: '.' shows the screen, 'k' black,
// 'w' white. Drawn once per program and kept by the window system as module resources.
struct drag_picture {
    // Each row has 32 cells and a terminating zero, so a row can be read as a string.
    char pixels[32][33];
    void clear()
    {
        for (auto &row : pixels) {
            std::fill(row, row + 32, '.');
            row[32] = 0;
        }
    }
    void set(int x, int y, char c)
    {
        // Cells outside the picture are dropped, so the shapes may be placed near an edge without
        // checks of their own.
        if (x >= 0 && x < 32 && y >= 0 && y < 32)
            pixels[y][x] = c;
    }
    // The arrow with its tip at (x, y): white inside a black edge.
    void arrow(int x, int y)
    {
        // The head is a triangle in which row r has r + 1 cells, closed by an all-black row 11.
        // The shaft below it fills columns 3 to 6 of rows 12 to 16.
        for (int r = 0; r <= 11; ++r)
            for (int c = 0; c <= r; ++c)
                set(x + c, y + r, c == 0 || c == r || r == 11 ? 'k' : 'w');
        for (int r = 12; r <= 16; ++r)
            for (int c = 3; c <= 6; ++c)
                set(x + c, y + r, c == 3 || c == 6 || r == 16 ? 'k' : 'w');
    }
    void box(int x, int y, int w, int h)
    {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                set(x + c, y + r, r == 0 || c == 0 || r == h - 1 || c == w - 1 ? 'k' : 'w');
    }
    // Compares squared distances, so no root is needed. For ring(8, 25, 5, 2) the cells with d
    // from 4 to 25 are drawn: black up to 9 and from 16 on, white between.
    void ring(int cx, int cy, int outer, int inner)
    {
        for (int y = cy - outer; y <= cy + outer; ++y)
            for (int x = cx - outer; x <= cx + outer; ++x) {
                const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d <= outer * outer && d >= inner * inner)
                    set(x, y, d >= (outer - 1) * (outer - 1) || d <= (inner + 1) * (inner + 1) ? 'k' : 'w');
            }
    }
    // Packs the picture into two planes of 4 bytes a row, leftmost cell in the highest bit; x = 10
    // is bit 0x20 of byte 1. A set AND bit with a clear XOR bit keeps the screen, both clear give
    // black, and XOR alone gives white.
    win_cursor *add(const char *name, int hot_x, int hot_y) const
    {
        uint8_t and_plane[32 * 4] = {}, xor_plane[32 * 4] = {};
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint8_t bit = uint8_t(0x80 >> (x % 8));
                if (pixels[y][x] == '.')
                    and_plane[y * 4 + x / 8] |= bit;
                else if (pixels[y][x] == 'w')
                    xor_plane[y * 4 + x / 8] |= bit;
            }
        return win_register_cursor("dostrim.dll", name, 32, 32, hot_x, hot_y, and_plane, xor_plane);
    }
};

void register_drag_cursors()
{
    // The first cursor stands for all three, as they are registered together. The module name must
    // match the one in the "<dostrim.dll>" strings of begin_drag.
    if (win_load_cursor("dostrim.dll", "vusksd"))
        return;
    drag_picture p;
    p.clear();
    // The tip of the arrow is also the hot spot passed to add(), so the two pairs of numbers have
    // to change together.
    p.arrow(7, 8);
    p.box(14, 20, 12, 9);
    p.add("vusksd", 7, 8);
    p.clear();
    p.arrow(11, 10);
    p.box(17, 21, 10, 8);
    p.ring(8, 25, 5, 2);
    p.add("vuskmd", 11, 10);
    p.clear();
    p.ring(9, 9, 8, 5);
    // Draws the slash after the ring so that it crosses over it: one white cell between two black
    // ones on each of 11 rows, from upper left to lower right.
    for (int i = -5; i <= 5; ++i)
        for (int t = -1; t <= 1; ++t)
            p.set(9 + i + t, 9 + i, std::abs(t) == 1 ? 'k' : 'w');
    p.add("vusknd", 9, 9);
}

// Answers the service's question whether a drag may start. 0 refuses it; 1 means the new source is
// in word 2 of the event and the outliner has noted the drag.
int begin_drag(ut_context *context, vusk_outliner *o, int pane, ui_event *event)
{
    if (o->xordrag == 0)
        return 0;
    register_drag_cursors();
    int32_t count = 0;
    // Only the count is wanted, to choose between the single and the multiple cursor, so the array
    // is released at once.
    vusk_node **sel = selection_array(context, o, &count, 0, 0, 0);
    vuskfre(context, nullptr, sel);
    const uint32_t cursor_flag = count > 1 ? 0x10 : 0x8;
    const char *cursor = count > 1 ? "<dostrim.dll>vuskmd" : "<dostrim.dll>vusksd";
    if (vusk_node *n = o->current_node) {
        // The first item flagged for this cursor decides. If its icon cannot be found or has no
        // name, the library's own cursor stays and no later item is tried.
        for (int32_t i = 0; i < n->item_count; ++i)
            if (n->items[i].flags & cursor_flag) {
                vusk_superclass *s = n->node_class ? n->node_class->superclass : nullptr;
                if (vusk_icon *icon = vusksgi(context, o->view, s, n->items[i].value))
                    if (icon->name.text)
                        cursor = icon->name.text;
                break;
            }
    }
    uint32_t format = drag_format(context, o);
    ui_dd_source_desc d{};
    d.mask = 0x4 | 0x8 | 0x20 | 0x40;
    d.format_count = 1;
    d.formats = &format;
    d.effects = 3;
    d.allowed_cursor = ui_string{const_cast<char *>(cursor), -1, 0};
    d.refused_cursor = ui_string{const_cast<char *>("<dostrim.dll>vusknd"), -1, 0};
    ui_dd_source *source = nullptr;
    if (uiddsc(context, o->panes[pane].content, &d, &source) != 0 || !source)
        return 0;
    event->word[2] = reinterpret_cast<uintptr_t>(source);
    o->drag_context = source;
    o->dragging = 1;
    o->drag_started_here = 1;
    o->drag_scroll_x = o->drag_scroll_y = 0;
    // The 0x8001 event goes out only for a selection made by the pointer (source 2); vuskns sets
    // source 4.
    if (o->event_source == 2 && o->current_node) {
        int32_t answer = 0;
        dispatch(context, o, 0x8001, o->current_node, 0, 0, 0, nullptr, 0, 1, &answer);
    }
    return 1;
}

// Shows or removes the drop feedback of a node, drawn in the node's pane.
void feedback(ut_context *context, vusk_outliner *o, vusk_node *n, int pane, int32_t x, int32_t y, int show)
{
    // The drawing handler runs with current_pane set to the node's pane, which need not be the
    // pane with the focus. The old value is restored before returning.
    const int saved = o->current_pane;
    o->current_pane = pane;
    int32_t answer = 0;
    const intptr_t params[3] = {x, y, show};
    node_dispatch(context, o, 0x8011, n, 0, &answer, params, 3);
    // Removal always repaints the node. Showing does so only for answer 3, so drop_answer must be
    // set before this function is called.
    if (!show || o->drop_answer == 3)
        vuskod_AddDamage(context, o, n, 1);
    o->current_pane = saved;
}

void drop(ut_context *context, vusk_outliner *o, int pane, ui_event *event)
{
    o->drop_operation = event->word[3] == 1 ? 2 : 1;
    // Finishing removes the feedback and forgets the target but leaves drop_answer alone, and that
    // answer decides below whether the drop is accepted.
    vuskdx(context, o, nullptr, pane, 1);
    o->dragging = 0;
    o->press_pending = 0;
    if (o->drop_answer != 0) {
        take_focus(context, o, pane);
        int32_t x = 0, y = 0;
        // Drag events carry the pointer in words 7 and 8, where button and motion events use 2 and
        // 3.
        to_outliner(o->panes[pane], event, 7, &x, &y);
        vusk_node *n = hit_test(o, x, y, 1);
        int32_t answer = 0;
        // Operation 2 sends 0x8003 and operation 1 sends 0x8004. A refused drop sends 0x802C to
        // the current node instead and reports 3 in word 9.
        dispatch(context, o, o->drop_operation == 2 ? 0x8003 : 0x8004, n, x, y, 0, nullptr, 0, 0, &answer);
        event->word[9] = 0;
    } else {
        int32_t answer = 0;
        dispatch(context, o, 0x802C, o->current_node, 0, 0, 0, nullptr, 0, 0, &answer);
        event->word[9] = 3;
    }
}

}  // namespace

// With fallback set, a point that hits nothing in a list kind goes to the bottom node, or to the
// root if none is recorded. Other kinds return null, as do all kinds without a root.
vusk_node *hit_test(vusk_outliner *o, int32_t x, int32_t y, int fallback)
{
    vusk_node *n = o->root ? hit_in(o, o->root, x, y) : nullptr;
    if (!n && fallback && list_kind(o))
        n = o->bottom_node ? o->bottom_node : o->root;
    return n;
}

}  // namespace vusk

using namespace vusk;

extern "C" {

vusk_node *vuskfi(ut_context *context, ui_view *view, int32_t x, int32_t y, int)
{
    vusk_outliner *o = record_of(context, view);
    return o ? hit_test(o, x, y, 1) : nullptr;
}

// Tracks the drop target under current_x and current_y, which the caller sets first. A nonzero
// finish only removes the feedback and forgets the target. Otherwise the old feedback goes, the
// node under the point is asked, and new feedback appears if it accepts.
void vuskdx(ut_context *context, vusk_outliner *o, vusk_node *, int pane, int finish)
{
    if (!o)
        return;
    if (finish) {
        if (o->drop_node)
            feedback(context, o, o->drop_node, o->drop_pane, o->feedback_x, o->feedback_y, 0);
        o->drop_node = o->under_pointer = nullptr;
        return;
    }
    o->drop_x = std::max(0, o->current_x);
    o->drop_y = std::max(0, o->current_y);
    if (o->xordrag == 1 && pane >= 0 && pane < o->pane_count) {
        const vusk_pane &p = o->panes[pane];
        int32_t w = 16, h = 16;
        if (o->current_node) {
            w = o->current_node->bounds.width;
            h = o->current_node->bounds.height;
        }
        // Keeps a box of the dragged node's size inside the larger of content and visible area:
        // with content 300 wide, a pane of 200 and a node of 80, drop_x is at most 220. A node
        // wider than the area would give a negative limit, hence the second clamp to 0.
        o->drop_x = std::min(o->drop_x, std::max(o->content_width, int32_t(p.visible_width)) - w);
        o->drop_y = std::min(o->drop_y, std::max(o->content_height, int32_t(p.visible_height)) - h);
        o->drop_x = std::max(0, o->drop_x);
        o->drop_y = std::max(0, o->drop_y);
    }
    // No fallback here, so empty space has no target.
    vusk_node *n = hit_test(o, o->drop_x, o->drop_y, 0);
    const int boundary = o->kind == 5 && n ? vuskncl_ClosestBoundary(context, o, n, o->drop_x, o->drop_y) == 3 : 1;
    // Nothing is redone while node and nearest side stay the same. A node that refused leaves
    // drop_node null, so it is asked again on each move.
    if (o->xordrag == 2 && n == o->under_pointer && boundary == o->boundary_flag && o->drop_node == n && n)
        return;
    if (o->drop_node)
        feedback(context, o, o->drop_node, o->drop_pane, o->feedback_x, o->feedback_y, 0);
    o->drop_node = nullptr;
    o->drop_answer = 0;
    if (n) {
        int32_t answer = 0;
        dispatch(context, o, 0x8002, n, o->drop_x, o->drop_y, 0, nullptr, 0, 0, &answer);
        // Answer 1 leaves the choice to the outliner: 3 if update_state has 0x2000 and the first
        // selected node is of another class than the target, otherwise 2. An empty selection gives
        // 2.
        if (answer == 1) {
            answer = 2;
            vusk_node *first = o->selection_head;
            if ((o->update_state & 0x2000) && first && first->node_class != n->node_class)
                answer = 3;
        }
        o->drop_answer = answer;
        if (answer != 0) {
            o->drop_pane = pane;
            feedback(context, o, n, pane, o->drop_x, o->drop_y, 1);
            // The pane, the point and the node are kept as drawn, because the removal has to
            // repeat them after the pointer has moved on.
            o->drop_node = n;
            o->feedback_x = o->drop_x;
            o->feedback_y = o->drop_y;
        }
    }
    o->under_pointer = n;
    o->boundary_flag = boundary;
}

// Event entry for the content views of the panes. It returns 0 for a view that is no pane and for
// events it does not know; most cases it handles return 1.
int vusked(ut_context *context, ui_event *event, vusk_outliner *o)
{
    if (!o || !event)
        return 0;
    const int pane = pane_of_view(o, reinterpret_cast<ui_view *>(event->word[1]));
    if (pane < 0)
        return 0;
    vusk_pane &p = o->panes[pane];
    switch (event->word[0]) {
    case UIEV_FOCUS_PATH_IN:
        o->current_pane = pane;
        to_owner_view(context, o, event);
        return 1;
    case UIEV_HELP:
        to_owner_view(context, o, event);
        return 1;
    case UIEV_FOCUS_IN:
    case UIEV_FOCUS_OUT:
        set_cursor(context, o, "default");
        return 1;
    case UIEV_KEY:
        return vuskeke(context, o->view, event);
    case UIEV_BUTTON_DOWN:
        press(context, o, pane, event);
        return 1;
    case UIEV_BUTTON_UP:
        release(context, o, pane, event);
        return 1;
    case UIEV_MOTION:
        // Motion counts only while a button is held. The drag itself starts with UIEV_DD_BEGIN and
        // not from a distance measured here.
        if (o->button_down)
            to_outliner(p, event, 2, &o->current_x, &o->current_y);
        return 1;
    case UIEV_CONTEXT_CLICK:
        context_menu(context, o, pane, event);
        return 1;
    case UIEV_DD_MENU:
        // Menu ids from mbase to mlast belong to the outliner, and an mlast of 0 leaves the range
        // open upwards. Other ids go to the owner.
        if (uint32_t(event->word[2]) >= o->mbase && (!o->mlast || uint32_t(event->word[2]) <= o->mlast))
            return vuskemh(context, o->view, uint32_t(event->word[2]), nullptr, 0);
        to_owner_view(context, o, event);
        return 0;
    case UIEV_DD_BEGIN:
        return begin_drag(context, o, pane, event);
    case UIEV_DD_ENDED:
        // The end of the drag also ends the press. If button_down stayed set, the next press would
        // return early.
        if (o->drag_context)
            uiddsd(context, static_cast<ui_dd_source *>(o->drag_context));
        o->drag_context = nullptr;
        o->dragging = o->press_pending = o->drag_started_here = 0;
        o->click_count = o->button_down = 0;
        for (vusk_node *n = o->selection_head; n; n = n->next_selected)
            vuskod_AddDamage(context, o, n, 1);
        return 1;
    case UIEV_DD_SCROLL:
        vuskac(context, o, pane, p.visible_width, p.visible_height, -int16_t(event->word[2]),
               -int16_t(event->word[3]));
        return 1;
    case UIEV_DD_REGISTER:
        // One target is kept per outliner, so further register events leave it in place. If
        // creation fails drop_site stays null and the next event tries again.
        if (o->xordrag != 0 && !o->drop_site) {
            uint32_t format = drag_format(context, o);
            ui_dd_target_desc d{};
            d.mask = 0x4 | 0x8 | 0x10 | 0x200;
            d.format_count = 1;
            d.formats = &format;
            d.effects = 3;
            d.width = d.height = -1;
            d.events = 1;
            ui_dd_target *target = nullptr;
            if (uiddtc(context, p.content, &d, &target) == 0)
                o->drop_site = target;
        }
        return 1;
    case UIEV_DD_UNREGISTER:
        if (o->drop_site)
            uiddtd(context, static_cast<ui_dd_target *>(o->drop_site));
        o->drop_site = nullptr;
        return 1;
    case UIEV_DD_ENTER:
    case UIEV_DD_OVER:
        if (o->xordrag == 0) {
            event->word[9] = 0;
            return 1;
        }
        o->dragging = 1;
        to_outliner(p, event, 7, &o->current_x, &o->current_y);
        vuskdx(context, o, nullptr, pane, 0);
        // Word 9 tells the service whether a drop is possible here: 1 if the node accepted, 0 if
        // it refused or there is none.
        event->word[9] = o->drop_answer != 0;
        return 1;
    case UIEV_DD_LEAVE:
        vuskdx(context, o, nullptr, pane, 1);
        o->dragging = 0;
        return 1;
    case UIEV_DD_DROP:
        drop(context, o, pane, event);
        return 1;
    default:
        return 0;
    }
}

}  // extern "C"
