// What the editor's resource dialogs share inside the library: their controls found by name,
// the name of the control an event concerns, radio groups set up and moved, fields shown and
// read, and the document and pane a dialog works on.
#pragma once

#include <cstring>
#include <string>

#include "hfk_objects.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "rem_ui.h"
#include "vgi_dialogs.h"
#include "vgi_document.h"
#include "vgi_editor.h"

namespace vgi_dialog_support {

enum { kRadioSelected = 4200, kCheckChanged = 4199, kTextChanged = 4201, kListSelected = 4203, kItemActivated = 4204,
       kPopChanged = 4205 };

inline ui_view *control(ut_context *tk, ui_window *window, const char *name) {
    ui_view *root = window ? uiwngc(tk, window) : nullptr;
    return root && name ? remuvf(tk, root, name) : nullptr;
}

inline std::string name_of(ut_context *tk, ui_view *view) {
    char buffer[40] = "";
    if (view)
        remuvgn(tk, view, buffer);
    return buffer;
}

// The text a field holds (no field, or none: empty).
inline std::string field_text(ut_context *tk, ui_window *window, const char *name) {
    ui_view *v = control(tk, window, name);
    ui_field_attrs a{};
    a.mask = 0x20;
    if (!v || uifig(tk, v, &a) != 0)
        return "";
    std::string t = a.value.text ? std::string(a.value.text, a.value.length < 0 ? std::strlen(a.value.text)
                                                                                 : size_t(a.value.length))
                                 : "";
    uifif(tk, &a);
    return t;
}

// The control an event names in its second word.
inline ui_view *event_view(ui_event *event) { return reinterpret_cast<ui_view *>(event->word[1]); }

// The group's first selected button (none: null), further selected ones cleared.
inline ui_view *radio_init(graphics_context *ctx, ui_window *window, const char *const *names, int n,
                           vg_status *status) {
    ui_view *current = nullptr;
    if (const vg_status s = vgirin(ctx, uiwngc(ctx->toolkit, window), names, n, &current))
        vgehfk(status, s);
    return current;
}

// Moves the group's selection to the named button.
inline void radio_select(ut_context *tk, ui_window *window, ui_view **current, const char *name) {
    vgirst(tk, current, control(tk, window, name));
}

inline char second_letter(ut_context *tk, ui_view *button) {
    const std::string n = name_of(tk, button);
    return n.size() > 1 ? n[1] : '\0';
}

inline void clear_field(ut_context *tk, ui_window *window, const char *name) { vgibsf(tk, window, name, nullptr); }

inline void focus(ut_context *tk, ui_window *window, const char *name) {
    if (ui_view *v = control(tk, window, name)) {
        uifst(tk, v);
        uiezFocusView(tk, v);
    }
}

// The editor document of the dialog's view and its current pane's record.
inline vgi_document *document_of(ut_context *tk, const vgi_dialog *d) {
    auto *view = static_cast<ui_view *>(d->view_object);
    ui_window *w = view ? uivwgw(tk, view) : nullptr;
    return w ? vgidgew(tk, w) : nullptr;
}
inline vgi_layout_view *pane_of(vgi_document *doc) {
    return doc && doc->current_pane ? static_cast<vgi_layout_view *>(uivrgi(doc->current_pane)) : nullptr;
}

// A notice of one "ok" button.
inline vg_status notice(graphics_context *ctx, const char *message) {
    return vgiash(ctx, 1, 1, 1, "ok", message, nullptr);
}

// The end of an accepting or applying button: a button whose name starts with "h" applies and
// keeps the dialog.
inline void hide_unless_apply(ut_context *tk, ui_window *window, ui_event *event) {
    if (event->word[0] == UIEV_BUTTON_PRESSED && name_of(tk, event_view(event)).rfind('h', 0) == 0)
        return;
    uiwnhi(tk, window);
}

inline void report(graphics_context *ctx, vg_status status) {
    if (status)
        vgeerh(vgu_object_context(ctx), status);
}

} // namespace vgi_dialog_support
