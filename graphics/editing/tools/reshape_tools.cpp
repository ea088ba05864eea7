// Reshape by handles: the callbacks of the reshape modes, one per class, each ending in one
// set-attributes command (row 13) whose argument pairs an attribute record of the class with
// the class id.
//
//   vgmsdf, vgmhdf        release of a reshape's argument (vgmhdf by the pending command's row)
//   vgmnit, vgmnfn        lines: the end under the pointer moves, the other stays; the line
//                         loses its rotation and keeps the end points as shown
//   vgmpit .. vgmpfn      polygons: the vertex under the pointer moves, with its one or two
//                         neighbours' edges as feedback
//   vgmrit, vgmoit, vgmrfn, vgmofn, vgmsfn  rectangles, ovals and whole ellipses: a corner
//                         moves against the opposite one in the object's own (rotated) frame;
//                         the new box is the unrotated box about the moved corners' centre
//   vgmmcn, vgmmfn        images: a handle crops the shown part, which never leaves the image
//   vgmait .. vgmafn      arcs: an end of the arc moves about the ellipse (arc_reshape.cpp)
//
// The gestures use the drag tools' change, feedback and constrain callbacks: lines the line
// tool's, boxes the rectangle tool's, images the scaling tool's.
#include <algorithm>
#include <cmath>

#include "kolvane.h"
#include "tools_internal.h"

using namespace vgt;

namespace {

// The gestures hold copies of coordinates and no object pointer, so callbacks that need the object
// ask for the selection again here. The result is null when nothing was found, and callers check
// it and its class before casting to the class's own layout. From there an init fills the gesture
// state, the change and feedback callbacks work on that state, and the finish builds the argument
// for command 13.
vg_object *first_selected(vg_context *ctx, vg_object *layer, vg_status *status) {
    void *o = nullptr;
    vgehfk(status, vgutfs(&ctx->util, layer, &o, 0));
    return static_cast<vg_object *>(o);
}

// Reads the object as a vg_shape, so it may only be called once the class is known to be one that
// begins with that part.
int16_t rotation_of(const vg_object *o) { return reinterpret_cast<const vg_shape *>(o)->angle; }

// The argument pair and its record, the base part marking the object's bounds out of date.
template <typename R> vg_status new_argument(vg_context *ctx, uint8_t cls, bool stale, vg_attribute_argument **out,
                                             R **record) {
    *out = nullptr;
    *record = nullptr;
    // The caller gets both blocks or neither, so testing the argument alone is enough. A record
    // type R has to begin with the base record, because the stale marks are written through a
    // cast. Once returned, the pair is released by vgmsdf, also on a caller's own error path.
    vg_attribute_argument *a = nullptr;
    vg_status status = allocate(ctx, &a);
    if (!a)
        return status;
    R *r = nullptr;
    vgehfk(&status, allocate(ctx, &r));
    if (!r) {
        vg_free(ctx, a);
        return status;
    }
    auto *base = reinterpret_cast<vgob_record *>(r);
    if (stale) {
        base->mask = 0x1800;
        base->flag[3] = base->flag[4] = 1;
    }
    a->record = r;
    a->cls = cls;
    *out = a;
    *record = r;
    return status;
}

vg_status point_readout(vg_context *ctx, vg_readout *r, const vg_point &p) {
    if (!r)
        return 0;
    clear(r);
    vg_status status = 0;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmxps", p.x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmyps", p.y, 1, 1));
    return status;
}

int32_t distance(const vg_point &a, const vg_point &b) {
    // The differences are taken in double so that far apart coordinates cannot overflow, and the
    // result is cut to a whole number: (0,0) to (3,4) gives 5, (0,0) to (1,1) gives 1.
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return int32_t(std::sqrt(dx * dx + dy * dy));
}

vg_status box_readout(vg_context *ctx, vg_readout *r, const vg_rectangle_state *s, const vg_point &p) {
    vg_status status = point_readout(ctx, r, p);
    if (!r)
        return status;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmwid", distance(s->corners[0], s->corners[1]), 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmhgt", distance(s->corners[1], s->corners[2]), 1, 1));
    return status;
}

