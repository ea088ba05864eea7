// Frames, bevels and separators: three-dimensional decorations whose light and dark colours
// are derived from a face colour (the current text colour), so that a bevel looks right on
// any background.
#include <algorithm>
#include <cstring>

#include "gui_internal.h"

namespace {

struct bevel {
    uint32_t light, dark;  // colour references
};

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// The bevel colours of a face colour (the bevel-pen rule), on a true-colour device unless
// the display has a palette or no more than 1000 colours.
bevel bevel_colours(uint32_t face)
{
    uint32_t R = face & 0xFF, G = (face >> 8) & 0xFF, B = (face >> 16) & 0xFF;
    int32_t A = int32_t(R + G + B) / 3;
    int depth = win_display_depth();
    bool true_colour = depth == 24;
    uint32_t highlight = rgb(255, 255, 255), shadow = rgb(128, 128, 128);
    auto near = [](uint32_t c, int32_t a) { return int32_t(c) >= a - 15 && int32_t(c) <= a + 15; };
    bool grey = near(R, A) && near(G, A) && near(B, A);
    if (grey && A > 220 && !true_colour) {
        highlight = rgb(192, 192, 192);
        shadow = rgb(128, 128, 128);
    }
    if (!true_colour) {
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
    if (grey) {
        uint32_t l, d;
        if (A >= 145 && A <= 205) { l = 245; d = 90; }
        else if (A >= 55 && A <= 100) { l = 125; d = 0; }
        else if (A > 220) { l = 195; d = 150; }
        else { l = 175; d = 70; }
        return {rgb(l, l, l), rgb(d, d, d)};
    }
    if (A <= 55)
        return {rgb((R + 765) / 4, (G + 765) / 4, (B + 765) / 4), 0};
    if (A <= 110)
        return {rgb((R + 1020) / 5, (G + 1020) / 5, (B + 1020) / 5), rgb(R / 4, G / 4, B / 4)};
    if (A <= 219)
        return {rgb((R + 1275) / 6, (G + 1275) / 6, (B + 1275) / 6), rgb(R / 3, G / 3, B / 3)};
    return {rgb(255, 255, 255), rgb(R / 2, G / 2, B / 2)};
}

void line(win_dc *dc, uint32_t colour, int x1, int y1, int x2, int y2, int x3, int y3)
{
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, colour);
    win_dc_move_to(dc, x1, y1);
    win_dc_line_to(dc, x2, y2);
    win_dc_line_to(dc, x3, y3);
}

void bevel_rectangle(win_dc *dc, int x, int y, int width, int height, int n, int style, uint32_t face)
{
    while (n >= 2 && (style == 1 || style == 2)) {
        int h = (n + 1) / 2;
        bevel_rectangle(dc, x, y, width, height, h, style == 1 ? 4 : 3, face);
        x += h;
        y += h;
        width -= 2 * h;
        height -= 2 * h;
        style = style == 1 ? 3 : 4;
        n -= h;
        if (width <= 0 || height <= 0)
            return;
    }
    bevel b = bevel_colours(face);
    uint32_t first, second;
    switch (style) {
    case 0: first = second = 0; break;
    case 1: first = second = b.dark; break;
    case 2: first = second = b.light; break;
    case 3: case 5: first = b.light; second = b.dark; break;
    case 4: first = b.dark; second = b.light; break;
    case 6: first = b.dark; second = win_dc_bk_colour(dc); break;
    default: return;
    }
    if ((style == 1 || style == 2) && n != 1)
        return;
    int W = width - 1, H = height - 1;
    for (int i = 0; i < n; ++i)
        line(dc, first, x + i, y + H - 1 - i, x + i, y + i, x + W - i, y + i);
    for (int i = 0; i < n; ++i)
        line(dc, second, x + i, y + H - i, x + W - i, y + H - i, x + W - i, y + i - 1);
}

// The larger of the system's horizontal and vertical border sizes: the headless system has one.
int border_width() { return win_system_metric(WIN_METRIC_BORDER); }

}  // namespace

