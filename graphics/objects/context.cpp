// The graphics context's stock defaults, memory through its entries, the pool contexts in
// which stored records are built and read, and bounded access to stored blocks.
#include <cstring>

#include "hfk_commands.h"
#include "kolvane.h"
#include "objects_internal.h"

namespace {

uint32_t pool_no_reallocate(void *, void **, void *, size_t) { return VG_NO_MEMORY_TO_GROW; }
// A pool gives its blocks back all at once.
void pool_no_release(void *, void *) {}

const char *const stock_symbols[24] = {"hfk00", "hfk01", "hfk02", "hfk03", "hfk04", "hfk05", "hfk06", "hfk07",
                                       "hfk08", "hfk09", "hfk10", "hfk11", "hfk12", "hfk13", "hfk14", "hfk15",
                                       "hfk16", "hfk17", "hfk18", "hfk19", "hfk20", "hfk21", "hfk22", "hfk23"};
// A stock context names one pattern, "solid", so that every number but
// VG_PATTERN_TRANSPARENT fills in the foreground colour; the table ends with the entry that
// names no pattern. Hosts give the library's table ("transparent" first, "solid" second).
const char *const stock_patterns[2] = {"solid", nullptr};

} // namespace

void vg_context_defaults(vg_context *ctx) {
    if (!ctx->util.drawing)
        ctx->util.drawing = vgu_toolkit_surface_drawing();
    ctx->util.classes = hfkast;
    ctx->util.host_size = sizeof(vg_context);
    ctx->class_count = VG_CLASS_COUNT;
    ctx->util.units_per_inch_x = ctx->util.units_per_inch_y = 8192;
    ctx->dpi_x = ctx->dpi_y = 96;
    ctx->arrowhead_unit = 1820;
    ctx->default_line_width = 113;
    ctx->util.default_line_width = 113;
    ctx->default_join = 0x20;
    ctx->default_oval_rx = ctx->default_oval_ry = 1130;
    ctx->symbol_names = stock_symbols;
    ctx->symbol_count = 24;
    ctx->util.pattern_names = stock_patterns;
    ctx->util.pattern_count = 1;
    ctx->stored_version = VG_STORED_VERSION;
}

void vg_context_over_toolkit(vg_context *ctx, ut_context *toolkit) {
    ctx->util.toolkit = toolkit;
    ctx->util.allocate = [](void *u, void **out, size_t n) { return vgmemvm(static_cast<ut_context *>(u), out, n); };
    // The block grown is the one given; callers may hand an empty out slot beside it.
    ctx->util.reallocate = [](void *u, void **p, void *old, size_t n) {
        if (old)
            *p = old;
        return vgmemvr(static_cast<ut_context *>(u), p, n);
    };
    ctx->util.release = [](void *u, void *b) { vgmemvf(static_cast<ut_context *>(u), b); };
    ctx->util.user_data = toolkit;
    vg_context_defaults(ctx);
}

vg_status vg_alloc(vg_context *ctx, void **out, size_t size) {
    *out = nullptr;
    return ctx->util.allocate(ctx->util.user_data, out, size);
}

vg_status vg_realloc(vg_context *ctx, void **block, size_t size) {
    if (!*block)
        return vg_alloc(ctx, block, size);
    return ctx->util.reallocate(ctx->util.user_data, block, *block, size);
}

void vg_free(vg_context *ctx, void *block) {
    if (block)
        ctx->util.release(ctx->util.user_data, block);
}

vg_status vg_pool_context(const vg_context *parent, vg_context *derived, vgu_pool *pool, uint32_t block_size) {
    *derived = *parent;
    derived->pool = nullptr;
    const vg_status s = vgumst(&parent->util, &derived->util, pool, block_size, 0);
    if (s != 0)
        return s;
    derived->pool = pool;
    derived->util.allocate_clears = 0;
    derived->util.reallocate = pool_no_reallocate;
    derived->util.release = pool_no_release;
    // Handle 0 stands for "no block": the first bytes of the pool are never handed out.
    void *pad = nullptr;
    return vg_alloc(derived, &pad, 4);
}

