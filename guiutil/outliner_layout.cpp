// Outliner layout and refresh: the measuring pass that asks each node's class for its size
// and adds up every subtree, the placing pass that positions nodes by the outliner kind, the
// default measure of a node from its items, damage and the pending-redraw list.
//
// Entry points: vuskrf, vuskirf, vuskod_AddDamage, vuskou_Deupdate.
//
// Coordinates are 32-bit outliner pixels; a pane shows them shifted by its base and origin,
// so only the damage calls narrow them to the toolkit's 16-bit rectangles, after clipping
// to the pane.
#include "outliner_internal.h"

#include <algorithm>
#include <cstring>

namespace vusk {
namespace {

// The size of a node's whole block, its own box plus its subtree, as measure hands it up. It stays
// zero for a hidden node or one past the display level, so such a node adds nothing to its parent.
struct extent2 {
    int32_t w = 0, h = 0;
};

// The value 255 means no limit. Otherwise displaylevel counts the levels shown: with 2, levels 0
// and 1 pass and level 2 is already beyond.
bool beyond_level(const vusk_outliner *o, int level) { return o->displaylevel != 255 && level >= o->displaylevel; }

// Looks only at the hidden bit 0x2, not at the display level, so a node whose children are merely
// cut off by the level still counts as having some.
bool has_shown_child(const vusk_node *n)
{
    for (const vusk_node *c = n->first_child; c; c = c->next)
        if (!(c->state & 0x2))
            return true;
    return false;
}

// A child that takes part in its parent's block: not hidden and within the display level.
bool takes_part(const vusk_outliner *o, const vusk_node *c, int level)
{
    return !(c->state & 0x2) && !beyond_level(o, level);
}

// Each shown item's extent, the distance to the next shown item, the last one's its own width:
// the last shown item, or -1 for none.
int32_t set_extents(vusk_node *n)
{
    int32_t last = -1;
    for (int32_t i = 0; i < n->item_count; ++i)
        if (n->items[i].flags & 0x1) {
            // An extent is only known once the next shown item turns up, so it is written one item
            // late. Shown items at rel_x 0, 30 and 75 get 30, 45 and the last one's width; items
            // between them without flag 0x1 are passed over.
            if (last >= 0)
                n->items[last].extent = n->items[i].rel_x - n->items[last].rel_x;
            last = i;
        }
    if (last >= 0)
        n->items[last].extent = n->items[last].width;
    return last;
}

// Works bottom up: the node's own box is measured first, then each child's block, and the
// children's totals become the node's subtree size. Only sizes are settled here; place needs them
// complete before it can give out any position.
int measure(ut_context *context, vusk_outliner *o, vusk_node *n, int level, extent2 *out)
{
    *out = {};
    if (!n)
        return 0;
    // Written before the early returns, so a hidden node still gets its current level, though its
    // descendants are not visited.
    n->level = uint8_t(level);
    // A node left without a shown child loses its expanded bit 0x1 and stays collapsed until
    // something sets the bit again. The root is exempt.
    if (!has_shown_child(n) && n != o->root)
        n->state &= ~0x1u;
    if ((n->state & 0x2) && n != o->root)
        return 0;
    // Overwritten in visiting order, parent before children, so the last node the walk reaches is
    // the one that remains.
    o->bottom_node = n;
    if (beyond_level(o, level))
        return 0;
    // The class is asked only when everything is remeasured or the node carries bit 0x4; otherwise
    // the sizes of the last pass stand. Hidden nodes returned earlier and keep their bit 0x4, so
    // they are measured once they are shown.
    if (o->remeasure_all || (n->state & 0x4)) {
        node_dispatch(context, o, VUSK_MEASURE, n, 0, nullptr);
        n->state &= ~0x4u;
    }
    int32_t bw = 0, bh = 0, u = 0;
    const uint8_t k = o->kind;
    if (n->state & 0x1) {
        bool first = true;
        for (vusk_node *c = n->first_child; c; c = c->next) {
            extent2 e;
            if (int status = measure(context, o, c, level + 1, &e))
                return status;
            if (!takes_part(o, c, level + 1))
                continue;
            // Children side by side: widths add up and the tallest child counts. Every child
            // brings a gap, one more than there are spaces between them, and the switch below
            // takes it off again. In kind 2 with inspwd 10, children 40 and 60 wide give 120 here
            // and 110 in the end.
            if (k == 2 || (k == 3 && level == 0)) {
                bw += o->inspwd + e.w;
                bh = std::max(bh, e.h);
            } else if (k == 5 && level == 0) {
                bw += e.w;
                bh = std::max(bh, e.h);
                u = std::max(u, c->bounds.height);
            } else if (k == 5) {
                // Below level 0 of the box chart the first child stands to the left and its
                // siblings stack in a column beside it. Only the column is summed here; the first
                // child's width is added once in the switch below.
                if (!first) {
                    bw = std::max(bw, e.w);
                    bh += e.h;
                }
                u = std::max(u, c->bounds.width);
            } else {
                bw = std::max(bw, e.w);
                bh += o->inspht + e.h;
            }
            first = false;
        }
        if (k == 5) {
            // The box chart's second walk evens out the boxes of one row (level 0) or column.
            bool first_child = true;
            for (vusk_node *c = n->first_child; c; c = c->next) {
                if (!takes_part(o, c, level + 1))
                    continue;
                if (level == 0) {
                    vusk_node *a = c->first_child, *b = a ? a->next : nullptr;
                    // The first two children stand side by side under this box, so it must span
                    // both. With children 30 and 45 wide and a box of 60, the box grows to 75 and
                    // the row total by the same 15.
                    if ((c->state & 0x1) && a) {
                        const int32_t pair = a->bounds.width + (b ? b->bounds.width : 0);
                        if (pair > c->bounds.width) {
                            bw += pair - c->bounds.width;
                            c->bounds.width = pair;
                        }
                    }
                    // Raising a short box pushes its subtree down, so the row height is taken
                    // again. Boxes of 20 and 40 with subtrees of 100 and 30 first gave 120; with
                    // both boxes at 40 the row needs 140.
                    c->bounds.height = u;
                    bh = std::max(bh, u + c->subtree.height);
                } else if (first_child) {
                    vusk_node *next = c->next;
                    int32_t height = std::max(c->bounds.height, next ? next->bounds.height : 0);
                    // From level 2 on the children stand beside their parent, not under it, so the
                    // first pair is made at least as tall as the parent's box.
                    if (level >= 1 + 1)
                        height = std::max(height, n->bounds.height);
                    bh += height - c->bounds.height;
                    c->bounds.height = height;
                    if (next)
                        next->bounds.height = height;
                } else {
                    c->bounds.width = u;
                    bw = std::max(bw, u + c->subtree.width);
                }
                first_child = false;
            }
        }
        // Placing has no default handling: a class without a handler has nothing to hear. A
        // class that moved the items (the property inspector's value column) has the separator
        // lines after them drawn where the items now end.
        for (vusk_node *c = n->first_child; c; c = c->next)
            if (takes_part(o, c, level + 1) && c->node_class && c->node_class->handler) {
                // Sent while sizes are still being gathered: bounds.x, bounds.y and the items' x
                // and y are set later by place, so a handler can work only with relative
                // positions. Only children are told, never the root.
                node_dispatch(context, o, VUSK_PLACED, c, 0, nullptr);
                set_extents(c);
            }
    }
    // A leaf, a collapsed node or one whose children take no room skips the gaps, so its subtree
    // stays zero.
    if (bw || bh) {
        switch (k) {
        case 1: bw += o->inspwd; bh -= o->inspht; break;
        case 2: bw -= o->inspwd; bh += o->inspht; break;
        // Level 1 is left as it stands: each child counted the gap above itself, and place leaves
        // exactly that gap over every level 2 box.
        case 3:
            if (level == 0) { bw -= o->inspwd; bh += o->inspht; }
            else if (level >= 2) { bw += o->inspwd; bh -= o->inspht; }
            break;
        case 5:
            if (level == 0) {
                bh += 2;
            } else {
                // The 2 pixels are the space place leaves between a box and its children. At level
                // 1 the gap to the next group is counted inside the block, because place steps
                // from group to group without adding one.
                if (n->first_child)
                    bw += n->first_child->bounds.width;
                if (level == 1) bw += o->inspwd;
                else bh += o->inspht;
                bw += 2;
            }
            break;
        default: bw += o->inspwd; break;
        }
    }
    // Written even when zero: place sizes its slots from the subtree, and a node that has just
    // collapsed must not keep its old one.
    n->subtree.width = bw;
    n->subtree.height = bh;
    const int32_t W = n->bounds.width, H = n->bounds.height;
    // How box and block combine depends on where the children stand. A box of 80 by 20 with a
    // block of 120 by 70 gives 200 by 70 when they stand beside it, 120 by 90 below it, and 130 by
    // 90 in a list with an indent of 10.
    const bool across = k == 1 || ((k == 3 || k == 5) && level > 1);
    const bool down = k == 2 || ((k == 3 || k == 5) && level <= 1);
    if (across) {
        *out = {W + bw, std::max(bh, H)};
    } else if (down) {
        *out = {std::max(W, bw), H + bh};
    } else {
        // A hidden root gives its children no indent, matching the bare case in place.
        const int32_t indent = ((n->state & 0x2) && level == 0) ? 0 : o->indent;
        *out = {std::max(W, bw + indent), H + bh};
    }
    return 0;
}

// Positions a node inside the slot its parent gives it, x and y being the slot's corner and w and
// h its size, then deals out slots to the children from the block's corner. It reads the sizes
// measure left in bounds and subtree.
int place(ut_context *context, vusk_outliner *o, vusk_node *n, int level, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!n)
        return 0;
    const bool bare = n == o->root && (n->state & 0x2);
    if (beyond_level(o, level) || ((n->state & 0x2) && n != o->root))
        return 0;
    const int32_t W = n->bounds.width, H = n->bounds.height;
    const uint8_t k = o->kind;
    int32_t ox = x, oy = y, bx = x, by = y;
    // Starting at 10 with room 100 and size 20, the three alignments give 10, 50 and 90. Any other
    // rootalign value counts as 1.
    auto align = [&](int32_t start, int32_t room, int32_t size) {
        switch (o->rootalign) {
        case 1: return start;
        case 2: return start + (room - size) / 2;
        case 3: return start + room - size;
        default: return start;
        }
    };
    switch (k) {
    case 1:
        // Inverted, the box sits at the right end of the slot and its children's block starts at
        // the left, so the tree grows leftwards.
        ox = o->inverted ? x + w - W : x + o->inspwd;
        oy = align(y, h, H);
        bx = o->inverted ? x : x + o->inspwd + W;
        by = y;
        break;
    case 2:
        ox = align(x, w, W);
        oy = o->inverted ? y + h - H : y + o->inspht;
        bx = x;
        by = o->inverted ? y : y + o->inspht + H;
        break;
    case 3:
        // Levels 0 and 1 have their children below them, level 2 and deeper beside them. From
        // level 3 on, the gap lies to the left of the box instead of above it.
        if (level <= 1) { ox = x; oy = y + o->inspht; bx = x; by = y + o->inspht + H; }
        else if (level == 2) { ox = x; oy = y + o->inspht; bx = x + W; by = y + o->inspht; }
        else { ox = x + o->inspwd; oy = y; bx = x + o->inspwd + W; by = y; }
        break;
    case 5:
        if (level <= 1) {
            ox = x; oy = y; bx = x; by = y + H + 2;
        } else {
            // The second child goes right of the first, and every later one takes the x of the
            // sibling before it, which forms the column: after a first box at 0 and 30 wide, the
            // rest stand at 30. This reads the previous sibling's fresh position, so siblings must
            // be placed in list order.
            const vusk_node *p = n->previous;
            ox = !p ? x : p->previous ? p->bounds.x : p->bounds.x + p->bounds.width;
            oy = y;
            bx = ox + W + 2;
            by = y;
        }
        break;
    default:
        // A row stands one gap right of and below its start, and its children start a further
        // indent in. With inspwd and indent both 10, a child begins 20 pixels right of its parent.
        ox = bare ? x : x + o->inspwd;
        oy = bare ? y : y + o->inspht;
        bx = bare ? ox : ox + o->indent;
        by = oy + H;
        break;
    }
    n->bounds.x = ox;
    n->bounds.y = oy;
    n->subtree.x = bx;
    n->subtree.y = by;
    // Absolute item positions are derived anew from the relative ones, so a shift made by a class
    // during VUSK_PLACED carries through.
    for (int32_t i = 0; i < n->item_count; ++i) {
        n->items[i].x = n->items[i].rel_x + ox;
        n->items[i].y = n->items[i].rel_y + oy;
    }
    // Descendants of a collapsed node are not visited and keep the coordinates of an earlier pass,
    // so their bounds mean nothing until it is expanded and placed again.
    if (!(n->state & 0x1))
        return 0;
    int32_t cx = bx, cy = by;
    if (k == 1 || (k == 3 && level >= 2))
        cy = y;
    if ((k == 3 || k == 5) && level == 1)
        cx = x;
    if (k == 3 && level == 2)
        cy = y + o->inspht;
    bool first = true;
    for (vusk_node *c = n->first_child; c; c = c->next) {
        if (!takes_part(o, c, level + 1))
            continue;
        int status = 0;
        if (k == 2 || ((k == 3 || k == 5) && level == 0)) {
            // The slot is the wider of box and subtree, so the next sibling clears both. A box of
            // 40 over a subtree of 110 moves the next one 120 along with a gap of 10, or 110 in
            // the box chart.
            const int32_t slot = std::max(c->bounds.width, c->subtree.width);
            status = place(context, o, c, level + 1, cx, cy, slot, n->subtree.height);
            cx += k == 5 ? slot : o->inspwd + slot;
        } else if (k == 1 || k == 3) {
            const int32_t slot = std::max(c->bounds.height, c->subtree.height);
            status = place(context, o, c, level + 1, cx, cy, n->subtree.width, slot);
            cy += o->inspht + slot;
        } else if (k == 5) {
            const int32_t slot = std::max(c->bounds.height, c->subtree.height);
            status = place(context, o, c, level + 1, cx, cy, n->subtree.width, slot);
            // Only the first child moves the start sideways, and it leaves the height alone, so
            // the second child begins level with it.
            if (first)
                cx += c->bounds.width;
            else
                cy += slot;
        } else {
            // The subtree height already includes the gaps of the rows below. With inspht 20 and
            // rows 18 high, a row with two leaf children takes 20 + 18 + 2 times 38, which is 114.
            const int32_t slot = o->inspht + c->bounds.height + c->subtree.height;
            status = place(context, o, c, level + 1, cx, cy, n->subtree.width, slot);
            cy += slot;
        }
        if (status)
            return status;
        first = false;
    }
    return 0;
}

// A pane's view rectangle for an outliner rectangle, clipped to the visible area so that it
// fits the toolkit's 16-bit coordinates; false when nothing of it is visible.
bool to_view(const vusk_pane &p, int32_t x, int32_t y, int32_t w, int32_t h, ui_rect *out)
{
    // The sums stay in 32 bits until both ends are clipped; narrowing first would wrap in a long
    // tree. A rectangle starting at view x 100 and 300 wide, in a pane showing 250, comes out 150
    // wide.
    const int32_t dx = p.base_x + p.origin_x, dy = p.base_y + p.origin_y;
    int32_t left = std::max<int32_t>(x + dx, 0), top = std::max<int32_t>(y + dy, 0);
    int32_t right = std::min<int32_t>(x + dx + w, p.visible_width), bottom = std::min<int32_t>(y + dy + h, p.visible_height);
    if (right <= left || bottom <= top)
        return false;
    *out = ui_rect{int16_t(left), int16_t(top), int16_t(right - left), int16_t(bottom - top)};
    return true;
}

}  // namespace

