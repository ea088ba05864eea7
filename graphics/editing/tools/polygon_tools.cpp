// The tools that build a polygon object from a list of vertices.
//
//   vgtpit, vgtpcg, vgtpcn, vgtpdr, vgtpuw, vgtprw, vgtpfn, vgtnfn  the polygon and polyline
//       tools under the click-by-click handler: one vertex per click, a rubber segment from the
//       last vertex to the pointer, the double click finishing
//   vgtpsl  the read-out; vgtpsa  the create record from the vertex list; vgtpcl  the clean-up
//   vgtqit, vgtqcg, vgtqcn, vgtqdr, vgtqrw, vgtqfn  the freehand line: a vertex per motion
//
// The vertex list belongs to the gesture until the finish copies it into the create record's
// point array (runs of one point stored once) and frees it; every fatal status frees the list
// and the gesture, so the next press starts afresh. At most 32767 vertices: the next is refused
// with a warning and the gesture goes on.
#include "tools_internal.h"

using namespace vgt;

namespace {

// Both tools hang the vertices made here on the gesture's first pointer and chain them through
// next. The init links one vertex, the changes fill in positions and extend the chain, the
// feedback callbacks only walk it, and the finish turns it into a polygon record for command 19.
// The constrain callbacks leave their result in te->drawing, where the change picks it up through
// vg_tool_point.
vg_status new_vertex(vg_context *ctx, vg_vertex **out) { return allocate(ctx, out); }

// A fatal status ends the gesture here, so a caller has to return the result at once and not touch
// its state pointer again. Warnings pass through with the gesture still running.
vg_status polygon_fail(vg_context *ctx, vg_status status) {
    if (vg_is_fatal(status))
        vgtpcl(ctx, gesture<vg_polygon_state>(ctx));
    return status;
}

vg_status segment(vg_context *ctx, const vg_vertex *a, const vg_vertex *b, const vg_tool_event *te) {
    return vguiln(&ctx->util, a->x, a->y, b->x, b->y, te->transform);
}

} // namespace

extern "C" void vgtpcl(vg_context *ctx, vg_polygon_state *s) {
    // A null state is accepted: there is no list to free and only end_gesture runs.
    if (s) {
        free_vertices(ctx, s->first);
        s->first = s->previous = s->current = nullptr;
    }
    end_gesture(ctx);
}

extern "C" vg_status vgtpsl(vg_context *ctx, vg_readout *r, vg_polygon_state *s) {
    if (!r || !s->current)
        return 0;
    clear(r);
    vg_status status = 0;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmxps", s->current->x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmyps", s->current->y, 1, 1));
    // An angle needs an edge, so with one vertex only the position is shown. The y difference is
    // previous minus current while x is current minus previous, and the result is subtracted from
    // 23040: an angle of 5760 is added as 17280.
    if (s->previous) {
        int16_t angle = 0;
        const vg_status t = vgucat(s->previous->y - s->current->y, &angle, s->current->x - s->previous->x);
        vgehfk(&status, t);
        if (!vg_is_fatal(t))
            vgehfk(&status, add(ctx, r, "<hasquel>vgmrot", 23040 - angle, 64, 2));
    }
    return status;
}

extern "C" vg_status vgtpit(vg_context *ctx, vg_object *, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    vg_status status = 0;
    vg_polygon_state *s = gesture<vg_polygon_state>(ctx);
    // With a gesture already running, a press leaves the vertices alone and only refreshes the
    // read-out. Further vertices come from vgtpcg.
    if (!s) {
        status = allocate(ctx, &s);
        if (!s)
            return status;
        ctx->active_tool = s;
        s->mode = mode;
        s->state = 1;
        vg_vertex *v = nullptr;
        vgehfk(&status, new_vertex(ctx, &v));
        // No vertex hangs on the gesture yet and first has not been set here, so this path uses
        // end_gesture rather than vgtpcl, which would walk the list.
        if (!v)
            return end_gesture(ctx), status;
        // The vertex is linked before its position is known, so that a fatal status from
        // vg_tool_point frees it together with the gesture.
        s->first = s->current = v;
        s->previous = nullptr;
        s->count = 1;
        vg_point p{};
        const vg_status t = vg_tool_point(te, &p, 0);
        vgehfk(&status, t);
        if (vg_is_fatal(t))
            return polygon_fail(ctx, status);
        v->x = p.x;
        v->y = p.y;
    }
    vgehfk(&status, vgtpsl(ctx, readout, s));
    return polygon_fail(ctx, status);
}

