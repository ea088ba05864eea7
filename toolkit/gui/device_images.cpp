// Device image sources and sinks: the pixel source that reads rows a pixel at a time (the
// rendered images use it too), over the pixels of a pixmap surface, of a bitmap surface (as
// bilevel rows) and of the screen; and the surface sink that collects an image as a
// device-independent bitmap (a 40-byte header, then bottom-up rows of blue, green, red padded
// to 4 bytes) for drawing on a surface.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "gui_internal.h"
#include "win_palette.h"

namespace {

// The client of a pixel source: what it reads from, and the region and row being read.
struct pixel_source {
    ut_context *context;
    // Handed unread to read and before_region, which know what it points to.
    const void *pixels;
    gui::pixel_reader read;
    int16_t width, height;
    bool bilevel;
    ui_image_rect rect;
    int32_t row;
    // an indexed source (the screen of a palette display): its colours, owned or the palette's
    ui_colour_table *table;
    // Tells free_source whether to destroy the table or leave it to the palette it came from.
    bool owns_table;
    // Called once for a region, before its first row, to bring the pixels up to date; null when
    // there is nothing to do.
    gui::region_refresher before_region;
};

// The entry of an indexed source's colours nearest a pixel (0x00BBGGRR).
uint8_t nearest_entry(const ui_colour_table *table, uint32_t pixel)
{
    int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
    // A distance of -1 stands for none yet, so the first entry is always taken. An empty table
    // gives 0.
    int best = 0, best_distance = -1;
    for (int32_t i = 0; i < table->count; ++i) {
        const uint8_t *e = table->entries + 4 * i;
        int d = (e[0] - r) * (e[0] - r) + (e[1] - g) * (e[1] - g) + (e[2] - b) * (e[2] - b);
        // The strict comparison keeps the earliest of equally near entries. With black and white
        // as entries, red 255, green 128, blue 0 lies 81409 from black and 81154 from white, so
        // entry 1 wins.
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return uint8_t(best);
}

// Serves as both start and describe, since a pixel source has nothing to prepare. Bilevel is
// tested before the table, so a table given with it is ignored.
int describe(void *client, ui_image_format *format)
{
    auto *c = static_cast<pixel_source *>(client);
    format->mask |= UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_DEPTHS;
    format->width = c->width;
    format->height = c->height;
    if (c->bilevel) {
        format->kind = UI_IM_BILEVEL;
        format->red_bits = format->green_bits = format->blue_bits = 0;
        format->pixel_bits = 8;
    } else if (c->table) {
        format->mask |= UI_IMF_COUNT | UI_IMF_TABLE;
        format->kind = UI_IM_INDEXED;
        format->red_bits = format->green_bits = format->blue_bits = 8;
        format->pixel_bits = 0;
        format->colour_count = c->table->count;
        format->colour_table = c->table;
    } else {
        format->kind = UI_IM_RGB;
        format->red_bits = format->green_bits = format->blue_bits = 8;
        format->pixel_bits = 0;
    }
    return 0;
}

int begin_region(const ui_image_rect *rect, void *client)
{
    auto *c = static_cast<pixel_source *>(client);
    // A failed refresh stops the region here with 12, before any row is read from outdated pixels.
    if (c->before_region && c->before_region(c->pixels, rect) != 0)
        return 12;
    c->rect = *rect;
    c->row = 0;
    return 0;
}

int read_row(uint8_t *row, void *client)
{
    auto *c = static_cast<pixel_source *>(client);
    int32_t y = c->rect.y + c->row;
    if (c->bilevel) {
        // Cleared first because the loop just sets bits. The leftmost pixel is the highest bit:
        // pixel 10 goes to byte 1 as 0x80 >> 2 = 0x20.
        std::memset(row, 0, size_t(c->rect.width + 7) / 8);
        for (int32_t i = 0; i < c->rect.width; ++i)
            if (c->read(c->pixels, c->rect.x + i, y) != 0)
                row[i >> 3] = uint8_t(row[i >> 3] | (0x80 >> (i & 7)));
    } else if (c->table) {
        // Every pixel is matched against the whole table, so the cost of a row grows with the
        // number of colours.
        for (int32_t i = 0; i < c->rect.width; ++i)
            row[i] = nearest_entry(c->table, c->read(c->pixels, c->rect.x + i, y));
    } else {
        for (int32_t i = 0; i < c->rect.width; ++i) {
            uint32_t p = c->read(c->pixels, c->rect.x + i, y);
            row[3 * i] = uint8_t(p);
            row[3 * i + 1] = uint8_t(p >> 8);
            row[3 * i + 2] = uint8_t(p >> 16);
        }
    }
    ++c->row;
    return 0;
}

void free_source(void *client)
{
    auto *c = static_cast<pixel_source *>(client);
    // A borrowed table must outlive the source; an owned one goes with it.
    if (c->owns_table)
        uictd(c->context, c->table);
    gui::release(c->context, c);
}

}  // namespace

namespace gui {

// Fills a required step that has nothing to do; it reports success.
int no_image_step(void *) { return 0; }

ui_image_source *pixel_source_new(ut_context *context, const void *pixels, pixel_reader read, int16_t width,
                                  int16_t height, bool bilevel, ui_colour_table *table, bool owns_table,
                                  region_refresher before_region)
{
    auto *client = static_cast<pixel_source *>(allocate(context, sizeof(pixel_source)));
    if (!client)
        return nullptr;
    *client = pixel_source{};
    client->context = context;
    client->pixels = pixels;
    client->read = read;
    client->width = width;
    client->height = height;
    client->bilevel = bilevel;
    client->table = table;
    client->owns_table = owns_table;
    client->before_region = before_region;
    ui_image_source_desc desc{};
    desc.mask = UI_IMS_START | UI_IMS_BEGIN_REGION | UI_IMS_READ_ROW | UI_IMS_END | UI_IMS_DESCRIBE |
                UI_IMS_DESTROY | UI_IMS_CLIENT;
    desc.start = describe;
    desc.describe = describe;
    desc.begin_region = begin_region;
    desc.read_row = read_row;
    desc.end = no_image_step;
    desc.destroy = free_source;
    desc.client_data = client;
    ui_image_source *source = uiimsc(context, &desc);
    // No source exists to call free_source, so an owned table and the client are freed here.
    if (!source) {
        if (owns_table)
            uictd(context, table);
        release(context, client);
    }
    return source;
}

// Builds a sink from the three given steps, with an end that does nothing. The client must come
// from gui::allocate, because a failure here frees it with gui::release; the caller must not free
// it again.
ui_image_sink *row_sink_new(ut_context *context, void *client, decltype(ui_image_sink_desc::start) start,
                            decltype(ui_image_sink_desc::write_row) write_row,
                            decltype(ui_image_sink_desc::destroy) destroy)
{
    ui_image_sink_desc desc{};
    desc.mask = UI_IMK_START | UI_IMK_WRITE_ROW | UI_IMK_END | UI_IMK_DESTROY | UI_IMK_CLIENT;
    desc.start = start;
    desc.write_row = write_row;
    desc.end = no_image_step;
    desc.destroy = destroy;
    desc.client_data = client;
    ui_image_sink *sink = uiimkc(context, &desc);
    if (!sink)
        release(context, client);
    return sink;
}

}  // namespace gui

namespace {

uint32_t dc_pixel(const void *dc, int32_t x, int32_t y)
{
    // Fits win_dc_get_pixel to the untyped pointer of a pixel reader.
    return win_dc_get_pixel(static_cast<const win_dc *>(dc), x, y);
}

ui_image_source *dc_source_new(ut_context *context, win_dc *dc, int16_t width, int16_t height, bool bilevel)
{
    return gui::pixel_source_new(context, dc, dc_pixel, width, height, bilevel);
}

struct surface_sink {
    ut_context *context;
    ui_surface *surface;
    win_dc *dc;
    ui_palette *palette;
    // Belongs to the caller and must outlive the writing of rows, which go straight into its
    // block.
    ui_surface_sink_result *result;
    int32_t form, kind;
    // Bilevel rows kept top first and padded to 2 bytes, where the other rows are bottom first and
    // padded to 4.
    bool direct;
    int32_t width, height, row;
    size_t stride, bits;    // row bytes; offset of the pixel rows in the block
};

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Settles the row layout for the sink's form, writes it into format so that the rows arrive that
// way, and puts a zeroed bitmap with header and entries into result for sink_write_row to fill.
int sink_start(const ui_image_point *, ui_image_format *format, void *client)
{
    auto *c = static_cast<surface_sink *>(client);
    // A size in the format replaces the one given when the sink was made.
    if (format->mask & UI_IMF_SIZE) {
        c->width = format->width;
        c->height = format->height;
    }
    format->mask |= UI_IMF_KIND | UI_IMF_DEPTHS;
    std::vector<uint8_t> entries;
    ui_colour_table *table = nullptr;
    int depth;
    if (c->form == 1) {
        depth = 1;
        c->stride = (size_t(c->width) + 7) / 8;
        // For 9 pixels, 2 bytes of data: a direct row stays at 2, any other is padded to 4.
        c->stride = c->direct ? (c->stride + 1) & ~size_t(1) : (c->stride + 3) & ~size_t(3);
        // a bitmap surface on a device of other than two colours takes its entries swapped
        ui_application *app = gui::application(c->context);
        bool swapped = c->surface && c->surface->kind == 4 && app->display_dc &&
                       win_dc_device_caps(app->display_dc, WIN_CAPS_NUMCOLORS) != 2;
        // Swapped, a 0 bit means white and a 1 bit black; the row bits themselves are not changed.
        entries = swapped ? std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 0, 0}
                          : std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0};
        // one significant bit a pixel, as the image layer describes bilevel rows
        format->kind = UI_IM_BILEVEL;
        format->red_bits = format->green_bits = format->blue_bits = 0;
        format->pixel_bits = 1;
    } else if (c->form == 3) {
        depth = 8;
        c->stride = (size_t(c->width) + 3) & ~size_t(3);
        if (c->kind == UI_IM_GREY) {
            // Entry i is the grey of level i, so grey rows can be stored unchanged as indexes.
            for (int i = 0; i < 256; ++i)
                entries.insert(entries.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
            format->kind = UI_IM_GREY;
            format->red_bits = format->green_bits = format->blue_bits = 0;
            format->pixel_bits = 8;
        } else {
            int32_t count = 0;
            // The table goes to the caller in result as well as to the format, and nothing in the
            // sink destroys it.
            if (int status = uicpzColorTable(c->context, c->palette, &table, &count); status != 0)
                return status;
            ui_colour_desc colours{UI_CD_COLOURS, 0, nullptr};
            if (int status = uictg(c->context, table, &colours); status != 0)
                return status;
            for (int32_t i = 0; i < colours.count; ++i)
                entries.insert(entries.end(), {uint8_t(colours.colours[3 * i + 2] >> 8),
                                               uint8_t(colours.colours[3 * i + 1] >> 8),
                                               uint8_t(colours.colours[3 * i] >> 8), 0});
            // Gives back the colours that uictg filled in, once their high bytes are in the
            // entries.
            uictf(c->context, &colours);
            format->mask |= UI_IMF_TABLE;
            format->colour_table = table;
            format->kind = UI_IM_INDEXED;
            format->red_bits = format->green_bits = format->blue_bits = 8;
            format->pixel_bits = 0;
        }
    } else {
        depth = 24;
        c->stride = (size_t(c->width) * 3 + 3) & ~size_t(3);
        ui_surface_info info{};
        info.mask = UISFI_COLOUR_BITS;
        if (c->surface)
            if (int status = uisfg(c->context, c->surface, &info); status != 0)
                return status;
        // The surface's own depths are reported when it has colour and gives them, otherwise 8.
        // The stored rows take 3 bytes a pixel either way.
        bool known = c->surface && !info.monochrome && info.red_bits > 0;
        format->kind = UI_IM_RGB;
        format->red_bits = uint16_t(known ? info.red_bits : 8);
        format->green_bits = uint16_t(known ? info.green_bits : 8);
        format->blue_bits = uint16_t(known ? info.blue_bits : 8);
        format->pixel_bits = 0;
    }
    // entries holds bytes, 4 for a colour, so the rows start at 40 for RGB, at 48 for bilevel and,
    // with 256 colours, at 1064.
    c->bits = 40 + entries.size();
    size_t size = c->bits + c->stride * size_t(c->height);
    auto *dib = static_cast<uint8_t *>(uiapcal(c->context, size));
    if (!dib)
        return 12;
    std::memset(dib, 0, size);
    put32(dib, 40);
    put32(dib + 4, uint32_t(c->width));
    put32(dib + 8, uint32_t(c->height));
    dib[12] = 1;   // planes
    dib[14] = uint8_t(depth);
    put32(dib + 20, uint32_t(c->stride * size_t(c->height)));
    put32(dib + 32, uint32_t(entries.size() / 4));
    if (!entries.empty())
        std::memcpy(dib + 40, entries.data(), entries.size());
    // A block from an earlier start is freed after the new one is allocated, so a failure leaves
    // the old result whole. It also means that the caller must begin with dib null.
    uiapcfr(c->context, c->result->dib);
    c->result->form = c->form;
    c->result->dib = dib;
    c->result->size = size;
    c->result->colours = table;
    c->result->entries = int32_t(entries.size() / 4);
    c->row = 0;
    return 0;
}

int sink_write_row(uint8_t *row, void *client)
{
    auto *c = static_cast<surface_sink *>(client);
    if (c->row >= c->height)
        return 1;
    // Direct rows keep their order; others are turned over, so of 5 rows the first goes to
    // position 4.
    int32_t at = c->direct ? c->row : c->height - 1 - c->row;
    uint8_t *out = c->result->dib + c->bits + c->stride * size_t(at);
    if (c->form == 1) {
        // Copies the bytes that hold pixels and leaves the padding at the 0 from sink_start.
        std::memcpy(out, row, (size_t(c->width) + 7) / 8);
    } else if (c->form == 3) {
        std::memcpy(out, row, size_t(c->width));
    } else {
        for (int32_t i = 0; i < c->width; ++i) {
            out[3 * i] = row[3 * i + 2];
            out[3 * i + 1] = row[3 * i + 1];
            out[3 * i + 2] = row[3 * i];
        }
    }
    ++c->row;
    return 0;
}

// The form of a sink (1 bilevel, 3 indexed or grey, 5 RGB) and the kind it collects, or 0 when
// the kind or surface has none.
int32_t sink_form(ut_context *context, ui_surface *surface, int32_t *kind, bool surface_mode, bool direct)
{
    ui_surface_info info{};
    info.mask = UISFI_COLOUR | UISFI_COLOUR_CLASS;
    if (uisfg(context, surface, &info) != 0)
        return 0;
    // Asking for direct bilevel makes the surface count as one without colour in the choices
    // below.
    bool colour = info.colour && !direct, direct_class = info.colour_class == 3;
    ui_application *app = gui::application(context);
    bool palettes =
        app && app->display_dc && (win_dc_device_caps(app->display_dc, WIN_CAPS_RASTERCAPS) & WIN_RC_PALETTE);
    // Outside surface mode the kind asked for decides, and the surface matters just for a kind of
    // 0.
    if (!surface_mode) {
        switch (*kind) {
        case UI_IM_GREY: case UI_IM_INDEXED: return 3;
        case UI_IM_RGB: return 5;
        case UI_IM_BILEVEL: return 1;
        // The kind is chosen and written back. A colour surface gets RGB, form 5, unless the
        // display has palettes and the colour class is not direct; then it is indexed, form 3.
        // Without colour it is bilevel, form 1.
        case 0:
            *kind = !colour ? UI_IM_BILEVEL : (direct_class || !palettes) ? UI_IM_RGB : UI_IM_INDEXED;
            return *kind == UI_IM_BILEVEL ? 1 : *kind == UI_IM_RGB ? 5 : 3;
        default: return 0;
        }
    }
    if (!surface)
        return 0;
    switch (surface->kind) {
    case 1: return !colour ? 1 : direct_class ? 5 : 3;
    // A printer without colour still collects grey, RGB and indexed images as RGB, and takes other
    // kinds as bilevel.
    case 2:
        if (colour)
            return direct_class ? 5 : 3;
        return *kind == UI_IM_GREY || *kind == UI_IM_RGB || *kind == UI_IM_INDEXED ? 5 : 1;
    case 3: return 3;
    case 4: return 1;
    default: return 0;
    }
}

void free_sink(void *client)
{
    auto *c = static_cast<surface_sink *>(client);
    gui::release(c->context, c);
}

int sink_start_rows(void *client)
{
    // uiimzSurfaceSink sets this to 1. Once rows start to come, the image is in the collected
    // bitmap and not yet on the surface, so uiimzDrawSource must still draw it.
    static_cast<surface_sink *>(client)->result->drawn_directly = 0;
    return 0;
}

// Accepts any format offered, because sink_start has already settled what the sink takes.
int sink_negotiate(const ui_image_format *, void *, ui_image_format *) { return 0; }

int sink_restrict(void *, ui_image_format *request)
{
    request->mask &= 0x17;
    return 0;
}

int sink_device(void *client, ui_image_sink_device *device)
{
    // The device context is given just when the mask asks for it; other fields are left alone.
    if (device->mask & 0x1)
        device->device_context = static_cast<surface_sink *>(client)->dc;
    return 0;
}

// The depth class of a device: planes x bits per pixel as 1, 4, 8 or 24.
int depth_class(const win_dc *dc)
{
    int bits = win_dc_device_caps(dc, WIN_CAPS_PLANES) * win_dc_device_caps(dc, WIN_CAPS_BITSPIXEL);
    // Rounded up to the next class: 4 planes of 1 bit give 4, and 16 bits a pixel give 24.
    return bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
}

// Selects the descriptor's palette for reading when it asks for that on a palette device:
// the palette it replaced, or null when none was selected.
win_palette *select_reading_palette(const ui_device_bitmap *bitmap, bool palette_device)
{
    // A null answer also tells the caller that there is nothing to put back.
    if (!palette_device || !(bitmap->flags & 0x10) || !bitmap->palette)
        return nullptr;
    return win_dc_select_palette(bitmap->dc, bitmap->palette, 1);
}

// A colour table of DIB colour entries (blue, green, red, 0).
ui_colour_table *table_of_entries(ut_context *context, const uint8_t *entries, int32_t count)
{
    std::vector<uint16_t> colours;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *e = entries + 4 * i;
        // The entries are blue first and the table red first. Multiplying by 256 moves a level to
        // the high byte: 128 becomes 32768.
        colours.insert(colours.end(), {uint16_t(e[2] * 256), uint16_t(e[1] * 256), uint16_t(e[0] * 256)});
    }
    ui_colour_desc desc{UI_CD_COLOURS, count, colours.data()};
    return uictc(context, &desc);
}

