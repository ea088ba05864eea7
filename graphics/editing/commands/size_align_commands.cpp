// Commands that give the selected objects a common size (row 16) or line them up (row 17). Both
// keep what they did per object (the old sizes, the moves) so that undo and redo exchange it,
// and both give the change up behind an alert when it would leave the drawing's limits.
#include <algorithm>
#include <vector>

#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

// The permission alone is not enough: a deleted object in the selection must not take part. The
// same test runs again in undo and redo to pair objects with their saved sizes.
inline bool sizable(const vg_object *o) { return (permissions(o) & VG_ALLOW_SAME_SIZE) && !deleted(o); }
inline bool alignable(const vg_object *o) { return (permissions(o) & VG_ALLOW_ALIGN) && !deleted(o); }

// Scales an object's frame to a size with its top-left corner fixed.
vg_status resize(vg_context *ctx, vg_object *o, int32_t width, int32_t height) {
    // The frame is held by reference and may change during the scaling, so all three points are
    // computed beforehand. A frame at 10,20 of 100 by 50 resized to 200 by 50 keeps 10,20 fixed
    // and moves the corner 110,70 to 210,70.
    const vg_rect &f = o->geometric;
    const vg_point fixed{f.x, f.y}, from{f.x + f.width, f.y + f.height}, to{f.x + width, f.y + height};
    vg_status s = vg_scale(ctx, o, &fixed, &from, &to);
    vgehfk(&s, vg_boxes(ctx, o, 3));
    return s;
}

// The largest and smallest values come from all selected objects, the average just from those that
// may be resized. Both lists must be non-empty, which the caller ensures by leaving early when
// nothing qualifies.
int32_t by_rule(uint8_t rule, const std::vector<int32_t> &all, const std::vector<int32_t> &qualifying, int32_t given) {
    switch (rule) {
    case 2: return *std::max_element(all.begin(), all.end());
    case 3: {
        // The sum is 64 bits wide so that many large sizes cannot overflow it. The division drops
        // the fraction: 10, 20 and 35 give 65 / 3 = 21.
        int64_t sum = 0;
        for (int32_t v : qualifying)
            sum += v;
        return int32_t(sum / int64_t(qualifying.size()));
    }
    case 4: return given;
    default: return *std::min_element(all.begin(), all.end());
    }
}

// Undo and redo of rows 16 and 17: each object that may take part takes back what the record
// keeps for it (a size, or a move that is reversed) and the record keeps what it undid; the old
// and new bounding rectangles of each go to the update record.
vg_status exchange(vg_context *ctx, vg_object *root, vg_update_record *u, bool (*takes_part)(const vg_object *),
                   vg_status (*step)(vg_context *, vg_object *, int32_t *pair)) {
    clear(u);
    vg_command_record *r = pending(ctx);
    selection sel(ctx, root);
    vg_status status = sel.status;
    if (vg_is_fatal(status))
        return status;
    if (sel.count)
        set_rect(u, sel.items[0]->drawn);
    void *p = nullptr;
    // Two rectangles are reported per object, one before and one after the step, so a record of
    // three objects needs room for six.
    if (r->count)
        vgehfk(&status, vg_alloc(ctx, &p, 2 * size_t(r->count) * sizeof(vg_rect)));
    if (r->count && !p)
        return status;
    auto *rects = static_cast<vg_rect *>(p);
    auto *pairs = static_cast<int32_t *>(r->array);
    reset_extra(ctx);
    uint32_t k = 0, n = 0;
    // The record's pairs carry no object, so they are matched by position: k advances once per
    // object that takes part. This works as long as the selection has the same objects in the same
    // order as when the command ran.
    for (uint32_t i = 0; i < sel.count && k < r->count && !vg_is_fatal(status); ++i) {
        vg_object *o = sel.items[i];
        if (!takes_part(o))
            continue;
        rects[n++] = o->drawn;
        vgehfk(&status, step(ctx, o, pairs + 2 * k++));
        rects[n++] = o->drawn;
    }
    u->rects = rects;
    u->rect_count = n;
    // When no object took part there is nothing to report, so the array is released and the update
    // record does not keep its pointer.
    if (n == 0) {
        vg_free(ctx, rects);
        u->rects = nullptr;
    }
    unite_extra(ctx, u);
    vgehfk(&status, bounds(ctx, root));
    return status;
}

vg_status size_step(vg_context *ctx, vg_object *o, int32_t *pair) {
    // The saved size is copied out before the pair is overwritten with the present one. With 100
    // by 50 saved and the object at 200 by 50, the object returns to 100 by 50 and the pair
    // becomes 200, 50.
    const int32_t w = pair[0], h = pair[1];
    pair[0] = o->geometric.width;
    pair[1] = o->geometric.height;
    return resize(ctx, o, w, h);
}

