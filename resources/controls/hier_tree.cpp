// The hierarchical tree ("htree"): an indented tree of labelled nodes that its owner fills when
// a node is opened, with a single or multiple selection announced to the owner, paths built from
// labels and looked up by names, rows measured from the view's font, drawing, scrolling, mouse
// and keys. The owner may change the tree from inside any callback: walks that call out check
// the tree's generation and stop instead of touching a freed node.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "hier_tree_internal.h"

namespace {

// Attribute bits that set_entry strips before the toolkit sees them, so a later set can't change
// them.
constexpr uint32_t kDroppedOnSet = 0x20 | 0x40 | 0x80;

// Tests only for null; the cast presumes a view of the htree class.
ucht_tree *tree_of(ui_view *view)
{
    return view ? static_cast<ucht_tree *>(uivrgi(view)) : nullptr;
}

// Style 1 is single selection, and the style decides what current means. In a single selection it
// is the selected node and is set by rebuild; otherwise it is a cursor that moves independently of
// the selected nodes.
bool single(const ucht_tree *t)
{
    return t->selectstyle == 1;
}

// Steps through the rows in display order. An open node (type 2) leads to its first child;
// otherwise the walk climbs until an ancestor has a next sibling. With A open over A1 and A2,
// followed by B, the order is A, A1, A2, B. Null after the last row.
ucht_node *next_visible(const ucht_tree *t, ucht_node *n)
{
    if (n->type == 2 && n->first)
        return n->first;
    while (n && n != t->root) {
        if (n->next)
            return n->next;
        n = n->parent;
    }
    return nullptr;
}

ucht_node *previous_visible(const ucht_tree *t, ucht_node *n)
{
    // The row above is the deepest last descendant of the previous sibling, going down through
    // open nodes only. Without a previous sibling it is the parent, unless that is the root, which
    // has no row.
    if (ucht_node *p = n->previous) {
        while (p->type == 2 && p->last)
            p = p->last;
        return p;
    }
    return n->parent == t->root ? nullptr : n->parent;
}

// The root is never a row itself, yet its type counts: unless it is open, no node is visible.
ucht_node *first_visible(const ucht_tree *t)
{
    return t->root && t->root->type == 2 ? t->root->first : nullptr;
}

ucht_node *last_visible(const ucht_tree *t)
{
    ucht_node *n = t->root;
    while (n->type == 2 && n->last)
        n = n->last;
    return n == t->root ? nullptr : n;
}

// Counts the ancestors below the root: 0 for a top-level node, 1 for its children.
int32_t depth_of(const ucht_tree *t, const ucht_node *n)
{
    int32_t d = 0;
    for (const ucht_node *p = n->parent; p && p != t->root; p = p->parent)
        ++d;
    return d;
}

// A node counts as within itself. The climb reads parent pointers, so it has to run before any
// node on the way is freed.
bool within(const ucht_node *n, const ucht_node *top)
{
    for (; n; n = n->parent)
        if (n == top)
            return true;
    return false;
}

// Sets the parent but doesn't link the node among its siblings; that is left to the caller.
// Unmasked attributes keep their defaults, and a failed string copy releases everything and gives
// null.
ucht_node *make_node(ut_context *ctx, ucht_node *parent, const ucht_node_attrs *a)
{
    void *memory = uiapcal(ctx, sizeof(ucht_node));
    if (!memory)
        return nullptr;
    auto *n = new (memory) ucht_node;
    n->parent = parent;
    if (a) {
        if (a->mask & 0x2) n->type = a->type;
        if (a->mask & 0x8) n->state = a->state;
        if (((a->mask & 0x1) && ucstrcopy(ctx, &n->label, &a->label) != 0) ||
            ((a->mask & 0x4) && ucstrcopy(ctx, &n->name, &a->name) != 0)) {
            ucstrclear(ctx, &n->label);
            ucstrclear(ctx, &n->name);
            uiapcfr(ctx, n);
            return nullptr;
        }
    }
    return n;
}

// Frees one node that the caller has already unlinked or is about to forget. The generation count
// goes up each time, which is how draw and press notice that their node pointers may be stale. The
// selection array isn't touched here.
void free_node(ut_context *ctx, ucht_tree *t, ucht_node *n)
{
    if (t->current == n)
        t->current = nullptr;
    ucstrclear(ctx, &n->label);
    ucstrclear(ctx, &n->name);
    uiapcfr(ctx, n);
    ++t->generation;
}

// Frees every descendant of `top`, leaving it childless and closed; true when one was selected.
bool delete_subtree(ut_context *ctx, ucht_tree *t, ucht_node *top)
{
    bool selected = false;
    ucht_node *n = top->first;
    while (n) {
        // Goes down to the first leaf and frees from there, so children go before their parents
        // and no recursion is needed however deep the tree is. For A with child A1, then B, the
        // order is A1, A, B.
        while (n->first)
            n = n->first;
        ucht_node *parent = n->parent, *next = n->next;
        selected |= n->state == 3;
        parent->first = next;
        if (next)
            next->previous = nullptr;
        else
            parent->last = nullptr;
        free_node(ctx, t, n);
        if (next) {
            n = next;
        } else {
            // A parent that has lost its last child becomes closed, top included. uchtnsc saves
            // and restores the type around this.
            parent->type = 3;
            n = parent == top ? nullptr : parent;
        }
    }
    top->first = top->last = nullptr;
    return selected;
}

void damage_rect(ut_context *ctx, ui_view *view, int32_t x, int32_t y, int32_t w, int32_t h)
{
    ui_rect r{int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
    uivwad(ctx, view, &r);
}

std::pair<int32_t, int32_t> inner_size(ut_context *ctx, ui_view *view)
{
    ui_view_attrs g{};
    g.mask = UIVA_INNER_SIZE;
    uivwg(ctx, view, &g);
    return {g.inner_width, g.inner_height};
}

// Row positions are in content coordinates, so the scroll offset is subtracted to reach view
// coordinates. The damage spans the view's whole width.
void damage_row(ut_context *ctx, ucht_tree *t, const ucht_node *n)
{
    damage_rect(ctx, t->view, 0, n->row_top - t->offset_y, inner_size(ctx, t->view).first, t->row_height);
}

// For changes that move all the rows below as well, such as an insertion or a closed node.
void damage_from(ut_context *ctx, ucht_tree *t, int32_t row_top)
{
    auto [w, h] = inner_size(ctx, t->view);
    damage_rect(ctx, t->view, 0, row_top - t->offset_y, std::max(w, t->content_width),
                std::max(h, t->content_height - row_top));
}

int dispatch(ut_context *ctx, ui_view *view, uintptr_t code, uintptr_t a, uintptr_t b);

}  // namespace

// Measures the rows from the view's font and places the visible nodes.
int32_t uchtzLayout(ut_context *ctx, ucht_tree *t)
{
    ui_view_attrs g{};
    g.mask = UIVA_INNER_SIZE | UIVA_FONT;
    if (int32_t status = uivwg(ctx, t->view, &g))
        return status;
    ui_font *font = g.font ? static_cast<ui_font *>(g.font) : uisfgs(ctx, nullptr, 0);
    ui_font_metrics m{};
    m.mask = 0x1 | 0x20 | 0x40 | 0x80;
    if (!font)
        return 1;
    if (int32_t status = uifngm(ctx, font, &m))
        return status;
    t->row_height = m.line_spacing;
    t->baseline = int16_t(m.ascent + m.external_leading);
    t->character_width = m.average_width;
    // The indent is counted in average characters. An indent of 2 with characters 7 wide gives a
    // step of 14, so a node at depth 3 starts at 42.
    const int32_t step = int32_t(t->indent) * t->character_width;
    int32_t y = 0, widest = g.inner_width, rows = 0;
    for (ucht_node *n = first_visible(t); n; n = next_visible(t, n)) {
        const int32_t indentation = depth_of(t, n) * step;
        // The extent includes the indentation, so the widest value is the room a row really needs.
        // A node with an empty label contributes 0.
        n->label_extent =
            n->label.length > 0 ? uitxma(ctx, n->label.text, n->label.length, font, 0, 1) + indentation : 0;
        widest = std::max(widest, n->label_extent);
        // Only visible nodes are placed; a node under a closed parent keeps its former row_top
        // until it is shown and laid out again.
        n->row_top = y;
        y += t->row_height;
        ++rows;
    }
    // Adds a square of row height for the icon and one character of margin. The height has a spare
    // row: 10 rows of 16 give 176.
    t->content_width = widest + t->character_width + t->row_height;
    t->content_height = rows * t->row_height + t->row_height;
    return 0;
}

// Sends the scroll range of one direction (0 vertical, 1 horizontal) to its attached bar.
void uchtzUpdateBar(ut_context *ctx, ucht_tree *t, int32_t direction)
{
    auto [w, h] = inner_size(ctx, t->view);
    ui_scroll_range r{};
    r.mask = 0x1F;
    r.minimum = 0;
    r.line = t->row_height;
    ui_view *bar = direction == 0 ? t->vertical_bar : t->horizontal_bar;
    // Without an attached bar the function ends here, so the offsets are not corrected either.
    if (!bar)
        return;
    if (direction == 0) {
        int32_t visible = h;
        // Pulls the offset back when the content has shrunk. Content 100, view 80 and offset 50
        // give offset 20. Content 60 in the same view would give -20, so the offset becomes 0 and
        // the thumb covers the whole 60.
        if (t->content_height < t->offset_y + h) {
            t->offset_y = t->content_height - h;
            if (t->offset_y < 0) {
                t->offset_y = 0;
                visible = t->content_height;
            }
        }
        r.value = int16_t(t->offset_y);
        r.thumbsize = int16_t(visible);
        r.maximum = int16_t(t->content_height);
        r.page = int16_t(h);
    } else {
        // The horizontal range is at least as wide as the view, so narrow content leaves offset 0
        // and a thumb that fills the bar.
        const int32_t maximum = std::max(t->content_width, w);
        if (maximum < t->offset_x + w)
            t->offset_x = std::max(maximum - w, 0);
        r.value = int16_t(t->offset_x);
        r.thumbsize = int16_t(w);
        r.maximum = int16_t(maximum);
        r.page = int16_t(w);
    }
    uivwsrs(ctx, bar, &r);
    uivwsrn(ctx, bar);
}

namespace {

// Collects the selected visible nodes, damages the rows that change and installs the list.
int32_t rebuild(ut_context *ctx, ucht_tree *t)
{
    // Only visible nodes are collected. A selected node under a closed parent keeps state 3 but
    // isn't in the list until it is shown and the list is rebuilt.
    std::vector<ucht_node *> found;
    for (ucht_node *n = first_visible(t); n; n = next_visible(t, n))
        if (n->state == 3)
            found.push_back(n);
    ucht_node **list = nullptr;
    // A single selection keeps the first selected node in display order, whatever the states of
    // the others.
    const size_t keep = single(t) ? std::min<size_t>(found.size(), 1) : found.size();
    if (keep) {
        // Allocated before the old list is touched, so running out of memory returns 13 with the
        // former selection still installed.
        list = static_cast<ucht_node **>(uiapcal(ctx, keep * sizeof(ucht_node *)));
        if (!list)
            return 13;
        std::copy(found.begin(), found.begin() + ptrdiff_t(keep), list);
    }
    if (single(t)) {
        if (t->current)
            damage_row(ctx, t, t->current);
        t->current = keep ? list[0] : nullptr;
        if (t->current)
            damage_row(ctx, t, t->current);
    } else {
        // Reads nodes through the old list, so entries of freed nodes must have been removed by
        // drop_freed_from_list before this runs.
        for (uint32_t i = 0; i < t->selection_count; ++i)
            damage_row(ctx, t, t->selection[i]);
        for (size_t i = 0; i < keep; ++i)
            damage_row(ctx, t, list[i]);
    }
    // The old array dies here. Pointers that uchtgs, uchtg or a selection event handed out are
    // therefore valid only until the next rebuild.
    if (t->selection)
        uiapcfr(ctx, t->selection);
    t->selection = list;
    t->selection_count = uint32_t(keep);
    return 0;
}

// Rebuilds the list and then tells the owner its count and address. The owner may change the tree
// from that event, so a caller that goes on using a node must compare generations first. If the
// rebuild fails, nothing is announced.
void announce(ut_context *ctx, ucht_tree *t)
{
    if (rebuild(ctx, t) == 0)
        dispatch(ctx, t->view, UCHT_SELECTION, t->selection_count, reinterpret_cast<uintptr_t>(t->selection));
}

// Covers the rows on display; nodes hidden under closed parents keep their state.
void clear_visible_selection(ucht_tree *t)
{
    for (ucht_node *n = first_visible(t); n; n = next_visible(t, n))
        if (n->state == 3)
            n->state = 1;
}

// Damages only the row that loses the mark. The new row has to be damaged by the caller, as
// move_to does, or by the rebuild that follows.
void set_current(ut_context *ctx, ucht_tree *t, ucht_node *n)
{
    if (t->current)
        damage_row(ctx, t, t->current);
    t->current = n;
}

// Forgets selection entries that a deletion freed before anything reads them.
void drop_freed_from_list(ucht_tree *t, const ucht_node *top)
{
    // Compacts the array in place and needs no memory. It runs before the deletion, because the
    // test climbs through the parents of the very nodes about to go.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < t->selection_count; ++i)
        if (!within(t->selection[i], top))
            t->selection[kept++] = t->selection[i];
    t->selection_count = kept;
}

}  // namespace

extern "C" {

ucht_node *uchtngr(ut_context *, ui_view *view)
{
    ucht_tree *t = tree_of(view);
    return t ? t->root : nullptr;
}

ucht_node *uchtngn(ut_context *, ui_view *, ucht_node *node, int32_t which)
{
    if (!node)
        return nullptr;
    switch (which) {
    case 1: return node->first;
    case 2: return node->last;
    case 3: return node->previous;
    case 4: return node->next;
    default: return nullptr;
    }
}

ucht_node *uchtngp(ut_context *, ui_view *, ucht_node *node)
{
    return node ? node->parent : nullptr;
}

// Gives a duplicate that belongs to the caller; changing it doesn't affect the node.
ui_string *uchtngl(ut_context *ctx, ui_view *, ucht_node *node)
{
    return node ? ucstrdup(ctx, &node->label) : nullptr;
}

// The root, known by its missing parent, has no name to give.
ui_string *uchtngm(ut_context *ctx, ui_view *, ucht_node *node)
{
    return node && node->parent ? ucstrdup(ctx, &node->name) : nullptr;
}

uint8_t uchtngt(ut_context *, ui_view *, ucht_node *node)
{
    return node ? node->type : 0;
}

uint8_t uchtngs(ut_context *, ui_view *, ucht_node *node)
{
    return node ? node->state : 0;
}

int32_t uchtnga(ut_context *ctx, ui_view *, ucht_node *node, ucht_node_attrs *a)
{
    if (!node || !node->parent)
        return 1;
    if (a->mask & 0x2) a->type = node->type;
    if (a->mask & 0x8) a->state = node->state;
    if ((a->mask & 0x1) && ucstrcopy(ctx, &a->label, &node->label) != 0)
        return 13;
    if ((a->mask & 0x4) && ucstrcopy(ctx, &a->name, &node->name) != 0)
        return 13;
    return 0;
}

// Takes label, name and state; a type in the mask is ignored. It neither measures nor redraws the
// rows.
int32_t uchtnsa(ut_context *ctx, ui_view *view, ucht_node *node, const ucht_node_attrs *a)
{
    ucht_tree *t = tree_of(view);
    if (!t || !node || !node->parent)
        return 1;
    if (a->mask & 0x1) {
        // The old text is cleared before the copy, so the new label must not be the node's own
        // string.
        ucstrclear(ctx, &node->label);
        if (ucstrcopy(ctx, &node->label, &a->label) != 0)
            return 13;
    }
    if (a->mask & 0x4) {
        ucstrclear(ctx, &node->name);
        if (ucstrcopy(ctx, &node->name, &a->name) != 0)
            return 13;
    }
    if (a->mask & 0x8) {
        node->state = a->state;
        // In a single selection the former selected node has to give way, which uchtns takes care
        // of and announces. In a multiple selection only the state changes here.
        if (a->state == 3 && single(t))
            return uchtns(ctx, view, node);
    }
    return 0;
}

// Inserts next to a reference node: 3 puts the new node before it and 4 after it, the same numbers
// uchtngn uses for previous and next. The root can't be the reference, as it has no siblings.
ucht_node *uchtni(ut_context *ctx, ui_view *view, ucht_node *reference, int32_t where, const ucht_node_attrs *a)
{
    ucht_tree *t = tree_of(view);
    if (!t || !reference || !reference->parent || (where != 3 && where != 4))
        return nullptr;
    ucht_node *n = make_node(ctx, reference->parent, a);
    if (!n)
        return nullptr;
    ucht_node *parent = reference->parent;
    if (where == 3) {
        n->next = reference;
        // Either the neighbour or, at the end of the row of siblings, the parent's first or last
        // pointer is redirected to the new node.
        n->previous = reference->previous;
        (reference->previous ? reference->previous->next : parent->first) = n;
        reference->previous = n;
    } else {
        n->previous = reference;
        n->next = reference->next;
        (reference->next ? reference->next->previous : parent->last) = n;
        reference->next = n;
    }
    uchtzLayout(ctx, t);
    damage_from(ctx, t, n->row_top);
    return n;
}

void uchtnd(ut_context *ctx, ui_view *view, ucht_node *node)
{
    ucht_tree *t = tree_of(view);
    if (!t || !node || !node->parent)
        return;
    // Has to come before the deletion, since it follows parent pointers of the nodes being freed.
    drop_freed_from_list(t, node);
    // The deletion stands on the left of the || so that it runs in any case; with the operands
    // swapped, a selected node would keep its descendants from being freed.
    bool selected = delete_subtree(ctx, t, node) || node->state == 3;
    // Saved now because the node is gone by the time the damage is computed.
    const int32_t row_top = node->row_top;
    ucht_node *parent = node->parent;
    (node->previous ? node->previous->next : parent->first) = node->next;
    (node->next ? node->next->previous : parent->last) = node->previous;
    free_node(ctx, t, node);
    uchtzLayout(ctx, t);
    if (selected)
        announce(ctx, t);
    damage_from(ctx, t, row_top);
}

// Replaces all children of a node; a count of 0 just empties it. On failure the new children are
// removed too and the parent stays childless, as the old ones can't be brought back.
int32_t uchtnsc(ut_context *ctx, ui_view *view, ucht_node *parent, const ucht_node_attrs *children, int32_t count)
{
    ucht_tree *t = tree_of(view);
    if (!t || !parent || count < 0 || (count > 0 && !children))
        return 1;
    drop_freed_from_list(t, parent);
    // delete_subtree closes the node it empties. Restoring the type keeps an open node open, so
    // that an owner filling it during UCHT_NODE_OPEN sees the new children appear.
    const uint8_t type = parent->type;
    bool changed = delete_subtree(ctx, t, parent);
    parent->type = type;
    ucht_node *previous = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        ucht_node *n = make_node(ctx, parent, &children[i]);
        if (!n) {
            delete_subtree(ctx, t, parent);
            parent->type = type;
            return 1;
        }
        n->previous = previous;
        (previous ? previous->next : parent->first) = n;
        parent->last = n;
        previous = n;
        // The owner is told of a new selection when a selected node was removed or a new child
        // arrives already selected.
        changed |= n->state == 3;
    }
    if (int32_t status = uchtzLayout(ctx, t)) {
        delete_subtree(ctx, t, parent);
        parent->type = type;
        return status;
    }
    uchtzUpdateBar(ctx, t, 0);
    damage_from(ctx, t, parent == t->root ? 0 : parent->row_top);
    if (changed)
        announce(ctx, t);
    return 0;
}

// Toggles the node rather than only opening it: the event passes through node_open, which turns
// type 2 into 3 and 3 into 2 before the owner hears of it.
int32_t uchtnoc(ut_context *ctx, ui_view *view, ucht_node *node)
{
    if (!tree_of(view) || !node)
        return 1;
    dispatch(ctx, view, UCHT_NODE_OPEN, reinterpret_cast<uintptr_t>(node), node->first ? 1 : 0);
    return 0;
}

void uchtca(ut_context *ctx, ui_view *view)
{
    ucht_tree *t = tree_of(view);
    if (!t)
        return;
    // Closes just the top level. Deeper nodes keep their type, so reopening a top-level node shows
    // its subtree as it was expanded before.
    for (ucht_node *n = t->root->first; n; n = n->next)
        if (n->type == 2 && n->first)
            n->type = 3;
    uchtzLayout(ctx, t);
    uivwad(ctx, view, nullptr);
}

int32_t uchtns(ut_context *ctx, ui_view *view, ucht_node *node)
{
    ucht_tree *t = tree_of(view);
    if (!t)
        return 1;
    if (node) {
        // State 2 is disabled. Selecting such a node enables it first, together with its disabled
        // descendants.
        if (node->state == 2)
            if (int32_t status = uchtnen(ctx, view, node))
                return status;
        // Set before the current node is deselected. If both are the same node, the deselection
        // below turns it back to 1; if they differ, only the former one loses its state.
        node->state = 3;
        // the current node of a single selection is its selected node, so selecting it again
        // takes the selection away
        if (single(t) && t->current)
            if (int32_t status = uchtnds(ctx, view, t->current))
                return status;
        if (!single(t))
            set_current(ctx, t, node);
    } else if (single(t) && t->current) {
        uchtnds(ctx, view, t->current);
    }
    announce(ctx, t);
    return 0;
}

// Makes the node the sole selected one among the visible rows; null clears them. In a single
// selection the current node is left to the rebuild inside announce.
int32_t uchtnss(ut_context *ctx, ui_view *view, ucht_node *node)
{
    ucht_tree *t = tree_of(view);
    if (!t)
        return 1;
    clear_visible_selection(t);
    if (node) {
        node->state = 3;
        if (!single(t))
            set_current(ctx, t, node);
    } else if (!single(t)) {
        set_current(ctx, t, nullptr);
    }
    announce(ctx, t);
    return 0;
}

// Changes the state only. The callers announce afterwards, which is also what damages the row.
int32_t uchtnds(ut_context *, ui_view *, ucht_node *node)
{
    if (!node || node->state != 3)
        return 1;
    node->state = 1;
    return 0;
}

void uchtda(ut_context *ctx, ui_view *view)
{
    ucht_tree *t = tree_of(view);
    if (!t)
        return;
    clear_visible_selection(t);
    if (!single(t))
        set_current(ctx, t, nullptr);
    announce(ctx, t);
}

// Enables the node and its disabled descendants, open or closed. The walk climbs through parents
// instead of recursing and ends when it is back at the node.
int32_t uchtnen(ut_context *ctx, ui_view *view, ucht_node *node)
{
    ucht_tree *t = tree_of(view);
    if (!t || !node || node->state != 2)
        return 1;
    node->state = 1;
    for (ucht_node *n = node->first; n && n != node;) {
        if (n->state == 2)
            n->state = 1;
        if (n->first) {
            n = n->first;
            continue;
        }
        while (n != node && !n->next)
            n = n->parent;
        n = n == node ? nullptr : n->next;
    }
    damage_from(ctx, t, node->row_top);
    return 0;
}

// Disables a whole subtree. State 2 overwrites state 3, so selected nodes lose their selection,
// and enabling them later doesn't bring it back. The owner is told only if something was selected.
int32_t uchtndi(ut_context *ctx, ui_view *view, ucht_node *node)
{
    ucht_tree *t = tree_of(view);
    if (!t || !node || !node->parent)
        return 1;
    bool selected = node->state == 3;
    node->state = 2;
    for (ucht_node *n = node->first; n;) {
        selected |= n->state == 3;
        n->state = 2;
        if (n->first) {
            n = n->first;
            continue;
        }
        while (n != node && !n->next)
            n = n->parent;
        n = n == node ? nullptr : n->next;
    }
    if (selected)
        announce(ctx, t);
    return 0;
}

// Hands out the tree's own array, not a copy: the caller must not free it, and it lasts until the
// selection is next rebuilt.
int32_t uchtgs(ut_context *, ui_view *view, uint32_t *count, ucht_node ***list)
{
    ucht_tree *t = tree_of(view);
    *count = t ? t->selection_count : 0;
    *list = t ? t->selection : nullptr;
    return 0;
}

// Builds the path by climbing from the node. For labels a, b and c from the top down and the
// separator "/", order 2 gives "c/b/a" and the other orders "a/b/c". The result belongs to the
// caller; null means bad arguments or failed memory.
ui_string *uchtnp(ut_context *ctx, ui_view *view, ucht_node *node)
{
    ucht_tree *t = tree_of(view);
    if (!t || !node)
        return nullptr;
    ui_string *path = ucstrdup(ctx, &node->label);
    if (!path)
        return nullptr;
    for (ucht_node *a = node->parent; a && a != t->root; a = a->parent) {
        bool ok;
        if (t->pathorder == 2) {
            ok = ucstrappend(ctx, path, &t->separator) == 0 && ucstrappend(ctx, path, &a->label) == 0;
        } else {
            // Strings can only grow at the end, so putting an ancestor in front takes a new
            // string. The assignment hands its text over to path, which is why joined is cleared
            // only on failure.
            ui_string joined{};
            ok = ucstrcopy(ctx, &joined, &a->label) == 0 && ucstrappend(ctx, &joined, &t->separator) == 0 &&
                 ucstrappend(ctx, &joined, path) == 0;
            if (ok) {
                ucstrclear(ctx, path);
                *path = joined;
            } else {
                ucstrclear(ctx, &joined);
            }
        }
        if (!ok) {
            ucstrfree(ctx, path);
            return nullptr;
        }
    }
    return path;
}

// Looks nodes up by name, whereas uchtnp builds its path from labels, so a path goes both ways
// only where the two agree.
ucht_node *uchtnfn(ut_context *, ui_view *view, const ui_string *path)
{
    ucht_tree *t = tree_of(view);
    if (!t || !path || !path->text)
        return nullptr;
    const ls_handle *handle = ls_env_default_handle(t->env);
    // A negative length stands for text that ends at its null byte.
    const size_t length = path->length < 0 ? std::strlen(path->text) : size_t(path->length);
    const char *sep = t->separator.text ? t->separator.text : "";
    const size_t sep_length = t->separator.text ? size_t(t->separator.length) : 0;
    // Components as slices of the text: a component of any length is compared whole.
    std::vector<std::pair<const char *, size_t>> parts;
    ls_scan scan{};
    ls_scan_read(&scan, path->text, length, handle, t->env);
    size_t start = 0;
    for (;;) {
        const size_t at = ls_scan_position(&scan);
        if (at >= length)
            break;
        // The separator is tested only where ls_scan_step comes to rest, not at every byte. The
        // remaining length is checked first so that memcmp stays inside the text. For "a/bc" the
        // slices are (0, 1) and, after the loop, (2, 2).
        if (sep_length && length - at >= sep_length && std::memcmp(path->text + at, sep, sep_length) == 0) {
            parts.emplace_back(path->text + start, at - start);
            ls_scan_advance(&scan, sep_length);
            start = at + sep_length;
            continue;
        }
        // A step that can't move on ends the scan, and the rest of the text becomes the last
        // component.
        if (ls_scan_step(&scan) == 0)
            break;
    }
    parts.emplace_back(path->text + start, length - start);
    // The search goes down from the root, so a path written node first is turned round.
    if (t->pathorder != 1)
        std::reverse(parts.begin(), parts.end());
    ucht_node *n = t->root;
    for (const auto &[text, size] : parts) {
        // Children are searched whether or not their parent is open, and the first sibling that
        // compares equal is taken.
        ucht_node *c = n->first;
        while (c && ls_compare_texts(c->name.text ? c->name.text : "", size_t(c->name.length), text, size, handle,
                                     t->env) != 0)
            c = c->next;
        if (!c)
            return nullptr;
        n = c;
    }
    return n == t->root ? nullptr : n;
}

ucht_node *uchtfp(ut_context *, ui_view *view, int16_t, int16_t y)
{
    ucht_tree *t = tree_of(view);
    if (!t)
        return nullptr;
    // Finds the first row whose bottom edge reaches the point, so only y matters. With rows of 16
    // and no scrolling, y 20 gives the second row and y 16 still the first. Below the last row the
    // answer is null.
    for (ucht_node *n = first_visible(t); n; n = next_visible(t, n))
        if (n->row_top + t->row_height >= y + t->offset_y)
            return n;
    return nullptr;
}

int32_t uchtdic(ut_context *ctx, ui_view *, ucht_node *, const ui_rect *icon, uint8_t type)
{
    ui_arc arc{0, 0, icon->x, icon->y, icon->width, icon->height};
    if (type == 2) {
        uioarc(ctx, &arc);
        return 0;
    }
    // The default icon shows an open node as an outlined arc, a closed one as a filled arc with an
    // outline, and other types as a rectangle.
    if (type != 3) {
        uiort(ctx, icon);
        return 0;
    }
    ui_string saved{};
    // The fill needs the solid pattern, so the current one is saved and put back before the
    // outline is drawn. The saved string is ours to clear.
    uigrgp(ctx, &saved);
    ui_string solid{const_cast<char *>("solid"), -1, 0};
    int32_t status = uigrsp(ctx, &solid);
    if (status == 0) {
        uiofar(ctx, &arc);
        status = uigrsp(ctx, &saved);
        if (status == 0)
            uioarc(ctx, &arc);
    }
    ucstrclear(ctx, &saved);
    return status;
}

}  // extern "C"

