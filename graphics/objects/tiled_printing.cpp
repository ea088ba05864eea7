// Printing a drawing over several pages: the drawing is cut into tiles of the printer's page
// size, each printed tile a page, its objects drawn band by band as the printer gives bands.
//
//   vgptc   the listed objects on the selected pages
//   vgptcb  all members of a group on every page, in the printer's page order
//
// Every context field the job changes (surface, device resolutions, font table) and the
// printer's colour attribute are put back on every return.
#include "kolvane.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

// A failed toolkit call joins the status as the toolkit reports it; true when it is fatal.
bool toolkit_failed(vg_context *ctx, vg_status &acc) {
    vg_status s = 0;
    vgetk(ctx->util.toolkit, &s);
    return merge(acc, s);
}

void each_box(vg_context *ctx, const vgpt_node *list, vg_status &acc, bool stop_when_fatal) {
    for (const vgpt_node *n = list; n; n = n->next)
        if (merge(acc, vg_boxes(ctx, n->object, 7)) && stop_when_fatal)
            return;
}

// What a print job changes in the context and the printer, to be put back.
struct saved_state {
    vg_context *ctx;
    ui_surface *printer;
    void *surface;
    int16_t dpi_x, dpi_y;
    vg_font_table *fonts;
    ui_palette *palette = nullptr;
    bool palette_set = false, fonts_copied = false;

    saved_state(vg_context *c, ui_surface *p)
        : ctx(c), printer(p), surface(c->current_surface), dpi_x(c->dpi_x), dpi_y(c->dpi_y), fonts(c->fonts) {}
    ~saved_state() {
        vg_set_current_surface(ctx, surface);
        ctx->dpi_x = dpi_x;
        ctx->dpi_y = dpi_y;
        if (palette_set) {
            ui_printer_attrs a{};
            a.mask = 0x1;
            a.palette = palette;
            uiprs(ctx->util.toolkit, printer, &a);
        }
        if (fonts_copied) {
            vgfnde(ctx);
            ctx->fonts = fonts;
        }
    }
};

vg_status free_list(vg_context *ctx, vgpt_node *list) {
    while (list) {
        vgpt_node *next = list->next;
        vg_free(ctx, list);
        list = next;
    }
    return 0;
}

} // namespace