// Lays the items out from left to right: running is where the next item starts, advance is its
// width with the gap after it, and R grows to the tallest share any item asks for.
void default_measure(ut_context *context, vusk_outliner *o, vusk_node *n)
{
    const vusk_font &font = o->fonts[n->font_index & 1];
    const int32_t L = font.line_spacing, A = font.average_width;
    int32_t R = std::max<int32_t>(L + 1, o->row_minimum);
    int32_t running = (o->kind == 6 || o->kind == 7) ? A / 2 + o->text_inset : 0;
    const bool box_look = o->flags & OF_BOX_LOOK;
    for (int32_t i = 0; i < n->item_count; ++i) {
        vusk_item &it = n->items[i];
        // An item with none of these flags takes no room, but kind 3 always does. Flags 0x8 and
        // 0x10 alone reserve space, yet the node's width ends at the last item with flag 0x1.
        if (!(it.flags & (0x1 | 0x8 | 0x10)) && it.kind != 3) {
            it.rel_x = it.rel_y = it.width = it.height = 0;
            continue;
        }
        it.rel_x = running;
        it.rel_y = 0;
        int32_t advance = 0, share = 0;
        if (it.kind == 3) {
            it.width = o->box_width;
            it.height = o->box_height;
            advance = o->box_width + 4 + (box_look ? 4 : 0);
            share = o->box_height + 4;
        } else if (it.kind == 1) {
            // A negative length marks a zero-terminated text; a null text measures as zero.
            const int32_t length = it.text.length >= 0 ? it.text.length : it.text.text ? int32_t(std::strlen(it.text.text)) : 0;
            it.width = it.text.text && length > 0 ? uitxma(context, it.text.text, length, font.font, 0, 1) : 0;
            it.height = L;
            advance = it.width + A;
            share = L;
            if (o->kind == 6)
                share += 2 * o->text_inset;
            // Kind 7 puts the inset on both sides of each text. With average width 6, inset 2 and
            // a first text 50 wide, the text starts at 7 and the next item at 65.
            if (o->kind == 7) {
                it.rel_x += o->text_inset;
                running += o->text_inset;
                advance += o->text_inset;
            }
        } else if (it.kind == 2) {
            vusk_superclass *s = n->node_class ? n->node_class->superclass : nullptr;
            // The icon comes through the superclass of the node's class. When none is found the
            // item has no size but still takes its 4 pixels of spacing.
            vusk_icon *icon = vusksgi(context, o->view, s, it.value);
            it.width = icon ? icon->width : 0;
            it.height = icon ? icon->height : 0;
            advance = it.width + 4;
            share = it.height + 4;
        }
        if (it.flags & 0x100)
            advance += 1;
        running += advance;
        R = std::max(R, share);
    }
    // Centring needs the final row height, hence a second loop: in a row of 24, an item 16 high
    // starts at 4.
    for (int32_t i = 0; i < n->item_count; ++i)
        n->items[i].rel_y = (R - n->items[i].height) / 2;
    if (const int32_t last = set_extents(n); last >= 0) {
        n->bounds.width = n->items[last].rel_x + n->items[last].width;
        n->bounds.height = R;
    } else {
        n->bounds.width = n->bounds.height = 0;
    }
}

