// The symbol (class 10): one icon of the library's icon set "<hasquel>", centred on an anchor
// at one of three sizes. Its box follows the icon's size in device pixels, so scaling moves
// the anchor only, and rotation moves the anchor and keeps the icon upright.
#include <algorithm>
#include <cstdio>

#include "kolvane.h"

#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

vg_symbol_object *Y(vg_object *o) { return reinterpret_cast<vg_symbol_object *>(o); }

const char *suffix(uint8_t size) { return size == 1 ? "l" : size == 2 ? "m" : "s"; }
int32_t factor(uint8_t size) { return size == 1 ? 31 : size == 2 ? 19 : 11; }

vg_status apply(vg_context *ctx, vg_symbol_object *s, const vgos_record *r) {
    vg_status acc = 0;
    if (r->mask & 0x1) {
        s->anchor = r->anchor;
        stale(&s->shape.base);
    }
    if (r->mask & 0x2) {
        if (r->index >= ctx->symbol_count)
            return VG_BAD_SYMBOL;
        s->index = r->index;
    }
    if (r->mask & 0x4) {
        s->size_code = r->size_code;
        stale(&s->shape.base);
    }
    return acc;
}

vg_status recompute_if_stale(vg_context *ctx, vg_object *o) {
    return (o->flags & VG_FLAG_GEOMETRY_STALE) ? vgosbb(ctx, o, 1) : 0;
}

} // namespace

vg_status vgoscr(vg_context *ctx, vg_object **out, void *record) {
    vg_status acc = 0;
    if (merge(acc, vgohcr(ctx, out, record)) || !*out)
        return acc;
    Y(*out)->size_code = ctx->default_symbol_size;
    merge(acc, apply(ctx, Y(*out), static_cast<vgos_record *>(record)));
    return acc;
}

vg_status vgosst(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    if (!o)
        return VG_NULL_OBJECT;
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_SYMBOL, rc);
    if (S != VG_CLASS_SYMBOL)
        return ctx->util.classes[S].st ? ctx->util.classes[S].st(ctx, o, record, rc) : 0;
    vg_status acc = 0;
    if (merge(acc, vgohst(ctx, o, record, rc)))
        return acc;
    merge(acc, apply(ctx, Y(o), static_cast<vgos_record *>(record)));
    return acc;
}

vg_status vgosgt(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_SYMBOL, rc);
    if (S != VG_CLASS_SYMBOL)
        return ctx->util.classes[S].gt ? ctx->util.classes[S].gt(ctx, o, record, rc) : 0;
    auto *r = static_cast<vgos_record *>(record);
    if (r->mask & 0x1) r->anchor = Y(o)->anchor;
    if (r->mask & 0x2) r->index = Y(o)->index;
    if (r->mask & 0x4) r->size_code = Y(o)->size_code;
    return vgohgt(ctx, o, record, rc);
}

vg_status vgoscn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    if (kind < 1 || kind > 5 || merge(acc, vgohcn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        uint8_t *p = static_cast<uint8_t *>(*result) + 30;
        put_sm32(dst, p, Y(o)->anchor.x);
        put_sm32(dst, p + 4, Y(o)->anchor.y);
        put8(p + 8, Y(o)->index);
        put8(p + 9, Y(o)->size_code);
    } else if (kind == 2 || kind == 5) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + header_end(src);
        auto *s = static_cast<vg_symbol_object *>(*result);
        s->anchor = {get_sm32(src, p), get_sm32(src, p + 4)};
        if (!coordinates_ok({s->anchor.x, s->anchor.y})) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        s->index = p[8];
        s->size_code = p[9];
    } else {
        auto *s = static_cast<vg_symbol_object *>(*result);
        s->anchor = Y(o)->anchor;
        s->index = Y(o)->index;
        s->size_code = Y(o)->size_code;
    }
    return acc;
}

vg_status vgosbb(vg_context *ctx, vg_object *o, int32_t kind) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *s = Y(o);
    if (s->index >= ctx->symbol_count)
        return VG_BAD_SYMBOL;
    char name[64];
    std::snprintf(name, sizeof name, "<hasquel>%s%s", ctx->symbol_names[s->index], suffix(s->size_code));
    ui_string text{name, -1, 0};
    int16_t width = 0, height = 0;
    vg_status acc = 0;
    if (uiicgs(ctx->util.toolkit, static_cast<ui_surface *>(ctx->current_surface), &text, &width, &height) != 0) {
        vg_status st = 0;
        vgetk(ctx->util.toolkit, &st);
        return st;
    }
    const int16_t w = int16_t(width * factor(s->size_code) / 32), h = int16_t(height * factor(s->size_code) / 32);
    int32_t W = 0, H = 0;
    if (merge(acc, vgunsc(w, ctx->util.units_per_inch_x, ctx->dpi_x, 0, &W)) ||
        merge(acc, vgunsc(h, ctx->util.units_per_inch_y, ctx->dpi_y, 0, &H)))
        return acc;
    // The corner snaps to the device-pixel grid: to pixels and back.
    int32_t left = s->anchor.x - W / 2, top = s->anchor.y - H / 2, px = 0, py = 0;
    if (merge(acc, vgunsc(left, ctx->dpi_x, ctx->util.units_per_inch_x, 0, &px)) ||
        merge(acc, vgunsc(px, ctx->util.units_per_inch_x, ctx->dpi_x, 0, &left)) ||
        merge(acc, vgunsc(top, ctx->dpi_y, ctx->util.units_per_inch_y, 0, &py)) ||
        merge(acc, vgunsc(py, ctx->util.units_per_inch_y, ctx->dpi_y, 0, &top)))
        return acc;
    store_boxes(ctx, &s->shape, {left, top, W, H}, kind);
    return acc;
}

