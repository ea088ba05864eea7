// The PDF writer's graphics state, coordinate mapping and path primitives. The state mirrors
// what the writer last wrote, so that an operator goes out only when a setting changes;
// after a restore the reset values are assumed.
#include "pdf_internal.h"

#include "esv.h"
#include "hasquel.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Degrees become radians and the quarter turns of an arc are stepped with this same constant, so
// both agree despite its few digits.
constexpr double kPi = 3.14159;

// The low two bits of paint pick the operator. Fills use the even-odd rule, an open path stays
// open when stroked, and with neither bit set "n" drops the path unpainted.
const char *open_paint(int paint)
{
    switch (paint & 3) {
    case 3: return "B*\n";
    case PDF_PAINT_FILL: return "f*\n";
    case PDF_PAINT_STROKE: return "S\n";
    default: return "n\n";
    }
}

// As open_paint, but the last point is joined to the first. PDF has closing forms only for
// stroking, so the other two cases write "h" first.
const char *closed_paint(int paint)
{
    switch (paint & 3) {
    case 3: return "b*\n";
    case PDF_PAINT_FILL: return "h f*\n";
    case PDF_PAINT_STROKE: return "s\n";
    default: return "h n\n";
    }
}

// Marks the PDF procedure set and closes an open text object before a graphics operator.
uint32_t graphics_operator(pdf_writer *w)
{
    w->procedure_sets |= PDF_PROC_PDF;
    return pdf_end_text(w);
}

// Writer units to points: at 600 units an inch the scale is 0.12, so 300 units are 36 points.
double pt(const pdf_writer *w, int32_t v)
{
    return v * w->gs.scale;
}

// The trailing space separates the operands. The two end values go out as bare digits, others with
// four decimals: 32768 gives "0.5000 ".
void write_component(char *out, size_t size, uint16_t c)
{
    if (c == 0)
        std::snprintf(out, size, "0 ");
    else if (c == 65535)
        std::snprintf(out, size, "1 ");
    else
        std::snprintf(out, size, "%.4f ", c * (1.0 / 65535));
}

// Out of line, so that the setters' usual case, the colour already set, takes no frame of its own.
[[gnu::noinline]] uint32_t write_colour(pdf_writer *w, pdf_rgb c, const char *grey_op, const char *rgb_op)
{
    char a[24], b[24], d[24];
    write_component(a, sizeof a, c.red);
    // Three equal components are a grey, which takes one operand and the shorter operator.
    if (c.red == c.green && c.green == c.blue) {
        pdf_puts(w, a);
        return pdf_puts(w, grey_op);
    }
    write_component(b, sizeof b, c.green);
    write_component(d, sizeof d, c.blue);
    return pdf_printf(w, "%s%s%s%s", a, b, d, rgb_op);
}

// Mixes a colour with four parts of white: 0 becomes 52428 and 65535 stays 65535. The sum can
// exceed 16 bits, hence the wider type.
pdf_rgb light(pdf_rgb c)
{
    auto l = [](uint16_t v) { return static_cast<uint16_t>((uint32_t(v) + 4u * 65535u) / 5u); };
    return {l(c.red), l(c.green), l(c.blue)};
}

// pdf_scale_units, inlined where the divisor is known.
[[gnu::always_inline]] inline int32_t scale_units(int32_t value, int32_t to_units, int32_t from_units)
{
    // Units an inch are mostly powers of two (the drawing's 8192): the divide is then a shift,
    // (product + half the divisor) >> its power, as the scaled divide rounds it, wherever the
    // quotient stays well inside its range.
    const uint64_t divisor = from_units < 0 ? 0u - uint32_t(from_units) : uint32_t(from_units);
    // A single set bit marks a power of two; zero and other divisors go to the scaled divide
    // below.
    if (divisor && !(divisor & (divisor - 1))) {
        const int power = std::countr_zero(divisor);
        const int64_t product = int64_t(value) * to_units;
        // Rounding works on the magnitude and the sign is put back after, so halves round away
        // from zero on both sides. 100 from 8192 to 600 units: (60000 + 4096) >> 13 is 7, and -100
        // gives -7.
        const uint64_t size = product < 0 ? 0 - uint64_t(product) : uint64_t(product);
        // The bound leaves room for the one that rounding may add, so the quotient still fits 32
        // bits; larger ones take the general divide.
        if ((size >> power) < 0x7FFFFFFFu) {
            const int32_t q = static_cast<int32_t>((size + (divisor >> 1)) >> power);
            return (product < 0) != (from_units < 0) ? -q : q;
        }
    }
    int32_t out = 0;
    vgunsc(value, to_units, from_units, 0, &out);
    return out;
}

} // namespace

