// Printing what a pane shows: the drawing's layers that the pane lists, cut into page-sized
// tiles on the document's printer; the document's page taken from the printer's.
#include "layout_internal.h"
#include "kolvane_dialogs.h"
#include "kolvane_drawing.h"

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

namespace {

// The printer's page as the document keeps it: its size as fractions of an inch (page pixels
// over the resolution, 300 for a resolution the printer does not give) and its page code
// (1 landscape).
struct printer_page {
    uint32_t size[4];
    uint8_t code;
};

vg_status read_page(ut_context *tk, ui_surface *printer, printer_page *page) {
    ui_surface_info info{};
    info.mask = 0x2 | 0x40;
    ui_printer_attrs job{};
    job.mask = 0x400;
    vg_status status = 0;
    if (uisfg(tk, printer, &info) != 0 || uiprg(tk, printer, &job) != 0) {
        vgetk(tk, &status);
        return status;
    }
    const int32_t x_resolution = info.x_resolution > 0 ? info.x_resolution : 300;
    const int32_t y_resolution = info.y_resolution > 0 ? info.y_resolution : 300;
    *page = printer_page{{uint32_t(info.width), uint32_t(x_resolution), uint32_t(info.height), uint32_t(y_resolution)},
                         uint8_t(job.landscape ? 1 : 0)};
    return 0;
}

} // namespace

// The document's page and page counts from a printer; a null printer changes nothing. The
// panes hear of a changed page (32778).
extern "C" vg_status vgidpg(vg_context *ctx, vgi_document *doc, ui_surface *printer) {
    if (!ctx || !doc || !printer)
        return 0;
    ut_context *tk = ctx->util.toolkit;
    printer_page page{};
    if (const vg_status s = read_page(tk, printer, &page))
        return s;
    doc->printer_page_code = page.code;
    vgi_document_attrs a{};
    a.mask = VGI_DA_PAGE_SIZE;
    for (int i = 0; i < 4; ++i)
        a.page_size[i] = page.size[i];
    return vgids(tk, doc->view, &a);
}

// 1 when the printer's page differs from the one the document last took (its size as a
// fraction compared by value, or its page code).
extern "C" int vgi_printer_page_changed(vg_context *ctx, const vgi_document *doc, ui_surface *printer) {
    printer_page page{};
    if (!ctx || !doc || !printer || read_page(ctx->util.toolkit, printer, &page) != 0)
        return 0;
    auto differs = [](uint32_t a, uint32_t ad, uint32_t b, uint32_t bd) {
        return uint64_t(a) * (bd ? bd : 1) != uint64_t(b) * (ad ? ad : 1);
    };
    return page.code != doc->printer_page_code ||
           differs(page.size[0], page.size[1], doc->page_width, doc->page_width_divisor) ||
           differs(page.size[2], page.size[3], doc->page_height, doc->page_height_divisor);
}