namespace {

void draw(ut_context *ctx, ucht_tree *t, int32_t dy, int32_t dh)
{
    ui_view_attrs g{};
    g.mask = UIVA_FONT;
    uivwg(ctx, t->view, &g);
    ui_font *font = g.font ? static_cast<ui_font *>(g.font) : uisfgs(ctx, nullptr, 0);
    const int32_t step = int32_t(t->indent) * t->character_width;
    const uint32_t generation = t->generation;
    for (ucht_node *n = first_visible(t); n; n = next_visible(t, n)) {
        // Skips rows outside the exposed strip by comparing in content coordinates, which also
        // spares the owner's icon routine calls for rows that don't show.
        if (!(dy + t->offset_y < n->row_top + t->row_height && n->row_top < dy + dh + t->offset_y))
            continue;
        const int32_t indentation = depth_of(t, n) * step;
        if (n->label.length > 0)
            uiotx(ctx, n->label.text, n->label.length, font, int16_t(t->row_height + indentation - t->offset_x + 2),
                  int16_t(n->row_top - t->offset_y + t->baseline), -1);
        // With iconindent off, the icons line up at the left edge while the labels keep their
        // indentation.
        ui_rect icon{int16_t((t->iconindent ? indentation : 0) - t->offset_x + 1),
                     int16_t(n->row_top - t->offset_y + 1), int16_t(t->row_height - 2),
                     int16_t(t->row_height - 2)};
        t->icon(ctx, t->view, n, &icon, n->type);
        if (generation != t->generation)
            return;   // the owner freed nodes from the icon routine: the walk's place is gone
        // Marked after icon and label so that the mark covers both. It applies to the current node
        // even when it isn't selected, which makes the cursor of a multiple selection visible. The
        // drawing mode is restored for the next row.
        if (n == t->current || n->state == 3) {
            const int32_t mode = uigrgt(ctx);
            uigrst(ctx, 64);
            ui_rect row{int16_t(-t->offset_x), int16_t(n->row_top - t->offset_y), int16_t(t->content_width),
                        t->row_height};
            uiofrt(ctx, &row);
            uigrst(ctx, mode);
        }
    }
    // Disabled rows are greyed in a second pass, over what the first has drawn. Pattern and mode
    // are saved and restored for each row.
    for (ucht_node *n = first_visible(t); n; n = next_visible(t, n)) {
        if (n->state != 2)
            continue;
        const int32_t mode = uigrgt(ctx);
        ui_string pattern{};
        uigrgp(ctx, &pattern);
        uigrst(ctx, 16);
        ui_string gray{const_cast<char *>("gray50"), -1, 0};
        uigrsp(ctx, &gray);
        ui_rect row{int16_t(-t->offset_x), int16_t(n->row_top - t->offset_y), int16_t(t->content_width),
                    t->row_height};
        uiofrt(ctx, &row);
        uigrsp(ctx, &pattern);
        uigrst(ctx, mode);
        ucstrclear(ctx, &pattern);
    }
}

// Corrects both offsets for the new size before the bars are told. Content 200 wide at offset 150
// in a view 80 wide moves back to 120; content narrower than the view goes to 0.
void resize(ut_context *ctx, ucht_tree *t, int32_t w, int32_t h)
{
    if (t->content_width < w)
        t->offset_x = 0;
    else if (t->content_width - t->offset_x < w)
        t->offset_x = t->content_width - w;
    if (t->content_height < h)
        t->offset_y = 0;
    else if (t->content_height - t->offset_y < h)
        t->offset_y = t->content_height - h;
    // Then scrolls just far enough to keep the current row in sight. The bottom edge is tested
    // last, so in a view lower than one row it wins.
    if (ucht_node *c = t->current) {
        if (c->row_top - t->offset_y < 0)
            t->offset_y = c->row_top;
        if (h < c->row_top - t->offset_y + t->row_height)
            t->offset_y = c->row_top - h + t->row_height;
    }
    uivwad(ctx, t->view, nullptr);
    uchtzUpdateBar(ctx, t, 1);
    uchtzUpdateBar(ctx, t, 0);
}

void press(ut_context *ctx, ucht_tree *t, int32_t y, int32_t clicks, uint32_t modifiers)
{
    ui_view *view = t->view;
    ucht_node *n = uchtfp(ctx, view, 0, int16_t(y));
    if (!n) {
        // A press below the last row clears the selection.
        uchtda(ctx, view);
        return;
    }
    if (n->state == 2)
        return;
    // A double click toggles the node and then goes on to select it like a plain press, provided
    // the owner has freed nothing meanwhile.
    if (clicks == 2) {
        const uint32_t generation = t->generation;
        uchtnoc(ctx, view, n);
        if (generation != t->generation)
            return;   // the owner freed nodes while opening: the pressed node may be among them
    }
    if (single(t)) {
        uchtns(ctx, view, n);
    } else if (!(modifiers & UIKY_SHIFT)) {
        uchtnss(ctx, view, n);
    } else {
        // With shift in a multiple selection the node's own selection is switched and the rest
        // stay. Both branches call the owner, so the node becomes current only if the generation
        // shows that no node was freed.
        const uint32_t generation = t->generation;
        if (n->state == 3) {
            uchtnds(ctx, view, n);
            announce(ctx, t);
        } else {
            uchtns(ctx, view, n);
        }
        if (generation == t->generation)
            set_current(ctx, t, n);
    }
}

// In a single selection, moving means selecting. In a multiple selection only the current mark
// moves and the selected nodes stay as they are.
void move_to(ut_context *ctx, ucht_tree *t, ucht_node *n)
{
    if (single(t)) {
        uchtns(ctx, t->view, n);
        return;
    }
    ucht_node *old = t->current;
    const int32_t top = old ? std::min(old->row_top, n->row_top) : n->row_top;
    damage_rect(ctx, t->view, 0, top - t->offset_y, inner_size(ctx, t->view).first,
                old ? 2 * t->row_height : t->row_height);
    set_current(ctx, t, n);
}

void key(ut_context *ctx, ucht_tree *t, ui_event *event)
{
    const uint32_t logical = uikycts(ctx, uint32_t(event->word[3]));
    ucht_node *c = t->current;
    if (logical == 1) {
        // word[7] is set only for keys the tree acts on; other keys leave the event as it came.
        event->word[7] = 1;
        if (c)
            uchtnoc(ctx, t->view, c);
    } else if (logical == 10 || logical == 11) {
        event->word[7] = 1;
        ucht_node *n;
        if (!c) {
            // With no current node, key 10 starts from the last row and key 11 from the first.
            n = logical == 10 ? last_visible(t) : first_visible(t);
        } else {
            n = logical == 10 ? previous_visible(t, c) : next_visible(t, c);
            // Disabled rows are stepped over. If no enabled row lies in that direction, n ends as
            // null and the current node stays.
            while (n && n->state == 2)
                n = logical == 10 ? previous_visible(t, n) : next_visible(t, n);
        }
        if (n)
            move_to(ctx, t, n);
    } else if (event->word[4] == 97 && !single(t) && c) {
        // Switches the selection of the current node. This is limited to multiple selection, where
        // the current node can be moved without being selected.
        event->word[7] = 1;
        if (c->state == 3) {
            uchtnds(ctx, t->view, c);
            announce(ctx, t);
        } else {
            uchtns(ctx, t->view, c);
        }
    }
}

// Also serves create_entry when it fails half way, hence the tests for a missing root, selection
// and environment. The root is freed separately because delete_subtree spares the node it is
// given.
void free_tree(ut_context *ctx, ucht_tree *t)
{
    if (t->root) {
        delete_subtree(ctx, t, t->root);
        ucstrclear(ctx, &t->root->label);
        ucstrclear(ctx, &t->root->name);
        uiapcfr(ctx, t->root);
    }
    if (t->selection)
        uiapcfr(ctx, t->selection);
    ucstrclear(ctx, &t->separator);
    if (t->env) {
        ls_env_end(t->env);
        uiapcfr(ctx, t->env);
    }
    t->~ucht_tree();
    uiapcfr(ctx, t);
}

int event_entry(ut_context *ctx, ui_view *view, void *instance, ui_event *event);

// Calls the tree's own event_entry directly, so an event such as UCHT_NODE_OPEN is first handled
// by the tree and then passed to the owner, whose result comes back.
int dispatch(ut_context *ctx, ui_view *view, uintptr_t code, uintptr_t a, uintptr_t b)
{
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    e.word[2] = a;
    e.word[3] = b;
    return event_entry(ctx, view, uivrgi(view), &e);
}

void node_open(ut_context *ctx, ucht_tree *t, ui_event *event)
{
    rebuild(ctx, t);
    auto *n = reinterpret_cast<ucht_node *>(event->word[2]);
    if (!n)
        return;
    if (n->type == 2) {
        n->type = 3;
        uchtzLayout(ctx, t);
        damage_from(ctx, t, n == t->root ? 0 : n->row_top);
        uchtzUpdateBar(ctx, t, 0);
    } else if (n->type == 3) {
        // The node is open before the owner hears the event, so children it adds with uchtnsc are
        // laid out as visible at once. word[3] tells the owner whether the node already has
        // children.
        n->type = 2;
        if (n->first)
            event->word[3] = 1;
        uchtzLayout(ctx, t);
        damage_from(ctx, t, n == t->root ? 0 : n->row_top);
    }
}

int event_entry(ut_context *ctx, ui_view *view, void *instance, ui_event *event)
{
    auto *t = static_cast<ucht_tree *>(instance);
    const uint32_t code = uint32_t(event->word[0]);
    if (!t)
        return uivrce(ctx, view, event);
    switch (code) {
    case UIEV_DESTROY: {
        // The bars are told first that they no longer have a range to show, while the view still
        // exists.
        for (ui_view *bar : {t->vertical_bar, t->horizontal_bar})
            if (bar) {
                ui_scroll_range none{};
                none.mask = 0x20;
                uivwsrs(ctx, bar, &none);
            }
        // The owner is told while the tree is still intact; the record is freed only after its
        // callback has returned.
        const int status = uivrce(ctx, view, event);
        free_tree(ctx, t);
        return status;
    }
    case UIEV_VIEW_ACTIVATED:
        return 0;
    case UIEV_FOCUS_PATH_IN:
        uiseta(ctx, view);
        return uivrce(ctx, view, event);
    case UIEV_FOCUS_IN: case UIEV_FOCUS_OUT: case UIEV_BUTTON_UP: case UIEV_MOTION:
        return uivrcep(ctx, view, event, 0);
    case UIEV_KEY:
        if (!t->handlekeys)
            return uivrcep(ctx, view, event, 0);
        uivrcep(ctx, view, event, 1);
        key(ctx, t, event);
        return 0;
    case UIEV_RESIZE:
        // The size is packed in one word, width in the low 16 bits and height in the next:
        // 0x00C80140 is 320 by 200.
        resize(ctx, t, int32_t(event->word[2] & 0xFFFF), int32_t((event->word[2] >> 16) & 0xFFFF));
        return 0;
    case UIEV_SIZE_QUERY:
        if (auto *q = reinterpret_cast<ui_size_request *>(event->word[2])) {
            // The first pair of answers asks for the full width but only one row, the second pair
            // for the whole content.
            q->answer[0] = int16_t(t->content_width);
            q->answer[1] = t->row_height;
            q->answer[2] = int16_t(t->content_width);
            q->answer[3] = int16_t(t->content_height);
        }
        return uivrce(ctx, view, event);
    case UIEV_BUTTON_DOWN:
        uivrcep(ctx, view, event, 1);
        press(ctx, t, int16_t(event->word[3]), int32_t(event->word[5]), uint32_t(event->word[6]));
        return 0;
    case UIEV_EXPOSE:
        draw(ctx, t, int16_t(event->word[2] >> 16), int16_t(event->word[3] >> 16));
        return 0;
    // A non-zero word[2] means the horizontal direction, here and for UIEV_SCROLL. A newly
    // attached bar gets its range at once.
    case UIEV_SCROLLEE_ATTACH:
        (event->word[2] ? t->horizontal_bar : t->vertical_bar) = reinterpret_cast<ui_view *>(event->word[3]);
        uchtzUpdateBar(ctx, t, event->word[2] ? 1 : 0);
        return 0;
    case UIEV_SCROLL:
        (event->word[2] ? t->offset_x : t->offset_y) = int32_t(intptr_t(event->word[5]));
        uivwad(ctx, view, nullptr);
        return 0;
    case UCHT_NODE_OPEN:
        node_open(ctx, t, event);
        return uivrce(ctx, view, event);
    default:
        return uivrce(ctx, view, event);
    }
}

int release_entry(ut_context *, ui_view_class *)
{
    return 0;
}

// Builds the tree before the view, because the view takes it as its instance. Until uivrc
// succeeds, failures free the tree here; afterwards the view's destroy event does.
ui_view *create_entry(ut_context *ctx, ui_view_class *view_class, ui_view *parent, void *view_attrs, void *data, int)
{
    void *memory = uiapcal(ctx, sizeof(ucht_tree));
    if (!memory)
        return nullptr;
    auto *t = new (memory) ucht_tree;
    t->icon = uchtdic;
    const auto *given = static_cast<const ucht_attrs *>(data);
    // Selection style and vanishscroll are taken only at creation; uchts doesn't handle their
    // bits.
    if (given && (given->mask & 0x080)) t->selectstyle = given->selectstyle;
    if (given && (given->mask & 0x100)) t->vanishscroll = given->vanishscroll ? 1 : 0;
    ui_string slash{const_cast<char *>("/"), 1, 0};
    t->env = static_cast<ls_env *>(uiapcal(ctx, ls_env_size()));
    char setting[128] = {};
    t->root = make_node(ctx, nullptr, nullptr);
    if (!t->env || ls_default_setting(setting, sizeof setting) != 0 || ls_env_init(t->env, setting) != 0 ||
        !t->root || ucstrcopy(ctx, &t->separator, &slash) != 0) {
        if (t->env && !setting[0]) {
            uiapcfr(ctx, t->env);
            // Set to null so that free_tree doesn't call ls_env_end on it.
            t->env = nullptr;
        }
        free_tree(ctx, t);
        return nullptr;
    }
    // The root starts closed because uchtnoc toggles: the call near the end of the creation then
    // opens it.
    t->root->type = 3;
    ui_view_attrs attrs{};
    if (view_attrs)
        uivwzCopyAttrSet(ctx, &attrs, static_cast<const ui_view_attrs *>(view_attrs));
    attrs.mask |= UIVA_FLAG_A | UIVA_SCROLLABLE;
    attrs.flag_a = 1;
    attrs.scrollable = 0;
    ui_view *view = uivrc(ctx, view_class, t, parent, &attrs);
    if (!view) {
        free_tree(ctx, t);
        return nullptr;
    }
    t->view = view;
    if (uchtzLayout(ctx, t) != 0)
        return view;
    if (given) {
        // Works on a copy, as the caller's record is const and the two creation bits have been
        // dealt with above.
        ucht_attrs rest = *given;
        rest.mask &= ~uint32_t(0x180);
        if (uchts(ctx, view, &rest) != 0)
            return view;
    }
    // Opening the root sends UCHT_NODE_OPEN, which gives the owner its chance to fill the first
    // level before the creation returns.
    uchtnoc(ctx, view, t->root);
    // The new control starts with no current node and an empty selection list, even if the owner's
    // fill announced one.
    t->current = nullptr;
    if (t->selection)
        uiapcfr(ctx, t->selection);
    t->selection = nullptr;
    t->selection_count = 0;
    return view;
}

int set_entry(ut_context *ctx, ui_view *view, void *instance, void *view_attrs)
{
    auto *t = static_cast<ucht_tree *>(instance);
    ui_view_attrs attrs{};
    uivwzCopyAttrSet(ctx, &attrs, static_cast<const ui_view_attrs *>(view_attrs));
    attrs.mask &= ~kDroppedOnSet;
    if (int status = uivrs(ctx, view, &attrs))
        return status;
    // These bits ask for a full redraw, and bit 0x20000 below for a new measurement of the rows.
    if (t && (attrs.mask & 0x403C000))
        uivwad(ctx, view, nullptr);
    if (t && (attrs.mask & 0x20000))
        uchtzLayout(ctx, t);
    return 0;
}

int get_entry(ut_context *ctx, ui_view *view, void *, void *view_attrs)
{
    return uivrg(ctx, view, static_cast<ui_view_attrs *>(view_attrs));
}

}  // namespace

