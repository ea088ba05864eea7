// Anchors: a polyline from a point on the edge of one layout object, the head, to a point on
// the edge of another, the tail, each end kept as an edge (1 left, 2 right, 3 top, 4 bottom)
// and a percentage along it. The points of edges, the rules that decide whether two objects
// may be joined (messages 740 to 745), the drawing with the head's square, and the end points
// that follow their objects after a command moved or scaled them; the anchor tool (mode 55),
// which draws a new anchor click by click from the tail's edge to the head's.
#include <algorithm>
#include <cmath>

#include "layout_editor.h"

#include "class_slots.h"
#include "definition.h"
#include "hfk_tools.h"
#include "kolvane.h"
#include "run_context.h"
#include "vgi_editor.h"
#include "ymbsh.h"

namespace {

// Ties the ends of a polyline to the outlines of two layout objects and keeps the definition and
// the drawn points in step. A hit test puts the pointer exactly on an outline, the point is turned
// into an edge and a percentage, and those are stored in the anchor's definition, from which the
// point is worked out again when the object changes. The drawing tool and the end-moving tool hold
// their candidate ends in the editor between begin, change and finish. Finish checks the pair and
// leaves pending ends for the command that follows, and lay_anchor_rejoin_command applies or swaps
// the joins of a moved end.
const vg_rect &bounds(const vg_object *o) { return o->geometric; }

// A missing definition or a failed lock gives 0, which callers take as no id, edge or percentage.
uint32_t stored(run_context *rc, defhandle *d, const char *column)
{
    uint32_t v = 0;
    if (auto *h = d ? static_cast<defobj_header *>(defmem_lock(rc, d)) : nullptr) {
        defobj_stored_int_get(rc, h, column, &v);
        defmem_unlock(rc, d);
    }
    return v;
}

// Gives 0 for an object without a definition; object_with_id and the tail check in
// lh_anchor_validate both treat 0 as no object.
uint32_t item_id(run_context *rc, defhandle *d)
{
    auto *h = d ? static_cast<defobj_header *>(defmem_lock(rc, d)) : nullptr;
    const uint32_t id = h ? h->item_id : 0;
    if (h)
        defmem_unlock(rc, d);
    return id;
}

// Shows the message at once and then clears the pending error, so that the refusal does not linger
// as the failure of a later call. The 0 it returns is the refusal answer of lh_anchor_validate,
// which returns it directly.
int32_t refuse(run_context *rc, int32_t number)
{
    err_set_pending(rc, 4, uint32_t(number));
    err_report_pending(rc);
    rc->pending_kind = 0;
    rc->pending_code = 0;
    rc->pending_flags = 0;
    return 0;
}

vg_object *object_with_id(lay_editor *e, uint32_t id)
{
    // Members without a definition have item id 0, so without this test an unset id would match
    // the first of them.
    if (!id)
        return nullptr;
    for (vg_object *g : e->groups) {
        auto *group = reinterpret_cast<vg_group *>(g);
        for (int32_t i = 0; group && i < group->count; ++i)
            if (item_id(e->rc, lay_definition_of(e, group->members[i])) == id)
                return group->members[i];
    }
    return nullptr;
}

}  // namespace

// Expects a point lying exactly on the outline, as lh_anchor_edge_hit leaves it: the edges are
// compared for equality, and a point on neither the left, right nor top edge counts as bottom. A
// corner goes to the left or right edge, because those are tested first.
vg_status lh_anchor_edge_percent(vg_context *, vg_object *o, const vg_point *p, uint8_t *edge, int32_t *percent)
{
    const vg_rect &b = bounds(o);
    *edge = p->x == b.x ? 1 : p->x == b.x + b.width ? 2 : p->y == b.y ? 3 : 4;
    // An edge of zero length has no position along it, so it keeps the middle, 50 percent.
    double f = 0.5;
    if (*edge <= 2 && b.height != 0)
        f = double(p->y - b.y) / double(b.height);
    else if (*edge >= 3 && b.width != 0)
        f = double(p->x - b.x) / double(b.width);
    // Adding 0.005 before the cut to an integer rounds to the nearest percent: 100 along a height
    // of 300 is 0.3333, then 0.3383, giving 33. Points beyond the edge's ends are held to 0 and
    // 100.
    if (f < 0)
        f = 0;
    *percent = std::min<int32_t>(100, int32_t((f + 0.005) * 100));
    return 0;
}

// The inverse of lh_anchor_edge_percent, but only to a whole percent, and the division drops the
// fraction: 33 percent of a height of 300 is 99, where the point measured may have been at 100. An
// edge outside 1 to 3 is taken as the bottom.
vg_status lh_anchor_edge_point(vg_context *, vg_object *o, uint8_t edge, int32_t percent, vg_point *out)
{
    const vg_rect &b = bounds(o);
    switch (edge) {
    case 1: *out = {b.x, b.y + percent * b.height / 100}; break;
    case 2: *out = {b.x + b.width, b.y + percent * b.height / 100}; break;
    case 3: *out = {b.x + percent * b.width / 100, b.y}; break;
    default: *out = {b.x + percent * b.width / 100, b.y + b.height}; break;
    }
    return 0;
}

