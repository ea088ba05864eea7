// Frames, bevels and separators: three-dimensional decorations whose light and dark colours
// are derived from a face colour (the current text colour), so that a bevel looks right on
// any background.
#include <algorithm>
#include <cstdlib>

#include "win_controls.h"

#include "gui_internal.h"

namespace {

// Holds either plain red, green and blue values or the system's button colours, depending on the
// display.
struct bevel {
    uint32_t light, dark;  // colour references
};

// Red is in the lowest byte. The parts are not masked, so each must be at most 255.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// The bevel colours of a face colour, on a true-colour device unless the display has a
// palette or no more than 1000 colours.
bevel bevel_colours(uint32_t face, int depth)
{
    // Sorts the face colour by its average A and by whether it is grey, meaning that each channel
    // lies within 15 of A. For the common grey of 192 in each channel, A is 192 and the bevel gets
    // 245 and 90.
    uint32_t R = face & 0xFF, G = (face >> 8) & 0xFF, B = (face >> 16) & 0xFF;
    int32_t A = int32_t(R + G + B) / 3;
    bool true_colour = depth == 24;
    uint32_t highlight = WIN_COLOUR_BUTTON_HIGHLIGHT, shadow = WIN_COLOUR_BUTTON_SHADOW;
    // Compared as signed numbers, because a - 15 is negative for dark colours.
    auto near = [](uint32_t c, int32_t a) { return int32_t(c) >= a - 15 && int32_t(c) <= a + 15; };
    bool grey = near(R, A) && near(G, A) && near(B, A);
    if (grey && A > 220 && !true_colour)
        highlight = WIN_COLOUR_FACE;
    if (!true_colour) {
        // An edge within 2 of the face in every channel could not be seen against it. If that
        // holds for either edge, both are drawn in black instead.
        auto close = [&](uint32_t c) {
            for (int shift : {0, 8, 16})
                if (std::abs(int32_t((c >> shift) & 0xFF) - int32_t((face >> shift) & 0xFF)) > 2)
                    return false;
            return true;
        };
        if (close(highlight) || close(shadow))
            return {0, 0};
        return {highlight, shadow};
    }
    // Greys take fixed pairs by brightness. The ranges leave gaps on purpose of the last branch:
    // averages below 55, from 101 to 144 and from 206 to 220 all get 175 and 70.
    if (grey) {
        uint32_t l, d;
        if (A >= 145 && A <= 205) { l = 245; d = 90; }
        else if (A >= 55 && A <= 100) { l = 125; d = 0; }
        else if (A > 220) { l = 195; d = 150; }
        else { l = 175; d = 70; }
        return {rgb(l, l, l), rgb(d, d, d)};
    }
    // The light edge mixes the face with white, whose share grows with the brightness: 765, 1020
    // and 1275 are 3, 4 and 5 times 255. A red of 40 in a dark face gives (40 + 765) / 4 = 201. No
    // channel can pass 255. The dark edge is black, then a quarter, a third and half of the face.
    if (A <= 55)
        return {rgb((R + 765) / 4, (G + 765) / 4, (B + 765) / 4), 0};
    if (A <= 110)
        return {rgb((R + 1020) / 5, (G + 1020) / 5, (B + 1020) / 5), rgb(R / 4, G / 4, B / 4)};
    if (A <= 219)
        return {rgb((R + 1275) / 6, (G + 1275) / 6, (B + 1275) / 6), rgb(R / 3, G / 3, B / 3)};
    return {rgb(255, 255, 255), rgb(R / 2, G / 2, B / 2)};
}

// Two joined lines in a pen, the last end point left out.
void line(win_dc *dc, const win_pen &pen, int x1, int y1, int x2, int y2, int x3, int y3)
{
    // Leaves its pen selected in the device context, so callers save the old pen first and put it
    // back after their last line. To include a final pixel they pass an end point one step beyond
    // it.
    win_dc_set_pen(dc, pen.style, pen.width, pen.colour);
    win_dc_move_to(dc, x1, y1);
    win_dc_line_to(dc, x2, y2);
    win_dc_line_to(dc, x3, y3);
}

win_pen solid(uint32_t colour) { return {WIN_PS_SOLID, 1, colour}; }

// The larger of the system's horizontal and vertical border sizes: the headless system has one.
int border_width() { return win_system_metric(WIN_METRIC_BORDER); }

}  // namespace

