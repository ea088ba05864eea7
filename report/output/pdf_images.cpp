// PDF image objects: the document's images, one image object shared by every drawing of the
// same image, placement on a page, and each object written once at the end of the first page
// that uses it: the source rows, LZW-compressed by the media codecs where the pixel layout
// allows, ASCII85-encoded. Indexed images carry their colour table as a palette stream.
#include "pdf_internal.h"

#include "mm_codec.h"
#include "ut_context.h"

#include <cstring>

namespace {

double pt(const pdf_writer *w, int32_t v)
{
    return v * w->gs.scale;
}

template <class T> bool make_room(pdf_list<T> &list, uint16_t step)
{
    if (list.count() < list.capacity)
        return true;
    // Counts stay within 16 bits: with a step of 10, a capacity of 65530 is above 65525 and the
    // list grows no more. Indexes therefore end at 65534, which leaves 0xFFFF free to mean "not
    // found" in pdf_register_image.
    if (list.capacity > 65535 - step)
        return false;
    try {
        list.items.reserve(size_t(list.capacity) + step);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Raised only after reserve has succeeded, so a failed call leaves the list as it was.
    list.capacity = static_cast<uint16_t>(list.capacity + step);
    return true;
}

// The results are single bits because they do two jobs: write_image picks the pixel layout by
// them, and they are ORed into the writer's procedure_sets. 4 is grey or bilevel, 8 is RGB, 16 is
// indexed colour.
uint8_t kind_of_type(uint8_t type)
{
    switch (type) {
    case 2: return 8;
    case 4: return 16;
    default: return 4;
    }
}

// The bytes of the source rectangle, row after row. A bilevel crop is shifted to start at
// the rectangle's first pixel, so that the written rows show exactly the cropped columns.
// Samples of 16 bits keep their high byte: PDF 1.1 readers take 8 bits per component.
std::vector<uint8_t> source_bytes(const pdf_image_pixels &image, const pdf_box &src, uint8_t kind)
{
    std::vector<uint8_t> out;
    // The casts rely on write_image having cut the rectangle to the image first; a negative x or
    // width would become a huge unsigned number here.
    uint32_t w = static_cast<uint32_t>(src.width), h = static_cast<uint32_t>(src.height);
    uint32_t x = static_cast<uint32_t>(src.x), y0 = static_cast<uint32_t>(src.y);
    bool bilevel = kind == 4 && image.depth == 1;
    size_t row_bytes = bilevel ? (w + 7) / 8 : size_t(w) * (kind == 8 ? 3 : 1);
    // The bilevel loop only sets bits and never clears one, so the buffer has to start at zero.
    out.assign(row_bytes * h, 0);
    for (uint32_t r = 0; r < h; ++r) {
        const uint8_t *row = image.rows + size_t(y0 + r) * image.stride;
        uint8_t *dst = out.data() + size_t(r) * row_bytes;
        if (bilevel) {
            for (uint32_t i = 0; i < w; ++i) {
                uint32_t bit = x + i;
                // Bits count from the high end of each byte. With x = 3, the first pixel is tested
                // with 0x10 in row[0] and lands on 0x80 in dst[0].
                if (row[bit / 8] & (0x80u >> (bit % 8)))
                    dst[i / 8] = static_cast<uint8_t>(dst[i / 8] | (0x80u >> (i % 8)));
            }
            // Pad bits past the crop stay white, as the rest of a bilevel row would be.
            for (uint32_t i = w; i < row_bytes * 8; ++i)
                dst[i / 8] = static_cast<uint8_t>(dst[i / 8] | (0x80u >> (i % 8)));
        } else if (kind == 8 && image.bits_per_sample == 16) {
            for (size_t i = 0; i < size_t(w) * 3; ++i)
                dst[i] = row[(size_t(x) * 3 + i) * 2];
        } else if (kind == 8) {
            std::memcpy(dst, row + size_t(x) * 3, size_t(w) * 3);
        } else {
            std::memcpy(dst, row + x, w);
        }
    }
    return out;
}

uint32_t compress_lzw(const std::vector<uint8_t> &input, uint32_t format, uint32_t width, uint32_t height,
                      std::vector<uint8_t> &output)
{
    ut_context *ctx = utcnc();
    if (!ctx)
        return PDF_ERR_IMAGE;
    // Stays an error until the compressed bytes have been copied out in full, so a failure at any
    // of the nested steps is reported.
    uint32_t status = PDF_ERR_IMAGE;
    if (mmcmst(ctx, nullptr) == MM_OK) {
        mmmm_segment *source = mmmmsa(ctx, static_cast<uint32_t>(input.size()), nullptr);
        mmmm_segment *dest = mmmmsa(ctx, 0, nullptr);
        if (source && dest &&
            (input.empty() || mmmmss(ctx, source, input.data(), 0, static_cast<uint32_t>(input.size())) == input.size())) {
            mmcm_codec_request request{};
            request.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
            request.source = source;
            request.kind = format;
            request.source_length = static_cast<uint32_t>(input.size());
            request.width = width;
            request.height = height;
            uint32_t position = 0;
            if (mmcmcp(ctx, MMCM_LZWN, &request, dest, &position) == MM_OK) {
                output.resize(position);
                if (position == 0 || mmmmsg(ctx, dest, output.data(), 0, position) == position)
                    status = 0;
            }
        }
        if (source)
            mmmmsf(ctx, source);
        if (dest)
            mmmmsf(ctx, dest);
        mmcmsd(ctx);
    }
    utcnd(ctx);
    return status;
}

uint32_t write_stream_body(pdf_writer *w, const std::string &encoded)
{
    uint32_t start = pdf_file_size(w);
    pdf_write(w, encoded.data(), encoded.size());
    uint32_t end = pdf_file_size(w);
    pdf_puts(w, "\nendstream\nendobj\n");
    // The caller has already promised this number in /Length as object_count + 1. No other object
    // may be created between that line and this one, or /Length would point elsewhere.
    uint32_t length = pdf_new_object(w);
    pdf_record_offset(w, length);
    return pdf_printf(w, "%ld 0 obj\n%ld\nendobj\n", long(length), long(end - start));
}

uint32_t write_image(pdf_writer *w, pdf_image_desc &d)
{
    // Set before anything can fail, so an image that returns an error is not tried again on a
    // later page.
    d.written = 1;
    if (!d.object_number)
        d.object_number = pdf_new_object(w);
    const pdf_image_pixels &image = *d.image;
    // The source rectangle is cut to the image, so that no row or column outside it is read.
    pdf_box src = d.source;
    // Moving the left edge to 0 takes the hidden part off the width: x = -5 with a width of 20
    // becomes x = 0 with 15.
    if (src.x < 0)
        src.width += src.x, src.x = 0;
    if (src.y < 0)
        src.height += src.y, src.y = 0;
    // In an image 100 wide, x = 90 with a width of 30 is cut to 10, while x = 120 gives -20 and is
    // turned away below.
    if (src.x + src.width > int32_t(image.width))
        src.width = int32_t(image.width) - src.x;
    if (src.y + src.height > int32_t(image.height))
        src.height = int32_t(image.height) - src.y;
    if (src.width <= 0 || src.height <= 0 || !image.rows)
        return PDF_ERR_IMAGE;

    pdf_record_offset(w, d.object_number);
    pdf_printf(w, "%ld 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Name /im%ld\n/Width %ld\n/Height %ld\n/BitsPerComponent ",
               long(d.object_number), long(d.name_number), long(src.width), long(src.height));
    // A kind of 0 means the caller gave none. pdf_place_image then had nothing to add to
    // procedure_sets, so the kind worked out from the image type is added here.
    if (d.colour_kind == 0) {
        d.colour_kind = kind_of_type(image.type);
        w->procedure_sets |= d.colour_kind;
    }
    uint32_t format = 0;
    if (d.colour_kind == 4) {
        pdf_printf(w, "%d\n/ColorSpace /DeviceGray\n", image.depth == 1 ? 1 : 8);
        format = image.depth == 1 ? MM_KIND_BILEVEL : MM_KIND_GREY8;
    } else if (d.colour_kind == 8) {
        pdf_puts(w, "8\n/ColorSpace /DeviceRGB\n");
        format = MM_KIND_RGB24;
    } else {
        uint16_t palette = 0;
        // This reserves the palette's object number but writes nothing, so it can run in the
        // middle of the image dictionary. pdf_write_images writes the stream once the images are
        // done.
        uint32_t status = pdf_register_palette(w, &image, &palette);
        if (status)
            return status;
        const pdf_palette &p = w->palettes.items[palette];
        // /Indexed wants the highest index, not the count: 256 colours give 255.
        // pdf_register_palette refuses an empty table, so the value does not fall to -1.
        pdf_printf(w, "8\n/ColorSpace [/Indexed /DeviceRGB %d %ld 0 R]\n", int(p.entry_count) - 1, long(p.object_number));
        format = MM_KIND_PALETTE8;
    }
    std::vector<uint8_t> input = source_bytes(image, src, d.colour_kind);
    std::vector<uint8_t> compressed;
    uint32_t status = compress_lzw(input, format, static_cast<uint32_t>(src.width), static_cast<uint32_t>(src.height),
                                   compressed);
    if (status)
        return status;
    std::string encoded = pdf_ascii85_encode(compressed.data(), compressed.size());
    // Filters are listed in the order a reader undoes them, the reverse of how the data was made.
    pdf_printf(w, "/Filter [/ASCII85Decode /LZWDecode]\n/Length %ld 0 R\n>>\nstream\n", long(w->object_count + 1));
    return write_stream_body(w, encoded);
}

} // namespace

uint32_t pdf_register_image(pdf_writer *w, pdf_image_desc *desc, int match_by_image)
{
    uint16_t found = 0xFFFF;
    for (uint16_t i = 0; i < w->image_records.count() && found == 0xFFFF; ++i) {
        const pdf_image_desc &r = w->image_records.items[i];
        // When both sides have a name, the names alone decide, and different names make different
        // records even for the same pixels. The image itself is compared only when a name is
        // missing and the caller allows it.
        if (!r.name.empty() && !desc->name.empty()) {
            if (r.name == desc->name)
                found = i;
        } else if (match_by_image && r.image == desc->image) {
            found = i;
        }
    }
    if (found != 0xFFFF) {
        desc->name_number = w->image_records.items[found].name_number;
    } else {
        if (!make_room(w->image_records, 10))
            return PDF_ERR_NOMEM;
        desc->name_number = pdf_file_size(w);
        pdf_image_desc copy = *desc;
        // A new record has no object and no output yet, whatever the caller's descriptor held. The
        // pixels are read only when pdf_write_images runs, so they must stay in place until then.
        copy.object_number = 0;
        copy.written = 0;
        w->image_records.items.push_back(std::move(copy));
        found = static_cast<uint16_t>(w->image_records.count() - 1);
    }
    for (uint16_t i : w->page_images.items)
        if (i == found)
            return 0;
    if (!make_room(w->page_images, 10))
        return PDF_ERR_NOMEM;
    w->page_images.items.push_back(found);
    return 0;
}

uint32_t pdf_place_image(pdf_writer *w, const pdf_box *r, const pdf_image_desc *desc)
{
    w->procedure_sets |= desc->colour_kind;
    // Image operators may not stand inside a text object, so an open one is ended first.
    uint32_t status = pdf_end_text(w);
    // The matrix stretches the unit square over the box. y is the top edge and grows upwards, so
    // the origin is y - height: at scale 1, x = 10, y = 100, width 30 and height 40 give "q 30.00
    // 0 0 40.00 10.00 60.00 cm".
    return status ?: pdf_printf(w, "q %.2f 0 0 %.2f %.2f %.2f cm /im%ld Do Q\n", pt(w, r->width), pt(w, r->height),
                                pt(w, r->x), pt(w, r->y - r->height), long(desc->name_number));
}

uint32_t pdf_register_palette(pdf_writer *w, const pdf_image_pixels *table, uint16_t *index)
{
    for (uint16_t i = 0; i < w->palettes.count(); ++i)
        if (w->palettes.items[i].table == table) {
            *index = i;
            return 0;
        }
    if (!make_room(w->palettes, 10))
        return PDF_ERR_NOMEM;
    if (!table->colours || table->colour_count == 0)
        return PDF_ERR_IMAGE;
    w->palettes.items.push_back({table, 0, table->colour_count, pdf_new_object(w)});
    *index = static_cast<uint16_t>(w->palettes.count() - 1);
    return 0;
}

uint32_t pdf_write_images(pdf_writer *w)
{
    // Images come first because write_image registers the palettes they need; the second loop then
    // finds those still unwritten.
    for (uint16_t index : w->page_images.items) {
        pdf_image_desc &d = w->image_records.items[index];
        if (d.written)
            continue;
        uint32_t status = write_image(w, d);
        if (status)
            return status;
    }
    for (pdf_palette &p : w->palettes.items) {
        if (p.written)
            continue;
        p.written = 1;
        pdf_record_offset(w, p.object_number);
        pdf_printf(w, "%ld 0 obj\n", long(p.object_number));
        std::vector<uint8_t> rgb;
        rgb.reserve(size_t(p.entry_count) * 3);
        for (uint16_t i = 0; i < p.entry_count; ++i) {
            const pdf_rgb &c = p.table->colours[i];
            rgb.push_back(static_cast<uint8_t>(c.red >> 8));
            rgb.push_back(static_cast<uint8_t>(c.green >> 8));
            rgb.push_back(static_cast<uint8_t>(c.blue >> 8));
        }
        std::string encoded = pdf_ascii85_encode(rgb.data(), rgb.size());
        pdf_printf(w, "<</Filter [/ASCII85Decode]\n/Length %d 0 R>>\nstream\n", int(w->object_count + 1));
        uint32_t status = write_stream_body(w, encoded);
        if (status)
            return status;
    }
    return 0;
}

std::string pdf_ascii85_encode(const uint8_t *bytes, size_t size)
{
    std::string out;
    if (size == 0)
        return out;
    out.reserve(size * 5 / 4 + size / 70 + 8);
    size_t line = 0;
    for (size_t i = 0; i < size; i += 4) {
        size_t n = size - i < 4 ? size - i : 4;
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = (v << 8) | (k < n ? bytes[i + k] : 0u);
        // The short form z stands for four zero bytes really present; a shorter last group of
        // zeros is spelt out in digits.
        if (v == 0 && n == 4) {
            out += 'z';
            ++line;
        } else {
            char digits[5];
            // Digits come out lowest first, so they are filled from the back. A last group of n
            // bytes keeps its first n + 1 digits: the single byte 01 makes 0x01000000 = 16777216,
            // whose leading digits 0 and 27 are written "!<".
            for (int k = 4; k >= 0; --k) {
                digits[k] = static_cast<char>(v % 85 + 33);
                v /= 85;
            }
            out.append(digits, n + 1);
            line += n + 1;
        }
        // Breaks fall between groups, so a broken line has 74 to 78 characters.
        if (line >= 74) {
            out += '\n';
            line = 0;
        }
    }
    out += "~>";
    return out;
}