// The steps change at 12, 37, 62 and 87: 11 gives 0 but 12 gives 25, and 86 gives 75 but 87 gives
// 100.
int32_t lh_anchor_round_to_quarter(int32_t percent)
{
    return percent <= 11 ? 0 : percent <= 36 ? 25 : percent <= 61 ? 50 : percent <= 86 ? 75 : 100;
}

vg_status lh_anchor_edge_hit(vg_context *ctx, vg_object *root, const vg_point *p, const vg_tolerance *t,
                             vg_object **out, vg_point *point)
{
    *out = nullptr;
    // Only direct members of the root are tried, from last to first, and the first one that fits
    // ends the search, so of overlapping objects the later member is taken. With no hit, *out is
    // null and *point is left as the caller set it.
    auto *g = reinterpret_cast<vg_group *>(root);
    for (int32_t i = g ? g->count - 1 : -1; i >= 0; --i) {
        vg_object *o = g->members[i];
        if (o->cls == LAY_CLASS_ANCHOR || o->cls == VG_CLASS_GROUP || (o->flags & (VG_FLAG_HIDDEN | VG_FLAG_HOST)))
            continue;
        // The box is brought up to date by the object's own class before it is measured.
        const vg_class &c = ctx->util.classes[o->cls];
        if (c.bb)
            c.bb(ctx, o, 1);
        // The point must be within the tolerance of an edge line and within that edge's extent,
        // widened by the same tolerance. A point deep inside an object is therefore no hit, and
        // the search goes on to the members before it.
        const vg_rect &b = bounds(o);
        const bool near_side = (std::abs(p->x - b.x) <= t->x || std::abs(p->x - (b.x + b.width)) <= t->x) &&
                               p->y >= b.y - t->y && p->y <= b.y + b.height + t->y;
        const bool near_end = (std::abs(p->y - b.y) <= t->y || std::abs(p->y - (b.y + b.height)) <= t->y) &&
                              p->x >= b.x - t->x && p->x <= b.x + b.width + t->x;
        if (!near_side && !near_end)
            continue;
        // The point onto the outline: clamped on each axis, and from strictly inside onto the
        // nearer edge (a tie goes to the top or bottom edge).
        vg_point q = *p;
        int32_t dx = 0, dy = 0, nearer_x = 0, nearer_y = 0;
        bool inside_x = false, inside_y = false;
        if (q.x <= b.x)
            q.x = b.x;
        else if (q.x >= b.x + b.width)
            q.x = b.x + b.width;
        else {
            inside_x = true;
            const int32_t a = q.x - b.x, z = b.x + b.width - q.x;
            dx = std::min(a, z);
            nearer_x = a < z ? b.x : b.x + b.width;
        }
        if (q.y <= b.y)
            q.y = b.y;
        else if (q.y >= b.y + b.height)
            q.y = b.y + b.height;
        else {
            inside_y = true;
            const int32_t a = q.y - b.y, z = b.y + b.height - q.y;
            dy = std::min(a, z);
            nearer_y = a < z ? b.y : b.y + b.height;
        }
        // With a box from (0,0) to (100,50) and a point at (97,20), dx is 3 and dy is 20, so the
        // result is (100,20). If either axis was clamped, the point is already on the outline and
        // stays. The exact position matters, since lh_anchor_edge_percent tells edges by equality.
        if (inside_x && inside_y) {
            if (dx < dy)
                q.x = nearer_x;
            else
                q.y = nearer_y;
        }
        *out = o;
        *point = q;
        return 0;
    }
    return 0;
}

