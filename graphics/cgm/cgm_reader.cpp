// The CGM reader (vgbi): the element loop over a binary metafile, the precisions and picture
// mapping of the descriptor and control elements, colours, fonts, clip groups, the attribute
// state, and the objects built from the primitives: lines, polygons, rectangles, circles,
// ellipses and arcs, symbols of polymarkers and texts assembled from their runs. Each picture
// becomes one group named "CGM Layer".
//
// Invariants:
//   1. After every element the stream stands at an even offset. An element whose handler
//      failed is passed over to the end of its length, so one bad element cannot make the
//      following header be read from inside its parameters.
//   2. No colour index that the reader stores or hands out passes 215 or the last record of
//      the colour table.
//   3. Every VDC value becomes a drawing coordinate through `to_drawing`, which keeps it inside
//      31 bits whatever the metafile's extent says, so that the sum or difference of any two
//      coordinates still fits in 32.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cgm.h"
#include "hfk_objects.h"
#include "kolvane.h"

namespace {

constexpr uint16_t top_colour_index = 215;
constexpr char own_metafile_name[] = "Halmor Figure Kit CGM";
constexpr char layer_name[] = "CGM Layer";

// One run of the text being assembled; its text belongs to the reader until the text is built.
struct text_run {
    char *text;
    uint32_t length;
    ui_font *font;
    uint8_t colour;
};

struct reader {
    vg_context *ctx;
    vgub_stream *stream;
    vgb_encoding e;
    uint8_t line_width_mode = 1, colour_selection = 0, edge_width_mode = 0;
    uint8_t aspect[18] = {};
    uint8_t line_bundle = 0, edge_bundle = 0, fill_bundle = 0;
    uint8_t line_dash = 0, edge_dash = 0, line_colour = 1, edge_colour = 1, edge_visibility = 0;
    int32_t line_width = 0, edge_width = 0;
    uint8_t pattern_index = 3, hatch_pattern = 38, fill_colour = 1, auxiliary_colour = 0, interior = 2;
    uint8_t clip_indicator = 0;
    vg_object *clip_group = nullptr;
    bool metric = false;
    int32_t target_width, target_height;
    bool y_up = true;
    int32_t picture_height = 0;
    int32_t origin_x = 0, origin_y = 0;
    uint16_t own_metafile = 0;
    uint8_t marker_size_mode = 1, marker_bundle = 0, text_bundle = 0;
    uint8_t marker_symbol = 3, marker_size = 0, marker_colour = 0;
    vg_point text_position{};
    uint8_t text_direction = 1; // 1 left to right, 2 right to left
    bool restricted_pending = false;
    int32_t restricted_width = 0, restricted_height = 0;
    uint8_t text_colour = 0, halign = 0, valign = 0;
    int16_t orientation = 0;
    uint8_t character_height = 12;
    int32_t font_index = 0;
    std::vector<std::string> fonts;
    std::vector<text_run> pending;
    std::vector<vg_object *> picture, layers;
    vgb_colour *colours = nullptr;
    uint16_t colour_count = 0, highest_colour = 0;
};

int32_t to_drawing(double v) {
    constexpr double limit = 1073741823.0;
    v = std::trunc(v);
    if (!(v > -limit))
        return -1073741823;
    if (v > limit)
        return 1073741823;
    return static_cast<int32_t>(v);
}

bool merge(vg_status &acc, vg_status s) {
    vgehfk(&acc, s);
    return vg_is_fatal(s);
}

double resolution_y(const reader &r) { return r.ctx->util.units_per_inch_y; }
double resolution_x(const reader &r) { return r.ctx->util.units_per_inch_x; }

// The octets of one VDC value.
uint32_t vdc_size(const reader &r) {
    return r.e.vdc_type == 1 ? (r.e.vdc_real_whole_width + r.e.vdc_real_fraction_width) / 8u : r.e.vdc_integer_precision;
}

// A VDC point in drawing coordinates: scaled, moved to the origin, y turned downward.
void drawing_point(const reader &r, double x, double y, vg_point *p) {
    const int32_t f = to_drawing(r.e.scale * y - r.origin_y);
    p->x = to_drawing(r.e.scale * x - r.origin_x);
    p->y = r.y_up ? to_drawing(static_cast<double>(r.picture_height) - f) : f;
}

// A point of integer VDC.
vg_status vgbgipt(reader &r, vg_point *p) {
    int32_t x = 0, y = 0;
    vg_status s = vgbgi(r.stream, r.e.vdc_integer_precision, &x);
    if (s == 0)
        s = vgbgi(r.stream, r.e.vdc_integer_precision, &y);
    if (s == 0)
        drawing_point(r, x, y, p);
    return s;
}

// A point of real VDC.
vg_status vgbgrpt(reader &r, vg_point *p) {
    double x = 0, y = 0;
    vg_status s = vgbgr(r.stream, r.e.vdc_real_form, r.e.vdc_real_whole_width, r.e.vdc_real_fraction_width, &x);
    if (s == 0)
        s = vgbgr(r.stream, r.e.vdc_real_form, r.e.vdc_real_whole_width, r.e.vdc_real_fraction_width, &y);
    if (s == 0)
        drawing_point(r, x, y, p);
    return s;
}

// A VDC point of the metafile's VDC type.
vg_status vgbgvpt(reader &r, vg_point *p) { return r.e.vdc_type == 0 ? vgbgipt(r, p) : vgbgrpt(r, p); }

vg_status read_length(reader &r, int32_t *length) {
    double v = 0;
    vg_status s = vgbgvdc(r.stream, &r.e, 0, &v);
    if (s == 0)
        *length = to_drawing(r.e.scale * v);
    return s;
}

vg_status read_enum(reader &r, int32_t *v) { return vgbgi(r.stream, 2, v); }

vg_status read_real(reader &r, double *v) {
    return vgbgr(r.stream, r.e.real_form, r.e.real_whole_width, r.e.real_fraction_width, v);
}

// A direct colour's index: the record in use that holds it, else the next one after the highest
// in use, which receives it.
vg_status vgbaco(reader &r, const vgb_colour *colour, uint8_t *index) {
    const vgb_colour &c = *colour;
    const uint16_t top = std::min<uint16_t>(top_colour_index, r.colour_count ? r.colour_count - 1 : 0);
    for (uint16_t i = 0; i <= r.highest_colour && i <= top; ++i) {
        const vgb_colour &t = r.colours[i];
        if (t.kind == 2 && t.red == c.red && t.green == c.green && t.blue == c.blue) {
            *index = static_cast<uint8_t>(i);
            return 0;
        }
    }
    const uint16_t next = std::min<uint16_t>(r.highest_colour + 1, top);
    r.colours[next] = c;
    r.highest_colour = next;
    *index = static_cast<uint8_t>(next);
    return 0;
}

// A colour of the colour selection mode as a colour-table index.
vg_status read_colour(reader &r, uint8_t *index) {
    const uint16_t top = std::min<uint16_t>(top_colour_index, r.colour_count ? r.colour_count - 1 : 0);
    if (r.colour_selection == 0) {
        uint32_t i = 0;
        vg_status s = vgbgu(r.stream, r.e.colour_index_precision, &i);
        if (s == 0)
            *index = static_cast<uint8_t>(std::min<uint32_t>(i, top));
        return s;
    }
    vgb_colour c{};
    vg_status s = vgbgco(r.stream, &r.e, &c);
    if (s != 0)
        return s;
    return vgbaco(r, &c, index);
}

vg_status skip(reader &r, int32_t octets) { return octets > 0 ? vgubsk(r.stream, octets) : 0; }

// ---- Objects ---------------------------------------------------------------------------------

// Line or edge values: width, dash style and colour.
struct stroke_values {
    int32_t width;
    uint8_t dash, colour;
};

// Fill values: colour, and the edge and fill patterns of a closed shape.
struct fill_values {
    uint8_t colour, edge_pattern, fill_pattern;
};

// A line or edge bundle b: dash style b mod 8, b points at the mean resolution, colour b.
stroke_values vgbgabl(const reader &r, uint8_t b) {
    const double mean = resolution_x(r) + resolution_y(r);
    return {to_drawing(mean * b / 144), static_cast<uint8_t>(b % 8), b};
}

// A fill bundle b: colour b, both patterns b mod 123.
fill_values vgbgabf(uint8_t b) { return {b, static_cast<uint8_t>(b % 123), static_cast<uint8_t>(b % 123)}; }

// A text bundle gives its own index as the colour.
uint8_t vgbgabt(uint8_t b) { return b; }

// The edge pattern from the edge visibility and the fill pattern from the interior style.
void vgbgpix(const reader &r, uint8_t *edge_pattern, uint8_t *fill_pattern) {
    *edge_pattern = r.edge_visibility ? VG_PATTERN_SOLID : VG_PATTERN_TRANSPARENT;
    static const int map[5] = {255, 1, -1, -2, 255};
    const int m = map[r.interior <= 4 ? r.interior : 0];
    *fill_pattern = static_cast<uint8_t>(m == -1 ? r.pattern_index : m == -2 ? r.hatch_pattern : m);
}

stroke_values vgbgal(const reader &r) {
    if (r.aspect[0] && r.aspect[1] && r.aspect[2])
        return vgbgabl(r, r.line_bundle);
    return {r.line_width, r.line_dash, r.line_colour};
}

stroke_values vgbgae(const reader &r) {
    if (r.aspect[15] && r.aspect[16] && r.aspect[17])
        return vgbgabl(r, r.edge_bundle);
    return {r.edge_width, r.edge_dash, r.edge_colour};
}

fill_values vgbgaf(const reader &r) {
    if (r.aspect[11] && r.aspect[12] && r.aspect[13] && r.aspect[14])
        return vgbgabf(r.fill_bundle);
    fill_values f{r.fill_colour, 0, 0};
    vgbgpix(r, &f.edge_pattern, &f.fill_pattern);
    return f;
}

uint8_t vgbgat(const reader &r) {
    if (r.aspect[6] && r.aspect[7] && r.aspect[8] && r.aspect[9] && r.aspect[10])
        return vgbgabt(r.text_bundle);
    return r.text_colour;
}

// The graphic attribute part of a create request, line form (open shapes, lines, texts) or area
// form (closed shapes).
void vgbgoh(const reader &r, vgoh_record *h, uint8_t cls, bool area) {
    h->base.mask = 0x80;
    h->base.cls = cls;
    h->mask = 0x17FD;
    const stroke_values stroke = area ? vgbgae(r) : vgbgal(r);
    const fill_values fill = vgbgaf(r);
    h->line_width = stroke.width;
    h->dash = stroke.dash;
    h->edge_colour = stroke.colour;
    if (area) {
        h->edge_pattern = fill.edge_pattern;
        h->fill_pattern = fill.fill_pattern;
    } else {
        h->edge_pattern = VG_PATTERN_SOLID;
        h->fill_pattern = VG_PATTERN_TRANSPARENT;
    }
    h->fill_colour = fill.colour;
    h->edge_background = r.auxiliary_colour;
    h->fill_background = r.auxiliary_colour;
    h->join = 1; // value 1 in style bits 5 and 6
}

// A new object goes into the open clip group while clipping is on, else into the picture; a
// closed clip group itself always goes into the picture.
vg_status vgbao(reader &r, vg_object *o, bool picture) {
    if (!picture && r.clip_indicator && r.clip_group)
        return vgogsa(r.ctx, r.clip_group, &o, 1, 0);
    r.picture.push_back(o);
    return 0;
}

vg_status build(reader &r, void *record) {
    vg_object *o = nullptr;
    vg_status s = vg_create(r.ctx, &o, record);
    if (vg_is_fatal(s) || !o)
        return s;
    vg_status placed = vgbao(r, o, false);
    if (placed != 0)
        vg_destroy(r.ctx, o);
    vgehfk(&s, placed);
    return s;
}

vg_status vgbml(reader &r, vgol_record *line) { return build(r, line); }
vg_status vgbmr(reader &r, vgor_record *rectangle) { return build(r, rectangle); }
vg_status vgbms(reader &r, vgos_record *symbol) { return build(r, symbol); }

vg_status vgbmp(reader &r, std::vector<vg_point> &points, bool closed) {
    vgop_record rec{};
    vgbgoh(r, &rec.header, 7, closed);
    rec.mask = 7;
    rec.points = points.data();
    rec.count = static_cast<uint32_t>(points.size());
    rec.closed = closed;
    return build(r, &rec);
}

// An arc object over the bounds of its full ellipse, angles and rotation in 1/64 degree.
vg_status vgbma(reader &r, vg_rect bounds, int16_t start, int16_t end, int16_t rotation, bool closed, bool chord) {
    vgoa_record rec{};
    vgbgoh(r, &rec.header, 3, closed);
    rec.header.mask |= 0x2;
    rec.header.angle = rotation;
    rec.mask = 0x7;
    // A corner a few units off the page comes from rounding a shape drawn against its edge.
    if (bounds.x >= -40 && bounds.x < 0)
        bounds.x = 0;
    if (bounds.y >= -40 && bounds.y < 0)
        bounds.y = 0;
    rec.rect = bounds;
    rec.start = start;
    rec.end = end;
    vgoaad(&rec.start, &rec.end);
    rec.closed = closed;
    rec.fill_shape = chord;
    return build(r, &rec);
}

// A full turn of an ellipse or circle: a closed pie over the bounds, rotated by whole degrees.
vg_status build_whole_arc(reader &r, const vg_rect &bounds, int16_t degrees) {
    return vgbma(r, bounds, 0, 0, static_cast<int16_t>(degrees * 64), true, false);
}

int16_t direction(int32_t dx, int32_t dy) {
    int16_t a = 0;
    vgucat(dy, &a, dx);
    return a;
}

// The axes of the ellipse whose conjugate diameters end at p1 and p2 around c, and its rotation
// in whole degrees (16 bits). Half axes that the products cannot give stay 0.
struct ellipse {
    int32_t a = 0, b = 0;
    int16_t degrees = 0;
};
ellipse ellipse_of(vg_point c, vg_point p1, vg_point p2) {
    const double a = double(p1.x) - c.x, b = double(p1.y) - c.y, cc = double(p2.x) - c.x, d = double(p2.y) - c.y;
    double theta = 0;
    if (a * b + cc * d != 0) {
        const double k = (a * a - b * b + cc * cc - d * d) / (a * b + cc * d);
        theta = std::atan(-k / 2 + std::sqrt(k * k / 4 + 1));
    }
    // A product that is zero in exact arithmetic comes out of the sines and cosines as a trace:
    // taken as it is, it would pick the wrong branch below and divide by it.
    const double tiny = 1e-9 * (std::fabs(a) + std::fabs(b) + std::fabs(cc) + std::fabs(d));
    auto exact = [tiny](double v) { return std::fabs(v) < tiny ? 0.0 : v; };
    const double p = exact(a * std::cos(theta) + b * std::sin(theta)), q = exact(a * std::sin(theta) - b * std::cos(theta));
    const double rr = exact(cc * std::cos(theta) + d * std::sin(theta)),
                 ss = exact(cc * std::sin(theta) - d * std::cos(theta));
    auto root = [](double v) { return to_drawing(std::sqrt(std::fabs(std::trunc(v)))); };
    ellipse e;
    if (ss != 0)
        e.a = root((ss * p - rr * q) * p / ss);
    else if (q != 0)
        e.a = root((rr * q - ss * p) * rr / q);
    if (rr != 0)
        e.b = root((rr * q - ss * p) * q / rr);
    else if (p != 0)
        e.b = root((ss * p - rr * q) * ss / p);
    e.degrees = static_cast<int16_t>(std::trunc(theta * 180 / 3.14159));
    return e;
}

vg_status read_close_type(reader &r, bool *chord) {
    int32_t v = 0;
    vg_status s = read_enum(r, &v);
    *chord = v != 0;
    return s;
}

// CIRCULAR ARC 3 POINT (CLOSE): the circle through the three points; the middle point only
// decides the centre, which is (0, 0) for points on one line.
vg_status vgbgo3a(reader &r, bool close) {
    vg_point p[3]{};
    vg_status s = 0;
    for (vg_point &q : p)
        if ((s = vgbgvpt(r, &q)) != 0)
            return s;
    const double x1 = p[0].x, y1 = p[0].y, x2 = p[1].x, y2 = p[1].y, x3 = p[2].x, y3 = p[2].y;
    const double d = 2 * (x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
    vg_point c{0, 0};
    if (d != 0) {
        const double s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2, s3 = x3 * x3 + y3 * y3;
        c.x = to_drawing((s1 * (y2 - y3) + s2 * (y3 - y1) + s3 * (y1 - y2)) / d);
        c.y = to_drawing((s1 * (x3 - x2) + s2 * (x1 - x3) + s3 * (x2 - x1)) / d);
    }
    const int32_t radius = to_drawing(std::sqrt((x1 - c.x) * (x1 - c.x) + (y1 - c.y) * (y1 - c.y)));
    bool chord = false;
    if (close && (s = read_close_type(r, &chord)) != 0)
        return s;
    return vgbma(r, {to_drawing(double(c.x) - radius), to_drawing(double(c.y) - radius), to_drawing(2.0 * radius),
                         to_drawing(2.0 * radius)},
                     direction(p[0].x - c.x, p[0].y - c.y), direction(p[2].x - c.x, p[2].y - c.y), 0, close, chord);
}

// CIRCULAR ARC CENTRE (CLOSE): a centre, two direction vectors and a radius.
vg_status vgbgoca(reader &r, bool close, int32_t length) {
    vg_point c{};
    int32_t v[5] = {};
    vg_status s = vgbgvpt(r, &c);
    for (int32_t &x : v)
        if (s == 0)
            s = read_length(r, &x);
    if (s != 0)
        return s;
    if (r.y_up) {
        v[1] = -v[1];
        v[3] = -v[3];
    }
    int16_t start = direction(v[0], v[1]), end = direction(v[2], v[3]);
    if (r.y_up)
        std::swap(start, end);
    bool chord = false;
    if (close && (s = read_close_type(r, &chord)) != 0)
        return s;
    const int32_t radius = std::abs(v[4]);
    if ((s = vgbma(r, {to_drawing(double(c.x) - radius), to_drawing(double(c.y) - radius), to_drawing(2.0 * radius),
                           to_drawing(2.0 * radius)},
                       start, end, 0, close, chord)) != 0 && vg_is_fatal(s))
        return s;
    vgehfk(&s, skip(r, length - static_cast<int32_t>(7 * vdc_size(r)) - (close ? 2 : 0)));
    return s;
}

// ELLIPTICAL ARC (CLOSE): the ellipse of the conjugate diameters and two direction vectors,
// each turned into the angle of the ellipse's point in that direction.
vg_status vgbgoea(reader &r, bool close, int32_t length) {
    vg_point c{}, p1{}, p2{};
    vg_status s = 0;
    if ((s = vgbgvpt(r, &c)) != 0 || (s = vgbgvpt(r, &p1)) != 0 || (s = vgbgvpt(r, &p2)) != 0)
        return s;
    double v[4] = {};
    for (double &x : v)
        if ((s = vgbgvdc(r.stream, &r.e, 0, &x)) != 0)
            return s;
    if (r.y_up) {
        v[1] = -v[1];
        v[3] = -v[3];
    }
    const ellipse e = ellipse_of(c, p1, p2);
    const int16_t alpha = direction(to_drawing(v[0]), to_drawing(v[1])), beta = direction(to_drawing(v[2]), to_drawing(v[3]));
    const int16_t rho = static_cast<int16_t>(e.degrees * 64);
    int16_t angles[2] = {static_cast<int16_t>((r.y_up ? beta : alpha) - rho),
                         static_cast<int16_t>((r.y_up ? alpha : beta) - rho)};
    vgoaad(&angles[0], &angles[1]);
    // Half the box's width and height (2a and 2b): the axes themselves, which may be as large as
    // a coordinate can be, so the box's sides are never worked out in 32 bits.
    const int32_t h = e.a, k = e.b;
    for (int16_t &g : angles) {
        int32_t x = 0, y = 0;
        vgehfk(&s, vguctc(k, g, &x));
        vgehfk(&s, vgucts(h, g, &y));
        if (vg_is_fatal(s))
            return s;
        g = direction(x, y);
    }
    bool chord = false;
    if (close && (s = read_close_type(r, &chord)) != 0)
        return s;
    vg_status built = vgbma(r, {to_drawing(double(c.x) - e.a), to_drawing(double(c.y) - e.b), to_drawing(2.0 * e.a),
                                    to_drawing(2.0 * e.b)},
                                angles[0], angles[1], rho, close, chord);
    vgehfk(&s, built);
    if (vg_is_fatal(built))
        return s;
    vgehfk(&s, skip(r, length - static_cast<int32_t>(10 * vdc_size(r)) - (close ? 2 : 0)));
    return s;
}

vg_status polymarker(reader &r, int32_t length) {
    const uint32_t size = vdc_size(r);
    const uint32_t count = size ? static_cast<uint32_t>(length) / (2 * size) : 0;
    vg_status s = 0;
    for (uint32_t i = 0; i < count; ++i) {
        vgos_record rec{};
        rec.header.base.mask = 0x80;
        rec.header.base.cls = 10;
        rec.header.mask = 0x60;
        rec.header.fill_colour = r.marker_colour;
        rec.header.fill_background = r.auxiliary_colour;
        rec.mask = 7;
        rec.index = r.marker_symbol;
        rec.size_code = r.marker_size;
        if ((s = vgbgvpt(r, &rec.anchor)) != 0)
            return s;
        if (merge(s, vgbms(r, &rec)))
            return s;
    }
    return s;
}

void drop_pending(reader &r) {
    for (text_run &run : r.pending)
        if (run.text)
            r.ctx->util.release(r.ctx->util.user_data, run.text);
    r.pending.clear();
}

// The font of a run: the face at the text font index (or "times") at the character height; a
// face the toolkit cannot give falls back to the surface's font.
ui_font *run_font(reader &r, bool append) {
    ut_context *tk = r.ctx->util.toolkit;
    auto *surface = static_cast<ui_surface *>(r.ctx->current_surface);
    const bool listed = r.font_index >= 0 && static_cast<size_t>(r.font_index) < r.fonts.size();
    const std::string &face = listed ? r.fonts[static_cast<size_t>(r.font_index)] : std::string("times");
    ui_font_request q{};
    q.surface = surface;
    q.face.text = const_cast<char *>(face.c_str());
    q.face.length = static_cast<int32_t>(face.size());
    q.size = r.character_height * 100;
    if (append) {
        q.mask = 6;
        ui_font *f = uifnmlk(tk, &q, nullptr);
        if (!f) {
            q.mask = 0;
            f = uifnmlk(tk, &q, nullptr);
        }
        return f;
    }
    q.mask = 831;
    q.weight = q.width = 5;
    q.substitute = q.synthesize = 1;
    ui_font *f = uifnmlk(tk, &q, nullptr);
    return f ? f : uisfga(tk, surface, 0);
}

// The text object of the pending runs: one line, placed at the text position.
vg_status vgbmt(reader &r, uint32_t mask) {
    std::vector<vgot_attribute_run> runs;
    for (const text_run &run : r.pending)
        runs.push_back({run.text, run.font, run.length, run.colour, nullptr});
    vgot_attribute_line line{runs.data(), static_cast<uint32_t>(runs.size())};
    vgot_record rec{};
    vgbgoh(r, &rec.header, 9, false);
    rec.header.mask |= 0x2;
    rec.header.angle = r.orientation;
    rec.header.edge_pattern = VG_PATTERN_TRANSPARENT;
    rec.mask = mask;
    rec.lines = &line;
    rec.line_count = 1;
    rec.colour = -1;
    rec.anchor = r.text_position;
    rec.halign = r.halign;
    rec.valign = r.valign;
    rec.justification = r.halign == 0 ? 0 : r.halign == 1 ? 16 : 32;
    rec.placement = r.valign == 0 ? 128 : r.valign == 4 ? 64 : 0;
    rec.wrap = (mask & 0x200) ? 1 : 0;
    rec.wrap_width = r.restricted_width;
    rec.wrap_height = r.restricted_height;
    vg_status s = build(r, &rec);
    drop_pending(r);
    return s;
}

// TEXT (4), RESTRICTED TEXT (5) and APPEND TEXT (6): a run joins the pending text; the final
// flag builds the text object.
vg_status text_run_element(reader &r, int id) {
    vg_status s = 0;
    if (id == 5) {
        if ((s = read_length(r, &r.restricted_width)) != 0 || (s = read_length(r, &r.restricted_height)) != 0)
            return s;
    }
    vg_point at{};
    if (id != 6 && (s = vgbgvpt(r, &at)) != 0)
        return s;
    int32_t final_flag = 0;
    char *text = nullptr;
    uint32_t length = 0;
    if ((s = read_enum(r, &final_flag)) != 0 || (s = vgbgstr(r.stream, &text, &length)) != 0)
        return s;
    r.pending.push_back({text, length, run_font(r, id == 6), id != 6 ? vgbgat(r) : r.text_colour});
    uint32_t mask = 0x41FB;
    if (id != 6) {
        r.text_position = at;
        r.restricted_pending = id == 5;
        if (id == 5)
            mask = 0x43FB;
    } else {
        mask = r.restricted_pending ? 0x43FB : 0x40FB;
    }
    if (!final_flag)
        return 0;
    r.restricted_pending = false;
    return vgbmt(r, mask);
}

vg_status vgbgot(reader &r) { return text_run_element(r, 4); }
vg_status vgbgort(reader &r) { return text_run_element(r, 5); }
vg_status vgbgoat(reader &r) { return text_run_element(r, 6); }

vg_status close_clip_group(reader &r) {
    vg_object *g = r.clip_group;
    r.clip_group = nullptr;
    if (!g)
        return 0;
    if (reinterpret_cast<vg_group *>(g)->count > 1)
        return vgbao(r, g, true);
    return vg_destroy(r.ctx, g);
}

vg_status close_picture(reader &r) {
    vg_status acc = 0;
    if (merge(acc, close_clip_group(r)) || r.picture.empty())
        return acc;
    vgog_record rec{};
    rec.base.mask = 0x81;
    rec.base.cls = 2;
    rec.base.name.text = const_cast<char *>(layer_name);
    rec.base.name.length = static_cast<int32_t>(sizeof layer_name - 1);
    vg_object *group = nullptr;
    if (merge(acc, vg_create(r.ctx, &group, &rec)) || !group)
        return acc;
    if (merge(acc, vgogsa(r.ctx, group, r.picture.data(), static_cast<int32_t>(r.picture.size()), 0))) {
        vg_destroy(r.ctx, group);
        return acc;
    }
    r.picture.clear();
    r.layers.push_back(group);
    return acc;
}

// ---- Element handlers ------------------------------------------------------------------------
// Each handler is named by its class and element id and gets the header word, the even length
// and the partition flag; partitioned elements never reach one (the loop passes over them).

bool valid_width(int32_t bits, bool allow8) { return (bits == 16 || bits == 24 || bits == 32) || (allow8 && bits == 8); }

using element_handler = vg_status (*)(reader &, uint16_t, int32_t, bool);

// Elements the reader has no use for.
vg_status pass_over(reader &r, uint16_t, int32_t length, bool) { return skip(r, length); }

// An element id the class does not have.
vg_status vgbe0(reader &r, uint16_t, int32_t length, bool) {
    vg_status s = 0x9FFF02BEu;
    vgehfk(&s, skip(r, length));
    return s;
}

// Class 0: BEGIN METAFILE, BEGIN PICTURE and END PICTURE matter; the rest is passed over.
vg_status vgbc0(reader &r, uint16_t, int id, int32_t length, bool) {
    if (id == 3) {
        // BEGIN PICTURE: the scale of the default VDC extent until a VDC EXTENT comes.
        if (r.e.vdc_type == 0) {
            r.e.scale = std::min(r.target_width / 32767.0, r.target_height / 32767.0);
            r.picture_height = to_drawing(r.e.scale * 32767);
        } else {
            r.e.scale = std::min(r.target_width, r.target_height);
            r.picture_height = to_drawing(r.e.scale);
        }
        return skip(r, length);
    }
    if (id == 5) {
        vg_status s = close_picture(r);
        return vg_is_fatal(s) ? s : (vgehfk(&s, skip(r, length)), s);
    }
    if (id == 1) {
        char *name = nullptr;
        uint32_t n = 0;
        vg_status s = vgbgstr(r.stream, &name, &n);
        if (s == 0 && n == sizeof own_metafile_name - 1 && std::memcmp(name, own_metafile_name, n) == 0)
            r.own_metafile = 1;
        if (name)
            r.ctx->util.release(r.ctx->util.user_data, name);
        return s;
    }
    return skip(r, length);
}

// -- Class 1: metafile descriptor

// METAFILE VERSION, kept only for the system's own metafiles.
vg_status vgb1e1(reader &r, uint16_t, int32_t length, bool) {
    if (!r.own_metafile)
        return skip(r, length);
    int32_t v = 0;
    vg_status s = vgbgi(r.stream, 2, &v);
    if (s == 0)
        r.own_metafile = static_cast<uint16_t>(v);
    return s;
}

vg_status vgb1e2(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }

// VDC TYPE.
vg_status vgb1e3(reader &r, uint16_t, int32_t, bool) {
    int32_t v = 0;
    vg_status s = read_enum(r, &v);
    if (s != 0)
        return s;
    if (v != 0 && v != 1)
        return 0x9FFF02C1u;
    r.e.vdc_type = static_cast<uint8_t>(v);
    return 0;
}

// A precision in bits, kept in octets.
vg_status read_precision(reader &r, bool allow8, vg_status refused, uint8_t *octets) {
    int32_t v = 0;
    vg_status s = vgbgi(r.stream, r.e.integer_precision, &v);
    if (s != 0)
        return s;
    if (!valid_width(v, allow8))
        return refused;
    *octets = static_cast<uint8_t>(v / 8);
    return 0;
}

// INTEGER PRECISION.
vg_status vgb1e4(reader &r, uint16_t, int32_t, bool) {
    return read_precision(r, true, 0x9FFF02C2u, &r.e.integer_precision);
}

// REAL PRECISION.
vg_status vgb1e5(reader &r, uint16_t, int32_t, bool) {
    return vgbgrp(r.stream, &r.e, &r.e.real_form, &r.e.real_whole_width, &r.e.real_fraction_width);
}

// INDEX PRECISION.
vg_status vgb1e6(reader &r, uint16_t, int32_t, bool) {
    return read_precision(r, true, 0x9FFF02C3u, &r.e.index_precision);
}

// COLOUR PRECISION.
vg_status vgb1e7(reader &r, uint16_t, int32_t, bool) {
    return read_precision(r, true, 0x9FFF02C5u, &r.e.colour_precision);
}

// COLOUR INDEX PRECISION.
vg_status vgb1e8(reader &r, uint16_t, int32_t, bool) {
    return read_precision(r, true, 0x9FFF02C4u, &r.e.colour_index_precision);
}

// MAXIMUM COLOUR INDEX.
vg_status vgb1e9(reader &r, uint16_t, int32_t, bool) {
    uint32_t m = 0;
    vg_status s = vgbgu(r.stream, r.e.index_precision, &m);
    if (s == 0)
        r.highest_colour = static_cast<uint16_t>(
            std::min<uint32_t>({m + 1u, top_colour_index, r.colour_count ? r.colour_count - 1u : 0u}));
    return s;
}

// COLOUR VALUE EXTENT.
vg_status vgb1e10(reader &r, uint16_t, int32_t, bool) {
    uint32_t c[6] = {};
    for (uint32_t &x : c) {
        vg_status s = vgbgu(r.stream, r.e.colour_precision, &x);
        if (s != 0)
            return s;
    }
    r.e.red_range = static_cast<int32_t>(c[3] - c[0]);
    r.e.green_range = static_cast<int32_t>(c[4] - c[1]);
    r.e.blue_range = static_cast<int32_t>(c[5] - c[2]);
    return 0;
}

vg_status vgb1e11(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }

// METAFILE DEFAULTS REPLACEMENT: the defaults it holds are read as ordinary elements.
vg_status vgb1e12(reader &, uint16_t, int32_t, bool) { return 0; }

// FONT LIST.
vg_status vgb1e13(reader &r, uint16_t, int32_t length, bool) {
    r.fonts.clear();
    const int32_t end = r.stream->position + length;
    while (r.stream->position < end) {
        char *name = nullptr;
        uint32_t n = 0;
        vg_status s = vgbgstr(r.stream, &name, &n);
        if (s != 0)
            return s;
        // A name may carry its terminating zero inside the count.
        std::string face(name ? name : "", n);
        if (name)
            r.ctx->util.release(r.ctx->util.user_data, name);
        face.resize(std::strlen(face.c_str()));
        r.fonts.push_back(std::move(face));
    }
    return 0;
}

vg_status vgb1e14(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }
vg_status vgb1e15(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }

// -- Class 2: picture descriptor

// SCALING MODE.
vg_status vgb2e1(reader &r, uint16_t, int32_t, bool) {
    int32_t v = 0;
    vg_status s = read_enum(r, &v);
    if (s != 0)
        return s;
    r.metric = v == 1;
    double f = 0;
    if (r.own_metafile == 1)
        s = read_real(r, &f);
    else
        s = vgbgr(r.stream, 0, 9, 23, &f);
    if (s == 0 && r.metric)
        r.e.scale = std::min(resolution_y(r) * f / 25.4, resolution_x(r) * f / 25.4);
    return s;
}

// A mode of 0 or 1.
vg_status read_mode(reader &r, vg_status refused, uint8_t *mode) {
    int32_t v = 0;
    vg_status s = read_enum(r, &v);
    if (s != 0)
        return s;
    if (v != 0 && v != 1)
        return refused;
    *mode = static_cast<uint8_t>(v);
    return 0;
}

// COLOUR SELECTION MODE.
vg_status vgb2e2(reader &r, uint16_t, int32_t, bool) { return read_mode(r, 0x9FFF02C8u, &r.colour_selection); }

// LINE WIDTH SPECIFICATION MODE.
vg_status vgb2e3(reader &r, uint16_t, int32_t, bool) { return read_mode(r, 0x9FFF02C7u, &r.line_width_mode); }

// MARKER SIZE SPECIFICATION MODE.
vg_status vgb2e4(reader &r, uint16_t, int32_t, bool) {
    int32_t v = 0;
    vg_status s = read_enum(r, &v);
    if (s == 0)
        r.marker_size_mode = v == 0 ? 0 : 1;
    return s;
}

// EDGE WIDTH SPECIFICATION MODE.
vg_status vgb2e5(reader &r, uint16_t, int32_t, bool) { return read_mode(r, 0x9FFF02CCu, &r.edge_width_mode); }

vg_status vdc_extent(reader &r) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (double *v : {&x1, &y1, &x2, &y2}) {
        vg_status s = vgbgvdc(r.stream, &r.e, 0, v);
        if (s != 0)
            return s;
        if (r.metric)
            *v *= r.e.scale;
    }
    const bool up = y1 < y2;
    const double width = x2 - x1, height = up ? y2 - y1 : y1 - y2;
    // An extent without width or height would make the scale infinite: the picture keeps its
    // previous mapping instead.
    if (width == 0 || height == 0)
        return VGB_EMPTY_VDC_EXTENT;
    r.y_up = up;
    double h = height;
    if (!r.metric) {
        r.e.scale = std::min(r.target_height / height, r.target_width / width);
        x1 = std::trunc(r.e.scale * x1);
        y1 = std::trunc(r.e.scale * y1);
        x2 = std::trunc(r.e.scale * x2);
        y2 = std::trunc(r.e.scale * y2);
        h = up ? y2 - y1 : y1 - y2;
    }
    r.origin_x = to_drawing(x1);
    r.origin_y = to_drawing(up ? y1 : y2);
    r.picture_height = to_drawing(h);
    return 0;
}

// VDC EXTENT.
vg_status vgb2e6(reader &r, uint16_t, int32_t, bool) { return vdc_extent(r); }

// BACKGROUND COLOUR.
vg_status vgb2e7(reader &r, uint16_t, int32_t, bool) {
    vgb_colour c{};
    vg_status s = vgbgco(r.stream, &r.e, &c);
    if (s == 0 && r.colour_count)
        r.colours[0] = c;
    return s;
}

// -- Class 3: control

// VDC INTEGER PRECISION.
vg_status vgb3e1(reader &r, uint16_t, int32_t, bool) {
    return read_precision(r, false, 0x9FFF02C2u, &r.e.vdc_integer_precision);
}

// VDC REAL PRECISION.
vg_status vgb3e2(reader &r, uint16_t, int32_t, bool) {
    return vgbgrp(r.stream, &r.e, &r.e.vdc_real_form, &r.e.vdc_real_whole_width, &r.e.vdc_real_fraction_width);
}

// AUXILIARY COLOUR.
vg_status vgb3e3(reader &r, uint16_t, int32_t, bool) { return read_colour(r, &r.auxiliary_colour); }

vg_status vgb3e4(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }

// CLIP RECTANGLE: an invisible rectangle heading a clip group, which enters the picture when
// it is closed.
vg_status vgb3e5(reader &r, uint16_t, int32_t, bool) {
    vg_point a{}, b{};
    vg_status s = 0;
    if ((s = vgbgvpt(r, &a)) != 0 || (s = vgbgvpt(r, &b)) != 0)
        return s;
    vgor_record rect{};
    rect.header.base.mask = 0x80;
    rect.header.base.cls = 8;
    rect.header.mask = 0x84;
    rect.header.edge_pattern = VG_PATTERN_TRANSPARENT;
    rect.header.fill_pattern = VG_PATTERN_TRANSPARENT;
    rect.mask = 1;
    rect.box = {std::min(a.x, b.x), std::min(a.y, b.y), to_drawing(std::fabs(double(b.x) - a.x)),
                to_drawing(std::fabs(double(b.y) - a.y))};
    vg_object *box = nullptr;
    if (merge(s, vg_create(r.ctx, &box, &rect)) || !box)
        return s;
    vgog_record group{};
    group.base.mask = 0x80;
    group.base.cls = 2;
    group.mask = 4;
    group.clip = 1;
    vg_object *g = nullptr;
    if (merge(s, vg_create(r.ctx, &g, &group)) || !g) {
        vg_destroy(r.ctx, box);
        return s;
    }
    if (merge(s, vgogsa(r.ctx, g, &box, 1, 0))) {
        vg_destroy(r.ctx, box);
        vg_destroy(r.ctx, g);
        return s;
    }
    if (merge(s, close_clip_group(r))) {
        vg_destroy(r.ctx, g);
        return s;
    }
    r.clip_group = g;
    return s;
}

// CLIP INDICATOR.
vg_status vgb3e6(reader &r, uint16_t, int32_t, bool) {
    int32_t v = 0;
    vg_status s = read_enum(r, &v);
    if (s == 0)
        r.clip_indicator = static_cast<uint8_t>(v);
    return s;
}

// -- Class 4: graphical primitives

// CIRCLE: a closed full turn over the circle's box.
vg_status vgbgoc(reader &r) {
    vg_point c{};
    int32_t radius = 0;
    vg_status s = 0;
    if ((s = vgbgvpt(r, &c)) != 0 || (s = read_length(r, &radius)) != 0)
        return s;
    radius = std::abs(radius);
    return build_whole_arc(r, {to_drawing(double(c.x) - radius), to_drawing(double(c.y) - radius),
                               to_drawing(2.0 * radius), to_drawing(2.0 * radius)}, 0);
}

// ELLIPSE: a closed full turn over the box of its axes, rotated by whole degrees.
vg_status vgbgoe(reader &r) {
    vg_point c{}, p1{}, p2{};
    vg_status s = 0;
    if ((s = vgbgvpt(r, &c)) != 0 || (s = vgbgvpt(r, &p1)) != 0 || (s = vgbgvpt(r, &p2)) != 0)
        return s;
    const ellipse e = ellipse_of(c, p1, p2);
    return build_whole_arc(r, {to_drawing(double(c.x) - e.a), to_drawing(double(c.y) - e.b),
                               to_drawing(2.0 * e.a), to_drawing(2.0 * e.b)}, e.degrees);
}


// POLYLINE and POLYGON.
vg_status vgbgop(reader &r, int32_t length, bool closed) {
    const uint32_t size = vdc_size(r);
    std::vector<vg_point> points(size ? static_cast<uint32_t>(length) / (2 * size) : 0);
    for (vg_point &p : points) {
        vg_status s = vgbgvpt(r, &p);
        if (s != 0)
            return s;
    }
    return vgbmp(r, points, closed);
}

// POLYLINE.
vg_status vgb4e1(reader &r, uint16_t, int32_t length, bool) { return vgbgop(r, length, false); }

// DISJOINT POLYLINE.
vg_status vgb4e2(reader &r, uint16_t, int32_t length, bool) {
    const uint32_t size = vdc_size(r);
    const uint32_t segments = size ? static_cast<uint32_t>(length) / (4 * size) : 0;
    vg_status s = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        vgol_record rec{};
        vgbgoh(r, &rec.header, 5, false);
        rec.mask = 7;
        if ((s = vgbgvpt(r, &rec.p1)) != 0 || (s = vgbgvpt(r, &rec.p2)) != 0)
            return s;
        if (merge(s, vgbml(r, &rec)))
            return s;
    }
    return s;
}

