// Rendered images: an image source converted once for a surface and colour map, so that it
// draws again and again at device speed. The pixels live in a device raster, or, when the
// caller asks for a pixel kind, in the 24-bit device-independent bitmap the surface sink
// collected (a bilevel image always lives in a raster). Rendered images turn back into
// sources and sinks, and turn by any angle into a new image.
//
// Entry points: uiimrc, uiimrd, uiimrg, uiimrf, uiimrsc, uiimrkc, uiimrrot, uiimzDrawRendered,
// uioimr.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui_internal.h"

// Fills a pixel store from any image source, then serves it back for drawing, for turning and as a
// new source. Creation runs through the module's own sink: uiimrc makes a white store, wraps it
// with uiimrkc and lets uiimcp push rows into it. A finished image has exactly one of bitmap and
// dib set, and pixel_at and put_pixel hide which one from the rest of the code. Both speak
// 0x00BBGGRR colours with y counted from the top, so turning and pixel-by-pixel drawing need no
// case for the store's layout.
struct ui_rendered_image {
    // Borrowed, like the palette below: uiimrd gives back neither of them.
    ui_surface *surface;
    ui_palette *palette;
    int16_t width, height;
    win_dc *bitmap;            // the device raster, or null for a kept bitmap
    uint8_t *dib;              // a kept device-independent bitmap (application allocator)
    size_t dib_size;
    int32_t kind;              // 1 grey, 2 RGB, 3 bilevel, 4 indexed colour
    // Set whenever the caller names a pixel kind, bilevel included, though make_store still gives
    // a bilevel image a raster. To learn where the pixels are, test dib or bitmap, not this flag.
    int keep_dib;
};

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;

// Bytes in one 24-bit row, rounded up to a multiple of four as the bitmap format demands. A width
// of 5 needs 15 bytes and gets (15 + 3) & ~3 = 16.
size_t dib_stride(int32_t width) { return (size_t(width) * 3 + 3) & ~size_t(3); }

// A pixel of the image as a colour reference (0x00BBGGRR).
uint32_t pixel_at(const ui_rendered_image *image, int x, int y)
{
    // No bounds check here, so callers must pass a position inside the image.
    if (image->bitmap)
        return win_dc_get_pixel(image->bitmap, x, y);
    // The kept bitmap stores its bottom row first, after a 40-byte header. In an image 5 wide and
    // 2 high, pixel (1, 0) lies at 40 + 16 * 1 + 3 = 59. The three bytes are blue, green, red,
    // hence the swap into a colour reference.
    const uint8_t *p = image->dib + 40 + dib_stride(image->width) * size_t(image->height - 1 - y) + 3 * size_t(x);
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}

void put_pixel(ui_rendered_image *image, int x, int y, uint32_t colour)
{
    // Clipping happens here for the sink's rows, whose origin and width come from the copy and may
    // reach past the image.
    if (x < 0 || y < 0 || x >= image->width || y >= image->height)
        return;
    if (image->bitmap) {
        win_dc_set_pixel(image->bitmap, x, y, colour);
        return;
    }
    uint8_t *p = image->dib + 40 + dib_stride(image->width) * size_t(image->height - 1 - y) + 3 * size_t(x);
    p[0] = uint8_t(colour >> 16);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour);
}