// Gives value * to_units / from_units, rounded, for callers outside this file; callers here use
// the inlined form.
int32_t pdf_scale_units(int32_t value, int32_t to_units, int32_t from_units)
{
    return scale_units(value, to_units, from_units);
}

// Length in bytes of the character at the start of text. The result is at least 1, so a scan moves
// forward, even for a length of 0: callers must test for the end themselves.
size_t pdf_char_bytes(const pdf_writer *w, const char *text, size_t length)
{
    if (!w->language || !w->charset || length <= 1)
        return 1;
    // One step of the iterator puts its position just past the first character; the distance from
    // the start is the size.
    esv_iter it{};
    esv_iter_init(text, static_cast<uint32_t>(length), &it, w->language, w->charset, 0);
    esv_iter_next(&it, w->charset);
    size_t bytes = static_cast<size_t>(it.position - reinterpret_cast<const unsigned char *>(text));
    // A character cut off by the end of the text counts only the bytes that are there.
    return bytes == 0 ? 1 : (bytes > length ? length : bytes);
}

// Units, scale, flip and mirror describe how the page is mapped, not what a PDF restore brings
// back, so they survive; everything else returns to the struct's initial values.
void pdf_reset_graphics_state(pdf_writer *w)
{
    uint32_t units = w->gs.units_per_inch, hundredths = w->gs.point_hundredths;
    double scale = w->gs.scale;
    uint8_t flip = w->gs.flip, mirror = w->gs.mirror;
    int32_t flip_height = w->gs.flip_height;
    w->gs = pdf_graphics_state{};
    w->gs.units_per_inch = units;
    w->gs.point_hundredths = hundredths;
    w->gs.scale = scale;
    w->gs.flip = flip;
    w->gs.flip_height = flip_height;
    w->gs.mirror = mirror;
}

// Sets the mapping from writer units to points. A zero flip leaves an earlier flip in force.
uint32_t pdf_set_units(pdf_writer *w, uint32_t units_per_inch, int flip, int32_t page_height)
{
    w->procedure_sets |= PDF_PROC_PDF;
    w->gs.units_per_inch = units_per_inch;
    // Hundredths of a point in one unit, kept only when whole: 600 units an inch give 12, 8192
    // give 0.
    w->gs.point_hundredths = units_per_inch && 7200 % units_per_inch == 0 ? 7200 / units_per_inch : 0;
    w->gs.scale = 72.0 / units_per_inch;
    if (flip) {
        w->gs.flip = 1;
        // The page height arrives in points and is kept in writer units: 792 points at 144 units
        // an inch are 1584.
        w->gs.flip_height = static_cast<int32_t>(page_height / w->gs.scale);
    }
    return 0;
}

// Drawing units are 8192 an inch: a length of 4096 at 600 units an inch becomes 300.
int32_t pdf_map_length(const pdf_writer *w, int32_t length)
{
    return scale_units(length, static_cast<int32_t>(w->gs.units_per_inch), 8192);
}

int32_t pdf_map_x(const pdf_writer *w, int32_t x)
{
    int32_t v = pdf_map_length(w, x);
    // Mirroring counts from the right edge of the crop box. The 1 keeps position 0 on the page's
    // last unit: on a width of 1224 units it becomes 1223.
    if (w->gs.mirror)
        v = static_cast<int32_t>(w->crop_box.width / w->gs.scale) - v - 1;
    return v;
}

