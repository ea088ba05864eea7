// Memory device contexts of the headless window system. Every drawing call first renders
// its coverage into an 8-bit mask (by hand for thin lines, by cairo without anti-aliasing for
// everything else), then combines the pen or brush colour with the raster pixel by pixel
// through the binary raster operation, so that xor, mask and merge modes are exact.
#include "dc_internal.h"
#include "win.h"

#include <cairo.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

using win_internal::PEN;
using win_internal::BRUSH;


namespace win_internal {

const cairo_user_data_key_t shared_pixels_key{};

static uint32_t to_pixel(uint32_t colour)
{
    // 0x00BBGGRR to cairo's 0x00RRGGBB
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

static uint32_t from_pixel(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}

static uint32_t combine(int rop, uint32_t dst, uint32_t src)
{
    switch (rop) {
    case WIN_R2_BLACK: return 0;
    case WIN_R2_WHITE: return 0xFFFFFF;
    case WIN_R2_NOP: return dst;
    case WIN_R2_XORPEN: return (dst ^ src) & 0xFFFFFF;
    case WIN_R2_NOTXORPEN: return ~(dst ^ src) & 0xFFFFFF;
    case WIN_R2_MERGEPEN: return (dst | src) & 0xFFFFFF;
    case WIN_R2_MASKPEN: return dst & src & 0xFFFFFF;
    default: return src;
    }
}

static cairo_surface_t *surface_of(const win_dc *dc);

namespace {

const cairo_user_data_key_t own_pixels_key{};

// A context's raster is painted white before it is first read and its mask is cleared
// wherever a drawing reads it, so neither is cleared when made.
cairo_surface_t *uncleared_image(cairo_format_t format, int width, int height)
{
    const int stride = cairo_format_stride_for_width(format, width);
    void *pixels = stride > 0 ? std::malloc(size_t(stride) * size_t(height)) : nullptr;
    if (!pixels)
        return cairo_image_surface_create(format, width, height);
    cairo_surface_t *image =
        cairo_image_surface_create_for_data(static_cast<unsigned char *>(pixels), format, width, height, stride);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(image, &own_pixels_key, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        std::free(pixels);
        return cairo_image_surface_create(format, width, height);
    }
    return image;
}

// A context's image made on its first use. Made with the context, the rasters and masks of
// contexts nothing draws on (a batch run's screen and its printer's page) would cost their
// mappings, and the masks, small enough to come from the heap, would take most of its first
// huge page and push the run's small blocks onto pages of their own. A context holds no
// status of its own to fail with later, so memory that cannot be had here ends the process,
// as it does for the context's other allocations.
cairo_surface_t *made(cairo_surface_t *&image, cairo_format_t format, int width, int height)
{
    if (image)
        return image;
    image = uncleared_image(format, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        std::fputs("out of memory for a device context's pixels\n", stderr);
        std::abort();
    }
    return image;
}

cairo_surface_t *raster_made(const win_dc *dc)
{
    return made(dc->raster_surface, CAIRO_FORMAT_RGB24, dc->width, dc->height);
}

bool empty(const win_region::rect &r) { return r.right <= r.left || r.bottom <= r.top; }

win_region::rect box_of(const win_region::rect &a, const win_region::rect &b)
{
    if (empty(a))
        return b;
    if (empty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Copies the lender's pixels of one box of the context's place (device pixels of the context).
void copy_in(win_dc *dc, const win_region::rect &r)
{
    if (empty(r))
        return;
    cairo_surface_t *to = raster_made(dc);
    cairo_surface_flush(to);
    uint8_t *to_data = cairo_image_surface_get_data(to);
    const size_t to_stride = size_t(cairo_image_surface_get_stride(to));
    const win_dc *from = dc->lender;
    // a lender nothing was drawn on yet is white (and may have no raster yet)
    const uint8_t *from_data = nullptr;
    size_t from_stride = 0;
    if (!from->blank && from->raster_surface) {
        cairo_surface_flush(from->raster_surface);
        from_data = cairo_image_surface_get_data(from->raster_surface);
        from_stride = size_t(cairo_image_surface_get_stride(from->raster_surface));
    }
    for (int y = r.top; y < r.bottom; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(to_data + size_t(y) * to_stride) + r.left;
        if (from_data)
            std::memcpy(row,
                        reinterpret_cast<const uint32_t *>(from_data + size_t(y + dc->place_y) * from_stride) +
                            dc->place_x + r.left,
                        size_t(r.right - r.left) * sizeof(uint32_t));
        else
            std::fill(row, row + (r.right - r.left), 0xFFFFFFu);
    }
    cairo_surface_mark_dirty(to);
}

// Takes the pixels of the box not taken yet, in at most four bands around what was.
void take(win_dc *dc, const win_region::rect &want)
{
    const win_region::rect had = dc->taken, all = box_of(had, want);
    if (all == had)
        return;
    if (empty(had)) {
        copy_in(dc, all);
    } else {
        copy_in(dc, {all.left, all.top, all.right, had.top});
        copy_in(dc, {all.left, had.bottom, all.right, all.bottom});
        copy_in(dc, {all.left, had.top, had.left, had.bottom});
        copy_in(dc, {had.right, had.top, all.right, had.bottom});
    }
    dc->taken = all;
}

void stop_borrowing(win_dc *dc)
{
    auto &list = dc->lender->borrowers;
    list.erase(std::remove(list.begin(), list.end(), dc), list.end());
    dc->lender = nullptr;
}

// The whole place copied: the context owes the raster nothing more.
void take_all(win_dc *dc)
{
    take(dc, {0, 0, dc->width, dc->height});
    stop_borrowing(dc);
}

}  // namespace

void borrow(win_dc *dc, const win_dc *raster, int x, int y)
{
    dc->lender = raster;
    dc->place_x = x;
    dc->place_y = y;
    dc->taken = dc->drawn = {};
    dc->blank = false;
    raster->borrowers.push_back(dc);
}

bool give_back_drawn(win_dc *dc, win_dc *raster, int x, int y)
{
    if (!dc->lender)
        return false;
    if (dc->lender != raster || x != dc->place_x || y != dc->place_y) {
        take_all(dc);
        return false;
    }
    // Nothing changed the raster since the context was made (it would have taken all its
    // pixels first), so outside what the context drew the raster already holds its pixels.
    stop_borrowing(dc);
    const win_region::rect whole{0, 0, dc->width, dc->height};
    if (x == 0 && y == 0 && dc->width == raster->width && dc->height == raster->height && dc->taken == whole &&
        raster->borrowers.empty() && raster->origin_x == 0 && raster->origin_y == 0 && raster->clip.size() == 1 &&
        raster->clip.front() == whole) {
        // The context holds every pixel of the raster: its picture becomes the raster's, and
        // the old one goes with the context, instead of a copy of the whole window.
        cairo_surface_flush(raster_made(dc));
        std::swap(dc->raster_surface, raster->raster_surface);
        raster->blank = false;
        return true;
    }
    const win_region::rect d = dc->drawn;
    if (!empty(d))
        win_dc_blt(raster, x + d.left, y + d.top, d.right - d.left, d.bottom - d.top, dc, d.left, d.top, 13);
    return true;
}

cairo_surface_t *raster_in_clip(win_dc *dc)
{
    if (dc->lender) {
        win_region::rect clip{};
        for (const win_region::rect &r : dc->clip)
            clip = box_of(clip, r);
        take(dc, clip);
        dc->drawn = box_of(dc->drawn, clip);
    }
    return surface_of(dc);
}

cairo_surface_t *raster(const win_dc *dc)
{
    // A borrowing context read as a whole takes all of its pixels.
    if (dc->lender)
        take_all(const_cast<win_dc *>(dc));
    return surface_of(dc);
}

static cairo_surface_t *surface_of(const win_dc *dc)
{
    // Whoever reaches a raster may change it: its borrowers take their pixels first.
    while (!dc->borrowers.empty())
        take_all(dc->borrowers.back());
    // A document's raster reached other than by a shape call may change other than by the
    // page's shapes.
    if (dc->document && !dc->drawing_shape)
        dc->page_shapes_only = false;
    raster_made(dc);
    if (dc->blank) {
        dc->blank = false;
        cairo_t *cr = cairo_create(dc->raster_surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    return dc->raster_surface;
}

// The part of a clip rectangle inside the drawing's bounds (none: the whole rectangle).
static win_region::rect bounded(const win_region::rect &clip, const win_region::rect *within)
{
    if (!within)
        return clip;
    return {std::max(clip.left, within->left), std::max(clip.top, within->top), std::min(clip.right, within->right),
            std::min(clip.bottom, within->bottom)};
}

cairo_surface_t *mask_of(win_dc *dc)
{
    return made(dc->mask, CAIRO_FORMAT_A8, dc->width, dc->height);
}

// Only the clip's pixels inside the bounds are read back (apply_mask), so only they are
// cleared.
void clear_mask(win_dc *dc, const win_region::rect *within)
{
    cairo_surface_flush(mask_of(dc));
    uint8_t *mask = cairo_image_surface_get_data(dc->mask);
    const size_t stride = size_t(cairo_image_surface_get_stride(dc->mask));
    for (const win_region::rect &each : dc->clip) {
        const win_region::rect clip = bounded(each, within);
        for (int y = clip.top; y < clip.bottom && clip.left < clip.right; ++y)
            std::memset(mask + size_t(y) * stride + size_t(clip.left), 0, size_t(clip.right - clip.left));
    }
    cairo_surface_mark_dirty(dc->mask);
}

cairo_t *begin_mask(win_dc *dc, const win_region::rect *within)
{
    clear_mask(dc, within);
    cairo_t *cr = cairo_create(dc->mask);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, dc->origin_x, dc->origin_y);
    return cr;
}

void apply_mask(win_dc *dc, source_kind kind, const win_region::rect *within)
{
    cairo_surface_flush(mask_of(dc));
    cairo_surface_t *image = win_internal::raster_in_clip(dc);
    cairo_surface_flush(image);
    const uint8_t *mask = cairo_image_surface_get_data(dc->mask);
    int mask_stride = cairo_image_surface_get_stride(dc->mask);
    uint8_t *data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    uint32_t solid = to_pixel(kind == PEN ? dc->pen_colour : kind == TEXT ? dc->text_colour : dc->brush_colour);
    int rop = kind == TEXT ? WIN_R2_COPYPEN : dc->rop;  // text ignores the raster operation
    uint32_t fore = to_pixel(dc->text_colour), back = to_pixel(dc->bk_colour);
    bool patterned = kind == BRUSH && dc->brush_kind == 2;
    const bool plain = !patterned && rop == WIN_R2_COPYPEN;
    for (const win_region::rect &each : dc->clip) {
        const win_region::rect clip = bounded(each, within);
        for (int y = clip.top; y < clip.bottom; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(data + size_t(y) * stride);
            const uint8_t *mrow = mask + size_t(y) * mask_stride;
            if (plain) {
                // A plain copy only chooses between the pixel and the colour, eight at a time.
                int x = clip.left;
                for (; x + 8 <= clip.right; x += 8) {
                    uint64_t eight;
                    std::memcpy(&eight, mrow + x, 8);
                    if (eight == 0)
                        continue;
                    for (int k = 0; k < 8; ++k)
                        row[x + k] = mrow[x + k] ? solid : row[x + k];
                }
                for (; x < clip.right; ++x)
                    row[x] = mrow[x] ? solid : row[x];
                continue;
            }
            for (int x = clip.left; x < clip.right; ++x) {
                // Most of a context's mask is clear: eight clear bytes are passed at once.
                uint64_t eight;
                if (x + 8 <= clip.right && (std::memcpy(&eight, mrow + x, 8), eight == 0)) {
                    x += 7;
                    continue;
                }
                if (!mrow[x])
                    continue;
                uint32_t src = solid;
                if (patterned) {
                    int px = ((x - dc->brush_x) % 8 + 8) % 8, py = ((y - dc->brush_y) % 8 + 8) % 8;
                    src = (dc->pattern[py] & (0x80 >> px)) ? fore : back;
                }
                row[x] = combine(rop, row[x] & 0xFFFFFF, src);
            }
        }
    }
    cairo_surface_mark_dirty(image);
}

}  // namespace win_internal

namespace {

using namespace win_internal;

// While a shape call draws, the raster it reaches is drawn by the shapes it keeps.
struct shape_call {
    explicit shape_call(win_dc *d) : dc(d), was(d->drawing_shape) { dc->drawing_shape = true; }
    ~shape_call() { dc->drawing_shape = was; }
    shape_call(const shape_call &) = delete;
    shape_call &operator=(const shape_call &) = delete;
    win_dc *dc;
    bool was;
};

// A shape the document cannot draw as a path of its own: the page is written as its raster.
void keep_no_shape(win_dc *dc)
{
    if (!dc->document)
        return;
    dc->page_shapes_only = false;
    dc->page_shapes.clear();
}

// A document's page keeps each shape a solid pen or brush copies onto it as the path cairo
// draws it with, about to be filled or stroked on cr, for the page's file; a shape drawn any
// other way (a raster operation, a pattern) makes the page its raster.
void keep_shape(win_dc *dc, cairo_t *cr, source_kind kind, bool stroke)
{
    if (!dc->document || !dc->page_shapes_only)
        return;
    if (dc->rop != WIN_R2_COPYPEN || (kind == BRUSH && dc->brush_kind != 1)) {
        keep_no_shape(dc);
        return;
    }
    win_dc::shape_op op;
    op.texts = dc->page_text.size();
    op.clip = dc->clip;
    cairo_get_matrix(cr, &op.matrix);
    op.path.reset(cairo_copy_path(cr));
    op.colour = kind == PEN ? dc->pen_colour : dc->brush_colour;
    op.stroke = stroke;
    op.rule = cairo_get_fill_rule(cr);
    op.line_width = cairo_get_line_width(cr);
    op.cap = cairo_get_line_cap(cr);
    op.join = cairo_get_line_join(cr);
    op.dashes.resize(size_t(cairo_get_dash_count(cr)));
    if (!op.dashes.empty())
        cairo_get_dash(cr, op.dashes.data(), nullptr);
    dc->page_shapes.push_back(std::move(op));
}

// A device box or a one-pixel line from pixel (x0, y0) up to (x1, y1) (device pixels), as a
// path covering the pixels the raster gets: the line's end pixel left out.
void keep_box(win_dc *dc, const win_region::rect &box)
{
    if (!dc->document || !dc->page_shapes_only)
        return;
    cairo_t *cr = cairo_create(mask_of(dc));
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    keep_shape(dc, cr, BRUSH, false);
    cairo_destroy(cr);
}

void keep_thin_line(win_dc *dc, int x0, int y0, int x1, int y1)
{
    if (!dc->document || !dc->page_shapes_only || (x0 == x1 && y0 == y1))
        return;
    const double length = std::hypot(double(x1 - x0), double(y1 - y0));
    const double back_x = (x1 - x0) / length / 2, back_y = (y1 - y0) / length / 2;
    cairo_t *cr = cairo_create(mask_of(dc));
    cairo_move_to(cr, x0 + 0.5 - back_x, y0 + 0.5 - back_y);
    cairo_line_to(cr, x1 + 0.5 - back_x, y1 + 0.5 - back_y);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    keep_shape(dc, cr, PEN, true);
    cairo_destroy(cr);
}

// A block of the source's pixels copied onto a document's page (device pixels of the page
// at x, y; the part of it that lies inside the source, which is all the copy draws), kept as
// a picture of its own.
void keep_block(win_dc *dc, int x, int y, int width, int height, const win_dc *source, int sx, int sy, int rop)
{
    if (!dc->document || !dc->page_shapes_only)
        return;
    if (rop != WIN_R2_COPYPEN || source == dc) {
        keep_no_shape(dc);
        return;
    }
    const int from_x = sx + source->origin_x, from_y = sy + source->origin_y;
    const int c0 = std::max(0, -from_x), c1 = std::min(width, source->width - from_x);
    const int r0 = std::max(0, -from_y), r1 = std::min(height, source->height - from_y);
    if (c1 <= c0 || r1 <= r0)
        return;
    cairo_surface_t *from = win_internal::raster(source);
    cairo_surface_flush(from);
    cairo_surface_t *block = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c1 - c0, r1 - r0);
    const uint8_t *from_data = cairo_image_surface_get_data(from);
    uint8_t *to_data = cairo_image_surface_get_data(block);
    const size_t from_stride = size_t(cairo_image_surface_get_stride(from));
    const size_t to_stride = size_t(cairo_image_surface_get_stride(block));
    for (int row = r0; row < r1; ++row)
        std::memcpy(to_data + size_t(row - r0) * to_stride,
                    from_data + size_t(from_y + row) * from_stride + size_t(from_x + c0) * 4, size_t(c1 - c0) * 4);
    cairo_surface_mark_dirty(block);
    win_dc::shape_op op;
    op.texts = dc->page_text.size();
    op.clip = dc->clip;
    op.pixels.reset(block);
    op.block_x = x + dc->origin_x + c0;
    op.block_y = y + dc->origin_y + r0;
    dc->page_shapes.push_back(std::move(op));
}

// One-pixel lines are stepped by hand so that the pixels are those of the classic
// integer line walk, end point left out; dashed thin lines step through their pattern.
void thin_line(win_dc *dc, int x0, int y0, int x1, int y1)
{
    static const int dash[] = {18, 6}, dot[] = {3, 3}, dashdot[] = {9, 6, 3, 6},
                     dashdotdot[] = {9, 3, 3, 3, 3, 3};
    const int *runs = nullptr;
    int run_count = 0;
    switch (dc->pen_style) {
    case WIN_PS_DASH: runs = dash; run_count = 2; break;
    case WIN_PS_DOT: runs = dot; run_count = 2; break;
    case WIN_PS_DASHDOT: runs = dashdot; run_count = 4; break;
    case WIN_PS_DASHDOTDOT: runs = dashdotdot; run_count = 6; break;
    default: break;
    }
    x0 += dc->origin_x; x1 += dc->origin_x; y0 += dc->origin_y; y1 += dc->origin_y;
    if (runs)
        keep_no_shape(dc);
    else
        keep_thin_line(dc, x0, y0, x1, y1);
    const win_region::rect around{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    clear_mask(dc, &around);
    uint8_t *mask = cairo_image_surface_get_data(dc->mask);
    int stride = cairo_image_surface_get_stride(dc->mask);
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy, run = 0, used = 0;
    while (!(x0 == x1 && y0 == y1)) {
        bool on = !runs || run % 2 == 0;
        if (on && x0 >= 0 && y0 >= 0 && x0 < dc->width && y0 < dc->height)
            mask[size_t(y0) * stride + x0] = 255;
        if (runs && ++used == runs[run]) {
            used = 0;
            run = (run + 1) % run_count;
        }
        int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
    cairo_surface_mark_dirty(dc->mask);
    apply_mask(dc, PEN, &around);
}

bool pen_drawn(const win_dc *dc) { return dc->pen_style != WIN_PS_NULL; }

// A solid brush over a device rectangle covers exactly its pixels, so it is combined with the
// raster there directly, without a mask.
void solid_fill(win_dc *dc, const win_region::rect &inside)
{
    keep_box(dc, inside);
    // A plain fill over all of a borrowing context's clip overwrites every pixel it would
    // copy in, so those are not copied.
    if (dc->lender && dc->rop == WIN_R2_COPYPEN && dc->clip.size() == 1) {
        const win_region::rect &c = dc->clip.front();
        const win_region::rect &had = dc->taken;
        if (inside.left <= c.left && inside.top <= c.top && inside.right >= c.right && inside.bottom >= c.bottom &&
            (empty(had) || (had.left >= c.left && had.top >= c.top && had.right <= c.right && had.bottom <= c.bottom)))
            dc->taken = c;
    }
    cairo_surface_t *image = win_internal::raster_in_clip(dc);
    cairo_surface_flush(image);
    uint8_t *data = cairo_image_surface_get_data(image);
    const size_t stride = size_t(cairo_image_surface_get_stride(image));
    const uint32_t solid = to_pixel(dc->brush_colour);
    for (const win_region::rect &each : dc->clip) {
        const win_region::rect r = bounded(each, &inside);
        for (int y = r.top; y < r.bottom && r.left < r.right; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(data + size_t(y) * stride);
            if (dc->rop == WIN_R2_COPYPEN)
                std::fill(row + r.left, row + r.right, solid);
            else
                for (int x = r.left; x < r.right; ++x)
                    row[x] = combine(dc->rop, row[x] & 0xFFFFFF, solid);
        }
    }
    cairo_surface_mark_dirty(image);
}

// Wide pens dash geometrically, their runs in eighths of the pen width.
void set_stroke(const win_dc *dc, cairo_t *cr)
{
    static const double dot[] = {10, 20}, dash[] = {25, 25}, dashdot[] = {45, 20, 10, 20},
                        dashdotdot[] = {45, 20, 10, 20, 10, 20};
    const double *runs = nullptr;
    int count = 0;
    switch (dc->pen_style) {
    case WIN_PS_DOT: runs = dot; count = 2; break;
    case WIN_PS_DASH: runs = dash; count = 2; break;
    case WIN_PS_DASHDOT: runs = dashdot; count = 4; break;
    case WIN_PS_DASHDOTDOT: runs = dashdotdot; count = 6; break;
    default: break;
    }
    if (runs && dc->pen_width > 1) {
        double scaled[6];
        for (int i = 0; i < count; ++i)
            scaled[i] = runs[i] * dc->pen_width / 8.0;
        cairo_set_dash(cr, scaled, count, 0);
    }
    cairo_set_line_width(cr, dc->pen_width > 1 ? dc->pen_width : 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// A solid pen copied over the raster sets exactly the pixels its mask would, so cairo draws
// it on the raster itself, clipped as the mask would be read: no mask cleared and read back.
cairo_t *begin_plain_pen(win_dc *dc, const win_region::rect &within)
{
    cairo_t *cr = cairo_create(raster_in_clip(dc));
    for (const win_region::rect &each : dc->clip) {
        const win_region::rect r = bounded(each, &within);
        if (!empty(r))
            cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    cairo_clip(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const uint32_t pixel = to_pixel(dc->pen_colour);
    cairo_set_source_rgb(cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0, (pixel & 0xFF) / 255.0);
    cairo_translate(cr, dc->origin_x, dc->origin_y);
    return cr;
}

// The device pixels a fill or stroke of cr's current path can touch, a pixel wider all round:
// only they are read back from the mask, which a small shape leaves clear elsewhere.
win_region::rect touched(cairo_t *cr, bool stroke)
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (stroke)
        cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
    else
        cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
    cairo_user_to_device(cr, &x1, &y1);
    cairo_user_to_device(cr, &x2, &y2);
    return {int(std::floor(std::min(x1, x2))) - 1, int(std::floor(std::min(y1, y2))) - 1,
            int(std::ceil(std::max(x1, x2))) + 1, int(std::ceil(std::max(y1, y2))) + 1};
}

// Fills then outlines the current path of cr (built in pixel-edge coordinates for fills).
void fill_and_stroke(win_dc *dc, cairo_t *cr, bool fill)
{
    cairo_path_t *path = cairo_copy_path(cr);
    if (fill && dc->brush_kind != 0) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        const win_region::rect inside = touched(cr, false);
        keep_shape(dc, cr, BRUSH, false);
        cairo_fill(cr);
        apply_mask(dc, BRUSH, &inside);
    }
    cairo_destroy(cr);
    if (pen_drawn(dc)) {
        cr = begin_mask(dc);
        cairo_append_path(cr, path);
        set_stroke(dc, cr);
        const win_region::rect around = touched(cr, true);
        keep_shape(dc, cr, PEN, true);
        cairo_stroke(cr);
        cairo_destroy(cr);
        apply_mask(dc, PEN, &around);
    }
    cairo_path_destroy(path);
}

// Ellipse-based shapes share their box: outlines are drawn inside the frame, the path running
// half a pen width inside [left, right) x [top, bottom), so that a shape touches exactly its box.
struct ellipse_box {
    double cx, cy, rx, ry;
};

ellipse_box box_of(const win_dc *dc, int left, int top, int right, int bottom)
{
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    int inset = dc->pen_style != WIN_PS_NULL && dc->pen_width > 1 ? dc->pen_width : 1;
    return {(left + right) / 2.0, (top + bottom) / 2.0, std::max(0.5, (right - left - inset) / 2.0),
            std::max(0.5, (bottom - top - inset) / 2.0)};
}

double angle_of(const ellipse_box &b, int x, int y)
{
    return std::atan2((y + 0.5 - b.cy) / b.ry, (x + 0.5 - b.cx) / b.rx);
}

void arc_path(cairo_t *cr, const ellipse_box &b, double a1, double a2)
{
    if (a2 == a1)
        a2 = a1 - 2 * M_PI;
    cairo_save(cr);
    cairo_translate(cr, b.cx, b.cy);
    cairo_scale(cr, b.rx, b.ry);
    cairo_arc_negative(cr, 0, 0, 1, a1, a2);
    cairo_restore(cr);
}

void curved(win_dc *dc, int kind, int left, int top, int right, int bottom, int xs, int ys, int xe,
            int ye)
{
    shape_call drawing(dc);
    ellipse_box b = box_of(dc, left, top, right, bottom);
    double a1 = angle_of(b, xs, ys), a2 = angle_of(b, xe, ye);
    cairo_t *cr = begin_mask(dc);
    if (kind == 0) {  // arc: outline only
        cairo_destroy(cr);
        if (!pen_drawn(dc))
            return;
        cr = begin_mask(dc);
        arc_path(cr, b, a1, a2);
        set_stroke(dc, cr);
        keep_shape(dc, cr, PEN, true);
        cairo_stroke(cr);
        cairo_destroy(cr);
        apply_mask(dc, PEN);
        return;
    }
    if (kind == 2)
        cairo_move_to(cr, b.cx, b.cy);
    arc_path(cr, b, a1, a2);
    cairo_close_path(cr);
    fill_and_stroke(dc, cr, true);
}

}  // namespace

win_dc *win_internal::dc_on_surface(cairo_surface_t *surface)
{
    auto *dc = new win_dc;
    dc->width = cairo_image_surface_get_width(surface);
    dc->height = cairo_image_surface_get_height(surface);
    dc->raster_surface = cairo_surface_reference(surface);
    dc->blank = true;
    win_dc_clear_clip(dc);
    return dc;
}

void win_internal::start_document_page(win_dc *dc)
{
    dc->page_text.clear();
    dc->page_shapes.clear();
    dc->page_shapes_only = true;
    dc->blank = true;
}

extern "C" {

namespace {

// The rasters and masks of the contexts destroyed last, kept for contexts of their size: a
// window's paint makes and drops a context of the window's size each time. A raster is
// painted white before it is first read (its context is blank), and the mask is cleared
// wherever a drawing reads it, so neither needs clearing when it is taken again. A context
// that never drew through a mask leaves none (null): the one taking its raster makes one if
// it needs it.
struct spare_surfaces {
    cairo_surface_t *raster, *mask;
};
constexpr size_t kSpareSurfaces = 4;
std::mutex g_spares_lock;
// Never destroyed, so that spares still kept at exit are not taken for leaks.
std::vector<spare_surfaces> &g_spares = *new std::vector<spare_surfaces>;

void take_spare(int width, int height, win_dc *dc)
{
    std::lock_guard<std::mutex> hold(g_spares_lock);
    for (auto at = g_spares.begin(); at != g_spares.end(); ++at)
        if (cairo_image_surface_get_width(at->raster) == width && cairo_image_surface_get_height(at->raster) == height) {
            dc->raster_surface = at->raster;
            dc->mask = at->mask;
            g_spares.erase(at);
            return;
        }
}

void keep_spare(cairo_surface_t *raster, cairo_surface_t *mask)
{
    if (raster) {
        std::lock_guard<std::mutex> hold(g_spares_lock);
        if (g_spares.size() < kSpareSurfaces && !cairo_surface_get_user_data(raster, &shared_pixels_key) &&
            cairo_surface_get_reference_count(raster) == 1 &&
            (!mask || cairo_surface_get_reference_count(mask) == 1)) {
            g_spares.push_back({raster, mask});
            return;
        }
    }
    cairo_surface_destroy(raster);
    cairo_surface_destroy(mask);
}

}  // namespace

namespace {

std::atomic<size_t> g_live_contexts{0};
std::atomic<int> g_refuse_after{-1};

}  // namespace

size_t win_dc_live(void)
{
    return g_live_contexts.load();
}

void win_dc_refuse_after(int count)
{
    g_refuse_after.store(count);
}

win_dc *win_dc_create(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    // a test's memory running out after that many more contexts
    for (int left = g_refuse_after.load(); left >= 0;) {
        if (left == 0)
            return nullptr;
        if (g_refuse_after.compare_exchange_weak(left, left - 1))
            break;
    }
    auto *dc = new win_dc;
    dc->width = width;
    dc->height = height;
    // without a spare, the raster and mask are made when first reached
    take_spare(width, height, dc);
    dc->blank = true;
    dc->counted = true;
    ++g_live_contexts;
    win_dc_clear_clip(dc);
    return dc;
}

void win_dc_destroy(win_dc *dc)
{
    if (!dc)
        return;
    win_internal::drop_recorder(dc);
    // Contexts still borrowing from this raster take their pixels while it is there; one
    // going without its release owes nothing.
    while (!dc->borrowers.empty())
        win_internal::take_all(dc->borrowers.back());
    if (dc->lender)
        win_internal::stop_borrowing(dc);
    win_internal::release_palette(dc);
    keep_spare(dc->raster_surface, dc->mask);
    if (dc->document)
        cairo_surface_destroy(dc->document);
    if (dc->counted)
        --g_live_contexts;
    delete dc;
}

int win_dc_width(const win_dc *dc) { return dc->width; }
int win_dc_height(const win_dc *dc) { return dc->height; }

void win_dc_set_pen(win_dc *dc, int style, int width, uint32_t colour)
{
    dc->pen_style = style;
    dc->pen_width = width;
    dc->pen_colour = win_internal::device_colour(dc, colour);
    win_internal::record_pen(dc);
}

void win_dc_set_brush_null(win_dc *dc)
{
    dc->brush_kind = 0;
    win_internal::record_brush(dc);
}

void win_dc_set_brush_solid(win_dc *dc, uint32_t colour)
{
    dc->brush_kind = 1;
    dc->brush_colour = win_internal::device_colour(dc, colour);
    win_internal::record_brush(dc);
}

void win_dc_set_brush_pattern(win_dc *dc, const uint8_t rows[8])
{
    dc->brush_kind = 2;
    std::memcpy(dc->pattern, rows, 8);
    win_internal::record_brush(dc);
}

void win_dc_get_pen(const win_dc *dc, win_pen *pen)
{
    pen->style = dc->pen_style;
    pen->width = dc->pen_width;
    pen->colour = dc->pen_colour;
}

void win_dc_get_brush(const win_dc *dc, win_brush *brush)
{
    brush->kind = dc->brush_kind;
    brush->colour = dc->brush_colour;
    std::memcpy(brush->pattern, dc->pattern, 8);
}

namespace {
std::atomic<size_t> g_brushes{0};
}

win_brush *win_brush_create(const win_brush *value)
{
    auto *brush = new (std::nothrow) win_brush(*value);
    if (brush)
        ++g_brushes;
    return brush;
}

void win_brush_delete(win_brush *brush)
{
    if (!brush || brush == win_stock_white_brush())
        return;
    --g_brushes;
    delete brush;
}

size_t win_brush_count(void) { return g_brushes; }

const win_brush *win_stock_white_brush(void)
{
    static const win_brush white{1, 0xFFFFFF, {}};
    return &white;
}

void win_dc_set_brush(win_dc *dc, const win_brush *brush)
{
    dc->brush_kind = brush->kind;
    dc->brush_colour = win_internal::device_colour(dc, brush->colour);
    std::memcpy(dc->pattern, brush->pattern, 8);
    win_internal::record_brush(dc);
}

void win_dc_set_brush_origin(win_dc *dc, int x, int y)
{
    dc->brush_x = x;
    dc->brush_y = y;
}

void win_dc_set_text_colour(win_dc *dc, uint32_t colour)
{
    dc->text_colour = win_internal::device_colour(dc, colour);
    win_internal::record_colour(dc, win_internal::META_SETTEXTCOLOR, dc->text_colour);
}
void win_dc_set_bk_colour(win_dc *dc, uint32_t colour)
{
    dc->bk_colour = win_internal::device_colour(dc, colour);
    win_internal::record_colour(dc, win_internal::META_SETBKCOLOR, dc->bk_colour);
}
uint32_t win_dc_text_colour(const win_dc *dc) { return dc->text_colour; }
uint32_t win_dc_bk_colour(const win_dc *dc) { return dc->bk_colour; }
void win_dc_set_bk_mode(win_dc *dc, int mode)
{
    dc->bk_mode = mode;
    win_internal::record_word(dc, win_internal::META_SETBKMODE, uint16_t(mode));
}
int win_dc_bk_mode(const win_dc *dc) { return dc->bk_mode; }
void win_dc_set_rop2(win_dc *dc, int rop)
{
    dc->rop = rop;
    win_internal::record_word(dc, win_internal::META_SETROP2, uint16_t(rop));
}
int win_dc_rop2(const win_dc *dc) { return dc->rop; }

void win_dc_viewport_origin(const win_dc *dc, int *x, int *y)
{
    *x = dc->origin_x;
    *y = dc->origin_y;
}

void win_dc_brush_origin(const win_dc *dc, int *x, int *y)
{
    *x = dc->brush_x;
    *y = dc->brush_y;
}

void win_dc_set_viewport_origin(win_dc *dc, int x, int y)
{
    dc->origin_x = x;
    dc->origin_y = y;
}

void win_dc_set_clip(win_dc *dc, int left, int top, int right, int bottom)
{
    left = std::max(0, std::min(left, dc->width));
    top = std::max(0, std::min(top, dc->height));
    right = std::max(left, std::min(right, dc->width));
    bottom = std::max(top, std::min(bottom, dc->height));
    dc->clip.clear();
    if (right > left && bottom > top)
        dc->clip.push_back(win_region::rect{left, top, right, bottom});
    if (dc->has_visible)
        dc->clip = win_internal::combine_rects(dc->clip, dc->visible, WIN_RGN_AND);
}

void win_dc_clear_clip(win_dc *dc) { win_dc_set_clip(dc, 0, 0, dc->width, dc->height); }

void win_dc_clip_box(const win_dc *dc, int *left, int *top, int *right, int *bottom)
{
    win_region box;
    box.rects = dc->clip;
    win_region_box(&box, left, top, right, bottom);
    *left -= dc->origin_x;
    *top -= dc->origin_y;
    *right -= dc->origin_x;
    *bottom -= dc->origin_y;
}

void win_dc_move_to(win_dc *dc, int x, int y)
{
    win_internal::record_point(dc, win_internal::META_MOVETO, x, y);
    dc->pos_x = x;
    dc->pos_y = y;
}

void win_dc_current_position(const win_dc *dc, int *x, int *y)
{
    *x = dc->pos_x;
    *y = dc->pos_y;
}

void win_dc_line_to(win_dc *dc, int x, int y)
{
    win_internal::record_point(dc, win_internal::META_LINETO, x, y);
    shape_call drawing(dc);
    if (pen_drawn(dc)) {
        if (dc->pen_width <= 1) {
            thin_line(dc, dc->pos_x, dc->pos_y, x, y);
        } else {
            const int reach = dc->pen_width + 1;
            const win_region::rect around{std::min(dc->pos_x, x) + dc->origin_x - reach,
                                          std::min(dc->pos_y, y) + dc->origin_y - reach,
                                          std::max(dc->pos_x, x) + dc->origin_x + reach + 1,
                                          std::max(dc->pos_y, y) + dc->origin_y + reach + 1};
            const bool plain = dc->rop == WIN_R2_COPYPEN;
            cairo_t *cr = plain ? begin_plain_pen(dc, around) : begin_mask(dc, &around);
            cairo_move_to(cr, dc->pos_x + 0.5, dc->pos_y + 0.5);
            cairo_line_to(cr, x + 0.5, y + 0.5);
            set_stroke(dc, cr);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            keep_shape(dc, cr, PEN, true);
            cairo_stroke(cr);
            cairo_destroy(cr);
            if (!plain)
                apply_mask(dc, PEN, &around);
        }
    }
    dc->pos_x = x;
    dc->pos_y = y;
}

void win_dc_set_pixel(win_dc *dc, int x, int y, uint32_t colour)
{
    win_internal::record_pixel(dc, x, y, colour);
    x += dc->origin_x;
    y += dc->origin_y;
    if (!std::any_of(dc->clip.begin(), dc->clip.end(), [&](const win_region::rect &r) {
            return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        }))
        return;
    cairo_surface_t *image = win_internal::raster_in_clip(dc);
    cairo_surface_flush(image);
    auto *row = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(image) +
                                             size_t(y) * cairo_image_surface_get_stride(image));
    // a palette-relative pixel takes the colour the display gives it, a plain one is kept
    row[x] = to_pixel((colour & 0x02000000) ? win_internal::device_colour(dc, colour) : colour & 0xFFFFFF);
    cairo_surface_mark_dirty(image);
}

uint32_t win_dc_get_pixel(const win_dc *dc, int x, int y)
{
    x += dc->origin_x;
    y += dc->origin_y;
    if (x < 0 || y < 0 || x >= dc->width || y >= dc->height)
        return 0xFFFFFFFF;
    cairo_surface_t *image = win_internal::raster(dc);
    cairo_surface_flush(image);
    auto *row = reinterpret_cast<const uint32_t *>(
        cairo_image_surface_get_data(image) + size_t(y) * cairo_image_surface_get_stride(image));
    return from_pixel(row[x] & 0xFFFFFF);
}

void win_dc_polyline(win_dc *dc, const int *xy, int count)
{
    if (count < 2)
        return;
    win_internal::record_points(dc, win_internal::META_POLYLINE, xy, count);
    win_internal::unrecorded quiet(dc);
    int x = dc->pos_x, y = dc->pos_y;
    win_dc_move_to(dc, xy[0], xy[1]);
    for (int i = 1; i < count; ++i)
        win_dc_line_to(dc, xy[2 * i], xy[2 * i + 1]);
    dc->pos_x = x;
    dc->pos_y = y;
}

void win_dc_polygon(win_dc *dc, const int *xy, int count)
{
    if (count < 2)
        return;
    win_internal::record_points(dc, win_internal::META_POLYGON, xy, count);
    shape_call drawing(dc);
    cairo_t *cr = begin_mask(dc);
    cairo_move_to(cr, xy[0] + 0.5, xy[1] + 0.5);
    for (int i = 1; i < count; ++i)
        cairo_line_to(cr, xy[2 * i] + 0.5, xy[2 * i + 1] + 0.5);
    cairo_close_path(cr);
    fill_and_stroke(dc, cr, true);
}

void win_dc_rectangle(win_dc *dc, int left, int top, int right, int bottom)
{
    win_internal::record_box(dc, win_internal::META_RECTANGLE, left, top, right, bottom);
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right == left || bottom == top)
        return;
    const win_region::rect inside{left + dc->origin_x, top + dc->origin_y, right + dc->origin_x,
                                  bottom + dc->origin_y};
    shape_call drawing(dc);
    if (dc->brush_kind == 1) {
        solid_fill(dc, inside);
    } else if (dc->brush_kind != 0) {
        cairo_t *cr = begin_mask(dc, &inside);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        keep_shape(dc, cr, BRUSH, false);
        cairo_fill(cr);
        cairo_destroy(cr);
        apply_mask(dc, BRUSH, &inside);
    }
    if (!pen_drawn(dc))
        return;
    if (dc->pen_width <= 1) {
        int xy[] = {left, top, right - 1, top, right - 1, bottom - 1, left, bottom - 1, left, top};
        int x = dc->pos_x, y = dc->pos_y;
        win_dc_move_to(dc, xy[0], xy[1]);
        for (int i = 1; i < 5; ++i)
            win_dc_line_to(dc, xy[2 * i], xy[2 * i + 1]);
        // the walk leaves out the closing point, which is also the first one, so all pixels
        // of the frame are drawn exactly once (xor stays exact)
        dc->pos_x = x;
        dc->pos_y = y;
        return;
    }
    cairo_t *cr = begin_mask(dc);
    double half = dc->pen_width / 2.0;
    cairo_rectangle(cr, left + half, top + half, right - left - dc->pen_width,
                    bottom - top - dc->pen_width);
    cairo_set_line_width(cr, dc->pen_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    const win_region::rect around = touched(cr, true);
    keep_shape(dc, cr, PEN, true);
    cairo_stroke(cr);
    cairo_destroy(cr);
    apply_mask(dc, PEN, &around);
}

void win_dc_round_rect(win_dc *dc, int left, int top, int right, int bottom, int ew, int eh)
{
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    double rx = std::min(ew / 2.0, (right - left) / 2.0), ry = std::min(eh / 2.0, (bottom - top) / 2.0);
    shape_call drawing(dc);
    cairo_t *cr = begin_mask(dc);
    double l = left + 0.5, t = top + 0.5, r = right - 0.5, b = bottom - 0.5;
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
    } else {
        auto corner = [&](double cx, double cy, double a1, double a2) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, a1, a2);
            cairo_restore(cr);
        };
        cairo_new_sub_path(cr);
        corner(r - rx, t + ry, -M_PI / 2, 0);
        corner(r - rx, b - ry, 0, M_PI / 2);
        corner(l + rx, b - ry, M_PI / 2, M_PI);
        corner(l + rx, t + ry, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }
    fill_and_stroke(dc, cr, true);
}

void win_dc_ellipse(win_dc *dc, int left, int top, int right, int bottom)
{
    win_internal::record_box(dc, win_internal::META_ELLIPSE, left, top, right, bottom);
    shape_call drawing(dc);
    ellipse_box b = box_of(dc, left, top, right, bottom);
    cairo_t *cr = begin_mask(dc);
    cairo_new_sub_path(cr);
    arc_path(cr, b, 0, 0);
    cairo_close_path(cr);
    fill_and_stroke(dc, cr, true);
}

void win_dc_arc(win_dc *dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye)
{
    curved(dc, 0, left, top, right, bottom, xs, ys, xe, ye);
}

void win_dc_chord(win_dc *dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye)
{
    curved(dc, 1, left, top, right, bottom, xs, ys, xe, ye);
}

void win_dc_pie(win_dc *dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye)
{
    curved(dc, 2, left, top, right, bottom, xs, ys, xe, ye);
}

// A plain copy between two rasters, which cannot overlap. Raster pixels are read without
// their unused top byte, so it is copied as it is.
static void copy_pixels(uint32_t *to, const uint32_t *from, int count)
{
    if (count > 0)
        std::memcpy(to, from, size_t(count) * sizeof(uint32_t));
}

void win_dc_blt(win_dc *dc, int x, int y, int width, int height, const win_dc *source, int sx, int sy,
                int rop)
{
    // Recorded as the ternary operation of the same effect: copy, or exclusive or.
    win_internal::record_block(dc, x, y, width, height, source, sx, sy, width, height,
                               rop == WIN_R2_XORPEN ? 0x00660046u : 0x00CC0020u);
    shape_call drawing(dc);
    keep_block(dc, x, y, width, height, source, sx, sy, rop);
    // Pixel by pixel in the order a reading and writing of each would go, so a copy within
    // one raster reads what it already wrote; the rasters are flushed and marked once.
    // The source first: a context borrowing from the destination takes its pixels before
    // they change.
    cairo_surface_t *from = win_internal::raster(source);
    cairo_surface_t *to = win_internal::raster_in_clip(dc);
    cairo_surface_flush(from);
    cairo_surface_flush(to);
    const uint8_t *from_data = cairo_image_surface_get_data(from);
    uint8_t *to_data = cairo_image_surface_get_data(to);
    const size_t from_stride = size_t(cairo_image_surface_get_stride(from));
    const size_t to_stride = size_t(cairo_image_surface_get_stride(to));
    // The clip is banded: the rectangles that hold a row lie left to right, so each row's
    // pixels are still reached in order.
    const int left = x + dc->origin_x, shift = sx + source->origin_x - left;
    for (int row = 0; row < height; ++row) {
        const int py = sy + row + source->origin_y, ty = y + row + dc->origin_y;
        if (py < 0 || py >= source->height || ty < 0 || ty >= dc->height)
            continue;
        const auto *from_row = reinterpret_cast<const uint32_t *>(from_data + size_t(py) * from_stride);
        auto *to_row = reinterpret_cast<uint32_t *>(to_data + size_t(ty) * to_stride);
        for (const win_region::rect &r : dc->clip) {
            if (ty < r.top || ty >= r.bottom)
                continue;
            const int first = std::max({r.left, left, -shift}), end = std::min({r.right, left + width, source->width - shift});
            if (from != to && rop != WIN_R2_XORPEN) {
                copy_pixels(to_row + first, from_row + first + shift, end - first);
                continue;
            }
            for (int tx = first; tx < end; ++tx) {
                const uint32_t s = from_row[tx + shift] & 0xFFFFFF;
                uint32_t &d = to_row[tx];
                d = rop == WIN_R2_XORPEN ? (s ^ d) & 0xFFFFFF : s;
            }
        }
    }
    cairo_surface_mark_dirty(to);
}

void win_dc_blt_mask(win_dc *dc, int x, int y, int width, int height, const win_dc *source, int sx,
                     int sy, uint32_t rop3)
{
    unsigned code = (rop3 >> 16) & 0xFF;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            uint32_t pixel = win_dc_get_pixel(source, sx + col, sy + row);
            if (pixel == 0xFFFFFFFF)
                continue;
            int tx = x + col, ty = y + row;
            uint32_t d = win_dc_get_pixel(dc, tx, ty);
            if (d == 0xFFFFFFFF)
                continue;
            uint32_t s = pixel == 0 ? dc->text_colour : dc->bk_colour;
            uint32_t p = dc->brush_colour;
            if (dc->brush_kind == 2) {
                int px = ((tx + dc->origin_x - dc->brush_x) % 8 + 8) % 8;
                int py = ((ty + dc->origin_y - dc->brush_y) % 8 + 8) % 8;
                p = (dc->pattern[py] & (0x80 >> px)) ? dc->text_colour : dc->bk_colour;
            } else if (dc->brush_kind == 0) {
                p = 0;
            }
            // each of the eight minterms of pattern, source and destination bits whose
            // code bit is set contributes its bits
            uint32_t out = 0;
            for (unsigned term = 0; term < 8; ++term)
                if (code & (1u << term))
                    out |= ((term & 4) ? p : ~p) & ((term & 2) ? s : ~s) & ((term & 1) ? d : ~d);
            win_dc_set_pixel(dc, tx, ty, out & 0xFFFFFF);
        }
}

win_dc *win_dc_copy(const win_dc *dc)
{
    if (!dc)
        return nullptr;
    win_dc *copy = win_dc_create(dc->width, dc->height);
    if (!copy)
        return nullptr;
    if (dc->blank)
        return copy;
    cairo_surface_t *from = win_internal::raster(dc), *to = win_internal::raster(copy);
    cairo_surface_flush(from);
    std::memcpy(cairo_image_surface_get_data(to), cairo_image_surface_get_data(from),
                size_t(cairo_image_surface_get_stride(from)) * size_t(dc->height));
    cairo_surface_mark_dirty(to);
    return copy;
}

// The clipboard's bitmap as bytes: 32-bit width and height, then the pixels row by row.
int win_clipboard_set_bitmap(const win_dc *bitmap)
{
    if (!bitmap)
        return 0;
    std::vector<uint8_t> bytes(8 + 4 * size_t(bitmap->width) * size_t(bitmap->height));
    auto put = [&](size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
    put(0, uint32_t(bitmap->width));
    put(4, uint32_t(bitmap->height));
    size_t at = 8;
    for (int y = 0; y < bitmap->height; ++y)
        for (int x = 0; x < bitmap->width; ++x, at += 4)
            put(at, win_dc_get_pixel(bitmap, x - bitmap->origin_x, y - bitmap->origin_y));
    return win_clipboard_set(WIN_CF_BITMAP, bytes.data(), bytes.size());
}

win_dc *win_clipboard_get_bitmap(void)
{
    size_t size = 0;
    const auto *bytes = static_cast<const uint8_t *>(win_clipboard_get(WIN_CF_BITMAP, &size));
    if (!bytes || size < 8)
        return nullptr;
    uint32_t width, height;
    std::memcpy(&width, bytes, 4);
    std::memcpy(&height, bytes + 4, 4);
    if (width == 0 || height == 0 || width > 32767 || height > 32767 || (size - 8) / 4 / width < height)
        return nullptr;
    win_dc *dc = win_dc_create(int(width), int(height));
    if (!dc)
        return nullptr;
    size_t at = 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x, at += 4) {
            uint32_t colour;
            std::memcpy(&colour, bytes + at, 4);
            win_dc_set_pixel(dc, int(x), int(y), colour);
        }
    return dc;
}

win_dc *win_dc_create_document(const char *path, int format, int width, int height)
{
    if (!path || (format != 1 && format != 2))
        return nullptr;
    win_dc *dc = win_dc_create(width, height);
    if (!dc)
        return nullptr;
    dc->document = format == 1 ? cairo_pdf_surface_create(path, width, height)
                               : cairo_ps_surface_create(path, width, height);
    if (cairo_surface_status(dc->document) != CAIRO_STATUS_SUCCESS) {
        win_dc_destroy(dc);
        return nullptr;
    }
    return dc;
}

int win_dc_is_document(const win_dc *dc) { return dc && dc->document ? 1 : 0; }


int win_dc_end_page(win_dc *dc)
{
    if (!dc || !dc->document)
        return 1;
    cairo_t *cr = cairo_create(dc->document);
    size_t texts = 0;
    if (dc->blank || dc->page_shapes_only) {
        // White paper with the page's shapes and texts in the order they were drawn: no
        // picture of the page.
        for (const win_dc::shape_op &op : dc->page_shapes) {
            win_internal::replay_text(dc, cr, texts, op.texts);
            texts = op.texts;
            cairo_save(cr);
            for (const win_region::rect &r : op.clip)
                cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
            cairo_clip(cr);
            if (op.pixels) {
                cairo_set_source_surface(cr, op.pixels.get(), op.block_x, op.block_y);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                cairo_rectangle(cr, op.block_x, op.block_y, cairo_image_surface_get_width(op.pixels.get()),
                                cairo_image_surface_get_height(op.pixels.get()));
                cairo_fill(cr);
                cairo_restore(cr);
                continue;
            }
            cairo_set_matrix(cr, &op.matrix);
            cairo_append_path(cr, op.path.get());
            win_internal::set_page_colour(cr, op.colour);
            if (op.stroke) {
                cairo_set_line_width(cr, op.line_width);
                cairo_set_line_cap(cr, op.cap);
                cairo_set_line_join(cr, op.join);
                cairo_set_dash(cr, op.dashes.data(), int(op.dashes.size()), 0);
                cairo_stroke(cr);
            } else {
                cairo_set_fill_rule(cr, op.rule);
                cairo_fill(cr);
            }
            cairo_restore(cr);
        }
    } else {
        // Drawn otherwise, the page is its raster with its texts above it.
        cairo_surface_t *image = win_internal::raster(dc);
        cairo_surface_flush(image);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
    }
    win_internal::replay_text(dc, cr, texts, dc->page_text.size());
    cairo_show_page(cr);
    cairo_destroy(cr);
    win_internal::start_document_page(dc);
    return cairo_surface_status(dc->document) == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

int win_dc_end_document(win_dc *dc)
{
    if (!dc || !dc->document)
        return 1;
    int status = win_dc_end_page(dc);
    cairo_surface_finish(dc->document);
    if (cairo_surface_status(dc->document) != CAIRO_STATUS_SUCCESS)
        status = 1;
    win_dc_destroy(dc);
    return status;
}

int win_dc_write_png(const win_dc *dc, const char *path)
{
    cairo_surface_t *image = win_internal::raster(dc);
    cairo_surface_flush(image);
    return cairo_surface_write_to_png(image, path) == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

// Bitmap resources of modules, by module and name; the process keeps a copy of each.
namespace {

std::mutex g_resource_lock;

std::map<std::pair<uint32_t, std::string>, win_dc *> &bitmap_resources()
{
    static std::map<std::pair<uint32_t, std::string>, win_dc *> resources;
    return resources;
}

}  // namespace

int win_add_bitmap_resource(uint32_t module, const char *name, const win_dc *bitmap)
{
    if (!name)
        return 0;
    win_dc *copy = nullptr;
    if (bitmap && !(copy = win_dc_copy(bitmap)))
        return 0;
    std::lock_guard<std::mutex> hold(g_resource_lock);
    win_dc *&slot = bitmap_resources()[{module, name}];
    win_dc_destroy(slot);
    slot = copy;
    if (!copy)
        bitmap_resources().erase({module, name});
    return 1;
}

win_dc *win_load_bitmap(uint32_t module, const char *name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_resource_lock);
    auto found = bitmap_resources().find({module, name});
    return found == bitmap_resources().end() ? nullptr : win_dc_copy(found->second);
}

}  // extern "C"