// Returns 1 when the two may be joined and 0 when not. A missing end gives 0 without a message;
// every other refusal has been shown by the time this returns.
int32_t lh_anchor_validate(run_context *rc, vg_object *anchor, vg_object *head, vg_object *tail)
{
    if (!head || !tail)
        return 0;
    if (head == tail)
        return refuse(rc, 744);
    for (vg_object *o : {head, tail}) {
        if (o->cls == LAY_CLASS_ANCHOR)
            return refuse(rc, 740);
        if (o->cls == LAY_CLASS_PAGE_OUTLINE)
            return refuse(rc, 742);
        if (o->cls == LAY_CLASS_MATRIX)
            return refuse(rc, 741);
    }
    // Without an editor there are no matrices or anchors to compare with, so only the class rules
    // above decide.
    lay_editor *e = lay_get_editor(rc);
    if (!e)
        return 1;
    defhandle *hd = lay_definition_of(e, head), *td = lay_definition_of(e, tail);
    auto *l = static_cast<defobj_layout *>(defmem_lock(rc, e->layout));
    ca_list *matrices = l ? l->lists[DEFLAYOUT_MATRICES] : nullptr;
    ca_list *anchors = l ? l->lists[DEFLAYOUT_ANCHORS] : nullptr;
    if (l)
        defmem_unlock(rc, e->layout);
    if (head->cls == LAY_CLASS_REPEATING_FRAME || tail->cls == LAY_CLASS_REPEATING_FRAME)
        for (int32_t i = 0; matrices && i < calpnitems(rc->ca, matrices); ++i) {
            auto *m = reinterpret_cast<defhandle *>(calpitem(rc->ca, matrices, i));
            auto *md = static_cast<defobj_matrix *>(defmem_lock(rc, m));
            if (!md)
                continue;
            // Matrices with any of these state bits set are passed over, as are such anchors in
            // the loop below.
            const bool live = !(md->h.state & 0x1C);
            const uint32_t down = md->down_id, across = md->across_id;
            defmem_unlock(rc, m);
            if (!live)
                continue;
            // A repeating frame that serves as the down or across frame of a matrix cannot be an
            // end. The null tests keep an id that finds nothing from matching an end that has no
            // definition.
            defhandle *dd = defobj_find_by_id(rc, e->module, down), *ad = defobj_find_by_id(rc, e->module, across);
            if ((dd && (dd == hd || dd == td)) || (ad && (ad == hd || ad == td)))
                return refuse(rc, 743);
        }
    // The anchor being edited is left out of the search below; otherwise moving its head would be
    // refused because its own TAIL_ID already names the tail.
    defhandle *edited = anchor ? lay_definition_of(e, anchor) : nullptr;
    const uint32_t tail_id = item_id(rc, td);
    for (int32_t i = 0; anchors && tail_id && i < calpnitems(rc->ca, anchors); ++i) {
        auto *a = reinterpret_cast<defhandle *>(calpitem(rc->ca, anchors, i));
        if (a == edited)
            continue;
        auto *ad = static_cast<defobj_header *>(defmem_lock(rc, a));
        const bool live = ad && !(ad->state & 0x1C);
        if (ad)
            defmem_unlock(rc, a);
        // An object can be the tail of one anchor only: if another anchor has TAIL_ID 7, a join
        // with object 7 as the tail is refused, while object 7 as the head passes this test.
        if (live && stored(rc, a, "TAIL_ID") == tail_id)
            return refuse(rc, 745);
    }
    return 1;
}

// The points must already run from head to tail, the first on the head's outline and the last on
// the tail's, because edges and percentages are measured from them. An anchor with no definition
// or fewer than two points is left as it is.
vg_status lh_anchor_attach(lay_editor *e, vg_object *anchor, vg_object *head, vg_object *tail)
{
    run_context *rc = e->rc;
    vg_context *ctx = &e->display->graphics;
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    defhandle *d = lay_definition_of(e, anchor);
    if (!d || poly->count < 2)
        return 0;
    uint8_t head_edge = 0, tail_edge = 0;
    int32_t head_pct = 0, tail_pct = 0;
    lh_anchor_edge_percent(ctx, head, &poly->points[0], &head_edge, &head_pct);
    lh_anchor_edge_percent(ctx, tail, &poly->points[poly->count - 1], &tail_edge, &tail_pct);
    // The head's id is a field of the definition, while the tail's id, the edges and the
    // percentages are stored by column name; all six are written under one lock.
    auto *a = static_cast<defobj_anchor *>(defobj_lock_parts(rc, d));
    if (!a)
        return 0;
    a->head_id = item_id(rc, lay_definition_of(e, head));
    defobj_stored_int_set(rc, &a->h, "TAIL_ID", item_id(rc, lay_definition_of(e, tail)));
    defobj_stored_int_set(rc, &a->h, "HEAD_EDGE", head_edge);
    defobj_stored_int_set(rc, &a->h, "TAIL_EDGE", tail_edge);
    defobj_stored_int_set(rc, &a->h, "HEAD_PCT", uint32_t(head_pct));
    defobj_stored_int_set(rc, &a->h, "TAIL_PCT", uint32_t(tail_pct));
    a->h.state |= DEFS_CHANGED;
    defobj_unlock_parts(rc, d);
    defobj_mark_modified(rc, e->module);
    // The anchor follows every change of its ends.
    for (vg_object *end : {head, tail})
        if (end && end != anchor)
            vgudpa(&ctx->util, end, anchor, nullptr, lh_dependency_changed);
    return 0;
}