// Drawing heights grow downwards and PDF ones upwards; the flip turns one into the other.
int32_t pdf_map_y(const pdf_writer *w, int32_t y)
{
    int32_t v = pdf_map_length(w, y);
    return w->gs.flip ? w->gs.flip_height - v : v;
}

// The mapped y is the box's top edge, so with a flipped page the bottom lies at y - height. The
// path and clip methods rely on this.
void pdf_map_rect(const pdf_writer *w, const pdf_box *r, pdf_box *out)
{
    pdf_box m{};
    m.width = pdf_map_length(w, r->width);
    m.height = pdf_map_length(w, r->height);
    m.x = pdf_map_length(w, r->x);
    // The mirrored left edge is the old right edge, so the width comes off too: on 1224 units, x
    // 100 with width 200 goes to 924.
    if (w->gs.mirror)
        m.x = static_cast<int32_t>(w->crop_box.width / w->gs.scale) - m.width - m.x;
    m.y = pdf_map_y(w, r->y);
    *out = m;
}

void pdf_map_points(const pdf_writer *w, const pdf_point *points, int count, pdf_point *out)
{
    // Each point is read whole before its result is stored, so out may be the same array as
    // points.
    for (int i = 0; i < count; ++i)
        out[i] = {pdf_map_x(w, points[i].x), pdf_map_y(w, points[i].y)};
}

// Does nothing outside a text object. The next BT starts with an unrotated matrix, so the angle is
// cleared with it; the selected font outlives ET and its fields stay.
uint32_t pdf_end_text(pdf_writer *w)
{
    if (!w->gs.text.in_text)
        return 0;
    uint32_t status = pdf_puts(w, "ET\n");
    w->gs.text.angle = 0;
    w->gs.text.angle_changed = 0;
    w->gs.text.in_text = 0;
    return status;
}

// Nothing of the mirrored state is stored here. Width, cap, join, dash, clip and font should be
// changed after the save, since the restore assumes their initial values.
uint32_t pdf_save_state(pdf_writer *w)
{
    return graphics_operator(w) ?: pdf_puts(w, "q\n");
}

uint32_t pdf_restore_state(pdf_writer *w)
{
    // Q alone would bring back the colours in force at the save; black is written out for both
    // instead.
    uint32_t status = graphics_operator(w) ?: pdf_puts(w, "Q 0 g 0 G\n");
    if (!status)
        pdf_reset_graphics_state(w);
    return status;
}

// PDF intersects a new clip with the one in force, so this can narrow the area but not widen it; a
// wider clip needs a restore first.
uint32_t pdf_set_clip_rect(pdf_writer *w, const pdf_box *r)
{
    const pdf_box &c = w->gs.clip;
    if (c.x == r->x && c.y == r->y && c.width == r->width && c.height == r->height)
        return 0;
    // The box is held by its top edge while "re" wants the lower left corner, hence y - height.
    // "n" ends the path without painting it.
    uint32_t status = graphics_operator(w) ?: pdf_printf(w, "%.2f %.2f %.2f %.2f re W n\n", pt(w, r->x),
                                                         pt(w, r->y - r->height), pt(w, r->width), pt(w, r->height));
    if (!status)
        w->gs.clip = *r;
    return status;
}

uint32_t pdf_set_fill_color(pdf_writer *w, pdf_rgb c)
{
    const pdf_rgb &f = w->gs.fill;
    if (f.red == c.red && f.green == c.green && f.blue == c.blue)
        return 0;
    // Colour operators are allowed inside a text object and text is painted in the fill colour, so
    // an open text object is left open here.
    w->procedure_sets |= PDF_PROC_PDF;
    uint32_t status = write_colour(w, c, "g\n", "rg\n");
    if (!status)
        w->gs.fill = c;
    return status;
}

