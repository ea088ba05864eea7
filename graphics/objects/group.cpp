// The group (class 2): an ordered array of members (first bottom, last top) that forwards
// geometry and attribute records to them, may clip them to a first-member rectangle, and
// takes its boxes from theirs. Its stored part references an array of member records listed
// from the last member to the first.
#include <algorithm>
#include <cstring>

#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

// Nesting of stored groups a load follows; deeper records are refused.
constexpr int max_stored_depth = 64;

// Reinterprets without checking the class, relying on the vg_object base lying at the start of
// vg_group. Entry points that must reject other classes call is_group before using the result.
vg_group *G(vg_object *o) { return reinterpret_cast<vg_group *>(o); }
// Null gives false, so the methods that test this first answer VG_NOT_A_GROUP for a null object as
// well as for one of another class.
bool is_group(vg_context *ctx, const vg_object *o) { return o && vglsup(ctx, VG_CLASS_GROUP, o->cls); }

// Decides whether a point may hit any member. With clipping off, no members, or a bottom member
// that is not a rectangle, there is nothing to clip against and every point passes. Otherwise the
// point must lie in that rectangle's own box, not in its drawn box.
bool clip_passes(vg_context *ctx, vg_group *g, const vg_point *p) {
    if (!g->clip || g->count == 0)
        return true;
    vg_object *first = g->members[0];
    if (!vglsup(ctx, VG_CLASS_RECTANGLE, first->cls))
        return true;
    return vgucir(p, &reinterpret_cast<vg_rectangle_object *>(first)->box);
}

// Calls f on the members from bottom to top and merges the statuses into one. The walk ends at the
// first status for which merge returns true; what f did to earlier members is not undone. An empty
// group gives 0.
template <typename F> vg_status each(vg_group *g, F f) {
    vg_status acc = 0;
    for (int32_t i = 0; i < g->count; ++i)
        if (merge(acc, f(g->members[i], i)))
            return acc;
    return acc;
}

} // namespace

// The base creates the object first. The clip flag is then read from the record if mask bit 0x4 is
// set, and is 0 otherwise, so a record without that bit gives an unclipped group.
vg_status vgogcr(vg_context *ctx, vg_object **out, void *record) {
    vg_status acc = 0;
    if (merge(acc, vgobcr(ctx, out, record)) || !*out)
        return acc;
    auto *rec = static_cast<vgog_record *>(record);
    G(*out)->clip = (rec->mask & 0x4) ? rec->clip : 0;
    return acc;
}

// A group owns its members, so destroying it destroys them too. If that fails fatally, the array
// and count stay in place and the base part is not torn down.
vg_status vgogde(vg_context *ctx, vg_object *o) {
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    auto *g = G(o);
    vg_status acc = each(g, [&](vg_object *m, int32_t) { return m ? vg_destroy(ctx, m) : 0; });
    if (vg_is_fatal(acc))
        return acc;
    // The array goes after the members it points to, and the count is zeroed before the base
    // teardown, which therefore sees an empty group.
    vg_free(ctx, g->members);
    g->members = nullptr;
    g->count = 0;
    merge(acc, vgobde(ctx, o));
    return acc;
}