vg_status line_readout(vg_context *ctx, vg_readout *r, const vg_line_state *s) {
    vg_status status = point_readout(ctx, r, s->end);
    if (!r)
        return status;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmlen", distance(s->start, s->end), 1, 2));
    int16_t angle = 0;
    vgehfk(&status, vgucga(&s->start, &s->end, &angle));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmrot", angle, 64, 2));
    return status;
}

bool near(const vg_point &a, const vg_point &b, const vg_tolerance &t) {
    // Widened to 64 bits so that the subtraction cannot overflow. The limit is included: with a
    // tolerance of 4, a point 4 away still hits and one 5 away does not.
    return std::llabs(int64_t(a.x) - b.x) <= t.x && std::llabs(int64_t(a.y) - b.y) <= t.y;
}

} // namespace

extern "C" vg_status vgmsdf(vg_context *ctx, void *argument) {
    if (!argument)
        return 0;
    auto *a = static_cast<vg_attribute_argument *>(argument);
    vg_status status = 0;
    if (a->record) {
        // The class's own cf gets the record before the block is freed, because it may hold
        // further memory such as the points array attached by vgmpfn. The pair goes last, since
        // both cls and record are read from it.
        if (a->cls < ctx->class_count && ctx->util.classes && ctx->util.classes[a->cls].cf)
            status = ctx->util.classes[a->cls].cf(ctx, a->record);
        vg_free(ctx, a->record);
    }
    vg_free(ctx, a);
    return status;
}

extern "C" vg_status vgmhdf(vg_context *ctx, void *argument) {
    if (!argument || !ctx->pending_command)
        return 0;
    // The argument carries no mark of its own kind: for row 13 it is a pair of record and class,
    // for row 19 the create record itself. Only the pending command tells them apart, so it must
    // still be set when this runs. For other rows the argument is left alone.
    if (ctx->pending_command->row == 13)
        return vgmsdf(ctx, argument);
    if (ctx->pending_command->row == 19)
        return vgmcdf(ctx, argument);
    return 0;
}

// ---- Lines ---------------------------------------------------------------------------------------
extern "C" vg_status vgmnit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    vg_status status = 0;
    vg_object *o = first_selected(ctx, layer, &status);
    if (vg_is_fatal(status))
        return status;
    if (!o || o->cls != VG_CLASS_LINE) {
        vgehfk(&status, VG_NOTHING_SELECTED_TO_RESHAPE);
        return status;
    }
    vg_point p{};
    vgehfk(&status, vg_tool_point(te, &p, 0));
    if (vg_is_fatal(status))
        return status;
    vg_line_state *s = nullptr;
    vgehfk(&status, allocate(ctx, &s));
    if (!s)
        return status;
    ctx->active_tool = s;
    s->mode = mode;
    s->state = 1;
    const auto *l = reinterpret_cast<const vg_line_object *>(o);
    const bool rotated = rotation_of(o) != 0;
    // A rotated line is seen at r1 and r2, so the pointer has to be compared with those and not
    // with the unrotated p1 and p2.
    const vg_point start = rotated ? l->r1 : l->p1, end = rotated ? l->r2 : l->p2;
    // The line state's start is the fixed end, its end the moving one.
    if (near(p, start, te->tolerance)) {
        s->start = end;
        s->end = start;
    } else {
        // A press that is not near the start moves the end, with no distance test of its own. For
        // a line from (0,0) to (100,50), a press at the origin fixes (100,50), and a press
        // elsewhere fixes (0,0).
        s->start = start;
        s->end = end;
    }
    vgehfk(&status, line_readout(ctx, readout, s));
    if (vg_is_fatal(status))
        end_gesture(ctx);
    return status;
}

