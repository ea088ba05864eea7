// The CGM writer (vgbxcx): a drawing as a metafile of one picture with integer VDC, metric
// scaling and indexed colour, the colour table holding exactly the colours the drawing uses.
// Lines, rectangles and polygons are written; every element goes out through `put_element`,
// which chooses the short, long or partitioned form by the parameter length.
//
// Invariants:
//   1. The destination is replaced only when the whole metafile was written: a fatal status
//      discards the write stream and leaves the old file as it was.
//   2. A picture holds at most 255 colours; a drawing that uses more is refused, never cut.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "cgm.h"
#include "hfk_objects.h"
#include "kolvane.h"

namespace {

constexpr char own_metafile_name[] = "Halmor Figure Kit CGM";
constexpr char picture_name[] = "Layout Document";

struct collected_colour {
    uint8_t index;
    uint16_t red, green, blue;
};

struct writer {
    vg_context *ctx;
    vgub_stream *stream;
    uint8_t vdc_octets, vdc_bits;
    uint16_t shift = 0;
    int32_t vdc_width = 0, vdc_height = 0;
    std::vector<collected_colour> colours;
};

// Parameters of one element, gathered before its header is written.
struct params {
    std::vector<uint8_t> bytes;
    params &u8(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    params &u16(uint32_t v) { return u8(v >> 8).u8(v); }
    params &u32(uint32_t v) { return u16(v >> 16).u16(v); }
    // A string: the count octet, or 255 and a 15-bit count for 255 characters or more.
    params &text(const char *t, size_t n) {
        if (n >= 255) {
            u8(255);
            u16(static_cast<uint32_t>(n & 0x7FFF));
        } else {
            u8(static_cast<uint32_t>(n));
        }
        bytes.insert(bytes.end(), t, t + n);
        return *this;
    }
    // Fixed 16.16 of a non-negative value.
    params &fixed(double v) {
        const int32_t whole = static_cast<int16_t>(std::trunc(v));
        return u16(static_cast<uint32_t>(whole)).u16(static_cast<uint32_t>((v - whole) * 65536));
    }
    // An IEEE single of a positive value: halved or doubled into [1, 2) while the exponent is
    // counted, the fraction truncated to 23 bits.
    params &float32(double v) {
        // A page whose reduced resolution is 0 has no finite factor: it is written as the
        // single-precision infinity rather than looping on it.
        if (!std::isfinite(v) || v <= 0)
            return u32(v > 0 ? 0x7F800000u : 0u);
        int exponent = 127;
        while (v >= 2.0) {
            v /= 2;
            ++exponent;
        }
        while (v < 1.0) {
            v *= 2;
            --exponent;
        }
        const uint32_t fraction = static_cast<uint32_t>((v - 1.0) * 8388608.0) & 0x7FFFFF;
        return u32((static_cast<uint32_t>(exponent) << 23) | fraction);
    }
};

bool merge_fatal(vg_status &acc, vg_status s) {
    vgehfk(&acc, s);
    return vg_is_fatal(s);
}

params &vdc(const writer &w, params &p, int32_t v) {
    if (w.vdc_octets == 2)
        return p.u16(static_cast<uint32_t>(v >> w.shift));
    return p.u32(static_cast<uint32_t>(v));
}

vg_status put_element(writer &w, int cls, int id, const params &p) {
    vg_status s = vgubal(w.stream);
    const size_t n = p.bytes.size();
    const uint32_t head = static_cast<uint32_t>(cls << 12 | id << 5);
    if (n <= 30) {
        vgehfk(&s, vgubpu2(w.stream, head | static_cast<uint32_t>(n)));
        vgehfk(&s, vgubpst(w.stream, 0, p.bytes.data(), static_cast<uint32_t>(n)));
        return s;
    }
    vgehfk(&s, vgubpu2(w.stream, head | 31));
    // Past 32767 octets the parameters go out in partitions, each but the last flagged.
    size_t done = 0;
    do {
        const size_t part = std::min<size_t>(n - done, 32766);
        const bool more = done + part < n;
        vgehfk(&s, vgubpu2(w.stream, (more ? 0x8000u : 0u) | static_cast<uint32_t>(part)));
        vgehfk(&s, vgubpst(w.stream, 0, p.bytes.data() + done, static_cast<uint32_t>(part)));
        done += part;
    } while (done < n);
    return s;
}

vg_status put_enum(writer &w, int cls, int id, int32_t v) { return put_element(w, cls, id, params{}.u16(static_cast<uint32_t>(v))); }

// The red, green and blue of a drawing colour index, asked of the toolkit's palette.
bool toolkit_rgb(const writer &w, uint8_t index, collected_colour *out) {
    const graphics_context &u = w.ctx->util;
    if (!u.colour_values || !u.colour_count || index >= u.colour_count)
        return false;
    ui_colour c{};
    c.mask = 2;
    auto *palette = static_cast<ui_palette *>(w.ctx->palette ? w.ctx->palette->colour_map : nullptr);
    if (uicofi(u.toolkit, palette, u.colour_values[index], &c) != 0)
        return false;
    *out = {index, c.red, c.green, c.blue};
    return true;
}

vg_status collect(writer &w, uint8_t index) {
    for (const collected_colour &c : w.colours)
        if (c.index == index)
            return 0;
    collected_colour c{};
    if (!toolkit_rgb(w, index, &c)) {
        vg_status s = 0;
        vgetk(w.ctx->util.toolkit, &s);
        return s;
    }
    if (w.colours.size() == 255)
        return VGBX_TOO_MANY_COLOURS;
    w.colours.push_back(c);
    return 0;
}

vg_status colour(const writer &w, params &p, uint8_t index) {
    for (size_t i = 0; i < w.colours.size(); ++i)
        if (w.colours[i].index == index) {
            p.u8(static_cast<uint32_t>(i));
            return 0;
        }
    return VGBX_UNKNOWN_COLOUR;
}

vg_status put_colour(writer &w, int cls, int id, uint8_t index) {
    params p;
    vg_status s = colour(w, p, index);
    return s ? s : put_element(w, cls, id, p);
}

int32_t line_type(uint8_t dash) {
    static const int32_t types[8] = {1, 3, 2, 4, -1, -2, 5, 1};
    return types[dash & 7];
}

bool is(writer &w, const vg_object *o, int cls) { return vglsup(w.ctx, cls, o->cls) != 0; }

vg_status interior(writer &w, const vg_shape &s) {
    vg_status st = 0;
    if (s.fill_pattern == 255) {
        vgehfk(&st, put_enum(w, 3, 4, 1));
        vgehfk(&st, put_enum(w, 5, 22, 4));
        return st;
    }
    const graphics_context &u = w.ctx->util;
    const char *name = u.pattern_names && s.fill_pattern < u.pattern_count ? u.pattern_names[s.fill_pattern] : nullptr;
    const bool solid = name && std::strcmp(name, "solid") == 0;
    const bool transparent = name && std::strcmp(name, "transparent") == 0;
    if (!solid && !transparent) {
        vgehfk(&st, put_enum(w, 3, 4, 0));
        if (merge_fatal(st, put_colour(w, 5, 23, s.fill_colour)) || merge_fatal(st, put_colour(w, 3, 3, s.fill_background)))
            return st;
        vgehfk(&st, put_enum(w, 5, 22, 3));
        vgehfk(&st, put_element(w, 5, 24, params{}.u16(static_cast<uint32_t>(-int32_t(s.fill_pattern) - 1))));
        return st;
    }
    if (merge_fatal(st, put_colour(w, 5, 23, solid ? s.fill_colour : s.fill_background)))
        return st;
    vgehfk(&st, put_enum(w, 5, 22, 1));
    return st;
}

vg_status edge(writer &w, const vg_shape &s, bool open) {
    vg_status st = 0;
    params width;
    vdc(w, width, s.line_width);
    const int32_t type = line_type(s.line_styles & 7);
    vgehfk(&st, put_enum(w, 5, 30, s.edge_pattern != 255 && !open ? 1 : 0));
    vgehfk(&st, put_element(w, 5, 27, params{}.u16(static_cast<uint32_t>(type))));
    vgehfk(&st, put_element(w, 5, 28, width));
    if (merge_fatal(st, put_colour(w, 5, 29, s.edge_colour)) || !open)
        return st;
    vgehfk(&st, put_element(w, 5, 2, params{}.u16(static_cast<uint32_t>(type))));
    vgehfk(&st, put_element(w, 5, 3, width));
    merge_fatal(st, put_colour(w, 5, 4, s.edge_colour));
    return st;
}

vg_status points_element(writer &w, int id, const vg_point *points, uint32_t count) {
    params p;
    for (uint32_t i = 0; i < count; ++i) {
        vdc(w, p, points[i].x);
        vdc(w, p, points[i].y);
    }
    return put_element(w, 4, id, p);
}

// A full turn: CIRCLE over square bounds (its rotation changes nothing), else ELLIPSE through
// the ends of two conjugate diameters, the points at 0 and 90 degrees turned by the rotation.
vg_status full_turn(writer &w, const vg_arc_object &a) {
    const vg_rect &b = a.rect;
    const vg_point c{b.x + b.width / 2, b.y + b.height / 2};
    if (b.width == b.height) {
        params p;
        vdc(w, vdc(w, p, c.x), c.y);
        vdc(w, p, b.height / 2);
        return put_element(w, 4, 12, p);
    }
    const vg_arc quarter{b, 0, 5760};
    vg_point ends[2];
    vg_status st = vgucep(&quarter, &ends[0], &ends[1]);
    if (a.shape.angle)
        for (vg_point &e : ends)
            vgehfk(&st, vgucrp(&c, a.shape.angle, &e, &e));
    if (vg_is_fatal(st))
        return st;
    const vg_point points[3] = {c, ends[0], ends[1]};
    vgehfk(&st, points_element(w, 17, points, 3));
    return st;
}

vg_status shape(writer &w, vg_object *o) {
    const auto &s = *reinterpret_cast<const vg_shape *>(o);
    const bool line = is(w, o, 5), polygon = is(w, o, 7);
    const bool open = line || (polygon && !reinterpret_cast<const vg_polygon_object *>(o)->closed);
    vg_status st = 0;
    if (merge_fatal(st, interior(w, s)) || merge_fatal(st, edge(w, s, open)))
        return st;
    if (line) {
        const auto *l = reinterpret_cast<const vg_line_object *>(o);
        const vg_point ends[2] = {l->p1, l->p2};
        vgehfk(&st, points_element(w, 2, ends, 2));
    } else if (polygon) {
        const auto *p = reinterpret_cast<const vg_polygon_object *>(o);
        const vg_point *points = s.angle && p->rotated ? p->rotated : p->points;
        vgehfk(&st, points_element(w, 7, points, p->count));
        if (open)
            vgehfk(&st, points_element(w, 1, points, p->count));
    } else if (is(w, o, 3)) {
        vgehfk(&st, full_turn(w, *reinterpret_cast<const vg_arc_object *>(o)));
    } else {
        const auto *r = reinterpret_cast<const vg_rectangle_object *>(o);
        if (s.angle) {
            vgehfk(&st, points_element(w, 7, r->corners, 4));
        } else {
            const vg_point corners[2] = {{r->box.x, r->box.y}, {r->box.x + r->box.width, r->box.y + r->box.height}};
            vgehfk(&st, points_element(w, 11, corners, 2));
        }
    }
    return st;
}

// Arcs are written when they make a full turn; partial arcs are not written yet.
bool written_shape(writer &w, const vg_object *o) {
    if (is(w, o, 3)) {
        const auto *a = reinterpret_cast<const vg_arc_object *>(o);
        return a->start == a->end;
    }
    return is(w, o, 5) || is(w, o, 7) || is(w, o, 8);
}

vg_status metafile_header(writer &w) {
    vg_status st = 0;
    const size_t name_length = sizeof own_metafile_name - 1;
    vgehfk(&st, put_element(w, 0, 1, params{}.text(own_metafile_name, name_length)));
    vgehfk(&st, put_element(w, 1, 1, params{}.u16(2)));
    const std::time_t now = std::time(nullptr);
    char when[32] = {};
    const char *text = std::ctime(&now);
    std::strncpy(when, text ? text : "", sizeof when - 1);
    vgehfk(&st, put_element(w, 1, 2, params{}.text(when, std::strlen(when))));
    vgehfk(&st, put_enum(w, 1, 3, 0));
    vgehfk(&st, put_element(w, 1, 4, params{}.u16(16)));
    vgehfk(&st, put_element(w, 1, 5, params{}.u16(1).u16(16).u16(16)));
    vgehfk(&st, put_element(w, 1, 6, params{}.u16(16)));
    vgehfk(&st, put_element(w, 1, 7, params{}.u16(16)));
    vgehfk(&st, put_element(w, 1, 8, params{}.u16(8)));
    vgehfk(&st, put_element(w, 1, 9, params{}.u16(255)));
    vgehfk(&st, put_element(w, 1, 10, params{}.u16(0).u16(0).u16(0).u16(65535).u16(65535).u16(65535)));
    vgehfk(&st, put_element(w, 1, 11, params{}.u16(1).u16(0xFFFF).u16(1)));
    return st;
}

vg_status picture_header(writer &w, const int32_t page[2], int unit_flag) {
    int32_t width = page[0], height = page[1];
    if (unit_flag == 1) {
        width = static_cast<int32_t>(width / 2.54);
        height = static_cast<int32_t>(height / 2.54);
    }
    if (w.vdc_octets == 2) {
        uint32_t larger = static_cast<uint32_t>(std::max(std::max(width, height), 0));
        uint16_t n = 0;
        for (; larger; larger >>= 1)
            ++n;
        w.shift = n > 15 ? n - 15 : n;
    }
    const int32_t rx = w.ctx->util.units_per_inch_x >> w.shift, ry = w.ctx->util.units_per_inch_y >> w.shift;
    // Kept in 32 bits whatever the page size: VDC values beyond them could not be written.
    const auto product = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} * b, INT32_MIN, INT32_MAX));
    };
    w.vdc_width = product(width, rx);
    w.vdc_height = product(height, ry);
    vg_status st = 0;
    vgehfk(&st, put_element(w, 0, 3, params{}.text(picture_name, sizeof picture_name - 1)));
    vgehfk(&st, put_element(w, 2, 1, params{}.u16(1).float32(25.4 / ((rx + ry) / 2))));
    vgehfk(&st, put_enum(w, 2, 2, 0));
    vgehfk(&st, put_enum(w, 2, 3, 0));
    vgehfk(&st, put_enum(w, 2, 4, 1));
    vgehfk(&st, put_enum(w, 2, 5, 0));
    vgehfk(&st, put_element(w, 3, 1, params{}.u16(w.vdc_bits)));
    params extent;
    for (int32_t v : {0, w.vdc_height, w.vdc_width, 0}) {
        if (w.vdc_octets == 2)
            extent.u16(static_cast<uint32_t>(v));
        else
            extent.u32(static_cast<uint32_t>(v));
    }
    vgehfk(&st, put_element(w, 2, 6, extent));
    vgehfk(&st, put_element(w, 2, 7, params{}.u16(65535).u16(65535).u16(65535)));
    return st;
}