// POLYMARKER.
vg_status vgb4e3(reader &r, uint16_t, int32_t length, bool) { return polymarker(r, length); }

// TEXT, RESTRICTED TEXT, APPEND TEXT.
vg_status vgb4e4(reader &r, uint16_t, int32_t, bool) { return vgbgot(r); }
vg_status vgb4e5(reader &r, uint16_t, int32_t, bool) { return vgbgort(r); }
vg_status vgb4e6(reader &r, uint16_t, int32_t, bool) { return vgbgoat(r); }

// POLYGON.
vg_status vgb4e7(reader &r, uint16_t, int32_t length, bool) { return vgbgop(r, length, true); }

// POLYGON SET: an edge flag after every point; a closing flag (2 or 3) ends one polygon.
vg_status vgb4e8(reader &r, uint16_t, int32_t length, bool) {
    const uint32_t size = vdc_size(r);
    const uint32_t entries = size ? static_cast<uint32_t>(length) / (2 * size + 2) : 0;
    std::vector<vg_point> points;
    vg_status s = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        vg_point p{};
        int32_t flag = 0;
        if ((s = vgbgvpt(r, &p)) != 0 || (s = read_enum(r, &flag)) != 0)
            return s;
        points.push_back(p);
        if (flag == 2 || flag == 3) {
            if (merge(s, vgbmp(r, points, true)))
                return s;
            points.clear();
        }
    }
    return s;
}

