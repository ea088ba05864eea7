// Outliner nodes: creation under a relative node, attaching, detaching and destroying, the
// masked attribute setter and getter, navigation in pre-order and display order, visibility
// and the state, selection and geometry calls on single nodes.
//
// Entry points: vusknc, vusknat, vuskndt, vusknd, vusknsl, vusknsa, vusknga, vuskngd, vuskngc,
// vuskngp, vuskngu, vuskngn, vusknhn, vusknsv_IsVisible, vuskniv, vusknis, vusknia, vusknas,
// vusknds, vuskngo, vusknce; vusknsn, vuskne, vusknv, vuskns, vuskngs, vusknsf,
// vuskncl_ClosestBoundary, vuskncb, vuskngb, vuskngr, vusknad.
//
// Invariants: a node with a parent is in exactly one sibling chain; first and last child are
// both null or both set; `selected` is set exactly while the node is on the selection list.
#include "outliner_internal.h"

#include <cstring>

namespace vusk {
namespace {

// Strict: a node is not its own ancestor, and null on either side gives false. Callers that mean
// "this node or below" test equality as well.
bool is_ancestor(const vusk_node *ancestor, const vusk_node *node)
{
    if (!ancestor || !node)
        return false;
    for (const vusk_node *p = node->parent; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

bool has_selected_ancestor(const vusk_node *node)
{
    for (const vusk_node *p = node ? node->parent : nullptr; p; p = p->parent)
        if (p->selected)
            return true;
    return false;
}

// Searches the whole subtree depth first, closed and hidden nodes included, and stops at the first
// selected node. The node itself does not count.
bool has_selected_descendant(const vusk_node *node)
{
    for (const vusk_node *c = node->first_child; c; c = c->next)
        if (c->selected || has_selected_descendant(c))
            return true;
    return false;
}

// Drops the remembered path_node when it is this node or lies below it, since a change to the
// node's items makes it stale.
void forget_path_node_under(vusk_outliner *o, vusk_node *node)
{
    if (o->path_node && (o->path_node == node || is_ancestor(node, o->path_node)))
        o->path_node = nullptr;
}

// Selects a node as the outliner's pending selection mode asks while refreshes stay deferred.
void select_inserted(ut_context *context, vusk_outliner *o, vusk_node *node)
{
    // Only the defer bit is saved and restored, so other bits of update_state that change during
    // the selection survive, and a caller that had already deferred stays deferred.
    const uint32_t defer = o->update_state & US_DEFER;
    o->update_state |= US_DEFER;
    vuskns(context, o->view, node, o->pending_selection_mode, 1);
    o->update_state = (o->update_state & ~US_DEFER) | defer;
    // Back to mode 4, which adds a node only if it is unselected; another mode applies to one
    // insertion.
    o->pending_selection_mode = 4;
}

// Takes the node out of its sibling chain and leaves its children attached. Removing an only child
// sets both ends of the parent's chain to null. A node without a parent is left as it is.
void unlink(vusk_node *node)
{
    vusk_node *p = node->parent;
    if (!p)
        return;
    if (node->previous)
        node->previous->next = node->next;
    else
        p->first_child = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        p->last_child = node->previous;
    node->parent = node->next = node->previous = nullptr;
}

}  // namespace

// One step through the tree. Relations 0 to 3 are first child, last child, previous and next
// sibling, 6 is the parent. 4 goes forward in pre-order through all nodes, 7 enters only open
// ones, and 5 goes backward.
vusk_node *next_of(vusk_node *n, int relation)
{
    if (!n)
        return nullptr;
    switch (relation) {
    case 0: return n->first_child;
    case 1: return n->last_child;
    case 2: return n->previous;
    case 3: return n->next;
    case 4:
    case 7:
        if (n->first_child && (relation == 4 || (n->state & 0x1)))
            return n->first_child;
        // Climbs until some level has a next sibling. If A has the only child A1 and is followed
        // by B, the step from A1 climbs to A and gives B. After the last node of the tree the
        // result is null.
        for (vusk_node *a = n; a; a = a->parent)
            if (a->next)
                return a->next;
        return nullptr;
    case 5:
        // The node before this one in pre-order is the deepest last descendant of its previous
        // sibling, whether or not the nodes between are open.
        if (vusk_node *p = n->previous) {
            while (p->last_child)
                p = p->last_child;
            return p;
        }
        return n->parent;
    case 6: return n->parent;
    default: return nullptr;
    }
}

// A node is visible if it is not hidden itself and each ancestor below the root is open and not
// hidden. The root's own state is left out, in line with the hit test, which looks under a hidden
// root.
int is_visible(vusk_outliner *o, vusk_node *node)
{
    if (node->state & 0x2)
        return 0;
    for (vusk_node *p = node->parent; p && p != o->root; p = p->parent)
        if (!(p->state & 0x1) || (p->state & 0x2))
            return 0;
    return 1;
}

// Finds the node to take over when this one goes: the next siblings are tried first, then the
// previous ones, then the ancestors, skipping hidden nodes. It reads the node's links, so it must
// run before the node is detached.
vusk_node *surviving_neighbour(vusk_node *node)
{
    if (!node)
        return nullptr;
    for (vusk_node *s = node->next; s; s = s->next)
        if (!(s->state & 0x2))
            return s;
    for (vusk_node *s = node->previous; s; s = s->previous)
        if (!(s->state & 0x2))
            return s;
    for (vusk_node *p = node->parent; p; p = p->parent)
        if (!(p->state & 0x2))
            return p;
    return nullptr;
}

// Applies the fields named in the mask. A nonzero no_refresh is for a node not yet in the tree:
// the fields and layout_dirty are set, but the selection is not moved and nothing is refreshed.
int set_node(ut_context *context, vusk_outliner *o, vusk_node *node, const vusk_node_attrs *a, int no_refresh)
{
    const uint32_t m = a->mask;
    if (m & 0x01) node->user_data = a->user_data;
    if (m & 0x20) node->node_class = a->node_class;
    if (m & 0x40) node->font_index = a->font_index;
    if (m & 0x08) {
        const uint32_t old = node->state;
        uint32_t now = a->state;
        const uint32_t changed = old ^ now;
        // A node that becomes shown gets bit 0x4, as new nodes and nodes with changed items do.
        if ((changed & 0x2) && !(now & 0x2))
            now |= 0x4;
        node->state = now;
        if (changed & (0x1 | 0x2)) {
            o->layout_dirty = 1;
            if (!no_refresh) {
                // The new state is already stored when the selection is repaired. On closing it
                // may pass to the node itself; on hiding it passes to a neighbour, because the
                // node can no longer show it. Mode 4 adds the node only if it is not selected yet.
                if ((old & 0x1) && !(now & 0x1)) {
                    if (vuskdd(context, o->view, node, 0, 1))
                        vuskns(context, o->view, node, 4, 1);
                }
                if (!(old & 0x2) && (now & 0x2)) {
                    if (vuskdd(context, o->view, node, 1, 1))
                        if (vusk_node *n = surviving_neighbour(node))
                            vuskns(context, o->view, n, 4, 1);
                }
                refresh(context, o, 0);
            }
        } else if (now & 0x4) {
            o->layout_dirty = 1;
        }
        // The remembered node is dropped when it is hidden or lies under a node now hidden or
        // closed. Closing path_node itself keeps it, as it stays on view.
        if (o->path_node && (((now & 0x2) && o->path_node == node) ||
                             ((now & 0x2 || !(now & 0x1)) && is_ancestor(node, o->path_node))))
            o->path_node = nullptr;
    }
    if (m & 0x10) {
        node->state |= 0x4;
        // The count is held between 0 and VUSK_ITEMS, which bounds the copy below and the loops
        // over the items elsewhere.
        node->item_count = a->item_count < 0 ? 0 : a->item_count > VUSK_ITEMS ? VUSK_ITEMS : a->item_count;
        // Callers may pass the node's own array, as vusknc does and as vusknga hands it out. The
        // items are then already in place, and copying them onto themselves is avoided.
        if (a->items && a->items != node->items)
            std::memcpy(node->items, a->items, sizeof(vusk_item) * size_t(node->item_count));
        o->layout_dirty = 1;
        forget_path_node_under(o, node);
    }
    if (m & 0x80) {
        // Only the pointer is stored, so the array must outlive its use by the node.
        node->values = a->values;
        node->value_count = a->value_count;
    }
    if (m & 0x100) node->value_index = a->value_index;
    // Runs after bit 0x100, so -1 wins when both bits are given.
    if (m & 0x200) node->value_index = -1;
    return 0;
}

// Frees the children first and then the node, after clearing each reference the outliner holds to
// it. The caller must have detached the top node. An anchor inside the subtree moves along the
// siblings as they go and becomes null with the last; only the top node hands over the caller's
// replacement.
void free_subtree(ut_context *context, vusk_outliner *o, vusk_node *node, vusk_node *replacement)
{
    for (vusk_node *c = node->first_child; c;) {
        // Read before the call, because the child's memory is gone afterwards.
        vusk_node *next = c->next;
        free_subtree(context, o, c, next);
        c = next;
    }
    // The selection list is linked through the nodes themselves, so the node has to leave it
    // before it is freed.
    if (node->selected)
        deselect(context, o, node, 0, 1);
    if (o->current_node == node) o->current_node = nullptr;
    if (o->path_node == node) o->path_node = nullptr;
    for (vusk_node *&entry : o->path_nodes)
        if (entry == node)
            entry = nullptr;
    if (o->bottom_node == node) o->bottom_node = nullptr;
    if (o->anchor == node) o->anchor = replacement;
    if (o->edited_node == node) {
        o->edited_node = nullptr;
        o->editing = 0;
    }
    if (o->pending_node == node) o->pending_node = replacement;
    for (int i = 0; i < VUSK_PANES; ++i) {
        if (o->pane_top_node[i] == node) o->pane_top_node[i] = nullptr;
        if (o->pane_previous_node[i] == node) o->pane_previous_node[i] = nullptr;
    }
    if (o->edit_pending && (o->edit_pending == node || is_ancestor(node, o->edit_pending)))
        o->edit_pending = replacement;
    vuskou_Deupdate(o, node);
    for (int32_t i = 0; o->selection_array && i < o->selection_array_count; ++i) {
        if (o->selection_array[i] != node)
            continue;
        // Moves one entry more than remain after the gap: with 3 entries and i = 1, slots 2 and 3
        // move down. The array must therefore have a slot past its count, whose content stays
        // behind the last entry.
        std::memmove(&o->selection_array[i], &o->selection_array[i + 1],
                     sizeof(vusk_node *) * size_t(o->selection_array_count - i));
        --o->selection_array_count;
        // Keeps a walk over the array in place: if entry 1 goes while the index is 2, the index
        // becomes 1 and names the same node. Stepping i back then checks the entry that moved into
        // the gap.
        if (o->selection_array_index >= i && o->selection_array_index > 0)
            --o->selection_array_index;
        --i;
    }
    // The class hears of the end while the node's memory is still valid, but after the outliner
    // has let go of it.
    node_dispatch(context, o, VUSK_FREED, node, 0, nullptr);
    ++o->generation;
    uiapcfr(context, node);
}

}  // namespace vusk

using namespace vusk;

extern "C" {

// Creates a node in a fixed order: zeroed memory, the class's initialisation, the attributes, then
// the place in the tree. A failure at any step frees the memory and returns null.
vusk_node *vusknc(ut_context *context, ui_view *view, vusk_class *node_class, void *argument, vusk_node *relative,
                  uint8_t position)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return nullptr;
    auto *node = static_cast<vusk_node *>(uiapcal(context, sizeof(vusk_node)));
    if (!node)
        return nullptr;
    std::memset(node, 0, sizeof *node);
    node->value_index = -1;
    vusk_node_attrs request{};
    // The class writes its items straight into the node, and set_node recognises the array and
    // does not copy it.
    request.items = node->items;
    if (vuskcia(context, view, node_class, node, argument, &request) != 0) {
        uiapcfr(context, node);
        return nullptr;
    }
    if (set_node(context, o, node, &request, 1) != 0) {
        uiapcfr(context, node);
        return nullptr;
    }
    node->state |= 0x4;
    if (vusknat(context, view, relative, position, node) != 0) {
        // The class has initialised the node by now, so it is told before the memory goes. When
        // its own initialisation fails, no such event is sent.
        node_dispatch(context, o, VUSK_FREED, node, 0, nullptr);
        uiapcfr(context, node);
        return nullptr;
    }
    // Opens and selects a new node that has state bit 0x40, except under a selected ancestor
    // unless the pending mode is 1. Bit 0x10 prevents the opening but not the selection. vusknat
    // leaves this case alone, so the node is not selected twice.
    if ((o->update_state & US_EXPAND_INSERTED) && (!has_selected_ancestor(node) || o->pending_selection_mode == 1) &&
        (node->state & 0x40)) {
        if (!(node->state & 0x10))
            node->state |= 0x1;
        select_inserted(context, o, node);
    }
    return node;
}

// Links a node beside or under a relative. The positions match the relations of next_of: 0 first
// child, 1 last child, 2 before, 3 after. The node must be detached, as an old chain is not mended
// here. Without a relative it gets no parent, and the outliner's root is not set.
int vusknat(ut_context *context, ui_view *view, vusk_node *relative, uint8_t position, vusk_node *node)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return 1;
    o->layout_dirty = 1;
    if (!node)
        return 1;
    if (!relative) {
        node->parent = nullptr;
    } else if (position == 0 || position == 1) {
        node->parent = relative;
        if (position == 0) {
            node->previous = nullptr;
            node->next = relative->first_child;
            // In an empty parent the new node becomes both first and last child, which keeps the
            // two ends set together.
            if (relative->first_child)
                relative->first_child->previous = node;
            else
                relative->last_child = node;
            relative->first_child = node;
        } else {
            node->next = nullptr;
            node->previous = relative->last_child;
            if (relative->last_child)
                relative->last_child->next = node;
            else
                relative->first_child = node;
            relative->last_child = node;
        }
    } else if (position == 2 || position == 3) {
        vusk_node *p = relative->parent;
        // The siblings of a node without a parent would belong to no chain, so the call fails
        // before any link is changed.
        if (!p)
            return 1;
        node->parent = p;
        if (position == 2) {
            node->next = relative;
            node->previous = relative->previous;
            if (relative->previous)
                relative->previous->next = node;
            else
                p->first_child = node;
            relative->previous = node;
        } else {
            node->previous = relative;
            node->next = relative->next;
            if (relative->next)
                relative->next->previous = node;
            else
                p->last_child = node;
            relative->next = node;
        }
    } else {
        return 1;
    }
    if ((o->update_state & US_SELECT_INSERTED) && !(o->update_state & US_EXPAND_INSERTED) &&
        !has_selected_ancestor(node) && o->kind != 6)
        select_inserted(context, o, node);
    return 0;
}

// Takes a node out with its subtree intact, so it can be attached again elsewhere. Selection and
// the other references to it are kept. The outliner is returned even for a null node.
vusk_outliner *vuskndt(ut_context *context, ui_view *view, vusk_node *node)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !node)
        return o;
    unlink(node);
    if (o->root == node)
        o->root = nullptr;
    o->layout_dirty = 1;
    return o;
}