// Moves one end of the anchor to the place on the changed object that its stored edge and
// percentage give. Codes 0, 1 and 2 do this, 100 selects the anchor instead, and other codes do
// nothing. For a head at edge 2 and 50 percent of a box 1000 wide and 400 high, moving the box
// from (0,0) to (300,0) takes the point from (1000,200) to (1300,200); the inner points stay.
vg_status lh_anchor_follow_object(vg_context *ctx, vg_object *changed, vg_object *anchor, void *, int32_t code,
                                  vg_rect *repaint)
{
    lay_editor *e = lay_editor_of(ctx);
    defhandle *d = e && anchor ? lay_definition_of(e, anchor) : nullptr;
    if (!d || !changed)
        return 0;
    run_context *rc = e->rc;
    // The new end point is worked out from this box, so a stale one would put the end where the
    // object used to be.
    if (changed->flags & VG_FLAG_GEOMETRY_STALE)
        vg_boxes(ctx, changed, 1);
    // The changed object's box is the answer for the early returns below; it is replaced once the
    // anchor really moves.
    if (repaint)
        *repaint = changed->geometric;
    // The objects it hangs on are about to be cleared: the anchor goes with them.
    if (code == 100) {
        // The flag is tested first because both ends may report the clearing, and the anchor must
        // enter new_objects only once.
        if (!(anchor->flags & VG_FLAG_SELECTED)) {
            anchor->flags |= VG_FLAG_SELECTED;
            e->new_objects.push_back(d);
        }
        return 0;
    }
    if (code != 0 && code != 1 && code != 2)
        return 0;
    // A selected anchor moves with the selection.
    if (code == 1 && lay_object_selected(ctx, anchor))
        return 0;
    auto *a = static_cast<defobj_anchor *>(defmem_lock(rc, d));
    if (!a)
        return 0;
    const uint32_t head_id = a->head_id;
    defmem_unlock(rc, d);
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    if (poly->count < 2)
        return 0;
    // The head is tried first, then the tail. A changed object that is neither, such as one the
    // anchor was tied to before, moves nothing.
    const bool head = object_with_id(e, head_id) == changed;
    if (!head && object_with_id(e, stored(rc, d, "TAIL_ID")) != changed)
        return 0;
    const uint8_t edge = uint8_t(stored(rc, d, head ? "HEAD_EDGE" : "TAIL_EDGE"));
    const int32_t pct = int32_t(stored(rc, d, head ? "HEAD_PCT" : "TAIL_PCT"));
    vg_point n{};
    lh_anchor_edge_point(ctx, changed, edge, pct, &n);
    std::vector<vg_point> points(poly->points, poly->points + poly->count);
    vg_point &p = head ? points.front() : points.back();
    const vg_point neighbour = head ? points[1] : points[points.size() - 2];
    // An end already in place returns before the definition is marked as changed.
    if (n.x == p.x && n.y == p.y)
        return 0;
    const vg_point old = p;
    p = n;
    if (auto *h = static_cast<defobj_header *>(defmem_lock(rc, d))) {
        h->state |= DEFS_CHANGED;
        defmem_unlock(rc, d);
    }
    vgop_record r{};
    r.mask = 0x1 | 0x2;
    r.points = points.data();
    r.count = uint32_t(points.size());
    // This sets the points only and leaves the stored edge and percentage alone. Each follow
    // starts again from the same stored values, so the rounding in lh_anchor_edge_point does not
    // add up over many moves.
    const vg_status s = vgopst(ctx, anchor, &r, VG_CLASS_POLYGON);
    if (repaint) {
        // The area covers the end segment in both its old and new position. The margin of 333 on
        // each side takes in the square drawn at the head, which reaches that far from its point.
        const int32_t x1 = std::min({old.x, n.x, neighbour.x}), y1 = std::min({old.y, n.y, neighbour.y});
        const int32_t x2 = std::max({old.x, n.x, neighbour.x}), y2 = std::max({old.y, n.y, neighbour.y});
        *repaint = {x1 - 333, y1 - 333, x2 - x1 + 666, y2 - y1 + 666};
    }
    return s;
}

// Goes over the anchors directly below the root. Passing code 1 means that selected anchors are
// skipped by lh_anchor_follow_object, and the null repaint asks for no area.
void lay_anchors_follow_objects(lay_editor *e)
{
    run_context *rc = e->rc;
    vg_context *ctx = &e->display->graphics;
    auto *g = reinterpret_cast<vg_group *>(e->root);
    for (int32_t i = 0; g && i < g->count; ++i) {
        vg_object *o = g->members[i];
        defhandle *d = lay_definition_of(e, o);
        if (o->cls != LAY_CLASS_ANCHOR || !d || (o->flags & VG_FLAG_HIDDEN))
            continue;
        auto *a = static_cast<defobj_anchor *>(defmem_lock(rc, d));
        if (!a)
            continue;
        const uint32_t head_id = a->head_id;
        defmem_unlock(rc, d);
        // Each end follows its object as a moved one does.
        for (vg_object *end : {object_with_id(e, head_id), object_with_id(e, stored(rc, d, "TAIL_ID"))})
            if (end)
                lh_anchor_follow_object(ctx, end, o, nullptr, 1, nullptr);
    }
}

vg_status lh_anchor_draw(vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *t)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return LAY_HIDDEN;
    lay_editor *e = lay_editor_of(ctx);
    // Anchors show only while the layout's settings ask for them.
    if (!e || !(e->settings & 0x8000))
        return 0;
    lh_draw_object(e->rc, ctx, o, &o->geometric, t, e->view);
    auto *poly = reinterpret_cast<vg_polygon_object *>(o);
    if (poly->count < 1)
        return 0;
    vguipl(&ctx->util, poly->points, int32_t(poly->count), &o->geometric, t);
    // The square is centred on the first point, which is the head: for a head at (1000,2000) it
    // runs from (667,1667) to (1333,2333).
    const vg_rect square{poly->points[0].x - 333, poly->points[0].y - 333, 666, 666};
    vguifr(&ctx->util, &square, t);
    return 0;
}