extern "C" vg_status vgtpcg(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout) {
    vg_polygon_state *s = gesture<vg_polygon_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    if (s->count >= VG_MAX_VERTICES)
        return VG_VERTEX_LIMIT;
    // A next vertex means the last change fixed current at a click and left a spare behind it.
    // Stepping onto the spare makes the clicked vertex previous and the spare the one that follows
    // the pointer. After a click at A the count is still 1; the next motion gives previous A,
    // current the spare, and count 2.
    if (s->current->next) {
        s->previous = s->current;
        s->current = s->current->next;
        ++s->count;
    }
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    if (vg_is_fatal(status))
        return polygon_fail(ctx, status);
    s->current->x = p.x;
    s->current->y = p.y;
    // The spare starts at the pointer's own position and is not counted until a later change steps
    // onto it. If the gesture finishes first, vgtpsa frees it as a repeat of current. While
    // closing, no further vertex is wanted and none is added.
    if (s->point_added && !s->closing) {
        vg_vertex *v = nullptr;
        const vg_status t = new_vertex(ctx, &v);
        vgehfk(&status, t);
        if (!v)
            return polygon_fail(ctx, vg_is_fatal(status) ? status : 0xDFFF0002u);
        v->x = p.x;
        v->y = p.y;
        s->current->next = v;
    }
    vgehfk(&status, vgtpsl(ctx, readout, s));
    return polygon_fail(ctx, status);
}

extern "C" vg_status vgtpcn(vg_context *ctx, vg_object *, vg_tool_event *te) {
    vg_status status = snap(te);
    if (vg_is_fatal(status))
        return polygon_fail(ctx, status);
    vg_polygon_state *s = gesture<vg_polygon_state>(ctx);
    // The constraint works from the last fixed vertex, so the first one is only snapped. Setting
    // converted makes vg_tool_point hand out this constrained point instead of converting the view
    // position again.
    if (s && s->previous && te->constrained) {
        te->drawing = eight_ways(vg_point{s->previous->x, s->previous->y}, te->drawing);
        te->converted = 1;
    }
    return status;
}

extern "C" vg_status vgtpdr(vg_context *ctx, vg_tool_event *te) {
    vg_polygon_state *s = gesture<vg_polygon_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    // Until a change has stepped past the first vertex there is no segment to show.
    if (s->count <= 1 || !s->previous)
        return 0;
    vg_status status = vg_rubber_band_pen(ctx, 0x39C);
    if (!vg_is_fatal(status))
        vgehfk(&status, segment(ctx, s->previous, s->current, te));
    return polygon_fail(ctx, status);
}

extern "C" vg_status vgtpuw(vg_context *ctx, vg_tool_event *te) {
    vg_polygon_state *s = gesture<vg_polygon_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    // After a click the segment stays: it has become a fixed edge.
    if (s->point_added)
        return 0;
    // The pen inverts, so drawing the same segment a second time removes it. This works only while
    // previous, current and the transform are as they were when it was shown, so hiding has to
    // come before the next change.
    return vgtpdr(ctx, te);
}

extern "C" vg_status vgtprw(vg_context *ctx, vg_tool_event *te) {
    vg_polygon_state *s = gesture<vg_polygon_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    if (s->count <= 1 || !s->previous)
        return 0;
    vg_status status = vg_rubber_band_pen(ctx, 0x29C);
    if (!vg_is_fatal(status))
        vgehfk(&status, segment(ctx, s->previous, s->current, te));
    // The edge from previous to current is already drawn, and inverting it twice would erase it,
    // so the loop stops one edge short. With A, B, C, D the count is 4 and the loop draws A-B and
    // B-C, while C-D came from the call above.
    const vg_vertex *v = s->first;
    for (int32_t i = 0; i < s->count - 2 && v && v->next && !vg_is_fatal(status); ++i, v = v->next)
        vgehfk(&status, segment(ctx, v, v->next, te));
    return polygon_fail(ctx, status);
}

