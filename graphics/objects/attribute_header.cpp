// The graphic-attribute header (class 1): line width, rotation, colours, patterns and line
// styles shared by every shape, and their 14-byte stored part (13 in version 20006, where the
// drawing-styles byte is absent; the angle is plain two's complement before version 20010).
#include <cstring>
#include <initializer_list>

#include "objects_internal.h"

using namespace hfk;

namespace {

// Copies into the shape just the fields whose mask bit is set, so an unset bit leaves the old
// value alone. vgohcr runs it over the defaults and vgohst over a live shape.
void apply(vg_context *, vg_shape *s, const vgoh_record *r) {
    const uint32_t m = r->mask;
    if (m & 0x1)
        s->line_width = r->line_width;
    if (m & 0x2)
        s->angle = r->angle;
    if (m & 0x4) s->edge_colour = r->edge_colour;
    if (m & 0x8) s->edge_background = r->edge_background;
    if (m & 0x10) s->edge_pattern = r->edge_pattern;
    if (m & 0x20) s->fill_colour = r->fill_colour;
    if (m & 0x40) s->fill_background = r->fill_background;
    if (m & 0x80) s->fill_pattern = r->fill_pattern;
    // Dash, cap and join share one byte: bits 0-2, 3-4 and 5-6. Record values arrive already in
    // position, not shifted down. With line_styles 0x62 and cap 0x08, clearing 0x18 leaves 0x62
    // and the result is 0x6A, dash and join untouched.
    if (m & 0x100) s->line_styles = uint8_t((s->line_styles & ~0x07) | (r->dash & 0x07));
    if (m & 0x200) s->line_styles = uint8_t((s->line_styles & ~0x18) | (r->cap & 0x18));
    if (m & 0x400) s->line_styles = uint8_t((s->line_styles & ~0x60) | (r->join & 0x60));
    if (m & 0x800) s->drawing_styles = uint8_t((s->drawing_styles & ~0x07) | (r->transfer & 0x07));
    if (m & 0x1000) s->drawing_styles = uint8_t((s->drawing_styles & ~0x38) | (r->style_3d & 0x38));
    // Width, angle, cap and join can change the area a shape covers, so they call stale; colours,
    // patterns, dash, transfer and 3D style do not.
    if (m & (0x1 | 0x2 | 0x200 | 0x400))
        stale(&s->base);
}

} // namespace

// Builds the base first, then fills in the context defaults, then lets the record override them.
// The class in the record decides how much memory vgobcr allocates, so it must be one whose object
// is at least a vg_shape.
vg_status vgohcr(vg_context *ctx, vg_object **out, void *record) {
    vg_status acc = 0;
    if (merge(acc, vgobcr(ctx, out, record)) || !*out)
        return acc;
    auto *s = reinterpret_cast<vg_shape *>(*out);
    const uint8_t *d = ctx->default_attributes;
    s->line_width = ctx->default_line_width;
    s->angle = 0;
    s->edge_colour = d[0];
    s->edge_background = d[1];
    s->edge_pattern = d[2];
    s->fill_colour = d[3];
    s->fill_background = d[4];
    s->fill_pattern = d[5];
    // The dash default comes from the attribute bytes, cap and join from their own context fields.
    // For d[6] = 2, cap 0x08 and join 0x40 the byte becomes 0x4A.
    s->line_styles = uint8_t((d[6] & 0x07) | (ctx->default_cap & 0x18) | (ctx->default_join & 0x60));
    s->drawing_styles = uint8_t((ctx->default_transfer & 0x07) | (ctx->default_3d_style & 0x38));
    apply(ctx, s, static_cast<vgoh_record *>(record));
    return acc;
}

vg_status vgohst(vg_context *ctx, vg_object *o, void *record, uint8_t record_class) {
    if (!o)
        return VG_NULL_OBJECT;
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_HEADER, record_class);
    vg_status acc = 0;
    if (S == VG_CLASS_HEADER) {
        // The attributes go in before the base part because vgobst ends by notifying dependent
        // objects, which must find the new values in place.
        apply(ctx, reinterpret_cast<vg_shape *>(o), static_cast<vgoh_record *>(record));
        if (merge(acc, vgobst(ctx, o, record, record_class)))
            return acc;
    } else if (ctx->util.classes[S].st && merge(acc, ctx->util.classes[S].st(ctx, o, record, record_class))) {
        return acc;
    }
    return acc;
}