// The geometric box holds the points alone, so when flag 2 asks for the drawn box it is widened by
// 333 on each side; otherwise the head's square would stick out of it. The values must agree with
// those in lh_anchor_draw.
vg_status lh_anchor_bounds(vg_context *ctx, vg_object *o, int32_t flags)
{
    const vg_status s = vgopbb(ctx, o, flags);
    if (!vg_is_fatal(s) && (flags & 2)) {
        o->drawn = o->geometric;
        o->drawn.x -= 333;
        o->drawn.y -= 333;
        o->drawn.width += 666;
        o->drawn.height += 666;
    }
    return s;
}

// Either result may be null: when the anchor has no definition, or when an id belongs to no member
// of the editor's groups.
void lh_anchor_ends(lay_editor *e, vg_object *anchor, vg_object **head, vg_object **tail)
{
    *head = *tail = nullptr;
    defhandle *d = lay_definition_of(e, anchor);
    if (!d)
        return;
    auto *a = static_cast<defobj_anchor *>(defmem_lock(e->rc, d));
    const uint32_t head_id = a ? a->head_id : 0;
    if (a)
        defmem_unlock(e->rc, d);
    *head = object_with_id(e, head_id);
    *tail = object_with_id(e, stored(e->rc, d, "TAIL_ID"));
}

// ---- The anchor tool (mode 55) ----------------------------------------------------------------

namespace {

// The anchorable object under the tool's point and the point on its edge.
vg_object *edge_hit(vg_context *ctx, vg_object *root, vg_tool_event *te, vg_point *point)
{
    vg_point p{};
    if (vg_is_fatal(vg_tool_point(te, &p, 1)))
        return nullptr;
    // The point is preset to the tool's own position, so a miss leaves it unsnapped rather than
    // unset.
    vg_object *o = nullptr;
    *point = p;
    lh_anchor_edge_hit(ctx, root, &p, &te->tolerance, &o, point);
    return o;
}

}  // namespace

// Acts only while a tool is active and the constraint is on. Away from any outline the point is
// left alone; on one it goes to the nearest quarter step of that edge, so 40 percent becomes the
// middle.
vg_status lh_anchor_constrain_point(vg_context *ctx, vg_object *root, vg_tool_event *te)
{
    vg_point p{};
    vg_tool_point(te, &p, 1);
    if (!ctx->active_tool || !te->constrained)
        return 0;
    // An inner point of an anchor keeps the library's constraint; its ends snap to quarters.
    auto *moving = static_cast<const vg_vertex_state *>(ctx->active_tool);
    if (moving->mode == 40 && moving->neighbours != 1)
        return vgmpcn(ctx, root, te);
    vg_point on{};
    vg_object *o = edge_hit(ctx, root, te, &on);
    if (!o)
        return 0;
    uint8_t edge = 0;
    int32_t percent = 0;
    lh_anchor_edge_percent(ctx, o, &on, &edge, &percent);
    lh_anchor_edge_point(ctx, o, edge, lh_anchor_round_to_quarter(percent), &te->drawing);
    te->converted = 1;
    return 0;
}

vg_status lh_anchor_tool_event(vg_context *ctx, vg_object *root, vg_tool_event *te, ui_event *event, uint8_t mode,
                               vg_object *pressed, vgu_measurement_table *readout)
{
    // An anchor starts only on an object.
    if (event->word[0] == UIEV_BUTTON_DOWN && !ctx->active_tool) {
        // The press is tested before the library sees it. Over no outline the function returns
        // here, so vgieph never gets the event and no tool starts.
        te->view = {int16_t(event->word[2]), int16_t(event->word[3])};
        te->converted = 0;
        te->constrained = (uint32_t(event->word[6]) & ctx->extend_mask) != 0;
        vg_point on{};
        if (!edge_hit(ctx, root, te, &on))
            return 0;
        te->converted = 0;
    }
    return vgieph(ctx, root, te, event, mode, pressed, readout);
}

vg_status lh_anchor_tool_begin(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *pressed,
                               void *scratch, vgu_measurement_table *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    if (ctx->active_tool || !e)
        return 0;
    vg_point on{};
    vg_object *start = edge_hit(ctx, layer, te, &on);
    // Both ends are cleared before the start is tested, so a press that hits nothing leaves no
    // object from an earlier anchor. During drawing, entry 0 is the tail, where the user starts,
    // and entry 1 the head.
    e->anchor_ends[0] = e->anchor_ends[1] = nullptr;
    if (!start)
        return 0;
    te->drawing = on;
    te->converted = 1;
    const vg_status s = vgtpit(ctx, layer, te, mode, pressed, scratch, readout);
    e->anchor_ends[0] = start;
    uint8_t edge = 0;
    lay_anchor_ends_record ends{nullptr, start, 0, 0};
    lh_anchor_edge_percent(ctx, start, &on, &edge, &ends.tail_percent);
    // The start's percentage is kept because later changes measure only the moving point, yet the
    // status line goes on showing both.
    e->anchor_start_percent = ends.tail_percent;
    lh_anchor_status_entries(ctx, readout, &ends);
    return s;
}

