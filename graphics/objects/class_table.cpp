// The class table `hfkast` (eleven classes, each a row of operation slots and sizes), the class
// lattice (vglsup, vglcsu) by which one attribute record addresses mixed objects, and the
// dispatch helpers through which callers reach an object's operations.
#include <algorithm>

#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;
namespace names = hfk_class_names;

namespace {

constexpr uint32_t ids(uint8_t parent, uint8_t id) { return uint32_t(parent) | uint32_t(id) << 8; }

} // namespace

// Slots: cr st gt cn de dr hl mv sc ro pi pn ch bb mu cf gc rb mp (19) ta cs ce.
const vg_class hfkast[VG_CLASS_COUNT] = {
    {vgobcr, vgobst, vgobgt, vgobcn, vgobde, nullptr, nullptr, vgobmv, vgobsc, vgobro, nullptr, nullptr, nullptr,
     nullptr, vgobmu, vgobcf, nullptr, nullptr, nullptr, nullptr, vgobta, nullptr, vgobce, names::vgob, 0,
     sizeof(vg_object), sizeof(vgob_record), 16, ids(0, 0)},
    {vgohcr, vgohst, vgohgt, vgohcn, vgohde, nullptr, nullptr, vgobmv, vgobsc, vgobro, nullptr, nullptr, nullptr,
     nullptr, vgohmu, vgohcf, nullptr, nullptr, vgohmp, nullptr, vgobta, nullptr, vgohce, names::vgoh, 0,
     sizeof(vg_shape), sizeof(vgoh_record), 30, ids(0, 1)},
    {vgogcr, vgogst, vgoggt, vgogcn, vgogde, vgogdr, vgoghl, vgogmv, vgogsc, vgogro, vgogpi, vgogpn, vgogch,
     vgogbb, vgogmu, vgogcf, vgoggc, vgogrb, vgogmp, nullptr, vgogta, vgogcs, vgogce, names::vgog, 0,
     sizeof(vg_group), sizeof(vgog_record), 25, ids(0, 2)},
    {vgoacr, vgoast, vgoagt, vgoacn, vgoade, vgoadr, vgoahl, vgoamv, vgoasc, vgoaro, vgoapi, vgoapn, vgoach,
     vgoabb, vgoamu, vgoacf, vgoagc, vgoarb, vgohmp, nullptr, vgoata, vgohcs, vgobce, names::vgoa, 0,
     sizeof(vg_arc_object), sizeof(vgoa_record), 52, ids(1, 3)},
    {vgoicr, vgoist, vgoigt, vgoicn, vgoide, vgoidr, vgoihl, vgoimv, vgoisc, vgoiro, vgoipi, vgoipn, vgoich,
     vgoibb, vgoimu, vgoicf, vgoigc, vgoirb, vgoimp, nullptr, vgobta, nullptr, vgobce, names::vgoi, 0,
     sizeof(vg_image_object), sizeof(vgoi_record), 53, ids(0, 4)},
    {vgolcr, vgolst, vgolgt, vgolcn, vgolde, vgoldr, vgolhl, vgolmv, vgolsc, vgolro, vgolpi, vgolpn, vgolch,
     vgolbb, vgolmu, vgolcf, vgolgc, vgolrb, vgohmp, nullptr, vgobta, nullptr, vgobce, names::vgol, 0,
     sizeof(vg_line_object), sizeof(vgol_record), 47, ids(1, 5)},
    {vgoocr, vgoost, vgoogt, vgoocn, vgoode, vgoodr, vgoohl, vgoomv, vgoosc, vgooro, vgoopi, vgoopn, vgooch,
     vgoobb, vgoomu, vgohcf, vgoogc, vgoorb, vgohmp, nullptr, vgobta, vgohcs, vgobce, names::vgoo, 0,
     sizeof(vg_oval_object), sizeof(vgoo_record), 54, ids(1, 6)},
    {vgopcr, vgopst, vgopgt, vgopcn, vgopde, vgopdr, vgophl, vgopmv, vgopsc, vgopro, vgoppi, vgoppn, vgopch,
     vgopbb, vgopmu, vgopcf, vgopgc, vgoprb, vgohmp, nullptr, vgopta, nullptr, vgobce, names::vgop, 0,
     sizeof(vg_polygon_object), sizeof(vgop_record), 39, ids(1, 7)},
    {vgorcr, vgorst, vgorgt, vgorcn, vgorde, vgordr, vgorhl, vgormv, vgorsc, vgorro, vgorpi, vgorpn, vgorch,
     vgorbb, vgormu, vgorcf, vgorgc, vgorrb, vgohmp, nullptr, vgobta, vgohcs, vgobce, names::vgor, 0,
     sizeof(vg_rectangle_object), sizeof(vgor_record), 46, ids(1, 8)},
    {vgotcr, vgotst, vgotgt, vgotcn, vgotde, vgotdr, vgothl, vgotmv, vgotsc, vgotro, vgotpi, vgotpn, vgotch,
     vgotbb, vgotmu, vgotcf, vgotgc, vgotrb, vgotmp, nullptr, vgobta, vgotcs, vgotce, names::vgot, 0,
     sizeof(vg_text_object), sizeof(vgot_record), 61, ids(1, 9)},
    {vgoscr, vgosst, vgosgt, vgoscn, vgosde, vgosdr, vgoshl, vgosmv, vgossc, vgosro, vgospi, vgospn, vgosch,
     vgosbb, vgosmu, vgoscf, vgosgc, vgosrb, vgohmp, nullptr, vgobta, nullptr, vgobce, names::vgos, 0,
     sizeof(vg_symbol_object), sizeof(vgos_record), 40, ids(1, 10)},
};

