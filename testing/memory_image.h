// A source and a sink over images held in memory, for the tests and the benchmark: the
// source answers its kind, depths and table and delivers rows of its region; the sink answers
// what it is set up to take and keeps every row it is given, with a log of its callbacks.
#pragma once

#include "ui_image.h"

#include <cstring>
#include <string>
#include <vector>

namespace memimg {

// Rows are packed with no padding, and a kind other than RGB and bilevel takes one byte a pixel.
// Bilevel rounds up to whole bytes, so a width of 9 needs (9 + 7) / 8 = 2.
inline size_t rowBytes(int kind, int width)
{
    if (kind == UI_IM_RGB)
        return size_t(width) * 3;
    if (kind == UI_IM_BILEVEL)
        return (size_t(width) + 7) / 8;
    return size_t(width);
}

// The rows lie back to back in one buffer. row() and bit() check nothing, so x and y must be
// within the image.
struct Image {
    int kind = UI_IM_GREY;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // rows of rowBytes(kind, width)
    uint16_t red_bits = 8, green_bits = 8, blue_bits = 8, pixel_bits = 0;
    // Borrowed: copies of the image share the pointer and nothing here frees it.
    ui_colour_table *table = nullptr;

    Image() = default;
    Image(int k, int w, int h) : kind(k), width(w), height(h), pixels(rowBytes(k, w) * size_t(h))
    {
        // One-channel kinds state their depth in pixel_bits alone, with the colour depths at zero;
        // other kinds keep 8, 8, 8 and 0.
        if (k == UI_IM_GREY || k == UI_IM_BILEVEL) {
            red_bits = green_bits = blue_bits = 0;
            pixel_bits = k == UI_IM_GREY ? 8 : 1;
        }
    }
    size_t stride() const { return rowBytes(kind, width); }
    uint8_t *row(int y) { return pixels.data() + stride() * size_t(y); }
    const uint8_t *row(int y) const { return pixels.data() + stride() * size_t(y); }
    // The leftmost pixel is the high bit of its byte: x = 10 reads byte 1 shifted right by 7 - 2 =
    // 5.
    int bit(int x, int y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
};

// The callbacks are static and reach their object through the client pointer, which make() sets to
// `this`; the object must therefore stay at its address for as long as the source is used.
struct Source {
    Image image;
    ui_image_source *source = nullptr;
    ui_image_rect region{};
    // Counted in image rows, not from the region's top.
    int next_row = 0;
    // Runs on over all regions, as beginRegion does not reset it. Rows are counted here and leave
    // no entry in the log.
    int rows_read = 0;
    std::string log;

    static int start(void *c, ui_image_format *f)
    {
        auto *s = static_cast<Source *>(c);
        s->log += "start;";
        const Image &im = s->image;
        // The format holds 16-bit sizes, so an image's sides must not exceed 32767.
        f->width = int16_t(im.width);
        f->height = int16_t(im.height);
        f->kind = im.kind;
        f->red_bits = im.red_bits;
        f->green_bits = im.green_bits;
        f->blue_bits = im.blue_bits;
        f->pixel_bits = im.pixel_bits;
        f->colour_table = im.table;
        if (!im.table)
            f->mask &= ~uint32_t(UI_IMF_TABLE);
        // The mask is only narrowed: a field the caller did not ask for is filled in but not
        // flagged as answered.
        f->mask &= UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_DEPTHS | UI_IMF_TABLE;
        return 0;
    }
    static int keepAll(void *, ui_image_format *) { return 0; }
    static int beginRegion(const ui_image_rect *r, void *c)
    {
        auto *s = static_cast<Source *>(c);
        s->log += "region;";
        s->region = *r;
        s->next_row = r->y;
        return 0;
    }
    static int readRow(uint8_t *row, void *c)
    {
        auto *s = static_cast<Source *>(c);
        const Image &im = s->image;
        // With a region of y = 2 and height 3, rows 2, 3 and 4 are delivered and the fourth call
        // returns 99, leaving the cursor where it was. Columns are not checked, so the region must
        // lie within the image's width.
        if (s->next_row >= s->region.y + s->region.height || s->next_row >= im.height)
            return 99; // read past the region: a fault of the caller
        const uint8_t *in = im.row(s->next_row++);
        ++s->rows_read;
        const int x0 = s->region.x, w = s->region.width;
        if (im.kind == UI_IM_BILEVEL) {
            // The loop only sets bits, so the caller's buffer has to be cleared first.
            std::memset(row, 0, rowBytes(UI_IM_BILEVEL, w));
            // A region may begin inside a byte, so bits are moved one at a time. With x0 = 3,
            // pixel 6 is image column 9: byte 1, shift 6, written to row[0] as 0x02.
            for (int x = 0; x < w; ++x)
                if ((in[(x0 + x) >> 3] >> (7 - ((x0 + x) & 7))) & 1)
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else {
            const size_t px = im.kind == UI_IM_RGB ? 3 : 1;
            std::memcpy(row, in + size_t(x0) * px, size_t(w) * px);
        }
        return 0;
    }
    static int end(void *c)
    {
        static_cast<Source *>(c)->log += "end;";
        return 0;
    }

    ui_image_source *make(ut_context *cx, uint32_t extra_mask = 0, const ui_image_source_desc *extra = nullptr)
    {
        ui_image_source_desc d{};
        d.mask = UI_IMS_START | UI_IMS_BEGIN_REGION | UI_IMS_READ_ROW | UI_IMS_END | UI_IMS_CLIENT |
                 UI_IMS_RESTRICT;
        d.start = start;
        d.begin_region = beginRegion;
        d.read_row = readRow;
        d.end = end;
        d.client_data = this;
        d.restrict_request = keepAll;
        source = uiimsc(cx, &d);
        // The extra fields go in through a second call once the source exists. The mask in `extra`
        // is ignored in favour of extra_mask, set on a copy so that the caller's descriptor is
        // unchanged.
        if (extra) {
            ui_image_source_desc e = *extra;
            e.mask = extra_mask;
            uiimss(cx, source, &e);
        }
        return source;
    }
};

// Set `bounded` before make(), which reads it once; the other settings are read when the callbacks
// run. Nothing is reset between runs, so rows and log entries accumulate in a sink used again.
struct Sink {
    // What the sink takes: kind 0 keeps the kind asked for.
    int kind = 0;
    uint16_t red_bits = 8, green_bits = 8, blue_bits = 8, pixel_bits = 0;
    bool answer_depths = true;
    int colour_count = 0;
    ui_colour_table *table = nullptr;
    bool take_source_table = false;
    bool bounded = false;
    ui_image_rect bounds{0, 0, -1, -1};

