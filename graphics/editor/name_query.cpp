// The object name query "vgibqa": every object of the active layer whose name is the typed
// one is selected ("s…") or, when selected, deselected ("d…"), each by its own undoable
// command through the dispatcher; no match shows "vgianobj" and keeps the dialog.
#include <cstring>
#include <string>

#include "hfk_objects.h"
#include "kolvane.h"
#include "rem_ui.h"
#include "vgi_dialogs.h"
#include "vgi_editor.h"
#include "dialog_support.h"

namespace {

using vgi_dialog_support::field_text;

enum { kToggleSelection = 10, kSelect = 11 };

struct query {
    vg_context *ctx;
    const std::string *name;
    vg_object *layer;
    ui_view *document_view;
    int32_t command;
    bool found;
};

bool same_name(vg_object *o, const std::string &name) {
    const vg_string *n = o->name;
    if (!n || !n->text)
        return false;
    const size_t length = n->length < 0 ? std::strlen(n->text) : size_t(n->length);
    return name.size() == length && std::memcmp(name.data(), n->text, length) == 0;
}

vg_status named_filter(graphics_context *, void *object, void *data, int *accept) {
    auto *q = static_cast<query *>(data);
    auto *o = static_cast<vg_object *>(object);
    *accept = o != q->layer && same_name(o, *q->name);
    return 0;
}

vg_status named_selected_filter(graphics_context *ctx, void *object, void *data, int *accept) {
    named_filter(ctx, object, data, accept);
    *accept = *accept && (static_cast<vg_object *>(object)->flags & VG_FLAG_SELECTED);
    return 0;
}

// The select command replaces the selection with its object, so only the first match is
// selected by it; each further match joins the selection by a toggle of its own, which keeps
// every match selected and still gives each object its own undoable command.
vg_status run_command(graphics_context *, void *object, void *data, void *, int *) {
    auto *q = static_cast<query *>(data);
    auto *o = static_cast<vg_object *>(object);
    int32_t command = q->command;
    if (command == kSelect && q->found)
        command = (o->flags & VG_FLAG_SELECTED) ? 0 : kToggleSelection;
    q->found = true;
    if (!command)
        return 0;
    vg_point_argument argument{o, -1};
    return vgichd(q->ctx, q->layer, command, VGI_DO, &argument, q->document_view);
}

} // namespace

extern "C" int vgibqa(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<vgi_dialog *>(record);
    graphics_context *ctx = d->ctx;
    vg_status status = 0;
    if (event->word[0] == UIEV_WIN_SHOWN) {
        vgibslf(tk, d->window, "name");
    } else if (event->word[0] == UIEV_BUTTON_PRESSED) {
        char button[40] = "";
        remuvgn(tk, reinterpret_cast<ui_view *>(event->word[1]), button);
        if (button[0] == 's' || button[0] == 'd') {
            auto *view = static_cast<ui_view *>(d->view_object);
            ui_window *w = view ? uivwgw(tk, view) : nullptr;
            vgi_document *doc = w ? vgidgew(tk, w) : nullptr;
            const auto *lv =
                doc && doc->current_pane ? static_cast<const vgi_layout_view *>(uivrgi(doc->current_pane)) : nullptr;
            const std::string name = field_text(tk, d->window, "name");
            query q{vgu_object_context(ctx), &name, lv ? lv->active_layer : nullptr, doc ? doc->view : nullptr,
                    button[0] == 's' ? kSelect : kToggleSelection, false};
            if (q.layer)
                status = vgutef(ctx, q.layer, button[0] == 's' ? named_filter : named_selected_filter, run_command, &q,
                                &q, nullptr, 1);
            if (!q.found) {
                vgehfk(&status, vgiash(ctx, 1, 1, 1, "ok", "vgianobj", nullptr));
                vgibslf(tk, d->window, "name");
            } else {
                uiwnhi(tk, d->window);
            }
        } else if (button[0] == 'h') {
            vgibok(tk, event);
        }
    } else {
        vgibesc(tk, event);
    }
    if (status)
        vgeerh(vgu_object_context(ctx), status);
    return 0;
}