void vusknd(ut_context *context, ui_view *view, vusk_node *node)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !node)
        return;
    // While inserted nodes are selected, pending_node names the node to select later. If it is
    // unset or lies in the doomed subtree, the neighbour takes its place, found while the links
    // still exist.
    if (o->update_state & US_SELECT_INSERTED) {
        if (!o->pending_node)
            o->pending_node = node;
        if (o->pending_node == node || is_ancestor(node, o->pending_node))
            o->pending_node = surviving_neighbour(node);
    }
    // Must come before vuskndt, which clears the links the search follows.
    vusk_node *replacement = surviving_neighbour(node);
    vuskndt(context, view, node);
    free_subtree(context, o, node, replacement);
    // While the whole outliner is being destroyed there is nobody to tell and nothing to redraw.
    if (!(o->update_state & US_DESTROYING)) {
        broadcast(context, o, VUSK_SELECTION_CHANGED, 0, 0, nullptr);
        if (!deferred(o))
            vuskod_AddDamage(context, o, nullptr, 0);
    }
}

// Completes a class's attributes from its items. With no shown icon (kind 2, flag 0x1) the state
// gets 0x8, which makes vuskngs answer 3 for a childless node; with one, the first text item gets
// 0x2. Shown text items get 0x80 in either case.
void vusknsl(ut_context *, ui_view *, vusk_node_attrs *a)
{
    if (!a)
        return;
    if ((a->mask & 0x10) && a->items) {
        bool icon = false;
        for (int32_t i = 0; i < a->item_count && i < VUSK_ITEMS; ++i) {
            vusk_item &item = a->items[i];
            if (item.kind == 2 && (item.flags & 0x1))
                icon = true;
            else if (item.kind == 1 && (item.flags & 0x1))
                item.flags |= 0x80;
        }
        if (!icon) {
            a->state |= 0x8;
        } else {
            for (int32_t i = 0; i < a->item_count && i < VUSK_ITEMS; ++i)
                if (a->items[i].kind == 1) {
                    a->items[i].flags |= 0x2;
                    break;
                }
        }
    }
    // Bit 0x20 implies 0x40, the bit vusknc looks for before it opens and selects a new node.
    if (a->state & 0x20)
        a->state |= 0x40;
}