uint32_t read32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t dib_stride(int32_t width, int depth) { return ((size_t(width) * size_t(depth) + 31) / 32) * 4; }

// The client of a device-bitmap source. Device mode fetches the whole bitmap as a DIB of the
// working depth on the first row read; DIB mode reads the descriptor's own DIB.
struct bitmap_source {
    ut_context *context;
    // A copy of the caller's descriptor. Its flags say which of the handles bitmap_destroy has to
    // free.
    ui_device_bitmap d;
    bool dib_capable, palette_device, dib_mode, described;
    int depth;
    int32_t kind;
    int16_t width, height;
    size_t stride;
    uint8_t *fetched;          // device mode: colour entries, then the rows
    // Guards against selecting the palette twice before it is put back.
    bool selected;
    ui_colour_table *table;
    ui_image_rect rect;
    int32_t row;
};

// The working depth, kind, size and colour table, found once.
int settle(bitmap_source *c)
{
    if (c->described)
        return 0;
    c->depth = depth_class(c->d.dc);
    // A low depth is kept just on a palette device that gives device-independent bitmaps; all
    // others are taken as 24 bits.
    if (!(c->dib_capable && c->palette_device))
        c->depth = 24;
    if (c->d.kind != 0) {
        c->kind = c->d.kind;
        // A kind set in the descriptor overrides the device's depth: 1 for bilevel, 24 for RGB, 8
        // for the rest.
        c->depth = c->kind == UI_IM_BILEVEL ? 1 : c->kind == UI_IM_RGB ? 24 : 8;
    } else {
        c->kind = c->depth <= 8 ? UI_IM_INDEXED : UI_IM_RGB;
    }
    // a device that gives no device-independent bitmap is read a pixel at a time, in colour
    if (!c->dib_mode && !c->dib_capable) {
        c->kind = UI_IM_RGB;
        c->depth = 24;
    }
    if (c->dib_mode) {
        if (!c->d.dib_header || !c->d.dib_bits)
            return 1;
        c->width = int16_t(read32(c->d.dib_header + 4));
        c->height = int16_t(read32(c->d.dib_header + 8));
    } else {
        // With no separate bitmap, the device context itself supplies the size.
        const win_dc *raster = c->d.bitmap ? c->d.bitmap : c->d.dc;
        c->width = int16_t(win_dc_width(raster));
        c->height = int16_t(win_dc_height(raster));
    }
    c->stride = dib_stride(c->width, c->depth);
    if (c->kind == UI_IM_INDEXED && c->depth <= 8) {
        // With flag 0x40 the table is the descriptor's and stays its owner's. DIB mode builds one
        // from the entries after the 40-byte header, where a count of 0 means all that the depth
        // allows, 256 at 8 bits. Otherwise the device is asked.
        if (c->d.flags & 0x40)
            c->table = c->d.colours;
        else if (c->dib_mode)
            c->table = table_of_entries(c->context, c->d.dib_header + 40,
                                        read32(c->d.dib_header + 32) ? int32_t(read32(c->d.dib_header + 32))
                                                                     : 1 << c->depth);
        else
            c->table = uiimzBitmapColourTable(c->context, &c->d);
    }
    // Set last, so a settle that failed is tried again at the next call.
    c->described = true;
    return 0;
}