vg_status lh_anchor_tool_change(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                vgu_measurement_table *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    auto *state = static_cast<vg_polygon_state *>(ctx->active_tool);
    if (!state || !e)
        return LAY_NO_TRACKING;
    // Without a start object the polygon tool's state is set so that this change adds no point.
    if (!e->anchor_ends[0]) {
        state->closing = 1;
        state->point_added = 0;
        return 0;
    }
    vg_point on{};
    vg_object *o = edge_hit(ctx, layer, te, &on);
    lay_anchor_ends_record ends{nullptr, e->anchor_ends[0], 0, e->anchor_start_percent};
    // The start object does not count as a head. Leaving an outline clears entry 1 again, so at
    // the finish it names only an object the pointer is still on.
    if (o && o != e->anchor_ends[0]) {
        te->drawing = on;
        te->converted = 1;
        e->anchor_ends[1] = o;
        uint8_t edge = 0;
        ends.head = o;
        lh_anchor_edge_percent(ctx, o, &on, &edge, &ends.head_percent);
    } else {
        e->anchor_ends[1] = nullptr;
    }
    const vg_status s = vgtpcg(ctx, layer, te, scratch, readout);
    lh_anchor_status_entries(ctx, readout, &ends);
    return s;
}

vg_status lh_anchor_tool_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                vgu_measurement_table *readout, uint8_t *command, void **argument)
{
    *command = 0;
    *argument = nullptr;
    lay_editor *e = lay_editor_of(ctx);
    auto *state = static_cast<vg_polygon_state *>(ctx->active_tool);
    if (!state || !e)
        return LAY_NO_TRACKING;
    vg_object *head = e->anchor_ends[1], *tail = e->anchor_ends[0];
    // The rubber band does not snap back onto the start object, so an end there leaves no end
    // object: the join with itself is refused in words rather than dropped without a word.
    if (!head && tail) {
        vg_point on{};
        if (edge_hit(ctx, layer, te, &on) == tail)
            head = tail;
    }
    // The tool's state is released here because vgtpfn, which would otherwise end the drawing, is
    // not reached. The command stays 0, so no anchor is made.
    if (!lh_anchor_validate(e->rc, nullptr, head, tail)) {
        vgtpcl(ctx, state);
        e->anchor_ends[0] = e->anchor_ends[1] = nullptr;
        return 0;
    }
    const vg_status s = vgtpfn(ctx, layer, te, scratch, readout, command, argument);
    auto *r = static_cast<vgop_record *>(*argument);
    if (vg_is_fatal(s) || !r)
        return s;
    // The first point lies on the head.
    std::reverse(r->points, r->points + r->count);
    r->header.base.mask |= 0x80;
    r->header.base.cls = LAY_CLASS_ANCHOR;
    r->header.mask = 0;
    r->closed = 0;
    // The order differs from anchor_ends: here entry 0 is the head and entry 1 the tail.
    e->pending_anchor[0] = head;
    e->pending_anchor[1] = tail;
    e->anchor_ends[0] = e->anchor_ends[1] = nullptr;
    return s;
}

vg_status lh_anchor_handles(vg_context *ctx, vg_object *o, const vg_point *size, int32_t, const vg_view_transform *t)
{
    // A handle on every point of the polyline, not on its box: the points are what the user moves.
    return vgophl(ctx, o, size, 1, t);
}

// ---- Setting an anchor and moving its ends (mode 40) -----------------------------------------

