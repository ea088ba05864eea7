// The spine of the PDF writer: the writer state, the file's header and fixed objects, object
// numbering with the table of byte offsets, the begin and end of each page and the catalog,
// page tree, cross-reference table and trailer written when the run ends.
//
// Invariants:
//   1. Object numbers run 1, 2, 3 ... without gaps; object n's offset is offsets[n - 1].
//   2. A number gets a provisional offset (the file size) when it is handed out; the object
//      records its true offset just before its first byte, and every object is written once.
//   3. The file size is the bytes handed to the common area's file plus those pending in the
//      writer's buffer: the file is written from its start and never repositioned.
// States: created -> named (pdf_writer_set_name) -> file open (first pdf_begin_page) ->
// pages begun and ended (pdf_begin_page / pdf_end_page) -> finished (pdf_finish_document)
// -> destroyed (pdf_writer_destroy).
#include "pdf_internal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// The buffered output goes to the file in pieces of this size.
constexpr size_t kFlushAt = 64 * 1024;

uint32_t flush_pending(pdf_writer *w)
{
    if (w->failure)
        return w->failure;
    if (w->pending.empty() || !w->output_file)
        return 0;
    uint32_t status = scabwrite(w->memory, w->output_file, w->pending.data(), 1, w->pending.size(), nullptr);
    if (status) {
        w->failure = status;
        return status;
    }
    w->written += static_cast<uint32_t>(w->pending.size());
    w->pending.clear();
    return 0;
}

// The page list and the offset table grow by their steps; a failed growth keeps the old list.
template <class T> bool grow_to(std::vector<T> &v, uint32_t &capacity, uint32_t step, size_t needed)
{
    if (needed <= capacity)
        return true;
    try {
        v.reserve(capacity + step);
    } catch (const std::bad_alloc &) {
        return false;
    }
    capacity += step;
    return true;
}

uint32_t write_info(pdf_writer *w)
{
    uint32_t info = pdf_new_object(w);
    char date[64];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (std::strftime(date, sizeof date, "%a %b %d %r %Y)", &local) == 0)
        std::strcpy(date, ")");
    // /CreatorDate is the field readers of our older files look for; /CreationDate is the
    // standard key in the standard date form, which every PDF reader shows.
    char creation[64];
    long offset_minutes = local.tm_gmtoff / 60;
    char sign = offset_minutes < 0 ? '-' : '+';
    if (offset_minutes < 0)
        offset_minutes = -offset_minutes;
    std::snprintf(creation, sizeof creation, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  offset_minutes / 60, offset_minutes % 60);
    pdf_record_offset(w, info);
    pdf_printf(w, "%ld 0 obj\n<<\n/Creator (Kestor)\n/CreatorDate (%s\n/CreationDate (%s)", long(info), date,
               creation);
    pdf_puts(w, "\n/Author (Quendal Tarvex)\n/Producer (Quendal PDF driver)\n/Title ");
    // The title is the name after its last backslash or slash, each a whole character.
    const char *name = w->output_name;
    size_t length = std::strlen(name);
    size_t title_at = 0;
    pdf_scan_chars(w, name, length, [&](size_t at, size_t bytes) {
        if (bytes == 1 && (name[at] == '\\' || name[at] == '/'))
            title_at = at + 1;
    });
    return pdf_write_string(w, name + title_at, length - title_at) ?: pdf_puts(w, "\n>>\nendobj\n");
}