int vusknsa(ut_context *context, ui_view *view, vusk_node *node, const vusk_node_attrs *attrs)
{
    vusk_outliner *o = record_of(context, view);
    if (!node || !o || !attrs)
        return 1;
    return set_node(context, o, node, attrs, 0);
}

// Fills only the fields named in the mask. The items are a pointer into the node and not a copy,
// so writing through it changes the node without marking the layout.
int vusknga(ut_context *, ui_view *, vusk_node *node, vusk_node_attrs *a)
{
    if (!node || !a)
        return 1;
    const uint32_t m = a->mask;
    if (m & 0x20) a->node_class = node->node_class;
    if (m & 0x01) a->user_data = node->user_data;
    if (m & 0x40) a->font_index = node->font_index;
    if (m & 0x02) a->subtree = node->subtree;
    if (m & 0x04) a->bounds = node->bounds;
    if (m & 0x08) a->state = node->state;
    if (m & 0x10) {
        a->item_count = node->item_count;
        a->items = node->items;
    }
    if (m & 0x80) {
        a->values = node->values;
        a->value_count = node->value_count;
    }
    if (m & 0x100) a->value_index = node->value_index;
    if (m & 0x200) a->editor_text = ui_string{nullptr, -1, 0};
    return 0;
}

intptr_t vuskngd(ut_context *, ui_view *, vusk_node *node) { return node ? node->user_data : 0; }
vusk_class *vuskngc(ut_context *, ui_view *, vusk_node *node) { return node ? node->node_class : nullptr; }
vusk_node *vuskngp(ut_context *, ui_view *, vusk_node *node) { return node ? node->parent : nullptr; }
vusk_superclass *vuskngu(ut_context *, ui_view *, vusk_node *node)
{
    return node && node->node_class ? node->node_class->superclass : nullptr;
}

