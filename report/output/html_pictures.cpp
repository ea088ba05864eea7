// Pictures of the HTML writer: each distinct picture of the document is written once, as a
// GIF file beside it, through the image-file library: the part of the image that the page
// shows, scaled to the size it is shown at.
#include "html_writer.h"

#include "kolvane.h"
#include "mm_codec.h"
#include "mm_image.h"
#include "ui_image.h"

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
        ui_surface *pixmap =
            p.icon.empty() ? nullptr : out_draw_icon(tk, p.icon, int16_t(p.width), int16_t(p.height), p.look);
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