// Inserts n objects as one run, keeping their order, and makes this group their parent. Ownership
// passes to the group, since vgogde destroys whatever the array holds.
vg_status vgogsa(vg_context *ctx, vg_object *o, vg_object *const *objects, int32_t n, int32_t position) {
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    auto *g = G(o);
    // The sum is taken in 64 bits so that it cannot wrap. The limit keeps the count within
    // int32_t, and at four bytes a pointer the array size still fits 32 bits: 0x3FFFFFFF * 4 =
    // 0xFFFFFFFC.
    const int64_t total = int64_t(g->count) + n;
    if (total > 0x3FFFFFFF)
        return VG_POOL_NO_MEMORY;
    if (total == 0 || n <= 0)
        return 0;
    // Positive positions count from 1 at the bottom, and zero or negative ones count back from the
    // top. With five members, 2 gives index 1, 0 appends at index 5 and -2 gives index 3.
    // Positions out of range are clamped to the nearer end.
    int64_t at = position <= 0 ? int64_t(g->count) + position : int64_t(position) - 1;
    if (at < 0)
        at = 0;
    if (at > g->count)
        at = g->count;
    // A new array is filled before the old one is freed, so a failed allocation leaves the group
    // and the parents of the objects unchanged.
    void *p = nullptr;
    vg_status acc = 0;
    if (merge(acc, vg_alloc(ctx, &p, size_t(total) * sizeof(vg_object *))) || !p)
        return acc;
    auto **a = static_cast<vg_object **>(p);
    for (int64_t i = 0; i < at; ++i)
        a[i] = g->members[i];
    for (int32_t i = 0; i < n; ++i) {
        a[at + i] = objects[i];
        objects[i]->parent = o;
    }
    for (int64_t i = at; i < g->count; ++i)
        a[i + n] = g->members[i];
    vg_free(ctx, g->members);
    g->members = a;
    g->count = int32_t(total);
    return acc;
}

// Takes the listed objects out of the group without destroying them; they return to the caller
// with no parent. Objects in the list that are not members are ignored.
vg_status vgogcd(vg_context *ctx, vg_object *o, vg_object *const *objects, int32_t n, int collapse) {
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    auto *g = G(o);
    // Compacts in place: kept never runs ahead of i, so no unread member is overwritten and the
    // order is preserved. Removing B from A, B, C moves C to index 1 and leaves kept at 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < g->count; ++i) {
        bool listed = false;
        for (int32_t k = 0; k < n && !listed; ++k)
            listed = objects[k] == g->members[i];
        if (listed)
            g->members[i]->parent = nullptr;
        else
            g->members[kept++] = g->members[i];
    }
    const bool removed = kept != g->count;
    g->count = kept;
    vg_status acc = 0;
    if (kept == 0) {
        vg_free(ctx, g->members);
        g->members = nullptr;
        vg_object *parent = o->parent;
        // An emptied group may remove itself from its parent, and the recursion carries this
        // upwards. The parent must have a parent of its own, so a group directly below the root
        // stays even when empty. For root > A > B > x, removing x drops B, while A remains without
        // members.
        if (collapse && parent && parent->parent) {
            vg_object *self = o;
            if (merge(acc, vgogcd(ctx, parent, &self, 1, collapse)))
                return acc;
            // The group is unlinked from its parent before it is destroyed, so the parent's array
            // holds no pointer to it. After a collapsing call the caller must not use o unless it
            // knows that the group survived.
            merge(acc, vg_destroy(ctx, o));
        }
    } else if (removed) {
        void *p = g->members;
        merge(acc, vg_realloc(ctx, &p, size_t(kept) * sizeof(vg_object *)));
        if (p)
            g->members = static_cast<vg_object **>(p);
    }
    return acc;
}

// Finds a member by identity and gives its index from 0 at the bottom, whereas the positive
// positions of vgogsa start at 1. The index is left untouched when the object is not a member.
vg_status vgogwr(vg_context *, const vg_group *g, const vg_object *o, int32_t *index) {
    for (int32_t i = 0; i < g->count; ++i)
        if (g->members[i] == o) {
            *index = i;
            return 0;
        }
    return VG_NOT_A_MEMBER;
}

// The record class rc chooses the route. Classes outside the group family are attributes for the
// group's base part and then for each member; group records and class 0 concern the group alone.
vg_status vgogst(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    if (!o)
        return VG_NULL_OBJECT;
    vg_status acc = 0;
    if (rc != 0 && !vglsup(ctx, VG_CLASS_GROUP, rc)) {
        if (merge(acc, vgobst(ctx, o, record, rc)))
            return acc;
        // The base part has just been applied to the group. Clearing its mask keeps the members
        // from applying the same base fields to themselves, so they take only the attribute part.
        // The caller's record comes back with this mask at zero.
        static_cast<vgob_record *>(record)->mask = 0;
        merge(acc, each(G(o), [&](vg_object *m, int32_t) { return vg_set(ctx, m, record, rc); }));
        return acc;
    }
    auto *rec = static_cast<vgog_record *>(record);
    if (rc != 0 && (rec->mask & 0x4))
        G(o)->clip = rec->clip;
    if (merge(acc, vgobst(ctx, o, record, rc)))
        return acc;
    stale(o);
    return acc;
}