vusk_node *vuskngn(ut_context *, ui_view *, vusk_node *node, int relation) { return next_of(node, relation); }

vusk_node *vusknhn(ut_context *, ui_view *, vusk_node *node, int relation)
{
    vusk_node *n = next_of(node, relation);
    // Past a hidden first child the walk goes on to the next siblings, and past a hidden last
    // child to the previous ones. Repeating 0 or 1 would descend into the hidden child instead.
    const int then = relation == 0 ? 3 : relation == 1 ? 2 : relation;
    while (n && (n->state & 0x2))
        n = next_of(n, then);
    return n;
}

int vusknsv_IsVisible(ut_context *, vusk_outliner *o, vusk_node *node) { return is_visible(o, node); }

int vuskniv(ut_context *context, ui_view *view, vusk_node *node)
{
    vusk_outliner *o = record_of(context, view);
    return o && node ? is_visible(o, node) : 0;
}

int vusknis(ut_context *, ui_view *, vusk_node *node) { return node && node->selected ? 1 : 0; }
int vusknia(ut_context *, ui_view *, vusk_node *a, vusk_node *n) { return is_ancestor(a, n) ? 1 : 0; }
int vusknas(ut_context *, ui_view *, vusk_node *node) { return node && has_selected_ancestor(node) ? 1 : 0; }
int vusknds(ut_context *, ui_view *, vusk_node *node) { return node && has_selected_descendant(node) ? 1 : 0; }