int refresh(ut_context *context, vusk_outliner *o, int remeasure)
{
    // The dirty flag is left as it is, so the refresh that ends the deferral still finds the work
    // to do.
    if (deferred(o))
        return 0;
    if (remeasure)
        o->remeasure_all = 1;
    // Without a pane the flags also stay set, and the first refresh after one exists does the full
    // layout.
    if ((!o->layout_dirty && !o->remeasure_all) || o->pane_count == 0)
        return 0;
    // Measuring runs class handlers; a refresh requested from inside one returns at the first test
    // instead of starting a second layout over this one.
    o->update_state |= US_DEFER;
    int status = 0;
    const int start_level = (o->kind == 5 && o->inverted) ? 1 : 0;
    // The next link is read after vusknv returns, so the node must still be alive and on the
    // selection list then.
    for (vusk_node *n = o->selection_head; n; n = n->next_selected)
        if (!is_visible(o, n))
            vusknv(context, o->view, n);
    o->bottom_node = nullptr;
    extent2 total;
    if (o->root)
        o->root->level = 0;
    status = measure(context, o, o->root, 0, &total);
    if (status == 0) {
        o->content_width = total.w;
        o->content_height = total.h;
        // The scale drops below 1 only when the content exceeds 32512: a height of 65024 gives
        // 0.5, a height of 1000 gives 1. The test for zero comes first because empty content would
        // divide by it.
        o->horizontal_scale = total.w > 0 && 32512.0 / total.w < 1.0 ? 32512.0 / total.w : 1.0;
        o->vertical_scale = total.h > 0 && 32512.0 / total.h < 1.0 ? 32512.0 / total.h : 1.0;
        int32_t x = o->topleftx, y = o->toplefty, w = total.w, h = total.h;
        // place adds inspwd before the root or its rows. Starting that much earlier cancels it,
        // and widening by the same amount keeps the right edge, which the inverted layout measures
        // from, where it was.
        if (o->kind == 1 || list_kind(o)) {
            x -= o->inspwd;
            w += o->inspwd;
        }
        // A shown root of a list stands one spacing below the start, which the content
        // height does not count: starting that much higher keeps the last row inside it.
        if (list_kind(o) && o->root && !(o->root->state & 0x2)) {
            y -= o->inspht;
            h += o->inspht;
        } else if (o->kind == 2 || o->kind == 3) {
            y -= o->inspht;
            h += o->inspht;
        }
        status = place(context, o, o->root, start_level, x, y, w, h);
    }
    if (status == 0) {
        vuskusc(context, o, 1);
        if (!(o->flags & OF_NO_PANE_DAMAGE))
            for (int i = 0; i < o->pane_count; ++i)
                if (o->panes[i].content)
                    uivwad(context, o->panes[i].content, nullptr);
        o->update_state &= ~US_DEFER;
        if (o->pending_scroll && o->selection_head && !(o->update_state & 0x400)) {
            vusk_rect target = o->selection_head->bounds;
            if (o->pending_scroll == 2) {
                vuskurn(&target, &o->selection_head->bounds, &o->selection_head->subtree);
                // Box and subtree together may be taller than the pane, so the height asked for is
                // capped at one pixel less than it shows.
                const int32_t room = o->panes[o->current_pane].visible_height - 1;
                target.height = std::min(target.height, room);
            }
            scroll_to(context, o, o->current_pane, &target);
        }
        // The request is dropped even if nothing was scrolled, for instance with an empty
        // selection or update bit 0x400 set, so it cannot fire on a later refresh.
        o->pending_scroll = 0;
        sensitivity(context, o, 0);
    }
    // The successful path has already lifted the deferral before scrolling; this clears it when
    // measuring or placing failed, as otherwise no later refresh would run.
    o->update_state &= ~US_DEFER;
    o->remeasure_all = 0;
    o->layout_dirty = 0;
    return status;
}