// Mirrors vgogst: an attribute record is filled by the base and then passed through every member
// from bottom to top, while a group record is answered from the group itself.
vg_status vgoggt(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    vg_status acc = 0;
    if (rc != 0 && !vglsup(ctx, VG_CLASS_GROUP, rc)) {
        if (merge(acc, vgobgt(ctx, o, record, rc)))
            return acc;
        merge(acc, each(G(o), [&](vg_object *m, int32_t) { return vg_get(ctx, m, record, rc); }));
        return acc;
    }
    auto *rec = static_cast<vgog_record *>(record);
    auto *g = G(o);
    if (rc != 0) {
        if (rec->mask & 0x4)
            rec->clip = g->clip;
        if (rec->mask & 0x2)
            rec->count = g->count;
        // The caller gets its own copy of the pointer array, so later insertions or removals do
        // not disturb it. The objects are still the group's. An empty group gives a null array,
        // and vgogcf frees the copy.
        if (rec->mask & 0x1) {
            rec->members = nullptr;
            if (g->count) {
                void *p = nullptr;
                if (merge(acc, vg_alloc(ctx, &p, size_t(g->count) * sizeof(vg_object *))) || !p)
                    return acc;
                std::memcpy(p, g->members, size_t(g->count) * sizeof(vg_object *));
                rec->members = static_cast<vg_object **>(p);
            }
        }
    }
    merge(acc, vgobgt(ctx, o, record, rc));
    return acc;
}

// Mask bit 0x1 must still be set as it was for vgoggt, or the member array is not freed here. The
// pointer is nulled, so a second call does not free it again.
vg_status vgogcf(vg_context *ctx, void *record) {
    auto *rec = static_cast<vgog_record *>(record);
    if ((rec->mask & 0x1) && rec->members) {
        vg_free(ctx, rec->members);
        rec->members = nullptr;
    }
    return vgobcf(ctx, record);
}

// Bit 1 of kind asks for the geometric box, bit 2 for the drawn box, and bit 4 forces members to
// recompute theirs. Each requested box is the union of the members' boxes, leaving out hidden and
// excluded members.
vg_status vgogbb(vg_context *ctx, vg_object *o, int32_t kind) {
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    auto *g = G(o);
    if (g->count == 0) {
        o->geometric = o->drawn = {0, 0, 0, 0};
        return 0;
    }
    // The requested boxes start at zero size, which the union below reads as nothing gathered yet.
    // A box that was not asked for keeps its old value.
    if (kind & 1)
        o->geometric = {0, 0, 0, 0};
    if (kind & 2)
        o->drawn = {0, 0, 0, 0};
    vg_status acc = 0;
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        if (m->flags & (VG_FLAG_HIDDEN | VG_FLAG_EXCLUDED))
            continue;
        const bool force = kind & 4, grp = is_group(ctx, m);
        // Builds the request for this member: a box is recomputed if it is stale, if forced, or if
        // the member is itself a group, whatever its flags say. With kind 3 and just the drawn box
        // stale, an ordinary member gets mk = 2.
        int32_t mk = 0;
        if ((kind & 1) && ((m->flags & VG_FLAG_GEOMETRY_STALE) || force || grp))
            mk |= 1;
        if ((kind & 2) && ((m->flags & VG_FLAG_DRAWN_STALE) || force || grp))
            mk |= 2;
        if (force)
            mk |= 4;
        if (mk) {
            const vg_status s = vg_boxes(ctx, m, mk);
            // Any nonzero status leaves this member out of the union, even one that does not end
            // the loop.
            if (s != 0) {
                if (merge(acc, s))
                    return acc;
                continue;
            }
        }
        for (int b = 0; b < 2; ++b) {
            if (!(kind & (1 << b)))
                continue;
            vg_rect &mine = b ? o->drawn : o->geometric;
            const vg_rect &theirs = b ? m->drawn : m->geometric;
            // A box with neither width nor height adds nothing to a union, so an empty member
            // cannot stretch the result towards its origin. A box with one empty side, such as a
            // horizontal line's, still counts.
            if (mine.width || mine.height) {
                if (theirs.width || theirs.height) {
                    // Copied because the union is written to the same rectangle that it reads.
                    const vg_rect a = mine;
                    vgucun(&mine, &a, &theirs);
                }
            } else {
                mine = theirs;
            }
        }
    }
    return acc;
}

