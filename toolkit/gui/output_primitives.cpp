// Output primitives: points, lines (end point included), polylines, segments, polygons,
// rectangles (right and bottom edges included), rounded rectangles, arcs, chords, pies and
// paths, with outlines widened by the line width and wide dashed lines dashed by the toolkit
// on platforms that cannot. Each primitive realises pending attributes first.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core.h"
#include "gui_internal.h"
#include "win_palette.h"
#include "win_printer.h"

// One step of a path, in a singly linked list. The element owns its data block: a single ui_arc
// for kind 1, two adjacent ui_point values for kind 2. uiopa treats any kind other than 1 as a
// line, so a new kind needs its own branch there.
struct ui_path_element {
    int32_t kind;  // 1 arc, 2 line
    ui_path_element *next;
    void *data;
};

// An empty path has both pointers null. Otherwise last is the tail of the chain that starts at
// first, which lets append add an element without walking the list and keeps drawing in insertion
// order.
struct ui_path {
    ui_path_element *first, *last;
};

namespace {

// A full turn in units of 1/64 degree: 360 * 64 = 23040, so a quarter turn is 5760.
constexpr int32_t FULL = 23040;

// The current surface's device context after realisation, or null when nothing is drawn.
win_dc *ready(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface || !app->gc)
        return nullptr;
    // Realising comes before the device context is handed out, because callers read pen, brush,
    // text colour and drawing mode straight from it.
    gui::realize(context);
    return app->current_surface->dc;
}

// Does no null checks, so it may be used only once ready() has returned a device context or the
// caller otherwise knows that the application and its graphics context exist.
gui::graphics_context *gc_of(ut_context *context) { return gui::application(context)->gc; }

// Multiply then divide with rounding to the nearest, halves away from zero.
int64_t scale(int64_t a, int64_t b, int64_t c)
{
    // The product is formed in 64 bits before dividing, so precision is lost only once. For
    // example scale(3, 20, 8) is 60 / 8 = 7 remainder 4; twice 4 reaches 8, so the result is 8,
    // and scale(-3, 20, 8) gives -8. A zero divisor yields 0.
    int64_t n = a * b;
    if (c == 0)
        return 0;
    int64_t q = n / c, r = n % c;
    if (2 * std::llabs(r) >= std::llabs(c))
        q += ((n < 0) != (c < 0)) ? -1 : 1;
    return q;
}

// Grows a rectangle so that it encloses an outline of the current line width. Right and bottom are
// still the last coordinates covered, which is why callers add 1 when passing them to the
// platform. Widths 0 and 1 leave the box alone.
ui_bounds outline_box(ut_context *context, int x, int y, int width, int height)
{
    ui_bounds b{x, y, x + width, y + height};
    int w = gc_of(context)->line_width;
    if (w >= 2) {
        // An even width cannot be split evenly around the edge, so the extra pixel goes right and
        // down: width 4 gives d = 1 and e = 2, width 3 gives 1 and 1.
        int d = (w - 1) / 2, e = (w % 2 == 0) ? d + 1 : d;
        b.left -= d;
        b.top -= d;
        b.right += e;
        b.bottom += e;
    }
    return b;
}

// Runs a drawing twice for the stipple modes, once otherwise.
template <typename F> void two_pass(ut_context *context, F draw)
{
    // The drawing runs only when set_draw_mode accepts the pass. Callers select their null pen or
    // brush inside the callable, so that the selection comes after the mode change of each pass.
    if (gui::set_draw_mode(context, 1))
        draw();
    if (gui::set_draw_mode(context, 2))
        draw();
}

void null_brush(win_dc *dc) { win_dc_set_brush_null(dc); }

// Brings pen and brush back to the realised state after a primitive used null ones.
void reselect(ut_context *context)
{
    // Null pens and brushes are put into the device context behind the graphics context's back.
    // The marks must be set before realize, or it would have no sign that the selected objects no
    // longer match the attributes.
    gc_of(context)->marks |= 0x4 | 0x8 | 0x80;
    gui::realize(context);
}

void null_pen(win_dc *dc) { win_dc_set_pen(dc, WIN_PS_NULL, 0, 0); }

int32_t reduce(int32_t a)
{
    // The remainder of a negative number is negative or zero in C++, so a turn is added back:
    // -5760 becomes 17280. The result lies in 0 to FULL - 1, and a full turn becomes 0.
    a %= FULL;
    return a < 0 ? a + FULL : a;
}

// Squared, which spares the root: callers compare with 9 to ask whether two points are less than 3
// pixels apart.
int32_t distance2(const ui_point &a, const ui_point &b)
{
    int32_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The platform rectangle, drawn off-screen on window surfaces when the application asks.
void rectangle(ut_context *context, win_dc *dc, int left, int top, int right, int bottom)
{
    ui_application *app = gui::application(context);
    if (app->current_surface->kind == 1 && (app->draw_flags & 0x800))
        uiopzBlitRectangle(context, dc, left, top, right, bottom);
    else
        win_dc_rectangle(dc, left, top, right, bottom);
}

}  // namespace