extern "C" vg_status vgmnfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *, vg_readout *,
                            uint8_t *command, void **argument) {
    vg_line_state *s = gesture<vg_line_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    vg_object *o = vg_is_fatal(status) ? nullptr : first_selected(ctx, layer, &status);
    vg_attribute_argument *a = nullptr;
    vgol_record *r = nullptr;
    if (!vg_is_fatal(status))
        vgehfk(&status, new_argument(ctx, VG_CLASS_LINE, true, &a, &r));
    if (!a)
        return end_gesture(ctx), status;
    // The end points written below are the shown ones, with any rotation already in them. The
    // angle has to be reset in the same command, or the line would be turned a second time.
    r->header.mask = 2;
    r->header.angle = 0;
    if (o && o->cls == VG_CLASS_LINE) {
        const auto *l = reinterpret_cast<const vg_line_object *>(o);
        const vg_point start = rotation_of(o) ? l->r1 : l->p1;
        r->mask = 3;
        // Finds out which end stayed fixed, so that the line keeps its direction. If the fixed end
        // is the object's shown start, the pointer becomes p2, otherwise p1. The start is chosen
        // by the same rotation test as in vgmnit, without which the comparison would fail for
        // rotated lines.
        if (start.x == s->start.x && start.y == s->start.y) {
            r->p1 = s->start;
            r->p2 = p;
        } else {
            r->p2 = s->start;
            r->p1 = p;
        }
    }
    *command = 13;
    *argument = a;
    end_gesture(ctx);
    return status;
}

// ---- Polygons ------------------------------------------------------------------------------------
namespace {

// The press and the finish both go through here, so the dragged index refers to the same array and
// the vertices that stay put are stored where the user saw them.
const vg_point *shown_vertices(const vg_polygon_object *p) {
    return p->shape.angle && p->rotated ? p->rotated : p->points;
}

} // namespace

extern "C" vg_status vgmpit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    vg_status status = 0;
    vg_point p{};
    vgehfk(&status, vg_tool_point(te, &p, 0));
    vg_object *o = vg_is_fatal(status) ? nullptr : first_selected(ctx, layer, &status);
    if (vg_is_fatal(status))
        return status;
    if (!o || o->cls != VG_CLASS_POLYGON) {
        vgehfk(&status, VG_NOTHING_SELECTED_TO_RESHAPE);
        return status;
    }
    const auto *poly = reinterpret_cast<const vg_polygon_object *>(o);
    const vg_point *v = shown_vertices(poly);
    const int32_t n = int32_t(poly->count);
    int32_t d = -1;
    // The search stops at the first hit, so where vertices lie on top of each other the one with
    // the lowest index is dragged.
    for (int32_t i = 0; i < n && d < 0; ++i)
        if (near(p, v[i], te->tolerance))
            d = i;
    if (d < 0) {
        vgehfk(&status, VG_NO_HANDLE);
        return status;
    }
    vg_vertex_state *s = nullptr;
    vgehfk(&status, allocate(ctx, &s));
    if (!s)
        return status;
    ctx->active_tool = s;
    s->mode = mode;
    s->state = 1;
    s->dragged_index = d;
    s->dragged = v[d];
    // Fills the first slot, then the second, going by neighbours, which has to start at zero in a
    // new state.
    auto neighbour = [&](int32_t i) {
        if (s->neighbours == 0) {
            s->first_index = i;
            s->first_neighbour = v[i];
        } else {
            s->second_index = i;
            s->second_neighbour = v[i];
        }
        ++s->neighbours;
    };
    // In a closed polygon of 4, vertex 0 has neighbours 3 and 1, and vertex 3 has 2 and 0. In an
    // open one vertex 0 has only 1, and vertex 3 only 2. Two vertices share a single edge even
    // when closed, so they are handled first; otherwise that edge would be listed twice and the
    // inverting pen would cancel it. A single vertex gets no feedback lines.
    if (n == 2) {
        neighbour(1 - d);
    } else if (n >= 3 && poly->closed) {
        neighbour(d == 0 ? n - 1 : d - 1);
        neighbour((d + 1) % n);
    } else if (n >= 3 && d > 0 && d < n - 1) {
        neighbour(d - 1);
        neighbour(d + 1);
    } else if (n >= 3) {
        neighbour(d == 0 ? 1 : d - 1);
    }
    vgehfk(&status, point_readout(ctx, readout, s->dragged));
    if (vg_is_fatal(status))
        end_gesture(ctx);
    return status;
}