int vglsup(vg_context *ctx, int a, int b) {
    a &= 0xFF;
    int c = b & 0xFF;
    // Class 0 is never reported: the walk stops before comparing it.
    for (int steps = 0; c != 0 && c < ctx->class_count && steps < 256; ++steps) {
        if (c == a)
            return 1;
        c = parent_of(ctx->util.classes[c]);
    }
    return 0;
}

vg_status vglcsu(vg_context *ctx, uint8_t *result, int a, int b) {
    a &= 0xFF;
    b &= 0xFF;
    for (int steps = 0; steps < 256; ++steps) {
        if (a == b || a >= ctx->class_count || b >= ctx->class_count) {
            *result = uint8_t(a == b ? a : 0);
            return 0;
        }
        const int pa = parent_of(ctx->util.classes[a]), pb = parent_of(ctx->util.classes[b]);
        if (pa == pb) {
            *result = uint8_t(pa);
            return 0;
        }
        if (vglsup(ctx, a, b)) {
            *result = uint8_t(a);
            return 0;
        }
        if (vglsup(ctx, b, a)) {
            *result = uint8_t(b);
            return 0;
        }
        a = pa;
        b = pb;
    }
    *result = 0;
    return 0;
}

const vg_class *vg_class_of(vg_context *ctx, const vg_object *o) {
    return o && o->cls < ctx->class_count ? &ctx->util.classes[o->cls] : nullptr;
}

vg_status vg_create(vg_context *ctx, vg_object **out, void *record) {
    *out = nullptr;
    auto *r = static_cast<vgob_record *>(record);
    if (!(r->mask & 0x80) || r->cls >= ctx->class_count)
        return VG_NO_CLASS;
    const vg_class &c = ctx->util.classes[r->cls];
    return c.cr ? c.cr(ctx, out, record) : 0;
}

#define DISPATCH(slot, ...)                         \
    const vg_class *c = vg_class_of(ctx, o);        \
    if (!o)                                         \
        return VG_NULL_OBJECT;                      \
    return c && c->slot ? c->slot(ctx, o, __VA_ARGS__) : 0

