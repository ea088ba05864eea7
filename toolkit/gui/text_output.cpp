// Text output: a string in the current font, or a line of runs in their own fonts, drawn on
// the current surface along the baseline, turned clockwise by the graphics context's text
// angle. Every font of this system is an outline font, so rotated text is drawn directly.
#include <cmath>

#include "gui_internal.h"

namespace {

// Whole degrees of a text angle in 1/64 degree.
int32_t degrees(int16_t angle)
{
    int32_t a = angle < 0 ? angle + 23040 : angle;
    return (a / 64) % 360;
}

void sine_cosine(int16_t angle, double *s, double *c)
{
    switch (angle) {
    case 0: *s = 0; *c = 1; return;
    case 5760: *s = 1; *c = 0; return;
    case 11520: *s = 0; *c = -1; return;
    case 17280: *s = -1; *c = 0; return;
    default: *s = std::sin(angle / 64.0 * 0.017453292222222222); *c = std::cos(angle / 64.0 * 0.017453292222222222);
    }
}

}  // namespace

extern "C" {

int uiotxc(ut_context *context, const char *const *texts, const int32_t *lengths,
           ui_font *const *fonts, int32_t count, int16_t x, int16_t y, int16_t)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface || count <= 0 || !texts || !lengths || !fonts)
        return 0;
    gui::realize(context);
    gui::graphics_context *gc = app->gc;
    win_dc *dc = app->current_surface->dc;
    int32_t mode = gc->mode;
    // modes that only clear or invert pattern pixels leave text without background unseen
    if (mode == 8 || mode == 32 || mode == 128)
        return 0;
    int32_t d = degrees(gc->text_angle);
    int32_t escapement = (2 * (1800 - 5 * d)) % 3600;
    double s, c;
    sine_cosine(gc->text_angle, &s, &c);
    win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
    double px = x, py = y;
    for (int32_t i = 0; i < count; ++i) {
        ui_font *font = fonts[i] ? fonts[i] : gui::default_font(context);
        if (!font || !texts[i])
            continue;
        size_t n = 0;
        const uint32_t *codes = gui::decode_text(context, texts[i], lengths[i], &n);
        if (!codes)
            return 12;
        win_dc_text_out(dc, font->native, int(std::lround(px)), int(std::lround(py)), codes, n,
                        escapement);
        int32_t width = win_font_extent(font->native, codes, n);
        px += width * c;
        py += width * s;
    }
    return 0;
}

int uiotx(ut_context *context, const char *text, int32_t length, ui_font *font, int16_t x, int16_t y,
          int16_t width)
{
    return uiotxc(context, &text, &length, &font, 1, x, y, width);
}

void uiotxs(ut_context *context, const char *text, int32_t length, int16_t x, int16_t y)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface)
        return;
    ui_font *font = app->gc->font ? app->gc->font : gui::default_font(context);
    uiotxc(context, &text, &length, &font, 1, x, y, -1);
}

}  // extern "C"