vg_status vgohgt(vg_context *ctx, vg_object *o, void *record, uint8_t record_class) {
    if (!o)
        return VG_NULL_OBJECT;
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_HEADER, record_class);
    // When the lookup picks another class, the record is passed on untouched to that class; an
    // empty slot counts as success.
    if (S != VG_CLASS_HEADER)
        return ctx->util.classes[S].gt ? ctx->util.classes[S].gt(ctx, o, record, record_class) : 0;
    auto *r = static_cast<vgoh_record *>(record);
    const auto *s = reinterpret_cast<const vg_shape *>(o);
    const uint32_t m = r->mask;
    if (m & 0x1) r->line_width = s->line_width;
    if (m & 0x2) r->angle = s->angle;
    if (m & 0x4) r->edge_colour = s->edge_colour;
    if (m & 0x8) r->edge_background = s->edge_background;
    if (m & 0x10) r->edge_pattern = s->edge_pattern;
    if (m & 0x20) r->fill_colour = s->fill_colour;
    if (m & 0x40) r->fill_background = s->fill_background;
    if (m & 0x80) r->fill_pattern = s->fill_pattern;
    if (m & 0x100) r->dash = s->line_styles & 0x07;
    // Cap, join and 3D style are returned in their bit positions, so a cap of 0x08 reads back as
    // 0x08 and can go straight into a set call.
    if (m & 0x200) r->cap = s->line_styles & 0x18;
    if (m & 0x400) r->join = s->line_styles & 0x60;
    if (m & 0x800) r->transfer = s->drawing_styles & 0x07;
    if (m & 0x1000) r->style_3d = s->drawing_styles & 0x38;
    // The same pointer is read as a vgob_record here, so the base part has to sit at the front of
    // vgoh_record.
    return vgobgt(ctx, o, record, record_class);
}

vg_status vgohcn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    if (merge(acc, vgobcn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        const auto *s = reinterpret_cast<const vg_shape *>(o);
        // The written base part is 16 bytes; the width takes the next 4, the angle 2 and the
        // single-byte attributes 8.
        uint8_t *p = static_cast<uint8_t *>(*result) + 16;
        put_sm32(dst, p, s->line_width);
        put_sm16(dst, p + 4, s->angle);
        const uint8_t bytes[8] = {s->edge_colour, s->edge_background, s->edge_pattern, s->fill_colour,
                                  s->fill_background, s->fill_pattern, s->line_styles, s->drawing_styles};
        std::memcpy(p + 6, bytes, 8);
    } else if (kind == 2 || kind == 5) {
        auto *s = static_cast<vg_shape *>(*result);
        // For these kinds o points at stored bytes, not at an object. The base part ends at 12 or
        // 16 depending on the version, hence base_end rather than a constant.
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + base_end(src);
        s->line_width = get_sm32(src, p);
        // Before version 20010 the bits are taken as they are: 0xFFF6 gives -10.
        s->angle = src->stored_version < 20010 ? int16_t(get16(src, p + 4)) : get_sm16(src, p + 4);
        const uint8_t *b = p + 6;
        s->edge_colour = b[0];
        s->edge_background = b[1];
        s->edge_pattern = b[2];
        s->fill_colour = b[3];
        s->fill_background = b[4];
        s->fill_pattern = b[5];
        s->line_styles = b[6];
        // In version 20006 the part ends at b[6], so b[7] would already belong to whatever
        // follows.
        s->drawing_styles = src->stored_version == 20006 ? 0 : b[7];
        if (s->line_width > stored_line_width_limit || s->line_width < -stored_line_width_limit) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
    } else if (kind == 3) {
        auto *d = static_cast<vg_shape *>(*result);
        const auto *s = reinterpret_cast<const vg_shape *>(o);
        // The base is left out of the copy because vgobcn has already given it the destination's
        // class index, tag and name.
        std::memcpy(reinterpret_cast<uint8_t *>(d) + sizeof(vg_object), reinterpret_cast<const uint8_t *>(s) + sizeof(vg_object),
                    sizeof(vg_shape) - sizeof(vg_object));
    }
    return acc;
}

vg_status vgohde(vg_context *ctx, vg_object *o) { return vgobde(ctx, o); }
vg_status vgohcf(vg_context *ctx, void *record) { return vgobcf(ctx, record); }

vg_status vgohmu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment) {
    vg_status s = vgobmu(ctx, o, size, alignment);
    // The base size may already be rounded; the attribute bytes are added and the sum rounded
    // again. The alignment must be a power of two, or 0 for no rounding: 45 with alignment 8 gives
    // 48.
    const uint32_t n = *size + uint32_t(sizeof(vg_shape) - sizeof(vg_object));
    *size = alignment ? (n + alignment - 1) & ~(alignment - 1) : n;
    return s;
}

vg_status vgohmp(vg_context *, vg_object *o, const uint16_t *map, int32_t kind) {
    if (kind != 1)
        return 0;
    auto *s = reinterpret_cast<vg_shape *>(o);
    // Patterns are not colours and stay as they are. Each colour byte indexes the map directly, so
    // the map needs an entry for every colour value in use, up to 256; the high byte of an entry
    // is dropped.
    for (uint8_t *c : {&s->edge_colour, &s->edge_background, &s->fill_colour, &s->fill_background})
        *c = uint8_t(map[*c] & 0xFF);
    return 0;
}

vg_status vgohcs(vg_context *, vg_object *o, int32_t *answer) {
    *answer = reinterpret_cast<vg_shape *>(o)->angle != 0;
    return 0;
}

vg_status vgohce(vg_context *ctx, vg_object *o) {
    // The parent comes from the object's own class, so o->cls must be a valid table index.
    const uint8_t parent = parent_of(ctx->util.classes[o->cls]);
    return ctx->util.classes[parent].ce ? ctx->util.classes[parent].ce(ctx, o) : 0;
}