void vg_set_current_surface(vg_context *ctx, void *surface) {
    ctx->current_surface = surface;
    ctx->surface_type_known = false;
}

int32_t vg_current_surface_type(vg_context *ctx) {
    if (ctx->surface_type_known && ctx->surface_type_of == ctx->current_surface)
        return ctx->surface_type;
    ui_surface_info info{};
    info.mask = 0x1;
    if (uisfg(ctx->util.toolkit, static_cast<ui_surface *>(ctx->current_surface), &info) != 0)
        return 0;
    ctx->surface_type = info.type;
    ctx->surface_type_of = ctx->current_surface;
    ctx->surface_type_known = true;
    return info.type;
}

void vg_pool_release(vg_context *derived) {
    if (derived->pool)
        vgumfr(&derived->util, derived->pool);
    derived->pool = nullptr;
}

namespace hfk {

uint32_t handle_of(vg_context *dst, void *block) {
    uint32_t h = 0;
    if (block && dst->util.address_to_handle)
        dst->util.address_to_handle(dst->util.user_data, &h, block);
    return h;
}

vg_status stored_block(vg_context *dst, size_t size, uint8_t **block, uint32_t *handle) {
    void *p = nullptr;
    const vg_status s = vg_alloc(dst, &p, size);
    *block = static_cast<uint8_t *>(p);
    if (p)
        std::memset(p, 0, size);
    *handle = handle_of(dst, p);
    return s;
}

size_t room_at(vg_context *src, const void *address) {
    if (!src->pool || !address)
        return 0;
    // A pool filled from outside bytes holds records only up to the used part of its last
    // block: what lies past it was never read in, so no record or reference may reach into it.
    const auto *a = static_cast<const uint8_t *>(address);
    const vgu_pool *pool = src->pool;
    for (const vgu_block_node *n = pool->first; n; n = n->next) {
        const size_t used = src->used_part_only && n == pool->current ? pool->block_size - pool->bytes_left
                                                                       : pool->block_size;
        if (n->data && a >= n->data && a < n->data + used)
            return size_t(n->data + used - a);
    }
    return 0;
}

const uint8_t *resolve(vg_context *src, uint32_t handle, size_t need) {
    if (!src->pool || handle == 0)
        return nullptr;
    const auto *p = static_cast<const uint8_t *>(vgumga(src->pool, &handle));
    if (!p || room_at(src, p) < (need ? need : 1))
        return nullptr;
    return p;
}

bool charge(vg_context *src, size_t bytes) {
    if (src->stored_budget < bytes)
        return false;
    src->stored_budget -= uint32_t(bytes);
    return true;
}

const uint8_t *read_block(vg_context *src, uint32_t handle, size_t need) {
    const uint8_t *p = resolve(src, handle, need);
    return p && charge(src, need ? need : 1) ? p : nullptr;
}

void store_boxes(vg_context *ctx, vg_shape *s, const vg_rect &box, int32_t kind, int32_t line_factor) {
    if (kind & 1) {
        s->base.geometric = box;
        s->base.flags &= ~VG_FLAG_GEOMETRY_STALE;
    }
    if (kind & 2) {
        const vg_rect keep = s->base.geometric;
        s->base.geometric = box;
        grow_drawn(ctx, s, &s->base.drawn, line_factor);
        s->base.geometric = keep;
        s->base.flags &= ~VG_FLAG_DRAWN_STALE;
    }
}

vg_status scale_coordinate(int32_t *v, int32_t fixed, int32_t from, int32_t to) {
    if (from == fixed)
        return 0;
    int32_t d = 0;
    const vg_status s = vgunsc(*v - fixed, to - fixed, from - fixed, 0, &d);
    if (s == 0)
        *v = fixed + d;
    return s;
}

vg_status copy_points(vg_context *ctx, const vg_point *points, int32_t n, vg_point **out) {
    *out = nullptr;
    if (n <= 0 || !points)
        return 0;
    void *p = nullptr;
    const vg_status s = vg_alloc(ctx, &p, size_t(n) * sizeof(vg_point));
    if (s != 0 && !p)
        return s;
    std::memcpy(p, points, size_t(n) * sizeof(vg_point));
    *out = static_cast<vg_point *>(p);
    return s;
}

vg_status rotated_copy(vg_context *ctx, const vg_point *centre, int32_t angle, const vg_point *points, int32_t n,
                       vg_point **out) {
    vg_status acc = 0;
    if (merge(acc, copy_points(ctx, points, n, out)) || !*out)
        return acc;
    for (int32_t i = 0; i < n; ++i)
        if (merge(acc, vgucrp(centre, angle, &(*out)[i], &(*out)[i]))) {
            vg_free(ctx, *out);
            *out = nullptr;
            return acc;
        }
    return acc;
}

vg_status four_points(vg_context *ctx, const vg_point q[4], vg_point **points, int32_t *count) {
    vg_status s = copy_points(ctx, q, 4, points);
    *count = *points ? 4 : 0;
    return s;
}

const vg_class *class_for(vg_context *ctx, uint8_t cls, uint8_t tag, uint8_t portable, uint8_t *index) {
    uint8_t i = tag == ctx->util.program_id ? cls : portable;
    if (tag != ctx->util.program_id) {
        // A host table may place classes elsewhere: look the portable id up.
        for (uint8_t k = 0; k < ctx->class_count; ++k)
            if (portable_of(ctx->util.classes[k]) == portable) {
                i = k;
                break;
            }
    }
    if (i >= ctx->class_count)
        return nullptr;
    *index = i;
    return &ctx->util.classes[i];
}

vg_status base_move(vg_context *ctx, vg_object *o, const vg_point *d) {
    return ctx->util.classes[1].mv ? ctx->util.classes[1].mv(ctx, o, d) : 0;
}
vg_status base_scale(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    return ctx->util.classes[1].sc ? ctx->util.classes[1].sc(ctx, o, p0, p1, p2) : 0;
}
vg_status base_rotate(vg_context *ctx, vg_object *o, const vg_point *c, int32_t a, int entry) {
    return ctx->util.classes[entry].ro ? ctx->util.classes[entry].ro(ctx, o, c, a) : 0;
}

} // namespace hfk