extern "C" {

// Tells whether black rules can be sent to the printer as rectangles through an escape. It
// inspects the brush and text colour selected in the device context, so attributes must be
// realised first; the primitives call ready() before it.
int uiopzCanUsePatternRect(ut_context *context)
{
    ui_application *app = gui::application(context);
    ui_surface *surface = app ? app->current_surface : nullptr;
    if (!surface || surface->kind != 2 || !app->gc)
        return 0;
    int32_t asked = WIN_DRAWPATTERNRECT;
    if (win_escape(surface->dc, WIN_QUERYESCSUPPORT, sizeof asked, &asked, nullptr) <= 0)
        return 0;
    // The escape bypasses the drawing mode, the brush and the line style, so only plain mode and
    // style 1 qualify, together with the black brush and text tested below.
    if (app->gc->mode != 1 || app->gc->line_style != 1)
        return 0;
    // the black stock brush and palette-relative black text are both black on the device
    win_brush brush;
    win_dc_get_brush(surface->dc, &brush);
    return brush.kind == 1 && brush.colour == 0 && win_dc_text_colour(surface->dc) == 0 ? 1 : 0;
}

void uiopzPatternRect(ut_context *context, int32_t x, int32_t y, int32_t width, int32_t height)
{
    win_dc *dc = gui::application(context)->current_surface->dc;
    int cl, ct, cr, cb;
    // The rectangle is cut to the clip box here, before it goes to the driver. With x = -5, width
    // 20 and a clip from 0 to 100, left becomes 0 and the width min(15, 100) - 0 = 15. A rectangle
    // wholly outside would give a negative size, which the max turns into 0.
    win_dc_clip_box(dc, &cl, &ct, &cr, &cb);
    int32_t left = std::max(x, cl), top = std::max(y, ct);
    int32_t record[4] = {left, top, std::max(0, std::min(x + width, cr) - left),
                         std::max(0, std::min(y + height, cb) - top)};
    // The record holds four 32-bit values for position and size, then four bytes for style and
    // pattern. Those stay zero, which asks for a solid black rule.
    uint8_t bytes[20] = {};
    std::memcpy(bytes, record, sizeof record);
    win_escape(dc, WIN_DRAWPATTERNRECT, sizeof bytes, bytes, nullptr);
}

// Handles only horizontal and vertical lines: whenever y1 and y2 differ the line is taken as
// vertical, so callers check for a slant first. The rule is centred on the line by w / 2, so a
// vertical line of width 4 at x = 10 covers columns 8 to 11; widths below 1 are drawn one unit
// thick.
void uiopzPatternLine(ut_context *context, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int32_t w = gc_of(context)->line_width, t = std::max(w, 1);
    if (y1 != y2)
        uiopzPatternRect(context, std::min(x1, x2) - w / 2, std::min(y1, y2), t, std::abs(y2 - y1));
    else
        uiopzPatternRect(context, std::min(x1, x2), std::min(y1, y2) - w / 2, std::abs(x2 - x1), t);
}

void uiopzPatternFrame(ut_context *context, const ui_rect *r)
{
    // Each edge is lengthened by half the line width at both ends so that the corners are filled.
    // With width 4, x = 10 and right = 30, the top rule runs from 8 to 32; without this a notch
    // would remain at each corner.
    int32_t h = gc_of(context)->line_width / 2, x = r->x, y = r->y, right = r->x + r->width,
            bottom = r->y + r->height;
    uiopzPatternLine(context, x - h, y, right + h, y);
    uiopzPatternLine(context, right, y - h, right, bottom + h);
    uiopzPatternLine(context, right + h, bottom, x - h, bottom);
    uiopzPatternLine(context, x, bottom + h, x, y - h);
}

// Draws a rectangle by copying the target area into a raster, drawing there with the target's pen,
// brush and mode, and copying the result back. Returns 0 with the target's state untouched when no
// raster can be had, otherwise 1.
int uiopzBlitRectangle(ut_context *context, win_dc *dc, int32_t left, int32_t top, int32_t right,
                       int32_t bottom)
{
    ui_application *app = gui::application(context);
    int32_t x = std::min(left, right), y = std::min(top, bottom);
    int32_t dx = std::abs(right - left), dy = std::abs(bottom - top);
    // A 200 by 200 raster is created on first use and kept in the application for later calls.
    // Larger rectangles get a raster of their own, destroyed at the end of this call.
    if (!app->offscreen)
        app->offscreen = win_dc_create(200, 200);
    win_dc *temporary = dx > 200 || dy > 200 ? win_dc_create(dx, dy) : nullptr;
    win_dc *memory = temporary ? temporary : app->offscreen;
    if (!memory)
        return 0;
    win_palette *palette = uicpzPaletteHandle(context, app->default_palette);
    win_palette *old_palette = win_dc_select_palette(dc, palette, 1);
    win_dc_realize_palette(dc);
    // the target's drawing state moves to the off-screen raster while the target holds neutral
    // values; the brush keeps its alignment to the target's pixels
    win_pen pen;
    win_brush brush;
    // All drawing state must be read here, before the neutral values below overwrite it; the same
    // saved values serve both to set up the raster and to restore the target.
    win_dc_get_pen(dc, &pen);
    win_dc_get_brush(dc, &brush);
    int bk_mode = win_dc_bk_mode(dc), rop = win_dc_rop2(dc);
    uint32_t text = win_dc_text_colour(dc), back = win_dc_bk_colour(dc);
    int brush_x, brush_y, origin_x, origin_y;
    win_dc_brush_origin(dc, &brush_x, &brush_y);
    win_dc_viewport_origin(dc, &origin_x, &origin_y);
    win_dc_set_bk_mode(dc, WIN_OPAQUE);
    win_dc_set_rop2(dc, WIN_R2_BLACK);
    win_dc_set_text_colour(dc, 0);
    win_dc_set_bk_colour(dc, 0);
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0xFFFFFF);
    win_dc_set_brush(dc, win_stock_white_brush());
    win_palette *memory_palette = win_dc_select_palette(memory, old_palette, 1);
    win_dc_set_bk_mode(memory, bk_mode);
    win_dc_set_rop2(memory, rop);
    win_dc_set_text_colour(memory, text);
    win_dc_set_bk_colour(memory, back);
    win_dc_set_pen(memory, pen.style, pen.width, pen.colour);
    win_dc_set_brush(memory, &brush);
    // The raster's pixel 0 stands for the target's pixel x, so the pattern is shifted back by that
    // amount. With brush and viewport origins at 0 and x = 50 the origin becomes -50, and
    // patterned fills line up with their surroundings.
    win_dc_set_brush_origin(memory, brush_x - x - origin_x, brush_y - y - origin_y);
    // The existing picture is fetched first because the rectangle may leave its inside unpainted
    // (null brush) or combine with what is there (inverting modes); the copy back would otherwise
    // overwrite the area with stale raster contents.
    win_dc_blt(memory, 0, 0, dx, dy, dc, x, y, WIN_R2_COPYPEN);
    win_dc_rectangle(memory, 0, 0, dx, dy);
    win_dc_blt(dc, x, y, dx, dy, memory, 0, 0, WIN_R2_COPYPEN);
    win_dc_select_palette(memory, memory_palette, 1);
    // The target gets its earlier palette back before the toolkit's palette is released below, so
    // that the palette is no longer selected here when it is given up.
    win_dc_select_palette(dc, old_palette, 1);
    win_dc_realize_palette(dc);
    win_dc_set_bk_mode(dc, bk_mode);
    win_dc_set_rop2(dc, rop);
    win_dc_set_text_colour(dc, text);
    win_dc_set_bk_colour(dc, back);
    win_dc_set_pen(dc, pen.style, pen.width, pen.colour);
    win_dc_set_brush(dc, &brush);
    win_dc_destroy(temporary);
    uicpzReleasePalette(context, app->default_palette);
    return 1;
}

