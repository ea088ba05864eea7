// The tree diagram ("tree"): boxes of nodes the owner builds, joined by lines and laid out to
// the right, downwards or as a chart, with one selected node, dragging with an inverted outline,
// arrow keys that walk the tree and the owner told of presses, motion, releases and selections.
// The owner may delete nodes from inside its callbacks: a gesture whose node went ends, and a
// drawing walk that lost its place stops and asks for the view to be drawn again.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "tree_control_internal.h"

namespace {

// A null view gives a null tree, so the public functions can test one pointer for both a missing
// view and a view without an instance.
uctr_tree *tree_of(ui_view *view)
{
    return view ? static_cast<uctr_tree *>(uivrgi(view)) : nullptr;
}

// 255 stands for no limit. Otherwise the level counts the depths shown, starting from the top
// node: with 2, depths 0 and 1 are laid out and drawn and depth 2 is not.
bool shown_at(const uctr_tree *t, int32_t depth)
{
    return t->displaylevel == 255 || int8_t(depth) < int8_t(t->displaylevel);
}

// Callbacks get just these three layout settings. The mask names them with the same bits uctrs()
// uses, so the other fields are not to be read.
uctr_attrs shape(const uctr_tree *t)
{
    uctr_attrs a{};
    a.mask = 0x7;
    a.direction = t->direction;
    a.rootalign = t->rootalign;
    a.inverted = t->inverted;
    return a;
}

int32_t content_width(const uctr_tree *t)
{
    return t->left + t->diagram_width + t->right;
}

int32_t content_height(const uctr_tree *t)
{
    return t->top_margin + t->diagram_height + t->bottom;
}

// The right and bottom edges are outside: a box at x 10 with width 20 holds 10 to 29, so two boxes
// that touch never both claim a point.
bool inside(const ui_rect &r, int32_t x, int32_t y)
{
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Rectangles that merely touch count as meeting, unlike in inside(): one ending at x 10 meets one
// starting at x 10. At worst this draws a node too many, never one too few.
bool meets(const ui_rect &a, const ui_rect &b)
{
    return std::min(a.x + a.width, b.x + b.width) >= std::max(a.x, b.x) &&
           std::min(a.y + a.height, b.y + b.height) >= std::max(a.y, b.y);
}

// One pixel more on each side; the size grows by 2 because the corner has already moved by 1.
ui_rect grown(const ui_rect &r)
{
    return ui_rect{int16_t(r.x - 1), int16_t(r.y - 1), int16_t(r.width + 2), int16_t(r.height + 2)};
}

int32_t default_size(ut_context *, ui_view *, uctr_node *, const uctr_attrs *, int32_t, int16_t *w, int16_t *h)
{
    *w = *h = 20;
    return 0;
}

// Stores the box size through w and h. A non-zero status from the owner's callback means there is
// no size to use, and sizes() then leaves the node out.
int32_t size_of(ut_context *ctx, uctr_tree *t, uctr_node *n, int32_t depth, int16_t *w, int16_t *h)
{
    const uctr_attrs a = shape(t);
    return (t->size ? t->size : default_size)(ctx, t->view, n, &a, depth, w, h);
}

// Uses the owner's callback or else the built-in box. The box is passed apart from n->box because
// a dragged outline is drawn at a place the node does not have.
int32_t draw_node(ut_context *ctx, uctr_tree *t, uctr_node *n, const ui_rect &box, int32_t highlighted, int32_t outline)
{
    const uctr_attrs a = shape(t);
    return (t->draw_node ? t->draw_node : uctrdnd)(ctx, t->view, n, &box, &a, highlighted, outline);
}

void draw_line(ut_context *ctx, uctr_tree *t, uctr_node *n)
{
    // A line belongs to the child it leads to, so a node without a parent has none.
    if (!n->parent)
        return;
    const uctr_attrs a = shape(t);
    (t->draw_line ? t->draw_line : uctrdlc)(ctx, t->view, n, &n->parent->box, &n->box, &a);
}

// Numbers the depths below top in a walk without recursion, parents before children, collapsed
// branches included. The count is relative to top, which need not be the root.
void set_depths(uctr_node *top)
{
    if (!top)
        return;
    top->depth = 0;
    for (uctr_node *n = top->first; n && n != top;) {
        n->depth = uint8_t(n->parent->depth + 1);
        if (n->first) {
            n = n->first;
            continue;
        }
        // Climbs from a finished branch to the nearest ancestor with a further sibling. The test
        // for top comes first, so the siblings of top itself are never entered.
        while (n != top && !n->next)
            n = n->parent;
        if (n != top)
            n = n->next;
    }
}

// Subtree extent of a node; false when the node is not laid out (none, or below the level).
bool sizes(ut_context *ctx, uctr_tree *t, uctr_node *n, int32_t d, int32_t *W, int32_t *H, int32_t *status)
{
    *W = *H = 0;
    // The extents are already zero here, so a hidden node adds neither size nor gap to its parent.
    if (!n || !shown_at(t, d))
        return false;
    int16_t bw = 0, bh = 0;
    if ((*status = size_of(ctx, t, n, d, &bw, &bh)) != 0)
        return false;
    n->box.width = bw;
    n->box.height = bh;
    const uint8_t dir = t->direction;
    int32_t cw = 0, ch = 0;
    bool any = false;
    if (n->expanded) {
        for (uctr_node *c = n->first; c; c = c->next) {
            int32_t w = 0, h = 0, child_status = 0;
            if (!sizes(ctx, t, c, d + 1, &w, &h, &child_status))
                continue;
            // Children are stacked when the tree grows to the right, and in the chart below the
            // root; otherwise they stand in a row. Each child brings one gap along the stacking
            // direction, and the largest child sets the extent across it. positions() must make
            // the same choice by depth.
            if (dir == 1 || (dir == 3 && d > 0)) {
                ch += t->vgap + h;
                cw = std::max(cw, w);
            } else {
                cw += t->hgap + w;
                ch = std::max(ch, h);
            }
            any = true;
        }
    }
    // True when the children stand beside the box instead of under or above it. In the chart this
    // begins at depth 2; the nodes at depth 1 have their children stacked underneath.
    const bool side = dir == 1 || (dir == 3 && d >= 2);
    // One gap too many was counted between the children, and the gap between box and children is
    // still missing. Two children of 20 by 20 in a row with gaps of 10 give 60 by 20, corrected to
    // 50 by 30. The chart's depth 1 needs no correction: its children are stacked under the box,
    // so the surplus gap is the one between box and first child.
    if (any) {
        if (side) {
            ch -= t->vgap;
            cw += t->hgap;
        } else if (dir == 2 || (dir == 3 && d == 0)) {
            cw -= t->hgap;
            ch += t->vgap;
        }
    }
    // A leaf or collapsed node gets an empty area here. positions() relies on that when it takes
    // the larger of box and area as a child's space.
    n->area.width = int16_t(cw);
    n->area.height = int16_t(ch);
    *W = side ? bw + cw : std::max<int32_t>(bw, cw);
    *H = side ? std::max<int32_t>(bh, ch) : bh + ch;
    return true;
}

// Places a box of the given extent within the length l that starts at e. With e 10, l 50 and
// extent 20, the result is 25 for centred (2), 40 for the far end (3) and 10 otherwise.
int32_t aligned(const uctr_tree *t, int32_t e, int32_t l, int32_t extent)
{
    switch (t->rootalign) {
    case 2: return e + (l - extent) / 2;
    case 3: return e + l - extent;
    default: return e;
    }
}

// Turns the sizes left by sizes() into coordinates, parent before children. x, y, w and h are the
// space given to the subtree; where a gap lies in front of the box, x or y is the near side of
// that gap, not the box's edge.
int32_t positions(ut_context *ctx, uctr_tree *t, uctr_node *n, int32_t d, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!n || !shown_at(t, d))
        return 0;
    const int32_t bw = n->box.width, bh = n->box.height, gh = t->hgap, gv = t->vgap;
    int32_t bx = x, by = y, ax = x, ay = y;
    switch (t->direction) {
    case 1:
        by = aligned(t, y, h, bh);
        // Inverted, the box goes to the right end of its space and the children's area begins at
        // the left. Otherwise the box follows one gap, and the area starts at the box's right
        // edge, so each child's own leading gap separates it from the parent.
        if (t->inverted) {
            bx = x + w - bw;
        } else {
            bx = x + gh;
            ax = x + bw + gh;
        }
        break;
    case 3:
        // The root and its children have their area directly under the box. At depth 2 the box is
        // still one vertical gap down, but its children go to its right, level with it. Deeper
        // boxes are set off by a horizontal gap instead.
        if (d <= 1) {
            by = y + gv;
            ay = y + bh + gv;
        } else if (d == 2) {
            by = ay = y + gv;
            ax = x + bw;
        } else {
            bx = x + gh;
            ax = x + bw + gh;
        }
        break;
    default:
        bx = aligned(t, x, w, bw);
        // Inverted, the box sits at the bottom of its space with the children above it, so the
        // area keeps the space's own top.
        if (t->inverted) {
            by = y + h - bh;
        } else {
            by = y + gv;
            ay = y + gv + bh;
        }
        break;
    }
    n->box.x = int16_t(bx);
    n->box.y = int16_t(by);
    n->area.x = int16_t(ax);
    n->area.y = int16_t(ay);
    if (!n->expanded)
        return 0;
    // Must agree with the stacking test in sizes(), or the children would be placed along a
    // direction whose extent was never added up.
    const bool stacked = t->direction == 1 || (t->direction == 3 && d >= 1);
    int32_t cx = stacked ? ax : x;
    // Rows start at the area's top, and so does the stack under a chart node of depth 1. At depth
    // 2 the start is moved down to the box's top, since the children there add no vertical gap of
    // their own. Other stacks start at the top of the space.
    int32_t cy = !stacked ? ay : t->direction == 3 && d == 1 ? ay : t->direction == 3 && d == 2 ? y + gv : y;
    for (uctr_node *c = n->first; c; c = c->next) {
        if (stacked) {
            // The space a child takes along the stack is the larger of its box and its children's
            // area, the same extent sizes() counted, so neighbouring subtrees do not overlap.
            const int32_t ch = std::max(c->box.height, c->area.height);
            if (int32_t status = positions(ctx, t, c, d + 1, cx, cy, n->area.width, ch))
                return status;
            cy += ch + gv;
        } else {
            const int32_t cw = std::max(c->box.width, c->area.width);
            if (int32_t status = positions(ctx, t, c, d + 1, cx, cy, cw, n->area.height))
                return status;
            cx += cw + gh;
        }
    }
    return 0;
}

// Finds the node whose box holds a point. The area encloses the boxes of the descendants, so a
// point outside it rules out the whole branch without visiting it. The answer is as recent as the
// last layout.
uctr_node *find(const uctr_tree *t, uctr_node *n, int32_t d, int32_t x, int32_t y)
{
    if (!n || !shown_at(t, d))
        return nullptr;
    if (inside(n->box, x, y))
        return n;
    if (!n->expanded || !inside(n->area, x, y))
        return nullptr;
    for (uctr_node *c = n->first; c; c = c->next)
        if (uctr_node *hit = find(t, c, d + 1, x, y))
            return hit;
    return nullptr;
}

// The line from a parent's box to a child's: start, the two bends and the end; false for the
// chart's nodes that hang under the root and its children, which have no line.
bool connection(const uctr_tree *t, const uctr_node *node, const ui_rect *p, const ui_rect *c, const uctr_attrs *a,
                ui_point points[4])
{
    // Without attributes the line is drawn as for a downward tree that is not inverted.
    const uint8_t direction = a ? a->direction : 2;
    const int32_t inverted = a ? a->inverted : 0;
    if (direction == 3 && t && node && node->parent &&
        (node->parent == t->root || node->parent->parent == t->root))
        return false;
    // Leaves the middle of the parent's edge, turns halfway and enters the middle of the child's
    // edge. Parent at 0,0 and child at 30,30, both 20 by 20: the points are 10,20 then 10,25 then
    // 40,25 then 40,30. Taking the smaller y plus half the distance gives the same halfway height
    // when the child is above.
    if (direction == 2) {
        const int16_t sx = int16_t(p->x + p->width / 2), ex = int16_t(c->x + c->width / 2);
        const int16_t sy = inverted ? p->y : int16_t(p->y + p->height);
        const int16_t ey = inverted ? int16_t(c->y + c->height) : c->y;
        const int16_t ym = int16_t(std::min(sy, ey) + std::abs(ey - sy) / 2);
        points[0] = {sx, sy};
        points[1] = {sx, ym};
        points[2] = {ex, ym};
        points[3] = {ex, ey};
    } else {
        // Only the tree growing sideways is mirrored. The chart draws its lines from the parent's
        // right edge whatever the inverted flag says.
        const bool left = direction == 1 && inverted;
        const int16_t sx = left ? p->x : int16_t(p->x + p->width), ex = left ? int16_t(c->x + c->width) : c->x;
        const int16_t sy = int16_t(p->y + p->height / 2), ey = int16_t(c->y + c->height / 2);
        const int16_t xm = int16_t(std::min(sx, ex) + std::abs(ex - sx) / 2);
        points[0] = {sx, sy};
        points[1] = {xm, sy};
        points[2] = {xm, ey};
        points[3] = {ex, ey};
    }
    return true;
}

// Reads the scroll origin and the inner size in one query. The origin is the negative of the
// content offset: -50 means that content coordinate 50 is at the view's edge.
void origin(ut_context *ctx, ui_view *view, int32_t *ox, int32_t *oy, int32_t *vw, int32_t *vh)
{
    ui_view_attrs g{};
    g.mask = UIVA_INNER_SIZE | UIVA_SCROLL;
    uivwg(ctx, view, &g);
    *ox = g.scroll_x;
    *oy = g.scroll_y;
    *vw = g.inner_width;
    *vh = g.inner_height;
}

void set_origin(ut_context *ctx, ui_view *view, int32_t ox, int32_t oy)
{
    ui_view_attrs g{};
    // Naming the scroll bit alone keeps the zeroes in the other fields from being taken as
    // settings.
    g.mask = UIVA_SCROLL;
    g.scroll_x = int16_t(ox);
    g.scroll_y = int16_t(oy);
    uivws(ctx, view, &g);
}

}  // namespace