namespace {

// The order fixes the layout of the six-value join arrays: head id, tail id, head edge, tail edge,
// head percentage, tail percentage. With k as 0 for the head and 1 for the tail, join_end finds
// its values at k, 2 + k and 4 + k.
const char *const join_columns[4] = {"HEAD_EDGE", "TAIL_EDGE", "HEAD_PCT", "TAIL_PCT"};

// Without a definition all six values come out as 0.
void read_joins(run_context *rc, defhandle *d, uint32_t out[6])
{
    auto *a = d ? static_cast<defobj_anchor *>(defmem_lock(rc, d)) : nullptr;
    out[0] = a ? a->head_id : 0;
    if (a)
        defmem_unlock(rc, d);
    out[1] = stored(rc, d, "TAIL_ID");
    for (int i = 0; i < 4; ++i)
        out[2 + i] = stored(rc, d, join_columns[i]);
}

// Writes the definition alone; neither the anchor's points nor its links to other objects change
// here.
void write_joins(lay_editor *e, defhandle *d, const uint32_t in[6])
{
    run_context *rc = e->rc;
    auto *a = d ? static_cast<defobj_anchor *>(defobj_lock_parts(rc, d)) : nullptr;
    if (!a)
        return;
    a->head_id = in[0];
    defobj_stored_int_set(rc, &a->h, "TAIL_ID", in[1]);
    for (int i = 0; i < 4; ++i)
        defobj_stored_int_set(rc, &a->h, join_columns[i], in[2 + i]);
    a->h.state |= DEFS_CHANGED;
    defobj_unlock_parts(rc, d);
    defobj_mark_modified(rc, e->module);
    if (rc->current_module)
        defobj_mark_modified(rc, rc->current_module);
}

// One end of the anchor tied to an object: its item id, and the edge and percentage of the
// anchor's first (head) or last (tail) point on it.
void join_end(lay_editor *e, vg_object *anchor, vg_object *o, bool head)
{
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    defhandle *d = lay_definition_of(e, anchor);
    if (!d || poly->count < 1)
        return;
    uint32_t joins[6];
    // All six values are read first so that writing them back leaves the other end as it was.
    read_joins(e->rc, d, joins);
    uint8_t edge = 0;
    int32_t percent = 0;
    if (o)
        lh_anchor_edge_percent(&e->display->graphics, o, &poly->points[head ? 0 : poly->count - 1], &edge, &percent);
    const int k = head ? 0 : 1;
    // A null object unties the end: its id, edge and percentage all become 0.
    joins[k] = o ? item_id(e->rc, lay_definition_of(e, o)) : 0;
    joins[2 + k] = edge;
    joins[4 + k] = uint32_t(percent);
    write_joins(e, d, joins);
    // The link to an object tied earlier is not taken away here; lh_anchor_follow_object ignores
    // changes from an object that is no longer an end.
    if (o && o != anchor)
        vgudpa(&e->display->graphics.util, o, anchor, nullptr, lh_dependency_changed);
    if (e->document && e->document->listeners)
        shell_listeners_fire_arg(e->rc, e->document->listeners, DEFK_ANCHOR, d, 1);
}

// Only the first selected object is looked at; if it is not an anchor the result is null, even
// when an anchor is selected after it.
vg_object *first_selected_anchor(vg_context *ctx, vg_object *layer)
{
    void *o = nullptr;
    if (vg_is_fatal(vgutfs(&ctx->util, layer, &o, 0)) || !o)
        return nullptr;
    auto *anchor = static_cast<vg_object *>(o);
    return anchor->cls == LAY_CLASS_ANCHOR ? anchor : nullptr;
}

// The library's point move knows polygons by their class: an anchor is shown to it as the
// polygon it is for the length of the call.
template <typename Call> vg_status as_polygon(vg_object *anchor, Call call)
{
    // With no anchor the call still runs, so the library decides what happens to other objects.
    if (!anchor)
        return call();
    anchor->cls = VG_CLASS_POLYGON;
    const vg_status s = call();
    anchor->cls = LAY_CLASS_ANCHOR;
    return s;
}

}  // namespace

vg_status lh_anchor_set(vg_context *ctx, vg_object *anchor, void *record, uint8_t level)
{
    // An anchor keeps the line attributes its creation gave it.
    if (level == VG_CLASS_HEADER)
        return 0;
    if (level != LAY_ANCHOR_LEVEL)
        return vgopst(ctx, anchor, record, level);
    auto *r = static_cast<lay_anchor_record *>(record);
    // The points are set before the ends are tied, because join_end measures edge and percentage
    // from the anchor's current first and last point. Flag 1 ties the head and flag 2 the tail.
    vg_status s = vgopst(ctx, anchor, &r->polygon, VG_CLASS_POLYGON);
    lay_editor *e = lay_editor_of(ctx);
    if (vg_is_fatal(s) || !e)
        return s;
    if (r->anchor_flags & 1)
        join_end(e, anchor, r->head, true);
    if (r->anchor_flags & 2)
        join_end(e, anchor, r->tail, false);
    return 0;
}

// An end that is null gets no entry, so an anchor being drawn shows only its tail until the
// pointer reaches a head.
vg_status lh_anchor_status_entries(vg_context *ctx, vgu_measurement_table *status, const lay_anchor_ends_record *ends)
{
    if (!status || !ends)
        return 0;
    vg_status s = 0;
    if (ends->tail)
        s = vguccs(&ctx->util, status, "ymlass", ends->tail_percent, 100, 0);
    if (!vg_is_fatal(s) && ends->head)
        s = vguccs(&ctx->util, status, "ymlase", ends->head_percent, 100, 0);
    return s;
}

vg_status lh_anchor_edit_begin(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode,
                               vg_object *pressed, void *scratch, vgu_measurement_table *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    vg_object *anchor = first_selected_anchor(ctx, layer);
    const vg_status s = as_polygon(anchor, [&] { return vgmpit(ctx, layer, te, mode, pressed, scratch, readout); });
    // A start that succeeded but left no active tool is reported as no tracking, while a fatal
    // status is passed on unchanged.
    if (vg_is_fatal(s) || !ctx->active_tool)
        return ctx->active_tool ? s : (vg_is_fatal(s) ? s : vg_status(LAY_NO_TRACKING));
    if (!e || !anchor)
        return s;
    // In edit_ends entry 0 is the head and entry 1 the tail, the reverse of anchor_ends.
    lh_anchor_ends(e, anchor, &e->edit_ends[0], &e->edit_ends[1]);
    auto *poly = reinterpret_cast<vg_polygon_object *>(anchor);
    lay_anchor_ends_record ends{e->edit_ends[0], e->edit_ends[1], 0, 0};
    uint8_t edge = 0;
    if (ends.head && poly->count)
        lh_anchor_edge_percent(ctx, ends.head, &poly->points[0], &edge, &ends.head_percent);
    if (ends.tail && poly->count)
        lh_anchor_edge_percent(ctx, ends.tail, &poly->points[poly->count - 1], &edge, &ends.tail_percent);
    lh_anchor_status_entries(ctx, readout, &ends);
    return s;
}