extern "C" {

ui_view_class *uchtvc(ut_context *ctx)
{
    ui_string name{const_cast<char *>("htree"), -1, 0};
    if (ui_view_class *known = uivcfd(ctx, &name))
        return known;
    ui_class_attrs attrs{};
    attrs.mask = 0x1FF;
    attrs.name = name;
    attrs.release = release_entry;
    attrs.create = create_entry;
    attrs.set = set_entry;
    attrs.get = get_entry;
    attrs.normalise = reinterpret_cast<ui_class_normalise_fn>(uchtu);
    attrs.event = event_entry;
    attrs.accepts_nonzero = attrs.accepts_zero = 1;
    attrs.child_capacity = 0;
    return uivcc(ctx, &attrs);
}

int32_t uchtsu(ut_context *ctx)
{
    return uchtvc(ctx) ? 0 : 1;
}

ui_view *uchtc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const ucht_attrs *attrs)
{
    ui_view_class *view_class = uchtvc(ctx);
    return view_class ? uivwc(ctx, view_class, parent, view_attrs, const_cast<ucht_attrs *>(attrs)) : nullptr;
}

int32_t uchts(ut_context *ctx, ui_view *view, const ucht_attrs *a)
{
    ucht_tree *t = tree_of(view);
    if (!t || !a)
        return 1;
    const uint32_t m = a->mask;
    bool redraw = false;
    // Redraw is noted only when a value really differs, so setting the same attributes again
    // causes no damage.
    if (m & 0x002) { redraw |= t->indent != a->indent; t->indent = a->indent; }
    if (m & 0x004) {
        // A null icon routine brings back the default one, so draw can call t->icon without a
        // test.
        ucht_icon_fn icon = a->icon ? a->icon : uchtdic;
        redraw |= t->icon != icon;
        t->icon = icon;
    }
    if (m & 0x008) { redraw |= t->iconindent != (a->iconindent ? 1 : 0); t->iconindent = a->iconindent ? 1 : 0; }
    if (m & 0x010) t->handlekeys = a->handlekeys ? 1 : 0;
    if (m & 0x040) t->pathorder = a->pathorder;
    if (m & 0x020) {
        ucstrclear(ctx, &t->separator);
        if (ucstrcopy(ctx, &t->separator, &a->pathseparator) != 0)
            return 13;
    }
    if (m & 0x001) {
        clear_visible_selection(t);
        // The caller's array is read to the end before announce frees the tree's old one, so an
        // array obtained from uchtg may be passed back in. That pointer is stale afterwards.
        for (uint32_t i = 0; i < a->selection_count; ++i)
            if (a->selection[i])
                a->selection[i]->state = 3;
        announce(ctx, t);
    }
    if (redraw)
        uivwad(ctx, view, nullptr);
    return 0;
}