// Sends the content's extent and the view's origin to the attached scroll bars.
int32_t uctrzUpdateBars(ut_context *ctx, uctr_tree *t)
{
    int32_t ox, oy, vw, vh;
    origin(ctx, t->view, &ox, &oy, &vw, &vh);
    // Both directions go through the same steps. Positions are negated origins, because a bar's
    // value grows as the content moves back.
    struct axis {
        ui_view *bar;
        int32_t view_extent, content, position, step;
    } axes[2] = {{t->vertical_bar, vh, content_height(t), -oy, t->vstep},
                 {t->horizontal_bar, vw, content_width(t), -ox, t->hstep}};
    for (const axis &a : axes) {
        // Either bar may be missing; the other is still updated.
        if (!a.bar)
            continue;
        ui_scroll_range r{};
        r.mask = 0x1F;
        r.thumbsize = r.page = int16_t(a.view_extent);
        r.line = a.step;
        // When the content fits, the bar is disabled, its value is 0 and its maximum equals the
        // view's extent, so the thumb fills it.
        const bool scrolls = a.view_extent < a.content;
        // The range is held in 16 bits, so larger content is cut to 0x7FFF before the conversion,
        // which would otherwise turn it negative.
        r.maximum = int16_t(std::min(scrolls ? a.content : a.view_extent, 0x7FFF));
        r.value = int16_t(scrolls ? a.position : 0);
        // Keeps the thumb within the range: with a view of 100, content of 300 and a position of
        // 250, the value becomes 200.
        if (r.value + r.thumbsize > r.maximum)
            r.value = int16_t(r.maximum - r.thumbsize);
        ui_view_attrs enabled{};
        enabled.mask = UIVA_ENABLED;
        enabled.enabled = scrolls;
        if (int status = uivws(ctx, a.bar, &enabled))
            return status;
        if (intptr_t status = uivwsrs(ctx, a.bar, &r))
            return int32_t(status);
    }
    return 0;
}

