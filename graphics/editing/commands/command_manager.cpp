// The command manager: what must follow the undoable commands of one editor document. Four
// observed nodes (command, selection, attribute and pane) carry the editor's menu observers;
// the command observer array names, per command row, the node the dispatcher notifies after
// the row ran.
//
//   vgdmin  makes the nodes, the observer record and the array, and registers the observers
//   vgdmde  the nodes' dispose entry: a node still named by the array stays
//   vgdmsh  the context's tear-down: the array goes, and with it the nodes' references
#include <cstring>

#include "commands_internal.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "vgi_dialogs.h"
#include "vgi_menus.h"

namespace {

enum : uint8_t { kCommandNode = 10, kSelectionNode = 11, kAttributeNode = 12, kPaneNode = 14 };

constexpr uint8_t kSelectionRows[] = {1, 3, 4, 5, 7, 8, 10, 11, 12, 14, 15, 19, 21, 23, 26};
constexpr uint8_t kCommandRows[] = {2, 6, 9, 16, 17, 18, 20, 22, 24, 25, 27, 28, 29, 30, 31};
constexpr uint8_t kAttributeRows[] = {13};

vgi_command_node *node_of(void *object) { return static_cast<vgi_command_node *>(object); }

// The notification service calls this when a node's last observer goes.
void dispose(ut_context *tk, void *node, void *) { vgdmde(tk, node); }

} // namespace

extern "C" int32_t vgdmde(ut_context *tk, void *node) {
    if (!node)
        return 0;
    if (const uint16_t references = node_of(node)->references)
        return references;
    zomdsp(tk, node);
    return 0;
}

namespace {

// What vgdmin made before a failure goes again, so that a host whose start fails leaks nothing.
struct made {
    vg_context *ctx;
    vgi_document *document;
    void ***array;
    void *nodes[4] = {};
    vgi_menu_observer *observer = nullptr;
    bool kept = false;
    ~made() {
        if (kept)
            return;
        ut_context *tk = ctx->util.toolkit;
        for (void *n : nodes)
            if (n)
                zomdsp(tk, n);
        if (observer) {
            vg_free(ctx, observer->snapshot);
            vg_free(ctx, observer);
        }
        vg_free(ctx, *array);
        *array = nullptr;
        document->pane_observers = nullptr;
        document->attribute_observer = nullptr;
    }
};

} // namespace

extern "C" vg_status vgdmin(vgi_document *document, zom_observer *observer_object, void ***array) {
    if (!document)
        return VGI_NO_DOCUMENT;
    vg_context *ctx = document->ctx;
    ut_context *tk = ctx->util.toolkit;
    *array = nullptr;
    made m{ctx, document, array};
    zom_class_definition definition{};
    definition.mask = 0x10;
    definition.object_size = 8;
    zom_class *registry = zomclr(tk, &definition);
    void *block = nullptr;
    if (const vg_status s = vg_alloc(ctx, &block, sizeof(void *) * (ctx->command_count ? ctx->command_count : 1)))
        return s;
    *array = static_cast<void **>(block);
    for (void *&n : m.nodes)
        n = registry ? zomnew(tk, registry, nullptr, dispose, nullptr) : nullptr;
    for (void *n : m.nodes)
        if (!n)
            return VGI_NODE_NOT_MADE;
    const uint8_t codes[4] = {kCommandNode, kSelectionNode, kAttributeNode, kPaneNode};
    for (int i = 0; i < 4; ++i) {
        node_of(m.nodes[i])->code = codes[i];
        node_of(m.nodes[i])->references = 0;
    }
    document->pane_observers = m.nodes[3];
    for (uint32_t row = 0; row < ctx->command_count; ++row)
        (*array)[row] = nullptr;

    void *record = nullptr, *snapshot = nullptr;
    if (const vg_status s = vg_alloc(ctx, &record, sizeof(vgi_menu_observer)))
        return s;
    m.observer = static_cast<vgi_menu_observer *>(record);
    *m.observer = vgi_menu_observer{ctx, document, 0, nullptr};
    if (const vg_status s = vg_alloc(ctx, &snapshot, sizeof(vgi_attribute_snapshot)))
        return s;
    std::memset(snapshot, 0, sizeof(vgi_attribute_snapshot));
    m.observer->snapshot = static_cast<vgi_attribute_snapshot *>(snapshot);
    document->attribute_observer = m.observer;

    const zom_callback callbacks[4] = {vgincm, vginsl, vginst, vgined};
    for (int i = 0; i < 4; ++i)
        if (zomobs(tk, m.nodes[i], 0, observer_object, callbacks[i], m.observer) != 0)
            return VGI_OBSERVER_NOT_REGISTERED;

    struct rows {
        const uint8_t *first;
        size_t count;
        void *node;
    } const table[] = {{kSelectionRows, sizeof kSelectionRows, m.nodes[1]},
                       {kCommandRows, sizeof kCommandRows, m.nodes[0]},
                       {kAttributeRows, sizeof kAttributeRows, m.nodes[2]}};
    for (const rows &r : table)
        for (size_t i = 0; i < r.count; ++i)
            if (r.first[i] < ctx->command_count) {
                (*array)[r.first[i]] = r.node;
                ++node_of(r.node)->references;
            }
    m.kept = true;
    return 0;
}

extern "C" vg_context *vgdmsh(vg_context *ctx) {
    if (ctx->command_observers) {
        // The nodes stay alive while the array names them: clearing the counts lets the
        // notification service dispose of each once its observers are gone.
        for (uint32_t row = 1; row < ctx->command_count; ++row)
            if (void *node = ctx->command_observers[row])
                node_of(node)->references = 0;
        vg_free(ctx, ctx->command_observers);
        ctx->command_observers = nullptr;
    }
    vgi_menu_labels_free(ctx);
    return ctx;
}