extern "C" {

// Keeps one pair of bevel pens in the graphics context and works the colours out again only when
// the widths, the display depth or the face colour differ from last time. Read the pens right
// after this call, since the next caller may replace them.
void uiopzBuildPens(ui_application *app, win_dc *, int light_width, int dark_width, int pen_style,
                    uint32_t face)
{
    auto &pens = app->gc->bevel;
    int depth = win_display_depth();
    if (pens.made && pens.light_width == light_width && pens.dark_width == dark_width &&
        pens.depth == depth && pens.face == face)
        return;
    bevel b = bevel_colours(face, depth);
    pens = {1, light_width, dark_width, depth, face, {pen_style, light_width, b.light},
            {pen_style, dark_width, b.dark}};
}

// Filled once and then kept. The version has its major number in the high byte, so 4 * 256 is 4.0;
// older systems lack the two extra shades and get the face and window frame colours in their
// place.
void uiopzSysColorPen(ut_context *context)
{
    auto &pens = gui::application(context)->gc->frame_pens;
    if (pens.made)
        return;
    bool old = win_system_metric(WIN_METRIC_VERSION) < 4 * 256;
    pens = {1, WIN_COLOUR_BUTTON_HIGHLIGHT, old ? uint32_t(WIN_COLOUR_FACE) : uint32_t(WIN_COLOUR_3D_LIGHT),
            WIN_COLOUR_BUTTON_SHADOW, old ? uint32_t(WIN_COLOUR_WINDOW_FRAME) : uint32_t(WIN_COLOUR_3D_DARK_SHADOW)};
}

// Draws a bevel of n nested one-pixel rings inside the given rectangle. The face colour decides
// the light and dark edges. The pen in the device context is restored at the end.
void uifrzRectangle(ui_application *app, win_dc *dc, int x, int y, int width, int height, int n,
                    int style, uint32_t face)
{
    if (n <= 0 || width <= 0 || height <= 0)
        return;
    // Styles 1 and 2 are double bevels: an outer half and an inner half with light and dark
    // exchanged. With n at 5 and style 1, h is 3: the outer three rings are drawn as style 4, the
    // rectangle shrinks by 3 on each side, and the remaining two rings are drawn below as style 3.
    // With n at 1 there is nothing to split and the ring gets a single colour.
    while (n >= 2 && (style == 1 || style == 2)) {
        int h = (n + 1) / 2;
        uifrzRectangle(app, dc, x, y, width, height, h, style == 1 ? 4 : 3, face);
        x += h;
        y += h;
        width -= 2 * h;
        height -= 2 * h;
        style = style == 1 ? 3 : 4;
        n -= h;
        if (width <= 0 || height <= 0)
            return;
    }
    uiopzBuildPens(app, dc, 1, 1, WIN_PS_SOLID, face);
    const win_pen light = app->gc->bevel.light, dark = app->gc->bevel.dark;
    win_pen first, second;
    switch (style) {
    case 0: first = second = solid(0); break;
    case 1: first = second = dark; break;
    case 2: first = second = light; break;
    case 3: case 5: first = light; second = dark; break;
    case 4: first = dark; second = light; break;
    // The lower right side takes the background colour, so only the upper left side stands out.
    case 6: first = dark; second = solid(win_dc_bk_colour(dc)); break;
    default: return;
    }
    if ((style == 1 || style == 2) && n != 1)
        return;
    win_pen previous;
    win_dc_get_pen(dc, &previous);
    // Offsets of the last pixel column and row. For a 10 by 10 rectangle at 0,0 both are 9: the
    // first pen covers 0 to 8 on the left and top, the second 0 to 9 on the bottom and right. The
    // lower left and upper right corners therefore belong to the second pen.
    int W = width - 1, H = height - 1;
    for (int i = 0; i < n; ++i)
        line(dc, first, x + i, y + H - 1 - i, x + i, y + i, x + W - i, y + i);
    for (int i = 0; i < n; ++i)
        line(dc, second, x + i, y + H - i, x + W - i, y + H - i, x + W - i, y + i - 1);
    win_dc_set_pen(dc, previous.style, previous.width, previous.colour);
}

// A sunken edge two pixels deep: shadows on the upper left, highlight on the outer lower right.
// The inner lower right line is drawn only for a colour other than 0, so black cannot be asked for
// there. The highlight comes last because it shares the upper right corner pixel with the shadow
// line and is meant to cover it.
void uifrzLine(ut_context *context, win_dc *dc, int x, int y, int width, int height, uint32_t colour)
{
    uiopzSysColorPen(context);
    const auto &pens = gui::application(context)->gc->frame_pens;
    win_pen previous;
    win_dc_get_pen(dc, &previous);
    line(dc, solid(pens.dark_shadow), x + 1, y + height - 2, x + 1, y + 1, x + width - 1, y + 1);
    line(dc, solid(pens.shadow), x, y + height - 2, x, y, x + width, y);
    if (colour)
        line(dc, solid(colour), x + 2, y + height - 2, x + width - 2, y + height - 2, x + width - 2, y + 1);
    line(dc, solid(pens.highlight), x, y + height - 1, x + width - 1, y + height - 1, x + width - 1, y - 1);
    win_dc_set_pen(dc, previous.style, previous.width, previous.colour);
}

// The raised counterpart of uifrzLine, with the light pair on the upper left and the dark pair on
// the lower right. Each line stops short of the next, so no pixel is drawn twice.
void uifrzShadowLine(ut_context *context, win_dc *dc, int x, int y, int width, int height)
{
    uiopzSysColorPen(context);
    const auto &pens = gui::application(context)->gc->frame_pens;
    win_pen previous;
    win_dc_get_pen(dc, &previous);
    line(dc, solid(pens.highlight), x, y + height - 2, x, y, x + width - 1, y);
    line(dc, solid(pens.light), x + 1, y + height - 3, x + 1, y + 1, x + width - 2, y + 1);
    line(dc, solid(pens.shadow), x + 1, y + height - 2, x + width - 2, y + height - 2, x + width - 2, y);
    line(dc, solid(pens.dark_shadow), x, y + height - 1, x + width - 1, y + height - 1, x + width - 1, y - 1);
    win_dc_set_pen(dc, previous.style, previous.width, previous.colour);
}

int uiofr(ut_context *context, const ui_frame *frame)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface || !frame)
        return 0;
    // Brings the device context up to date first, since the face colour is read from its text
    // colour below.
    gui::realize(context);
    win_dc *dc = app->current_surface->dc;
    // Fields whose bits are off count as zero, so a frame without a size draws nothing. A double
    // bevel needs a line for each half, hence its default width of 2.
    int x = (frame->mask & 0x1) ? frame->x : 0, y = (frame->mask & 0x1) ? frame->y : 0;
    int width = (frame->mask & 0x2) ? frame->width : 0, height = (frame->mask & 0x2) ? frame->height : 0;
    int style = (frame->mask & 0x8) ? frame->style : 0;
    int n = (frame->mask & 0x4) ? frame->line_width : (style == 1 || style == 2) ? 2 : border_width();
    if (n <= 0 || width <= 0 || height <= 0)
        return 0;
    uint32_t face = win_dc_text_colour(dc);
    if (style >= 1 && style <= 6) {
        uifrzRectangle(app, dc, x, y, width, height, n, style, face);
    } else {
        // Styles outside 1 to 6 are a plain outline in the text colour; the null brush keeps the
        // inside as it was.
        win_dc_set_brush_null(dc);
        win_dc_set_pen(dc, WIN_PS_SOLID, n, face);
        if (app->current_surface->kind == 1 && (app->draw_flags & 0x800))
            uiopzBlitRectangle(context, dc, x, y, x + width, y + height);
        else
            win_dc_rectangle(dc, x, y, x + width, y + height);
    }
    // The drawing changed the device context directly. The marks are set before the second
    // realize, which has to see them.
    app->gc->marks |= 0x4 | 0x8 | 0x80 | 0x100;
    return gui::realize(context);
}