    ui_image_sink *sink = nullptr;
    ui_image_point origin{};
    ui_image_format request{};
    ui_image_format answer{};
    int width = 0, height = 0;
    int out_kind = 0;
    int table_count = 0; // count of the table negotiated (a copy's cube dies with the copy)
    std::vector<std::vector<uint8_t>> rows;
    std::string log;

    static int start(const ui_image_point *o, ui_image_format *f, void *c)
    {
        auto *k = static_cast<Sink *>(c);
        k->log += "start;";
        k->origin = *o;
        // Saved before any field is changed, so a test can compare what was asked with what was
        // answered.
        k->request = *f;
        if (k->kind)
            f->kind = k->kind;
        // Tested after the kind is overridden, so the depths fit the kind answered and not the one
        // requested.
        const bool oneChannel = f->kind == UI_IM_GREY || f->kind == UI_IM_BILEVEL;
        if (k->answer_depths) {
            f->red_bits = oneChannel ? 0 : k->red_bits;
            f->green_bits = oneChannel ? 0 : k->green_bits;
            f->blue_bits = oneChannel ? 0 : k->blue_bits;
            f->pixel_bits = oneChannel ? (k->pixel_bits ? k->pixel_bits : (f->kind == UI_IM_GREY ? 8 : 1)) : 0;
        } else {
            f->mask &= ~uint32_t(UI_IMF_DEPTHS);
        }
        f->colour_count = k->colour_count;
        f->colour_table = k->table;
        // The table flag survives when the sink has its own table, or when the kind is indexed and
        // a colour count is set; start() never adds the flag itself.
        if (!k->table && !(f->kind == UI_IM_INDEXED && k->colour_count))
            f->mask &= ~uint32_t(UI_IMF_TABLE);
        // writeRow measures each row by this width, so start() must run before the first row
        // arrives.
        k->width = f->width;
        k->height = f->height;
        k->answer = *f;
        return 0;
    }
    static int keepAll(void *, ui_image_format *) { return 0; }
    static int negotiate(const ui_image_format *source, void *c, ui_image_format *f)
    {
        auto *k = static_cast<Sink *>(c);
        k->log += "negotiate;";
        // The sink's own table wins: the source's is taken only when the format holds none.
        if (k->take_source_table && !f->colour_table && source->colour_table) {
            f->colour_table = source->colour_table;
            f->mask |= UI_IMF_TABLE;
        }
        k->table_count = f->colour_table ? f->colour_table->count : 0;
        // Replaces the answer kept by start(), so rows are measured by the negotiated kind.
        k->answer = *f;
        return 0;
    }
    static int writeRow(uint8_t *row, void *c)
    {
        auto *k = static_cast<Sink *>(c);
        k->out_kind = k->answer.kind;
        // The bytes are copied, so the row kept does not depend on the caller's buffer afterwards.
        k->rows.emplace_back(row, row + rowBytes(k->answer.kind, k->width));
        return 0;
    }
    static int end(void *c)
    {
        static_cast<Sink *>(c)->log += "end;";
        return 0;
    }
    static int boundsOf(ui_image_rect *r, void *c)
    {
        auto *k = static_cast<Sink *>(c);
        k->log += "bounds;";
        *r = k->bounds;
        return 0;
    }

    ui_image_sink *make(ut_context *cx)
    {
        ui_image_sink_desc d{};
        d.mask = UI_IMK_START | UI_IMK_WRITE_ROW | UI_IMK_END | UI_IMK_CLIENT | UI_IMK_RESTRICT |
                 UI_IMK_NEGOTIATE | (bounded ? UI_IMK_BOUNDS : 0);
        d.start = start;
        d.write_row = writeRow;
        d.end = end;
        d.client_data = this;
        d.restrict_request = keepAll;
        d.negotiate = negotiate;
        d.bounds = boundsOf;
        sink = uiimkc(cx, &d);
        return sink;
    }

    // The rows received, as one image.
    Image image() const
    {
        // The height is the number of rows received, which is less than the negotiated height if
        // delivery stopped early.
        Image im(answer.kind, width, int(rows.size()));
        for (size_t y = 0; y < rows.size(); ++y)
            std::memcpy(im.row(int(y)), rows[y].data(), rows[y].size());
        // Only the pointer is carried over, so the table must outlive any use of it through this
        // image.
        im.table = answer.colour_table;
        return im;
    }
};

} // namespace memimg