uint32_t pdf_set_stroke_color(pdf_writer *w, pdf_rgb c)
{
    const pdf_rgb &s = w->gs.stroke;
    if (s.red == c.red && s.green == c.green && s.blue == c.blue)
        return 0;
    uint32_t status = graphics_operator(w) ?: write_colour(w, c, "G\n", "RG\n");
    if (!status)
        w->gs.stroke = c;
    return status;
}

// The width is in writer units. Zero is valid and asks for the thinnest line the device can draw.
uint32_t pdf_set_line_width(pdf_writer *w, int32_t width)
{
    if (w->gs.line_width == width)
        return 0;
    uint32_t status = graphics_operator(w) ?: pdf_printf(w, "%.2f w\n", pt(w, width));
    if (!status)
        w->gs.line_width = width;
    return status;
}

uint32_t pdf_set_line_cap(pdf_writer *w, uint8_t cap)
{
    if (w->gs.line_cap == cap)
        return 0;
    uint32_t status = graphics_operator(w) ?: pdf_printf(w, "%d J\n", int(cap));
    if (!status)
        w->gs.line_cap = cap;
    return status;
}

uint32_t pdf_set_line_join(pdf_writer *w, uint8_t join)
{
    if (w->gs.line_join == join)
        return 0;
    uint32_t status = graphics_operator(w) ?: pdf_printf(w, "%d j\n", int(join));
    if (!status)
        w->gs.line_join = join;
    return status;
}

// The pattern is the operands' text, such as "[2 1] 0", and is compared as text.
uint32_t pdf_set_dash(pdf_writer *w, const char *pattern)
{
    if (std::strcmp(w->gs.dash, pattern) == 0)
        return 0;
    uint32_t status = graphics_operator(w) ?: pdf_printf(w, "%s d\n", pattern);
    if (!status)
        std::snprintf(w->gs.dash, sizeof w->gs.dash, "%s", pattern);
    return status;
}

// Bits 0 to 2 of the edge style pick the dash, 3 and 4 the cap, 5 and 6 the join. Style 42 gives
// dash "[2 1] 0", cap code 1 (square) and join code 1 (mitre).
uint32_t pdf_apply_edge_style(pdf_writer *w, pdf_rgb colour, int32_t line_width, uint8_t edge_style)
{
    // Dash lengths go out unscaled, in points whatever the line width.
    static const char *const dashes[] = {"[] 0",      "[1] 0",   "[2 1] 0",         "[4 1 2 2] 0",
                                         "[2 1 2 4] 0", "[4 1] 0", "[4 1 2 1 2 1] 0", "[] 0"};
    // Indexed by the style's code; the values are PDF's own: 0 butt, 1 round, 2 square.
    static const uint8_t caps[] = {0, 2, 1, 0};
    // PDF's joins are 0 mitre, 1 round, 2 bevel; codes 0 and 1 both mean mitre.
    static const uint8_t joins[] = {0, 0, 2, 1};
    // Each setter runs only if those before it returned zero, so the first failure is the result.
    return pdf_set_stroke_color(w, colour) ?: pdf_set_line_width(w, line_width ? pdf_map_length(w, line_width) : 0)
               ?: pdf_set_line_cap(w, caps[(edge_style >> 3) & 3])
               ?: pdf_set_line_join(w, joins[(edge_style >> 5) & 3]) ?: pdf_set_dash(w, dashes[edge_style & 7]);
}

// The result is the kind pdf_rect_path takes; 1 is plain. The bevel strips run along the axes, so
// a rotated shape gets none. Bits 3 to 5 hold the code: a bevel of 16 is code 2, kind 4.
int pdf_bevel_kind(int paint, int rotated, uint8_t bevel)
{
    if (!(paint & PDF_PAINT_STROKE) || rotated)
        return 1;
    switch ((bevel >> 3) & 7) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 4: return 16;
    default: return 1;
    }
}