// Reports a frame as it would be taken, without drawing: fields not asked for are zero, and a
// style other than 3 or 4 comes back as 0.
int uifrdf(ut_context *, const ui_frame *frame, ui_frame *out)
{
    if (!out || !frame)
        return 0;
    *out = ui_frame{};
    out->mask = frame->mask & 0xF;
    if (frame->mask & 0x1) { out->x = frame->x; out->y = frame->y; }
    if (frame->mask & 0x2) { out->width = frame->width; out->height = frame->height; }
    if (frame->mask & 0x4) out->line_width = frame->line_width;
    if (frame->mask & 0x8) out->style = (frame->style == 3 || frame->style == 4) ? frame->style : 0;
    return 0;
}

int uiosp(ut_context *context, const ui_separator *sep)
{
    ui_application *app = gui::application(context);
    if (!sep)
        return 0;
    // Only horizontal and vertical separators are drawn; a slanted one is turned away with its
    // mask as the result.
    if (!app || !app->current_surface || !(sep->mask & 0x1) || (sep->y1 != sep->y2 && sep->x1 != sep->x2))
        return int(sep->mask);
    int style = (sep->mask & 0x4) ? sep->style : 0;
    int w = (sep->mask & 0x2) ? sep->line_width : ((sep->mask & 0x4) && (style == 1 || style == 2)) ? 2 : border_width();
    // The caller's line attributes are read before they are replaced, and written back by the last
    // statement.
    ui_gc_attrs saved{};
    saved.mask = UIGCA_MODE | UIGCA_LINE_WIDTH | UIGCA_LINE_STYLE | UIGCA_CAP_STYLE | UIGCA_JOIN_STYLE;
    if (int status = uigrg(context, &saved); status != 0)
        return status;
    ui_gc_attrs set{};
    set.mask = UIGCA_MODE | UIGCA_LINE_WIDTH | UIGCA_LINE_STYLE | UIGCA_CAP_STYLE | UIGCA_JOIN_STYLE;
    set.mode = 1;
    set.line_width = int16_t(w);
    set.line_style = 1;
    set.cap_style = set.join_style = 1;
    if (int status = uigrs(context, &set); status != 0)
        return status;
    gui::realize(context);
    // Two lines need a width of at least 2, so a thinner separator, or one of another style, is a
    // single line in the graphics context's own attributes. A width of 0 or less draws nothing.
    if (w <= 1 || !(sep->mask & 0x4) || (style != 1 && style != 2)) {
        if (w > 0)
            uiolin(context, sep->x1, sep->y1, sep->x2, sep->y2);
    } else {
        static const int8_t offsets[10][4][4] = {
            {{1, 0, 1, 0}, {-1, -1, -1, -1}, {0, 0, 0, 1}, {-1, -1, -1, -1}},
            {{1, 1, 1, 1}, {-1, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},
            {{0, 0, 0, 0}, {-1, -1, -1, -1}, {0, 0, 0, 1}, {-1, -1, -1, -1}},
            {{1, 1, 1, 1}, {-1, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},
            {{1, 0, 0, 0}, {-1, -1, -1, -1}, {0, 1, 0, 1}, {-1, -1, -1, -1}},
            {{2, 0, 3, 0}, {-1, -1, -1, -1}, {0, 1, 0, 1}, {-1, -1, -1, -1}},
            {{1, 1, 1, 1}, {-1, 0, -1, 0}, {1, 2, 1, 1}, {0, 0, 0, -1}},
            {{1, 0, 2, 0}, {-1, -1, -1, -1}, {0, 1, 0, 2}, {-1, -1, -1, -1}},
            {{1, 1, 1, 1}, {-1, 0, -1, 0}, {1, 1, 1, 1}, {0, 0, 0, -1}},
            {{1, 1, 1, 1}, {-1, -1, -1, -1}, {1, 1, 1, 1}, {-1, -1, -1, -1}},
        };
        win_dc *dc = app->current_surface->dc;
        bool vertical = sep->x1 == sep->x2 && sep->y1 != sep->y2;
        // The columns are horizontal style 1 and 2, then vertical style 1 and 2. A separator whose
        // two ends coincide counts as horizontal.
        int column = (vertical ? 2 : 0) + (style == 2 ? 1 : 0);
        // Rows begin at width 2, and widths from 11 up share the last row. From 12 up the loop
        // adjusts that row by one pixel for even widths in style 1 and odd widths in style 2.
        const int8_t *cell = offsets[std::min(w, 11) - 2][column];
        int d[4];
        for (int i = 0; i < 4; ++i) {
            d[i] = cell[i];
            if (w >= 12 && style == 1 && w % 2 == 0) d[i] += 1;
            if (w >= 12 && style == 2 && w % 2 == 1) d[i] -= 1;
        }
        gui::graphics_context *gc = app->gc;
        // The light line is one pixel thinner than the dark one it is drawn over, so part of the
        // dark line stays visible.
        uiopzBuildPens(app, dc, w - 1, w, WIN_PS_SOLID, win_dc_text_colour(dc));
        win_pen previous;
        win_dc_get_pen(dc, &previous);
        // both lines keep their end points, as uiolin does: the dark one, then the light one
        // moved by its offsets
        for (const win_pen *pen : {&gc->bevel.dark, &gc->bevel.light}) {
            // Zero for the dark line, which keeps the separator's own coordinates, and one for the
            // light line, which takes the offsets.
            int k = pen == &gc->bevel.light;
            win_dc_set_pen(dc, pen->style, pen->width, pen->colour);
            win_dc_move_to(dc, sep->x1 + k * d[0], sep->y1 + k * d[1]);
            // A line leaves out its end point, so the end is moved one pixel further along the
            // separator's direction.
            win_dc_line_to(dc, sep->x2 + k * d[2] + (vertical ? 0 : 1), sep->y2 + k * d[3] + (vertical ? 1 : 0));
        }
        win_dc_set_pen(dc, previous.style, previous.width, previous.colour);
        gc->marks |= 0x100;
    }
    return uigrs(context, &saved);
}

// Reports a separator in the form that can be drawn. A slanted one is levelled to its second end:
// from 0,0 to 10,5 it comes back with both y values at 5. The style is reported as 0 whatever was
// asked.
int uispdf(ut_context *, const ui_separator *sep, ui_separator *out)
{
    if (!out || !sep)
        return 0;
    *out = ui_separator{};
    out->mask = sep->mask & 0x7;
    if (sep->mask & 0x1) {
        out->x1 = sep->x1; out->y1 = sep->y1; out->x2 = sep->x2; out->y2 = sep->y2;
        if (out->x1 != out->x2 && out->y1 != out->y2)
            out->y1 = out->y2;
    }
    if (sep->mask & 0x2) out->line_width = sep->line_width;
    if (sep->mask & 0x4) out->style = 0;
    return 0;
}

}  // extern "C"