vg_status picture_body(writer &w, vg_object *root) {
    graphics_context *u = &w.ctx->util;
    vgu_selection_cell *list = nullptr;
    vg_status st = vgutat(u, root, &list, nullptr, nullptr, 0);
    std::vector<vg_object *> objects;
    for (vgu_selection_cell *c = list; c;) {
        vgu_selection_cell *next = c->next;
        objects.push_back(static_cast<vg_object *>(c->object));
        u->release(u->user_data, c);
        c = next;
    }
    if (vg_is_fatal(st))
        return st;
    for (vg_object *o : objects) {
        if (!written_shape(w, o))
            continue;
        const auto &s = *reinterpret_cast<const vg_shape *>(o);
        for (uint8_t index : {s.edge_colour, s.edge_background, s.fill_background, s.fill_colour})
            if (merge_fatal(st, collect(w, index)))
                return st;
    }
    vgehfk(&st, put_element(w, 0, 4, params{}));
    vgehfk(&st, put_enum(w, 3, 4, 1));
    vgehfk(&st, put_enum(w, 5, 11, 2));
    vgehfk(&st, put_element(w, 5, 12, params{}.fixed(1.0)));
    vgehfk(&st, put_enum(w, 5, 17, 0));
    if (!w.colours.empty()) {
        params table;
        table.u8(0);
        for (const collected_colour &c : w.colours)
            table.u16(c.red).u16(c.green).u16(c.blue);
        vgehfk(&st, put_element(w, 5, 34, table));
    }
    for (vg_object *o : objects)
        if (written_shape(w, o) && merge_fatal(st, shape(w, o)))
            return st;
    return st;
}

} // namespace

extern "C" {

vg_status vgbxcx(vg_context *ctx, const int32_t page[2], int unit_flag, const char *path, vg_object *root,
                 uint8_t vdc_bits) {
    writer w{};
    w.ctx = ctx;
    w.vdc_bits = vdc_bits;
    w.vdc_octets = vdc_bits == 16 ? 2 : 4;
    vg_status st = vgubop(&ctx->util, &w.stream, path, 0);
    if (st != 0)
        return st;
    if (!merge_fatal(st, metafile_header(w)) && !merge_fatal(st, picture_header(w, page, unit_flag)) &&
        !(root && merge_fatal(st, picture_body(w, root)))) {
        vgehfk(&st, put_element(w, 0, 5, params{}));
        vgehfk(&st, put_element(w, 0, 2, params{}));
    }
    if (vg_is_fatal(st)) {
        vgubdi(w.stream);
        return st;
    }
    vgehfk(&st, vgubcl(w.stream));
    return st;
}

} // extern "C"
