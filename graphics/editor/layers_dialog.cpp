// The layers dialog "vgibly", the editor's only modeless dialog. A drawing's layers are the
// groups directly under its root group, the last the top-most; the list "llh" shows them
// top-most first, each as "+name" when the current pane shows it and "-name" when not. The
// buttons create, delete, rename, reorder, show, hide and activate layers; layer changes are
// not undoable. The document keeps the loaded window while it is open.
//
//   vgibly    the dialog's callback (loaded with vgibld into the document's slot, shown or
//             raised by vgibbu)
//   vgiblyi   rebuilds the list from the drawing
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_support.h"

using namespace vgi_dialog_support;

namespace {

constexpr uint32_t kUnnamedLayer = 0x5FFF0137u;
enum { kHandles = 32776, kReshapeHandles = 32777, kLayersRemoved = 32780 };

struct layers_dialog {
    vgi_dialog common;
    zom_observer *observer; // on the document's observers while the dialog is shown
};
static_assert(sizeof(layers_dialog) <= VGI_SETTINGS_RECORD_SIZE, "the record the menu opens the dialog with");

// What the document's observers hear of the layers: one added, removed, renamed.
enum { kObserved = 1, kPaneChanged = 6, kLayerAdded = 7, kLayerRemoved = 8, kLayerRenamed = 9, kImported = 10 };

vg_group *root_of(vgi_document *doc) { return doc ? reinterpret_cast<vg_group *>(doc->drawing) : nullptr; }

std::string layer_name(const vg_object *layer) {
    const vg_string *n = layer ? layer->name : nullptr;
    if (!n || !n->text)
        return "";
    return std::string(n->text, n->length < 0 ? std::strlen(n->text) : size_t(n->length));
}

vg_object *layer_named(vg_group *root, const std::string &name) {
    for (int32_t i = 0; root && i < root->count; ++i)
        if (layer_name(root->members[i]) == name)
            return root->members[i];
    return nullptr;
}

void set_field(ut_context *tk, ui_window *w, const char *name, const std::string &text) {
    vg_string t{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    vgibsf(tk, w, name, &t);
}

// The list position selected in "llh", or -1.
int32_t selected_position(ut_context *tk, ui_window *w) {
    ui_view *list = control(tk, w, "llh");
    ui_tlist_attrs a{};
    a.mask = 0x4;
    if (!list || uitlg(tk, list, &a) != 0)
        return -1;
    const int32_t p = a.selectioncnt > 0 && a.selections ? a.selections[0] : -1;
    uitlf(tk, &a);
    return p;
}

// The layer at a list position: the list shows the last child first.
vg_object *layer_at(vg_group *root, int32_t position) {
    if (!root || position < 0 || position >= root->count)
        return nullptr;
    return root->members[root->count - 1 - position];
}

void select_position(ut_context *tk, ui_window *w, int32_t position) {
    if (ui_view *list = control(tk, w, "llh"))
        uitlse(tk, list, position);
}

// Every pane of the document, so that none keeps showing a layer that is gone.
std::vector<ui_view *> panes_of(vgi_document *doc) {
    std::vector<ui_view *> panes;
    for (ui_view *p : doc->panes)
        if (p)
            panes.push_back(p);
    if (doc->current_pane && std::find(panes.begin(), panes.end(), doc->current_pane) == panes.end())
        panes.push_back(doc->current_pane);
    return panes;
}

void send(ut_context *tk, vgi_document *doc, uintptr_t code, uintptr_t argument = 0, uintptr_t more = 0) {
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(doc->view);
    e.word[2] = argument;
    e.word[3] = more;
    uiedvw(tk, doc->view, &e);
}

void handles(ut_context *tk, vgi_document *doc) {
    send(tk, doc, uint8_t(doc->current_mode) == VGI_MODE_RESHAPE ? kReshapeHandles : kHandles,
         reinterpret_cast<uintptr_t>(pane_of(doc) ? pane_of(doc)->active_layer : nullptr));
}

void notify(ut_context *tk, vgi_document *doc, uint32_t kind) {
    if (!doc || !doc->pane_observers)
        return;
    zom_event note{};
    note.kind = kind;
    zomntf(tk, doc->pane_observers, 0, &note);
}

// The layers' area drawn again and the drawing marked as changed.
void layers_changed(ut_context *tk, vgi_document *doc, vg_rect area) {
    vg_update_record update{};
    update.x = area.x, update.y = area.y, update.width = area.width, update.height = area.height;
    send(tk, doc, VGI_EVENT_COMMAND_UPDATE, reinterpret_cast<uintptr_t>(&update),
         reinterpret_cast<uintptr_t>(pane_of(doc) ? pane_of(doc)->active_layer : nullptr));
    doc->ctx->changed = 1;
}

vg_rect unite(vg_rect a, const vg_rect &b) {
    if (b.width <= 0 || b.height <= 0)
        return a;
    if (a.width <= 0 || a.height <= 0)
        return b;
    const int64_t l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const int64_t r = std::max(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bm = std::max(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    return vg_rect{int32_t(l), int32_t(t), int32_t(std::min<int64_t>(r - l, INT32_MAX)),
                   int32_t(std::min<int64_t>(bm - t, INT32_MAX))};
}

// Renames the selected layer to the name in "lr"; with messages an empty or a taken name is
// refused aloud.
vg_status rename_layer(ut_context *tk, graphics_context *ctx, ui_window *w, vgi_document *doc, bool messages) {
    const std::string name = field_text(tk, w, "lr");
    if (name.empty()) {
        if (messages) {
            notice(ctx, "vgianlyn");
            focus(tk, w, "lr");
        }
        return 0;
    }
    vg_group *root = root_of(doc);
    const int32_t position = selected_position(tk, w);
    vg_object *layer = layer_at(root, position);
    if (!layer)
        return 0;
    if (vg_object *owner = layer_named(root, name)) {
        if (owner != layer && messages) {
            notice(ctx, "vgiadply");
            focus(tk, w, "lr");
        }
        return 0;
    }
    vgob_record r{};
    r.mask = 0x1;
    r.name = vg_string{const_cast<char *>(name.c_str()), int32_t(name.size()), 0};
    vg_context *g = vgu_object_context(ctx);
    if (const vg_status s = vgobst(g, layer, &r, VG_CLASS_BASE))
        return s;
    notify(tk, doc, kLayerRenamed);
    const vgi_layout_view *lv = pane_of(doc);
    if (lv && lv->active_layer == layer)
        set_field(tk, w, "la", name);
    const vg_status status = vgiblyi(ctx, w);
    select_position(tk, w, position);
    return status;
}

// Shows or hides the layer at a position; the active layer is never hidden.
vg_status toggle_visibility(ut_context *tk, graphics_context *ctx, ui_window *w, vgi_document *doc,
                            int32_t position, vg_rect *area) {
    vg_object *layer = layer_at(root_of(doc), position);
    vgi_layout_view *lv = pane_of(doc);
    if (!layer || !lv)
        return 0;
    vg_status status = 0;
    if (vgillr(tk, doc->current_pane, layer)) {
        if (lv->active_layer == layer)
            return notice(ctx, "vgiahaly");
        vgehfk(&status, vgilld(tk, doc->current_pane, layer));
    } else {
        vgehfk(&status, vgilli(tk, doc->current_pane, layer));
    }
    *area = unite(*area, layer->drawn);
    vgehfk(&status, vgiblyi(ctx, w));
    select_position(tk, w, position);
    return status;
}

vg_status activate(ut_context *tk, graphics_context *ctx, ui_window *w, vgi_document *doc, int32_t position,
                   vg_rect *area) {
    vg_object *layer = layer_at(root_of(doc), position);
    vgi_layout_view *lv = pane_of(doc);
    if (!layer || !lv)
        return 0;
    vg_context *g = vgu_object_context(ctx);
    vg_status status = 0;
    set_field(tk, w, "la", layer_name(layer));
    // The editing command under way belongs to the old active layer: it is committed first.
    if (g->pending_command && lv->active_layer) {
        const uint8_t row = g->pending_command->row;
        if (row < g->command_count && g->commands[row].commit)
            vgehfk(&status, g->commands[row].commit(g, lv->active_layer));
        vgcfoh(g);
    }
    if (lv->active_layer && lv->active_layer != layer) {
        auto *old = reinterpret_cast<vg_group *>(lv->active_layer);
        for (int32_t i = 0; i < old->count; ++i)
            old->members[i]->flags &= uint8_t(~VG_FLAG_SELECTED);
        *area = unite(*area, lv->active_layer->drawn);
    }
    vgehfk(&status, vgilla(tk, doc->current_pane, layer));
    if (!vgillr(tk, doc->current_pane, layer))
        vgehfk(&status, toggle_visibility(tk, ctx, w, doc, position, area));
    return status;
}

vg_status new_layer(ut_context *tk, graphics_context *ctx, ui_window *w, vgi_document *doc, vg_rect *area) {
    vg_group *root = root_of(doc);
    if (!root)
        return 0;
    vg_string stem{};
    vg_status status = vgusgr(ctx, "vgi", "layer", vgvq, &stem);
    const std::string prefix =
        status == 0 && stem.text ? std::string(stem.text, stem.length < 0 ? std::strlen(stem.text) : size_t(stem.length))
                                 : "layer";
    if (stem.text)
        remcfr(tk, stem.text);
    status = 0;
    // The first free name from the number of layers on: with layer1 and layer2, layer3.
    int32_t number = root->count;
    std::string name;
    for (;; ++number) {
        char item[80];
        std::snprintf(item, sizeof item, "-%s%d", prefix.c_str(), number);
        name = item + 1;
        if (!layer_named(root, name))
            break;
    }
    vg_context *g = vgu_object_context(ctx);
    vgog_record r{};
    r.base.mask = 0x80 | 0x1;
    r.base.cls = VG_CLASS_GROUP;
    r.base.name = vg_string{const_cast<char *>(name.c_str()), int32_t(name.size()), 0};
    vg_object *layer = nullptr;
    if (const vg_status s = vgobcr(g, &layer, &r))
        return s;
    if (const vg_status s = vgogsa(g, &root->base, &layer, 1, 0)) {
        vg_destroy(g, layer);
        return s;
    }
    notify(tk, doc, kLayerAdded);
    vgehfk(&status, vgiblyi(ctx, w));
    select_position(tk, w, 0);
    set_field(tk, w, "lr", name);
    vgehfk(&status, activate(tk, ctx, w, doc, 0, area));
    return status;
}

vg_status delete_layer(ut_context *tk, graphics_context *ctx, ui_window *w, vgi_document *doc, int32_t position,
                       vg_rect *area) {
    vg_group *root = root_of(doc);
    vg_object *layer = layer_at(root, position);
    vgi_layout_view *lv = pane_of(doc);
    if (!layer || !lv)
        return 0;
    if (root->count == 1)
        return notice(ctx, "vgiadsly");
    if (layer == lv->active_layer)
        return notice(ctx, "vgiadaly");
    int32_t answer = 0;
    vg_status status = vgiash(ctx, 2, 3, 2, "ok", "vgiadlly", &answer);
    if (answer == 2)
        return 0;
    layer->flags |= VG_FLAG_HIDDEN;
    for (ui_view *pane : panes_of(doc))
        vgehfk(&status, vgilld(tk, pane, layer));
    *area = unite(*area, layer->drawn);
    clear_field(tk, w, "lr");
    vg_context *g = vgu_object_context(ctx);
    vgehfk(&status, vgogcd(g, &root->base, &layer, 1, 0));
    vgehfk(&status, vg_destroy(g, layer));
    send(tk, doc, kLayersRemoved);
    notify(tk, doc, kLayerRemoved);
    vgehfk(&status, vgiblyi(ctx, w));
    return status;
}

// Moves the layer at a list position: to the top, the bottom, one up or one down.
vg_status move_layer(ut_context *tk, graphics_context *ctx, ui_window *w, vgi_document *doc, int32_t position,
                     char how, vg_rect *area) {
    vg_group *root = root_of(doc);
    vg_object *layer = layer_at(root, position);
    if (!layer)
        return 0;
    const int32_t count = root->count, child = count - 1 - position;
    int32_t target = child;
    switch (how) {
    case 't': target = count - 1; break;
    case 'b': target = 0; break;
    case 'u': target = child < count - 1 ? child + 1 : child; break;
    case 'w': target = child > 0 ? child - 1 : child; break;
    }
    vg_status status = 0;
    if (target != child) {
        vg_context *g = vgu_object_context(ctx);
        vgehfk(&status, vgogcd(g, &root->base, &layer, 1, 0));
        // vgogsa's positions count from 1; 0 appends.
        vgehfk(&status, vgogsa(g, &root->base, &layer, 1, target == count - 1 ? 0 : target + 1));
        *area = unite(*area, layer->drawn);
    }
    vgehfk(&status, vgiblyi(ctx, w));
    select_position(tk, w, count - 1 - target);
    return status;
}

vg_status button(ut_context *tk, graphics_context *ctx, layers_dialog *d, vgi_document *doc, const std::string &n) {
    ui_window *w = d->common.window;
    vg_status status = 0;
    if (n == "help") {
        ui_event help{};
        help.word[0] = UIEV_BUTTON_PRESSED;
        help.word[1] = reinterpret_cast<uintptr_t>(control(tk, w, "help"));
        vgibhlp(tk, &help);
        return 0;
    }
    if (n.empty())
        return 0;
    const vgi_layout_view *lv = pane_of(doc);
    if (n[0] == 'r')
        return rename_layer(tk, ctx, w, doc, true);
    if (n[0] == 'o' || n[0] == 'c') {
        if (!lv || !lv->active_layer)
            return notice(ctx, "vgianaly");
        if (n[0] == 'o')
            status = rename_layer(tk, ctx, w, doc, false);
        uiwnhi(tk, w);
        return status;
    }
    if (n.size() < 2 || n[0] != 'l')
        return 0;
    const char op = n[1];
    if (std::strchr("btuwdnch", op) == nullptr)
        return 0;
    const int32_t position = selected_position(tk, w);
    if (op != 'n' && position < 0)
        return 0;
    vg_rect area{0, 0, 0, 0};
    handles(tk, doc);
    switch (op) {
    case 'b': case 't': case 'u': case 'w':
        status = move_layer(tk, ctx, w, doc, position, op, &area);
        break;
    case 'd': status = delete_layer(tk, ctx, w, doc, position, &area); break;
    case 'n': status = new_layer(tk, ctx, w, doc, &area); break;
    case 'c': status = activate(tk, ctx, w, doc, position, &area); break;
    case 'h': status = toggle_visibility(tk, ctx, w, doc, position, &area); break;
    }
    handles(tk, doc);
    layers_changed(tk, doc, area);
    return status;
}

bool escape_or_close(ut_context *tk, ui_event *event) {
    return event->word[0] == UIEV_WIN_CLOSED ||
           (event->word[0] == UIEV_WIN_KEY && uikycts(tk, static_cast<uint32_t>(event->word[2])) == 4);
}

// The document's news: the observation begun, another pane made current, objects imported as
// layers. What the dialog did itself it has shown already.
void observed(ut_context *, zom_event *event, void *data) {
    auto *d = static_cast<layers_dialog *>(data);
    if (event->kind == kObserved || event->kind == kPaneChanged || event->kind == kImported)
        report(d->common.ctx, vgiblyi(d->common.ctx, d->common.window));
}

void stop_observing(ut_context *tk, layers_dialog *d) {
    if (d && d->observer) {
        zomods(tk, d->observer);
        d->observer = nullptr;
    }
}

} // namespace

extern "C" void vgi_layers_dialog_release(ut_context *tk, vg_context *ctx, void *record) {
    if (!record)
        return;
    stop_observing(tk, static_cast<layers_dialog *>(record));
    vg_free(ctx, record);
}

namespace {

vg_status rebuild(graphics_context *ctx, ui_window *window, layers_dialog *d) {
    ut_context *tk = ctx->toolkit;
    vgi_document *doc = document_of(tk, &d->common);
    vg_group *root = root_of(doc);
    const vgi_layout_view *lv = pane_of(doc);
    ui_view *list = control(tk, window, "llh");
    if (!root || !list)
        return 0;
    vg_status status = 0;
    // Every item goes (deselecting them would leave them listed).
    if (uitldl(tk, list, 0, std::max<int32_t>(uitlgc(tk, list), 0)) != 0)
        vgetk(tk, &status);
    for (int32_t i = 0; i < root->count; ++i) {
        vg_object *layer = root->members[i];
        if (!layer->name || !layer->name->text)
            return kUnnamedLayer;
        const std::string item = std::string(vgillr(tk, doc->current_pane, layer) ? "+" : "-") + layer_name(layer);
        const ui_string text{const_cast<char *>(item.c_str()), int32_t(item.size()), 0};
        if (uitlin(tk, list, 0, &text) != 0 && vgetk(tk, &status))
            return status;
        if (lv && layer == lv->active_layer) {
            uitlse(tk, list, 0);
            set_field(tk, window, "la", layer_name(layer));
            set_field(tk, window, "lr", layer_name(layer));
            focus(tk, window, "lr");
        }
    }
    // Each insertion at the top moved the active layer's item one place down.
    if (lv && lv->active_layer) {
        for (int32_t i = 0; i < root->count; ++i)
            if (root->members[i] == lv->active_layer)
                uitlse(tk, list, root->count - 1 - i);
    }
    return status;
}

} // namespace

extern "C" vg_status vgiblyi(graphics_context *ctx, ui_window *window) {
    ui_window_attrs bound{};
    bound.mask = UIWA_CALLBACK;
    if (!window || uiwng(ctx->toolkit, window, &bound) != 0 || !bound.user_data)
        return 0;
    return rebuild(ctx, window, static_cast<layers_dialog *>(bound.user_data));
}

extern "C" int vgibly(ut_context *tk, ui_event *event, void *record) {
    auto *d = static_cast<layers_dialog *>(record);
    graphics_context *ctx = d->common.ctx;
    ui_window *w = d->common.window;
    vgi_document *doc = document_of(tk, &d->common);
    vg_status status = 0;
    if (!doc)
        return 0;
    switch (event->word[0]) {
    case UIEV_WIN_SHOWN:
        doc->layers_dialog_open = 1;
        // The registration's own note fills the list; without the document's observers the
        // list is filled here and follows the dialog's own changes only.
        if (!d->observer && doc->pane_observers && (d->observer = zomocr(tk)) &&
            zomobs(tk, doc->pane_observers, 0, d->observer, observed, d) == 0)
            break;
        stop_observing(tk, d);
        status = vgiblyi(ctx, w);
        break;
    case UIEV_WIN_HIDDEN:
        doc->layers_dialog_open = 0;
        stop_observing(tk, d);
        // The window goes with the dialog; the next opening loads it again.
        remuwse(tk, w, 1, nullptr, nullptr);
        remuwdp(tk, w);
        if (doc->layers_dialog == w)
            doc->layers_dialog = nullptr;
        uiwnd(tk, w);
        ctx->release(ctx->user_data, d);
        return 0;
    case kListSelected: {
        if (vg_object *layer = layer_at(root_of(doc), selected_position(tk, w))) {
            set_field(tk, w, "lr", layer_name(layer));
            vgibslf(tk, w, "lr");
        }
        break;
    }
    case kItemActivated:
        status = button(tk, ctx, d, doc, "lh");
        break;
    case UIEV_BUTTON_PRESSED:
        status = button(tk, ctx, d, doc, name_of(tk, event_view(event)));
        break;
    default:
        if (escape_or_close(tk, event))
            status = button(tk, ctx, d, doc, "c");
        break;
    }
    report(ctx, status);
    return 0;
}