extern "C" vg_status vgmpcg(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout) {
    vg_vertex_state *s = gesture<vg_vertex_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    // The point goes straight into the state, where vgmpto and vgmpfn read it. The old feedback
    // must already be hidden by then, since it can only be erased from the old position.
    vg_status status = vg_tool_point(te, &s->dragged, 0);
    if (vg_is_fatal(status))
        return end_gesture(ctx), status;
    vgehfk(&status, point_readout(ctx, readout, s->dragged));
    return status;
}

extern "C" vg_status vgmpcn(vg_context *ctx, vg_object *, vg_tool_event *te) {
    const vg_status status = snap(te);
    if (vg_is_fatal(status))
        end_gesture(ctx);
    return status;
}

namespace {

// The inverting pen of the reshape feedback: colours and pattern as they are.
vg_status inverting(vg_context *ctx) {
    ui_gc_attrs a{};
    a.mask = 0x380;
    a.mode = 64;
    a.line_width = 0;
    a.line_style = 1;
    vg_status status = 0;
    if (uigrs(ctx->util.toolkit, &a) != 0)
        vgetk(ctx->util.toolkit, &status);
    return status;
}

} // namespace

extern "C" vg_status vgmpto(vg_context *ctx, vg_tool_event *te) {
    vg_vertex_state *s = gesture<vg_vertex_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    // This one function serves as show, hide and redraw: with the inverting pen a second pass over
    // the same edges removes them. Any non-zero status from the pen stops the drawing, not just a
    // fatal one.
    vg_status status = inverting(ctx);
    if (status)
        return status;
    if (s->neighbours >= 1)
        vgehfk(&status, vguiln(&ctx->util, s->first_neighbour.x, s->first_neighbour.y, s->dragged.x, s->dragged.y,
                               te->transform));
    if (s->neighbours == 2)
        vgehfk(&status, vguiln(&ctx->util, s->second_neighbour.x, s->second_neighbour.y, s->dragged.x, s->dragged.y,
                               te->transform));
    return status;
}

extern "C" vg_status vgmpfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    vg_vertex_state *s = gesture<vg_vertex_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    vgehfk(&status, point_readout(ctx, readout, p));
    vg_object *o = vg_is_fatal(status) ? nullptr : first_selected(ctx, layer, &status);
    if (!o || o->cls != VG_CLASS_POLYGON || vg_is_fatal(status)) {
        end_gesture(ctx);
        return status ? status : vg_status(VG_NOTHING_SELECTED_TO_RESHAPE);
    }
    const auto *poly = reinterpret_cast<const vg_polygon_object *>(o);
    vg_attribute_argument *a = nullptr;
    vgop_record *r = nullptr;
    vgehfk(&status, new_argument(ctx, VG_CLASS_POLYGON, true, &a, &r));
    if (!a)
        return end_gesture(ctx), status;
    void *block = nullptr;
    // Asks for at least one point, so that an empty polygon does not turn into a request for zero
    // bytes.
    const vg_status t = vg_alloc(ctx, &block, std::max<size_t>(1, poly->count) * sizeof(vg_point));
    vgehfk(&status, t);
    if (vg_is_fatal(t) || !block) {
        // The points are not attached yet, so vgmsdf has only the record and the pair to release.
        vgmsdf(ctx, a);
        return end_gesture(ctx), status;
    }
    auto *points = static_cast<vg_point *>(block);
    const vg_point *v = shown_vertices(poly);
    // The whole list is sent, not just the moved vertex. The dragged one comes from the state as
    // the last change left it, while the finishing event's own point only went to the read-out.
    // The others are copied as shown, which is why the angle is set to 0 below.
    for (uint32_t i = 0; i < poly->count; ++i)
        points[i] = int32_t(i) == s->dragged_index ? s->dragged : v[i];
    r->header.mask = 2;
    r->header.angle = 0;
    r->mask = 1;
    r->points = points;
    r->count = poly->count;
    *command = 13;
    *argument = a;
    end_gesture(ctx);
    return status;
}