int32_t vuskngo(ut_context *context, ui_view *view, vusk_node *node)
{
    vusk_outliner *o = record_of(context, view);
    return o && node ? vuskogo_GetOrder(o, node) : 0;
}

// Copies the states of one subtree onto another, pairing children by position and stopping at the
// shorter chain. It needs no outliner, so it neither marks the layout nor refreshes.
void vusknce(ut_context *, ui_view *, vusk_node *source, vusk_node *target)
{
    if (!source || !target)
        return;
    target->state = source->state;
    for (vusk_node *s = source->first_child, *t = target->first_child; s && t; s = s->next, t = t->next)
        vusknce(nullptr, nullptr, s, t);
}

// ---- State, selection calls and geometry ---------------------------------------------------

int vusknsn(ut_context *context, ui_view *view, vusk_node *node, uint32_t bits, int on)
{
    vusk_outliner *o = record_of(context, view);
    if (!node || !o)
        return 1;
    const uint32_t now = on ? (node->state | bits) : (node->state & ~bits);
    if (now == node->state)
        return 0;
    vusk_node_attrs change{};
    change.mask = 0x08;
    change.state = now;
    const uint32_t defer = o->update_state & US_DEFER;
    o->update_state |= US_DEFER;
    const int status = set_node(context, o, node, &change, 0);
    o->update_state = (o->update_state & ~US_DEFER) | defer;
    return status;
}

