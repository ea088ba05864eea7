// The editor's alerts: a toolkit alert whose message and button labels are string resources
// of the library's resource file, titled like the root window, shown with the default cursor
// and the caller's cursor put back afterwards on every path.
//
//   vgiaer               the full form (resource file, labels, leading text, version)
//   vgiash               the short form the editor's own code uses
//   vgi_serve_alert_calls   the object model's alert calls served through them
#include <cstring>

#include "kolvane.h"
#include "hfk_objects.h"
#include "rem.h"
#include "vgi_dialogs.h"

namespace {

// A string resource as a toolkit string in memory of the resource manager, or the lookup's
// status.
vg_status label_of(graphics_context *ctx, const char *file, const char *name, vg_version_function version,
                   ui_string *out) {
    vg_string s{};
    const vg_status status = vgusgr(ctx, file, name, version, &s);
    if (status == 0)
        *out = ui_string{s.text, s.length, static_cast<int32_t>(s.charset & 0xFFFF)};
    return status;
}

// The message text copied through the context's allocator; "<Message not found>" stands for
// a text the files do not hold, the lookup's status merged into status.
char *message_of(graphics_context *ctx, const char *file, const char *name, vg_version_function version,
                 vg_status *status) {
    vg_string s{};
    const vg_status found = vgusgr(ctx, file, name, version, &s);
    const char *text = VGI_MESSAGE_NOT_FOUND;
    size_t length = std::strlen(text);
    if (found == 0) {
        text = s.text ? s.text : "";
        length = s.length < 0 || !s.text ? std::strlen(text) : static_cast<size_t>(s.length);
    } else {
        vgehfk(status, found);
    }
    void *copy = nullptr;
    if (ctx->allocate(ctx->user_data, &copy, length + 1) == 0 && copy) {
        std::memcpy(copy, text, length);
        static_cast<char *>(copy)[length] = '\0';
    } else {
        copy = nullptr;
    }
    if (found == 0 && s.text)
        remcfr(ctx->toolkit, s.text);
    return static_cast<char *>(copy);
}

} // namespace

extern "C" vg_status vgiaer(graphics_context *ctx, const char *file, int32_t, int32_t kind, int32_t buttons,
                            int32_t default_button, const char *first_label, const char *second_label,
                            const char *leading, const char *message, vg_version_function version, int32_t *answer) {
    ut_context *tk = ctx->toolkit;
    vg_status status = 0;
    ui_alert_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x8;
    attrs.icon = kind;
    attrs.buttons = buttons;
    attrs.default_button = default_button;

    ui_window *root = nullptr;
    ui_window_attrs root_attrs{};
    if (uiwsgr(tk, &root) == 0 && root) {
        root_attrs.mask = UIWA_TITLE;
        if (uiwng(tk, root, &root_attrs) == 0) {
            attrs.title = root_attrs.title;
            attrs.mask |= 0x100;
        } else {
            root_attrs.mask = 0;
        }
    }

    char *text = message ? message_of(ctx, file, message, version, &status) : nullptr;
    if (leading) {
        const size_t a = std::strlen(leading), b = text ? std::strlen(text) : 0;
        void *joined = nullptr;
        const vg_status allocated = ctx->allocate(ctx->user_data, &joined, a + b + 1);
        if (allocated != 0 || !joined) {
            if (text)
                ctx->release(ctx->user_data, text);
            if (root_attrs.mask)
                uiwnf(tk, &root_attrs);
            return allocated ? allocated : static_cast<vg_status>(VG_TOOLKIT_FAILED);
        }
        std::memcpy(joined, leading, a);
        if (text)
            std::memcpy(static_cast<char *>(joined) + a, text, b);
        static_cast<char *>(joined)[a + b] = '\0';
        if (text)
            ctx->release(ctx->user_data, text);
        text = static_cast<char *>(joined);
    }
    if (text) {
        attrs.message = ui_string{text, -1, 0};
        attrs.mask |= 0x80;
    }
    if (first_label) {
        if (const vg_status s = label_of(ctx, file, first_label, version, &attrs.yes_label))
            vgehfk(&status, s);
        else
            attrs.mask |= 0x10;
    }
    if (second_label) {
        // The second button of the set is the toolkit's "no" button, the third its "cancel".
        ui_string *slot = (buttons & 2) ? &attrs.no_label : &attrs.cancel_label;
        if (const vg_status s = label_of(ctx, file, second_label, version, slot))
            vgehfk(&status, s);
        else
            attrs.mask |= (buttons & 2) ? 0x20 : 0x40;
    }

    ui_ws_attrs saved{};
    saved.mask = 0x2;
    const bool have_cursor = uiwsg(tk, &saved) == 0;
    {
        char name[] = "default";
        ui_ws_attrs cursor{};
        cursor.mask = 0x2;
        cursor.cursor = ui_string{name, -1, 0};
        uiwss(tk, &cursor);
        uiwsfl(tk);
    }

    if (ui_alert *alert = uialc(tk, &attrs)) {
        if (uialru(tk, alert, answer ? answer : &kind) != 0) {
            vg_status failed = status;
            vgetk(tk, &failed);
            status = failed;
        }
        uiald(tk, alert);
    } else {
        vg_status failed = status;
        vgetk(tk, &failed);
        status = failed;
    }

    if (have_cursor) {
        uiwss(tk, &saved);
        uiwsfl(tk);
        uiwsf(tk, &saved);
    }
    if (text)
        ctx->release(ctx->user_data, text);
    if (attrs.mask & 0x10)
        remcfr(tk, attrs.yes_label.text);
    if (attrs.mask & 0x20)
        remcfr(tk, attrs.no_label.text);
    if (attrs.mask & 0x40)
        remcfr(tk, attrs.cancel_label.text);
    if (root_attrs.mask)
        uiwnf(tk, &root_attrs);
    return status;
}

extern "C" vg_status vgiash(graphics_context *ctx, int32_t kind, int32_t buttons, int32_t default_button,
                            const char *label, const char *message, int32_t *answer) {
    return vgiaer(ctx, "vgi", 0, kind, buttons, default_button, label, nullptr, nullptr, message, vgvq, answer);
}

namespace {

// The object layer's messages are extent errors.
vg_status alert(vg_context *ctx, const char *message_name) {
    return vgiash(vgu_graphics_context(ctx), 3, 1, 1, "ok", message_name, nullptr);
}

// "vgiaexty" asks whether to go on past the limits: its third button (answer 4) is the default.
vg_status alert_with_answer(vg_context *ctx, int32_t kind, void *, const char *button, const char *message_name,
                            int32_t *answer) {
    const bool question = message_name && std::strcmp(message_name, "vgiaexty") == 0;
    return vgiash(vgu_graphics_context(ctx), kind, question ? 5 : 1, question ? 4 : 1, button, message_name, answer);
}

vg_status alert_text(vg_context *ctx, const char *text) {
    return vgiaer(vgu_graphics_context(ctx), "vgi", 0, 3, 1, 1, "ok", nullptr, text, nullptr, vgvq, nullptr);
}

} // namespace

extern "C" void vgi_serve_alert_calls(vg_context *ctx) {
    ctx->editor.alert = alert;
    ctx->editor.alert_with_answer = alert_with_answer;
    ctx->editor.alert_text = alert_text;
}
