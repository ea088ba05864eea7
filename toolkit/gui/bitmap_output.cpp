// Copies of pixmaps and toolkit bitmaps onto the current surface: a block transfer on
// window, pixmap and bitmap surfaces, and into the page of a printer surface; drawing mode 64
// inverts what lies under the copy instead.
//
// Entry points: uiopm, uiobm; uiopzDrawBitmapRows.
#include "gui_internal.h"

extern "C" {

void uiopzDrawBitmapRows(ut_context *context, win_dc *dc, int x, int y, int width, int height, int source_x,
                         int source_y, win_dc *source)
{
    ui_application *app = gui::application(context);
    ui_surface *surface = app->current_surface;
    if (!surface || !dc || !source || surface->kind < 1 || surface->kind > 4)
        return;
    uint32_t text = win_dc_text_colour(dc), back = win_dc_bk_colour(dc);
    bool invert = app->gc->mode == 64;
    if (invert) {
        win_dc_set_text_colour(dc, back);
        win_dc_set_bk_colour(dc, text);
    }
    win_dc_blt(dc, x, y, width, height, source, source_x, source_y, invert ? WIN_R2_XORPEN : WIN_R2_COPYPEN);
    win_dc_set_text_colour(dc, text);
    win_dc_set_bk_colour(dc, back);
}

}  // extern "C"

namespace {

void copy_surface(ut_context *context, ui_surface *source, const ui_rect *from, const ui_point *to)
{
    ui_application *app = gui::application(context);
    int sx = from ? from->x : 0, sy = from ? from->y : 0;
    int width = from ? from->width : source->width, height = from ? from->height : source->height;
    int x = to ? to->x : 0, y = to ? to->y : 0;
    uiopzDrawBitmapRows(context, app->current_surface->dc, x, y, width, height, sx, sy, source->dc);
}

}  // namespace

extern "C" {

void uiopm(ut_context *context, ui_surface *pixmap, const ui_rect *source, const ui_point *destination)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface || !pixmap)
        return;
    gui::realize(context);
    ui_surface *target = app->current_surface;
    // a pixmap's pixels are only meaningful in the colour map they were drawn with
    if ((target->kind != 1 && target->kind != 3) || target->palette != pixmap->palette)
        return;
    copy_surface(context, pixmap, source, destination);
}

void uiobm(ut_context *context, ui_surface *bitmap, const ui_rect *source, const ui_point *destination)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface || !bitmap)
        return;
    gui::realize(context);
    copy_surface(context, bitmap, source, destination);
}

}  // extern "C"