vg_status vgulvg(vg_context *ctx) {
    // The command still pending is dropped as it stands, without running its commit.
    vgcfoh(ctx);
    vgfnde(ctx);
    vgtxde(ctx);
    if (ctx->editor.release)
        ctx->editor.release(ctx);
    vgagde(ctx);
    return 0;
}

void vguclim(vg_context *ctx, vg_object *const *objects, const vg_rect *rects, int32_t count, void *view,
             const vg_rect *limits, const char *message_name, void *argument, int32_t *answer) {
    *answer = 0;
    vg_rect bounds{};
    if (view) {
        // The view's size comes from the editor that owns it; its statuses are not looked at.
        int32_t width = 0, height = 0;
        int16_t shift = 0;
        if (ctx->editor.view_size)
            ctx->editor.view_size(ctx, view, &width, &height, &shift);
        vgunsc(width, ctx->util.units_per_inch_x, ctx->dpi_x, 0, &bounds.width);
        vgunsc(height, ctx->util.units_per_inch_y, ctx->dpi_y, 0, &bounds.height);
    } else if (limits) {
        bounds = *limits;
    } else {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const vg_rect *item = nullptr;
        if (objects) {
            if (const vg_class *c = vg_class_of(ctx, objects[i]); c && c->bb)
                c->bb(ctx, objects[i], 5);
            item = &objects[i]->geometric;
        } else {
            item = &rects[i];
        }
        if (!vgucar(&bounds, item)) {
            if (ctx->editor.alert_with_answer)
                ctx->editor.alert_with_answer(ctx, 3, argument, "ok", message_name, answer);
            return;
        }
    }
}