// CELL ARRAY and GENERALIZED DRAWING PRIMITIVE: images do not survive reading.
vg_status vgb4e9(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }
vg_status vgb4e10(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }

// RECTANGLE.
vg_status vgb4e11(reader &r, uint16_t, int32_t, bool) {
    vg_point a{}, b{};
    vg_status s = 0;
    if ((s = vgbgvpt(r, &a)) != 0 || (s = vgbgvpt(r, &b)) != 0)
        return s;
    vgor_record rec{};
    vgbgoh(r, &rec.header, 8, true);
    rec.mask = 1;
    rec.box = {std::min(a.x, b.x), std::min(a.y, b.y), to_drawing(std::fabs(double(b.x) - a.x)),
               to_drawing(std::fabs(double(b.y) - a.y))};
    return vgbmr(r, &rec);
}

// CIRCLE.
vg_status vgb4e12(reader &r, uint16_t, int32_t, bool) { return vgbgoc(r); }

// CIRCULAR ARC 3 POINT (CLOSE).
vg_status vgb4e13(reader &r, uint16_t, int32_t, bool) { return vgbgo3a(r, false); }
vg_status vgb4e14(reader &r, uint16_t, int32_t, bool) { return vgbgo3a(r, true); }

// CIRCULAR ARC CENTRE (CLOSE).
vg_status vgb4e15(reader &r, uint16_t, int32_t length, bool) { return vgbgoca(r, false, length); }
vg_status vgb4e16(reader &r, uint16_t, int32_t length, bool) { return vgbgoca(r, true, length); }