// Writes the low byte first whatever the host's byte order, as the bitmap header requires.
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A white pixel store of the image's size: a raster, or a kept bitmap.
bool make_store(ut_context *context, ui_rendered_image *image)
{
    // The kind is tested as well as the flag because the kept layout is fixed at 24 bits a pixel.
    if (image->keep_dib && image->kind != UI_IM_BILEVEL) {
        image->dib_size = 40 + dib_stride(image->width) * size_t(image->height);
        image->dib = static_cast<uint8_t *>(uiapcal(context, image->dib_size));
        if (!image->dib)
            return false;
        // The order matters: the whole block is filled with 0xFF for white pixels, and then the
        // first 40 bytes are cleared again for the header.
        std::memset(image->dib, 0xFF, image->dib_size);
        std::memset(image->dib, 0, 40);
        put32(image->dib, 40);
        put32(image->dib + 4, uint32_t(image->width));
        // A positive height declares the rows bottom-up, which is what the offsets in pixel_at and
        // put_pixel rely on.
        put32(image->dib + 8, uint32_t(image->height));
        image->dib[12] = 1;
        image->dib[14] = 24;
        put32(image->dib + 20, uint32_t(image->dib_size - 40));
        return true;
    }
    image->bitmap = win_dc_create(image->width, image->height);
    if (!image->bitmap)
        return false;
    win_dc_set_pen(image->bitmap, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(image->bitmap, WHITE);
    win_dc_rectangle(image->bitmap, 0, 0, image->width, image->height);
    return true;
}

ui_rendered_image *new_image(ut_context *context, const ui_rendered_image &shape)
{
    auto *image = static_cast<ui_rendered_image *>(gui::allocate(context, sizeof(ui_rendered_image)));
    if (!image)
        return nullptr;
    *image = shape;
    // The shape may be a copy of a live image, as in uiimrrot. Without clearing both pointers, a
    // failure in make_store would make uiimrd free the pixels of the image copied from.
    image->bitmap = nullptr;
    image->dib = nullptr;
    if (!make_store(context, image)) {
        uiimrd(context, image);
        return nullptr;
    }
    return image;
}

// ---- the image as a sink: rows are stored into it from the origin the copy gives ----

struct image_sink {
    ut_context *context;
    ui_rendered_image *image;
    ui_image_point origin;
    int32_t width, row;
};

int sink_start(const ui_image_point *origin, ui_image_format *format, void *client)
{
    auto *c = static_cast<image_sink *>(client);
    // The format is answered as well as read: sink_row takes three bytes a pixel, so RGB at 8 bits
    // a channel is demanded whatever the source holds.
    format->mask |= UI_IMF_KIND | UI_IMF_DEPTHS;
    format->kind = UI_IM_RGB;
    format->red_bits = format->green_bits = format->blue_bits = 8;
    format->pixel_bits = 0;
    // The width of the incoming rows, which sets how many pixels sink_row reads; the image's own
    // width stands in when the copy names no size.
    c->width = (format->mask & UI_IMF_SIZE) ? format->width : c->image->width;
    c->origin = origin ? *origin : ui_image_point{0, 0};
    c->row = 0;
    return 0;
}

// Packs red, green, blue bytes into a colour reference: 0x10, 0x20, 0x30 become 0x302010. The row
// counter advances even when put_pixel drops the whole row, so later rows keep their place.
int sink_row(uint8_t *row, void *client)
{
    auto *c = static_cast<image_sink *>(client);
    for (int32_t i = 0; i < c->width; ++i)
        put_pixel(c->image, c->origin.x + i, c->origin.y + c->row,
                  uint32_t(row[3 * i]) | uint32_t(row[3 * i + 1]) << 8 | uint32_t(row[3 * i + 2]) << 16);
    ++c->row;
    return 0;
}

// Releases the sink's state and leaves the image alone, which is how uiimrc can drop the sink and
// return the image.
void free_sink(void *client)
{
    auto *c = static_cast<image_sink *>(client);
    gui::release(c->context, c);
}

}  // namespace