void uiorzPenBounds(ut_context *context, const void *shape, ui_bounds *bounds, int flag)
{
    // The shape is read as 16-bit values x, y, width and height. A non-zero flag skips two leading
    // values, for shapes that carry other fields before the box.
    const auto *box = static_cast<const int16_t *>(shape) + (flag ? 2 : 0);
    int16_t width = 0;
    ui_gc_attrs r{};
    // The line width comes from the attribute query rather than from gc_of. If the query fails the
    // width stays 0 and the plain box is returned.
    r.mask = UIGCA_LINE_WIDTH;
    if (uigrg(context, &r) == 0)
        width = r.line_width;
    uigrf(context, &r);
    *bounds = ui_bounds{box[0], box[1], box[0] + box[2], box[1] + box[3]};
    if (width >= 2) {
        int d = (width - 1) / 2;
        bounds->left -= d;
        bounds->top -= d;
        bounds->right += d + (width % 2 == 0 ? 1 : 0);
        bounds->bottom += d + (width % 2 == 0 ? 1 : 0);
    }
}

// Finds the point of an ellipse at an angle in 1/64 degree. Y grows with the sine, so on a surface
// whose y axis points down the angles run clockwise from the right-hand side.
void uiopzArcPoint(int16_t cx, int16_t cy, int16_t rx, int16_t ry, int32_t angle, int16_t *x, int16_t *y)
{
    int32_t h = angle % FULL;
    // The four axis points are set exactly; the approximate pi and the truncation to int could
    // otherwise put them a pixel off.
    if (h == 0 || h == 5760 || h == 11520 || h == 17280) {
        *x = int16_t(h == 0 ? cx + rx : h == 11520 ? cx - rx : cx);
        *y = int16_t(h == 5760 ? cy + ry : h == 17280 ? cy - ry : cy);
        return;
    }
    int sx = 1, sy = 1;
    // The angle is folded into the first quarter and the signs are kept apart. For 7680 (120
    // degrees) h becomes 3840 (60 degrees) with sx = -1; radii of 50 give X = 25 and Y = 43, so
    // the point is (cx - 25, cy + 43).
    if (h > 0 && h < 5760) {
    } else if (h > 5760 && h < 11520) {
        h = 11520 - h; sx = -1;
    } else if (h > 11520 && h < 17280) {
        h -= 11520; sx = sy = -1;
    } else {
        // Negative remainders also arrive here and come out right: -1920 (-30 degrees) becomes
        // 24960, or 390 degrees, whose cosine and negated sine are those of -30 degrees.
        h = FULL - h; sy = -1;
    }
    double a = h * 0.015625 * (1.0 / 180) * 3.1415926;
    int X = int(std::cos(a) * rx), Y = int(std::sin(a) * ry);
    if (std::abs(X) > std::abs(rx))
        X = rx;
    else if (std::abs(Y) > std::abs(ry))
        Y = ry;
    *x = int16_t(cx + sx * X);
    *y = int16_t(cy + sy * Y);
}