// ELLIPSE.
vg_status vgb4e17(reader &r, uint16_t, int32_t, bool) { return vgbgoe(r); }

// ELLIPTICAL ARC (CLOSE).
vg_status vgb4e18(reader &r, uint16_t, int32_t length, bool) { return vgbgoea(r, false, length); }
vg_status vgb4e19(reader &r, uint16_t, int32_t length, bool) { return vgbgoea(r, true, length); }

// -- Class 5: attributes

// A bundle or pattern index, of which the low octet is kept.
vg_status read_index(reader &r, uint8_t *index) {
    uint32_t u = 0;
    vg_status s = vgbgu(r.stream, r.e.index_precision, &u);
    if (s == 0)
        *index = static_cast<uint8_t>(u);
    return s;
}

// LINE TYPE and EDGE TYPE as dash styles.
vg_status read_dash(reader &r, uint8_t *dash) {
    int32_t v = 0;
    vg_status s = vgbgi(r.stream, r.e.index_precision, &v);
    if (s != 0)
        return s;
    static const struct { int32_t type; uint8_t dash; } map[] = {{1, 0}, {2, 2}, {3, 1}, {4, 3}, {5, 6}, {-1, 4}, {-2, 5}};
    uint8_t d = 0;
    for (auto m : map)
        if (m.type == v)
            d = m.dash;
    *dash = d;
    return 0;
}