extern "C" {

ui_rendered_image *uiimrc(ut_context *context, const ui_rendered_image_desc *desc)
{
    ui_application *app = gui::application(context);
    if (!app || !desc || !(desc->mask & 0x1) || !desc->source)
        return nullptr;
    ui_image_source_desc size{};
    size.mask = UI_IMS_SIZE | UI_IMS_KIND;
    if (uiimsg(context, desc->source, &size) != 0)
        return nullptr;
    int32_t requested = (desc->mask & 0x40) ? desc->kind : 0;
    // Bilevel needs both a bilevel source and a request for it; in every other case the image
    // becomes RGB. A request for grey therefore yields a kept RGB bitmap, and uiimrg reports RGB
    // for it.
    bool bilevel = size.kind == UI_IM_BILEVEL && requested == UI_IM_BILEVEL;
    ui_image_rect from = (desc->mask & 0x4) ? desc->source_rect : ui_image_rect{0, 0, size.width, size.height};
    ui_rendered_image shape{};
    shape.surface = (desc->mask & 0x10) ? desc->surface : app->screen;
    shape.palette = (desc->mask & 0x20) ? desc->palette : app->default_palette;
    // Without an explicit size the image takes the size of the source rectangle, not that of the
    // whole source.
    shape.width = (desc->mask & 0x8) ? desc->width : from.width;
    shape.height = (desc->mask & 0x8) ? desc->height : from.height;
    // the sink collects colour; a bilevel image keeps black and white in its raster
    shape.kind = bilevel ? UI_IM_BILEVEL : UI_IM_RGB;
    shape.keep_dib = (desc->mask & 0x40) ? 1 : 0;
    if (shape.width <= 0 || shape.height <= 0)
        return nullptr;
    ui_rendered_image *image = new_image(context, shape);
    if (!image)
        return nullptr;
    ui_image_sink *sink = uiimrkc(context, image);
    ui_image_copy_options none{};
    ui_image_rect to{0, 0, image->width, image->height};
    // A sink that could not be made counts as status 12, so it shares the clean-up of a failed
    // copy below.
    int status = sink ? uiimcp(context, sink, desc->source, (desc->mask & 0x2) ? desc->options : &none, &from, &to)
                      : 12;
    // The sink goes before the status is examined, so success and failure both give it up.
    if (sink)
        uiimkd(context, sink);
    if (status != 0) {
        uiimrd(context, image);
        return nullptr;
    }
    return image;
}

// Accepts null. The pixel block goes back through uiapcfr because uiapcal supplied it, while the
// structure came from gui::allocate and returns through gui::release.
void uiimrd(ut_context *context, ui_rendered_image *image)
{
    if (!image)
        return;
    win_dc_destroy(image->bitmap);
    uiapcfr(context, image->dib);
    gui::release(context, image);
}

int uiimrg(ut_context *, ui_rendered_image *image, ui_rendered_image_desc *request)
{
    if (!image || !request)
        return 17;
    // Source, options and source rectangle are not kept after creation, so asking for them is
    // refused with 5 before any field of the request is written.
    if (request->mask & (0x1 | 0x2 | 0x4))
        return 5;
    if (request->mask & 0x10)
        request->surface = image->surface;
    if (request->mask & 0x20)
        request->palette = image->palette;
    if (request->mask & 0x8) {
        request->width = image->width;
        request->height = image->height;
    }
    if (request->mask & 0x40)
        request->kind = image->kind;
    return 0;
}

// Nothing to free: uiimrg hands out plain values and the image's own pointers.
void uiimrf(ut_context *, ui_rendered_image_desc *) {}

ui_image_source *uiimrsc(ut_context *context, ui_rendered_image *image)
{
    if (!image)
        return nullptr;
    // a source of its own context, reading the image's raster (in its palette's colours) or its
    // kept bitmap
    ui_device_bitmap bitmap{};
    bitmap.dc = win_dc_create(1, 1);
    if (!bitmap.dc)
        return nullptr;
    bitmap.flags = 0x1;
    // Either branch describes the image's pixels by pointer; no pixel is copied here.
    if (image->dib) {
        bitmap.dib_header = image->dib;
        bitmap.dib_bits = image->dib + 40;
        bitmap.kind = image->kind;
        bitmap.flags |= 0x20;
    } else {
        bitmap.bitmap = image->bitmap;
        bitmap.palette = uicpzPaletteHandle(context, image->palette);
        uicpzReleasePalette(context, image->palette);
        bitmap.flags |= 0x8 | 0x10;
        if (image->kind == UI_IM_BILEVEL)
            bitmap.kind = UI_IM_BILEVEL;
    }
    ui_image_source *source = uiimzDeviceBitmapSource(context, &bitmap);
    // On failure the 1 by 1 device context is still this function's to destroy; on success it
    // stays alive for the source.
    if (!source)
        win_dc_destroy(bitmap.dc);
    return source;
}

ui_image_sink *uiimrkc(ut_context *context, ui_rendered_image *image)
{
    if (!image)
        return nullptr;
    auto *client = static_cast<image_sink *>(gui::allocate(context, sizeof(image_sink)));
    if (!client)
        return nullptr;
    client->context = context;
    client->image = image;
    return gui::row_sink_new(context, client, sink_start, sink_row, free_sink);
}

ui_rendered_image *uiimrrot(ut_context *context, ui_rendered_image *image, int32_t, int32_t angle)
{
    if (!image)
        return nullptr;
    // Angles are in 64ths of a degree, so 23040 is a full turn and 5760 a quarter. The remainder
    // can be negative in C++, and the next step brings it into 0 to 23039: -5760 becomes 17280.
    int32_t a = int16_t(angle) % 23040;
    if (a < 0)
        a += 23040;
    int32_t w = image->width, h = image->height;
    // The bounds of the turned image, both ends included, with the source's top left pixel as the
    // centre at (0, 0). The sine s and cosine c are scaled by 256.
    int32_t x0, y0, x1, y1, s, c;
    switch (a) {
    case 0: x0 = 0; y0 = 0; x1 = w - 1; y1 = h - 1; s = 0; c = 256; break;
    // Quarter turns have exact bounds and no rounding. A 3 by 2 image gets x from -1 to 0 and y
    // from 0 to 2, so it becomes 2 by 3, and its top left pixel lands at the top right: a
    // clockwise turn.
    case 5760: x0 = -(h - 1); y0 = 0; x1 = 0; y1 = w - 1; s = 256; c = 0; break;
    case 11520: x0 = -(w - 1); y0 = -(h - 1); x1 = 0; y1 = 0; s = 0; c = -256; break;
    case 17280: x0 = 0; y0 = -(w - 1); x1 = h - 1; y1 = 0; s = -256; c = 0; break;
    default: {
        double radians = a * 0.015625 * 0.017453292222222222;
        s = int32_t(std::sin(radians) * 256);
        c = int32_t(std::cos(radians) * 256);
        const int32_t corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
        x0 = y0 = INT32_MAX;
        x1 = y1 = INT32_MIN;
        for (const auto &p : corners) {
            // The turned corners span the result. At 45 degrees s and c are both 181, so a 3 by 3
            // image has corners at (0, 0), (1, 1), (-2, 1) and (0, 2), giving a result 4 wide and
            // 3 high.
            int32_t x = (p[0] * c - p[1] * s) >> 8, y = (p[0] * s + p[1] * c) >> 8;
            x0 = std::min(x0, x); x1 = std::max(x1, x);
            y0 = std::min(y0, y); y1 = std::max(y1, y);
        }
    }
    }
    ui_rendered_image shape = *image;
    shape.width = int16_t(x1 - x0 + 1);
    shape.height = int16_t(y1 - y0 + 1);
    ui_rendered_image *turned = new_image(context, shape);
    if (!turned)
        return nullptr;
    // every destination pixel takes the source pixel that the turn brings there; pixels
    // from outside the image stay white
    for (int32_t j = y0; j <= y1; ++j)
        for (int32_t i = x0; i <= x1; ++i) {
            int32_t sx, sy;
            switch (a) {
            case 0: sx = i; sy = j; break;
            case 5760: sx = j; sy = -i; break;
            case 11520: sx = -i; sy = -j; break;
            case 17280: sx = -j; sy = i; break;
            // The inverse of the turn applied to the corners. Walking the destination and looking
            // back this way leaves no holes, which pushing source pixels forward with rounding
            // could.
            default: sx = (i * c + j * s) >> 8; sy = (j * c - i * s) >> 8;
            }
            // Needed before pixel_at, which does not check; the corners of a slanted result map
            // outside the source.
            if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                continue;
            put_pixel(turned, i - x0, j - y0, pixel_at(image, sx, sy));
        }
    return turned;
}

int uiimzDrawRendered(ut_context *context, ui_rendered_image *image, const ui_image_rect *source,
                      const ui_image_point *destination)
{
    ui_application *app = gui::application(context);
    if (!app || !app->current_surface || !image)
        return 9;
    gui::realize(context);
    ui_image_rect from = source ? *source : ui_image_rect{0, 0, image->width, image->height};
    ui_image_point to = destination ? *destination : ui_image_point{0, 0};
    win_dc *dc = app->current_surface->dc;
    if (image->bitmap) {
        win_dc_blt(dc, to.x, to.y, from.width, from.height, image->bitmap, from.x, from.y, WIN_R2_COPYPEN);
        return 0;
    }
    // A kept bitmap is drawn pixel by pixel. Parts of the rectangle outside the image are skipped,
    // leaving the surface there as it was.
    for (int32_t y = 0; y < from.height; ++y)
        for (int32_t x = 0; x < from.width; ++x) {
            int32_t sx = from.x + x, sy = from.y + y;
            if (sx >= 0 && sy >= 0 && sx < image->width && sy < image->height)
                win_dc_set_pixel(dc, to.x + x, to.y + y, pixel_at(image, sx, sy));
        }
    return 0;
}

int uioimr(ut_context *context, ui_rendered_image *image, const ui_image_rect *source,
           const ui_image_point *destination)
{
    return uiimzDrawRendered(context, image, source, destination);
}

}  // extern "C"