// The selection is lent, the separator is copied. The copy comes last, so after a result of 13 the
// other requested fields are already filled.
int32_t uchtg(ut_context *ctx, ui_view *view, ucht_attrs *a)
{
    ucht_tree *t = tree_of(view);
    if (!t || !a)
        return 1;
    const uint32_t m = a->mask;
    if (m & 0x001) { a->selection_count = t->selection_count; a->selection = t->selection; }
    if (m & 0x002) a->indent = t->indent;
    if (m & 0x004) a->icon = t->icon;
    if (m & 0x008) a->iconindent = t->iconindent;
    if (m & 0x010) a->handlekeys = t->handlekeys;
    if (m & 0x040) a->pathorder = t->pathorder;
    if (m & 0x080) a->selectstyle = t->selectstyle;
    if (m & 0x100) a->vanishscroll = t->vanishscroll;
    if ((m & 0x020) && ucstrcopy(ctx, &a->pathseparator, &t->separator) != 0)
        return 13;
    return 0;
}

void uchtf(ut_context *ctx, void *record)
{
    auto *a = static_cast<ucht_attrs *>(record);
    // Only the separator was copied by uchtg; the selection array belongs to the tree and must not
    // be freed here.
    if (a->mask & 0x020)
        ucstrclear(ctx, &a->pathseparator);
}

uint32_t uchtu(ut_context *, void *)
{
    return 0;
}

}  // extern "C"