// LINE WIDTH and EDGE WIDTH: points of the mean resolution when scaled, else a VDC length.
vg_status read_width(reader &r, uint8_t mode, int32_t *width) {
    int32_t w = 0;
    vg_status s = 0;
    if (mode == 1) {
        double f = 0;
        if ((s = read_real(r, &f)) != 0)
            return s;
        w = to_drawing((resolution_y(r) + resolution_x(r)) / 2 * f / 72);
    } else if ((s = read_length(r, &w)) != 0) {
        return s;
    }
    *width = w;
    return 0;
}

vg_status vgb5e1(reader &r, uint16_t, int32_t, bool) { return read_index(r, &r.line_bundle); }
vg_status vgb5e2(reader &r, uint16_t, int32_t, bool) { return read_dash(r, &r.line_dash); }
vg_status vgb5e3(reader &r, uint16_t, int32_t, bool) { return read_width(r, r.line_width_mode, &r.line_width); }
vg_status vgb5e4(reader &r, uint16_t, int32_t, bool) { return read_colour(r, &r.line_colour); }
vg_status vgb5e5(reader &r, uint16_t, int32_t, bool) { return read_index(r, &r.marker_bundle); }

// MARKER TYPE as a symbol number.
vg_status vgb5e6(reader &r, uint16_t, int32_t, bool) {
    int32_t v = 0;
    vg_status s = vgbgi(r.stream, r.e.index_precision, &v);
    if (s != 0)
        return s;
    r.marker_symbol = static_cast<uint8_t>(v >= 1 && v <= 5 ? v - 1 : v < 0 ? 4 - int64_t{v} : 3);
    return 0;
}

