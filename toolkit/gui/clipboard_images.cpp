// Images on the clipboard: a source that reads the clipboard's device-independent bitmap
// (24-bit colour, or 1, 4 or 8 bits with colour entries), else its bitmap, and a sink that puts one there, with
// the image's tags beside it in the "quendal_imagetags" format. The headless clipboard holds
// bytes, not bitmap handles, so a bilevel image goes as a 1-bit bitmap of black and white
// entries. The clipboard comes from other programs: every size in its bitmap header is
// checked against the block before a row is read.
//
// Entry points: uiimcsc, uiimckc, uiimcla.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gui_internal.h"

namespace {

// Size of the header that the sink writes and load_bitmap lays out. A block read from the
// clipboard may carry a longer header, so load goes by the size word in the block instead.
constexpr int32_t HEADER = 40;

// Put together byte by byte, so neither the alignment of the block nor the byte order of the
// machine matters. The cast before the shift by 24 keeps the top byte out of an int's sign bit.
uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Bytes in a row, padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
// = 4 words, so 16 bytes.
size_t stride_of(int32_t width, int32_t bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

const char TAGS_FORMAT[] = "quendal_imagetags";

// ---- source ----

struct clip_source {
    ut_context *context;
    std::vector<uint8_t> dib;   // the clipboard's bitmap, copied
    // The entries are 4 bytes apiece and end where the pixel rows begin; there are none at 24
    // bits.
    int32_t width, height, bits, entries;
    size_t stride, pixels;      // row length, offset of the first row
    // Made by answer_format when first wanted and freed by source_destroy, so whoever gets it in a
    // format borrows it and must not destroy it.
    ui_colour_table *table;
    ui_image_rect rect;
    // Rows already delivered from rect, not a row number of the image.
    int32_t row;
};

// A clipboard bitmap (CF_BITMAP) read as a 24-bit device-independent bitmap: 0, or 1 when
// there is none.
int load_bitmap(clip_source *c)
{
    win_dc *bitmap = win_clipboard_get_bitmap();
    if (!bitmap)
        return 1;
    c->width = win_dc_width(bitmap);
    c->height = win_dc_height(bitmap);
    // Taking the pixels as 24 bits lets source_row treat this copy like any 24-bit block from the
    // clipboard.
    c->bits = 24;
    c->entries = 0;
    c->stride = stride_of(c->width, 24);
    c->pixels = HEADER;
    // The zero fill leaves the padding at 0. Of the header just the size word is written
    // afterwards, because the callbacks take the geometry from the fields and not from these
    // bytes.
    c->dib.assign(size_t(HEADER) + c->stride * size_t(c->height), 0);
    put32(c->dib.data(), HEADER);
    for (int32_t y = 0; y < c->height; ++y) {
        // Rows are stored bottom first: in a bitmap of height 3, y 0 goes to stored row 2.
        uint8_t *row = c->dib.data() + HEADER + c->stride * size_t(c->height - 1 - y);
        for (int32_t x = 0; x < c->width; ++x) {
            uint32_t colour = win_dc_get_pixel(bitmap, x, y);
            // The pixel holds red in its low byte and blue in bits 16 to 23, while the bitmap
            // wants blue first.
            row[3 * x] = uint8_t(colour >> 16);
            row[3 * x + 1] = uint8_t(colour >> 8);
            row[3 * x + 2] = uint8_t(colour);
        }
    }
    win_dc_destroy(bitmap);
    return 0;
}

// Reads and checks the clipboard's bitmap header: 0, 1 when there is none or it cannot be read.
int load(clip_source *c)
{
    size_t size = 0;
    const auto *block = static_cast<const uint8_t *>(win_clipboard_get(WIN_CF_DIB, &size));
    if (!block)
        return load_bitmap(c);
    // the header's own size word comes from the other program too: it must lie in the block
    if (size < size_t(HEADER) || get32(block) < uint32_t(HEADER) || get32(block) > size)
        return 1;
    // From here the fixed fields are known to lie in the block, and header is between 40 and size.
    // The reads below depend on those two tests.
    size_t header = get32(block);
    // Read as signed, so a top-down bitmap, which is marked by a negative height, is refused by
    // the next test; source_row can then count on bottom-up rows.
    int32_t width = int32_t(get32(block + 4)), height = int32_t(get32(block + 8));
    int32_t bits = get16(block + 14);
    uint32_t compression = get32(block + 16), used = get32(block + 32);
    // The limit of 32767 is the largest value that the int16_t sizes in answer_format can hold.
    // Compression 0 means plain rows, the one layout source_row reads.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || compression != 0)
        return 1;
    int32_t entries;
    switch (bits) {
    case 24: entries = 0; break;
    // Two entries whatever the header's count says; the 4 and 8 bit cases do go by that count.
    case 1: entries = 2; break;
    // A count of 0 means the full 16, and 20 is cut to 16. The minimum is taken unsigned, before
    // the cast, so a huge count cannot turn negative.
    case 4: entries = used ? int32_t(std::min<uint32_t>(used, 16)) : 16; break;
    case 8: entries = used ? int32_t(std::min<uint32_t>(used, 256)) : 256; break;
    default: return 1;
    }
    size_t stride = stride_of(width, bits);
    size_t pixels = header + 4 * size_t(entries);
    // The order matters: size - pixels would wrap if pixels were larger. Dividing avoids an
    // overflowing product. For 10 x 4 at 8 bits with count 0, pixels is 40 + 1024 = 1064 and
    // stride 12, so a block of 1112 bytes just passes: 48 / 12 = 4.
    if (pixels > size || (size - pixels) / stride < size_t(height))
        return 1;
    // The copy and the fields are set after every test has passed, so a refused block leaves the
    // source as it was. Rows are later read from this copy, not from the clipboard's memory.
    c->dib.assign(block, block + size);
    c->width = width;
    c->height = height;
    c->bits = bits;
    c->entries = entries;
    c->stride = stride;
    c->pixels = pixels;
    return 0;
}

// Fills in size, kind and depths from the loaded fields, and the colour table when with_table asks
// for it and the image is indexed. Needs a successful load first; answers 12 when the table cannot
// be made.
int answer_format(clip_source *c, ui_image_format *format, bool with_table)
{
    format->mask |= UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_DEPTHS;
    format->width = int16_t(c->width);
    format->height = int16_t(c->height);
    format->kind = c->bits == 24 ? UI_IM_RGB : UI_IM_INDEXED;
    format->red_bits = format->green_bits = format->blue_bits = 8;
    format->pixel_bits = 0;
    if (c->bits != 24 && with_table) {
        if (!c->table) {
            std::vector<uint16_t> colours(size_t(c->entries) * 3);
            // Found by counting back from the rows, which works for any header length: 16 entries
            // start 64 bytes before pixels.
            const uint8_t *quad = c->dib.data() + c->pixels - 4 * size_t(c->entries);
            for (int32_t i = 0; i < c->entries; ++i) {
                // An entry is blue, green, red and a spare byte; the table wants 16-bit red,
                // green, blue. A level of 255 becomes 65280.
                colours[3 * size_t(i)] = uint16_t(quad[4 * i + 2] * 256);
                colours[3 * size_t(i) + 1] = uint16_t(quad[4 * i + 1] * 256);
                colours[3 * size_t(i) + 2] = uint16_t(quad[4 * i] * 256);
            }
            ui_colour_desc desc{UI_CD_COLOURS, c->entries, colours.data()};
            c->table = uictc(c->context, &desc);
            if (!c->table)
                return 12;
        }
        format->mask |= UI_IMF_TABLE;
        format->colour_table = c->table;
    }
    return 0;
}

int source_start(void *client, ui_image_format *format)
{
    auto *c = static_cast<clip_source *>(client);
    // Reading needs the clipboard open at every step, not just at the start; the callbacks that
    // read it or the copy answer 9 otherwise.
    if (!gui::clipboard_is_open(c->context))
        return 9;
    if (int status = load(c); status != 0)
        return status;
    return answer_format(c, format, true);
}

int source_describe(void *client, ui_image_format *format)
{
    auto *c = static_cast<clip_source *>(client);
    if (!gui::clipboard_is_open(c->context))
        return 9;
    // The copy is empty before the first load and again after source_end, so describing works on
    // its own, without a start.
    if (c->dib.empty())
        if (int status = load(c); status != 0)
            return status;
    // The table is made here just when the caller's mask asks for it, while source_start always
    // includes it.
    return answer_format(c, format, (format->mask & UI_IMF_TABLE) != 0);
}

// Sets the region that source_row then delivers from the top, one row a call. A region reaching
// outside the image is refused, as source_row checks just the bottom edge.
int source_region(const ui_image_rect *rect, void *client)
{
    auto *c = static_cast<clip_source *>(client);
    if (!gui::clipboard_is_open(c->context))
        return 9;
    if (rect->x < 0 || rect->y < 0 || rect->x + rect->width > c->width || rect->y + rect->height > c->height)
        return 1;
    c->rect = *rect;
    c->row = 0;
    return 0;
}

int source_row(uint8_t *row, void *client)
{
    auto *c = static_cast<clip_source *>(client);
    if (!gui::clipboard_is_open(c->context))
        return 9;
    int32_t y = c->rect.y + c->row;
    if (y >= c->height)
        return 1;
    // y counts from the top and the rows are stored from the bottom: in an image of height 10, y 3
    // is stored row 6.
    const uint8_t *in = c->dib.data() + c->pixels + c->stride * size_t(c->height - 1 - y);
    if (c->bits == 24) {
        for (int32_t i = 0; i < c->rect.width; ++i) {
            int32_t x = c->rect.x + i;
            row[3 * i] = in[3 * x + 2];
            row[3 * i + 1] = in[3 * x + 1];
            row[3 * i + 2] = in[3 * x];
        }
    } else {
        // Spreads 1, 4 or 8 bit pixels to one index a byte, starting at the region's left edge.
        uiimzUnpackRow(in, row, c->rect.x, c->rect.width, c->bits);
    }
    ++c->row;
    return 0;
}

int source_end(void *client)
{
    auto *c = static_cast<clip_source *>(client);
    if (!gui::clipboard_is_open(c->context))
        return 9;
    // Clearing alone would keep the memory while the source lives on. An empty copy also tells
    // source_describe to load again.
    c->dib.clear();
    c->dib.shrink_to_fit();
    return 0;
}

void source_destroy(void *client)
{
    auto *c = static_cast<clip_source *>(client);
    if (c->table)
        uictd(c->context, c->table);
    delete c;
}

int source_tags(ui_image_tags *tags, void *client)
{
    auto *c = static_cast<clip_source *>(client);
    if (!gui::clipboard_is_open(c->context))
        return 9;
    uint32_t id = gui::clipboard_format_id(c->context, TAGS_FORMAT);
    if (!id)
        return 1;
    size_t size = 0;
    const auto *block = static_cast<const uint8_t *>(win_clipboard_get(id, &size));
    // No tags beside the image is not an error: the answer is success with a count of 0.
    if (!block) {
        tags->count = 0;
        tags->tags = nullptr;
        return 0;
    }
    return uiimzDecodeTags(c->context, tags, block, size);
}

int source_free_tags(ui_image_tags *tags, void *client)
{
    uiimzFreeTags(static_cast<clip_source *>(client)->context, tags);
    return 0;
}


int keep_requests(void *, ui_image_format *request)
{
    // Clears the request bits outside 0x17. The sink's counterpart keeps 0x1F, which is bit 0x8
    // more.
    request->mask &= 0x17;
    return 0;
}

// ---- sink ----

struct clip_sink {
    ut_context *context;
    // The whole block as it will go to the clipboard: header, colour entries, then rows bottom
    // first.
    std::vector<uint8_t> dib;
    int32_t width, height, bits, entries;
    size_t stride;
    int32_t row;
    // True from sink_start, when an indexed image came without a usable table, until
    // sink_negotiate has written the entries.
    bool table_pending;
};

// Writes the table's colours as blue, green, red, keeping the high byte of every 16-bit level. If
// the table cannot be read, the entries stay as they were.
void write_entries(clip_sink *c, ui_colour_table *table)
{
    ui_colour_desc desc{UI_CD_COLOURS, 0, nullptr};
    if (uictg(c->context, table, &desc) != 0)
        return;
    // sink_start makes room for 256 entries, so a longer table must be cut here.
    int32_t n = std::min(desc.count, 256);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t *quad = c->dib.data() + HEADER + 4 * i;
        quad[0] = uint8_t(desc.colours[3 * i + 2] >> 8);
        quad[1] = uint8_t(desc.colours[3 * i + 1] >> 8);
        quad[2] = uint8_t(desc.colours[3 * i] >> 8);
    }
    put32(c->dib.data() + 32, uint32_t(n));
    uictf(c->context, &desc);
}

int sink_start(const ui_image_point *, ui_image_format *format, void *client)
{
    auto *c = static_cast<clip_sink *>(client);
    if (!gui::clipboard_is_open(c->context))
        return 9;
    if (!(format->mask & UI_IMF_SIZE) || format->width <= 0 || format->height <= 0)
        return 1;
    c->width = format->width;
    c->height = format->height;
    c->table_pending = false;
    c->entries = 0;
    if (format->kind == UI_IM_INDEXED) {
        c->bits = 8;
        c->entries = 256;
        // A table of more than 256 colours cannot be addressed by the 8-bit indexes written here,
        // so it counts as none.
        bool usable = (format->mask & UI_IMF_TABLE) && format->colour_table && format->colour_table->count <= 256;
        if (!usable) {
            // ask the copy for a table of 256 colours and take it in negotiation
            format->mask = (format->mask & ~uint32_t(UI_IMF_TABLE)) | UI_IMF_COUNT;
            format->colour_count = 256;
            format->colour_table = nullptr;
            c->table_pending = true;
        }
        format->red_bits = format->green_bits = format->blue_bits = 8;
        format->pixel_bits = 0;
    } else if (format->kind == UI_IM_BILEVEL) {
        c->bits = 1;
        c->entries = 2;
        format->red_bits = format->green_bits = format->blue_bits = 0;
        format->pixel_bits = 1;
    } else {
        // Any other kind, grey included, is turned into RGB in the format, so sink_row can expect
        // 3 bytes a pixel.
        format->kind = UI_IM_RGB;
        c->bits = 24;
        format->red_bits = format->green_bits = format->blue_bits = 8;
        format->pixel_bits = 0;
    }
    format->mask |= UI_IMF_KIND | UI_IMF_DEPTHS;
    c->stride = stride_of(c->width, c->bits);
    // The zero fill does work: it gives row padding, the compression word and the high bytes of
    // the 16-bit header fields their value of 0.
    c->dib.assign(size_t(HEADER) + 4 * size_t(c->entries) + c->stride * size_t(c->height), 0);
    uint8_t *h = c->dib.data();
    put32(h, HEADER);
    put32(h + 4, uint32_t(c->width));
    put32(h + 8, uint32_t(c->height));
    h[12] = 1;
    h[14] = uint8_t(c->bits);
    put32(h + 20, uint32_t(c->stride * size_t(c->height)));
    put32(h + 32, uint32_t(c->entries));
    if (c->bits == 1)
        std::memset(h + HEADER + 4, 0xFF, 3);  // entry 0 black, entry 1 white
    else if (c->bits == 8 && !c->table_pending)
        write_entries(c, format->colour_table);
    c->row = 0;
    return 0;
}

int sink_row(uint8_t *row, void *client)
{
    auto *c = static_cast<clip_sink *>(client);
    if (!gui::clipboard_is_open(c->context))
        return 9;
    // A row beyond the height would be placed before the pixel rows, over the entries or header,
    // so it is refused.
    if (c->row >= c->height)
        return 1;
    uint8_t *out = c->dib.data() + HEADER + 4 * size_t(c->entries) + c->stride * size_t(c->height - 1 - c->row);
    if (c->bits == 24) {
        for (int32_t i = 0; i < c->width; ++i) {
            out[3 * i] = row[3 * i + 2];
            out[3 * i + 1] = row[3 * i + 1];
            out[3 * i + 2] = row[3 * i];
        }
    } else {
        // Bilevel rows arrive packed, so 10 pixels are 2 bytes. The length is that of the pixels
        // and not the stride, which leaves the padding 0.
        std::memcpy(out, row, c->bits == 8 ? size_t(c->width) : size_t(c->width + 7) / 8);
    }
    ++c->row;
    return 0;
}

int sink_end(void *client)
{
    auto *c = static_cast<clip_sink *>(client);
    if (!gui::clipboard_is_open(c->context))
        return 9;
    int ok = win_clipboard_set(WIN_CF_DIB, c->dib.data(), c->dib.size());
    c->dib.clear();
    return ok ? 0 : 1;
}

int sink_negotiate(const ui_image_format *source_format, void *client, ui_image_format *format)
{
    auto *c = static_cast<clip_sink *>(client);
    // Works once: after the entries are written the flag is cleared, and later rounds change
    // nothing.
    if (!c->table_pending || source_format->kind != UI_IM_INDEXED)
        return 0;
    // Without a table all entries would stay 0 and the image would come out black, so the copy is
    // refused.
    if (!(source_format->mask & UI_IMF_TABLE) || !source_format->colour_table)
        return 1;
    write_entries(c, source_format->colour_table);
    format->mask |= UI_IMF_TABLE;
    format->colour_table = source_format->colour_table;
    c->table_pending = false;
    return 0;
}

int sink_tags(ui_image_tags *tags, void *client)
{
    auto *c = static_cast<clip_sink *>(client);
    if (!gui::clipboard_is_open(c->context))
        return 9;
    uint32_t id = gui::clipboard_format_id(c->context, TAGS_FORMAT);
    if (!id)
        return 1;
    uint8_t *block = nullptr;
    size_t size = 0;
    if (int status = uiimzEncodeTags(c->context, tags, &block, &size); status != 0)
        return status;
    int ok = win_clipboard_set(id, block, size);
    // The encoded block is this function's to free, whether or not the clipboard took it.
    uiapcfr(c->context, block);
    return ok ? 0 : 1;
}

int keep_sink_requests(void *, ui_image_format *request)
{
    request->mask &= 0x1F;
    return 0;
}

void sink_destroy(void *client)
{
    delete static_cast<clip_sink *>(client);
}

}  // namespace

