// The CGM writer (vgbxcx): a drawing as a metafile of one picture with integer VDC, metric
// scaling and indexed colour, the colour table holding exactly the colours the drawing uses and
// the font list exactly its faces. Lines, rectangles, ovals, polygons, arcs, symbols and texts
// are written (image objects write nothing); every element goes out through `put_element`,
// which chooses the short, long or partitioned form by the parameter length.
//
// Invariants:
//   1. The destination is replaced only when the whole metafile was written: a fatal status
//      discards the write stream and leaves the old file as it was.
//   2. A picture holds at most 255 colours and 255 faces; a drawing that uses more is refused,
//      never cut.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cgm.h"
#include "hfk_objects.h"
#include "kolvane.h"

namespace {

constexpr char own_metafile_name[] = "Halmor Figure Kit CGM";
constexpr char picture_name[] = "Layout Document";

// The position of an entry in `writer::colours` is its colour index in the metafile, while `index`
// is the drawing's own number for it. Components keep the full 16 bits, which matches the 0 to
// 65535 colour value extent written in the header.
struct collected_colour {
    uint8_t index;
    uint16_t red, green, blue;
};

// State shared by all the put functions. `shift` must be settled by `picture_header` before any
// coordinate is written, and `colours` and `faces` must be complete before the first object is
// drawn, because attributes refer to entries by position.
struct writer {
    vg_context *ctx;
    vgub_stream *stream;
    uint8_t vdc_octets, vdc_bits;
    // Stays 0 for 32-bit VDC, where coordinates are written as they are.
    uint16_t shift = 0;
    int32_t vdc_width = 0, vdc_height = 0;
    std::vector<collected_colour> colours;
    std::vector<std::string> faces;
};

// Parameters of one element, gathered before its header is written.
struct params {
    std::vector<uint8_t> bytes;
    // Keeps the low octet only; `u16` and `u32` rely on this cut to split a value, high octet
    // first. Negative numbers cast to unsigned therefore come out in two's complement, so -1 as a
    // `u16` is FF FF.
    params &u8(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    params &u16(uint32_t v) { return u8(v >> 8).u8(v); }
    params &u32(uint32_t v) { return u16(v >> 16).u16(v); }
    // A string: the count octet, or 255 and a 15-bit count for 255 characters or more.
    params &vgbxutx(const char *t, size_t n) {
        // 255 itself has to take the long form, since a count octet of 255 announces the two-octet
        // count. A text of 300 characters starts FF 01 2C, one of 254 starts FE.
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
    params &vgbxufl(double v) {
        // The whole part passes through 16 signed bits, so the value must stay below 32768. For
        // 2.5 the words are 0002 and 8000, the second being 0.5 * 65536.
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
        // 127 is the exponent bias of an IEEE single. For 0.75 one doubling gives 1.5 and exponent
        // 126, the fraction is 0.5 * 8388608 = 0x400000, and the word is 0x3F400000.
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

// Adds s to the accumulated status but answers for s alone, so a warning is remembered without
// stopping the caller and only a fatal result of this very step ends the work.
bool merge_fatal(vg_status &acc, vg_status s) {
    vgehfk(&acc, s);
    return vg_is_fatal(s);
}

// Writes one coordinate or length in VDC units. With 16-bit VDC the drawing value is shifted
// first, so 1003 with a shift of 2 is written as 250. It returns p so that calls can nest: the
// inner call runs first, which puts x ahead of y.
params &vgbxuvs(const writer &w, params &p, int32_t v) {
    if (w.vdc_octets == 2)
        return p.u16(static_cast<uint32_t>(v >> w.shift));
    return p.u32(static_cast<uint32_t>(v));
}

// An element header, aligned: the short form up to 30 octets, else the long form with the length
// word of the first partition (flagged when more partitions follow).
vg_status vgbxuwh(writer &w, int cls, int id, size_t length) {
    // Elements start on an even octet, so a preceding element with an odd parameter count is
    // padded here and not where it was written.
    vg_status s = vgubal(w.stream);
    // The class sits in the top four bits, the element id in the next seven and the length in the
    // low five. RECTANGLE, class 4 id 11, with two 16-bit points has 8 octets and gives 0x4168.
    const uint32_t head = static_cast<uint32_t>(cls << 12 | id << 5);
    if (length <= 30) {
        vgehfk(&s, vgubpu2(w.stream, head | static_cast<uint32_t>(length)));
        return s;
    }
    // A length field of 31 is the mark of the long form, which is why the short form ends at 30.
    vgehfk(&s, vgubpu2(w.stream, head | 31));
    // 32766 is the largest even length that fits the 15-bit count. An even part keeps the next
    // partition's length word aligned without any padding between them.
    const size_t part = std::min<size_t>(length, 32766);
    vgehfk(&s, vgubpu2(w.stream, (part < length ? 0x8000u : 0u) | static_cast<uint32_t>(part)));
    return s;
}

vg_status put_element(writer &w, int cls, int id, const params &p) {
    const size_t n = p.bytes.size();
    vg_status s = vgbxuwh(w, cls, id, n);
    // The limit must be the same as in `vgbxuwh`, which has already decided whether a length word
    // follows the header.
    if (n <= 30) {
        vgehfk(&s, vgubpst(w.stream, 0, p.bytes.data(), static_cast<uint32_t>(n)));
        return s;
    }
    // Past 32767 octets the parameters go out in partitions, each but the last flagged.
    size_t done = 0;
    do {
        const size_t part = std::min<size_t>(n - done, 32766);
        const bool more = done + part < n;
        // The first partition's length word was written by `vgbxuwh`, so only later ones need
        // their own. For 40000 octets the words are 0xFFFE (32766, more to follow) and 0x1C42 (the
        // last 7234).
        if (done > 0)
            vgehfk(&s, vgubpu2(w.stream, (more ? 0x8000u : 0u) | static_cast<uint32_t>(part)));
        vgehfk(&s, vgubpst(w.stream, 0, p.bytes.data() + done, static_cast<uint32_t>(part)));
        done += part;
    } while (done < n);
    return s;
}

// Also used for negative values, which the cast turns into a 16-bit two's complement word.
vg_status put_enum(writer &w, int cls, int id, int32_t v) { return put_element(w, cls, id, params{}.u16(static_cast<uint32_t>(v))); }

// The red, green and blue of a drawing colour index, asked of the toolkit's palette.
bool toolkit_rgb(const writer &w, uint8_t index, collected_colour *out) {
    const graphics_context &u = w.ctx->util;
    // The index comes from the drawing, so it is checked against the table before it is used; a
    // context without colour values fails here as well.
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

// Adds a drawing colour once. Entries are compared by drawing index and not by shade, so two
// indices with equal red, green and blue take two places in the table.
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
    // Tested after the search for duplicates, so a colour that is already present is still
    // accepted when the table is full.
    if (w.colours.size() == 255)
        return VGBX_TOO_MANY_COLOURS;
    w.colours.push_back(c);
    return 0;
}

// Translates a drawing index into its place in `colours`, written as one octet to suit the 8-bit
// colour index precision of the header. The colour table is written in the same order, so the
// vector must not be reordered or shortened after that.
vg_status vgbxupc(const writer &w, params &p, uint8_t index) {
    for (size_t i = 0; i < w.colours.size(); ++i)
        if (w.colours[i].index == index) {
            p.u8(static_cast<uint32_t>(i));
            return 0;
        }
    return VGBX_UNKNOWN_COLOUR;
}

vg_status put_colour(writer &w, int cls, int id, uint8_t index) {
    params p;
    vg_status s = vgbxupc(w, p, index);
    // A colour that was never collected leaves the element unwritten; no header goes out without
    // its parameter.
    return s ? s : put_element(w, cls, id, p);
}

int32_t line_type(uint8_t dash) {
    // CGM line types for the eight dash codes: 1 is solid, 2 dashed, 3 dotted, 4 dash-dot, 5
    // dash-dot-dot, and negative numbers are private types. Dash code 1 thus gives 3 and dash code
    // 2 gives 2.
    static const int32_t types[8] = {1, 3, 2, 4, -1, -2, 5, 1};
    return types[dash & 7];
}

bool is(writer &w, const vg_object *o, int cls) { return vglsup(w.ctx, cls, o->cls) != 0; }

// Chooses among three interiors: empty for the transparent pattern constant, hatch for patterns
// known by neither special name, and solid for the two patterns named "solid" and "transparent". A
// pattern number outside the name table has no name and goes the hatch way.
vg_status vgbxoia(writer &w, const vg_shape &s) {
    vg_status st = 0;
    if (s.fill_pattern == VG_PATTERN_TRANSPARENT) {
        vgehfk(&st, put_enum(w, 3, 4, 1));
        vgehfk(&st, put_enum(w, 5, 22, 4));
        return st;
    }
    const graphics_context &u = w.ctx->util;
    const char *name = u.pattern_names && s.fill_pattern < u.pattern_count ? u.pattern_names[s.fill_pattern] : nullptr;
    const bool solid = name && std::strcmp(name, "solid") == 0;
    const bool transparent = name && std::strcmp(name, "transparent") == 0;
    if (!solid && !transparent) {
        // Transparency is switched off and the auxiliary colour set to the fill background, so
        // that the gaps between hatch lines are painted too.
        vgehfk(&st, put_enum(w, 3, 4, 0));
        if (merge_fatal(st, put_colour(w, 5, 23, s.fill_colour)) || merge_fatal(st, put_colour(w, 3, 3, s.fill_background)))
            return st;
        vgehfk(&st, put_enum(w, 5, 22, 3));
        // Negative hatch indices are private in CGM. Subtracting one keeps pattern 0 apart from
        // the standard range: pattern 0 becomes -1 and pattern 5 becomes -6, from which a reader
        // can get the number back.
        vgehfk(&st, put_element(w, 5, 24, params{}.u16(static_cast<uint32_t>(-int32_t(s.fill_pattern) - 1))));
        return st;
    }
    // The pattern named "transparent" is painted as a solid area in the background colour, unlike
    // `VG_PATTERN_TRANSPARENT`, which paints nothing.
    if (merge_fatal(st, put_colour(w, 5, 23, solid ? s.fill_colour : s.fill_background)))
        return st;
    vgehfk(&st, put_enum(w, 5, 22, 1));
    return st;
}

// Writes edge type, width and colour, and for an open shape the line attributes as well. Fill
// elements such as POLYGON would draw an edge along the closing side, so an open shape has its
// edge made invisible and its outline is drawn afterwards by a line element.
vg_status vgbxoea(writer &w, const vg_shape &s, bool open) {
    vg_status st = 0;
    params width;
    // Widths are in VDC units because `picture_header` selects the absolute mode for both line and
    // edge width.
    vgbxuvs(w, width, s.line_width);
    const int32_t type = line_type(s.line_styles & 7);
    vgehfk(&st, put_enum(w, 5, 30, s.edge_pattern != VG_PATTERN_TRANSPARENT && !open ? 1 : 0));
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
        vgbxuvs(w, p, points[i].x);
        vgbxuvs(w, p, points[i].y);
    }
    return put_element(w, 4, id, p);
}

// Turns p in place about the centre, and leaves it untouched at angle 0. A failure is merged into
// st, so callers can turn several points and test the status once.
vg_status rotate(vg_status &st, const vg_point &centre, int16_t angle, vg_point &p) {
    if (angle)
        vgehfk(&st, vgucrp(&centre, angle, &p, &p));
    return st;
}

// An arc: a full turn is CIRCLE over square bounds (its rotation changes nothing), else ELLIPSE
// through the ends of two conjugate diameters, the points at 0 and 90 degrees turned by the
// rotation. Part of a turn is ELLIPTICAL ARC CLOSE over the same diameters, then ELLIPTICAL ARC
// again when the arc is open.
vg_status arc(writer &w, const vg_arc_object &a) {
    const vg_rect &b = a.rect;
    const int16_t rho = a.shape.angle;
    const vg_point c{b.x + b.width / 2, b.y + b.height / 2};
    vg_status st = 0;
    // Equal start and end angles mean a full turn here, not an empty arc.
    if (a.start == a.end) {
        if (b.width == b.height) {
            params p;
            vgbxuvs(w, vgbxuvs(w, p, c.x), c.y);
            vgbxuvs(w, p, b.height / 2);
            return put_element(w, 4, 12, p);
        }
        // Angles are in 64ths of a degree, so 5760 is 90 degrees. The two end points of this
        // quarter are the ends of the conjugate diameters; they are found on the unrotated bounds
        // and turned afterwards.
        const vg_arc quarter{b, 0, 5760};
        vg_point ends[2];
        vgehfk(&st, vgucep(&quarter, &ends[0], &ends[1]));
        for (vg_point &e : ends)
            rotate(st, c, rho, e);
        if (vg_is_fatal(st))
            return st;
        const vg_point points[3] = {c, ends[0], ends[1]};
        vgehfk(&st, points_element(w, 17, points, 3));
        return st;
    }
    // Twice the halved width, not the width itself, keeps p1 exactly one integer radius from the
    // centre. With a width of 7 the centre lies at +3 and p1 at +6.
    vg_point p1{b.x + 2 * (b.width / 2), c.y}, p2{c.x, c.y + b.height / 2}, start{}, end{};
    const vg_arc whole{b, a.start, a.end};
    vgehfk(&st, vgucep(&whole, &start, &end));
    for (vg_point *p : {&p1, &p2, &start, &end})
        rotate(st, c, rho, *p);
    if (vg_is_fatal(st))
        return st;
    params p;
    // Centre and diameter ends are positions, while start and end are written as vectors from the
    // centre, as the elliptical arc elements expect.
    for (const vg_point &q : {c, p1, p2, vg_point{start.x - c.x, start.y - c.y}, vg_point{end.x - c.x, end.y - c.y}})
        vgbxuvs(w, vgbxuvs(w, p, q.x), q.y);
    // Copied before the closure type is added, since ELLIPTICAL ARC takes the same parameters
    // without it. The type is 1 for a chord and 0 for a pie.
    params closing = p;
    closing.u16(a.fill_shape == 1 ? 1 : 0);
    vgehfk(&st, put_element(w, 4, 19, closing));
    // For an open arc the edge is invisible, so the closed element has painted only the interior
    // and this one draws the curve with the line attributes.
    if (!a.closed)
        vgehfk(&st, put_element(w, 4, 18, p));
    return st;
}

// The classes the writer knows, tested in this order on the class and those derived from it.
enum class kind { none, line, rectangle, oval, polygon, arc, image, text, symbol };

kind kind_of(writer &w, const vg_object *o) {
    static const struct { int cls; kind k; } order[] = {{5, kind::line},    {8, kind::rectangle}, {6, kind::oval},
                                                       {7, kind::polygon}, {3, kind::arc},       {4, kind::image},
                                                       {9, kind::text},    {10, kind::symbol}};
    // The first match wins. Objects of other classes get `kind::none`, which both passes of
    // `picture_body` skip.
    for (auto e : order)
        if (is(w, o, e.cls))
            return e.k;
    return kind::none;
}

// Interior, then edge attributes of a shape.
vg_status shape_attributes(writer &w, const vg_shape &s, bool open) {
    vg_status st = 0;
    if (!merge_fatal(st, vgbxoia(w, s)))
        merge_fatal(st, vgbxoea(w, s, open));
    return st;
}

// The casts here and in the functions below depend on each object structure beginning with its
// `vg_shape` part. The two end points go out as DISJOINT POLYLINE, and a rotated line uses its
// already turned points r1 and r2.
vg_status vgbxopl(writer &w, vg_object *o) {
    const auto &s = *reinterpret_cast<const vg_shape *>(o);
    vg_status st = 0;
    if (merge_fatal(st, shape_attributes(w, s, true)))
        return st;
    const auto *l = reinterpret_cast<const vg_line_object *>(o);
    const vg_point ends[2] = {s.angle ? l->r1 : l->p1, s.angle ? l->r2 : l->p2};
    vgehfk(&st, points_element(w, 2, ends, 2));
    return st;
}

// RECTANGLE from its bounds.
vg_status vgbxocr(writer &w, const vg_rect &box) {
    const vg_point corners[2] = {{box.x, box.y}, {box.x + box.width, box.y + box.height}};
    return points_element(w, 11, corners, 2);
}

vg_status vgbxopr(writer &w, vg_object *o) {
    const auto &s = *reinterpret_cast<const vg_shape *>(o);
    vg_status st = 0;
    if (merge_fatal(st, shape_attributes(w, s, false)))
        return st;
    const auto *r = reinterpret_cast<const vg_rectangle_object *>(o);
    // RECTANGLE can only describe sides parallel to the axes, so a rotated one is written as a
    // POLYGON of its four stored corners.
    vgehfk(&st, s.angle ? points_element(w, 7, r->corners, 4) : vgbxocr(w, r->box));
    return st;
}

vg_status vgbxopo(writer &w, vg_object *o) {
    const auto &s = *reinterpret_cast<const vg_shape *>(o);
    vg_status st = 0;
    if (merge_fatal(st, shape_attributes(w, s, false)))
        return st;
    const auto *v = reinterpret_cast<const vg_oval_object *>(o);
    // A rotated oval uses the outline kept in the object, which stays the object's own. Otherwise
    // an outline is made for this call and has to be released below.
    if (s.angle && v->outline) {
        vgehfk(&st, points_element(w, 7, v->outline, static_cast<uint32_t>(v->outline_count)));
        return st;
    }
    vg_point *outline = nullptr;
    int32_t count = 0;
    const vg_point radii{v->rx, v->ry};
    if (merge_fatal(st, vgup2o(&w.ctx->util, &v->box, &radii, &outline, &count)))
        return st;
    vgehfk(&st, points_element(w, 7, outline, static_cast<uint32_t>(count)));
    if (outline)
        w.ctx->util.release(w.ctx->util.user_data, outline);
    return st;
}

vg_status vgbxopp(writer &w, vg_object *o) {
    const auto &s = *reinterpret_cast<const vg_shape *>(o);
    const auto *p = reinterpret_cast<const vg_polygon_object *>(o);
    const bool open = !p->closed;
    vg_status st = 0;
    if (merge_fatal(st, shape_attributes(w, s, open)))
        return st;
    // The turned points are used only when there is an angle and they exist; otherwise the plain
    // ones are.
    const vg_point *points = s.angle && p->rotated ? p->rotated : p->points;
    vgehfk(&st, points_element(w, 7, points, p->count));
    // POLYGON has filled the interior without an edge; POLYLINE over the same points then draws
    // the outline and leaves the closing side out.
    if (open)
        vgehfk(&st, points_element(w, 1, points, p->count));
    return st;
}

vg_status vgbxopa(writer &w, vg_object *o) {
    const auto &a = *reinterpret_cast<const vg_arc_object *>(o);
    vg_status st = 0;
    if (merge_fatal(st, shape_attributes(w, a.shape, !a.closed)))
        return st;
    vgehfk(&st, arc(w, a));
    return st;
}

// Images are not carried into the metafile.
vg_status vgbxtpi(writer &, vg_object *) { return 0; }

// A symbol: its marker type, size and colours, then POLYMARKER at its position.
vg_status vgbxtps(writer &w, const vg_symbol_object &y) {
    vg_status st = 0;
    // Indices 0 to 4 map to the standard marker types 1 to 5 and higher ones to private negative
    // types, so index 5 gives -1 and index 6 gives -2.
    const int32_t type = y.index <= 4 ? y.index + 1 : 4 - int32_t{y.index};
    vgehfk(&st, put_element(w, 5, 6, params{}.u16(static_cast<uint32_t>(type))));
    // A size code outside 1 to 3 is written as the middle size, which the reader also falls back to.
    const double size = y.size_code >= 1 && y.size_code <= 3 ? y.size_code : 2;
    // Marker size is a scale factor in fixed point, not a length, because the picture header
    // selects the scaled mode for markers.
    vgehfk(&st, put_element(w, 5, 7, params{}.vgbxufl(size)));
    if (merge_fatal(st, put_colour(w, 5, 8, y.shape.fill_colour)) ||
        merge_fatal(st, put_colour(w, 3, 3, y.shape.fill_background)))
        return st;
    vgehfk(&st, points_element(w, 3, &y.anchor, 1));
    return st;
}

bool right_to_left(const vg_context *ctx) {
    return ctx->direction && (ctx->direction->flags & 1) && (ctx->direction->flags & 0x10);
}

// The face, size (1/100 point) of a toolkit font; the request's face is freed here.
vg_status font_face(writer &w, uint16_t font, std::string *face, int32_t *size) {
    ut_context *tk = w.ctx->util.toolkit;
    auto *f = static_cast<ui_font *>(vgfngf(w.ctx, font));
    ui_font_request q{};
    q.mask = 0x406;
    if (!f)
        return VG_NO_FONT;
    if (uifng(tk, f, &q) != 0) {
        vg_status s = 0;
        vgetk(tk, &s);
        // A failed query must not look like success, so a toolkit status of 0 is replaced by
        // `VG_NO_FONT`.
        return s ? s : VG_NO_FONT;
    }
    // A negative length means the name ends at its zero octet. The text has to be copied before
    // `uifnf` frees the request.
    face->assign(q.face.text ? q.face.text : "", q.face.text ? (q.face.length >= 0 ? q.face.length : std::strlen(q.face.text)) : 0);
    if (size)
        *size = q.size;
    uifnf(tk, &q);
    return 0;
}

// Faces are compared by name alone, so fonts that differ only in size share one entry. `vgbxtpt`
// looks the face up by the same name, which it also gets from `font_face`.
vg_status collect_face(writer &w, uint16_t font) {
    std::string face;
    vg_status s = font_face(w, font, &face, nullptr);
    if (s != 0)
        return s;
    for (const std::string &f : w.faces)
        if (f == face)
            return 0;
    if (w.faces.size() == 255)
        return VGBX_TOO_MANY_FACES;
    w.faces.push_back(std::move(face));
    return 0;
}

// The text's box at rotation 0: its natural box (wrap off), or its wrap box.
vg_status text_box(writer &w, vg_object *o, bool wrap, vg_rect *box) {
    auto *t = reinterpret_cast<vg_text_object *>(o);
    const int16_t angle = t->shape.angle;
    const uint8_t flags = t->flags;
    t->shape.angle = 0;
    t->flags = wrap ? uint8_t(flags | VG_TEXT_WRAP) : uint8_t(flags & ~VG_TEXT_WRAP);
    vg_status st = vgotbb(w.ctx, o, 1);
    *box = t->box;
    t->shape.angle = angle;
    t->flags = flags;
    vgehfk(&st, vgotbb(w.ctx, o, 1));
    return st;
}

// A text: its box as a closed shape, then (unless the body is hidden) one TEXT or RESTRICTED
// TEXT per line and one APPEND TEXT per further run, each run after its font, colour, height
// and orientation. Lines come out top-aligned where the graphics system draws them.
vg_status vgbxtpt(writer &w, vg_object *o) {
    auto *t = reinterpret_cast<vg_text_object *>(o);
    const graphics_context &u = w.ctx->util;
    ut_context *tk = u.toolkit;
    const int16_t rho = t->shape.angle;
    const bool wrapped = (t->flags & VG_TEXT_WRAP) != 0;
    vg_rect b1{}, b2{};
    // The natural box is always needed: its height against that of the wrap box gives the vertical
    // offset. Without wrapping the two boxes are equal and the offset is 0.
    vg_status st = text_box(w, o, false, &b1);
    if (vg_is_fatal(st))
        return st;
    b2 = b1;
    if (wrapped && merge_fatal(st, text_box(w, o, true, &b2)))
        return st;
    if (merge_fatal(st, vgbxoea(w, t->shape, false)) || merge_fatal(st, vgbxoia(w, t->shape)))
        return st;
    const vg_point centre{b2.x + b2.width / 2, b2.y + b2.height / 2};
    if (rho) {
        vg_point corners[4];
        if (merge_fatal(st, vgucrr(&centre, rho, &b2, corners)))
            return st;
        vgehfk(&st, points_element(w, 7, corners, 4));
    } else {
        const vg_point corners[2] = {{b2.x, b2.y}, {b2.x + b2.width, b2.y + b2.height}};
        vgehfk(&st, points_element(w, 11, corners, 2));
    }
    if (t->flags & VG_TEXT_HIDDEN)
        return st;

    uint8_t justification = 0;
    vgbdshj(w.ctx, &justification, t->style);
    // 16 is centred and 32 is right-aligned, written as CGM alignments 2 and 3; everything else is
    // left, 1. The second word, 1, is top alignment, which is why y below is the top of a line.
    const int32_t horizontal = justification == 16 ? 2 : justification == 32 ? 3 : 1;
    vgehfk(&st, put_element(w, 5, 18, params{}.u16(static_cast<uint32_t>(horizontal)).u16(1).vgbxufl(0).vgbxufl(0)));
    const uint8_t vertical = t->alignment & 0xC0;
    const int32_t gap = std::abs(b1.height - b2.height);
    // Top, middle or bottom placement within the wrap box. With a natural height of 60 in a box of
    // 100 the gap is 40, and the offset is 0, 20 or 40.
    const int32_t v = vertical == 0 ? 0 : vertical == 64 ? gap / 2 : gap;
    const int32_t x0 = justification == 16 ? b2.x + b2.width / 2 : justification == 32 ? b2.x + b2.width : b2.x;
    int32_t y = b2.y + v, used = 0;
    // The offset that puts a point rotated with the box where the unrotated one was meant to be.
    const auto turned = [&](vg_point a) {
        vg_point moved = a;
        rotate(st, centre, rho, moved);
        return vg_point{moved.x - a.x, moved.y - a.y};
    };
    for (uint32_t i = 0; i < t->line_count; ++i) {
        const vg_text_line &line = t->lines[i];
        vgehfk(&st, put_enum(w, 5, 17, right_to_left(w.ctx) ? 1 : 0));
        int32_t height = 0;
        for (uint32_t k = 0; k < line.count; ++k) {
            const vg_text_run &run = line.runs[k];
            std::string face;
            int32_t size = 0;
            if (merge_fatal(st, font_face(w, run.font, &face, &size)))
                return st;
            size_t index = 0;
            while (index < w.faces.size() && w.faces[index] != face)
                ++index;
            if (index == w.faces.size())
                return VGBX_UNKNOWN_FACE;
            // Font indices count from 1 in the order of the font list, hence the added one.
            vgehfk(&st, put_element(w, 5, 10, params{}.u16(static_cast<uint32_t>(index + 1))));
            if (merge_fatal(st, put_colour(w, 5, 14, run.colour)))
                return st;
            int32_t h = 0;
            // The size is in hundredths of a point and an inch has 7200 of them. A size of 1200 at
            // 1200 units per inch gives a height of 200 drawing units.
            if (merge_fatal(st, vgunsc(size, u.units_per_inch_y, 7200, 0, &h)))
                return st;
            params ch;
            vgehfk(&st, put_element(w, 5, 15, vgbxuvs(w, ch, h)));
            vg_point up{0, h}, base{h, 0};
            // Orientation vectors are directions, so they are turned about the origin and not
            // about the centre of the box.
            const vg_point origin{0, 0};
            rotate(st, origin, rho, up);
            rotate(st, origin, rho, base);
            params orientation;
            for (int32_t value : {up.x, up.y, base.x, base.y})
                vgbxuvs(w, orientation, value);
            vgehfk(&st, put_element(w, 5, 16, orientation));
            // This is the final flag of the text elements: 0 announces that APPEND TEXT follows, 1
            // ends the string. A line with a single run is final at once.
            const bool last = k + 1 == line.count;
            if (k > 0) {
                vgehfk(&st, put_element(w, 4, 6, params{}.u16(last ? 1 : 0).vgbxutx(run.text, run.length)));
                // Later runs continue where the previous one ended, so only the first run of a
                // line works out a position and moves y on.
                continue;
            }
            // The line is as high as the largest line spacing among all its runs, not just the
            // first. A run whose font or metrics cannot be had is left out of the maximum.
            for (uint32_t r = 0; r < line.count; ++r) {
                auto *f = static_cast<ui_font *>(vgfngf(w.ctx, line.runs[r].font));
                ui_font_metrics m{};
                m.mask = 0x40;
                if (f && uifngm(tk, f, &m) == 0)
                    height = std::max<int32_t>(height, m.line_spacing);
            }
            int32_t L = 0;
            if (merge_fatal(st, vgunsc(height, u.units_per_inch_y, w.ctx->dpi_y, 0, &L)))
                return st;
            vg_point p{x0, y};
            if (wrapped) {
                int32_t J = L;
                // J is the part of the line that still fits in the box. With a box height of 100
                // and L of 30, a line starting at 90 gets 10, and one starting at 120 gets 0.
                if (used + L > b2.height)
                    J = used > b2.height ? 0 : b2.height - used;
                if (rho) {
                    const vg_point d = turned({b2.x + b2.width / 2, y + J / 2});
                    p = {p.x + d.x, p.y + d.y};
                }
                params e;
                vgbxuvs(w, vgbxuvs(w, e, b2.width), J);
                vgbxuvs(w, vgbxuvs(w, e, p.x), p.y);
                vgehfk(&st, put_element(w, 4, 5, e.u16(last ? 1 : 0).vgbxutx(run.text, run.length)));
                used += L;
            } else {
                if (rho) {
                    int16_t metrics[4] = {};
                    char **texts = nullptr;
                    int32_t *lengths = nullptr, *colours = nullptr;
                    void **fonts = nullptr;
                    uint32_t count = 0;
                    int16_t ascent = 0;
                    if (merge_fatal(st, vgotgb(w.ctx, &line, 0, metrics, &texts, &lengths, &fonts, &colours, &count, &ascent)))
                        return st;
                    // The arrays made by `vgotgb` are released as soon as the metrics are known,
                    // ahead of the next step that can return early.
                    vgotcl(w.ctx, texts, lengths, fonts, colours, count);
                    int32_t width = 0;
                    if (merge_fatal(st, vgunsc(metrics[2], u.units_per_inch_x, w.ctx->dpi_x, 0, &width)))
                        return st;
                    // The middle of the line as it lies unrotated, first for left alignment and
                    // then moved for the others. In a box 300 wide a line of 100 has its middle at
                    // +50, +150 when centred and +250 when right-aligned.
                    vg_point a{b2.x + width / 2, y + L / 2};
                    if (justification == 16)
                        a.x += (b2.width - width) / 2;
                    else if (justification == 32)
                        a.x += b2.width - width;
                    const vg_point d = turned(a);
                    p = {p.x + d.x, p.y + d.y};
                }
                params e;
                vgbxuvs(w, vgbxuvs(w, e, p.x), p.y);
                vgehfk(&st, put_element(w, 4, 4, e.u16(last ? 1 : 0).vgbxutx(run.text, run.length)));
            }
            // Extra spacing by the low two style bits: none, half a line, a full line, or a custom
            // amount already in drawing units. With L of 40 the first three advance y by 40, 60
            // and 80.
            const int32_t extra = (t->style & 3) == 1 ? L / 2 : (t->style & 3) == 2 ? L : (t->style & 3) == 3 ? t->custom_spacing : 0;
            y += L + extra;
            used += extra;
            if (vg_is_fatal(st))
                return st;
        }
    }
    return st;
}

// Writes the descriptor elements, whose precisions are promises about the rest of the file: 16-bit
// integers and indices, 8-bit colour indices, 16-bit colour components. Changing one means
// changing the matching `params` calls.
vg_status metafile_header(writer &w) {
    vg_status st = 0;
    const size_t name_length = sizeof own_metafile_name - 1;
    vgehfk(&st, put_element(w, 0, 1, params{}.vgbxutx(own_metafile_name, name_length)));
    vgehfk(&st, put_element(w, 1, 1, params{}.u16(2)));
    const std::time_t now = std::time(nullptr);
    char when[32] = {};
    const char *text = std::ctime(&now);
    // The buffer is zeroed and one octet is held back, so the copy is terminated even if it is
    // cut. The newline that `ctime` appends stays in the description.
    std::strncpy(when, text ? text : "", sizeof when - 1);
    vgehfk(&st, put_element(w, 1, 2, params{}.vgbxutx(when, std::strlen(when))));
    vgehfk(&st, put_enum(w, 1, 3, 0));
    vgehfk(&st, put_element(w, 1, 4, params{}.u16(16)));
    // Announces fixed-point reals of 16 whole and 16 fraction bits, the layout that `vgbxufl`
    // writes.
    vgehfk(&st, put_element(w, 1, 5, params{}.u16(1).u16(16).u16(16)));
    vgehfk(&st, put_element(w, 1, 6, params{}.u16(16)));
    vgehfk(&st, put_element(w, 1, 7, params{}.u16(16)));
    vgehfk(&st, put_element(w, 1, 8, params{}.u16(8)));
    vgehfk(&st, put_element(w, 1, 9, params{}.u16(255)));
    vgehfk(&st, put_element(w, 1, 10, params{}.u16(0).u16(0).u16(0).u16(65535).u16(65535).u16(65535)));
    vgehfk(&st, put_element(w, 1, 11, params{}.u16(1).u16(0xFFFF).u16(1)));
    return st;
}

// The right shift from drawing units to VDC units, 16-bit VDC only: from the significant bits of
// the page's larger side.
void vgbxush(writer &w, int32_t width, int32_t height) {
    if (w.vdc_octets != 2)
        return;
    uint32_t larger = static_cast<uint32_t>(std::max(std::max(width, height), 0));
    uint16_t n = 0;
    for (; larger; larger >>= 1)
        ++n;
    w.shift = n > 15 ? n - 15 : n;
}

vg_status picture_header(writer &w, const int32_t page[2], int unit_flag) {
    int32_t width = page[0], height = page[1];
    if (unit_flag == 1) {
        // The extent is a product with units per inch, so a page given in centimetres is first
        // turned into whole inches: 21 becomes 8.
        width = static_cast<int32_t>(width / 2.54);
        height = static_cast<int32_t>(height / 2.54);
    }
    // Must come before the resolutions are computed and before any coordinate is written, since
    // both use the shift.
    vgbxush(w, width, height);
    const int32_t rx = w.ctx->util.units_per_inch_x >> w.shift, ry = w.ctx->util.units_per_inch_y >> w.shift;
    // Kept in 32 bits whatever the page size: VDC values beyond them could not be written.
    const auto product = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} * b, INT32_MIN, INT32_MAX));
    };
    w.vdc_width = product(width, rx);
    w.vdc_height = product(height, ry);
    vg_status st = 0;
    vgehfk(&st, put_element(w, 0, 3, params{}.vgbxutx(picture_name, sizeof picture_name - 1)));
    // Metric scaling gives the millimetres of one VDC unit, from the mean of both resolutions:
    // with 1200 units per inch it is about 0.02117. The factor is a floating-point single even
    // though other reals are fixed point.
    vgehfk(&st, put_element(w, 2, 1, params{}.u16(1).float32(25.4 / ((rx + ry) / 2))));
    vgehfk(&st, put_enum(w, 2, 2, 0));
    vgehfk(&st, put_enum(w, 2, 3, 0));
    vgehfk(&st, put_enum(w, 2, 4, 1));
    vgehfk(&st, put_enum(w, 2, 5, 0));
    vgehfk(&st, put_element(w, 3, 1, params{}.u16(w.vdc_bits)));
    params extent;
    // The first corner is (0, height) and the second (width, 0), which makes y grow downwards as
    // in the drawing. The values bypass `vgbxuvs` because they were built from shifted resolutions
    // and would otherwise be shifted twice.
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

// FONT LIST of the collected faces, each name counted with its terminating zero.
vg_status vgbxupf(writer &w) {
    params list;
    for (const std::string &f : w.faces) {
        const std::string named = f + '\0';
        list.vgbxutx(named.data(), named.size());
    }
    return put_element(w, 1, 13, list);
}

// COLOUR TABLE of the first count collected colours from index 0.
vg_status vgbxupc(writer &w, size_t count) {
    params table;
    // The table begins with its starting index, followed by six octets for each colour, so entry i
    // of `colours` becomes index i.
    table.u8(0);
    for (size_t i = 0; i < count && i < w.colours.size(); ++i)
        table.u16(w.colours[i].red).u16(w.colours[i].green).u16(w.colours[i].blue);
    return put_element(w, 5, 34, table);
}

// Walks the objects twice: first to gather all colours and faces, then to write the elements that
// refer to them by index. The tree is flattened into a vector once, so both passes see the same
// objects in the same order.
vg_status picture_body(writer &w, vg_object *root) {
    graphics_context *u = &w.ctx->util;
    vgu_selection_cell *list = nullptr;
    vg_status st = vgutat(u, root, &list, nullptr, nullptr, 0);
    std::vector<vg_object *> objects;
    // The list cells belong to this function and are released even when the traversal failed,
    // which is why the status is tested only afterwards. The next pointer has to be read before
    // its cell is released.
    for (vgu_selection_cell *c = list; c;) {
        vgu_selection_cell *next = c->next;
        objects.push_back(static_cast<vg_object *>(c->object));
        u->release(u->user_data, c);
        c = next;
    }
    if (vg_is_fatal(st))
        return st;
    // Colours in the order met (a text's own, then its runs'), then the texts' faces.
    for (vg_object *o : objects) {
        const kind k = kind_of(w, o);
        if (k == kind::none || k == kind::image)
            continue;
        const auto &s = *reinterpret_cast<const vg_shape *>(o);
        std::vector<uint8_t> used;
        if (k == kind::text) {
            used = {s.fill_background, s.fill_colour, s.edge_colour, s.edge_background};
            const auto *t = reinterpret_cast<const vg_text_object *>(o);
            for (uint32_t i = 0; i < t->line_count; ++i)
                for (uint32_t r = 0; r < t->lines[i].count; ++r)
                    used.push_back(t->lines[i].runs[r].colour);
        } else {
            used = {s.edge_colour, s.edge_background, s.fill_background, s.fill_colour};
        }
        for (uint8_t index : used)
            if (merge_fatal(st, collect(w, index)))
                return st;
        if (k != kind::text)
            continue;
        const auto *t = reinterpret_cast<const vg_text_object *>(o);
        for (uint32_t i = 0; i < t->line_count; ++i)
            for (uint32_t r = 0; r < t->lines[i].count; ++r)
                if (merge_fatal(st, collect_face(w, t->lines[i].runs[r].font)))
                    return st;
    }
    if (!w.faces.empty())
        vgehfk(&st, vgbxupf(w));
    vgehfk(&st, put_element(w, 0, 4, params{}));
    // Starting attributes for the picture: transparency on, stroke text precision, character
    // expansion 1.0 and a text path to the right.
    vgehfk(&st, put_enum(w, 3, 4, 1));
    vgehfk(&st, put_enum(w, 5, 11, 2));
    vgehfk(&st, put_element(w, 5, 12, params{}.vgbxufl(1.0)));
    vgehfk(&st, put_enum(w, 5, 17, 0));
    if (!w.colours.empty())
        vgehfk(&st, vgbxupc(w, w.colours.size()));
    for (vg_object *o : objects) {
        const kind k = kind_of(w, o);
        vg_status s = 0;
        switch (k) {
        case kind::line: s = vgbxopl(w, o); break;
        case kind::rectangle: s = vgbxopr(w, o); break;
        case kind::oval: s = vgbxopo(w, o); break;
        case kind::polygon: s = vgbxopp(w, o); break;
        case kind::arc: s = vgbxopa(w, o); break;
        case kind::image: s = vgbxtpi(w, o); break;
        case kind::text: s = vgbxtpt(w, o); break;
        case kind::symbol: s = vgbxtps(w, *reinterpret_cast<const vg_symbol_object *>(o)); break;
        case kind::none: break;
        }
        // A fatal object ends the picture at once; warnings gather in st while the remaining
        // objects are still written.
        if (merge_fatal(st, s))
            return st;
    }
    return st;
}

} // namespace