// Turns the pending list into damage and empties it. Hidden nodes are just taken off; selected
// nodes are damaged as well, but stay selected.
void update_pass(ut_context *context, vusk_outliner *o)
{
    for (vusk_node *n = o->pending_head; n;) {
        // Saved first, because the node's links are cleared before the loop moves on.
        vusk_node *next = n->next_pending;
        if (!(n->state & 0x2))
            vuskod_AddDamage(context, o, n, 1);
        n->on_pending = 0;
        n->next_pending = n->previous_pending = nullptr;
        n = next;
    }
    o->pending_head = nullptr;
    for (vusk_node *n = o->selection_head; n; n = n->next_selected)
        vuskod_AddDamage(context, o, n, 1);
}

}  // namespace vusk

using namespace vusk;

extern "C" {

int vuskrf(ut_context *context, ui_view *view, int remeasure)
{
    vusk_outliner *o = record_of(context, view);
    return o ? refresh(context, o, remeasure) : 1;
}

int vuskirf(ut_context *context, ui_view *view, vusk_node *node)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return 1;
    if (deferred(o) || !node || o->pane_count == 0)
        return 0;
    // The flag keeps refresh from damaging whole panes, so only this node's box is damaged here.
    // Other nodes that the layout moves get no damage from this call, and the flag must come off
    // again whatever the status.
    o->flags |= OF_NO_PANE_DAMAGE;
    const int status = refresh(context, o, 0);
    o->flags &= ~OF_NO_PANE_DAMAGE;
    vuskod_AddDamage(context, o, node, 1);
    return status ? 1 : 0;
}