// Members move first, then the group's base part; the boxes are marked stale once both have
// succeeded.
vg_status vgogmv(vg_context *ctx, vg_object *o, const vg_point *d) {
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    vg_status acc = each(G(o), [&](vg_object *m, int32_t) { return vg_move(ctx, m, d); });
    if (vg_is_fatal(acc) || merge(acc, base_move(ctx, o, d)))
        return acc;
    stale(o);
    return acc;
}

vg_status vgogsc(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    vg_status acc = each(G(o), [&](vg_object *m, int32_t) { return vg_scale(ctx, m, p0, p1, p2); });
    if (vg_is_fatal(acc))
        return acc;
    stale(o);
    merge(acc, base_scale(ctx, o, p0, p1, p2));
    return acc;
}

vg_status vgogro(vg_context *ctx, vg_object *o, const vg_point *c, int32_t a) {
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    auto *g = G(o);
    // The clip rectangle is never rotated.
    vg_status acc = each(g, [&](vg_object *m, int32_t i) { return (g->clip && i == 0) ? 0 : vg_rotate(ctx, m, c, a); });
    if (vg_is_fatal(acc))
        return acc;
    stale(o);
    merge(acc, base_rotate(ctx, o, c, a));
    return acc;
}

// Reads the geometric box as it stands, without recomputing it, so a stale box gives a stale
// centre. Halves are cut to whole units: a width of 5 adds 2.
vg_status vgoggc(vg_context *, vg_object *o, vg_point *p) {
    *p = {o->geometric.x + o->geometric.width / 2, o->geometric.y + o->geometric.height / 2};
    return 0;
}

// The group has no step of its own here. Members whose class leaves this slot empty count as
// success, as they do in vgogce and vgogta.
vg_status vgogmp(vg_context *ctx, vg_object *o, const uint16_t *map, int32_t kind) {
    return each(G(o), [&](vg_object *m, int32_t) {
        const vg_class *c = vg_class_of(ctx, m);
        return c && c->mp ? c->mp(ctx, m, map, kind) : 0;
    });
}

vg_status vgogce(vg_context *ctx, vg_object *o) {
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    vg_status acc = 0;
    if (merge(acc, vgobce(ctx, o)))
        return acc;
    merge(acc, each(G(o), [&](vg_object *m, int32_t) {
        const vg_class *c = vg_class_of(ctx, m);
        return c && c->ce ? c->ce(ctx, m) : 0;
    }));
    return acc;
}

// Asks the members from the bottom up and stops at the first nonzero answer; an empty group
// answers 0.
vg_status vgogcs(vg_context *ctx, vg_object *o, int32_t *answer) {
    *answer = 0;
    vg_status acc = 0;
    for (int32_t i = 0; i < G(o)->count && !*answer; ++i) {
        vg_object *m = G(o)->members[i];
        const vg_class *c = vg_class_of(ctx, m);
        if (c && c->cs && merge(acc, c->cs(ctx, m, answer)))
            return acc;
    }
    return acc;
}