vg_status move_step(vg_context *ctx, vg_object *o, int32_t *pair) {
    // The sign is reversed first and the result is both applied and kept. A move of 5, -3 is
    // undone by -5, 3, and redo reverses it again to 5, -3.
    pair[0] = -pair[0];
    pair[1] = -pair[1];
    const vg_point d{pair[0], pair[1]};
    vg_status s = vg_move(ctx, o, &d);
    vgehfk(&s, vg_boxes(ctx, o, 3));
    return s;
}

// The undo and redo checks: a step that would repeat the last one is refused, since the
// exchange is its own inverse.
vg_status check(vg_context *ctx, bool undo) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    // The state must alternate. After an undo a second undo is refused and a redo is accepted;
    // without this, a repeated undo would bring the change back.
    if (undo && r->state == VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    if (!undo && r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    r->state = undo ? VG_COMMAND_UNDONE : VG_COMMAND_REDONE;
    return 0;
}

// Measurements along one axis: the outer edges of the selection, their midpoint, the even gap
// between neighbours, and the objects in order of position.
struct extent {
    int32_t low = 0, high = 0, centre = 0, gap = 0;
    std::vector<vg_object *> sorted;
};

// The extent of all selected objects along one axis (x when `horizontal`).
extent extent_of(const selection &sel, bool horizontal) {
    extent e;
    int64_t sizes = 0;
    for (uint32_t i = 0; i < sel.count; ++i) {
        const vg_rect &f = sel.items[i]->geometric;
        const int32_t a = horizontal ? f.x : f.y, s = horizontal ? f.width : f.height;
        // The first object sets both edges, so the zero defaults do not count as positions when
        // all objects lie on one side of the origin.
        if (i == 0 || a < e.low)
            e.low = a;
        if (i == 0 || a + s > e.high)
            e.high = a + s;
        sizes += s;
        e.sorted.push_back(sel.items[i]);
    }
    e.centre = e.low + ((e.high - e.low) >> 1);
    // Objects spanning 0 to 100 with sizes 20, 30 and 10 leave 40 free, which gives two gaps of
    // 20. When they overlap so much that nothing is left, or when there is one object, the gap is
    // zero.
    const int64_t free_space = int64_t(e.high) - e.low - sizes;
    e.gap = free_space > 0 && sel.count > 1 ? int32_t(free_space / int64_t(sel.count - 1)) : 0;
    // The stable sort keeps objects with equal positions in selection order, so their places in a
    // distribution are predictable.
    std::stable_sort(e.sorted.begin(), e.sorted.end(), [horizontal](const vg_object *a, const vg_object *b) {
        return horizontal ? a->geometric.x < b->geometric.x : a->geometric.y < b->geometric.y;
    });
    return e;
}

int32_t delta(uint8_t mode, const extent &e, const vg_object *o, bool horizontal, int32_t numerator,
              int32_t denominator) {
    const vg_rect &f = o->geometric;
    const int32_t a = horizontal ? f.x : f.y, s = horizontal ? f.width : f.height;
    // Returns the object's rank in the sorted list and the total size of the objects before it.
    // The sizes are read from the live frames, which stays correct while the caller moves objects,
    // since a move leaves their sizes alone.
    const auto place = [&]() {
        int32_t before = 0;
        size_t k = 0;
        for (; k < e.sorted.size() && e.sorted[k] != o; ++k) {
            const vg_rect &g = e.sorted[k]->geometric;
            before += horizontal ? g.width : g.height;
        }
        return std::pair<size_t, int32_t>(k, before);
    };
    switch (mode) {
    case 1: return e.low - a;
    case 2: return e.high - (a + s);
    case 3: return e.centre - (s >> 1) - a;
    // Even spacing. With low 0, sizes 20, 30 and 10 and a gap of 20, the middle object goes to 0 +
    // 20 + 1 * 20 = 40. The first and last objects stay put, as they define the span.
    case 4: {
        const auto [k, before] = place();
        if (k == 0 || k + 1 == e.sorted.size() || e.gap <= 0)
            return 0;
        return e.low + before + int32_t(k) * e.gap - a;
    }
    // Packs the objects edge to edge from the low edge: sizes 20, 30 and 10 starting at 0 are
    // placed at 0, 20 and 50.
    case 5: return e.low + place().second - a;
    // These modes differ in the point they adjust: the low edge, the middle or the high edge. It
    // is converted with the ratio and back again, and the object moves by the difference. A zero
    // in the ratio means no move, which also keeps zero out of the conversions.
    case 6: case 7: case 8: {
        if (numerator == 0 || denominator == 0)
            return 0;
        const int32_t at = mode == 6 ? a : mode == 7 ? a + s / 2 : a + s;
        int32_t t = 0, target = 0;
        vgunsc(at, denominator, numerator, 0, &t);
        vgunsc(t, numerator, denominator, 0, &target);
        return target - at;
    }
    default: return 0;
    }
}

} // namespace

