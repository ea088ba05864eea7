// The outliner's commands: running a command over the selection with its before and after
// broadcasts, the navigation commands that move the selection, keys and menu commands turned
// into commands, and the default meaning of every event the classes leave unhandled.
//
// Entry points: vuskesv, vuskeke, vuskemh.
#include "outliner_internal.h"

#include <algorithm>

#include "kolvane_drawing.h"
#include "ut_keybind.h"

namespace vusk {
namespace {

// The 14 codes that vuskesv sends to navigate. NAV_FIRST is also the base from which menu items
// and bound keys are counted.
constexpr uint32_t NAV_FIRST = 0x801E, NAV_LAST = 0x802B;

bool hidden(const vusk_node *n) { return (n->state & 0x2) != 0; }

// A node's level: the root is 0, its children 1.
int depth(const vusk_node *n)
{
    int level = 0;
    for (const vusk_node *p = n ? n->parent : nullptr; p; p = p->parent)
        ++level;
    return level;
}

vusk_node *visible_before(vusk_outliner *o, vusk_node *n)
{
    // Going backwards can end at the root, and a hidden root is passed over even when is_visible
    // accepts it.
    for (n = next_of(n, 5); n; n = next_of(n, 5))
        if (is_visible(o, n) && !(n == o->root && hidden(n)))
            return n;
    return nullptr;
}

vusk_node *visible_after(vusk_outliner *o, vusk_node *n)
{
    for (n = next_of(n, 7); n; n = next_of(n, 7))
        if (is_visible(o, n))
            return n;
    return nullptr;
}

vusk_node *non_hidden_after(vusk_node *n)
{
    // Looks only at each node's own hidden bit, not at whether its parents are open, which is
    // where it differs from visible_after.
    for (n = next_of(n, 4); n; n = next_of(n, 4))
        if (!hidden(n))
            return n;
    return nullptr;
}

vusk_node *first_shown_child(vusk_node *n)
{
    for (vusk_node *c = n->first_child; c; c = c->next)
        if (!hidden(c))
            return c;
    return nullptr;
}

void send(ut_context *context, vusk_outliner *o, uint32_t code, vusk_node *node, uint16_t flags = 0x10)
{
    // By default this is a nested event without broadcasts: it uses the running command's
    // selection array and rings no bell.
    int32_t answer = 0;
    dispatch(context, o, code, node, 0, 0, 0, nullptr, flags, 1, &answer);
}

// A click or double click is no command itself, so the opening or closing it asks for runs as
// a command of its own: its after-command broadcast is what refreshes the outline, where a
// send inside a command leaves the refresh to the command around it.
void command(ut_context *context, vusk_outliner *o, uint32_t code, vusk_node *node)
{
    int32_t answer = 0;
    dispatch(context, o, code, node, 0, 0, 0, nullptr, 0, 0, &answer);
}

void refresh_now(ut_context *context, vusk_outliner *o)
{
    if (!deferred(o))
        refresh(context, o, 0);
}

// Opens the node for the "first child" commands when it has something to show or asks to be
// filled on opening (state 0x10).
void open_for_child(ut_context *context, vusk_outliner *o, vusk_node *n)
{
    // The refresh follows at once because the caller picks its target next, and visibility and
    // bounds must already count the new children. A node that is open, or has nothing to show and
    // no 0x10, is left alone.
    if (((first_shown_child(n) && !(n->state & 0x1)) || (n->state & 0x10))) {
        send(context, o, VUSK_OPEN, n);
        refresh_now(context, o);
    }
}

// The box chart lays the first level out as a row and the levels below as columns hanging
// from their first child, so four commands step along that picture; false for the others.
bool box_chart_target(ut_context *context, vusk_outliner *o, uint32_t code, vusk_node *start, vusk_node **out)
{
    // A true result with a null target means the chart allows no step here; false hands the code
    // to the general rules in navigate.
    const int level = depth(start);
    const bool inverted = o->inverted != 0;
    vusk_node *parent = start->parent;
    vusk_node *t = nullptr;
    switch (code) {
    case 0x801E:
        // A first child isn't reached by stepping back. With children A, B and C, C goes to B and
        // B wraps round to C, except on level 2 of a chart that isn't inverted, where B stays put.
        // From A itself only level 1, not inverted, wraps to C.
        if (vusk_node *prev = start->previous) {
            if (prev->previous)
                t = prev;
            else if (!(level == 2 && !inverted))
                t = parent ? parent->last_child : nullptr;
        } else if (level == 1 && !inverted) {
            t = parent ? parent->last_child : nullptr;
        }
        break;
    case 0x801F:
        // The wrap forward goes to the second child: from C it leads to B. On level 2, not
        // inverted, the end of the column leads up to the parent instead.
        t = start->next;
        if (!t) {
            if (level == 2 && !inverted && start->previous)
                t = parent;
            else if (parent && parent->first_child)
                t = parent->first_child->next;
        }
        break;
    case 0x8020:
        // On level 1 an open node leads to its last child, unless the chart is inverted. On level
        // 2, not inverted, the first two children lead to the parent and later ones nowhere.
        if (level == 1)
            t = (start->state & 0x1) && !inverted ? start->last_child : nullptr;
        else if (level == 2 && !inverted)
            t = start->previous && start->previous->previous ? nullptr : parent;
        else
            t = parent;
        break;
    case 0x8021:
    case 0x8024:
        // A first child has no step down here. For other nodes, landing on a first child that has
        // a sibling moves on to that sibling, in keeping with the steps above.
        if (!start->previous)
            break;
        open_for_child(context, o, start);
        t = code == 0x8021 ? first_shown_child(start) : visible_after(o, start);
        if (t && t->parent && t->parent->first_child == t && t->next)
            t = t->next;
        break;
    default:
        return false;
    }
    *out = t;
    return true;
}

// Moves the selection for one navigation code. Returns 0 when a drag is on, the event is already
// claimed or there is no node to start from, and otherwise 1, even if nothing moved.
int navigate(ut_context *context, vusk_outliner *o, vusk_event *e)
{
    vusk_node *start = nullptr;
    int32_t count = 0;
    vusk_node **sel = selection_array(context, o, &count, 0, 1, 0);
    // Only the first selected node matters, so the array is freed at once; the current node and
    // then the anchor stand in for an empty selection.
    if (count > 0)
        start = sel[0];
    vuskfre(context, nullptr, sel);
    if (!start)
        start = o->current_node ? o->current_node : o->anchor;
    if (o->dragging || (e->flags & 0x1) || !start)
        return 0;
    // A hidden start, such as a hidden root, has no place to step from, so the next node that
    // isn't hidden is selected and the owner isn't asked.
    if (hidden(start)) {
        if (vusk_node *n = non_hidden_after(start))
            select_with_mode(context, o, n, 1, 1);
        return 1;
    }
    e->node = start;
    // The owner may take the step over by setting 0x1; nothing has been moved or opened by then.
    if (owner_handled(context, o, e))
        return 1;
    // Pending layout is settled first, because the choice below depends on visibility and bounds.
    refresh_now(context, o);
    vusk_node *t = nullptr;
    if (o->kind == 5 && box_chart_target(context, o, e->code, start, &t)) {
        // the box chart's own rules chose the target
    } else switch (e->code) {
    case 0x801E:
        for (t = start->previous; t && hidden(t); t = t->previous) {}
        break;
    case 0x801F:
        for (t = start->next; t && hidden(t); t = t->next) {}
        break;
    case 0x8020: t = start->parent; break;
    case 0x8021:
        open_for_child(context, o, start);
        t = first_shown_child(start);
        break;
    case 0x8022: t = visible_before(o, start); break;
    case 0x8023: t = visible_after(o, start); break;
    case 0x8024:
        open_for_child(context, o, start);
        t = visible_after(o, start);
        break;
    case 0x8025:
        // Closes the branch the node is in and goes up to its parent. The root has no parent and
        // steps back instead.
        if (start->parent) {
            send(context, o, VUSK_CLOSE, start->parent);
            refresh_now(context, o);
            t = start->parent;
        } else {
            t = visible_before(o, start);
        }
        break;
    case 0x8028:
        t = o->root;
        if (t && hidden(t))
            t = non_hidden_after(t);
        break;
    case 0x8029:
        t = o->bottom_node;
        if (t && hidden(t))
            t = visible_before(o, t);
        break;
    case 0x802A:
    case 0x802B: {
        // One page less or more a pixel, so a little overlaps. With the start at y 500 and a pane
        // 300 high, page up looks at 201 and page down at 801; the upward result isn't allowed
        // below 0.
        const int32_t page = o->panes[o->current_pane].visible_height;
        const int32_t y = e->code == 0x802A ? std::max<int32_t>(0, start->bounds.y - page + 1)
                                            : start->bounds.y + page + 1;
        t = hit_test(o, start->bounds.x + 1, y, 1);
        break;
    }
    default:
        break;
    }
    if (t && t != start && !hidden(t)) {
        // The press point is moved just inside the new node and the click count cleared, so
        // defaults that look up the item under the press point find this node and no longer the
        // one last clicked.
        o->click_count = 0;
        o->press_x = o->current_x = t->bounds.x + 1;
        o->press_y = o->current_y = t->bounds.y + 1;
        select_with_mode(context, o, t, 1, 1);
        // The refresh comes before the scroll because scroll_to is given the node's bounds.
        refresh_now(context, o);
        scroll_to(context, o, o->current_pane, &t->bounds);
    }
    return 1;
}

bool item_is_box(vusk_outliner *o, vusk_node *n, int32_t x, int32_t y)
{
    // The index can fall outside the node's items, so its range is checked before items is read.
    const int32_t i = vuskngr(nullptr, o, n, x, y);
    return i >= 0 && i < n->item_count && n->items[i].kind == 3;
}

// The commands whose before broadcast suspends the selection and whose after broadcast gives
// it back when the classes left nothing selected.
bool keeps_selection(intptr_t code)
{
    switch (code) {
    case 0x8003: case 0x8004: case 0x802D: case 0x802E: case 0x8039: case 0x803B: case 0x803C:
    case 0x803D: case 0x8040: case 0x8041:
        return true;
    default:
        return false;
    }
}

void drop_line(ut_context *context, vusk_outliner *o, vusk_node *n)
{
    const vusk_pane &p = o->panes[o->current_pane];
    // Every successful uivwdb needs the uivwde at the end; a pane without content, or one where
    // drawing can't begin, is left untouched.
    if (!p.content || uivwdb(context, p.content) != 0)
        return;
    // The last row of the node in pane coordinates, one higher with look 3. A node at y 40 with
    // height 18 and a base of -10 gives 40 + 18 - 1 - 1 - 10 = 46.
    const int32_t y = n->bounds.y + n->bounds.height - 1 - (o->look == 3 ? 1 : 0) + p.base_y + p.origin_y;
    // Kind 5 draws in a different mode, so the present one is kept and put back for later drawing.
    const int32_t mode = uigrgt(context);
    uigrsf(context, o->foreground);
    if (o->kind == 5)
        uigrst(context, 128);
    uiolin(context, 0, int16_t(y), int16_t(p.visible_width - 1), int16_t(y));
    uigrst(context, mode);
    uivwde(context);
}

void damage_selected(ut_context *context, vusk_outliner *o)
{
    for (vusk_node *n = o->selection_head; n; n = n->next_selected)
        vuskod_AddDamage(context, o, n, 1);
}

}  // namespace

// A case that ends with break is claimed by the 0x1 set at the foot; one that returns leaves the
// event unclaimed, and the caller may ring the bell. New cases have to choose between the two.
void command_default(ut_context *context, vusk_outliner *o, vusk_event *e)
{
    vusk_node *n = e->node;
    switch (e->code) {
    case 0x8001:
        damage_selected(context, o);
        break;
    // Nothing to do, but claimed all the same so that no bell sounds.
    case 0x8002: case 0x8005: case 0x8008: case 0x8009: case 0x800A: case 0x800B: case 0x800E:
    case 0x8010: case 0x8012: case 0x8013: case 0x8016: case 0x8037: case 0x8038: case VUSK_SENSITIVITY:
    case 0x8019:
        break;
    case 0x8006:
        if (!n)
            break;
        if (o->kind == 6) {
            if (!(o->editing && o->edited_node == n) && !deferred(o))
                vuskeed(context, o->view, n, 7);
        } else if (o->event_source == 2 && o->press_selected) {
            const int32_t i = vuskngr(context, o, n, o->press_x, o->press_y);
            if (i >= 0 && i < n->item_count && n->items[i].kind == 1 && (n->items[i].flags & 0x4)) {
                int32_t answer = 0;
                // Sent as an event and not carried out directly, so a class can claim it before
                // the editor opens. The item index travels as value, which the 0x8034 case reads
                // from param[2].
                dispatch(context, o, 0x8034, n, o->press_x, o->press_y, i, nullptr, 0x10, 1, &answer);
            }
        }
        break;
    case 0x8034:
        if (n)
            vuskeed(context, o->view, n, int32_t(e->param[2]));
        break;
    case 0x8007:
        if (!n)
            break;
        // A check box item is tried first, then a node that has yet to be filled, and last the
        // plain toggle, so one event doesn't do two of these.
        if (const int32_t i = vuskngr(context, o, n, o->press_x, o->press_y);
            i >= 0 && i < n->item_count && n->items[i].kind == 2 && (n->items[i].flags & 0x20)) {
            // a check box: its item action, with its current state and the Shift key
            int32_t answer = 0;
            // The third value is 0 here and 1 in the final pass of 0x8047, so a class can tell the
            // two apart.
            const intptr_t params[3] = {(n->items[i].flags & 0x40) ? 1 : 0, (o->modifiers & UIKY_SHIFT) ? 1 : 0, 0};
            dispatch(context, o, 0x8047, n, 0, 0, 0, nullptr, 0x10, 1, &answer, params, 3);
        } else if ((n->state & 0x8) && !first_shown_child(n)) {
            if (n->state & 0x10)
                command(context, o, VUSK_OPEN, n);
            // Tested again after the open, since the class may have added children in answer to
            // it. Only a node that is still empty gets 0x802D and a further open.
            if (!n->first_child) {
                command(context, o, 0x802D, n);
                command(context, o, VUSK_OPEN, n);
            }
        } else if (!item_is_box(o, n, o->press_x, o->press_y)) {
            // With Shift the whole branch opens or closes, depending on the node's present state.
            // A point on the box is left to the 0x800C case, as acting in both would toggle twice.
            if (o->modifiers & UIKY_SHIFT)
                command(context, o, (n->state & 0x1) ? 0x8032 : 0x8031, n);
            else
                command(context, o, VUSK_TOGGLE, n);
        }
        break;
    case 0x800C:
        if (n && item_is_box(o, n, int32_t(e->param[0]), int32_t(e->param[1]))) {
            if (o->modifiers & UIKY_SHIFT)
                command(context, o, (n->state & 0x1) ? 0x8032 : 0x8031, n);
            else
                command(context, o, VUSK_TOGGLE, n);
        }
        break;
    case 0x8015:
        // The text to match is in param[3], where dispatch puts its extra argument.
        e->answer = default_match(o, n, reinterpret_cast<const char *>(e->param[3]));
        break;
    case 0x8011:
        // The drop line: across the pane at the foot of the drop node. Taking the feedback
        // away, and the highlighted node of answer 3, are repaints the caller asks for.
        if (n && e->param[2] && o->drop_answer != 3)
            drop_line(context, o, n);
        break;
    // A nested 0x8047, like the one the check box case sends, is claimed without this walk.
    case 0x8047: {
        // the item action goes down to the children, then to their first children, until one
        // handles it; then back to the node as its final pass, whose answer decides
        if (!n || (e->flags & 0x10))
            break;
        const intptr_t params[3] = {e->param[0], e->param[1], e->param[2]};
        bool taken = false;
        for (vusk_node *c = n->first_child; c && !taken; c = c->next)
            taken = (node_dispatch(context, o, 0x8047, c, 1, nullptr, params, 3) & 0x1) != 0;
        for (vusk_node *c = n->first_child; c && !taken; c = c->next)
            if (c->first_child)
                taken = (node_dispatch(context, o, 0x8047, c->first_child, 1, nullptr, params, 3) & 0x1) != 0;
        const intptr_t final_pass[3] = {e->param[0], e->param[1], 1};
        int32_t answer = 0;
        node_dispatch(context, o, 0x8047, n, 1, &answer, final_pass, 3);
        e->answer = answer;
        // Returning here leaves the action unclaimed, since the node answered 0 in the final pass.
        if (!answer)
            return;
        break;
    }
    case 0x8035:
    case 0x8036:
        if (e->selection && e->selection[0])
            vuskos(context, o->view, nullptr, e->selection[0], e->code == 0x8035, 1, 1);
        // The work covers the whole outliner, so 0x4 ends the loop in vuskesv after the first
        // selected node.
        e->flags |= 0x4;
        break;
    case 0x802C:
        if (o->editing)
            vuskef(context, o->view, 0, 1);
        // All selected nodes are dealt with at once, hence the 0x4 here as well.
        damage_selected(context, o);
        e->flags |= 0x4;
        break;
    case VUSK_OPEN:
        if (n)
            vusknsn(context, o->view, n, 0x1, 1);
        // Inside a command the refresh is left to its after broadcast, so opening several nodes
        // lays the outline out once.
        if (!(e->flags & (0x10 | 0x20)))
            refresh_now(context, o);
        if (!(e->flags & 0x10))
            o->pending_scroll = 2;
        break;
    case VUSK_CLOSE:
        if (n && (n->state & 0x1))
            vusknsn(context, o->view, n, 0x1, 0);
        if (!(e->flags & (0x10 | 0x20)))
            refresh_now(context, o);
        break;
    case 0x8031:
    case 0x8032: {
        if (!n)
            break;
        // Children go first and reach this case again through node_dispatch with 0x10 set. For R
        // with child A and grandchild B the order is B, A, R.
        for (vusk_node *c = n->first_child; c; c = c->next)
            node_dispatch(context, o, e->code, c, 1, nullptr);
        const bool open = e->code == 0x8031;
        // Nodes below the top one change state directly, and only if they have children; the top
        // one is sent an open or close that its class can claim.
        if (e->flags & 0x10) {
            if (n->first_child)
                vusknsn(context, o->view, n, 0x1, open);
        } else {
            send(context, o, open ? VUSK_OPEN : VUSK_CLOSE, n);
        }
        if (open && !(e->flags & 0x10))
            o->pending_scroll = 2;
        break;
    }
    case VUSK_TOGGLE:
        // Passed on as a real open or close, so classes need handle only those two and not the
        // toggle.
        if (n)
            send(context, o, (n->state & 0x1) ? VUSK_CLOSE : VUSK_OPEN, n);
        break;
    case VUSK_BEFORE_COMMAND: {
        const intptr_t code = e->param[0];
        int32_t count = 0;
        for (vusk_node **s = e->selection; s && *s; ++s)
            ++count;
        // These two commands work on a single node; with several selected, 0x4 keeps them from
        // running.
        if ((code == 0x802D || code == 0x803C) && count > 1)
            e->flags |= 0x4;
        if (keeps_selection(code) && !(e->flags & 0x4)) {
            // The node links of the selection are cleared while the command runs, but e->selection
            // still names the nodes to work on. The after case has to clear the same bits.
            o->update_state |= 0x1 | (code == 0x8040 ? 0x20u : 0) | (code == 0x8041 ? 0x80u : 0);
            select_with_mode(context, o, nullptr, 1, 1);
        }
        break;
    }
    case VUSK_AFTER_COMMAND: {
        const intptr_t code = e->param[0];
        if (keeps_selection(code)) {
            o->update_state &= ~(0x1u | (code == 0x8040 ? 0x20u : 0) | (code == 0x8041 ? 0x80u : 0));
            end_command_batch(context, o);
            // The old selection returns only if nothing is selected now, so a node that a class
            // selected during the command stays selected.
            if (!o->selection_head && e->selection && e->selection[0]) {
                int32_t count = 0;
                while (e->selection[count])
                    ++count;
                vuskss(context, o->view, e->selection, count);
            }
        } else if (code >= 0x802F && code <= 0x8033) {
            // The single refresh for opening and closing, which those cases skip while a command
            // is running.
            refresh_now(context, o);
        } else if (code == 0x8037 || code == 0x803A || code == 0x803E || code == 0x803F) {
            sensitivity(context, o, 0);
        }
        break;
    }
    default:
        return;
    }
    e->flags |= 0x1;
}

}  // namespace vusk