void uiopzArcPoints(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t angle1,
                    int32_t angle2, ui_point *start, ui_point *end)
{
    int32_t rx = (right - left) / 2, ry = (bottom - top) / 2;
    int16_t cx = int16_t(left + rx), cy = int16_t(top + ry);
    // Start takes angle2 and end takes angle1 on purpose: the platform draws arcs
    // counter-clockwise by default, while these angles grow clockwise. Swapping them back would
    // draw the complementary arc.
    uiopzArcPoint(cx, cy, int16_t(rx), int16_t(ry), angle2, &start->x, &start->y);
    uiopzArcPoint(cx, cy, int16_t(rx), int16_t(ry), angle1, &end->x, &end->y);
}

void uiopzBoundingBox(const ui_bounds *rects, int32_t count, ui_rect *box)
{
    // No rectangles yields an all-zero box. Otherwise the input's right and bottom count as
    // covered, hence the + 1 below: a single span from 10 to 19 gives a width of 10.
    if (!rects || count <= 0) {
        *box = ui_rect{0, 0, 0, 0};
        return;
    }
    ui_bounds b = rects[0];
    for (int32_t i = 1; i < count; ++i) {
        b.left = std::min(b.left, rects[i].left);
        b.top = std::min(b.top, rects[i].top);
        b.right = std::max(b.right, rects[i].right);
        b.bottom = std::max(b.bottom, rects[i].bottom);
    }
    *box = ui_rect{int16_t(b.left), int16_t(b.top), int16_t(b.right + 1 - b.left),
                   int16_t(b.bottom + 1 - b.top)};
}