namespace {

// Scrolls as little as needed to bring a rectangle in content coordinates into view. The origin
// moves only along a direction that has a bar attached.
void make_visible(ut_context *ctx, uctr_tree *t, const ui_rect &r)
{
    int32_t ox, oy, vw, vh;
    origin(ctx, t->view, &ox, &oy, &vw, &vh);
    const int32_t nx = ox, ny = oy;
    // Works out the new origin for one direction; -o is the first visible coordinate and view - o
    // the one after the last. With a view of 100, content of 300, a gap of 10 and o at 0, an item
    // at 150 of extent 20 gives -75, so 75 to 175 is shown with half a gap to spare.
    auto follow = [](int32_t at, int32_t extent, int32_t view, int32_t content, int32_t gap, int32_t o) {
        if (at >= -o || o >= 0) {
            if (at + extent < view - o || content <= view - o)
                return o;
            o = view - gap / 2 - at - extent;
            // Near the end the half gap must not uncover space behind the content: in the same
            // view an item at 280 would give -205 and is held at -200.
            if (content < view - o)
                o = view - content;
            return o;
        }
        // The item starts before the view, so it is put half a gap from the near edge, but the
        // origin never becomes positive: an item at 2 with a gap of 10 gives 0, not 3.
        return std::min(gap / 2 - at, 0);
    };
    if (t->vertical_bar)
        oy = follow(r.y, r.height, vh, content_height(t), t->vgap, oy);
    if (t->horizontal_bar)
        ox = follow(r.x, r.width, vw, content_width(t), t->hgap, ox);
    if (ox != nx || oy != ny) {
        set_origin(ctx, t->view, ox, oy);
        uctrzUpdateBars(ctx, t);
        uiwssy(ctx);
    }
}

// Reports to the owner, whose handler may delete nodes before this returns. Callers that go on
// using a node compare t->generation with a value taken before the call.
void notify(ut_context *ctx, uctr_tree *t, uint32_t code, uctr_node *n, int32_t x, int32_t y)
{
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(t->view);
    e.word[2] = reinterpret_cast<uintptr_t>(n);
    e.word[3] = uintptr_t(t->clicks);
    // Widened with the sign, so the owner can cast a negative coordinate back, as a drag beyond
    // the left or top edge may give.
    e.word[4] = uintptr_t(intptr_t(x));
    e.word[5] = uintptr_t(intptr_t(y));
    uivrce(ctx, t->view, &e);
}

// The one pixel margin matches what redraw_node() covers. A null node is accepted because select()
// passes the old or new selection without checking that there is one.
void damage_node(ut_context *ctx, uctr_tree *t, uctr_node *n, bool box_only)
{
    if (!n)
        return;
    ui_rect box = grown(n->box);
    uivwad(ctx, t->view, &box);
    if (!box_only) {
        ui_rect area = grown(n->area);
        uivwad(ctx, t->view, &area);
    }
}

// Changes the selection without telling the owner; callers do that with notify(). Selecting the
// current node again does nothing.
void select(ut_context *ctx, uctr_tree *t, uctr_node *n, bool now)
{
    if (n == t->selected)
        return;
    uctr_node *old = t->selected;
    t->selected = n;
    // Here the highlight covers the whole subtree, so the children's areas of both nodes must be
    // drawn again too. Otherwise just two boxes change, and idle() redraws them later.
    if (t->hlrecursive) {
        damage_node(ctx, t, old, false);
        damage_node(ctx, t, n, false);
        if (now)
            uiwssy(ctx);
        return;
    }
    // Keeps the node that is lit on the screen. If the selection goes from A to B to C before
    // idle() runs, B was never drawn lit, so A must stay recorded as the one to be drawn plain.
    if (!t->fading)
        t->fading = old;
    uivwup(ctx, t->view);
    if (now)
        uiwssy(ctx);
}

// Paints one box outside the normal drawing walk: the old look is covered first, then the node is
// drawn in its new state.
void redraw_node(ut_context *ctx, uctr_tree *t, uctr_node *n, int32_t highlighted)
{
    ui_string pattern{};
    uigrgp(ctx, &pattern);
    const int32_t mode = uigrgt(ctx);
    ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(ctx, &solid);
    uigrst(ctx, 16);
    const ui_rect around = grown(n->box);
    uiofrt(ctx, &around);
    // Pattern and mode go back before the node is drawn, so a drawing callback finds the settings
    // that were there before the fill. The pattern must be set again before ucstrclear() empties
    // the string.
    uigrsp(ctx, &pattern);
    uigrst(ctx, mode);
    ucstrclear(ctx, &pattern);
    draw_node(ctx, t, n, n->box, highlighted, 0);
    // The fill reaches one pixel beyond the box and so covers the end of the line from the parent,
    // which is therefore drawn again.
    draw_line(ctx, t, n);
}

// Carries out what select() put off. The fading node goes first, so a node that lost and regained
// the selection in the meantime ends up lit.
void idle(ut_context *ctx, uctr_tree *t)
{
    if (!t->fading && !t->selected)
        return;
    // Drawing could not begin; t->fading is still set, so a later update can try again.
    if (uivwdb(ctx, t->view) != 0)
        return;
    const uint32_t generation = t->generation;
    if (uctr_node *n = t->fading) {
        // Cleared before the callback runs, so that a selection made from inside it can record its
        // own fading node.
        t->fading = nullptr;
        redraw_node(ctx, t, n, 0);
    }
    // The first callback may have deleted nodes. After any deletion the second redraw is skipped.
    if (t->selected && generation == t->generation)
        redraw_node(ctx, t, t->selected, 1);
    uivwde(ctx);
}

// False when the owner freed nodes from a callback: the walk's place is gone.
bool draw(ut_context *ctx, uctr_tree *t, uctr_node *n, int32_t d, bool parent_lit, const ui_rect &exposed)
{
    // A level that is not shown is no failure: true lets the walk go on with the siblings.
    if (!shown_at(t, d))
        return true;
    // With t->hlrecursive the highlight is handed down, so everything below the selected node is
    // lit as well.
    const bool lit = n == t->selected || (parent_lit && t->hlrecursive);
    const uint32_t generation = t->generation;
    if (meets(n->box, exposed)) {
        draw_node(ctx, t, n, n->box, lit, 0);
        // After a callback n itself may be freed, so the counter in the tree is compared before n
        // is touched again.
        if (generation != t->generation)
            return false;
        draw_line(ctx, t, n);
        if (generation != t->generation)
            return false;
    }
    // Children lie within the area, so a branch whose area misses the exposed part is skipped
    // whole.
    if (n->expanded && meets(n->area, exposed))
        for (uctr_node *c = n->first; c; c = c->next)
            if (!draw(ctx, t, c, d + 1, lit, exposed))
                return false;
    return true;
}

// Draws the outline of the pressed node at the pointer. A second call with the same current
// position takes it off again, so t->current_x and t->current_y must not change between the two.
void outline(ut_context *ctx, uctr_tree *t)
{
    uctr_node *n = t->pressed_node;
    if (!n)
        return;
    int32_t ox, oy, vw, vh;
    origin(ctx, t->view, &ox, &oy, &vw, &vh);
    int32_t x = t->current_x - t->grab_x, y = t->current_y - t->grab_y;
    // Keeps the box within the content or the view, whichever is larger. With content of 300, a
    // view of 200, a box of 20 and a wanted x of 345, x becomes 280.
    x = x < 0 ? 0 : std::min(x, std::max(content_width(t), vw) - n->box.width);
    y = y < 0 ? 0 : std::min(y, std::max(content_height(t), vh) - n->box.height);
    const ui_rect r{int16_t(x), int16_t(y), n->box.width, n->box.height};
    // Scrolls before drawing begins, so the outline is drawn at the final origin and the view
    // follows the drag.
    make_visible(ctx, t, r);
    if (uivwdb(ctx, t->view) != 0)
        return;
    const int32_t mode = uigrgt(ctx);
    uigrst(ctx, 0x40);
    draw_node(ctx, t, n, r, 0, 1);
    uigrst(ctx, mode);
    uivwde(ctx);
}

// Also called by free_subtree() when the pressed node is freed; press() recognises this by
// t->pressed being 0.
void end_gesture(uctr_tree *t)
{
    t->pressed = 0;
    t->pressed_node = nullptr;
    t->outline_shown = 0;
    t->clicks = 0;
}

void press(ut_context *ctx, uctr_tree *t, ui_event *event)
{
    uifst(ctx, t->view);
    uivrcep(ctx, t->view, event, 1);
    // Another button pressed during a gesture does not restart it, nor does it replace the button
    // whose release will end it.
    if (t->pressed)
        return;
    const int16_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    uctr_node *n = uctrfi(ctx, t->view, x, y);
    // Taken before select() changes it, to decide below whether the selection is news to the
    // owner.
    uctr_node *before = t->selected;
    t->pressed_button = uint32_t(event->word[4]);
    t->clicks = int32_t(event->word[5]);
    t->pressed_node = n;
    t->press_x = t->current_x = x;
    t->press_y = t->current_y = y;
    // Set before the owner is told, so that a deletion from the callback can end the gesture and
    // be noticed afterwards.
    t->pressed = 1;
    select(ctx, t, n, true);
    const uint32_t generation = t->generation;
    notify(ctx, t, UCTR_PRESS, n, x, y);
    if (generation != t->generation && !t->pressed)
        return;   // the owner deleted the pressed node: the gesture is over
    // A press on empty space clears the selection. If there was one, the owner gets this event
    // with a null node.
    if (n != before)
        notify(ctx, t, UCTR_SELECTED, n, x, y);
}

void motion(ut_context *ctx, uctr_tree *t, ui_event *event)
{
    uivrcep(ctx, t->view, event, 1);
    if (!t->pressed)
        return;
    const int16_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    if (t->xordrag) {
        // On the first motion there is no outline to remove. The grab offset is noted so the box
        // keeps its place under the pointer: pressed at 25 on a box at 20, the offset is 5, and a
        // pointer at 60 puts the outline at 55.
        if (!t->outline_shown) {
            t->outline_shown = 1;
            t->grab_x = t->pressed_node ? int16_t(t->press_x - t->pressed_node->box.x) : 0;
            t->grab_y = t->pressed_node ? int16_t(t->press_y - t->pressed_node->box.y) : 0;
        } else {
            // Removes the old outline, which has to happen before the new position is stored.
            outline(ctx, t);
        }
        t->current_x = x;
        t->current_y = y;
        outline(ctx, t);
    } else {
        t->current_x = x;
        t->current_y = y;
    }
    // Reports the node under the pointer now; the one being dragged stays in t->pressed_node.
    notify(ctx, t, UCTR_MOTION, uctrfi(ctx, t->view, x, y), x, y);
}

void release(ut_context *ctx, uctr_tree *t, ui_event *event)
{
    uivrcep(ctx, t->view, event, 1);
    // Only the button that began the gesture can end it.
    if (!t->pressed || uint32_t(event->word[4]) != t->pressed_button)
        return;
    if (t->xordrag && t->outline_shown)
        outline(ctx, t);
    t->outline_shown = 0;
    const int16_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    t->current_x = x;
    t->current_y = y;
    notify(ctx, t, UCTR_RELEASE, uctrfi(ctx, t->view, x, y), x, y);
    // Comes after the notification, which still reads t->clicks.
    end_gesture(t);
}

// The values uikycts() is compared with. key() tests them as one range, so they must stay
// consecutive.
enum { kLeft = 8, kRight = 9, kUp = 10, kDown = 11 };

// Moves the selection one step in the direction the arrow has on the screen. With nothing
// selected, the first arrow key selects the root.
int key(ut_context *ctx, uctr_tree *t, ui_event *event)
{
    uint32_t k = uikycts(ctx, uint32_t(event->word[3]));
    if (k < kLeft || k > kDown)
        return uivrcep(ctx, t->view, event, 0);
    uctr_node *target = t->root;
    if (uctr_node *s = t->selected) {
        // An inverted tree grows the other way, so the two keys along its growth are exchanged and
        // the switch below needs no inverted cases.
        if (t->direction == 1 && t->inverted && (k == kLeft || k == kRight))
            k = k == kLeft ? kRight : kLeft;
        if (t->direction == 2 && t->inverted && (k == kUp || k == kDown))
            k = k == kUp ? kDown : kUp;
        // True where up leads to the parent and left and right to siblings. In the chart that
        // holds for the root and its children. At depth 2 the nodes are stacked, so up means the
        // previous sibling, except for the first one, which has its parent directly above.
        const bool vertical =
            t->direction == 2 ||
            (t->direction == 3 && (s == t->root || s->parent == t->root ||
                                   (k == kUp && s->parent && s->parent->parent == t->root && s->parent->first == s)));
        event->word[7] = 1;
        // The children of a collapsed node are not on the screen, so the key towards them finds no
        // target.
        uctr_node *first = s->expanded ? s->first : nullptr;
        switch (k) {
        case kLeft: target = vertical ? s->previous : s->parent; break;
        case kRight: target = vertical ? s->next : first; break;
        case kUp: target = vertical ? s->parent : s->previous; break;
        default: target = vertical ? first : s->next; break;
        }
    }
    // The event is passed on before the selection moves. If nodes are deleted meanwhile, the
    // target may be gone and the key does nothing more.
    const uint32_t generation = t->generation;
    uivrcep(ctx, t->view, event, 1);
    if (!target || generation != t->generation)
        return 0;
    t->clicks = 0;
    select(ctx, t, target, true);
    notify(ctx, t, UCTR_SELECTED, target, 0, 0);
    // The owner may have deleted the target in answer to the event, so its box is read only if
    // nothing was freed.
    if (generation == t->generation)
        make_visible(ctx, t, target->box);
    return 0;
}

// Pulls the content along so a larger view does not uncover space behind it. With content of 300,
// a new width of 200 and an origin of -150, the origin becomes -100; content smaller than the view
// goes back to 0.
void resize(ut_context *ctx, uctr_tree *t, int32_t w, int32_t h)
{
    int32_t ox, oy, vw, vh;
    origin(ctx, t->view, &ox, &oy, &vw, &vh);
    if (content_width(t) < w)
        ox = 0;
    else if (content_width(t) + ox < w)
        ox = w - content_width(t);
    if (content_height(t) < h)
        oy = 0;
    else if (content_height(t) + oy < h)
        oy = h - content_height(t);
    set_origin(ctx, t->view, ox, oy);
    uivwad(ctx, t->view, nullptr);
    uctrzUpdateBars(ctx, t);
}

// Frees a detached node and its subtree, children first.
void free_subtree(ut_context *ctx, uctr_tree *t, uctr_node *top)
{
    // The caller must have detached top, since its parent and siblings are not updated here. The
    // loop goes down to a first leaf, unlinks and frees it, and returns to its parent, so depth
    // costs no stack: A with children B and C is freed as B, C, A.
    uctr_node *n = top;
    while (n) {
        while (n->first)
            n = n->first;
        uctr_node *parent = n == top ? nullptr : n->parent;
        if (parent) {
            parent->first = n->next;
            if (n->next)
                n->next->previous = nullptr;
            else
                parent->last = nullptr;
        }
        if (t->free_data)
            t->free_data(ctx, n->data);
        // The tree drops its own pointers to the node before the memory goes, which is why no
        // later step can meet a freed selection or gesture.
        if (t->selected == n) t->selected = nullptr;
        if (t->fading == n) t->fading = nullptr;
        if (t->pressed_node == n) end_gesture(t);
        if (t->top == n) t->top = nullptr;
        if (t->root == n) t->root = nullptr;
        n->~uctr_node();
        uiapcfr(ctx, n);
        // Counts freed nodes. Code that calls the owner compares this number to learn whether its
        // node pointers may still be used.
        ++t->generation;
        n = parent;
    }
    // If the node the display starts from was freed, the display falls back to the root, or to
    // nothing if that went too.
    if (!t->top)
        t->top = t->root;
}

// Frees the nodes linked under the root, then the state itself. It also serves a failed creation,
// where there is no root yet.
void free_state(ut_context *ctx, uctr_tree *t)
{
    if (t->root)
        free_subtree(ctx, t, t->root);
    t->~uctr_tree();
    uiapcfr(ctx, t);
}

int event_entry(ut_context *ctx, ui_view *view, void *instance, ui_event *event)
{
    auto *t = static_cast<uctr_tree *>(instance);
    if (!t)
        return uivrce(ctx, view, event);
    switch (uint32_t(event->word[0])) {
    case UIEV_DESTROY: {
        for (ui_view *bar : {t->vertical_bar, t->horizontal_bar})
            if (bar) {
                ui_scroll_range none{};
                none.mask = 0x20;
                uivwsrs(ctx, bar, &none);
            }
        // The default handling runs while the tree still exists; the status is kept because t is
        // gone after free_state().
        const int status = uivrce(ctx, view, event);
        free_state(ctx, t);
        return status;
    }
    case UIEV_VIEW_ACTIVATED:
        uifst(ctx, view);
        return 0;
    case UIEV_FOCUS_PATH_IN:
        // the toolkit has no edit target of a window to offer; the selection is taken
        uiseta(ctx, view);
        return uivrce(ctx, view, event);
    case UIEV_FOCUS_IN: case UIEV_FOCUS_OUT:
        return uivrcep(ctx, view, event, 0);
    case UIEV_UPDATE:
        idle(ctx, t);
        return 0;
    case UIEV_KEY:
        return key(ctx, t, event);
    case UIEV_RESIZE:
        // Width and height share one word, the width in the low half: 0x00C80140 is 320 by 200.
        resize(ctx, t, int32_t(event->word[2] & 0xFFFF), int32_t((event->word[2] >> 16) & 0xFFFF));
        return 0;
    case UIEV_SIZE_QUERY:
        if (auto *q = reinterpret_cast<ui_size_request *>(event->word[2])) {
            // A dimension that is not set is answered with the diagram's size, without the
            // margins.
            q->answer[0] = q->answer[2] = q->width > 0 ? q->width : t->diagram_width;
            q->answer[1] = q->answer[3] = q->height > 0 ? q->height : t->diagram_height;
        }
        return uivrce(ctx, view, event);
    case UIEV_BUTTON_DOWN:
        press(ctx, t, event);
        return 0;
    case UIEV_BUTTON_UP:
        release(ctx, t, event);
        return 0;
    case UIEV_MOTION:
        motion(ctx, t, event);
        return 0;
    case UIEV_EXPOSE: {
        const ui_rect exposed{int16_t(event->word[2] & 0xFFFF), int16_t(event->word[2] >> 16),
                              int16_t(event->word[3] & 0xFFFF), int16_t(event->word[3] >> 16)};
        if (t->top && !draw(ctx, t, t->top, 0, false, exposed))
            uivwad(ctx, view, nullptr);
        return uivrce(ctx, view, event);
    }
    // A non-zero second word means the horizontal bar. A null view in the third word detaches the
    // bar, and uctrzUpdateBars() then skips it.
    case UIEV_SCROLLEE_ATTACH:
        (event->word[2] ? t->horizontal_bar : t->vertical_bar) = reinterpret_cast<ui_view *>(event->word[3]);
        uctrzUpdateBars(ctx, t);
        return 0;
    case UIEV_SCROLL: {
        int32_t ox, oy, vw, vh;
        origin(ctx, view, &ox, &oy, &vw, &vh);
        // The bar reports a positive content offset, the reverse of what uctrzUpdateBars() sends,
        // so it is negated to become the origin.
        const int32_t position = int32_t(intptr_t(event->word[5]));
        if (event->word[2] == 0)
            oy = -position;
        else
            ox = -position;
        set_origin(ctx, view, ox, oy);
        return 0;
    }
    default:
        return uivrce(ctx, view, event);
    }
}

int release_entry(ut_context *, ui_view_class *)
{
    return 0;
}

// Attribute bits the tree decides for itself: create_entry() turns them on, and normalise_entry()
// and set_entry() remove them from what a caller passes.
constexpr uint32_t kOwnCanvasBits = 0x20 | 0x40 | 0x80;

uint32_t normalise_entry(ut_context *ctx, void *attrs)
{
    const uint32_t status = uivru(ctx, static_cast<ui_view_attrs *>(attrs));
    if (attrs)
        static_cast<ui_view_attrs *>(attrs)->mask &= ~kOwnCanvasBits;
    return status;
}

int set_entry(ut_context *ctx, ui_view *view, void *, void *view_attrs)
{
    // Works on a copy, so the bits are removed without changing the caller's structure.
    ui_view_attrs attrs{};
    uivwzCopyAttrSet(ctx, &attrs, static_cast<const ui_view_attrs *>(view_attrs));
    attrs.mask &= ~kOwnCanvasBits;
    return uivrs(ctx, view, &attrs);
}

int get_entry(ut_context *ctx, ui_view *view, void *, void *view_attrs)
{
    return uivrg(ctx, view, static_cast<ui_view_attrs *>(view_attrs));
}

ui_view *create_entry(ut_context *ctx, ui_view_class *view_class, ui_view *parent, void *view_attrs, void *data, int)
{
    void *memory = uiapcal(ctx, sizeof(uctr_tree));
    if (!memory)
        return nullptr;
    auto *t = new (memory) uctr_tree;
    ui_view_attrs attrs{};
    if (view_attrs)
        uivwzCopyAttrSet(ctx, &attrs, static_cast<const ui_view_attrs *>(view_attrs));
    // Must be read before the mask is extended. If the caller gave no size, the view takes the
    // diagram's size once that is known.
    const bool sized = (attrs.mask & (0x8 | 0x10)) != 0;
    attrs.mask |= kOwnCanvasBits;
    attrs.flag_a = 1;
    attrs.scrollable = 1;
    attrs.scroll_x = attrs.scroll_y = 0;
    ui_view *view = uivrc(ctx, view_class, t, parent, &attrs);
    if (!view) {
        free_state(ctx, t);
        return nullptr;
    }
    // uctrs() may lay out the tree at once, and the owner's callbacks receive t->view, so it has
    // to be set first.
    t->view = view;
    if (data)
        uctrs(ctx, view, static_cast<const uctr_attrs *>(data));
    if (!sized) {
        ui_view_attrs size{};
        size.mask = UIVA_INNER_SIZE;
        // A negative extent would become a huge unsigned number, so it is raised to 0.
        size.inner_width = uint16_t(std::max<int16_t>(t->diagram_width, 0));
        size.inner_height = uint16_t(std::max<int16_t>(t->diagram_height, 0));
        uivws(ctx, view, &size);
    }
    return view;
}

}  // namespace