extern "C" {

vg_status vgczdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    clear(u);
    const auto *arg = static_cast<const vg_same_size_argument *>(argument);
    if (!arg)
        return VG_ARGUMENT_MISSING;
    selection sel(ctx, root);
    vg_status status = sel.status;
    if (vg_is_fatal(status))
        return status;
    std::vector<int32_t> widths, heights, qualifying_w, qualifying_h;
    // Sizes are gathered twice because an object that may not be resized can still supply the
    // largest or smallest size for the others.
    for (uint32_t i = 0; i < sel.count; ++i) {
        widths.push_back(sel.items[i]->geometric.width);
        heights.push_back(sel.items[i]->geometric.height);
        if (sizable(sel.items[i])) {
            qualifying_w.push_back(sel.items[i]->geometric.width);
            qualifying_h.push_back(sel.items[i]->geometric.height);
        }
    }
    const uint32_t n = uint32_t(qualifying_w.size());
    if (n == 0)
        return VG_NOTHING_QUALIFIES;
    vgehfk(&status, bounds(ctx, root));
    reset_extra(ctx);
    void *sizes = nullptr, *list = nullptr;
    vgehfk(&status, vg_alloc(ctx, &sizes, 2 * size_t(n) * sizeof(int32_t)));
    if (sizes)
        vgehfk(&status, vg_alloc(ctx, &list, 2 * size_t(n) * sizeof(vg_rect)));
    // The record is made after both arrays exist, so a failed allocation leaves no command behind,
    // and both local arrays are released here.
    vg_command_record *r = list ? new_record(ctx, 16, &status) : nullptr;
    if (!r) {
        vg_free(ctx, list);
        vg_free(ctx, sizes);
        return status;
    }
    r->array = sizes;
    r->count = n;
    set_rect(u, sel.items[0]->drawn);
    auto *rects = static_cast<vg_rect *>(list);
    auto *saved = static_cast<int32_t *>(sizes);
    // A rule above 4 is treated as 1 and so picks the smallest size. Rule 0 also yields a value
    // here, but the loop ignores it and keeps each object's own dimension.
    const int32_t width = by_rule(arg->width_rule > 4 ? 1 : arg->width_rule, widths, qualifying_w, arg->width);
    const int32_t height = by_rule(arg->height_rule > 4 ? 1 : arg->height_rule, heights, qualifying_h, arg->height);
    uint32_t k = 0, m = 0;
    for (uint32_t i = 0; i < sel.count && !vg_is_fatal(status); ++i) {
        vg_object *o = sel.items[i];
        if (!sizable(o))
            continue;
        rects[m++] = o->drawn;
        saved[2 * k] = o->geometric.width;
        saved[2 * k + 1] = o->geometric.height;
        const int32_t w = arg->width_rule ? width : o->geometric.width;
        const int32_t h = arg->height_rule ? height : o->geometric.height;
        const vg_rect resized{o->geometric.x, o->geometric.y, w, h};
        // The limits are tested on the planned frame, before this object is touched. At this point
        // k counts just the objects already resized, so the roll-back stops short of the current
        // one.
        if (past_limits(ctx, resized, arg->limits, "vgiaextn")) {
            // Every object already resized goes back to its size; no command stays.
            for (uint32_t j = 0, back = 0; j < i && back < k; ++j)
                if (sizable(sel.items[j])) {
                    // Counts the saved pairs in step with the objects that may be resized, the
                    // same pairing as when they were stored.
                    resize(ctx, sel.items[j], saved[2 * back], saved[2 * back + 1]);
                    ++back;
                }
            vg_free(ctx, list);
            drop_pending(ctx);
            clear(u);
            vg_boxes(ctx, root, 7);
            return status;
        }
        ++k;
        vgehfk(&status, resize(ctx, o, w, h));
        rects[m++] = o->drawn;
    }
    u->rects = rects;
    u->rect_count = m;
    vgehfk(&status, bounds(ctx, root));
    const vg_rect &e = ctx->util.changed_area;
    if (e.width != 0 && e.height != 0)
        unite(u, e);
    return status;
}