int bitmap_describe(void *client, ui_image_format *format)
{
    auto *c = static_cast<bitmap_source *>(client);
    // Either start, describe or restrict may be called first, so each settles the source before it
    // answers.
    if (int status = settle(c); status != 0)
        return status;
    format->mask |= UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_DEPTHS;
    format->width = c->width;
    format->height = c->height;
    format->kind = c->kind;
    bool colour = c->kind == UI_IM_RGB || c->kind == UI_IM_INDEXED;
    format->red_bits = format->green_bits = format->blue_bits = colour ? 8 : 0;
    format->pixel_bits = colour ? 0 : 8;
    if (c->table) {
        format->mask |= UI_IMF_COUNT | UI_IMF_TABLE;
        format->colour_count = c->table->count;
        format->colour_table = c->table;
    }
    return 0;
}

int bitmap_restrict(void *client, ui_image_format *request)
{
    auto *c = static_cast<bitmap_source *>(client);
    if (int status = settle(c); status != 0)
        return status;
    bool table = c->dib_capable && (c->palette_device || c->dib_mode) && c->kind == UI_IM_INDEXED;
    // Bit 0x10 of the request survives just for an indexed image whose table comes from a palette
    // device or a DIB.
    request->mask &= table ? 0x17 : 0x7;
    return 0;
}

