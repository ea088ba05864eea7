// The memory surface's answers to the surface calls: beginning and ending drawing on it and
// the device information it reports. Entry points: uisfzBeginDraw, uisfzEndDraw,
// uisfzDeviceInfo (called by uisfdb, uisfde and uisfg for surfaces of kind 3).
#include "controls_internal.h"
#include "kolvane_drawing.h"
#include "win.h"

// A memory surface has its own palette: drawing starts with its first colour on its last,
// no clipping, and no pen, brush or pattern chosen yet.
int uisfzBeginDraw(ut_context *context, ui_surface *surface)
{
    int32_t first = -1, last = -1;
    uicpzIndexRange(context, surface->palette, &first, &last);
    const int16_t no_clip[4] = {0, 0, -1, -1};
    gui::prepare_dc(context, surface, no_clip, surface->palette, first, last, nullptr, nullptr, nullptr, false, 0);
    return 0;
}

int uisfzEndDraw(ut_context *context)
{
    gui::restore_dc(context, uigrgsu(context));
    return 0;
}

// Only the bits asked for are filled: a caller's other fields stay as they were. The
// memory device has the screen's density and depth.
int uisfzDeviceInfo(ut_context *, ui_surface *surface, ui_surface_info *info)
{
    if (info->mask & 0x1)
        info->type = 3;
    if (info->mask & 0x2) {
        info->width = surface->width;
        info->height = surface->height;
    }
    if (info->mask & 0x3C)
        gui::device_depth(info, win_display_depth());
    if (info->mask & 0x40)
        info->x_resolution = info->y_resolution = 96;
    return 0;
}