vg_status vgptc(vg_context *ctx, void *surface, uint8_t order, int32_t width, int32_t height, const vgpt_node *list,
                int all_pages) {
    ut_context *tk = ctx->util.toolkit;
    auto *printer = static_cast<ui_surface *>(surface);
    vg_status acc = 0;
    saved_state saved(ctx, printer);
    vg_set_current_surface(ctx, printer);

    ui_surface_info info{};
    info.mask = 0x42;
    if (uisfg(tk, printer, &info) != 0 && toolkit_failed(ctx, acc))
        return acc;
    ui_printer_attrs range{};
    range.mask = 0x580;
    if (uiprg(tk, printer, &range) != 0 && toolkit_failed(ctx, acc))
        return acc;
    uiprf(tk, &range);
    if (info.x_resolution <= 0 || info.y_resolution <= 0 || info.width <= 0 || info.height <= 0)
        return acc;

    const int32_t page_width = int32_t(int64_t(ctx->util.units_per_inch_x) * info.width / info.x_resolution);
    const int32_t page_height = int32_t(int64_t(ctx->util.units_per_inch_y) * info.height / info.y_resolution);
    if (page_width <= 0 || page_height <= 0)
        return acc;
    const int32_t columns = (width + page_width - 1) / page_width, rows = (height + page_height - 1) / page_height;
    const int32_t pages = columns * rows;
    int32_t first = 0, end = pages;
    if (!all_pages) {
        first = range.first_page > 0 ? range.first_page - 1 : 0;
        end = range.last_page < pages ? range.last_page : pages;
        if (first > pages || end < first)
            return acc;
    }

    ctx->dpi_x = int16_t(info.x_resolution);
    ctx->dpi_y = int16_t(info.y_resolution);
    ui_printer_attrs colours{};
    colours.mask = 0x1;
    if (uiprg(tk, printer, &colours) != 0) {
        if (toolkit_failed(ctx, acc))
            return acc;
    } else {
        saved.palette = colours.palette;
        saved.palette_set = true;
        colours.palette = ctx->palette ? static_cast<ui_palette *>(ctx->palette->colour_map) : nullptr;
        if (uiprs(tk, printer, &colours) != 0 && toolkit_failed(ctx, acc))
            return acc;
    }
    vg_font_table *copy = nullptr;
    const vg_status copied = vgfncp(ctx, saved.fonts, &copy);
    ctx->fonts = copy;
    saved.fonts_copied = true;
    if (merge(acc, copied) || !copy)
        return acc ? acc : copied;
    if (uisfdb(tk, printer) != 0 && toolkit_failed(ctx, acc))
        return acc;
    for (uint16_t i = 0; i < copy->count; ++i)
        if (copy->entries[i].font)
            if (ui_font *f = uifnre(tk, static_cast<ui_font *>(copy->entries[i].font), printer))
                copy->entries[i].font = f;

    each_box(ctx, list, acc, false);

    const int32_t device_width = info.width, device_height = info.height;
    for (int32_t p = first; p < end && !vg_is_fatal(acc); ++p) {
        vg_view_transform t{info.y_resolution, ctx->util.units_per_inch_y, info.x_resolution,
                            ctx->util.units_per_inch_x, 0, 0, 0};
        if (order) {
            t.x_origin = -(p % columns) * device_width;
            t.y_origin = -(p / columns) * device_height;
        } else {
            t.x_origin = -(p / rows) * device_width;
            t.y_origin = -(p % rows) * device_height;
        }
        if (uiprnp(tk) != 0) {
            merge(acc, VG_NEW_PAGE_REFUSED);
            continue;
        }
        ui_band band{};
        while (!vg_is_fatal(acc) && uiprgb(tk, &band)) {
            const vg_view_rect v{band.x, band.y, band.width, band.height};
            vg_rect area{};
            if (merge(acc, vgucrf(&t, &area, &v)))
                break;
            for (const vgpt_node *n = list; n; n = n->next)
                if (merge(acc, vg_draw(ctx, n->object, &area, &t)))
                    break;
        }
    }

    const bool failed = (acc & 0x80000000u) != 0;
    if (uisfde(tk) != 0)
        toolkit_failed(ctx, acc);
    if (!failed && uiprqj(tk, printer) != 0)
        toolkit_failed(ctx, acc);
    return acc;
}

vg_status vgptcb(vg_context *ctx, vg_object *group, void *surface, int32_t width, int32_t height) {
    vgog_record r{};
    r.mask = 0x3;
    vg_status acc = 0;
    if (merge(acc, vg_get(ctx, group, &r, VG_CLASS_GROUP)))
        return acc;
    vgpt_node *list = nullptr, **tail = &list;
    for (int32_t i = 0; r.members && i < r.count; ++i) {
        void *node = nullptr;
        if (merge(acc, vg_alloc(ctx, &node, sizeof(vgpt_node))) || !node)
            break;
        *tail = static_cast<vgpt_node *>(node);
        **tail = {nullptr, r.members[i]};
        tail = &(*tail)->next;
    }
    if (ctx->util.classes[VG_CLASS_GROUP].cf)
        merge(acc, ctx->util.classes[VG_CLASS_GROUP].cf(ctx, &r));
    if (!vg_is_fatal(acc)) {
        // The page order is the printer attribute of mask bit 0x400, which this toolkit keeps
        // as the orientation: a landscape job prints across, then down.
        ui_printer_attrs a{};
        a.mask = 0x400;
        uint8_t order = 0;
        if (uiprg(ctx->util.toolkit, static_cast<ui_surface *>(surface), &a) != 0)
            toolkit_failed(ctx, acc);
        else
            order = uint8_t(a.landscape != 0);
        if (!vg_is_fatal(acc))
            merge(acc, vgptc(ctx, surface, order, width, height, list, 1));
    }
    free_list(ctx, list);
    return acc;
}