int bitmap_begin_region(const ui_image_rect *rect, void *client)
{
    auto *c = static_cast<bitmap_source *>(client);
    c->rect = *rect;
    // Here row is a row of the image, unlike in pixel_source, where it counts from the top of the
    // region.
    c->row = rect->y;
    return 0;
}

// Device mode: the device callback's selections for reading, made once.
void select_for_reading(bitmap_source *c)
{
    // A second selection would record the reading palette itself as the one to restore, and the
    // original would be lost.
    if (c->selected)
        return;
    c->d.saved_palette = select_reading_palette(&c->d, c->palette_device);
    c->selected = true;
}

void restore_reading(bitmap_source *c)
{
    if (c->d.saved_palette)
        win_dc_select_palette(c->d.dc, c->d.saved_palette, 1);
    // Cleared so that another call does nothing; bitmap_end and bitmap_destroy can both run it.
    c->d.saved_palette = nullptr;
    c->selected = false;
}

int bitmap_read_row(uint8_t *out, void *client)
{
    auto *c = static_cast<bitmap_source *>(client);
    // Used for reading single pixels alone; the fetch below picks its own bitmap.
    const win_dc *raster = c->d.bitmap && (c->d.flags & 0x8) ? c->d.bitmap : c->d.dc;
    // The row counter moves on even when the row is then refused or cannot be fetched.
    int32_t r = c->row++, x = c->rect.x, w = c->rect.width;
    if (r < 0 || r >= c->height || x < 0 || w < 0 || x + w > c->width)
        return 1;
    if (!c->dib_capable && !c->dib_mode) {
        for (int32_t i = 0; i < w; ++i) {
            uint32_t p = win_dc_get_pixel(raster, x + i, r);
            out[3 * i] = uint8_t(p);
            out[3 * i + 1] = uint8_t(p >> 8);
            out[3 * i + 2] = uint8_t(p >> 16);
        }
        return 0;
    }
    const uint8_t *rows = c->d.dib_bits;
    if (!c->dib_mode) {
        if (!c->fetched) {
            // Room for the colour entries ahead of the rows: 4 << 8 = 1024 bytes at 8 bits, 8
            // bytes at 1 bit, none at 24.
            size_t entries = c->depth == 24 ? 0 : size_t(4) << c->depth;
            c->fetched = static_cast<uint8_t *>(gui::allocate(c->context, entries + c->stride * size_t(c->height)));
            if (!c->fetched)
                return 12;
            select_for_reading(c);
            int got = win_dc_get_dib_bits(c->d.dc, c->d.bitmap ? c->d.bitmap : c->d.dc, c->depth, c->fetched,
                                          c->fetched + entries);
            // The palette is selected just around the fetch, since later rows come from memory.
            restore_reading(c);
            if (got != c->height)
                return 1;
        }
        rows = c->fetched + (c->depth == 24 ? 0 : size_t(4) << c->depth);
    }
    // Rows lie bottom first both in a fetched bitmap and in the descriptor's DIB.
    const uint8_t *row = rows + c->stride * size_t(c->height - 1 - r);
    if (c->depth == 1) {
        // A region may start inside a byte, and its bits must be moved to the left edge. For x 10
        // and width 6, shift is 2 and first is 1, so the output byte is row[1] << 2 joined with
        // row[2] >> 6.
        int shift = x % 8;
        size_t first = size_t(x / 8), bytes = (size_t(w) + 7) / 8, row_bytes = (size_t(c->width) + 7) / 8;
        for (size_t k = 0; k < bytes; ++k) {
            // Past the last byte that holds pixels a 0 is used, so the row is not overrun.
            uint8_t next = first + k + 1 < row_bytes ? row[first + k + 1] : 0;
            out[k] = shift ? uint8_t(row[first + k] << shift | next >> (8 - shift)) : row[first + k];
        }
    } else if (c->depth == 24) {
        for (int32_t i = 0; i < w; ++i) {
            const uint8_t *p = row + 3 * size_t(x + i);
            out[3 * i] = p[2];
            out[3 * i + 1] = p[1];
            out[3 * i + 2] = p[0];
        }
    } else {
        uiimzUnpackRow(row, out, x, w, c->depth);
    }
    return 0;
}