// ---- Rectangles, ovals and whole ellipses ---------------------------------------------------------
namespace {

// The corners of an unrotated box in the order of the rectangle tool's tracking.
void box_corners(const vg_rect &b, vg_point c[4]) {
    // A box at (10,20) of 100 by 50 gives (10,20), (10,70), (110,70), (110,20). Corners two places
    // apart are opposite, which box_init relies on to find the anchor.
    c[0] = {b.x, b.y};
    c[1] = {b.x, b.y + b.height};
    c[2] = {b.x + b.width, b.y + b.height};
    c[3] = {b.x + b.width, b.y};
}

// Starts a corner drag: the fixed corner (the rectangle state's anchor) opposite the corner
// under the pointer.
vg_status box_init(vg_context *ctx, vg_tool_event *te, uint8_t mode, const vg_rect &box, const vg_point *rotated,
                   int16_t rotation, vg_readout *readout) {
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    if (vg_is_fatal(status))
        return status;
    vg_point c[4];
    int handle = -1;
    // A rotated box is tested against its turned corners, and if several are within the tolerance
    // the last one wins. The rotated array is read only here, so for an angle of 0 its contents do
    // not matter.
    if (rotation) {
        for (int i = 0; i < 4; ++i) {
            c[i] = rotated[i];
            if (near(p, c[i], te->tolerance))
                handle = i;
        }
    } else {
        box_corners(box, c);
        // Corners only: the side handles do not reshape a box.
        switch (vgucch(&box, &p, &te->tolerance)) {
        case 1: handle = 3; break; // top right
        case 2: handle = 0; break; // top left
        case 3: handle = 2; break; // bottom right
        case 4: handle = 1; break; // bottom left
        default: break;
        }
    }
    if (handle < 0) {
        vgehfk(&status, VG_NO_HANDLE);
        return status;
    }
    vg_rectangle_state *s = nullptr;
    vgehfk(&status, allocate(ctx, &s));
    if (!s)
        return status;
    ctx->active_tool = s;
    s->mode = mode;
    s->state = 1;
    std::copy(c, c + 4, s->corners);
    // With the top right corner, index 3, under the pointer, the anchor is (3 + 2) % 4 = 1, the
    // bottom left one.
    s->anchor = c[(handle + 2) % 4];
    s->rotation = rotation;
    vgehfk(&status, box_readout(ctx, readout, s, p));
    if (vg_is_fatal(status))
        end_gesture(ctx);
    return status;
}

// The rotated corners of a box about its centre (half sizes truncated).
vg_status turned_corners(const vg_rect &b, int16_t rotation, vg_point out[4]) {
    vg_point c[4];
    box_corners(b, c);
    const vg_point centre{b.x + b.width / 2, b.y + b.height / 2};
    vg_status status = 0;
    for (int i = 0; i < 4; ++i)
        vgehfk(&status, vgucrp(&centre, rotation, &c[i], &out[i]));
    return status;
}

// The new box of a corner drag: unrotated about the centre of the moved corners.
vg_status box_result(const vg_rectangle_state *s, vg_rect *out) {
    vg_rect bounds{};
    // The corners are turned back about the centre of their bounds, because the command leaves the
    // angle alone and the new box has to give the dragged shape when turned about its own centre.
    // The size is twice the distance from the smallest corner to that centre, so it comes out
    // even: bounds of {10, 20, 101, 50} with no rotation have their centre at (60,45) and give
    // {10, 20, 100, 50}.
    vgucpb(s->corners, 4, 1, 0, &bounds);
    const vg_point centre{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
    vg_point c[4];
    vg_status status = 0;
    for (int i = 0; i < 4; ++i)
        vgehfk(&status, s->rotation ? vgucrp(&centre, -s->rotation, &s->corners[i], &c[i]) : (c[i] = s->corners[i], 0));
    int32_t x = c[0].x, y = c[0].y;
    for (const vg_point &q : c) {
        x = std::min(x, q.x);
        y = std::min(y, q.y);
    }
    *out = vg_rect{x, y, (centre.x - x) * 2, (centre.y - y) * 2};
    return status;
}

template <typename R> vg_status box_finish(vg_context *ctx, vg_tool_event *te, vg_readout *readout, uint8_t cls,
                                           uint8_t *command, void **argument, void (*fill)(R *, const vg_rect &)) {
    vg_rectangle_state *s = gesture<vg_rectangle_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    vgehfk(&status, box_readout(ctx, readout, s, p));
    vg_rect box{};
    // The box comes from the corners the last change left in the state, and the event's point is
    // used for the read-out alone. The selection is not looked up again here.
    vgehfk(&status, box_result(s, &box));
    vg_attribute_argument *a = nullptr;
    R *r = nullptr;
    if (!vg_is_fatal(status))
        vgehfk(&status, new_argument(ctx, cls, true, &a, &r));
    if (!a)
        return end_gesture(ctx), status;
    fill(r, box);
    *command = 13;
    *argument = a;
    end_gesture(ctx);
    return status;
}

void fill_rectangle(vgor_record *r, const vg_rect &b) {
    r->mask = 1;
    r->box = b;
}
void fill_oval(vgoo_record *r, const vg_rect &b) {
    r->mask = 1;
    r->box = b;
}
void fill_ellipse(vgoa_record *r, const vg_rect &b) {
    r->mask = 1;
    // A whole ellipse is sent as an arc record, so its box goes into rect. As with the other two,
    // mask is 1.
    r->rect = b;
    r->start = r->end = 0;
}

} // namespace

extern "C" vg_status vgmrit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    vg_status status = 0;
    vg_object *o = first_selected(ctx, layer, &status);
    if (vg_is_fatal(status))
        return status;
    if (!o || o->cls != VG_CLASS_RECTANGLE) {
        vgehfk(&status, VG_NOTHING_SELECTED_TO_RESHAPE);
        return status;
    }
    const auto *r = reinterpret_cast<const vg_rectangle_object *>(o);
    // A rectangle object carries its own turned corners, so they are passed on as they are; vgmoit
    // has to compute them for an oval.
    vgehfk(&status, box_init(ctx, te, mode, r->box, r->corners, rotation_of(o), readout));
    return status;
}