vg_status vg_destroy(vg_context *ctx, vg_object *o) {
    const vg_class *c = vg_class_of(ctx, o);
    if (!o)
        return VG_NULL_OBJECT;
    return c && c->de ? c->de(ctx, o) : 0;
}
vg_status vg_set(vg_context *ctx, vg_object *o, void *record, uint8_t rc) { DISPATCH(st, record, rc); }
vg_status vg_get(vg_context *ctx, vg_object *o, void *record, uint8_t rc) { DISPATCH(gt, record, rc); }
vg_status vg_boxes(vg_context *ctx, vg_object *o, int32_t kind) { DISPATCH(bb, kind); }
vg_status vg_move(vg_context *ctx, vg_object *o, const vg_point *d) { DISPATCH(mv, d); }
vg_status vg_scale(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    DISPATCH(sc, p0, p1, p2);
}
vg_status vg_rotate(vg_context *ctx, vg_object *o, const vg_point *centre, int32_t angle) { DISPATCH(ro, centre, angle); }
vg_status vg_hit_inside(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    DISPATCH(pi, p, t, hit);
}
vg_status vg_hit_near(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    DISPATCH(pn, p, t, hit);
}
vg_status vg_centre(vg_context *ctx, vg_object *o, vg_point *p) { DISPATCH(gc, p); }
vg_status vg_draw(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t) {
    DISPATCH(dr, area, t);
}

vg_status vg_store(vg_context *src, vg_object *o, vg_context *dst, uint8_t **stored, int32_t kind) {
    *stored = nullptr;
    if (!o)
        return VG_NULL_OBJECT;
    uint8_t index = 0;
    const vg_class *c = class_for(dst, o->cls, o->tag, o->portable, &index);
    if (!c || !c->cn)
        return VG_NO_CLASS;
    void *result = nullptr;
    const vg_status s = c->cn(src, o, dst, &result, kind);
    *stored = static_cast<uint8_t *>(result);
    return s;
}

vg_status vg_load(vg_context *src, const uint8_t *stored, vg_context *dst, vg_object **out, int32_t kind) {
    *out = nullptr;
    if (!fits(src, stored, 3))
        return VG_BAD_STORED_RECORD;
    uint8_t index = 0;
    const vg_class *c = class_for(dst, stored[0], stored[1], stored[2], &index);
    if (!c || !c->cn)
        return VG_BAD_STORED_RECORD;
    // What a load may read and build is bounded by the size of what it reads from: blocks
    // shared by many references, or cycles, cannot make it grow without end.
    size_t used = 0;
    for (const vgu_block_node *n = src->pool->first; n; n = n->next)
        used += n == src->pool->current ? src->pool->block_size - src->pool->bytes_left : src->pool->block_size;
    src->stored_budget = uint32_t(std::min<size_t>(64 * used + 65536, 1u << 30));
    src->stored_depth = 0;
    void *result = nullptr;
    const vg_status s = c->cn(src, reinterpret_cast<vg_object *>(const_cast<uint8_t *>(stored)), dst, &result, kind);
    auto *o = static_cast<vg_object *>(result);
    // A record that could not be read whole leaves no half-built object behind.
    if ((s & 0x80000000u) && o) {
        vg_destroy(dst, o);
        return s;
    }
    *out = o;
    return s;
}

vg_status vg_copy(vg_context *src, vg_object *o, vg_context *dst, vg_object **out) {
    *out = nullptr;
    if (!o)
        return VG_NULL_OBJECT;
    uint8_t index = 0;
    const vg_class *c = class_for(dst, o->cls, o->tag, o->portable, &index);
    if (!c || !c->cn)
        return VG_NO_CLASS;
    void *result = nullptr;
    const vg_status s = c->cn(src, o, dst, &result, 3);
    *out = static_cast<vg_object *>(result);
    return s;
}