// Modes 1 and 2 open and close a whole subtree, 3, 4 and 5 open, close and toggle one node, and 6
// toggles the subtree. The first failing status stops the walk, leaving the nodes done so far
// changed.
int vuskne(ut_context *context, ui_view *view, vusk_node *node, uint8_t mode)
{
    if (!node)
        return 0;
    // The direction is settled once at the top node, so all descendants follow it whatever their
    // own state was.
    if (mode == 6)
        mode = (node->state & 0x1) ? 2 : 1;
    if (mode != 2 && !node->first_child)
        return 0;
    switch (mode) {
    case 1:
    case 2: {
        if (!node->first_child)
            return 0;
        if (int status = vusknsn(context, view, node, 0x1, mode == 1))
            return status;
        for (vusk_node *c = node->first_child; c; c = c->next)
            if (int status = vuskne(context, view, c, mode))
                return status;
        return 0;
    }
    case 3: return vusknsn(context, view, node, 0x1, 1);
    case 4: return vusknsn(context, view, node, 0x1, 0);
    case 5: return vusknsn(context, view, node, 0x1, !(node->state & 0x1));
    default: return 0;
    }
}

// Opens each closed ancestor and then scrolls to the node. The node itself is not opened, and
// hidden ancestors stay hidden.
int vusknv(ut_context *context, ui_view *view, vusk_node *node)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !node)
        return 1;
    for (vusk_node *p = node->parent; p; p = p->parent)
        if (!(p->state & 0x1))
            if (int status = vusknsn(context, view, p, 0x1, 1))
                return status;
    if (!deferred(o)) {
        // The refresh comes first because opening ancestors moves nodes, and scroll_to needs the
        // new bounds.
        refresh(context, o, 0);
        scroll_to(context, o, o->current_pane, &node->bounds);
    }
    return 0;
}