// MARKER SIZE as a size code.
vg_status vgb5e7(reader &r, uint16_t, int32_t length, bool) {
    if (r.marker_size_mode == 0) {
        r.marker_size = 2;
        return skip(r, length);
    }
    double f = 0;
    vg_status s = read_real(r, &f);
    if (s != 0)
        return s;
    r.marker_size = static_cast<uint8_t>(f >= 1.0 && f <= 3.0 ? std::trunc(f) : 2);
    return 0;
}

vg_status vgb5e8(reader &r, uint16_t, int32_t, bool) { return read_colour(r, &r.marker_colour); }
vg_status vgb5e9(reader &r, uint16_t, int32_t, bool) { return read_index(r, &r.text_bundle); }

// TEXT FONT INDEX, kept 0-based.
vg_status vgb5e10(reader &r, uint16_t, int32_t, bool) {
    int32_t v = 0;
    vg_status s = vgbgi(r.stream, r.e.index_precision, &v);
    if (s == 0)
        r.font_index = v - 1;
    return s;
}

vg_status vgb5e11(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }
vg_status vgb5e12(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }
vg_status vgb5e13(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }
vg_status vgb5e14(reader &r, uint16_t, int32_t, bool) { return read_colour(r, &r.text_colour); }

// CHARACTER HEIGHT in points.
vg_status vgb5e15(reader &r, uint16_t, int32_t, bool) {
    int32_t h = 0;
    vg_status s = read_length(r, &h);
    if (s != 0)
        return s;
    if (h <= 0)
        return VGB_BAD_CHARACTER_HEIGHT;
    int32_t points = 0;
    s = vgunsc(h, 72, static_cast<int32_t>(resolution_y(r)), 0, &points);
    r.character_height = static_cast<uint8_t>(std::clamp(points, 0, 255));
    return s;
}