int bitmap_end(void *client)
{
    auto *c = static_cast<bitmap_source *>(client);
    if (!c->dib_mode) {
        // The fetched copy is dropped with the palette selection, so the next pass reads the
        // bitmap anew. In DIB mode the bits belong to the descriptor and there is nothing to undo.
        restore_reading(c);
        gui::release(c->context, c->fetched);
        c->fetched = nullptr;
    }
    return 0;
}

void bitmap_destroy(void *client)
{
    auto *c = static_cast<bitmap_source *>(client);
    if (c->table && !(c->d.flags & 0x40))
        uictd(c->context, c->table);
    gui::release(c->context, c->fetched);
    // Must come before the deletions below: the original palette goes back into the context while
    // both the context and the reading palette still exist.
    restore_reading(c);
    if ((c->d.flags & 0x4) && c->d.palette)
        win_palette_delete(c->d.palette);
    // A bitmap that is the same handle as the context is left to the next test, so it is not
    // destroyed twice.
    if ((c->d.flags & 0x2) && c->d.bitmap && c->d.bitmap != c->d.dc)
        win_dc_destroy(c->d.bitmap);
    if (c->d.flags & 0x1)
        win_dc_destroy(c->d.dc);
    gui::release(c->context, c);
}

int bitmap_device(void *client, ui_image_source_device *device)
{
    auto *c = static_cast<bitmap_source *>(client);
    if (c->dib_mode) {
        // The bits mean little without their header, so they are given just when both are asked
        // for.
        if ((device->mask & 0x6) == 0x6) {
            device->bits = c->d.dib_bits;
            device->header = c->d.dib_header;
        }
    } else if (device->mask & 0x1) {
        // The caller will read from the context itself, so the palette stays selected after this
        // returns, until restore_reading is next run.
        select_for_reading(c);
        device->device_context = c->d.dc;
    }
    return 0;
}

}  // namespace