// Selects from code by imitating a click: it fills in the click count, mode and point a press
// would leave and calls vuskoe. Modes 4 and 5 add and remove; both turn into the toggling mode 2
// once the node is known to be in the opposite state. Mode 6 is a double click: mode 1 with a
// count of 2.
void vuskns(ut_context *context, ui_view *view, vusk_node *node, uint8_t mode, int notify)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return;
    if (o->right_click_guard == 0 && node && node->selected)
        return;
    o->click_count = mode == 6 ? 2 : 1;
    uint8_t selection_mode = mode;
    if (mode == 4) {
        if (!node || node->selected)
            return;
        selection_mode = 2;
    } else if (mode == 5) {
        if (!node || !node->selected)
            return;
        selection_mode = 2;
    } else if (mode == 6) {
        selection_mode = 1;
    }
    o->selection_mode = selection_mode;
    if (node) {
        // One unit inside the corner of the box, so that the point lies on the node and not on its
        // neighbour's edge.
        o->press_x = o->current_x = node->bounds.x + 1;
        o->press_y = o->current_y = node->bounds.y + 1;
    }
    o->event_source = 4;
    vuskoe(context, o, node, notify);
}

// Tells which button to draw: 1 for open and 2 for closed if some child is not hidden. Without
// such a child, bit 0x10 still gives 2, then bit 0x8 gives 3, and otherwise the answer is 0.
uint8_t vuskngs(ut_context *, ui_view *, vusk_node *node)
{
    if (!node)
        return 0;
    for (vusk_node *c = node->first_child; c; c = c->next)
        if (!(c->state & 0x2))
            return (node->state & 0x1) ? 1 : 2;
    if (node->state & 0x10)
        return 2;
    return (node->state & 0x8) ? 3 : 0;
}

// Changes the flags of one item in place. The layout is marked even if nothing changed, but no
// refresh is made here.
int vusknsf(ut_context *context, ui_view *view, vusk_node *node, int32_t index, uint32_t bits, int on)
{
    vusk_outliner *o = record_of(context, view);
    if (!node || !o || index < 0 || index >= node->item_count)
        return 1;
    uint32_t &flags = node->items[index].flags;
    const uint32_t now = on ? (flags | bits) : (flags & ~bits);
    if (now != flags) {
        flags = now;
        node->state |= 0x4;
        if (o->path_node && (o->path_node == node || is_ancestor(node, o->path_node)))
            o->path_node = nullptr;
    }
    o->layout_dirty = 1;
    return 0;
}

namespace {

// The axis along which drop sides are compared: true for horizontal.
bool horizontal_axis(const vusk_outliner *o, const vusk_node *node)
{
    switch (o->kind) {
    case 2: return true;
    case 3: return node->level == 1;
    case 5: return node->level == 1 && !o->inverted;
    default: return false;
    }
}

}  // namespace