uint32_t open_file(pdf_writer *w)
{
    if (w->file >= 0) {
        // The file it is handed is new and empty: truncating it would change nothing but make
        // the file system start writing it to disk at its close, inside the run.
        w->output_file = scabfdopen(w->memory, w->file, w->output_name);
        if (w->output_file)
            w->file = -1;
    } else {
        scab_attributes attributes{};
        attributes.kind = SCAB_KIND_OPEN;
        attributes.mode = SCAB_MODE_CREATE | SCAB_MODE_WRITE | SCAB_MODE_TRUNCATE;
        attributes.position = 0;
        w->output_file = scabcreate(w->memory, w->output_name, &attributes);
    }
    if (!w->output_file)
        return PDF_ERR_NAME;
    // The writer gathers what it writes in pieces of its own: a buffer of the stream's would
    // only copy them again, and sizing it asks the system about the file.
    setvbuf(w->output_file->stream, nullptr, _IONBF, 0);
    w->written = 0;
    w->pending.clear();
    uint32_t status = pdf_puts(w, "%PDF-1.1\n");
    if (!status)
        status = write_info(w);
    if (status)
        return status;
    w->catalog_number = pdf_new_object(w);
    w->pages_number = pdf_new_object(w);
    pdf_record_offset(w, w->pages_number);
    pdf_printf(w, "%ld 0 obj\n<<\n/Type /Pages\n/Kids ", long(w->pages_number));
    w->kids_number = pdf_new_object(w);
    pdf_printf(w, "%ld 0 R\n/Count ", long(w->kids_number));
    w->page_count_number = pdf_new_object(w);
    return pdf_printf(w, "%ld 0 R\n>>\nendobj\n", long(w->page_count_number));
}

} // namespace

uint32_t pdf_write(pdf_writer *w, const char *bytes, size_t length)
{
    if (w->failure)
        return w->failure;
    w->pending.append(bytes, length);
    return pdf_flush_when_full(w);
}

uint32_t pdf_flush_when_full(pdf_writer *w)
{
    return w->pending.size() >= kFlushAt ? flush_pending(w) : 0;
}

namespace {

// Writes hundredths as "%.2f" writes them at `out`, which has room for 24 bytes; its length.
size_t put_hundredths(char *out, unsigned long long magnitude, bool minus)
{
    // Two digits at a time.
    static const char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char *p = out;
    if (minus)
        *p++ = '-';
    const unsigned long long whole = magnitude / 100;
    const unsigned hundredth = unsigned(magnitude - whole * 100);
    // A page's coordinates and lengths have at most four whole digits: written front to back
    // straight away, the rest by the library.
    if (whole < 10000) {
        const unsigned low = unsigned(whole) % 100, high = unsigned(whole) / 100;
        if (high >= 10) {
            *p++ = pairs[2 * high];
            *p++ = pairs[2 * high + 1];
        } else if (high) {
            *p++ = char('0' + high);
        }
        if (high || low >= 10) {
            *p++ = pairs[2 * low];
            *p++ = pairs[2 * low + 1];
        } else {
            *p++ = char('0' + low);
        }
    } else {
        p = std::to_chars(p, p + 20, whole).ptr;
    }
    *p++ = '.';
    *p++ = pairs[2 * hundredth];
    *p++ = pairs[2 * hundredth + 1];
    return size_t(p - out);
}

// Writes a number as printf's "%.2f" writes it at `out`, which has room for 24 bytes; its
// length, or 0 when printf must write it.
size_t put_fixed2(char *out, double value)
{
    // Coordinates are whole writer units times the scale, so their hundredths lie far from a
    // rounding tie; a value near one goes through printf, whose rounding is the reference.
    double hundredths = value * 100.0;
    if (!(hundredths > -1e15 && hundredths < 1e15))
        return 0;
    // Rounded half away from zero without a call into the maths library; where adding the
    // half moves a value that lies just short of a half, the distance below sends it to printf.
    long long rounded = static_cast<long long>(hundredths < 0 ? hundredths - 0.5 : hundredths + 0.5);
    double off = hundredths - double(rounded);
    if (off > 0.49 || off < -0.49)
        return 0;
    unsigned long long magnitude =
        rounded < 0 ? 0ull - static_cast<unsigned long long>(rounded) : static_cast<unsigned long long>(rounded);
    // printf keeps the sign of a negative value that rounds to zero ("-0.00").
    return put_hundredths(out, magnitude, rounded < 0 || (rounded == 0 && std::signbit(value)));
}

// Writes writer units in points as "%.2f" writes their product with the scale, at `out` as
// put_fixed2 does; `hundredths` is the graphics state's point_hundredths.
size_t put_points(char *out, const pdf_writer *w, int32_t units, long long hundredths)
{
    // Whole hundredths: the product with the scale lies within far less than half a hundredth
    // of them, so printf writes them, and a zero is the product's +0.
    if (hundredths) {
        const long long value = hundredths * units;
        return put_hundredths(out, static_cast<unsigned long long>(value < 0 ? -value : value), value < 0);
    }
    return put_fixed2(out, units * w->gs.scale);
}

} // namespace