// CHARACTER ORIENTATION: the direction of the base vector.
vg_status vgb5e16(reader &r, uint16_t, int32_t, bool) {
    int32_t up_x = 0, up_y = 0, base_x = 0, base_y = 0;
    for (int32_t *x : {&up_x, &up_y, &base_x, &base_y}) {
        vg_status s = read_length(r, x);
        if (s != 0)
            return s;
    }
    if (r.y_up)
        base_y = -base_y;
    r.orientation = direction(base_x, base_y);
    return 0;
}

// TEXT PATH.
vg_status vgb5e17(reader &r, uint16_t, int32_t, bool) {
    int32_t v = 0;
    vg_status s = read_enum(r, &v);
    if (s == 0)
        r.text_direction = v == 1 ? 2 : 1;
    return s;
}

// TEXT ALIGNMENT.
vg_status vgb5e18(reader &r, uint16_t, int32_t, bool) {
    int32_t h = 0, vv = 0;
    double ch = 0, cv = 0;
    vg_status s = 0;
    if ((s = read_enum(r, &h)) != 0 || (s = read_enum(r, &vv)) != 0 || (s = read_real(r, &ch)) != 0 ||
        (s = read_real(r, &cv)) != 0)
        return s;
    if (h < 0 || h > 4 || vv < 0 || vv > 6)
        return VGB_BAD_TEXT_ALIGNMENT;
    static const uint8_t horizontal[4] = {0, 0, 1, 2};
    if (h == 4)
        r.text_position.x = to_drawing(double(r.text_position.x) + std::trunc(ch));
    else
        r.halign = h == 0 && r.text_direction == 2 ? 2 : horizontal[h];
    static const uint8_t vertical[6] = {0, 8, 8, 4, 0, 0};
    if (vv == 6)
        r.text_position.y = to_drawing(double(r.text_position.y) + std::trunc(cv));
    else
        r.valign = vertical[vv];
    return 0;
}

vg_status vgb5e19(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }
vg_status vgb5e20(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }
vg_status vgb5e21(reader &r, uint16_t, int32_t, bool) { return read_index(r, &r.fill_bundle); }

// INTERIOR STYLE.
vg_status vgb5e22(reader &r, uint16_t, int32_t, bool) {
    int32_t v = 0;
    vg_status s = read_enum(r, &v);
    if (s == 0)
        r.interior = static_cast<uint8_t>(v >= 0 && v <= 4 ? v : 0);
    return s;
}

vg_status vgb5e23(reader &r, uint16_t, int32_t, bool) { return read_colour(r, &r.fill_colour); }

// HATCH INDEX as a fill pattern.
vg_status vgb5e24(reader &r, uint16_t, int32_t, bool) {
    int32_t v = 0;
    vg_status s = vgbgi(r.stream, r.e.index_precision, &v);
    if (s != 0)
        return s;
    static const uint8_t hatches[7] = {38, 38, 25, 18, 31, 4, 2};
    r.hatch_pattern = v < 0 ? static_cast<uint8_t>(-(int64_t)v - 1) : v <= 6 ? hatches[v] : 38;
    return 0;
}

vg_status vgb5e25(reader &r, uint16_t, int32_t, bool) { return read_index(r, &r.pattern_index); }
vg_status vgb5e26(reader &r, uint16_t, int32_t, bool) { return read_index(r, &r.edge_bundle); }
vg_status vgb5e27(reader &r, uint16_t, int32_t, bool) { return read_dash(r, &r.edge_dash); }
vg_status vgb5e28(reader &r, uint16_t, int32_t, bool) { return read_width(r, r.edge_width_mode, &r.edge_width); }
vg_status vgb5e29(reader &r, uint16_t, int32_t, bool) { return read_colour(r, &r.edge_colour); }

// EDGE VISIBILITY.
vg_status vgb5e30(reader &r, uint16_t, int32_t, bool) { return read_mode(r, 0x9FFF02CAu, &r.edge_visibility); }

vg_status vgb5e31(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }
vg_status vgb5e32(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }
vg_status vgb5e33(reader &r, uint16_t h, int32_t length, bool p) { return pass_over(r, h, length, p); }

// COLOUR TABLE: consecutive records from the start index; surplus colours overwrite the last.
vg_status vgb5e34(reader &r, uint16_t, int32_t length, bool) {
    uint32_t start = 0;
    vg_status s = vgbgu(r.stream, r.e.colour_index_precision, &start);
    if (s != 0)
        return s;
    const uint16_t top = std::min<uint16_t>(top_colour_index, r.colour_count ? r.colour_count - 1 : 0);
    uint32_t index = std::min<uint32_t>(start, top);
    const int32_t count = (length - r.e.colour_index_precision) / (3 * r.e.colour_precision);
    for (int32_t i = 0; i < count; ++i) {
        vgb_colour c{};
        if ((s = vgbgco(r.stream, &r.e, &c)) != 0)
            return s;
        if (r.colour_count)
            r.colours[index] = c;
        if (index < top)
            ++index;
    }
    return 0;
}

// ASPECT SOURCE FLAGS.
vg_status vgb5e35(reader &r, uint16_t, int32_t length, bool) {
    const int32_t pairs = length / (2 * 2);
    for (int32_t i = 0; i < pairs; ++i) {
        int32_t flag = 0, value = 0;
        vg_status s = 0;
        if ((s = read_enum(r, &flag)) != 0 || (s = read_enum(r, &value)) != 0)
            return s;
        if (flag < 0 || flag > 17 || value < 0 || value > 1)
            return 0x9FFF02C9u;
        r.aspect[flag] = static_cast<uint8_t>(value);
    }
    return 0;
}

// The element tables of classes 1 to 5, indexed by element id; entry 0 is no element.
const element_handler class1_elements[16] = {vgbe0,   vgb1e1,  vgb1e2,  vgb1e3,  vgb1e4, vgb1e5,
                                             vgb1e6,  vgb1e7,  vgb1e8,  vgb1e9,  vgb1e10, vgb1e11,
                                             vgb1e12, vgb1e13, vgb1e14, vgb1e15};
const element_handler class2_elements[8] = {vgbe0, vgb2e1, vgb2e2, vgb2e3, vgb2e4, vgb2e5, vgb2e6, vgb2e7};
const element_handler class3_elements[7] = {vgbe0, vgb3e1, vgb3e2, vgb3e3, vgb3e4, vgb3e5, vgb3e6};
const element_handler class4_elements[20] = {vgbe0,   vgb4e1,  vgb4e2,  vgb4e3,  vgb4e4,  vgb4e5,  vgb4e6,
                                             vgb4e7,  vgb4e8,  vgb4e9,  vgb4e10, vgb4e11, vgb4e12, vgb4e13,
                                             vgb4e14, vgb4e15, vgb4e16, vgb4e17, vgb4e18, vgb4e19};