extern "C" vg_status vgtpsa(vg_context *ctx, vg_polygon_state *s, vgop_record *r, int32_t tolerance_x,
                            int32_t tolerance_y, int32_t closed) {
    fill_common(ctx, &r->header, VG_CLASS_POLYGON, 0x7FF);
    r->mask = 7;
    // The comparison is strict: a distance equal to the tolerance does not count as being on the
    // first vertex, and a tolerance of 0 never matches.
    const bool on_first = s->first && s->current && std::abs(s->first->x - s->current->x) < tolerance_x &&
                          std::abs(s->first->y - s->current->y) < tolerance_y;
    r->closed = uint32_t(closed || on_first);
    // The vertex following the pointer is never stored, and when it lies on the first vertex the
    // one before it is dropped too. A count of 5 gives room for 4 points normally and for 3 when
    // ending on the first. A count of 1 gives none, and points stays null.
    const int32_t n = on_first && s->count > 2 ? s->count - 2 : s->count - 1;
    vg_point *points = nullptr;
    vg_status status = 0;
    if (n > 0) {
        void *p = nullptr;
        // The array is allocated before any vertex is freed, so on failure the list is still whole
        // and polygon_finish can clean it up with vgtpcl.
        status = vg_alloc(ctx, &p, size_t(n) * sizeof(vg_point));
        if (vg_is_fatal(status) || !p)
            return status ? status : 0xDFFF0002u;
        points = static_cast<vg_point *>(p);
    }
    const vg_vertex *skip_previous = on_first && s->count >= 3 ? s->previous : nullptr;
    int32_t copied = 0;
    vg_vertex *v = s->first;
    while (v) {
        if (v != s->current && v != skip_previous && copied < n)
            points[copied++] = vg_point{v->x, v->y};
        vg_vertex *next = v->next;
        // Vertices equal to v are freed here without being copied, so a run of A, A, B stores A,
        // B. The count in the record is therefore taken from copied, which may be less than n.
        while (next && next->x == v->x && next->y == v->y) {
            vg_vertex *after = next->next;
            vg_free(ctx, next);
            next = after;
        }
        vg_free(ctx, v);
        v = next;
    }
    // The list is gone, and clearing the pointers keeps a later clean-up from freeing it again.
    s->first = s->previous = s->current = nullptr;
    r->points = points;
    r->count = uint32_t(copied);
    return status;
}

namespace {

vg_status polygon_finish(vg_context *ctx, vg_tool_event *te, vg_readout *readout, uint8_t *command, void **argument,
                         int32_t closed) {
    vg_polygon_state *s = gesture<vg_polygon_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    // The read-out needs current, which vgtpsa frees and clears, so it has to be filled first.
    vg_status status = vgtpsl(ctx, readout, s);
    if (vg_is_fatal(status))
        return polygon_fail(ctx, status);
    vgop_record *r = nullptr;
    vgehfk(&status, allocate(ctx, &r));
    if (!r)
        return vgtpcl(ctx, s), status;
    const vg_status t = vgtpsa(ctx, s, r, te->tolerance.x, te->tolerance.y, closed);
    vgehfk(&status, t);
    if (vg_is_fatal(t)) {
        vg_free(ctx, r);
        return vgtpcl(ctx, s), status;
    }
    *command = 19;
    *argument = r;
    // The record now belongs to the command argument, which vgmcdf releases for these tools' rows,
    // so only the gesture itself is ended.
    end_gesture(ctx);
    return status;
}

} // namespace

extern "C" vg_status vgtpfn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    return polygon_finish(ctx, te, readout, command, argument, 1);
}

extern "C" vg_status vgtnfn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    return polygon_finish(ctx, te, readout, command, argument, 0);
}

// ---- Freehand ------------------------------------------------------------------------------------
namespace {

void freehand_end(vg_context *ctx) {
    if (auto *s = gesture<vg_freehand_state>(ctx)) {
        free_vertices(ctx, s->first);
        s->first = s->last = s->previous = nullptr;
    }
    end_gesture(ctx);
}

vg_status freehand_fail(vg_context *ctx, vg_status status) {
    if (vg_is_fatal(status))
        freehand_end(ctx);
    return status;
}

vg_status point_readout(vg_context *ctx, vg_readout *r, const vg_vertex *v) {
    if (!r)
        return 0;
    clear(r);
    vg_status status = 0;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmxps", v->x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmyps", v->y, 1, 1));
    return status;
}

} // namespace

extern "C" vg_status vgtqit(vg_context *ctx, vg_object *, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    // A new state is allocated on every press and stored over active_tool, so this expects no
    // gesture to be running.
    vg_freehand_state *s = nullptr;
    vg_status status = allocate(ctx, &s);
    if (!s)
        return status;
    ctx->active_tool = s;
    s->mode = mode;
    s->state = 1;
    vg_vertex *v = nullptr;
    vgehfk(&status, new_vertex(ctx, &v));
    if (!v)
        return end_gesture(ctx), status;
    s->first = s->last = v;
    s->count = 1;
    vg_point p{};
    const vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t))
        return freehand_fail(ctx, status);
    v->x = p.x;
    v->y = p.y;
    vgehfk(&status, point_readout(ctx, readout, v));
    return freehand_fail(ctx, status);
}