extern "C" {

// Registers the class on first use; later calls find it by name and return the same one.
ui_view_class *uctrvc(ut_context *ctx)
{
    ui_string name{const_cast<char *>("tree"), -1, 0};
    if (ui_view_class *known = uivcfd(ctx, &name))
        return known;
    ui_class_attrs attrs{};
    attrs.mask = 0x1FF;
    attrs.name = name;
    attrs.release = release_entry;
    attrs.create = create_entry;
    attrs.set = set_entry;
    attrs.get = get_entry;
    attrs.normalise = normalise_entry;
    attrs.event = event_entry;
    attrs.accepts_nonzero = attrs.accepts_zero = 1;
    attrs.child_capacity = 2;
    return uivcc(ctx, &attrs);
}

int32_t uctrsu(ut_context *ctx)
{
    return uctrvc(ctx) ? 0 : 1;
}

// The const is cast away just to pass the attributes through; create_entry() hands them on as
// const again.
ui_view *uctrc(ut_context *ctx, ui_view *parent, const ui_view_attrs *view_attrs, const uctr_attrs *attrs)
{
    ui_view_class *view_class = uctrvc(ctx);
    return view_class ? uivwc(ctx, view_class, parent, view_attrs, const_cast<uctr_attrs *>(attrs)) : nullptr;
}

// Applies the fields named in the mask and leaves the others as they are. A missing tree or
// missing attributes give 1.
int32_t uctrs(ut_context *ctx, ui_view *view, const uctr_attrs *a)
{
    uctr_tree *t = tree_of(view);
    if (!t || !a)
        return 1;
    const uint32_t m = a->mask;
    if (m & 0x1) t->direction = a->direction;
    if (m & 0x2) t->rootalign = a->rootalign;
    if (m & 0x4) t->inverted = a->inverted ? 1 : 0;
    if (m & 0x8) t->displaylevel = a->displaylevel;
    // A new root also resets the top node. The next line can choose another top in the same call,
    // which is why it must come after this one.
    if (m & 0x10) t->root = t->top = a->root;
    if (m & 0x20) t->top = a->top ? a->top : t->root;
    if (m & 0x40) select(ctx, t, a->selected, false);
    if (m & 0x80) t->hlrecursive = a->hlrecursive ? 1 : 0;
    if (m & 0x100) t->size = a->size;
    if (m & 0x200) t->draw_node = a->draw_node;
    if (m & 0x400) t->draw_line = a->draw_line;
    if (m & 0x800) t->free_data = a->free_data;
    if (m & 0x1000) { t->hgap = a->hgap; t->vgap = a->vgap; }
    if (m & 0x2000) { t->left = a->left; t->top_margin = a->top_margin; }
    if (m & 0x4000) { t->right = a->right; t->bottom = a->bottom; }
    if (m & 0x10000) t->xordrag = a->xordrag ? 1 : 0;
    int32_t status = 0;
    if (m & 0x20000) {
        t->hstep = a->hstep;
        t->vstep = a->vstep;
        status = uctrzUpdateBars(ctx, t);
    }
    // These bits affect the layout or the look, so the tree is laid out again. A new selection
    // (0x40) or free_data (0x800) alone does not need it.
    if (m & 0x37BF)
        uctrrf(ctx, view);
    return status;
}

// Fills in the fields named in the caller's mask and leaves the rest untouched. The diagram's size
// (0x8000) can be read here but not set through uctrs().
int32_t uctrg(ut_context *, ui_view *view, uctr_attrs *a)
{
    uctr_tree *t = tree_of(view);
    if (!t || !a)
        return 1;
    const uint32_t m = a->mask;
    if (m & 0x1) a->direction = t->direction;
    if (m & 0x2) a->rootalign = t->rootalign;
    if (m & 0x4) a->inverted = t->inverted;
    if (m & 0x8) a->displaylevel = t->displaylevel;
    if (m & 0x10) a->root = t->root;
    if (m & 0x20) a->top = t->top;
    if (m & 0x40) a->selected = t->selected;
    if (m & 0x80) a->hlrecursive = t->hlrecursive;
    if (m & 0x100) a->size = t->size;
    if (m & 0x200) a->draw_node = t->draw_node;
    if (m & 0x400) a->draw_line = t->draw_line;
    if (m & 0x800) a->free_data = t->free_data;
    if (m & 0x1000) { a->hgap = t->hgap; a->vgap = t->vgap; }
    if (m & 0x2000) { a->left = t->left; a->top_margin = t->top_margin; }
    if (m & 0x4000) { a->right = t->right; a->bottom = t->bottom; }
    if (m & 0x8000) { a->diagram_width = t->diagram_width; a->diagram_height = t->diagram_height; }
    if (m & 0x10000) a->xordrag = t->xordrag;
    if (m & 0x20000) { a->hstep = t->hstep; a->vstep = t->vstep; }
    return 0;
}

uint32_t uctru(ut_context *, void *)
{
    return 0;
}

void uctrf(ut_context *, void *) {}

uctr_node *uctrgr(ut_context *, ui_view *view)
{
    uctr_tree *t = tree_of(view);
    return t ? t->root : nullptr;
}

// Lays out the whole tree: depths, then sizes, then positions, each needing the one before. Call
// it after attaching or deleting nodes, since those functions do no layout.
int32_t uctrrf(ut_context *ctx, ui_view *view)
{
    uctr_tree *t = tree_of(view);
    if (!t)
        return 1;
    set_depths(t->top);
    int32_t w = 0, h = 0, status = 0;
    // If the size callback fails for the top node, the old diagram size is kept and nothing is
    // redrawn.
    sizes(ctx, t, t->top, 0, &w, &h, &status);
    if (status)
        return status;
    t->diagram_width = int16_t(w);
    t->diagram_height = int16_t(h);
    int32_t x = t->left, y = t->top_margin;
    // positions() puts a gap in front of the top box as for the others, so the start moves back by
    // one gap and the extent grows by it. With a top margin of 5 and a gap of 10, y starts at -5
    // and the box lands at 5.
    if (t->direction == 1) {
        x -= t->hgap;
        w += t->hgap;
    } else {
        y -= t->vgap;
        h += t->vgap;
    }
    status = positions(ctx, t, t->top, 0, x, y, w, h);
    uivwad(ctx, view, nullptr);
    uctrzUpdateBars(ctx, t);
    return status;
}

// Links a node as first child (0) or last child (1) of relative, or before (2) or after (3) it.
// The node must not be linked elsewhere: only the links that change are written, and the others
// are taken to be null already.
int32_t uctrnat(ut_context *, ui_view *, uctr_node *relative, int32_t where, uctr_node *node)
{
    if (!node || where < 0 || where > 3)
        return 1;
    // Without a relative the node stays on its own, which is how a root is made.
    if (!relative)
        return 0;
    // A node without a parent cannot have siblings, because there would be no child list to hold
    // them.
    if (where >= 2 && !relative->parent)
        return 1;
    if (where <= 1) {
        node->parent = relative;
        if (where == 0) {
            node->next = relative->first;
            (relative->first ? relative->first->previous : relative->last) = node;
            relative->first = node;
        } else {
            node->previous = relative->last;
            (relative->last ? relative->last->next : relative->first) = node;
            relative->last = node;
        }
        return 0;
    }
    uctr_node *parent = relative->parent;
    node->parent = parent;
    if (where == 2) {
        node->next = relative;
        node->previous = relative->previous;
        (relative->previous ? relative->previous->next : parent->first) = node;
        relative->previous = node;
    } else {
        node->previous = relative;
        node->next = relative->next;
        (relative->next ? relative->next->previous : parent->last) = node;
        relative->next = node;
    }
    return 0;
}

uctr_node *uctrnc(ut_context *ctx, ui_view *view, uctr_node *relative, int32_t where, const uctr_node_attrs *a)
{
    void *memory = uiapcal(ctx, sizeof(uctr_node));
    if (!memory)
        return nullptr;
    auto *n = new (memory) uctr_node;
    if (a && (a->mask & 0x1)) n->data = a->data;
    if (a && (a->mask & 0x10)) n->expanded = a->expanded ? 1 : 0;
    // If the place is refused, the new node is freed again. The owner's data is not passed to
    // free_data and remains the caller's.
    if (uctrnat(ctx, view, relative, where, n) != 0) {
        n->~uctr_node();
        uiapcfr(ctx, n);
        return nullptr;
    }
    return n;
}

// Takes the node out of its parent's list with its own children still attached. The cleared links
// let uctrnat() insert it again elsewhere. A node without a parent is left as it is.
void uctrndt(ut_context *, ui_view *, uctr_node *node)
{
    if (!node || !node->parent)
        return;
    uctr_node *parent = node->parent;
    (node->previous ? node->previous->next : parent->first) = node->next;
    (node->next ? node->next->previous : parent->last) = node->previous;
    node->next = node->previous = node->parent = nullptr;
}

void uctrnd(ut_context *ctx, ui_view *view, uctr_node *node)
{
    uctr_tree *t = tree_of(view);
    if (!t || !node)
        return;
    // free_subtree() does not touch the lists around its top node, so the node has to be unlinked
    // first.
    uctrndt(ctx, view, node);
    free_subtree(ctx, t, node);
}

int32_t uctrnsa(ut_context *ctx, ui_view *view, uctr_node *node, const uctr_node_attrs *a)
{
    if (!node || !a)
        return 1;
    if (a->mask & 0x1)
        node->data = a->data;
    // Opening or closing a node moves others, so the whole tree is laid out again. New data alone
    // causes neither layout nor redrawing.
    if (a->mask & 0x10) {
        node->expanded = a->expanded ? 1 : 0;
        uctrrf(ctx, view);
    }
    return 0;
}

// The area (0x2) and box (0x4) come from the last layout and can only be read; uctrnsa() ignores
// those bits.
int32_t uctrnga(ut_context *, ui_view *, uctr_node *node, uctr_node_attrs *a)
{
    if (!node || !a)
        return 1;
    if (a->mask & 0x1) a->data = node->data;
    if (a->mask & 0x2) a->children = node->area;
    if (a->mask & 0x4) a->box = node->box;
    if (a->mask & 0x10) a->expanded = node->expanded;
    return 0;
}

uctr_node *uctrngp(ut_context *, ui_view *, uctr_node *node)
{
    return node ? node->parent : nullptr;
}

uctr_node *uctrngn(ut_context *, ui_view *, uctr_node *node, int32_t which)
{
    if (!node)
        return nullptr;
    switch (which) {
    case 0: return node->first;
    case 1: return node->last;
    case 2: return node->previous;
    case 3: return node->next;
    default: return nullptr;
    }
}

uintptr_t uctrngd(ut_context *, ui_view *, uctr_node *node)
{
    return node ? node->data : 0;
}

// Selects without sending an event. uctrno() is the counterpart: it sends the event without
// changing the selection.
int32_t uctrns(ut_context *ctx, ui_view *view, uctr_node *node)
{
    uctr_tree *t = tree_of(view);
    if (!t)
        return 1;
    select(ctx, t, node, false);
    return 0;
}

int32_t uctrno(ut_context *ctx, ui_view *view, uctr_node *node)
{
    uctr_tree *t = tree_of(view);
    if (!t)
        return 1;
    notify(ctx, t, UCTR_SELECTED, node, 0, 0);
    return 0;
}

// The search starts at the node the display starts from, so nodes above it are not found.
uctr_node *uctrfi(ut_context *, ui_view *view, int16_t x, int16_t y)
{
    uctr_tree *t = tree_of(view);
    return t ? find(t, t->top, 0, x, y) : nullptr;
}

int32_t uctrnad(ut_context *ctx, ui_view *view, uctr_node *node, int32_t box_only)
{
    uctr_tree *t = tree_of(view);
    if (!t || !node)
        return 1;
    damage_node(ctx, t, node, box_only != 0);
    uiwssy(ctx);
    return 0;
}

// The built-in node is a frame, filled with grey when highlighted. The fill comes first so it
// cannot cover the frame. A dragged outline arrives with no highlight and so is the bare frame.
int32_t uctrdnd(ut_context *ctx, ui_view *, uctr_node *, const ui_rect *box, const uctr_attrs *, int32_t highlighted,
                int32_t)
{
    if (highlighted == 1) {
        ui_string saved{};
        uigrgp(ctx, &saved);
        ui_string gray{const_cast<char *>("gray25"), -1, 0};
        uigrsp(ctx, &gray);
        uiofrt(ctx, box);
        uigrsp(ctx, &saved);
        ucstrclear(ctx, &saved);
    }
    uiort(ctx, box);
    return 0;
}

int32_t uctrdlc(ut_context *ctx, ui_view *view, uctr_node *node, const ui_rect *p, const ui_rect *c, const uctr_attrs *a)
{
    ui_point points[4];
    if (connection(tree_of(view), node, p, c, a, points))
        uiopln(ctx, points, 4);
    return 0;
}

// The straight variant of uctrdlc(), joining the first and last points and leaving out the bends.
// An owner can set it as draw_line.
int32_t uctrdls(ut_context *ctx, ui_view *view, uctr_node *node, const ui_rect *p, const ui_rect *c, const uctr_attrs *a)
{
    ui_point points[4];
    if (connection(tree_of(view), node, p, c, a, points))
        uiolin(ctx, points[0].x, points[0].y, points[3].x, points[3].y);
    return 0;
}

}  // extern "C"