vg_status vgogmu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment) {
    // The base is asked for alignment 1 so that rounding happens once, on the total. Each member
    // adds four bytes for its entry in the array; the members' own sizes are not included. The
    // rounding needs a power of two: 75 with alignment 4 becomes 76.
    vg_status s = vgobmu(ctx, o, size, 1);
    const uint32_t n = *size + uint32_t(sizeof(vg_group) - sizeof(vg_object)) + uint32_t(G(o)->count) * 4;
    *size = (n + alignment - 1) & ~(alignment - 1);
    return s;
}

// A group keeps no angle of its own, so its bounds are the upright geometric box with rotation 0,
// listed around the box from its origin corner.
vg_status vgogrb(vg_context *ctx, vg_object *o, vg_point **points, int32_t *count, int16_t *rotation) {
    const vg_rect &r = o->geometric;
    const vg_point q[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    *rotation = 0;
    return four_points(ctx, q, points, count);
}

vg_status vgogpi(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    auto *g = G(o);
    if (!clip_passes(ctx, g, p))
        return 0;
    vg_status acc = 0;
    // Walks from the top member down, so the object drawn last wins where several overlap.
    for (int32_t i = g->count - 1; i >= 0 && !*hit; --i)
        if (merge(acc, vg_hit_inside(ctx, g->members[i], p, t, hit)))
            return acc;
    return acc;
}

// The same path as vgogpi, with the near test in place of the inside test. The clip test still
// uses the exact point, without the tolerance.
vg_status vgogpn(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    auto *g = G(o);
    if (!clip_passes(ctx, g, p))
        return 0;
    vg_status acc = 0;
    for (int32_t i = g->count - 1; i >= 0 && !*hit; --i)
        if (merge(acc, vg_hit_near(ctx, g->members[i], p, t, hit)))
            return acc;
    return acc;
}

vg_status vgogdr(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t) {
    if (!is_group(ctx, o))
        return VG_NOT_A_GROUP;
    auto *g = G(o);
    vg_rect clipped = *area;
    // Narrows the area to the bottom rectangle's drawn box. An area of {0, 0, 100, 100} and a box
    // of {60, -10, 80, 50} give {60, 0, 40, 40}. Without overlap the width or height is held at 0
    // instead of going negative.
    if (g->clip && g->count && vglsup(ctx, VG_CLASS_RECTANGLE, g->members[0]->cls)) {
        const vg_rect &d = g->members[0]->drawn;
        const int32_t l = std::max(area->x, d.x), tp = std::max(area->y, d.y);
        const int32_t r = std::min(area->x + area->width, d.x + d.width);
        const int32_t b = std::min(area->y + area->height, d.y + d.height);
        clipped = {l, tp, std::max(0, r - l), std::max(0, b - tp)};
    }
    vg_status acc = 0;
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        // Members are culled against the area as passed in, while the narrowed area goes to
        // vg_draw. Drawing runs bottom to top, so later members cover earlier ones.
        if ((m->flags & (VG_FLAG_HIDDEN | VG_FLAG_EXCLUDED)) || !vgucpr(&m->drawn, area))
            continue;
        if (merge(acc, vg_draw(ctx, m, &clipped, t)))
            return acc;
    }
    return acc;
}