// Draws from the current position to (x, y), dashing wide styled lines on platforms whose
// pens cannot.
void uiopzStyledLine(ut_context *context, win_dc *dc, int32_t x, int32_t y)
{
    gui::graphics_context *gc = gc_of(context);
    int w = gc->line_width;
    // Alternating drawn and blank runs in eighths of the line width. At width 4, dot gives
    // scale(4, 10, 8) = 5 pixels drawn and scale(4, 20, 8) = 10 blank.
    static const int dot[] = {10, 20}, dash[] = {25, 25}, dashdot[] = {45, 20, 10, 20},
                     dashdotdot[] = {45, 20, 10, 20, 10, 20};
    const int *runs = nullptr;
    int count = 0;
    switch (gc->line_style) {
    case 2: runs = dot; count = 2; break;
    case 4: case 32: runs = dash; count = 2; break;
    case 8: runs = dashdot; count = 4; break;
    case 64: runs = dashdotdot; count = 6; break;
    default: break;
    }
    if (core_platform_kind() == CORE_PLATFORM_NT || w < 2 || !runs) {
        win_dc_line_to(dc, x, y);
        return;
    }
    int x0, y0;
    // The line starts at the current position, so callers must move there first. It is read before
    // the pen is realised anew, and each run moves explicitly from it.
    win_dc_current_position(dc, &x0, &y0);
    int64_t DX = x - x0, DY = y - y0;
    auto length = [](int64_t dx, int64_t dy) {
        return (dx == 0 || dy == 0) ? std::llabs(dx) + std::llabs(dy)
                                    : int64_t(std::sqrt(double(dx * dx + dy * dy)));
    };
    int64_t L = length(DX, DY);
    if (L <= 0)
        return;
    // C is the distance covered so far. U counts pattern units, and each run's start is computed
    // afresh from U, so rounding errors do not add up along the line. T is the length of a 20-unit
    // run, used to close the line near its end.
    int64_t T = scale(w, 20, 8), C = 0, U = 0;
    // The platform's own pens are solid here; the runs are drawn one by one.
    int saved_style = gc->line_style;
    gc->line_style = 1;
    gc->marks |= 0x200;
    gui::realize(context);
    while (C < L) {
        bool stop = false;
        for (int i = 0; i < count && C < L; ++i) {
            int n = runs[i];
            int64_t s = scale(w, n, 8);
            int64_t hx = DX ? scale(s, DX, L) : 0, hy = DY ? scale(s, DY, L) : 0;
            int64_t f = scale(w, U, 8);
            int64_t sx = x0 + (DX ? scale(f, DX, L) : 0), sy = y0 + (DY ? scale(f, DY, L) : 0);
            // The four tests clip a run that would overshoot the end point on either axis, and
            // stop when even its start lies beyond it.
            if (DX < 0 && sx + hx < x) { if (x > sx) { stop = true; break; } hx = x - sx; }
            if (DX > 0 && sx + hx > x) { if (x < sx) { stop = true; break; } hx = x - sx; }
            if (DY < 0 && sy + hy < y) { if (y > sy) { stop = true; break; } hy = y - sy; }
            if (DY > 0 && sy + hy > y) { if (y < sy) { stop = true; break; } hy = y - sy; }
            // Even entries are drawn, odd ones are gaps. Once less than T is left, gaps are drawn
            // too, so the line visibly reaches its end. For a dotted line of width 4 and length
            // 100, T is 10: 0 to 5 is drawn, 5 to 15 skipped, and from C = 90 on everything is
            // drawn.
            if (i % 2 == 0 || C + T >= L) {
                win_dc_move_to(dc, int(sx), int(sy));
                win_dc_line_to(dc, int(sx + hx), int(sy + hy));
            }
            U += n;
            C = length(sx + hx - x0, sy + hy - y0);
        }
        if (stop)
            break;
    }
    // The style was changed in the shared graphics context, so it must be put back and realised
    // again, or later primitives would draw solid.
    gc->line_style = saved_style;
    gc->marks |= 0x200;
    gui::realize(context);
}

namespace {

// A point in the current drawing mode: set outright when copying, else as a line of one pixel,
// so that an inverting point drawn twice leaves the picture as it was, like every other figure.
void point_in_mode(win_dc *dc, int x, int y)
{
    if (win_dc_rop2(dc) == WIN_R2_COPYPEN) {
        win_dc_set_pixel(dc, x, y, win_dc_text_colour(dc));
        return;
    }
    win_dc_move_to(dc, x, y);
    // The platform's line leaves out its end pixel, so going from x to x + 1 touches x.
    win_dc_line_to(dc, x + 1, y);
}

} // namespace

void uiopnt(ut_context *context, int16_t x, int16_t y)
{
    if (win_dc *dc = ready(context))
        point_in_mode(dc, x, y);
}

void uiopts(ut_context *context, const ui_point *points, int32_t count)
{
    win_dc *dc = ready(context);
    if (!dc || !points)
        return;
    for (int32_t i = 0; i < count; ++i)
        point_in_mode(dc, points[i].x, points[i].y);
}

void uiolin(ut_context *context, int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    win_dc *dc = ready(context);
    if (!dc)
        return;
    // Horizontal lines always run left to right, so a dash pattern begins at the left end
    // whichever way the caller gave the points.
    if (y1 == y2 && x2 < x1)
        std::swap(x1, x2);
    int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    if ((dx == 0 || dy == 0) && uiopzCanUsePatternRect(context)) {
        uiopzPatternLine(context, x1, y1, x2, y2);
        return;
    }
    int ex = x2, ey = y2;
    // The platform leaves out the end pixel, so the end moves one step further along the longer
    // axis, or along both on a diagonal. (0,0) to (10,3) is drawn towards (11,3). A single point
    // goes towards (x - 1, y - 1) and so still sets its own pixel.
    if (dx == dy) {
        ex += x2 > x1 ? 1 : -1;
        ey += y2 > y1 ? 1 : -1;
    } else if (dy > dx) {
        ey += y2 > y1 ? 1 : -1;
    } else {
        ex += x2 > x1 ? 1 : -1;
    }
    win_dc_move_to(dc, x1, y1);
    uiopzStyledLine(context, dc, ex, ey);
}

void uioic(ut_context *context, const ui_string *name, int16_t x, int16_t y)
{
    if (win_dc *dc = ready(context))
        uiiczDrawNamed(context, dc, name, x, y);
}