vg_status vgczud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    if (const vg_status s = check(ctx, true))
        return s;
    return exchange(ctx, root, u, sizable, size_step);
}
vg_status vgczrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    if (const vg_status s = check(ctx, false))
        return s;
    return exchange(ctx, root, u, sizable, size_step);
}
vg_status vgczcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgdado(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    clear(u);
    const auto *arg = static_cast<const vg_align_argument *>(argument);
    // The two modes come from the context; the argument supplies the ratios and the limits. With
    // both modes zero the command succeeds without a record, even when there is no argument.
    const uint8_t horizontal = ctx->align_modes[0], vertical = ctx->align_modes[1];
    if (horizontal == 0 && vertical == 0)
        return 0;
    if (!arg)
        return VG_ARGUMENT_MISSING;
    selection sel(ctx, root);
    vg_status status = sel.status;
    if (vg_is_fatal(status))
        return status;
    uint32_t n = 0;
    for (uint32_t i = 0; i < sel.count; ++i)
        n += alignable(sel.items[i]);
    if (n == 0)
        return VG_NOTHING_QUALIFIES;
    void *moves = nullptr, *list = nullptr;
    vgehfk(&status, vg_alloc(ctx, &moves, 2 * size_t(n) * sizeof(int32_t)));
    if (moves)
        vgehfk(&status, vg_alloc(ctx, &list, 2 * size_t(n) * sizeof(vg_rect)));
    vg_command_record *r = list ? new_record(ctx, 17, &status) : nullptr;
    if (!r) {
        vg_free(ctx, list);
        vg_free(ctx, moves);
        return status;
    }
    r->array = moves;
    r->count = n;
    reset_extra(ctx);
    vgehfk(&status, bounds(ctx, root));
    // Both extents are measured before the first move, so all objects are aligned to the original
    // edges. Objects that may not be moved count here too, and the others can line up with them.
    const extent ex = extent_of(sel, true), ey = extent_of(sel, false);
    set_rect(u, sel.items[0]->drawn);
    auto *rects = static_cast<vg_rect *>(list);
    auto *d = static_cast<int32_t *>(moves);
    uint32_t k = 0, m = 0;
    for (uint32_t i = 0; i < sel.count && !vg_is_fatal(status); ++i) {
        vg_object *o = sel.items[i];
        if (!alignable(o))
            continue;
        rects[m++] = o->drawn;
        // The moves are stored rather than the old positions, so undo can reverse each one by
        // changing its sign.
        d[2 * k] = delta(horizontal, ex, o, true, arg->x_numerator, arg->x_denominator);
        d[2 * k + 1] = delta(vertical, ey, o, false, arg->y_numerator, arg->y_denominator);
        const vg_point offset{d[2 * k], d[2 * k + 1]};
        ++k;
        vgehfk(&status, vg_move(ctx, o, &offset));
        vgehfk(&status, vg_boxes(ctx, o, 3));
        rects[m++] = o->drawn;
    }
    vgehfk(&status, bounds(ctx, root));
    vg_rect area{};
    // Unlike sizing, the limits are tested after all objects have moved, on the united frame of
    // those that may be aligned.
    if (frame_union(sel.items, sel.count, VG_ALLOW_ALIGN, &area) && past_limits(ctx, area, arg->limits, "vgiaextn")) {
        for (uint32_t i = 0, j = 0; i < sel.count && j < k; ++i)
            if (alignable(sel.items[i])) {
                // Each completed move is reversed with the offset stored for it; j advances just
                // for objects that may be aligned, which keeps offsets and objects paired.
                const vg_point back{-d[2 * j], -d[2 * j + 1]};
                vg_move(ctx, sel.items[i], &back);
                ++j;
            }
        bounds(ctx, root);
        vg_free(ctx, list);
        drop_pending(ctx);
        clear(u);
        return status;
    }
    u->rects = rects;
    u->rect_count = m;
    // The context's changed area is added to the update when it has both width and height, so that
    // changes beyond the listed objects are covered as well.
    const vg_rect &e = ctx->util.changed_area;
    if (e.width != 0 && e.height != 0)
        unite(u, e);
    return status;
}

vg_status vgdaud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    if (const vg_status s = check(ctx, true))
        return s;
    // The check above has already set the new state, so the exchange has just the moves to
    // reverse; redo runs the same step.
    return exchange(ctx, root, u, alignable, move_step);
}
vg_status vgdard(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    if (const vg_status s = check(ctx, false))
        return s;
    return exchange(ctx, root, u, alignable, move_step);
}
vg_status vgdacm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

} // extern "C"
