// Pictures of the HTML writer: each distinct picture of the document is written once, as a
// GIF file beside it, through the image-file library: the part of the image that the page
// shows, scaled to the size it is shown at; an icon drawn in its look; a drawing drawn by the
// graphics system.
#include "html_writer.h"

#include "graphics_classes.h"

#include "kolvane.h"
#include "mm_codec.h"
#include "mm_image.h"
#include "ui_image.h"

#include <algorithm>
#include <cstdio>

uint32_t html_find_or_add_picture(html_writer *w, const html_picture &picture, bool match_by_source, int32_t *index)
{
    for (size_t i = 0; i < w->pictures.size(); ++i) {
        const html_picture &p = w->pictures[i];
        bool named = !p.name.empty() && !picture.name.empty();
        if ((named && p.name == picture.name) || (!named && match_by_source && p.source == picture.source)) {
            *index = int32_t(i);
            return 0;
        }
    }
    try {
        if (w->pictures.size() == w->pictures.capacity())
            w->pictures.reserve(w->pictures.capacity() + 20);
        w->pictures.push_back(picture);
    } catch (const std::bad_alloc &) {
        return HTML_ERR_NOMEM;
    }
    *index = int32_t(w->pictures.size() - 1);
    return 0;
}

namespace {

// A picture's pixels an inch, as the document's grid places it.
constexpr int32_t kPictureDensity = 100;

// The pixels an inch of a pixmap: the screen's, whose density pixmaps take and their fonts are
// realised at.
int32_t pixmap_density(ut_context *tk)
{
    ui_surface_info info{};
    info.mask = UISFI_RESOLUTION;
    return uisfg(tk, nullptr, &info) == 0 && info.x_resolution > 0 && info.x_resolution < 2000 ? info.x_resolution
                                                                                             : kPictureDensity;
}

// A drawing on a white pixmap, drawn by the graphics system at the pixmap's own density with a
// copy of the context's fonts made for the pixmap, so that its texts are measured in the pixels
// they are drawn in; the copy into the file scales the pixmap to the picture's size. *width and
// *height are the pixmap's. The page's writer slots are emptied meanwhile, so the drawing's
// objects reach the graphics system's own drawing rather than these draw methods; the object is
// drawn at the pixmap's origin and moved back after.
ui_surface *draw_drawing(ut_context *tk, fmt_page_context *page, const html_picture &p, int32_t *width,
                         int32_t *height)
{
    const int32_t dpi = pixmap_density(tk);
    *width = std::max(1, int32_t(int64_t(p.width) * dpi / kPictureDensity));
    *height = std::max(1, int32_t(int64_t(p.height) * dpi / kPictureDensity));
    ui_pixmap_request request{0x1, int16_t(*width), int16_t(*height), nullptr, nullptr};
    ui_surface *pixmap = uipmc(tk, &request);
    if (!pixmap)
        return nullptr;
    if (uisfdb(tk, pixmap) != 0) {
        uipmd(tk, pixmap);
        return nullptr;
    }
    const int32_t ink = uigrgf(tk), mode = uigrgt(tk);
    uigrsf(tk, uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF));
    uigrst(tk, 1);
    const ui_rect all{0, 0, int16_t(*width), int16_t(*height)};
    uiofrt(tk, &all);
    uigrst(tk, mode);
    uigrsf(tk, ink);