extern "C" vg_status vgtqcg(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout) {
    vg_freehand_state *s = gesture<vg_freehand_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    if (s->count >= VG_MAX_VERTICES)
        return VG_VERTEX_LIMIT;
    // State 1 means a lone starting vertex, for which vgtqdr and vgtqrw draw nothing. The first
    // change moves to 2.
    s->state = 2;
    vg_vertex *v = nullptr;
    vg_status status = new_vertex(ctx, &v);
    if (!v)
        return freehand_fail(ctx, vg_is_fatal(status) ? status : 0xDFFF0002u);
    // Linking comes before the position is read, so freehand_fail also frees this vertex. One is
    // added per change even if the pointer has not moved; vgtqfn drops the repeats.
    s->last->next = v;
    s->previous = s->last;
    s->last = v;
    vg_point p{};
    const vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t))
        return freehand_fail(ctx, status);
    v->x = p.x;
    v->y = p.y;
    ++s->count;
    vgehfk(&status, point_readout(ctx, readout, v));
    return freehand_fail(ctx, status);
}

extern "C" vg_status vgtqcn(vg_context *ctx, vg_object *, vg_tool_event *te) {
    return freehand_fail(ctx, snap(te));
}

extern "C" vg_status vgtqdr(vg_context *ctx, vg_tool_event *te) {
    vg_freehand_state *s = gesture<vg_freehand_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    if (s->state == 1 || !s->previous)
        return 0;
    vg_status status = vg_rubber_band_pen(ctx, 0x39C);
    if (!vg_is_fatal(status))
        vgehfk(&status, segment(ctx, s->previous, s->last, te));
    // Two segments meet at previous, and a point inverted by both returns to its old look, so it
    // is inverted once more. The first vertex has only one segment and needs no such correction.
    if (!vg_is_fatal(status) && s->previous != s->first)
        vgehfk(&status, vguipt(&ctx->util, s->previous->x, s->previous->y, te->transform));
    return freehand_fail(ctx, status);
}

extern "C" vg_status vgtqrw(vg_context *ctx, vg_tool_event *te) {
    vg_freehand_state *s = gesture<vg_freehand_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    if (s->state == 1)
        return 0;
    vg_status status = vg_rubber_band_pen(ctx, 0x280);
    // Repeats what the single steps of vgtqdr drew: for A, B, C the segments A-B and B-C plus the
    // joint B. The two have to treat the joints alike, or erasing the line this way would leave
    // dots behind.
    for (const vg_vertex *v = s->first; v && v->next && !vg_is_fatal(status); v = v->next) {
        vgehfk(&status, segment(ctx, v, v->next, te));
        if (v != s->first)
            vgehfk(&status, vguipt(&ctx->util, v->x, v->y, te->transform));
    }
    return freehand_fail(ctx, status);
}

extern "C" vg_status vgtqfn(vg_context *ctx, vg_object *, vg_tool_event *, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    vg_freehand_state *s = gesture<vg_freehand_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vg_status status = point_readout(ctx, readout, s->last);
    vgop_record *r = nullptr;
    vgehfk(&status, allocate(ctx, &r));
    if (!r)
        return freehand_end(ctx), status;
    fill_common(ctx, &r->header, VG_CLASS_POLYGON, 0x7FF);
    r->mask = 7;
    r->closed = 0;
    void *p = nullptr;
    const vg_status t = vg_alloc(ctx, &p, size_t(s->count) * sizeof(vg_point));
    vgehfk(&status, t);
    if (vg_is_fatal(t) || !p) {
        vg_free(ctx, r);
        return freehand_end(ctx), status ? status : 0xDFFF0002u;
    }
    vg_point *points = static_cast<vg_point *>(p);
    uint32_t stored = 0;
    // Each point is compared with the last one stored, so A, A, B, B, A becomes A, B, A. The array
    // was sized for every vertex and may be partly unused. Unlike vgtpsa, this keeps the final
    // vertex, as each one is a real pointer position.
    for (vg_vertex *v = s->first; v;) {
        if (!stored || points[stored - 1].x != v->x || points[stored - 1].y != v->y)
            if (stored < uint32_t(s->count))
                points[stored++] = vg_point{v->x, v->y};
        vg_vertex *next = v->next;
        vg_free(ctx, v);
        v = next;
    }
    s->first = s->last = s->previous = nullptr;
    r->points = points;
    r->count = stored;
    *command = 19;
    *argument = r;
    end_gesture(ctx);
    return status;
}
