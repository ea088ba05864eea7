// The PNG format the editor's image export offers: registered with the image library under
// "PNGF" (extension "png", write only), so that the media library's export dialog lists it and
// both the single image and the picture of several objects can be written as PNG. The sink
// takes its rows as 8-bit red, green and blue, whatever the source, and writes them at its end
// through cairo's PNG writer.
//
//   vgi_register_png   registers the format (again after the image library restarts)
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "mm_image.h"
#include "vgi_image_commands.h"

namespace {

constexpr char kCode[] = "PNGF";

struct png_sink {
    std::string path;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rows; // width * 3 bytes a row
    int32_t received = 0;
};

void rgb_format(ui_image_format *format) {
    format->mask |= UI_IMF_KIND | UI_IMF_DEPTHS;
    format->mask &= ~uint32_t(UI_IMF_TABLE);
    format->kind = UI_IM_RGB;
    format->red_bits = format->green_bits = format->blue_bits = 8;
    format->pixel_bits = 0;
    format->colour_table = nullptr;
}

int sink_start(const ui_image_point *, ui_image_format *format, void *client) {
    auto *s = static_cast<png_sink *>(client);
    if (format->width < 1 || format->height < 1)
        return UI_IM_BAD_VALUE;
    s->width = format->width;
    s->height = format->height;
    s->received = 0;
    try {
        s->rows.assign(size_t(s->width) * size_t(s->height) * 3, 0xFF);
    } catch (const std::bad_alloc &) {
        return UI_IM_NO_MEMORY;
    }
    rgb_format(format);
    return 0;
}

int sink_negotiate(const ui_image_format *, void *, ui_image_format *format) {
    rgb_format(format);
    return 0;
}

int sink_row(uint8_t *row, void *client) {
    auto *s = static_cast<png_sink *>(client);
    if (s->received >= s->height)
        return 0;
    std::memcpy(s->rows.data() + size_t(s->received) * size_t(s->width) * 3, row, size_t(s->width) * 3);
    ++s->received;
    return 0;
}

int sink_end(void *client) {
    auto *s = static_cast<png_sink *>(client);
    if (s->width < 1 || s->height < 1)
        return UI_IM_FAILURE;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s->width, s->height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return UI_IM_NO_MEMORY;
    }
    cairo_surface_flush(surface);
    uint8_t *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < s->height; ++y) {
        const uint8_t *in = s->rows.data() + size_t(y) * size_t(s->width) * 3;
        auto *out = reinterpret_cast<uint32_t *>(data + size_t(y) * size_t(stride));
        for (int32_t x = 0; x < s->width; ++x)
            out[x] = uint32_t(in[3 * x]) << 16 | uint32_t(in[3 * x + 1]) << 8 | in[3 * x + 2];
    }
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, s->path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    s->rows.clear();
    return written ? 0 : UI_IM_FAILURE;
}

void sink_destroy(void *client) { delete static_cast<png_sink *>(client); }

// Files only: a PNG goes to the path the export dialog chose.
ui_image_sink *png_write(ut_context *tk, const mmoi_write_request *request) {
    if (!request || request->storage.kind != MMRP_FILE || !request->storage.u.path.text)
        return nullptr;
    auto *s = new (std::nothrow) png_sink;
    if (!s)
        return nullptr;
    const auto &p = request->storage.u.path;
    s->path.assign(p.text, p.length < 0 ? std::strlen(p.text) : size_t(p.length));
    ui_image_sink_desc d{};
    d.mask = UI_IMK_START | UI_IMK_WRITE_ROW | UI_IMK_END | UI_IMK_DESTROY | UI_IMK_CLIENT | UI_IMK_NEGOTIATE;
    d.start = sink_start;
    d.write_row = sink_row;
    d.end = sink_end;
    d.destroy = sink_destroy;
    d.negotiate = sink_negotiate;
    d.client_data = s;
    ui_image_sink *sink = uiimkc(tk, &d);
    if (!sink)
        delete s;
    return sink;
}

} // namespace

extern "C" int vgi_register_png(ut_context *tk) {
    mmoi_format_descriptor d{};
    d.mask = MMOI_FD_VALID | MMOI_FD_CODE | MMOI_FD_WRITE | MMOI_FD_EXTENSION;
    std::memcpy(d.code, kCode, 5);
    std::strcpy(d.name, "PNG  - Portable Network Graphics");
    std::strcpy(d.extension, "png");
    d.write = png_write;
    d.pixel_kinds = 0;
    return mmoifrg(tk, &d);
}