void uiopln(ut_context *context, const ui_point *points, int32_t count)
{
    win_dc *dc = ready(context);
    if (!dc || !points || count < 2)
        return;
    // All but the last segment go out as one polyline, which omits its final pixel; uiolin then
    // starts on that pixel and includes the end point. The joint is thus not drawn twice, which
    // would cancel it in an inverting mode.
    if (count > 2) {
        std::vector<int> xy;
        for (int32_t i = 0; i < count - 1; ++i) {
            xy.push_back(points[i].x);
            xy.push_back(points[i].y);
        }
        win_dc_polyline(dc, xy.data(), count - 1);
    }
    uiolin(context, points[count - 2].x, points[count - 2].y, points[count - 1].x, points[count - 1].y);
}

void uioseg(ut_context *context, const ui_point *points, int32_t count)
{
    if (!points)
        return;
    // Points are taken in pairs and an odd one at the end is ignored: 5 points give 2 segments.
    // Readiness is checked by uiolin for each segment.
    for (int32_t i = 0; i + 1 < count; i += 2)
        uiolin(context, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
}

void uiopgn(ut_context *context, const ui_point *points, int32_t count)
{
    win_dc *dc = ready(context);
    if (!dc || !points || count < 2)
        return;
    std::vector<int> xy;
    for (int32_t i = 0; i < count; ++i) {
        xy.push_back(points[i].x);
        xy.push_back(points[i].y);
    }
    // The platform closes the polygon and would also fill it; the null brush leaves just the
    // outline, and reselect afterwards restores the brush.
    null_brush(dc);
    win_dc_polygon(dc, xy.data(), count);
    reselect(context);
}

void uiofpg(ut_context *context, const ui_point *points, int32_t count)
{
    win_dc *dc = ready(context);
    if (!dc || !points || count < 2)
        return;
    std::vector<int> xy;
    for (int32_t i = 0; i < count; ++i) {
        xy.push_back(points[i].x);
        xy.push_back(points[i].y);
    }
    two_pass(context, [&] {
        null_pen(dc);
        win_dc_polygon(dc, xy.data(), count);
    });
    reselect(context);
}

void uiort(ut_context *context, const ui_rect *rect)
{
    win_dc *dc = ready(context);
    if (!dc || !rect)
        return;
    // The rule path changes neither pen nor brush, so it can return without reselect.
    if (uiopzCanUsePatternRect(context)) {
        uiopzPatternFrame(context, rect);
        return;
    }
    ui_bounds b = outline_box(context, rect->x, rect->y, rect->width, rect->height);
    null_brush(dc);
    // The platform excludes the right and bottom coordinates, hence the + 1. For x = 10, width 20
    // and a thin pen the call gets 10 and 31, placing the edges on 10 and 30.
    rectangle(context, dc, b.left, b.top, b.right + 1, b.bottom + 1);
    reselect(context);
}

int uiors(ut_context *context, const ui_rect *rects, int32_t count)
{
    win_dc *dc = ready(context);
    if (!dc || !rects)
        return 0;
    if (uiopzCanUsePatternRect(context)) {
        for (int32_t i = 0; i < count; ++i)
            uiopzPatternFrame(context, &rects[i]);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        ui_bounds b = outline_box(context, rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        two_pass(context, [&] {
            null_brush(dc);
            rectangle(context, dc, b.left, b.top, b.right + 1, b.bottom + 1);
        });
    }
    reselect(context);
    return 0;
}

void uiofrt(ut_context *context, const ui_rect *rect)
{
    // A null rectangle becomes a count of 0, which uiofrs handles without drawing.
    uiofrs(context, rect, rect ? 1 : 0);
}

int uiofrs(ut_context *context, const ui_rect *rects, int32_t count)
{
    win_dc *dc = ready(context);
    if (!dc || !rects)
        return 0;
    // Asked once, while the freshly realised state is still selected; the passes below alter it
    // and each query goes to the printer driver.
    bool rules = uiopzCanUsePatternRect(context);
    for (int32_t i = 0; i < count; ++i) {
        const ui_rect &r = rects[i];
        if (rules) {
            uiopzPatternRect(context, r.x, r.y, r.width + 1, r.height + 1);
            continue;
        }
        two_pass(context, [&] {
            null_pen(dc);
            rectangle(context, dc, r.x, r.y, r.x + r.width + 1, r.y + r.height + 1);
        });
    }
    reselect(context);
    return 0;
}

int uiorrs(ut_context *context, const ui_rect *rects, const ui_corner *corners, int32_t count)
{
    win_dc *dc = ready(context);
    if (!dc || !rects || !corners)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        ui_bounds b = outline_box(context, rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        two_pass(context, [&] {
            null_brush(dc);
            // The platform wants the full width and height of the corner ellipse, while ui_corner
            // holds radii: rx = 8 is passed as 16. Corners are matched to rectangles by index, so
            // both arrays need count entries.
            win_dc_round_rect(dc, b.left, b.top, b.right + 1, b.bottom + 1, 2 * corners[i].rx,
                              2 * corners[i].ry);
        });
    }
    reselect(context);
    return 0;
}

void uiorrt(ut_context *context, const ui_rect *rect, const ui_corner *corner)
{
    uiorrs(context, rect, corner, rect && corner ? 1 : 0);
}

int uiorfs(ut_context *context, const ui_rect *rects, const ui_corner *corners, int32_t count)
{
    win_dc *dc = ready(context);
    if (!dc || !rects || !corners)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        const ui_rect &r = rects[i];
        two_pass(context, [&] {
            null_pen(dc);
            // A fill has no outline to make room for, so the rectangle is used as given instead of
            // going through outline_box.
            win_dc_round_rect(dc, r.x, r.y, r.x + r.width + 1, r.y + r.height + 1, 2 * corners[i].rx,
                              2 * corners[i].ry);
        });
    }
    reselect(context);
    return 0;
}

void uiorfr(ut_context *context, const ui_rect *rect, const ui_corner *corner)
{
    uiorfs(context, rect, corner, rect && corner ? 1 : 0);
}

void uioarc(ut_context *context, const ui_arc *arc)
{
    win_dc *dc = ready(context);
    if (!dc || !arc)
        return;
    ui_application *app = gui::application(context);
    int32_t a1 = reduce(arc->angle1), a2 = reduce(arc->angle2);
    ui_bounds b = outline_box(context, arc->x, arc->y, arc->width, arc->height);
    ui_point start, end;
    uiopzArcPoints(b.left, b.top, b.right + 1, b.bottom + 1, a1, a2, &start, &end);
    int32_t sweep = a2 - a1;
    null_brush(dc);
    // Equal reduced angles mean a whole ellipse, as with 0 and 23040, which both reduce to 0. A
    // sweep above 22976, or 359 degrees, is treated as whole too.
    if (a1 == a2 || sweep > 22976) {
        win_dc_ellipse(dc, b.left, b.top, b.right + 1, b.bottom + 1);
    } else if (sweep > 0 && sweep < 320 && distance2(start, end) < 9) {
        win_dc_move_to(dc, start.x, start.y);
        uiopzStyledLine(context, dc, end.x, end.y);
    } else if ((b.right - b.left + 1 >= 3000 || b.bottom - b.top + 1 >= 3000) &&
               app->current_surface->kind != 2) {
        // too large for the screen's arc call: only printers draw it
    } else {
        win_dc_arc(dc, b.left, b.top, b.right + 1, b.bottom + 1, start.x, start.y, end.x, end.y);
    }
    reselect(context);
}

int uioars(ut_context *context, const ui_arc *arcs, int32_t count)
{
    win_dc *dc = ready(context);
    if (!dc || !arcs)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        ui_bounds b = outline_box(context, arcs[i].x, arcs[i].y, arcs[i].width, arcs[i].height);
        ui_point start, end;
        // The angles are passed unreduced, since uiopzArcPoint takes the remainder itself. Equal
        // ends make the platform draw the whole ellipse.
        uiopzArcPoints(b.left, b.top, b.right + 1, b.bottom + 1, arcs[i].angle1, arcs[i].angle2,
                       &start, &end);
        two_pass(context, [&] {
            null_brush(dc);
            win_dc_arc(dc, b.left, b.top, b.right + 1, b.bottom + 1, start.x, start.y, end.x, end.y);
        });
    }
    reselect(context);
    return 0;
}