extern "C" vg_status vgmoit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    vg_status status = 0;
    vg_object *o = first_selected(ctx, layer, &status);
    if (vg_is_fatal(status))
        return status;
    if (!o || o->cls != VG_CLASS_OVAL) {
        vgehfk(&status, VG_NOTHING_SELECTED_TO_RESHAPE);
        return status;
    }
    const auto *v = reinterpret_cast<const vg_oval_object *>(o);
    vg_point c[4];
    vgehfk(&status, turned_corners(v->box, rotation_of(o), c));
    vgehfk(&status, box_init(ctx, te, mode, v->box, c, rotation_of(o), readout));
    return status;
}

extern "C" vg_status vgmrfn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    return box_finish<vgor_record>(ctx, te, readout, VG_CLASS_RECTANGLE, command, argument, fill_rectangle);
}

extern "C" vg_status vgmofn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    return box_finish<vgoo_record>(ctx, te, readout, VG_CLASS_OVAL, command, argument, fill_oval);
}

extern "C" vg_status vgmsfn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    return box_finish<vgoa_record>(ctx, te, readout, VG_CLASS_ARC, command, argument, fill_ellipse);
}

// ---- Images --------------------------------------------------------------------------------------
namespace {

// The image's full size on the view's pixel grid, back in drawing units.
vg_point full_size(const vg_image_object *i, const vg_view_transform *t) {
    const int16_t n = int16_t(t->scale_exponent);
    int32_t px = 0, py = 0, w = 0, h = 0;
    // Each side is scaled to pixels and back, the second call with the fraction swapped and the
    // exponent negated. What remains is the rounding of the pixel step, so the cropping limits
    // agree with the size on screen rather than with the exact one.
    vgunsc(i->width, t->x_numerator, t->x_denominator, n, &px);
    vgunsc(i->height, t->y_numerator, t->y_denominator, n, &py);
    vgunsc(px, t->x_denominator, t->x_numerator, int16_t(-n), &w);
    vgunsc(py, t->y_denominator, t->y_numerator, int16_t(-n), &h);
    return vg_point{w, h};
}

} // namespace