const element_handler class5_elements[36] = {
    vgbe0,   vgb5e1,  vgb5e2,  vgb5e3,  vgb5e4,  vgb5e5,  vgb5e6,  vgb5e7,  vgb5e8,  vgb5e9,  vgb5e10, vgb5e11,
    vgb5e12, vgb5e13, vgb5e14, vgb5e15, vgb5e16, vgb5e17, vgb5e18, vgb5e19, vgb5e20, vgb5e21, vgb5e22, vgb5e23,
    vgb5e24, vgb5e25, vgb5e26, vgb5e27, vgb5e28, vgb5e29, vgb5e30, vgb5e31, vgb5e32, vgb5e33, vgb5e34, vgb5e35};

template <size_t N>
vg_status dispatch(const element_handler (&table)[N], reader &r, uint16_t header, int id, int32_t length,
                   bool partition) {
    const element_handler h = id > 0 && static_cast<size_t>(id) < N ? table[id] : vgbe0;
    return h(r, header, length, partition);
}

vg_status vgbc1(reader &r, uint16_t header, int id, int32_t length, bool partition) {
    return dispatch(class1_elements, r, header, id, length, partition);
}
vg_status vgbc2(reader &r, uint16_t header, int id, int32_t length, bool partition) {
    return dispatch(class2_elements, r, header, id, length, partition);
}
vg_status vgbc3(reader &r, uint16_t header, int id, int32_t length, bool partition) {
    return dispatch(class3_elements, r, header, id, length, partition);
}
vg_status vgbc4(reader &r, uint16_t header, int id, int32_t length, bool partition) {
    return dispatch(class4_elements, r, header, id, length, partition);
}
vg_status vgbc5(reader &r, uint16_t header, int id, int32_t length, bool partition) {
    return dispatch(class5_elements, r, header, id, length, partition);
}

// One element by its class; classes 6 and 7 are passed over.
vg_status element(reader &r, uint16_t header, int32_t length, bool partition) {
    const int id = (header >> 5) & 127;
    switch ((header >> 12) & 7) {
    case 0: return vgbc0(r, header, id, length, partition);
    case 1: return vgbc1(r, header, id, length, partition);
    case 2: return vgbc2(r, header, id, length, partition);
    case 3: return vgbc3(r, header, id, length, partition);
    case 4: return vgbc4(r, header, id, length, partition);
    case 5: return vgbc5(r, header, id, length, partition);
    default: return skip(r, length);
    }
}

// Passes over one partition chain: each partition's data, then the next partition's length.
vg_status skip_partitions(reader &r, uint32_t length) {
    for (;;) {
        vg_status s = skip(r, static_cast<int32_t>((length + 1) & ~1u));
        if (s != 0)
            return s == VGUB_END_OF_DATA ? VGB_DATA_ENDED : s;
        uint16_t word = 0;
        if (vgubgu2(r.stream, &word) != 0)
            return VGB_DATA_ENDED;
        length = word & 0x7FFF;
        if (!(word & 0x8000))
            return skip(r, static_cast<int32_t>((length + 1) & ~1u));
    }
}

// The element loop over the reader state.
vg_status vgbir(reader &r) {
    vg_status acc = 0;
    for (;;) {
        uint16_t header = 0;
        if (vgubgu2(r.stream, &header) != 0)
            return acc;
        uint32_t length = header & 31;
        bool partitioned = false;
        if (length == 31) {
            uint16_t word = 0;
            if (vgubgu2(r.stream, &word) != 0)
                return (vgehfk(&acc, VGB_DATA_ENDED), acc);
            length = word & 0x7FFF;
            partitioned = (word & 0x8000) != 0;
        }
        length = (length + 1) & ~1u;
        const int32_t start = r.stream->position;
        vg_status s;
        if (header & 0x8000) {
            s = 0x9FFF02BEu;
            vgehfk(&s, skip(r, static_cast<int32_t>(length)));
        } else if (partitioned) {
            s = skip_partitions(r, length);
        } else {
            s = element(r, header, static_cast<int32_t>(length), false);
            // A failed element is passed over to the end of its length, so that the next header
            // is read where the next element begins.
            const int32_t end = start + static_cast<int32_t>(length);
            if (s != 0 && !vg_is_fatal(s) && r.stream->position < end &&
                static_cast<uint32_t>(end) <= r.stream->length)
                vgubsk(r.stream, end - r.stream->position);
        }
        if (s == VGUB_END_OF_DATA)
            s = VGB_DATA_ENDED;
        if (merge(acc, s))
            return acc;
        if (merge(acc, vgubal(r.stream) == VGUB_END_OF_DATA ? vg_status{VGB_DATA_ENDED} : vg_status{0}))
            return acc;
    }
}

void free_objects(reader &r) {
    for (vg_object *o : r.picture)
        vg_destroy(r.ctx, o);
    for (vg_object *o : r.layers)
        vg_destroy(r.ctx, o);
    if (r.clip_group)
        vg_destroy(r.ctx, r.clip_group);
    r.picture.clear();
    r.layers.clear();
    r.clip_group = nullptr;
}

} // namespace

extern "C" {

vg_status vgbi(vg_context *ctx, const char *path, const int32_t extent[2], vg_object ***layers,
               int32_t *layer_count, vgb_colour **colours, uint16_t *colour_count) {
    *layers = nullptr;
    *layer_count = 0;
    *colours = nullptr;
    *colour_count = 0;
    graphics_context *g = &ctx->util;
    vgub_stream *stream = nullptr;
    vg_status status = vgubop(g, &stream, path, 1);
    if (status != 0)
        return status;
    if (stream->length == 0) {
        vgubcl(stream);
        return VGB_DATA_ENDED;
    }
    reader r{};
    r.ctx = ctx;
    r.stream = stream;
    vgb_encoding_defaults(&r.e);
    r.target_width = extent[0];
    r.target_height = extent[1];
    r.colour_count = g->colour_count ? g->colour_count : top_colour_index + 1;
    void *table = nullptr;
    vg_status acc = g->allocate(g->user_data, &table, r.colour_count * sizeof(vgb_colour));
    if (acc != 0 || !table) {
        vgubcl(stream);
        return acc ? acc : VG_POOL_NO_MEMORY;
    }
    r.colours = static_cast<vgb_colour *>(table);
    for (uint16_t i = 0; i < r.colour_count; ++i) {
        r.colours[i] = vgb_colour{};
        ui_colour c{};
        c.mask = 2;
        if (i < g->colour_count && g->colour_values &&
            uicofi(g->toolkit, static_cast<ui_palette *>(ctx->palette ? ctx->palette->colour_map : nullptr),
                   g->colour_values[i], &c) == 0) {
            r.colours[i].kind = 2;
            r.colours[i].red = c.red;
            r.colours[i].green = c.green;
            r.colours[i].blue = c.blue;
        }
    }
    // The default VDC extent until BEGIN PICTURE or VDC EXTENT says otherwise.
    r.e.scale = std::min(r.target_width / 32767.0, r.target_height / 32767.0);
    r.picture_height = to_drawing(r.e.scale * 32767);
    if (stream->length >= 2) {
        uint16_t first = 0;
        vgubgu2(stream, &first);
        if ((first >> 12) != 0 && ((first >> 5) & 127) != 1) {
            g->release(g->user_data, table);
            vgubcl(stream);
            return 0x9FFF02BDu;
        }
        vgubsk(stream, -2);
    }
    acc = vgbir(r);
    if (!vg_is_fatal(acc))
        merge(acc, close_picture(r));
    drop_pending(r); // runs of a text never finished are not used
    vgubcl(stream);
    if (vg_is_fatal(acc)) {
        free_objects(r);
        g->release(g->user_data, table);
        return acc;
    }
    if (!r.layers.empty()) {
        void *array = nullptr;
        vg_status s = g->allocate(g->user_data, &array, r.layers.size() * sizeof(vg_object *));
        if (s != 0 || !array) {
            free_objects(r);
            g->release(g->user_data, table);
            return s ? s : VG_POOL_NO_MEMORY;
        }
        std::memcpy(array, r.layers.data(), r.layers.size() * sizeof(vg_object *));
        *layers = static_cast<vg_object **>(array);
        *layer_count = static_cast<int32_t>(r.layers.size());
    }
    *colours = r.colours;
    *colour_count = r.colour_count;
    return (acc & 0xC0000000u) == 0x40000000u ? 0 : acc;
}

} // extern "C"
