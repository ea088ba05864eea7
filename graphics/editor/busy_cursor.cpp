// The busy cursor that wraps the editor's long operations, and the menu handler of a window
// that shows a drawing without the editing menus (printing, page set-up, export, quitting).
//
//   vgiwsbb, vgiwsbe  show "busy", then put back exactly the cursor shown before
//   vgiwre            the viewer window's menu handler
#include <cstring>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "vgi_dialogs.h"
#include "vgi_image_commands.h"
#include "vgi_menus.h"

vg_status vgi_print_command(vg_context *ctx, vgi_document *doc, ui_window *window, uint32_t command);

extern "C" {

void vgiwsbb(ut_context *tk, vg_string *saved) {
    ui_ws_attrs now{};
    now.mask = 0x2;
    *saved = vg_string{nullptr, 0, 0};
    if (uiwsg(tk, &now) == 0) {
        // The window system's own copy goes back to it; the caller keeps one of its own.
        if (now.cursor.text) {
            const size_t n = now.cursor.length < 0 ? std::strlen(now.cursor.text) : size_t(now.cursor.length);
            auto *copy = static_cast<char *>(uiapcal(tk, n + 1));
            if (copy) {
                std::memcpy(copy, now.cursor.text, n);
                copy[n] = '\0';
                *saved = vg_string{copy, int32_t(n), uint32_t(now.cursor.charset)};
            }
        }
        uiwsf(tk, &now);
    }
    ui_ws_attrs busy{};
    busy.mask = 0x2;
    busy.cursor = ui_string{const_cast<char *>("busy"), -1, 0};
    uiwss(tk, &busy);
    uiwsfl(tk);
}

int vgiwsbe(ut_context *tk, vg_string *saved) {
    ui_ws_attrs back{};
    back.mask = 0x2;
    back.cursor = ui_string{saved->text ? saved->text : const_cast<char *>("default"), saved->text ? saved->length : -1,
                            int32_t(saved->charset)};
    const int result = uiwss(tk, &back);
    if (saved->text)
        uiapcfr(tk, saved->text);
    *saved = vg_string{nullptr, 0, 0};
    return result;
}

void vgiwre(ut_context *tk, ui_event *event, void *data) {
    auto *ctx = static_cast<vg_context *>(data);
    if (uint32_t(event->word[0]) != 8205) {
        if (ctx->menu_hook)
            ctx->menu_hook(tk, event, ctx->menu_hook_data);
        return;
    }
    auto *window = reinterpret_cast<ui_window *>(event->word[1]);
    vgi_document *doc = window ? vgidgew(tk, window) : nullptr;
    const uint32_t command = uint32_t(event->word[2]) & 0xFFFF;
    vg_status status = 0;
    switch (command) {
    case 28710: {
        int32_t answer = 0;
        status = vgiash(vgu_graphics_context(ctx), 2, 5, 3, "ok", "vgiaquit", &answer);
        if (answer == 1) {
            uiwsda(tk);
            uiwsqu(tk);
        }
        break;
    }
    case 29188:
        if (doc)
            status = vgimex(vgu_graphics_context(ctx), doc, window, int32_t(command));
        break;
    case 32780:
    case 32781:
    case 32782:
        status = vgi_print_command(ctx, doc, window, command);
        break;
    default:
        if (ctx->menu_hook)
            ctx->menu_hook(tk, event, ctx->menu_hook_data);
        break;
    }
    if (status)
        vgeerh(ctx, status);
}

} // extern "C"