// One entry for three jobs: kinds 1 and 4 store the group, 2 and 5 load it, and 3 copies it. For
// loading, o points to a stored record and not to a live object, so the class test is skipped.
vg_status vgogcn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    if ((kind == 1 || kind == 3 || kind == 4) && !is_group(src, o))
        return VG_NOT_A_GROUP;
    vg_status acc = 0;
    if (kind < 1 || kind > 5 || merge(acc, vgobcn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        auto *g = G(o);
        uint8_t *p = static_cast<uint8_t *>(*result) + 16;
        uint8_t *array = nullptr;
        uint32_t ha = 0;
        if (g->count && (merge(acc, stored_block(dst, size_t(g->count) * 4, &array, &ha)) || !array))
            return acc;
        uint32_t stored = 0;
        // Stored from top to bottom. Members for which no record comes back are skipped, and
        // stored counts just the handles written, so the list has no gaps.
        for (int32_t i = g->count - 1; i >= 0; --i) {
            uint8_t *rec = nullptr;
            const vg_status s = vg_store(src, g->members[i], dst, &rec, kind);
            if (merge(acc, s))
                return acc;
            if (rec)
                put32(dst, array + 4 * stored++, handle_of(dst, rec));
        }
        put32(dst, p, ha);
        put32(dst, p + 4, stored);
        put8(p + 8, g->clip);
    } else if (kind == 2 || kind == 5) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + base_end(src);
        auto *obj = static_cast<vg_object *>(*result);
        auto *g = G(obj);
        g->clip = p[8];
        const uint32_t count = get32(src, p + 4);
        if (count == 0)
            return acc;
        // The count comes from the record, so it is bounded before being multiplied by four;
        // read_block must then yield the whole array.
        const uint8_t *array = count <= 0x0FFFFFFFu ? read_block(src, get32(src, p), size_t(count) * 4) : nullptr;
        // Records nested deeper than any drawing needs are refused.
        if (!array || src->stored_depth >= max_stored_depth) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        void *m = nullptr;
        if (merge(acc, vg_alloc(dst, &m, size_t(count) * sizeof(vg_object *))) || !m)
            return acc;
        g->members = static_cast<vg_object **>(m);
        std::memset(m, 0, size_t(count) * sizeof(vg_object *));
        int32_t filled = 0;
        // Nested groups come back into this function through their class slot and share this
        // counter. The loop is left with break and not return, so that the decrement below is
        // always reached.
        ++src->stored_depth;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *rec = read_block(src, get32(src, array + 4 * i), 3);
            uint8_t index = 0;
            const vg_class *c = rec ? class_for(dst, rec[0], rec[1], rec[2], &index) : nullptr;
            void *member = nullptr;
            vg_status s = (c && c->cn) ? c->cn(src, reinterpret_cast<vg_object *>(const_cast<uint8_t *>(rec)), dst, &member, kind)
                                       : vg_status(VG_BAD_STORED_RECORD);
            auto *mo = static_cast<vg_object *>(member);
            // A member may be partly built when its load fails fatally. It is not in the array
            // yet, so it has to be destroyed here.
            if ((s & 0x80000000u) && mo) {
                vg_destroy(dst, mo);
                mo = nullptr;
            }
            if (mo) {
                mo->parent = obj;
                // Undoes the stored order: of three records, the first goes to index 2, the top,
                // and the last to index 0.
                g->members[count - 1 - i] = mo;
                ++filled;
            }
            if (merge(acc, s))
                break;
        }
        --src->stored_depth;
        // Members that failed leave gaps: close them, keeping order.
        int32_t k = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (g->members[i])
                g->members[k++] = g->members[i];
        // Set after an early break too, so the members loaded before the failure belong to the
        // group and are destroyed with it.
        g->count = filled;
        if (filled == 0) {
            vg_free(dst, g->members);
            g->members = nullptr;
        }
    } else {
        auto *g = G(o);
        auto *d = static_cast<vg_group *>(*result);
        d->clip = g->clip;
        for (int32_t i = 0; i < g->count; ++i) {
            vg_object *copy = nullptr;
            const vg_status s = vg_copy(src, g->members[i], dst, &copy);
            // Position 0 appends, which keeps the order. The copy is attached before its own
            // status is examined, so a copy that came with an error already has an owner.
            if (copy && merge(acc, vgogsa(dst, &d->base, &copy, 1, 0)))
                return acc;
            if (merge(acc, s))
                return acc;
        }
    }
    return acc;
}

// Every member re-stores its own slots before the group's base slots.
vg_status vgogta(vg_context *ctx, vg_object *o) {
    vg_status acc = each(G(o), [&](vg_object *m, int32_t) {
        const vg_class *c = vg_class_of(ctx, m);
        return c && c->ta ? c->ta(ctx, m) : vg_status{0};
    });
    if (vg_is_fatal(acc))
        return acc;
    vgehfk(&acc, vgobta(ctx, o));
    return acc;
}