vg_status lh_anchor_edit_change(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                vgu_measurement_table *readout)
{
    lay_editor *e = lay_editor_of(ctx);
    auto *state = static_cast<vg_vertex_state *>(ctx->active_tool);
    if (!state || !e)
        return LAY_NO_TRACKING;
    lay_anchor_ends_record ends{e->edit_ends[0], e->edit_ends[1], 0, 0};
    // A point with one neighbour is an end of the polyline; moving an inner point leaves both
    // joins alone.
    if (state->neighbours == 1) {
        // An end point snaps onto the edge of the object under the pointer and will be tied to it.
        const int k = state->dragged_index == 0 ? 0 : 1;
        vg_point on{};
        vg_object *o = edge_hit(ctx, layer, te, &on);
        if (o) {
            te->drawing = on;
            te->converted = 1;
            uint8_t edge = 0;
            lh_anchor_edge_percent(ctx, o, &on, &edge, k == 0 ? &ends.head_percent : &ends.tail_percent);
        }
        // Off every outline this becomes null, and lh_anchor_validate then turns down the finish
        // without a message, so an end cannot be left hanging free.
        e->edit_ends[k] = o;
        (k == 0 ? ends.head : ends.tail) = o;
    }
    const vg_status s = vgmpcg(ctx, layer, te, scratch, readout);
    lh_anchor_status_entries(ctx, readout, &ends);
    return s;
}

vg_status lh_anchor_edit_finish(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch,
                                vgu_measurement_table *readout, uint8_t *command, void **argument)
{
    *command = 0;
    *argument = nullptr;
    lay_editor *e = lay_editor_of(ctx);
    auto *state = static_cast<vg_vertex_state *>(ctx->active_tool);
    if (!state || !e)
        return LAY_NO_TRACKING;
    vg_object *anchor = first_selected_anchor(ctx, layer);
    uint8_t flags = 0;
    // Only a moved end can alter the pair, so inner points skip the check. Passing the anchor
    // itself keeps its own tail from counting as taken.
    if (state->neighbours == 1 && anchor) {
        if (!lh_anchor_validate(e->rc, anchor, e->edit_ends[0], e->edit_ends[1])) {
            // vgmpfn is not reached after a refusal, so the tool's state has to be freed and
            // cleared here.
            vg_free(ctx, ctx->active_tool);
            ctx->active_tool = nullptr;
            e->edit_ends[0] = e->edit_ends[1] = nullptr;
            return 0;
        }
        flags = state->dragged_index == 0 ? 1 : 2;
    }
    const vg_status s =
        as_polygon(anchor, [&] { return vgmpfn(ctx, layer, te, scratch, readout, command, argument); });
    // The command that sets the new points ties the moved end to its object.
    if (!vg_is_fatal(s) && *command && flags) {
        e->pending_rejoin[0] = anchor;
        e->pending_rejoin[1] = e->edit_ends[0];
        e->pending_rejoin[2] = e->edit_ends[1];
        e->pending_rejoin_flags = flags;
    }
    e->edit_ends[0] = e->edit_ends[1] = nullptr;
    return s;
}

void lay_anchor_rejoin_command(lay_editor *e, const void *command, int how)
{
    // With how 0 the pending ends are applied and the joins before and after are recorded under
    // this command. The old record is dropped first and the pending values are taken out of the
    // editor, so each rejoin is used once.
    if (how == 0) {
        e->rejoin_command = nullptr;
        e->rejoin_anchor = nullptr;
        vg_object *anchor = e->pending_rejoin[0], *head = e->pending_rejoin[1], *tail = e->pending_rejoin[2];
        const uint8_t flags = e->pending_rejoin_flags;
        e->pending_rejoin[0] = e->pending_rejoin[1] = e->pending_rejoin[2] = nullptr;
        e->pending_rejoin_flags = 0;
        defhandle *d = anchor ? lay_definition_of(e, anchor) : nullptr;
        if (!d || !command)
            return;
        // For example, moving the tail to the top edge of object 12 turns {7, 9, 2, 1, 50, 25}
        // into {7, 12, 2, 3, 50, 75}; both sets are kept.
        read_joins(e->rc, d, e->rejoin_before);
        if (flags & 1)
            join_end(e, anchor, head, true);
        if (flags & 2)
            join_end(e, anchor, tail, false);
        e->rejoin_command = command;
        e->rejoin_anchor = anchor;
        read_joins(e->rc, d, e->rejoin_after);
        return;
    }
    // Only the command recorded last can swap its joins; for another command nothing happens. A
    // how of 1 writes the joins from before, any other non-zero value those from after.
    if (!command || command != e->rejoin_command || !e->rejoin_anchor)
        return;
    write_joins(e, lay_definition_of(e, e->rejoin_anchor), how == 1 ? e->rejoin_before : e->rejoin_after);
}