static uint32_t polyline(pdf_writer *w, const pdf_point *p, int count, const char *paint)
{
    uint32_t status = graphics_operator(w);
    // An empty list writes neither path nor paint operator and counts as success.
    if (status || count <= 0)
        return status;
    const int32_t start[] = {p[0].x, p[0].y};
    pdf_put_points(w, start, 2, "m ");
    for (int i = 1; i < count; ++i) {
        const int32_t to[] = {p[i].x, p[i].y};
        pdf_put_points(w, to, 2, "l ");
        // A line break after each fifth segment keeps the output lines short.
        if (i % 5 == 0)
            pdf_puts(w, "\n");
    }
    return pdf_puts(w, paint);
}

// Filling closes the shape implicitly; only the stroke shows the gap between last and first point.
uint32_t pdf_open_polyline(pdf_writer *w, const pdf_point *points, int count, int paint)
{
    return polyline(w, points, count, open_paint(paint));
}

// The closing edge comes from the operator, so the first point need not be repeated at the end.
uint32_t pdf_closed_polyline(pdf_writer *w, const pdf_point *points, int count, int paint)
{
    return polyline(w, points, count, closed_paint(paint));
}

// Kind 1 is one rectangle operator. Other kinds build the border from filled strips as wide as the
// current line width, so width and stroke colour must be set before.
uint32_t pdf_rect_path(pdf_writer *w, const pdf_box *r, int paint, int kind)
{
    uint32_t status = graphics_operator(w);
    if (status)
        return status;
    if (kind == 1) {
        const int32_t box[] = {r->x, r->y - r->height, r->width, r->height};
        pdf_put_points(w, box, 4, "re ");
        return pdf_puts(w, open_paint(paint));
    }
    int32_t lw = w->gs.line_width;
    // The strips straddle the box's edge as a stroke would. With a line width of 10 and a box at x
    // 0 of width 200, a is 5, b is 10 and the inside runs from 5 to 195. The minimum of 2 keeps
    // thin borders visible.
    int32_t a = lw / 2, b = lw > 2 ? lw : 2;
    pdf_box shrunk{r->x + a, r->y - a, r->width - b, r->height - b};
    if (paint & PDF_PAINT_FILL) {
        // The inside is filled first, while the caller's fill colour is still set; kind 1 ends the
        // recursion after one level.
        status = pdf_rect_path(w, &shrunk, PDF_PAINT_FILL, 1);
        if (status)
            return status;
    }
    int32_t x1 = shrunk.x, x2 = shrunk.x + shrunk.width, yt = shrunk.y, yb = shrunk.y - shrunk.height;
    // Each strip is an L along two sides, cut diagonally where light meets black. Outer and inner
    // ones each take half the border's width, the full ones all of it.
    const pdf_point outer_bottom_right[] = {{x2 + b, yb - b}, {x1 - b, yb - b}, {x1 - b + a, yb - b + a},
                                            {x2 + a, yb - b + a}, {x2 + a, yt + a}, {x2 + 2 * a, yt + 2 * a}};
    const pdf_point inner_top_left[] = {{x1, yt}, {x1, yb}, {x1 - b + a, yb - b + a},
                                        {x1 - b + a, yt + a}, {x2 + a, yt + a}, {x2, yt}};
    const pdf_point inner_bottom_right[] = {{x2, yb}, {x1, yb}, {x1 - b + a, yb - b + a},
                                            {x2 + a, yb - b + a}, {x2 + a, yt + a}, {x2, yt}};
    const pdf_point outer_top_left[] = {{x1 - b, yt + b}, {x1 - b, yb - b}, {x1 - b + a, yb - b + a},
                                        {x1 - b + a, yt + a}, {x2 + a, yt + a}, {x2 + 2 * a, yt + 2 * a}};
    const pdf_point full_top_left[] = {{x1, yt}, {x1, yb}, {x1 - b, yb - b}, {x1 - b, yt + b}, {x2 + b, yt + b}, {x2, yt}};
    const pdf_point full_bottom_right[] = {{x2, yb}, {x1, yb}, {x1 - b, yb - b}, {x2 + b, yb - b}, {x2 + b, yt + b}, {x2, yt}};
    const pdf_point *light1, *light2 = nullptr, *black1, *black2 = nullptr;
    // Kind 2 looks like a groove and 4 like a ridge, with light and black swapped between the
    // halves; 8 looks raised, and the rest sunken.
    switch (kind) {
    case 2: light1 = outer_bottom_right, light2 = inner_top_left, black1 = inner_bottom_right, black2 = outer_top_left; break;
    case 4: light1 = outer_top_left, light2 = inner_bottom_right, black1 = inner_top_left, black2 = outer_bottom_right; break;
    case 8: light1 = full_top_left, black1 = full_bottom_right; break;
    default: light1 = full_bottom_right, black1 = full_top_left; break;
    }
    // The light side is a tint of the stroke colour, set as a fill. The fill colour is left black
    // afterwards, so a caller that fills next must set its own.
    status = pdf_set_fill_color(w, light(w->gs.stroke)) ?: pdf_closed_polyline(w, light1, 6, PDF_PAINT_FILL);
    if (!status && light2)
        status = pdf_closed_polyline(w, light2, 6, PDF_PAINT_FILL);
    if (!status)
        status = pdf_set_fill_color(w, {0, 0, 0}) ?: pdf_closed_polyline(w, black1, 6, PDF_PAINT_FILL);
    if (!status && black2)
        status = pdf_closed_polyline(w, black2, 6, PDF_PAINT_FILL);
    return status;
}