uint32_t pdf_put_fixed2(pdf_writer *w, double value, char after)
{
    char buffer[32];
    size_t n = put_fixed2(buffer, value);
    if (!n)
        return pdf_printf(w, "%.2f%c", value, after);
    buffer[n++] = after;
    return pdf_write(w, buffer, n);
}

size_t pdf_format_points(const pdf_writer *w, const int32_t *units, int count, const char *tail, size_t tail_length,
                         char *out)
{
    if (count > 4 || tail_length > 16)
        return 0;
    const long long hundredths = w->gs.point_hundredths;
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const size_t n = put_points(out + at, w, units[i], hundredths);
        if (!n)
            return 0;
        at += n;
        out[at++] = ' ';
    }
    std::memcpy(out + at, tail, tail_length);
    return at + tail_length;
}

uint32_t pdf_put_points(pdf_writer *w, const int32_t *units, int count, const char *tail, size_t tail_length)
{
    // An operator's operands and the operator go to the output in one piece; a value printf
    // must write sends them one by one.
    char buffer[kPointsRoom];
    if (const size_t n = pdf_format_points(w, units, count, tail, tail_length, buffer))
        return pdf_write(w, buffer, n);
    for (int i = 0; i < count; ++i)
        pdf_put_fixed2(w, units[i] * w->gs.scale, ' ');
    return pdf_write(w, tail, tail_length);
}

uint32_t pdf_puts(pdf_writer *w, const char *text)
{
    return pdf_write(w, text, std::strlen(text));
}