void uiofar(ut_context *context, const ui_arc *arc)
{
    win_dc *dc = ready(context);
    if (!dc || !arc)
        return;
    gui::graphics_context *gc = gc_of(context);
    int x = arc->x, y = arc->y, w = arc->width, h = arc->height;
    if (arc->angle1 % FULL == arc->angle2 % FULL) {
        two_pass(context, [&] {
            null_pen(dc);
            win_dc_ellipse(dc, x, y, x + w + 1, y + h + 1);
        });
        reselect(context);
        return;
    }
    int32_t a1 = reduce(arc->angle1), a2 = reduce(arc->angle2);
    ui_point start, end;
    uiopzArcPoints(x, y, x + w, y + h, a1, a2, &start, &end);
    // A sliver whose ends nearly meet would be taken by the platform for a full figure. Requiring
    // a1 < a2 keeps arcs that wrap past zero, and may be almost complete, out of this case.
    bool tiny = distance2(start, end) < 9 && a1 < a2;
    two_pass(context, [&] {
        if (tiny) {
            win_dc_set_pen(dc, WIN_PS_SOLID, 1, win_dc_bk_colour(dc));
            // A chord this thin shrinks to the line between its ends, a pie slice to a spoke from
            // the centre to the midpoint of the ends.
            if (gc->arc_mode == 1) {
                win_dc_move_to(dc, start.x, start.y);
                win_dc_line_to(dc, end.x, end.y);
            } else {
                win_dc_move_to(dc, x + w / 2, y + h / 2);
                win_dc_line_to(dc, (start.x + end.x) / 2, (start.y + end.y) / 2);
            }
            return;
        }
        null_pen(dc);
        if (gc->arc_mode == 1)
            win_dc_chord(dc, x, y, x + w + 1, y + h + 1, start.x, start.y, end.x, end.y);
        else
            win_dc_pie(dc, x, y, x + w + 1, y + h + 1, start.x, start.y, end.x, end.y);
    });
    reselect(context);
}