void vuskod_AddDamage(ut_context *context, vusk_outliner *o, vusk_node *node, int own_box_only)
{
    for (int i = 0; i < o->pane_count; ++i) {
        const vusk_pane &p = o->panes[i];
        if (!p.content)
            continue;
        if (!node) {
            uivwad(context, p.content, nullptr);
            continue;
        }
        ui_rect r;
        const int32_t dx = p.base_x + p.origin_x;
        if (list_kind(o)) {
            // A list row is damaged across the full visible width, whatever its box. With dx -200
            // and 300 visible, x becomes 199, which maps to -1 in the pane, and the right end
            // lands on 300.
            if (to_view(p, -dx - 1, node->bounds.y - 1, p.visible_width + 1, node->bounds.height + 2, &r))
                uivwad(context, p.content, &r);
        } else if (to_view(p, node->bounds.x - 1, node->bounds.y - 1, node->bounds.width + 4, node->bounds.height + 2, &r)) {
            // The margin is 1 pixel left, above and below but 3 on the right: a box 100 wide at 50
            // is damaged from 49 to 153.
            uivwad(context, p.content, &r);
        }
        if (!own_box_only &&
            to_view(p, node->subtree.x - 1, node->subtree.y - 1, node->subtree.width + 4, node->subtree.height + 2, &r))
            uivwad(context, p.content, &r);
    }
    // With every pane damaged whole, the single pending redraws are covered, so the list is
    // emptied and its nodes can be queued afresh.
    if (!node) {
        for (vusk_node *n = o->pending_head; n;) {
            vusk_node *next = n->next_pending;
            n->on_pending = 0;
            n->next_pending = n->previous_pending = nullptr;
            n = next;
        }
        o->pending_head = nullptr;
    }
}

// Unlinks a node from the pending list. A node freed while still on it would leave its neighbours
// or the head pointing at dead memory.
void vuskou_Deupdate(vusk_outliner *o, vusk_node *node)
{
    if (!node || !node->on_pending)
        return;
    // No previous link on a listed node means it is the head, so the head moves on, to null if it
    // was the only one.
    if (node->previous_pending)
        node->previous_pending->next_pending = node->next_pending;
    else
        o->pending_head = node->next_pending;
    if (node->next_pending)
        node->next_pending->previous_pending = node->previous_pending;
    node->next_pending = node->previous_pending = nullptr;
    node->on_pending = 0;
}

}  // extern "C"