extern "C" {

ui_image_source *uiimpsc(ut_context *context, ui_surface *pixmap)
{
    if (!pixmap || pixmap->kind != 3 || !pixmap->dc)
        return nullptr;
    ui_device_bitmap bitmap{};
    bitmap.dc = pixmap->dc;
    bitmap.bitmap = pixmap->dc;
    bitmap.palette = uicpzPaletteHandle(context, pixmap->palette);
    uicpzReleasePalette(context, pixmap->palette);
    // None of the flags 0x1, 0x2 and 0x4 is set, so destroying the source leaves the pixmap's
    // context and the palette alone.
    bitmap.flags = 0x8 | 0x10;
    return uiimzDeviceBitmapSource(context, &bitmap);
}

// Writes one index a byte for count pixels from x on. The leftmost pixel of a byte is in its high
// bits: at 4 bits, pixel 3 is the low half of byte 1. At any other depth nothing is written.
void uiimzUnpackRow(const uint8_t *row, uint8_t *out, int32_t x, int32_t count, int32_t bits)
{
    for (int32_t i = 0; i < count; ++i) {
        int32_t at = x + i;
        if (bits == 1)
            out[i] = uint8_t((row[at / 8] >> (7 - at % 8)) & 1);
        else if (bits == 4)
            out[i] = uint8_t(at % 2 ? row[at / 2] & 0x0F : row[at / 2] >> 4);
        else if (bits == 8)
            out[i] = row[at];
        else
            return;
    }
}

ui_colour_table *uiimzBitmapColourTable(ut_context *context, ui_device_bitmap *bitmap)
{
    if (!bitmap || !bitmap->dc)
        return nullptr;
    int depth = depth_class(bitmap->dc);
    bool palette_device = win_dc_device_caps(bitmap->dc, WIN_CAPS_RASTERCAPS) & WIN_RC_PALETTE;
    // True-colour devices and those without a palette have no table to give; null is a plain
    // answer here, not a failure.
    if (depth > 8 || !palette_device)
        return nullptr;
    std::vector<uint8_t> entries(size_t(4) << depth);
    win_palette *saved = select_reading_palette(bitmap, palette_device);
    // With null for the rows, just the colour entries are wanted.
    int rows = win_dc_get_dib_bits(bitmap->dc, bitmap->bitmap ? bitmap->bitmap : bitmap->dc, depth,
                                   entries.data(), nullptr);
    if (bitmap->palette && saved)
        win_dc_select_palette(bitmap->dc, saved, 1);
    // Tested after the palette is back, so a failed read does not leave the reading palette
    // selected.
    if (rows == 0)
        return nullptr;
    return table_of_entries(context, entries.data(), 1 << depth);
}

ui_image_source *uiimzDeviceBitmapSource(ut_context *context, const ui_device_bitmap *bitmap)
{
    if (!bitmap || !bitmap->dc)
        return nullptr;
    auto *client = static_cast<bitmap_source *>(gui::allocate(context, sizeof(bitmap_source)));
    if (!client)
        return nullptr;
    *client = bitmap_source{};
    client->context = context;
    client->d = *bitmap;
    uint32_t caps = uint32_t(win_dc_device_caps(bitmap->dc, WIN_CAPS_RASTERCAPS));
    client->dib_capable = caps & WIN_RC_DI_BITMAP;
    client->palette_device = caps & WIN_RC_PALETTE;
    // Flag 0x20 means that the image is the descriptor's own DIB; dc is still required, for its
    // capabilities.
    client->dib_mode = bitmap->flags & 0x20;
    ui_image_source_desc desc{};
    desc.mask = UI_IMS_START | UI_IMS_BEGIN_REGION | UI_IMS_READ_ROW | UI_IMS_END | UI_IMS_DESCRIBE |
                UI_IMS_DESTROY | UI_IMS_CLIENT | UI_IMS_RESTRICT | UI_IMS_DEVICE;
    desc.start = bitmap_describe;
    desc.describe = bitmap_describe;
    desc.begin_region = bitmap_begin_region;
    desc.read_row = bitmap_read_row;
    desc.end = bitmap_end;
    desc.destroy = bitmap_destroy;
    desc.restrict_request = bitmap_restrict;
    desc.device = bitmap_device;
    desc.client_data = client;
    ui_image_source *source = uiimsc(context, &desc);
    // Just the client is freed: when no source is made, the handles in the descriptor stay with
    // the caller, whatever its flags say.
    if (!source)
        gui::release(context, client);
    return source;
}

ui_image_source *uiimbsc(ut_context *context, ui_surface *bitmap)
{
    if (!bitmap || bitmap->kind != 4 || !bitmap->dc)
        return nullptr;
    // Read as bilevel, where any pixel other than 0 gives a 1 bit.
    return dc_source_new(context, bitmap->dc, bitmap->width, bitmap->height, true);
}

namespace {

// The screen surface takes in what the screen shows of the region before it is read: on a
// display what the server shows, windows of other programs included; without one the pictures
// of the program's shown windows there, over what was drawn on the screen itself.
int take_in_screen(const void *pixels, const ui_image_rect *rect)
{
    // The pixel source holds its pixels as const, but here the context is written to before they
    // are read.
    auto *dc = static_cast<win_dc *>(const_cast<void *>(pixels));
    if (!win_on_display()) {
        win_compose_screen(dc, rect->x, rect->y, rect->width, rect->height);
        return 0;
    }
    const int x = std::max(0, int(rect->x)), y = std::max(0, int(rect->y));
    // Cut to the context: with x -5 and width 20, x becomes 0 and the width min(15, context width)
    // - 0, so 15 on a wide screen.
    const int width = std::min(int(rect->x) + int(rect->width), win_dc_width(dc)) - x;
    const int height = std::min(int(rect->y) + int(rect->height), win_dc_height(dc)) - y;
    // A region wholly outside has nothing to take in, which is not a failure.
    if (width <= 0 || height <= 0)
        return 0;
    std::vector<uint32_t> shown(size_t(width) * size_t(height));
    if (win_read_screen(x, y, width, height, shown.data()) != 0)
        return 1;
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < width; ++i) {
            // The screen's words have red in bits 16 to 23 and a context's pixel has it in the low
            // byte, so red and blue change places: 0x112233 becomes 0x332211.
            const uint32_t p = shown[size_t(row) * size_t(width) + size_t(i)];
            win_dc_set_pixel(dc, x + i, y + row, (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16);
        }
    return 0;
}

}  // namespace

// The screen's pixels: colour rows on a true-colour display; on a palette display indexes into
// the palette's colours, or without one the system palette's.
ui_image_source *uiimdsc(ut_context *context, ui_palette *palette)
{
    ui_application *app = gui::application(context);
    if (!app || !app->screen || !app->display_dc)
        return nullptr;
    int16_t width = app->screen->width, height = app->screen->height;
    int cells = win_system_palette_size();
    // A system palette of size 0 means true colour, where the rows need no table and the palette
    // argument is not used.
    if (cells == 0)
        return gui::pixel_source_new(context, app->display_dc, dc_pixel, width, height, false, nullptr, false,
                                     take_in_screen);
    ui_colour_table *table = nullptr;
    if (palette) {
        int32_t count = 0;
        if (uicpzColorTable(context, palette, &table, &count) != 0)
            return nullptr;
        // The table is the palette's, so the source does not own it; the palette must outlive the
        // source.
        return gui::pixel_source_new(context, app->display_dc, dc_pixel, width, height, false, table, false,
                                     take_in_screen);
    }
    std::vector<win_palette_entry> entries(static_cast<size_t>(cells));
    win_system_palette_entries(0, cells, entries.data());
    std::vector<uint16_t> colours;
    for (const win_palette_entry &e : entries)
        colours.insert(colours.end(), {uint16_t(e.red * 256), uint16_t(e.green * 256), uint16_t(e.blue * 256)});
    ui_colour_desc colour{UI_CD_COLOURS, cells, colours.data()};
    table = uictc(context, &colour);
    if (!table)
        return nullptr;
    // This table was made here from the system palette's colours as they are now, so the source
    // owns it and frees it.
    return gui::pixel_source_new(context, app->display_dc, dc_pixel, width, height, false, table, true,
                                 take_in_screen);
}

ui_image_sink *uiimzSurfaceSink(ut_context *context, ui_surface *surface, win_dc *dc, ui_palette *palette,
                                int32_t width, int32_t height, ui_surface_sink_result *result, int32_t *kind,
                                int32_t surface_mode, int32_t bilevel_direct)
{
    if (!result || !kind || width <= 0 || height <= 0)
        return nullptr;
    int32_t form = sink_form(context, surface, kind, surface_mode != 0, bilevel_direct != 0);
    // Form 3 takes its colour entries from the palette in sink_start, so it needs one, except for
    // grey, whose entries are computed.
    if (form == 0 || (form == 3 && *kind != UI_IM_GREY && !palette))
        return nullptr;
    auto *client = static_cast<surface_sink *>(gui::allocate(context, sizeof(surface_sink)));
    if (!client)
        return nullptr;
    *client = surface_sink{};
    client->context = context;
    client->surface = surface;
    client->dc = dc;
    client->palette = palette;
    client->result = result;
    client->form = form;
    // In surface mode the surface decides, so the kind follows from the form and the one passed in
    // is left behind.
    client->kind = surface_mode ? (form == 1 ? UI_IM_BILEVEL : form == 5 ? UI_IM_RGB : UI_IM_INDEXED) : *kind;
    client->direct = form == 1 && bilevel_direct != 0;
    client->width = width;
    client->height = height;
    // Assumed until rows arrive: sink_start_rows clears it, and a copy made straight on the
    // context leaves it at 1.
    result->drawn_directly = 1;
    result->direct_dc = dc;
    ui_image_sink_desc desc{};
    desc.mask = UI_IMK_START | UI_IMK_WRITE_ROW | UI_IMK_END | UI_IMK_DESTROY | UI_IMK_CLIENT | UI_IMK_START_ROWS;
    desc.start = sink_start;
    desc.write_row = sink_write_row;
    desc.end = gui::no_image_step;
    desc.destroy = free_sink;
    desc.start_rows = sink_start_rows;
    if (form == 3) {
        desc.mask |= UI_IMK_NEGOTIATE | UI_IMK_RESTRICT;
        desc.negotiate = sink_negotiate;
        desc.restrict_request = sink_restrict;
    }
    // a printer is drawn on through the bitmap alone
    if (surface_mode && surface && surface->kind != 2 && !client->direct) {
        desc.mask |= UI_IMK_DEVICE;
        desc.device = sink_device;
    }
    desc.client_data = client;
    ui_image_sink *sink = uiimkc(context, &desc);
    if (!sink)
        gui::release(context, client);
    return sink;
}

// Draws an image source on the current surface: the source is collected as a device-
// independent bitmap of the destination's size, which then goes to the surface. A printer
// enlarges a small image itself: the bitmap keeps the source's size and is stretched there.
int uiimzDrawSource(ut_context *context, ui_image_source *source, const ui_image_copy_options *options,
                    const ui_image_rect *source_rect, const ui_image_rect *destination_rect)
{
    ui_surface *surface = uigrgsu(context);
    if (!surface || !surface->dc || !source)
        return 9;
    gui::realize(context);
    ui_image_source_desc desc{};
    desc.mask = UI_IMS_SIZE;
    if (int status = uiimsg(context, source, &desc); status != 0)
        return status;
    // Without a source rectangle the whole image is taken; without a destination it goes to the
    // same place and size as the source rectangle.
    ui_image_rect from = source_rect ? *source_rect : ui_image_rect{0, 0, desc.width, desc.height};
    ui_image_rect to = destination_rect ? *destination_rect : from;
    if (to.width <= 0 || to.height <= 0)
        return 0;
    // Normally the copy itself scales to the destination. A printer enlarging both ways collects
    // the source size: 100 x 50 drawn at 400 x 200 is collected as 100 x 50 and stretched in the
    // loop below. Growing in one direction alone does not count.
    ui_image_rect collected = to;
    if (surface->kind == 2 && to.width > from.width && to.height > from.height)
        collected = ui_image_rect{to.x, to.y, from.width, from.height};
    ui_palette *palette = uisfzSurfacePalette(context, surface, 1);
    ui_surface_sink_result result{};
    // Asking for RGB outside surface mode always gives form 5, so the drawing loop can rely on 3
    // bytes a pixel and rows that start at offset 40.
    int32_t kind = UI_IM_RGB;
    ui_image_sink *sink = uiimzSurfaceSink(context, surface, surface->dc, palette, collected.width,
                                           collected.height, &result, &kind, 0, 0);
    if (!sink)
        return 12;
    // The sink's bitmap starts at 0, 0; the place on the surface is added when the pixels are
    // drawn.
    ui_image_rect inside{0, 0, collected.width, collected.height};
    int32_t nothing = 0;
    int status = uiimcpz_Copy(context, sink, source, options, &from, &inside, &nothing, 0);
    // The sink can go before the pixels are drawn, because the collected block belongs to result.
    uiimkd(context, sink);
    // Nothing is drawn after a failed copy, when the image already went straight to the context,
    // or when the copy set nothing.
    if (status == 0 && result.dib && !result.drawn_directly && !nothing) {
        // On a palette display the pixels take the colours of the surface's palette, selected
        // and realised (a view's is already, for its drawing); printers are true colour.
        bool mapped = surface->kind != 2 && win_system_palette_size() > 0;
        bool select = mapped && surface->kind != 1;
        if (select)
            uicpzSelectPalette(context, palette, surface->dc);
        uint32_t relative = mapped ? 0x02000000 : 0;
        // A printer takes the pixels as one block, which its page keeps as a picture of its
        // own; other surfaces take them where they go.
        win_dc *block = surface->kind == 2 ? win_dc_create(to.width, to.height) : nullptr;
        win_dc *target = block ? block : surface->dc;
        const int32_t at_x = block ? 0 : to.x, at_y = block ? 0 : to.y;
        size_t stride = (size_t(collected.width) * 3 + 3) & ~size_t(3);
        for (int32_t r = 0; r < to.height; ++r) {
            // Picks the nearest earlier row: with 50 rows stretched to 200, r 7 takes row 7 * 50 /
            // 200 = 1. At equal sizes it is r itself. Columns are picked the same way.
            int32_t row_at = r * collected.height / to.height;
            const uint8_t *row = result.dib + 40 + stride * size_t(collected.height - 1 - row_at);
            for (int32_t i = 0; i < to.width; ++i) {
                const uint8_t *p = row + 3 * size_t(i * collected.width / to.width);
                win_dc_set_pixel(target, at_x + i, at_y + r,
                                 relative | uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16);
            }
        }
        if (block) {
            win_dc_blt(surface->dc, to.x, to.y, to.width, to.height, block, 0, 0, WIN_R2_COPYPEN);
            win_dc_destroy(block);
        }
        // Undone under the same condition as the selection, after the last pixel has been drawn.
        if (select)
            uicpzRestorePalette(context, palette);
    }
    // Freed on every way out after the copy, drawn or not, since the sink does not free it.
    uiapcfr(context, result.dib);
    return status;
}

int uioim(ut_context *context, ui_image_source *source, const ui_image_copy_options *options,
          const ui_image_rect *source_rect, const ui_image_rect *destination_rect)
{
    return uiimzDrawSource(context, source, options, source_rect, destination_rect);
}

}  // extern "C"