// Styles 2 and 4 draw the line twice, a point apart, in black and then in a light tint on top. The
// stroke colour stays light, and style 2 also leaves the caller's points shifted.
uint32_t pdf_styled_line(pdf_writer *w, pdf_point *p, int count, int paint, int style)
{
    // One point in writer units: 8 at 600 units an inch.
    int32_t d = static_cast<int32_t>(w->gs.units_per_inch / 72);
    auto move = [&](int32_t dx, int32_t dy) {
        for (int i = 0; i < count; ++i)
            p[i].x += dx, p[i].y += dy;
    };
    if (style == 2) {
        pdf_rgb previous = w->gs.stroke;
        uint32_t status = pdf_set_stroke_color(w, {0, 0, 0}) ?: pdf_open_polyline(w, p, count, paint)
                              ?: pdf_set_stroke_color(w, light(previous));
        move(d, -d);
        return status ?: pdf_open_polyline(w, p, count, paint);
    }
    if (style == 4) {
        pdf_rgb previous = w->gs.stroke;
        uint32_t status = pdf_set_stroke_color(w, {0, 0, 0});
        // Here the black copy is the shifted one, and the points move back before the light copy
        // is drawn.
        move(d, -d);
        status = status ?: pdf_open_polyline(w, p, count, paint) ?: pdf_set_stroke_color(w, light(previous));
        move(-d, d);
        return status ?: pdf_open_polyline(w, p, count, paint);
    }
    return pdf_open_polyline(w, p, count, paint);
}