extern "C" vg_status vgmmcn(vg_context *ctx, vg_object *layer, vg_tool_event *te) {
    vg_scale_state *s = gesture<vg_scale_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    vg_status status = vgtscn(ctx, layer, te);
    // The scaling tool's constrain may have ended the gesture, after which s must not be read. Its
    // result in te->drawing is what gets narrowed below, so it has to run first.
    if (vg_is_fatal(status) || !ctx->active_tool)
        return status;
    vg_object *o = first_selected(ctx, layer, &status);
    if (!o || o->cls != VG_CLASS_IMAGE)
        return status;
    const auto *i = reinterpret_cast<const vg_image_object *>(o);
    const vg_point full = full_size(i, te->transform);
    vg_point &p = te->drawing;
    // With an origin of 100 and a full width of 300, x is held between 100 and 400.
    p.x = std::clamp(p.x, i->origin.x, i->origin.x + full.x);
    p.y = std::clamp(p.y, i->origin.y, i->origin.y + full.y);
    const vg_rect &b = s->box;
    const int32_t tx = te->tolerance.x, ty = te->tolerance.y;
    // The code tells which corner of the box is the fixed one, and the pointer is kept at least a
    // tolerance away from it, so the part cannot shrink to nothing or flip over. For a box {100,
    // 100, 80, 60}, a tolerance of 4 and the top right corner fixed, x is at most 176 and y at
    // least 104. Other codes get only the image limits.
    switch (vgucch(&b, &s->fixed, &te->tolerance)) {
    case 1: p.x = std::min(p.x, b.x + b.width - tx); p.y = std::max(p.y, b.y + ty); break;
    case 2: p.x = std::max(p.x, b.x + tx); p.y = std::max(p.y, b.y + ty); break;
    case 3: p.x = std::min(p.x, b.x + b.width - tx); p.y = std::min(p.y, b.y + b.height - ty); break;
    case 4: p.x = std::max(p.x, b.x + tx); p.y = std::min(p.y, b.y + b.height - ty); break;
    default: break;
    }
    // Makes the calls that follow take the narrowed point; without it vg_tool_point would convert
    // the view position afresh and lose the limits.
    te->converted = 1;
    return status;
}

extern "C" vg_status vgmmfn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *, vg_readout *,
                            uint8_t *command, void **argument) {
    vg_scale_state *s = gesture<vg_scale_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vg_status status = 0;
    vg_object *o = first_selected(ctx, layer, &status);
    if (!o || o->cls != VG_CLASS_IMAGE || vg_is_fatal(status)) {
        end_gesture(ctx);
        return status ? status : vg_status(VG_NOTHING_SELECTED_TO_RESHAPE);
    }
    const auto *i = reinterpret_cast<const vg_image_object *>(o);
    const vg_point full = full_size(i, te->transform);
    vg_rect part = i->window;
    const int32_t nw = s->scaled_box.width, nh = s->scaled_box.height;
    // The window takes the dragged box's size, and its origin moves only if the fixed point is on
    // the right or the bottom. With a window {20, 10, 200, 100}, the bottom right fixed and a new
    // size of 150 by 80, the origin becomes (70,30), so the right edge stays at 220 and the bottom
    // at 110. With the top left fixed the origin stays.
    switch (vgucch(&s->box, &s->fixed, &te->tolerance)) {
    case 1: case 8: part.x += part.width - nw; break;
    case 3: part.x += part.width - nw; part.y += part.height - nh; break;
    case 4: case 6: part.y += part.height - nh; break;
    default: break;
    }
    part.x = std::max(part.x, 0);
    part.y = std::max(part.y, 0);
    part.width = std::min(nw, full.x);
    part.height = std::min(nh, full.y);
    vg_attribute_argument *a = nullptr;
    vgoi_record *r = nullptr;
    // Passes false for stale, so the base part of the record is left unmarked, unlike in the line,
    // polygon and box finishes.
    vgehfk(&status, new_argument(ctx, VG_CLASS_IMAGE, false, &a, &r));
    if (!a)
        return end_gesture(ctx), status;
    r->mask = 2;
    r->window = part;
    *command = 13;
    *argument = a;
    end_gesture(ctx);
    return status;
}