// Answers 3 for the far side of the node and 2 for the near side, the numbers vusknat uses for
// after and before. A row at y 100 with height 20 gives 2 at y = 108 and 3 at y = 110, as a tie
// goes to 3. In kind 5 a first sibling always gives 3.
uint8_t vuskncl_ClosestBoundary(ut_context *, vusk_outliner *o, vusk_node *node, int32_t x, int32_t y)
{
    if (!node)
        return 3;
    if (o->kind == 5 && !node->previous)
        return 3;
    const vusk_rect &b = node->bounds;
    const bool across = horizontal_axis(o, node);
    const int32_t near = across ? x - b.x : y - b.y;
    const int32_t far = across ? b.x + b.width - x : b.y + b.height - y;
    uint8_t result = far <= near ? 3 : 2;
    // An inverted outliner of kind 1 or 2 runs the other way, so the side nearer in coordinates is
    // the opposite one in sibling order.
    if (o->inverted && (o->kind == 1 || o->kind == 2))
        result = result == 3 ? 2 : 3;
    return result;
}

uint8_t vuskncb(ut_context *context, ui_view *view, vusk_node *node, int32_t x, int32_t y)
{
    vusk_outliner *o = record_of(context, view);
    return o ? vuskncl_ClosestBoundary(context, o, node, x, y) : 3;
}

// Gives the line where a drop mark belongs, as the node's box with one side reduced to zero.
// Across, a box at x 10 with width 40 gives x = 50 for position 3 and x = 10 otherwise. On missing
// arguments the output is left untouched.
void vuskngb(ut_context *context, ui_view *view, vusk_node *node, uint8_t position, vusk_rect *out)
{
    vusk_outliner *o = record_of(context, view);
    if (!o || !node || !out)
        return;
    const bool across = (o->kind == 5 && !node->previous) || horizontal_axis(o, node);
    bool after = position == 3;
    if (o->inverted && (o->kind == 1 || o->kind == 2))
        after = !after;
    *out = node->bounds;
    if (across) {
        if (after)
            out->x += out->width;
        out->width = 0;
    } else {
        if (after)
            out->y += out->height;
        out->height = 0;
    }
}

// Finds the item under a point, or 7 for none. Kind 5 tests each shown item's box in both
// directions; the other kinds look at x alone, so the caller must already know that the point is
// on the node.
int32_t vuskngr(ut_context *, vusk_outliner *o, vusk_node *node, int32_t x, int32_t y)
{
    if (!node)
        return 7;
    if (o->kind == 5) {
        for (int32_t i = 0; i < node->item_count; ++i) {
            const vusk_item &it = node->items[i];
            if ((it.flags & 0x1) && x >= it.x && x <= it.x + it.width && y >= it.y && y <= it.y + it.height)
                return i;
        }
        return 7;
    }
    const int32_t margin = o->fonts[node->font_index & 1].average_width / 2;
    int32_t first = -1;
    for (int32_t i = 0; i < node->item_count; ++i) {
        if (!(node->items[i].flags & 0x1))
            continue;
        int32_t next = -1;
        for (int32_t j = i + 1; j < node->item_count; ++j)
            if (node->items[j].flags & 0x1) {
                next = j;
                break;
            }
        if (first < 0)
            first = i;
        const vusk_item &it = node->items[i];
        const int32_t start = it.x - (i == first ? margin : 0);
        // An item reaches to the start of the next shown one, so gaps belong to the item on their
        // left. With an average width of 8 the margin is 4: items at x 20 and 40, the second 30
        // wide, take 16 to 39 and 40 to 77.
        const int32_t end = next >= 0 ? node->items[next].x : it.x + it.width + 2 * margin;
        if (x >= start && x < end)
            return i;
    }
    return 7;
}

void vusknad(ut_context *context, ui_view *view, vusk_node *node, int own_box_only)
{
    if (vusk_outliner *o = record_of(context, view))
        vuskod_AddDamage(context, o, node, own_box_only);
}

}  // extern "C"