// Appends the arc without painting it. With move_first zero the curve continues from the current
// point, which must already lie at the arc's start.
uint32_t pdf_arc_curves(pdf_writer *w, const pdf_arc *arc, int move_first)
{
    uint32_t status = graphics_operator(w);
    if (status)
        return status;
    double s = arc->start, e = arc->end;
    if (s > 360)
        s -= 360;
    if (s < 0)
        s += 360;
    // The end is brought past the start by at most one turn: 350 to 10 becomes 350 to 370, and
    // equal angles give the full ellipse.
    while (e <= s)
        e += 360;
    while (e - s > 360)
        e -= 360;
    s = s * kPi / 180;
    e = e * kPi / 180;
    int32_t cx = arc->x + arc->width / 2, cy = arc->y - arc->height / 2;
    double rx = arc->width / 2.0;
    // Heights are the circle's scaled by k; a zero width takes 1 to avoid the division.
    double k = arc->width ? double(arc->height) / arc->width : 1.0;
    auto X = [&](double v) { return pt(w, cx + static_cast<int32_t>(std::trunc(v))); };
    auto Y = [&](double v) { return pt(w, cy + static_cast<int32_t>(std::trunc(v))); };
    if (move_first)
        pdf_printf(w, "%.2f %.2f m ", X(std::cos(s) * rx), Y(std::sin(s) * rx * k));
    // One curve covers at most a quarter turn. Its control points lie at 30 and 60 degrees on a
    // radius of rx / cos 30: for rx 100 from angle 0 they are (100, 57) and (57, 100) from the
    // centre, on the tangents at both ends.
    while (e - s > kPi / 2) {
        double r = rx / std::cos(kPi / 6);
        double t1 = s + kPi / 6, t2 = s + kPi / 3;
        pdf_printf(w, "%.2f %.2f %.2f %.2f %.2f %.2f c ", X(std::cos(t1) * r), Y(std::sin(t1) * k * r),
                   X(std::cos(t2) * r), Y(std::sin(t2) * k * r), pt(w, cx - static_cast<int32_t>(std::trunc(std::sin(s) * rx))),
                   Y(std::cos(s) * rx * k));
        s += kPi / 2;
    }
    // The rest is built the same way, with a third of its angle in place of 30 degrees.
    if (e != s) {
        double t = (e - s) / 3, r = rx / std::cos(t);
        status = pdf_printf(w, "%.2f %.2f %.2f %.2f %.2f %.2f c ", X(std::cos(s + t) * r), Y(std::sin(s + t) * k * r),
                            X(std::cos(e - t) * r), Y(std::sin(e - t) * k * r), X(std::cos(e) * rx),
                            Y(std::sin(e) * rx * k));
    }
    return status;
}

uint32_t pdf_arc_path(pdf_writer *w, const pdf_arc *arc, int paint, int closed, int chord)
{
    uint32_t status = pdf_arc_curves(w, arc, 1);
    if (status)
        return status;
    if (!closed)
        return pdf_puts(w, open_paint(paint));
    // A line to the centre makes a pie slice; for a chord, the closing operator joins the arc's
    // ends directly.
    if (!chord)
        pdf_printf(w, "%.2f %.2f l ", pt(w, arc->x + arc->width / 2), pt(w, arc->y - arc->height / 2));
    return pdf_puts(w, closed_paint(paint));
}

// The outline runs counterclockwise from the top left corner. A zero radius in either direction
// gives a plain rectangle.
uint32_t pdf_round_rect_path(pdf_writer *w, const pdf_box *r, pdf_point radii, int paint)
{
    int32_t rx = radii.x, ry = radii.y;
    if (rx == 0 || ry == 0)
        return pdf_rect_path(w, r, paint, 1);
    // x and y are the top left of the corner's whole ellipse, twice the radii in size.
    auto arc = [&](int16_t from, int16_t to, int32_t x, int32_t y, int move) {
        pdf_arc a{from, to, x, y, 2 * rx, 2 * ry};
        return pdf_arc_curves(w, &a, move);
    };
    uint32_t status = arc(90, 180, r->x, r->y, 1);
    pdf_printf(w, "%.2f %.2f l ", pt(w, r->x), pt(w, r->y - r->height + ry));
    // With the bottom at 0 and ry 10, the ellipse's top is 20 and its centre 10, so the arc
    // touches the bottom edge.
    status = status ?: arc(180, 270, r->x, r->y - r->height + 2 * ry, 0);
    pdf_printf(w, "%.2f %.2f l ", pt(w, r->x + r->width - rx), pt(w, r->y - r->height));
    status = status ?: arc(270, 360, r->x + r->width - 2 * rx, r->y - r->height + 2 * ry, 0);
    pdf_printf(w, "%.2f %.2f l ", pt(w, r->x + r->width), pt(w, r->y - ry));
    status = status ?: arc(0, 90, r->x + r->width - 2 * rx, r->y, 0);
    // Closing the path draws the top edge, from the last arc's end back to the first one's start.
    return status ?: pdf_puts(w, closed_paint(paint));
}