using namespace vusk;

extern "C" {

// Runs one command on each selected node in turn, where dispatch sends one event to one node.
// Returns 1 if it was handled at least once.
int vuskesv(ut_context *context, vusk_outliner *o, uint32_t code, intptr_t value, intptr_t data, void *extra,
            uint16_t flags)
{
    if (!o)
        return 0;
    vusk_node **saved = o->selection_array;
    const int32_t saved_count = o->selection_array_count, saved_index = o->selection_array_index;
    vusk_event e;
    fill(o, &e, code, nullptr, flags);
    e.param[0] = value;
    // Navigation builds and frees its own array, so it can return here before the outliner's
    // selection array has been replaced.
    e.param[1] = data;
    if (code >= NAV_FIRST && code <= NAV_LAST)
        return navigate(context, o, &e);
    e.flags |= 0x20;
    if (code == 0x8047) {
        // For these two codes extra points to 32-bit words that replace value and data, three for
        // 0x8047 and two for 0x804A; a null pointer gives zeros.
        const auto *words = static_cast<const int32_t *>(extra);
        for (int i = 0; i < 3; ++i)
            e.param[i] = words ? words[i] : 0;
    } else if (code == 0x804A) {
        const auto *words = static_cast<const int32_t *>(extra);
        e.param[0] = words ? words[0] : 0;
        e.param[1] = words ? words[1] : 0;
    }
    const bool climbs = (code >= 0x803E && code <= 0x8043) || code == 0x804B;
    if (climbs)
        e.flags |= 0x40;
    int32_t count = 0;
    vusk_node **array = selection_array(context, o, &count, 0, 1, (e.flags & 0x40) != 0);
    // This action is for the first node alone. Both the count and the null terminator are cut
    // back, since some readers of the array go by the terminator.
    if (code == 0x8047 && count > 1) {
        count = 1;
        array[1] = nullptr;
    }
    o->selection_array = array;
    o->selection_array_count = count;
    o->selection_array_index = 0;
    e.selection = array;
    int handled = 0;

    vusk_event before;
    fill(o, &before, VUSK_BEFORE_COMMAND, nullptr, 0);
    before.selection = array;
    before.param[0] = code;
    for (vusk_superclass *s = o->superclass_list; s; s = s->next) {
        vusksde(context, o->view, s, &before);
        if (before.flags & 0x2)
            break;
    }
    // Read before the default runs, because the default claims the before event itself and every
    // command would then count as handled.
    const bool claimed_before = (before.flags & 0x1) != 0;
    run_default(context, o, &before);
    e.flags |= before.flags & (0x4 | 0x8);
    if (claimed_before)
        handled = 1;

    vusk_class *dc = o->default_class;
    for (int32_t i = 0; i < count && !(e.flags & 0x4); ++i) {
        vusk_node *n = array[i];
        o->selection_array_index = i;
        e.node = n;
        // Each node starts unclaimed, but 0x4 is kept, so a handler can end the loop for the nodes
        // that follow.
        e.flags &= ~0x1;
        vusk_superclass *own = n->node_class ? n->node_class->superclass : nullptr;
        // The same rule as in dispatch. With 0x8 set, a node whose class shares the default
        // class's superclass is passed over entirely, default handling included.
        const bool same = dc && own == dc->superclass;
        if (dc && !same)
            to_class(context, o, dc, &e);
        else if (same && (e.flags & 0x8))
            continue;
        if (!(e.flags & 0x1))
            to_class(context, o, n->node_class, &e);
        const bool by_class = (e.flags & 0x1) != 0;
        run_default(context, o, &e);
        // If neither class nor default took it, these commands are offered to the node's
        // ancestors, nearest first, until one claims or stops it. e.node names the ancestor during
        // this and is set afresh for the next node.
        if (climbs && !(e.flags & 0x1)) {
            for (vusk_node *up = n->parent; up && !(e.flags & (0x1 | 0x4)); up = up->parent) {
                e.node = up;
                to_class(context, o, up->node_class, &e);
            }
        }
        if (by_class || (e.flags & 0x1))
            handled = 1;
    }
    // An empty selection also ends here, since the loop never ran. One node that handled the
    // command is enough to keep the bell quiet.
    if (!handled && !(e.flags & (0x1 | 0x10)))
        uiwsbl(context);

    // Sent even for a command that was stopped, and before the array is freed, because the after
    // case may select the nodes in it again.
    if (!(o->update_state & US_DESTROYING))
        send_after_command(context, o, code, array);
    vuskfre(context, nullptr, array);
    o->selection_array = saved;
    o->selection_array_count = saved_count;
    o->selection_array_index = saved_index;
    return handled;
}

int vuskemh(ut_context *context, ui_view *view, uint32_t menu_command, void *, uint32_t)
{
    vusk_outliner *o = record_of(context, view);
    // An mlast of 0 means no upper limit.
    if (!o || menu_command < o->mbase || (o->mlast && menu_command > o->mlast))
        return 0;
    const uint8_t source = o->event_source;
    o->event_source = 3;
    // Menu items follow the order of the command codes: with mbase 100, item 103 becomes 0x801E +
    // 3 = 0x8021.
    const uint32_t n = menu_command - o->mbase;
    const int result = vuskesv(context, o, NAV_FIRST + n, n, 0, nullptr, 0);
    o->event_source = source;
    return result;
}

int vuskeke(ut_context *context, ui_view *view, ui_event *key)
{
    vusk_outliner *o = record_of(context, view);
    if (!o) {
        // a pane's content view: the outliner is the pane frame's parent
        if (ui_view *frame = key ? uivwgp(context, view) : nullptr)
            o = record_of(context, uivwgp(context, frame));
    }
    if (!o || !key)
        return 0;
    const uint32_t modifiers = uint32_t(key->word[5]);
    const bool shift = modifiers & UIKY_SHIFT, control = modifiers & UIKY_CONTROL;
    uint32_t symbol = uikycts(context, uint32_t(key->word[3]));

    // Used only to decide how arrows turn; navigate finds its own starting node.
    vusk_node *start = o->selection_head ? o->selection_head : o->current_node ? o->current_node : o->anchor;
    const bool arrow = symbol >= 8 && symbol <= 11;
    if (arrow) {
        bool turn = false;
        switch (o->kind) {
        case 2:
            // Inverting swaps Up and Down before the turn. Up normally becomes Left, towards the
            // parent, and in an inverted outline it becomes Right.
            if (o->inverted && (symbol == 10 || symbol == 11))
                symbol = symbol == 10 ? 11 : 10;
            turn = true;
            break;
        case 1:
            if (o->inverted && (symbol == 9 || symbol == 8))
                symbol = symbol == 9 ? 10 : 11;
            break;
        case 3:
            // Around the root and first level the arrows follow a row. Below that only Up on the
            // first child of a first-level node turns, into Left, which leads to the parent.
            turn = !start || start == o->root || start->parent == o->root ||
                   (symbol == 10 && start->parent && start->parent->parent == o->root && !start->previous);
            break;
        case 5: {
            const int level = depth(start);
            // Control keeps the arrows as pressed. Otherwise level 1 of a chart that isn't
            // inverted is a row, so Left becomes Up, which means the previous sibling; the other
            // tests cover the nodes where a column meets its row.
            if (!control) {
                if (level == 1 && !o->inverted)
                    turn = true;
                else if (start && !start->previous)
                    turn = symbol == 9 || symbol == 11 || (!o->inverted && level < 3);
                else if (start && level == 2 && !o->inverted && start->previous && !start->previous->previous)
                    turn = symbol == 10 || symbol == 8;
            }
            break;
        }
        default:
            break;
        }
        if (turn) {
            static const uint32_t turned[4] = {10, 11, 8, 9};   // Left, Right, Up, Down
            // Exchanges the axes: Left with Up and Right with Down.
            symbol = turned[symbol - 8];
        }
    }
    uint32_t command = 0;
    // For kind 5, keys 12 to 15 give no command and so fall through to the key bindings.
    const bool box = o->kind == 5;
    switch (symbol) {
    case 1: case 7: command = box && shift ? 0x8083 : VUSK_TOGGLE; break;
    case 4: command = 0x802C; break;
    // Plain Left closes the parent and moves to it, Shift only moves, and Control closes the whole
    // branch. Right mirrors this with opening.
    case 8: command = box ? 0x8020 : control ? 0x8032 : shift ? 0x8020 : 0x8025; break;
    case 9: command = box ? (control ? 0x8089 : 0x8021) : control ? 0x8031 : shift ? 0x8021 : 0x8024; break;
    case 10: command = box ? 0x801E : shift ? 0x801E : 0x8022; break;
    case 11: command = box ? (control ? 0x808A : 0x801F) : shift ? 0x801F : 0x8023; break;
    case 12: command = box ? 0 : 0x8028; break;
    case 13: command = box ? 0 : 0x8029; break;
    case 14: command = box ? 0 : 0x802A; break;
    case 15: command = box ? 0 : 0x802B; break;
    case 16: command = 0x802D; break;
    case 17: command = 0x802E; break;
    case 59: command = 0x8039; break;
    case 60: command = 0x803A; break;
    case 61: command = 0x803C; break;
    default: break;
    }
    if (symbol) {
        key->word[7] = 1;
        // The event is given the code of the symbol after any turn, which the bindings and the
        // command then see. A symbol without a code leaves the event's own.
        if (uint32_t code = uikycfs(context, symbol))
            key->word[3] = code;
    }
    intptr_t value = 0;
    if (!command) {
        auto *state = static_cast<ut_binding_state *>(o->key_bindings);
        int32_t function = 0;
        int found = UTBN_NO_MATCH;
        if (state) {
            ut_key k{};
            k.word[0] = uint32_t(key->word[3]);
            k.word[1] = uint32_t(key->word[4]);
            k.word[2] = modifiers & ~0x2u;
            found = utbnsap(context, state, &k, &function);
        }
        // The key is part of a longer sequence: it counts as taken, and the binding state isn't
        // reset, since that would lose the keys so far.
        if (found == UTBN_PARTIAL)
            return 1;
        if (state)
            utbnsre(context, state);
        // Worked out with signs, so an mlast below mbase gives a negative span and no function
        // maps to a command. With mbase 100, mlast 110 and kbase 500, function 503 becomes 0x8021
        // with value 3.
        const int32_t span = int32_t(o->mlast) - int32_t(o->mbase);
        if (found == UTBN_COMPLETE && span >= 0 && function >= o->kbase && function <= o->kbase + span) {
            command = NAV_FIRST + (uint32_t(function) - o->kbase);
            value = function - o->kbase;
        } else {
            // Any other key goes to the classes as 0x8049, with the bound function if there is one
            // and 0 if not.
            command = 0x8049;
            value = found == UTBN_COMPLETE ? function : 0;
        }
    }
    const uint8_t source = o->event_source;
    const uint32_t saved_modifiers = o->modifiers;
    // fill copies both fields into each event, so they are set for the length of the command and
    // then restored for the code that was running before.
    o->event_source = 1;
    o->modifiers = modifiers;
    const int result = vuskesv(context, o, command, value, intptr_t(key->word[3]), nullptr, 0);
    o->event_source = source;
    o->modifiers = saved_modifiers;
    return result;
}

}  // extern "C"