extern "C" {

ui_image_source *uiimcsc(ut_context *context)
{
    auto *client = new (std::nothrow) clip_source{};
    if (!client)
        return nullptr;
    client->context = context;
    ui_image_source_desc desc{};
    desc.mask = UI_IMS_START | UI_IMS_BEGIN_REGION | UI_IMS_READ_ROW | UI_IMS_END | UI_IMS_DESCRIBE |
                UI_IMS_DESTROY | UI_IMS_TAGS | UI_IMS_CLIENT | UI_IMS_NEGOTIATE | UI_IMS_RESTRICT |
                UI_IMS_START_ROWS;
    desc.start = source_start;
    desc.describe = source_describe;
    desc.begin_region = source_region;
    desc.read_row = source_row;
    desc.end = source_end;
    desc.destroy = source_destroy;
    desc.get_tags = source_tags;
    desc.free_tags = source_free_tags;
    desc.negotiate = [](const ui_image_format *, void *, ui_image_format *) { return 0; };
    desc.restrict_request = keep_requests;
    desc.start_rows = gui::no_image_step;
    desc.client_data = client;
    ui_image_source *source = uiimsc(context, &desc);
    // When no source was made, the client is deleted here; otherwise source_destroy does it.
    if (!source)
        delete client;
    return source;
}

ui_image_sink *uiimckc(ut_context *context)
{
    auto *client = new (std::nothrow) clip_sink{};
    if (!client)
        return nullptr;
    client->context = context;
    ui_image_sink_desc desc{};
    desc.mask = UI_IMK_START | UI_IMK_WRITE_ROW | UI_IMK_END | UI_IMK_DESTROY | UI_IMK_PUT_TAGS |
                UI_IMK_CLIENT | UI_IMK_NEGOTIATE | UI_IMK_RESTRICT | UI_IMK_START_ROWS;
    desc.start = sink_start;
    desc.write_row = sink_row;
    desc.end = sink_end;
    desc.destroy = sink_destroy;
    desc.put_tags = sink_tags;
    desc.negotiate = sink_negotiate;
    desc.restrict_request = keep_sink_requests;
    desc.start_rows = gui::no_image_step;
    desc.client_data = client;
    ui_image_sink *sink = uiimkc(context, &desc);
    if (!sink)
        delete client;
    return sink;
}

int uiimcla(ut_context *)
{
    // A null size will do because just the presence of either form counts. The header is not
    // examined, so load may still refuse what is announced here.
    return win_clipboard_get(WIN_CF_DIB, nullptr) || win_clipboard_get(WIN_CF_BITMAP, nullptr) ? 1 : 0;
}

}  // extern "C"
