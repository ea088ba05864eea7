// The extent of a text on a device context in the session character set, as the controls
// measure their labels: wide text for the Unicode sets on the wide-character interface, the
// bytes themselves otherwise. Entry point: uitxzTextExtent.
#include "controls_internal.h"
#include "win_font.h"

#include <cstring>

void uitxzTextExtent(ui_application *app, win_dc *dc, const char *text, int32_t length, ui_text_size *size,
                     int32_t right_to_left)
{
    if (!size)
        return;
    size->cx = size->cy = 0;
    if (!app || !dc)
        return;
    if (!text || length <= 0)
        length = 0;
    bool reorder = (app->rtl_flags & 0x1) && right_to_left;
    uint32_t alignment = 0;
    if (reorder)
        alignment = win_dc_set_text_align(dc, win_dc_text_align(dc) | WIN_TA_RTLREADING);
    int width = 0, height = 0, status = 1;
    bool wide = (app->charset == 870 || app->charset == 871) && (app->platform_flags & gui::PF_NT);
    if (wide) {
        // No character takes more UTF-16 units than it has bytes.
        auto *units = static_cast<uint16_t *>(gui::allocate(app->context, sizeof(uint16_t) * size_t(length + 1)));
        if (units) {
            int32_t count = uitxzUtf8ToWide(text, length, units, length, nullptr);
            status = win_dc_text_extent_w(dc, units, size_t(count), &width, &height);
            gui::release(app->context, units);
        }
    } else {
        status = win_dc_text_extent_a(dc, text, size_t(length), &width, &height);
    }
    if (reorder)
        win_dc_set_text_align(dc, alignment);
    if (status == 0) {
        size->cx = width;
        size->cy = height;
    }
}