uint32_t pdf_printf(pdf_writer *w, const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return PDF_ERR_NOMEM;
    if (size_t(n) < sizeof buffer)
        return pdf_write(w, buffer, size_t(n));
    std::string big(size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    return pdf_write(w, big.data(), size_t(n));
}

uint32_t pdf_file_size(const pdf_writer *w)
{
    return w->written + static_cast<uint32_t>(w->pending.size());
}

void pdf_record_offset(pdf_writer *w, uint32_t object)
{
    if (object >= 1 && object <= w->offsets.size())
        w->offsets[object - 1] = pdf_file_size(w);
}

uint32_t pdf_new_object(pdf_writer *w)
{
    if (!grow_to(w->offsets, w->offset_capacity, 512, w->offsets.size() + 1)) {
        w->failure = PDF_ERR_GROW;
        return 0;
    }
    w->offsets.push_back(pdf_file_size(w));
    return ++w->object_count;
}

uint32_t pdf_add_page_to_tree(pdf_writer *w)
{
    if (!grow_to(w->page_list, w->page_list_capacity, 20, w->page_list.size() + 1))
        return PDF_ERR_GROW;
    w->page_list.push_back(w->object_count);
    ++w->page_count;
    return 0;
}

uint32_t pdf_writer_create(ca_context *memory, const esv_lang *language, const esv_global *charset,
                           pdf_writer **out)
{
    *out = nullptr;
    pdf_writer *w = new (std::nothrow) pdf_writer;
    if (!w)
        return PDF_ERR_NOMEM;
    w->memory = memory;
    w->language = language;
    w->charset = charset;
    try {
        w->page_list.reserve(20);
        w->offsets.reserve(512);
    } catch (const std::bad_alloc &) {
        delete w;
        return PDF_ERR_NOMEM;
    }
    w->page_list_capacity = 20;
    w->offset_capacity = 512;
    pdf_reset_graphics_state(w);
    w->gs.units_per_inch = 72;
    w->gs.point_hundredths = 100;
    w->gs.scale = 1.0;
    *out = w;
    return 0;
}

uint32_t pdf_writer_set_name(pdf_writer *w, const char *name)
{
    std::free(w->output_name);
    w->output_name = nullptr;
    if (!name || !*name)
        return PDF_ERR_NAME;
    w->output_name = strdup(name);
    return w->output_name ? 0 : PDF_ERR_NOMEM;
}

void pdf_writer_set_file(pdf_writer *w, int fd)
{
    if (w->file >= 0)
        close(w->file);
    w->file = fd;
}

void pdf_writer_destroy(pdf_writer *w)
{
    if (!w)
        return;
    if (w->output_file) {
        flush_pending(w);
        scabclose(w->memory, w->output_file);
    }
    if (w->file >= 0)
        close(w->file);
    std::free(w->output_name);
    delete w;
}

uint32_t pdf_begin_page(pdf_writer *w, const pdf_box *media_box, const pdf_box *crop_box)
{
    if (!w->output_name)
        return PDF_ERR_NAME;
    if (!w->output_file) {
        uint32_t status = open_file(w);
        if (status)
            return status;
    }
    pdf_reset_graphics_state(w);
    w->procedure_sets = 0;
    w->page_fonts.items.clear();
    w->page_unicode_fonts.clear();
    w->page_images.items.clear();
    w->page_width = crop_box->width;
    w->page_height = crop_box->height;
    w->page_links.items.clear();

    w->current_page = pdf_new_object(w);
    uint32_t status = pdf_add_page_to_tree(w);
    if (status)
        return status;
    w->media_box = *media_box;
    w->crop_box = *crop_box;
    w->content_number = pdf_new_object(w);
    pdf_record_offset(w, w->content_number);
    pdf_printf(w, "%ld 0 obj\n<</Length ", long(w->content_number));
    w->length_number = pdf_new_object(w);
    status = pdf_printf(w, "%ld 0 R>>\nstream\n", long(w->length_number));
    w->stream_start = pdf_file_size(w);
    return status;
}

uint32_t pdf_end_page(pdf_writer *w)
{
    uint32_t status = pdf_end_text(w);
    if (status)
        return status;
    uint32_t stream_end = pdf_file_size(w);
    pdf_puts(w, "endstream\nendobj\n");
    pdf_record_offset(w, w->length_number);
    status = pdf_printf(w, "%ld 0 obj\n%ld\nendobj\n", long(w->length_number), long(stream_end - w->stream_start));
    if (!status)
        status = pdf_write_fonts(w);
    if (!status)
        status = pdf_write_images(w);
    if (status)
        return status;

    pdf_record_offset(w, w->current_page);
    const pdf_box &m = w->media_box;
    pdf_printf(w, "%ld 0 obj\n<<\n/Type /Page\n/MediaBox [%ld %ld %ld %ld]\n/Parent %ld 0 R\n/Resources <<",
               long(w->current_page), long(m.x), long(m.y), long(m.x + m.width), long(m.y + m.height),
               long(w->pages_number));
    if (w->procedure_sets) {
        static const char *const names[] = {"/PDF ", "/Text ", "/ImageB ", "/ImageC ", "/ImageI "};
        pdf_puts(w, "/ProcSet [ ");
        for (int bit = 0; bit < 5; ++bit)
            if (w->procedure_sets & (1 << bit))
                pdf_puts(w, names[bit]);
        pdf_puts(w, "] ");
    }
    if (!w->page_fonts.items.empty() || !w->page_unicode_fonts.empty()) {
        pdf_puts(w, "/Font << ");
        for (uint16_t slot : w->page_fonts.items)
            pdf_printf(w, "/F%d %ld 0 R ", int(slot), long(w->font_slots.items[slot].object_number));
        for (int16_t font : w->page_unicode_fonts)
            pdf_printf(w, "/U%d %ld 0 R ", int(font), long(pdf_unicode_font_object(w, font)));
        pdf_puts(w, ">> ");
    }
    if (!w->page_images.items.empty()) {
        pdf_puts(w, "/XObject << ");
        for (uint16_t index : w->page_images.items) {
            const pdf_image_desc &image = w->image_records.items[index];
            pdf_printf(w, "/im%d %ld 0 R ", int(image.name_number), long(image.object_number));
        }
        pdf_puts(w, ">> ");
    }
    const pdf_box &c = w->crop_box;
    pdf_printf(w, ">>\n/Contents %ld 0 R\n/CropBox [%ld %ld %ld %ld]\n", long(w->content_number), long(c.x),
               long(c.y), long(c.x + c.width), long(c.y + c.height));
    if (!w->page_links.items.empty()) {
        pdf_puts(w, "/Annots [ ");
        for (size_t i = 0; i < w->page_links.items.size(); ++i)
            pdf_printf(w, "%ld 0 R ", long(w->object_count + 1 + i));
        pdf_puts(w, "]");
    }
    status = pdf_puts(w, ">>\nendobj\n");
    return status ? status : pdf_write_link_annots(w);
}

uint32_t pdf_finish_document(pdf_writer *w)
{
    // A run that formatted no page leaves no file behind: there is nothing to finish.
    if (!w->output_file)
        return 0;
    // The machine's fonts embed the glyphs of every page, known only now.
    if (uint32_t status = pdf_write_unicode_fonts(w))
        return status;
    pdf_record_offset(w, w->catalog_number);
    pdf_printf(w, "%ld 0 obj\n<<\n/Type /Catalog\n/Pages %ld 0 R\n", long(w->catalog_number), long(w->pages_number));
    uint32_t dests = 0, outlines = 0;
    if (!w->named_dests.items.empty()) {
        dests = pdf_new_object(w);
        pdf_printf(w, "/Dests %ld 0 R\n", long(dests));
    }
    if (!w->bookmarks.items.empty()) {
        outlines = pdf_new_object(w);
        pdf_printf(w, "/PageMode /UseOutlines\n/Outlines %ld 0 R\n", long(outlines));
    }
    uint32_t status = pdf_puts(w, ">>\nendobj\n");
    if (!status && dests)
        status = pdf_write_dests(w, dests);
    if (!status && outlines)
        status = pdf_write_outlines(w, outlines);
    if (status)
        return status;

    pdf_record_offset(w, w->kids_number);
    pdf_printf(w, "%ld 0 obj\n[ ", long(w->kids_number));
    for (uint32_t page : w->page_list)
        pdf_printf(w, "%ld 0 R ", long(page));
    pdf_puts(w, "]\nendobj\n");
    pdf_record_offset(w, w->page_count_number);
    pdf_printf(w, "%ld 0 obj\n%ld\nendobj\n", long(w->page_count_number), long(w->page_count));

    uint32_t xref = pdf_file_size(w);
    pdf_printf(w, "xref\n0 %ld\n0000000000 65535 f \n", long(w->object_count + 1));
    // Each entry is 20 bytes: the line end here is a blank and a line feed.
    char entry[] = "0000000000 00000 n \n";
    for (uint32_t offset : w->offsets) {
        for (int digit = 9; digit >= 0; --digit, offset /= 10)
            entry[digit] = char('0' + offset % 10);
        pdf_write(w, entry, sizeof entry - 1);
    }
    status = pdf_printf(w, "trailer\n<<\n/Size %ld\n/Root %ld 0 R\n/Info 1 0 R\n>>\nstartxref\n%ld\n%%%%EOF",
                        long(w->object_count + 1), long(w->catalog_number), long(xref));
    if (!status)
        status = flush_pending(w);
    if (status)
        return status;
    w->final_size = pdf_file_size(w);
    status = scabclose(w->memory, w->output_file);
    w->output_file = nullptr;
    std::free(w->output_name);
    w->output_name = nullptr;
    return status;
}

uint32_t pdf_get_output_size(pdf_writer *w, uint32_t *size)
{
    if (!w->output_file) {
        *size = w->final_size;
        return 0;
    }
    uint32_t status = flush_pending(w);
    if (status)
        return status;
    scabflush(w->memory, w->output_file);
    return scabfsize(w->memory, w->output_file, size);
}