// A zoomed view shows the symbol's box in the substitute look; otherwise the icon itself,
// upright, clipped to the area asked for.
vg_status vgosdr(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t) {
    if (o->flags & VG_FLAG_EXCLUDED)
        return 0;
    if (hidden(o))
        return VG_HIDDEN;
    vg_status acc = 0;
    if (merge(acc, recompute_if_stale(ctx, o)))
        return acc;
    auto *s = Y(o);
    const vg_rect box = o->geometric;
    if (int16_t(t->scale_exponent & 0xFFFF) != 0) {
        if (merge(acc, vgurrf(&ctx->util, &box, t)) || merge(acc, vguifr(&ctx->util, &box, t)) ||
            merge(acc, apply_substitute_edge(ctx, &s->shape, t)))
            return acc;
        merge(acc, vguirt(&ctx->util, &box, t));
        return acc;
    }
    ut_context *tk = ctx->util.toolkit;
    const int32_t left = std::max(box.x, area->x), top = std::max(box.y, area->y);
    const int32_t right = std::min(box.x + box.width, area->x + area->width);
    const int32_t bottom = std::min(box.y + box.height, area->y + area->height);
    const vg_rect visible{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
    vg_rect device{};
    vg_view_rect clip{};
    if (merge(acc, vgucrt(t, &visible, &device)))
        return acc;
    if (ctx->direction && (ctx->direction->flags & 1) && ctx->direction->layout == 2)
        device.x = ctx->direction->view_width - device.x - device.width;
    if (merge(acc, vguccp(&device, &clip)))
        return acc;
    int16_t saved[4];
    uigrgc(tk, saved);
    int16_t ox = 0, oy = 0;
    uigrgo(tk, &ox, &oy);
    const int16_t shifted[4] = {int16_t(clip.x + ox), int16_t(clip.y + oy), clip.width, clip.height};
    uigrsc(tk, shifted);
    char name[64];
    std::snprintf(name, sizeof name, "%s%s", ctx->symbol_names[s->index % ctx->symbol_count], suffix(s->size_code));
    if (!merge(acc, apply_fill(ctx, &s->shape)))
        merge(acc, vguiic(&ctx->util, name, box.x, box.y, t));
    uigrsc(tk, saved);
    return acc;
}

vg_status vgosmv(vg_context *ctx, vg_object *o, const vg_point *d) {
    if (hidden(o))
        return VG_HIDDEN;
    Y(o)->anchor.x += d->x;
    Y(o)->anchor.y += d->y;
    stale(o);
    return base_move(ctx, o, d);
}

vg_status vgossc(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    if (hidden(o))
        return VG_HIDDEN;
    vg_status acc = 0;
    if (merge(acc, scale_coordinate(&Y(o)->anchor.x, p0->x, p1->x, p2->x)) ||
        merge(acc, scale_coordinate(&Y(o)->anchor.y, p0->y, p1->y, p2->y)))
        return acc;
    stale(o);
    merge(acc, base_scale(ctx, o, p0, p1, p2));
    return acc;
}

vg_status vgosro(vg_context *ctx, vg_object *o, const vg_point *c, int32_t a) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *s = Y(o);
    vg_status acc = 0;
    if ((c->x != s->anchor.x || c->y != s->anchor.y) && merge(acc, vgucrp(c, a, &s->anchor, &s->anchor)))
        return acc;
    s->shape.angle = add_angle(s->shape.angle, a);
    stale(o);
    merge(acc, base_rotate(ctx, o, c, a));
    return acc;
}

vg_status vgospi(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    vg_status acc = 0;
    if (merge(acc, recompute_if_stale(ctx, o)))
        return acc;
    if (vgucir(p, &o->geometric))
        *hit = o;
    return acc;
}

vg_status vgospn(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    return vgospi(ctx, o, p, t, hit);
}

vg_status vgosgc(vg_context *, vg_object *o, vg_point *p) {
    *p = Y(o)->anchor;
    return 0;
}

vg_status vgosrb(vg_context *ctx, vg_object *o, vg_point **points, int32_t *count, int16_t *rotation) {
    if (hidden(o))
        return VG_HIDDEN;
    vg_status acc = 0;
    if (merge(acc, recompute_if_stale(ctx, o)))
        return acc;
    vg_point q[4];
    box_corners_ccw(o->geometric, q);
    *rotation = Y(o)->shape.angle;
    merge(acc, four_points(ctx, q, points, count));
    return acc;
}

vg_status vgosmu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment) {
    vg_status s = vgohmu(ctx, o, size, 1);
    const uint32_t n = *size + uint32_t(sizeof(vg_symbol_object) - sizeof(vg_shape));
    *size = (n + alignment - 1) & ~(alignment - 1);
    return s;
}

// The class part owns nothing: destroying and freeing a record are the shape's own.
vg_status vgosde(vg_context *ctx, vg_object *o) { return vgohde(ctx, o); }
vg_status vgoscf(vg_context *ctx, void *record) { return vgohcf(ctx, record); }