    vg_context *ctx = &page->graphics;
    const fmt_writer_slots *writers = page->writers;
    void *surface = ctx->current_surface;
    const int16_t dpi_x = ctx->dpi_x, dpi_y = ctx->dpi_y;
    vg_font_table *fonts = ctx->fonts;
    page->writers = nullptr;
    vg_set_current_surface(ctx, pixmap);
    ctx->dpi_x = ctx->dpi_y = int16_t(dpi);
    vg_font_table *copy = nullptr;
    vg_status status = vgfncp(ctx, fonts, &copy);
    if (!vg_is_fatal(status) && copy) {
        ctx->fonts = copy;
        for (uint16_t i = 0; i < copy->count; ++i)
            if (copy->entries[i].font)
                if (ui_font *f = uifnre(tk, static_cast<ui_font *>(copy->entries[i].font), pixmap))
                    copy->entries[i].font = f;
        const vg_rect b = p.drawing->geometric;
        const vg_point to_origin{-b.x, -b.y}, back{b.x, b.y};
        vg_move(ctx, p.drawing, &to_origin);
        vg_boxes(ctx, p.drawing, 3);
        const vg_view_transform t{dpi, ctx->util.units_per_inch_y, dpi, ctx->util.units_per_inch_x, 0, 0, 0};
        const vg_rect area{0, 0, b.width, b.height};
        status = vg_draw(ctx, p.drawing, &area, &t);
        vg_move(ctx, p.drawing, &back);
        vg_boxes(ctx, p.drawing, 3);
        vgfnde(ctx);
    }
    ctx->fonts = fonts;
    vg_set_current_surface(ctx, surface);
    ctx->dpi_x = dpi_x;
    ctx->dpi_y = dpi_y;
    page->writers = writers;
    uisfde(tk);
    if (vg_is_fatal(status) || !copy) {
        uipmd(tk, pixmap);
        return nullptr;
    }
    return pixmap;
}

} // namespace

uint32_t html_write_pictures(html_writer *w)
{
    if (w->first_unwritten_picture >= w->pictures.size())
        return 0;
    auto *tk = static_cast<ut_context *>(w->toolkit);
    if (!tk || mmoist(tk, nullptr) != 0)
        return 0x102E4881u;
    uint32_t status = 0;
    for (size_t i = w->first_unwritten_picture; i < w->pictures.size() && !status; ++i) {
        const html_picture &p = w->pictures[i];
        char number[16];
        std::snprintf(number, sizeof number, "%d.gif", int(i));
        std::string file = w->base_path + number;
        mmoi_write_request request{};
        request.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
        request.storage.kind = MMRP_FILE;
        request.storage.u.path.text = const_cast<char *>(file.c_str());
        request.storage.u.path.length = -1;
        std::snprintf(request.code, sizeof request.code, "GIFF");
        // GIF holds palette pixels: the copy converts other kinds to a palette on the way.
        request.mask |= MMOI_WQ_KIND;
        request.kind = MM_KIND_PALETTE8;
        ui_image_sink *sink = mmoikc(tk, &request);
        if (!sink) {
            status = 0x102E4881u;
            break;
        }
        ui_image_rect from{int16_t(p.x), int16_t(p.y), int16_t(p.width), int16_t(p.height)};
        ui_image_rect to{0, 0, int16_t(p.shown_width), int16_t(p.shown_height)};
        int32_t drawn_width = 0, drawn_height = 0;
        ui_surface *pixmap = p.drawing && w->page ? draw_drawing(tk, w->page, p, &drawn_width, &drawn_height)
                             : p.icon.empty()     ? nullptr
                                                  : out_draw_icon(tk, p.icon, int16_t(p.width), int16_t(p.height), p.look);
        if (p.drawing && pixmap)
            from = {0, 0, int16_t(drawn_width), int16_t(drawn_height)};
        auto *source = static_cast<ui_image_source *>(pixmap ? uiimpsc(tk, pixmap) : p.source);
        int copied = source ? uiimcp(tk, sink, source, nullptr, &from, &to) : 1;
        if (pixmap) {
            if (source)
                uiimsd(tk, source);
            uipmd(tk, pixmap);
        }
        uiimkd(tk, sink);
        if (copied != 0) {
            status = 0x102E4881u;
            break;
        }
        ca_buffered_file *written = scabopen(w->memory, file.c_str(), "r");
        uint32_t size = 0;
        if (written) {
            scabfsize(w->memory, written, &size);
            scabclose(w->memory, written);
        }
        w->output_total += size;
        status = html_announce_file(w, file);
    }
    mmoisd(tk);
    if (!status)
        w->first_unwritten_picture = w->pictures.size();
    return status;
}
