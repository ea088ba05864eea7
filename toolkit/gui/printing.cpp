// Printer surfaces of this system: a print job writes a PDF or PostScript file, one device
// unit a point. The surface is begun and ended through uisfdb and uisfde like any other;
// ending it ends the job and closes the file.
#include <cstring>

#include "gui_internal.h"

extern "C" {

ui_surface *uiprzFileSurface(ut_context *context, const char *path, int32_t format, int16_t width,
                             int16_t height)
{
    ui_application *app = gui::application(context);
    if (!app || !path || (format != 1 && format != 2) || width <= 0 || height <= 0)
        return nullptr;
    auto *surface = static_cast<ui_surface *>(gui::allocate(context, sizeof(ui_surface)));
    if (!surface)
        return nullptr;
    surface->kind = 2;
    surface->width = width;
    surface->height = height;
    surface->palette = app->default_palette;
    surface->dc = win_dc_create_document(path, format, width, height);
    if (!surface->dc) {
        gui::release(context, surface);
        return nullptr;
    }
    return surface;
}

int uiprzBeginPrint(ut_context *context, ui_surface *surface)
{
    if (!surface || !surface->dc)
        return 9;
    int32_t first = -1, second = -1;
    uicpzIndexRange(context, surface->palette, &first, &second);
    const int16_t no_clip[4] = {0, 0, -1, -1};
    return gui::prepare_dc(context, surface, no_clip, surface->palette, first, second, nullptr, nullptr,
                           false, 0);
}

int uiprzNewPage(ut_context *context)
{
    ui_surface *surface = uigrgsu(context);
    if (!surface || surface->kind != 2 || !surface->dc)
        return 9;
    return win_dc_end_page(surface->dc) == 0 ? 0 : 4099;
}

int uiprzEndPrint(ut_context *context)
{
    ui_surface *surface = uigrgsu(context);
    if (!surface || surface->kind != 2 || !surface->dc)
        return 9;
    gui::restore_dc(context, surface);
    int status = win_dc_end_document(surface->dc);
    surface->dc = nullptr;
    return status == 0 ? 0 : 4099;
}

void uiprzFreeSurface(ut_context *context, ui_surface *surface)
{
    if (!surface)
        return;
    if (uigrgsu(context) == surface)
        uisfde(context);
    win_dc_destroy(surface->dc);
    gui::release(context, surface);
}

}  // extern "C"