extern "C" {

vg_status vgbxcx(vg_context *ctx, const int32_t page[2], int unit_flag, const char *path, vg_object *root,
                 uint8_t vdc_bits) {
    writer w{};
    w.ctx = ctx;
    w.vdc_bits = vdc_bits;
    // Any width other than 16 is written in four octets, while `vdc_bits` itself goes into the
    // file as the precision. The caller should therefore pass 16 or 32.
    w.vdc_octets = vdc_bits == 16 ? 2 : 4;
    vg_status st = vgubop(&ctx->util, &w.stream, path, 0);
    // Any nonzero status from opening ends here, before there is a stream to close or discard.
    if (st != 0)
        return st;
    // The steps run in file order and stop at the first fatal one. A null root skips the body but
    // still gets the closing END PICTURE and END METAFILE.
    if (!merge_fatal(st, metafile_header(w)) && !merge_fatal(st, picture_header(w, page, unit_flag)) &&
        !(root && merge_fatal(st, picture_body(w, root)))) {
        vgehfk(&st, put_element(w, 0, 5, params{}));
        vgehfk(&st, put_element(w, 0, 2, params{}));
    }
    // Tests the accumulated status, so a failure while writing the two closing elements discards
    // the stream as well.
    if (vg_is_fatal(st)) {
        vgubdi(w.stream);
        return st;
    }
    // Closing can itself fail, so its status is part of the result.
    vgehfk(&st, vgubcl(w.stream));
    return st;
}

} // extern "C"