namespace gui {

// uifrzRectangle: a frame drawn straight on a device context, its bevel colours taken from the
// face colour given rather than from a surface's text colour.
void frame_rectangle(win_dc *dc, int x, int y, int width, int height, int line_width, int style,
                     uint32_t face)
{
    if (line_width > 0 && width > 0 && height > 0)
        bevel_rectangle(dc, x, y, width, height, line_width, style, face);
}

}  // namespace gui

extern "C" {

int uiofr(ut_context *context, const ui_frame *frame)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface || !frame)
        return 0;
    gui::realize(context);
    win_dc *dc = app->current_surface->dc;
    int x = (frame->mask & 0x1) ? frame->x : 0, y = (frame->mask & 0x1) ? frame->y : 0;
    int width = (frame->mask & 0x2) ? frame->width : 0, height = (frame->mask & 0x2) ? frame->height : 0;
    int style = (frame->mask & 0x8) ? frame->style : 0;
    int n = (frame->mask & 0x4) ? frame->line_width : (style == 1 || style == 2) ? 2 : border_width();
    if (n <= 0 || width <= 0 || height <= 0)
        return 0;
    uint32_t face = win_dc_text_colour(dc);
    if (style >= 1 && style <= 6) {
        bevel_rectangle(dc, x, y, width, height, n, style, face);
    } else {
        win_dc_set_brush_null(dc);
        win_dc_set_pen(dc, WIN_PS_SOLID, n, face);
        win_dc_rectangle(dc, x, y, x + width, y + height);
    }
    app->gc->marks |= 0x4 | 0x8 | 0x80 | 0x100;
    return gui::realize(context);
}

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
    if (!app || !app->current_surface || !(sep->mask & 0x1) || (sep->y1 != sep->y2 && sep->x1 != sep->x2))
        return int(sep->mask);
    int style = (sep->mask & 0x4) ? sep->style : 0;
    int w = (sep->mask & 0x2) ? sep->line_width : ((sep->mask & 0x4) && (style == 1 || style == 2)) ? 2 : border_width();
    ui_gc_attrs saved{};
    saved.mask = 0x1B80;
    if (int status = uigrg(context, &saved); status != 0)
        return status;
    ui_gc_attrs set{};
    set.mask = 0x1B80;
    set.mode = 1;
    set.line_width = int16_t(w);
    set.line_style = 1;
    set.cap_style = set.join_style = 1;
    if (int status = uigrs(context, &set); status != 0)
        return status;
    gui::realize(context);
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
        bevel b = bevel_colours(win_dc_text_colour(dc));
        bool vertical = sep->x1 == sep->x2 && sep->y1 != sep->y2;
        int column = (vertical ? 2 : 0) + (style == 2 ? 1 : 0);
        int d[4];
        std::memcpy(d, offsets[std::min(w, 11) - 2][column], sizeof d);
        for (int &v : d) {
            v = int8_t(v);
            if (w >= 12 && style == 1 && w % 2 == 0) v += 1;
            if (w >= 12 && style == 2 && w % 2 == 1) v -= 1;
        }
        gui::graphics_context *gc = app->gc;
        // the dark line at the given width, then the light one a pixel narrower
        win_dc_set_pen(dc, WIN_PS_SOLID, w, b.dark);
        win_dc_move_to(dc, sep->x1, sep->y1);
        win_dc_line_to(dc, sep->x2 + (vertical ? 0 : 1), sep->y2 + (vertical ? 1 : 0));
        win_dc_set_pen(dc, WIN_PS_SOLID, w - 1, b.light);
        win_dc_move_to(dc, sep->x1 + d[0], sep->y1 + d[1]);
        win_dc_line_to(dc, sep->x2 + d[2] + (vertical ? 0 : 1), sep->y2 + d[3] + (vertical ? 1 : 0));
        gc->marks |= 0x100;
    }
    return uigrs(context, &saved);
}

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
