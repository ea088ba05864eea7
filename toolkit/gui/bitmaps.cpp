// Toolkit bitmaps: off-screen surfaces (kind 4) on which the output primitives draw black on
// white, made of a size or around a caller's one-bit platform bitmap, and copied to and from
// the clipboard.
#include <cstring>

#include "gui_internal.h"

extern "C" {

// Mask bit 0x1 asks for a size and bit 0x2 for wrapping the caller's platform bitmap. The two
// exclude each other, so 0x3 returns null. With neither bit, or with null attrs, the bitmap is 100
// by 100.
ui_surface *uibmc(ut_context *context, const ui_bitmap_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app)
        return nullptr;
    uint32_t mask = attrs ? attrs->mask : 0;
    win_dc *supplied = nullptr;
    if (mask & 0x2) {
        if ((mask & 0x1) || !attrs->native || !attrs->native->handle)
            return nullptr;
        supplied = static_cast<win_dc *>(attrs->native->handle);
    }
    auto *bitmap = static_cast<ui_surface *>(gui::allocate(context, sizeof(ui_surface)));
    if (!bitmap)
        return nullptr;
    bitmap->kind = 4;
    bitmap->width = bitmap->height = 100;
    if (supplied) {
        bitmap->width = int16_t(win_dc_width(supplied));
        bitmap->height = int16_t(win_dc_height(supplied));
        bitmap->dc = supplied;
        // Flag 0x1 marks the dc as the caller's, and uibmd then leaves it undestroyed.
        bitmap->flags = 0x1;
    } else {
        if (mask & 0x1) {
            bitmap->width = attrs->width;
            bitmap->height = attrs->height;
        }
        bitmap->dc = win_dc_create(bitmap->width, bitmap->height);
    }
    if (!bitmap->dc) {
        gui::release(context, bitmap);
        return nullptr;
    }
    return bitmap;
}

int uibmd(ut_context *context, ui_surface *bitmap)
{
    if (!bitmap)
        return 0;
    // The surface may still be the one uigrgsu reports, so uisfde runs while the pointer and its
    // dc still exist.
    if (uigrgsu(context) == bitmap)
        uisfde(context);
    if (!(bitmap->flags & 0x1))
        win_dc_destroy(bitmap->dc);
    gui::release(context, bitmap);
    return 0;
}

int uibmg(ut_context *, ui_surface *bitmap, ui_bitmap_attrs *attrs)
{
    if (!bitmap || !attrs)
        return 0;
    if (attrs->mask & 0x1) {
        attrs->width = bitmap->width;
        attrs->height = bitmap->height;
    }
    // The handle is written only when the caller set bit 1 in the native record's flags. It is the
    // bitmap's own dc, not a copy, so for a bitmap made here it ends with uibmd.
    if ((attrs->mask & 0x2) && attrs->native && (attrs->native->flags & 1))
        attrs->native->handle = bitmap->dc;
    return 0;
}

int uibmcw(ut_context *context, ui_surface *bitmap)
{
    // Open means state 1 exactly, so a transfer under way also gives 9.
    if (!gui::clipboard_is_open(context))
        return 9;
    if (!bitmap || !bitmap->dc)
        return 1;
    // the clipboard takes a copy: the bitmap stays the caller's
    return win_clipboard_set_bitmap(bitmap->dc) ? 0 : 1;
}

ui_surface *uibmcr(ut_context *context)
{
    if (!gui::clipboard_is_open(context))
        return nullptr;
    win_dc *copy = win_clipboard_get_bitmap();
    if (!copy)
        return nullptr;
    auto *bitmap = static_cast<ui_surface *>(gui::allocate(context, sizeof(ui_surface)));
    // Nothing else refers to the copy yet, so it is destroyed here. On success flag 0x1 is not
    // set, which leaves uibmd to destroy it.
    if (!bitmap) {
        win_dc_destroy(copy);
        return nullptr;
    }
    bitmap->kind = 4;
    bitmap->dc = copy;
    bitmap->width = int16_t(win_dc_width(copy));
    bitmap->height = int16_t(win_dc_height(copy));
    return bitmap;
}

void uibmf(void) {}
void uibmu(void) {}
int32_t uibmddf(void) { return 2; }
int32_t uiimddf(void) { return 8; }

}  // extern "C"