int uiofas(ut_context *context, const ui_arc *arcs, int32_t count)
{
    win_dc *dc = ready(context);
    if (!dc || !arcs)
        return 0;
    int32_t mode = gc_of(context)->arc_mode;
    for (int32_t i = 0; i < count; ++i) {
        const ui_arc &a = arcs[i];
        ui_bounds b = outline_box(context, a.x, a.y, a.width, a.height);
        // Angles a whole number of turns apart, such as 0 and 23040, leave the same remainder and
        // mean the full ellipse, so no chord or pie edges are involved.
        bool whole = a.angle1 % FULL == a.angle2 % FULL;
        ui_point start, end;
        uiopzArcPoints(b.left, b.top, b.right, b.bottom, a.angle1, a.angle2, &start, &end);
        two_pass(context, [&] {
            null_pen(dc);
            if (whole)
                win_dc_ellipse(dc, b.left, b.top, b.right + 1, b.bottom + 1);
            else if (mode == 1)
                win_dc_chord(dc, b.left, b.top, b.right + 1, b.bottom + 1, start.x, start.y, end.x, end.y);
            else
                win_dc_pie(dc, b.left, b.top, b.right + 1, b.bottom + 1, start.x, start.y, end.x, end.y);
        });
    }
    reselect(context);
    return 0;
}

ui_path *uipac(ut_context *context)
{
    auto *path = static_cast<ui_path *>(gui::allocate(context, sizeof(ui_path)));
    if (path)
        *path = ui_path{nullptr, nullptr};
    return path;
}

namespace {
// Adds a private copy of the data at the tail, so the caller's arc or points may go away
// afterwards. Returns 0 on success. Both blocks are obtained before the path is touched: if either
// fails, both are given back, the path stays as it was and 12 is returned.
int append(ut_context *context, ui_path *path, int32_t kind, const void *data, size_t size)
{
    auto *element = static_cast<ui_path_element *>(gui::allocate(context, sizeof(ui_path_element)));
    void *copy = gui::allocate(context, size);
    if (!element || !copy) {
        gui::release(context, element);
        gui::release(context, copy);
        return 12;
    }
    std::memcpy(copy, data, size);
    *element = ui_path_element{kind, nullptr, copy};
    if (path->last)
        path->last->next = element;
    else
        path->first = element;
    path->last = element;
    return 0;
}
}  // namespace

int uipaaa(ut_context *context, ui_path *path, const ui_arc *arc)
{
    if (!path || !arc)
        return 1;
    return append(context, path, 1, arc, sizeof *arc);
}

int uipaal(ut_context *context, ui_path *path, const ui_point *from, const ui_point *to)
{
    if (!path || !from || !to)
        return 1;
    // The two ends are gathered into one array so that the stored block is contiguous; uiopa reads
    // it back as p[0] and p[1].
    ui_point ends[2] = {*from, *to};
    return append(context, path, 2, ends, sizeof ends);
}

void uipacl(ut_context *, ui_path *) {}

int uipad(ut_context *context, ui_path *path)
{
    if (!path)
        return 0;
    for (ui_path_element *e = path->first; e;) {
        // The link must be read before the element is released. After the call the path pointer
        // itself is invalid too; a null path is accepted.
        ui_path_element *next = e->next;
        gui::release(context, e->data);
        gui::release(context, e);
        e = next;
    }
    gui::release(context, path);
    return 0;
}

void uiopa(ut_context *context, ui_path *path)
{
    if (!path || !ready(context))
        return;
    // Elements are drawn one by one with the ordinary primitives, so each gets the current line
    // width and style and is not joined to its neighbours. The path is not changed and can be
    // drawn again.
    for (ui_path_element *e = path->first; e; e = e->next) {
        if (e->kind == 1) {
            uioarc(context, static_cast<const ui_arc *>(e->data));
        } else {
            const auto *p = static_cast<const ui_point *>(e->data);
            uiolin(context, p[0].x, p[0].y, p[1].x, p[1].y);
        }
    }
}

}  // extern "C"
