// Helpers shared by the object classes: status accumulation, the stored form's big-endian
// fields (sign-magnitude for signed geometry), bounded access to stored blocks in a pool
// context, and the common steps of boxes and geometry.
#pragma once

#include <cstring>
#include <initializer_list>

#include "hfk_objects.h"

namespace hfk {

// Merges `s` into `acc`; true when the caller must stop (the merged status is fatal).
inline bool merge(vg_status &acc, vg_status s) {
    if (s != 0)
        vgehfk(&acc, s);
    return s != 0 && vg_is_fatal(s);
}

inline bool hidden(const vg_object *o) { return (o->flags & VG_FLAG_HIDDEN) != 0; }
inline void stale(vg_object *o) { o->flags |= VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE; }
inline uint8_t parent_of(const vg_class &c) { return static_cast<uint8_t>(c.parent_and_id & 0xFF); }
inline uint8_t portable_of(const vg_class &c) { return static_cast<uint8_t>((c.parent_and_id >> 8) & 0xFF); }

// Drawing units per device pixel on each axis.
inline int32_t pixel_x(const vg_context *ctx) { return ctx->dpi_x ? ctx->util.units_per_inch_x / ctx->dpi_x : 0; }
inline int32_t pixel_y(const vg_context *ctx) { return ctx->dpi_y ? ctx->util.units_per_inch_y / ctx->dpi_y : 0; }

// The drawn box of a shape: the geometric box grown by the line width and two device pixels.
inline void grow_drawn(const vg_context *ctx, const vg_shape *s, vg_rect *drawn, int32_t line_factor = 1) {
    const int32_t f = line_factor * s->line_width + 2 * pixel_x(ctx);
    const int32_t g = line_factor * s->line_width + 2 * pixel_y(ctx);
    drawn->x = s->base.geometric.x - (f >> 1);
    drawn->y = s->base.geometric.y - (g >> 1);
    drawn->width = s->base.geometric.width + f;
    drawn->height = s->base.geometric.height + g;
}

// Stores the geometric box for kind bit 1 and the drawn box for bit 2, clearing their bits.
void store_boxes(vg_context *ctx, vg_shape *s, const vg_rect &box, int32_t kind, int32_t line_factor = 1);

// (angle + delta) remainder 23040, keeping the sign of the dividend.
inline int16_t add_angle(int32_t angle, int32_t delta) { return static_cast<int16_t>((angle + delta) % 23040); }

// ---- Stored form ---------------------------------------------------------------------------
inline void put8(uint8_t *p, uint8_t v) { p[0] = v; }
inline void put16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void put32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
inline uint16_t get16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// Sign-magnitude: the top bit the sign, the rest the magnitude (the most negative value has no
// form; it is written as the largest magnitude).
inline void put_sm32(uint8_t *p, int32_t v) {
    const uint32_t m = v < 0 ? (v == INT32_MIN ? 0x7FFFFFFFu : uint32_t(-v)) : uint32_t(v);
    put32(p, v < 0 ? (m | 0x80000000u) : m);
}
inline int32_t get_sm32(const uint8_t *p) {
    const uint32_t w = get32(p);
    const int32_t m = int32_t(w & 0x7FFFFFFFu);
    return (w & 0x80000000u) ? -m : m;
}
inline void put_sm16(uint8_t *p, int16_t v) {
    const uint16_t m = v < 0 ? (v == INT16_MIN ? 0x7FFF : uint16_t(-v)) : uint16_t(v);
    put16(p, v < 0 ? uint16_t(m | 0x8000u) : m);
}
inline int16_t get_sm16(const uint8_t *p) {
    const uint16_t w = get16(p);
    const int16_t m = int16_t(w & 0x7FFF);
    return (w & 0x8000u) ? int16_t(-m) : m;
}

// The same fields in the byte order of the pool a record lies in (`little_endian_records`):
// writers pass the destination context, readers the source.
inline bool little(const vg_context *pool) { return pool->little_endian_records != 0; }
inline void put16(const vg_context *c, uint8_t *p, uint16_t v) {
    if (!little(c))
        return put16(p, v);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(const vg_context *c, uint8_t *p, uint32_t v) {
    if (!little(c))
        return put32(p, v);
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline uint16_t get16(const vg_context *c, const uint8_t *p) {
    return little(c) ? uint16_t(p[0] | p[1] << 8) : get16(p);
}
inline uint32_t get32(const vg_context *c, const uint8_t *p) {
    return little(c) ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : get32(p);
}
inline void put_sm32(const vg_context *c, uint8_t *p, int32_t v) {
    if (!little(c))
        return put_sm32(p, v);
    put32(c, p, uint32_t(v));
}
inline int32_t get_sm32(const vg_context *c, const uint8_t *p) {
    return little(c) ? int32_t(get32(c, p)) : get_sm32(p);
}
inline void put_sm16(const vg_context *c, uint8_t *p, int16_t v) {
    if (!little(c))
        return put_sm16(p, v);
    put16(c, p, uint16_t(v));
}
inline int16_t get_sm16(const vg_context *c, const uint8_t *p) {
    return little(c) ? int16_t(get16(c, p)) : get_sm16(p);
}

// Coordinates read from outside stay within 2^29 drawing units (65536 inches) and line widths
// within 2^24, so that sums of a few of them, widened boxes and rotations cannot overflow.
constexpr int32_t stored_coordinate_limit = 1 << 29;
constexpr int32_t stored_line_width_limit = 1 << 24;
inline bool coordinates_ok(std::initializer_list<int32_t> values) {
    for (int32_t v : values)
        if (v > stored_coordinate_limit || v < -stored_coordinate_limit)
            return false;
    return true;
}

// Offsets of the parts in a stored record: the base part is 4 bytes shorter and the
// graphic-attribute part 1 byte shorter in version 20006.
inline uint32_t base_end(const vg_context *ctx) { return ctx->stored_version == 20006 ? 12 : 16; }
inline uint32_t header_end(const vg_context *ctx) { return ctx->stored_version == 20006 ? 25 : 30; }

// The 32-bit pool handle of a block of the destination (0 for null).
uint32_t handle_of(vg_context *dst, void *block);
// A block allocated in the destination, cleared, with its handle.
vg_status stored_block(vg_context *dst, size_t size, uint8_t **block, uint32_t *handle);
// The bytes of the source pool's block behind a handle when at least `need` of them are there
// (need 0: any), else null. Outside records name blocks only through this.
const uint8_t *resolve(vg_context *src, uint32_t handle, size_t need);
// As resolve, for the readers of the stored form: each block read is charged to the load's
// budget, and a load that has read its budget's worth gets no more.
const uint8_t *read_block(vg_context *src, uint32_t handle, size_t need);
// Charges `bytes` to the load under way; false when the budget is spent.
bool charge(vg_context *src, size_t bytes);
// Bytes left in the pool block from `address` on (0 when it lies in no block).
size_t room_at(vg_context *src, const void *address);

// Reading and writing a class part: the stored record, its size as the class states it, and
// whether the record in hand holds `end` bytes.
inline bool fits(vg_context *src, const uint8_t *record, size_t end) { return room_at(src, record) >= end; }

// The class record used for a stored record: by class byte when the tags match, else by id.
const vg_class *class_for(vg_context *ctx, uint8_t cls, uint8_t tag, uint8_t portable, uint8_t *index);

// Calls the base-class operations through the context's class table entries.
vg_status base_move(vg_context *ctx, vg_object *o, const vg_point *d);
vg_status base_scale(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2);
vg_status base_rotate(vg_context *ctx, vg_object *o, const vg_point *c, int32_t a, int entry = 1);

// Scales v about fixed by (to - fixed) / (from - fixed), or leaves it when from equals fixed.
vg_status scale_coordinate(int32_t *v, int32_t fixed, int32_t from, int32_t to);

// Points of an array rotated about a centre into a new array of the context.
vg_status rotated_copy(vg_context *ctx, const vg_point *centre, int32_t angle, const vg_point *points, int32_t n,
                       vg_point **out);
// A copy of n points in the context (null for 0).
vg_status copy_points(vg_context *ctx, const vg_point *points, int32_t n, vg_point **out);

// Box handles, reshape handles: fills a rubber-band array of four points.
vg_status four_points(vg_context *ctx, const vg_point q[4], vg_point **points, int32_t *count);
inline void box_corners_ccw(const vg_rect &r, vg_point q[4]) {
    q[0] = {r.x, r.y};
    q[1] = {r.x, r.y + r.height};
    q[2] = {r.x + r.width, r.y + r.height};
    q[3] = {r.x + r.width, r.y};
}

// The toolkit's fill and edge state from a shape's attributes, through the utilities' calls.
vg_status apply_fill(vg_context *ctx, const vg_shape *s);
vg_status apply_edge(vg_context *ctx, const vg_shape *s, const vg_view_transform *t);
// A shape's graphic attributes as the utilities' state calls take them.
vgu_graphic_attributes text_attributes(const vg_shape *s);
// The editor's substitute edge look, in the thinnest line whatever the shape's width.
vg_status apply_substitute_edge(vg_context *ctx, const vg_shape *s, const vg_view_transform *t);
// The fill state of an unrotated arc with its fill shape (1 chord, 0 pie).
vg_status apply_arc_fill(vg_context *ctx, const vg_shape *s, uint8_t fill_shape);
// The toolkit colour of a drawing colour index, or -1 without a colour table.
int32_t toolkit_colour(const vg_context *ctx, uint8_t colour);

// A selection handle centred on a point, and the eight handles of a box (corners and middles).
vg_status draw_handle(vg_context *ctx, const vg_point &p, const vg_point *size, const vg_view_transform *t);
vg_status draw_box_handles(vg_context *ctx, const vg_rect &b, const vg_point *size, const vg_view_transform *t);

// The resolution an image is shown at: its own, or the device's when it records none (or 0).
vg_status image_resolution(vg_context *ctx, void *image, int32_t *hres, int32_t *vres);

} // namespace hfk
