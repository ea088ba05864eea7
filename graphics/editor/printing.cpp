// Printing what a pane shows: the drawing's layers that the pane lists, cut into page-sized
// tiles on the document's printer.
#include "layout_internal.h"

extern "C" vg_status vgptcc(vg_context *ctx, vgi_document *doc, void *, ui_view *view, int all_pages) {
    if (!ctx || !doc || !doc->drawing)
        return 0;
    const vgi_layout_view *lv = vgi::layout_of(view);
    auto *root = reinterpret_cast<vg_group *>(doc->drawing);
    vg_status acc = 0;
    vgpt_node *list = nullptr, **tail = &list;
    for (int32_t i = 0; i < root->count; ++i) {
        vg_object *member = root->members[i];
        bool listed = false;
        for (const vgi_shown_layer *s = lv ? lv->layers : nullptr; s && !listed; s = s->next)
            listed = s->layer == member;
        if (!listed)
            continue;
        void *node = nullptr;
        if (const vg_status s = vg_alloc(ctx, &node, sizeof(vgpt_node))) {
            vgehfk(&acc, s);
            break;
        }
        *tail = static_cast<vgpt_node *>(node);
        **tail = vgpt_node{nullptr, member};
        tail = &(*tail)->next;
    }
    auto release = [&] {
        while (vgpt_node *n = list) {
            list = n->next;
            vg_free(ctx, n);
        }
    };
    if (!list)
        return acc;
    void *printer = doc->printer_callback ? doc->printer_callback(doc->printer_data) : nullptr;
    if (printer && !vg_is_fatal(acc)) {
        const uint32_t wd = doc->drawing_width_divisor ? doc->drawing_width_divisor : 1;
        const uint32_t hd = doc->drawing_height_divisor ? doc->drawing_height_divisor : 1;
        const vg_status s = vgptc(ctx, printer, doc->orientation, int32_t(doc->drawing_width / wd),
                                  int32_t(doc->drawing_height / hd), list, all_pages);
        if (s)
            vgehfk(&acc, s);
    }
    release();
    return acc;
}
