// The GIF handler: reads one image (chosen by the request's image number) of a GIF87a or
// GIF89a file, interlaced or not, and writes GIF87a files of one image with a 256-entry
// global colour table. The LZW code stream is the codec manager's GIFC codec's business.
#include "handler_frame.h"

#include <algorithm>

namespace mmoi {

namespace {

// Reads in two stages: open() walks the headers, keeps the size, colour table and data offset, and
// closes the stream; the first row() then decodes the whole image, and later calls copy from it.
// region() must set the rectangle before rows are read.
class GifReader : public ReaderBase {
public:
    explicit GifReader(ut_context *cx) : ReaderBase(cx, "GIFF") {}
    int open() override;
    int region(const ui_image_rect *rect) override;
    int row(uint8_t *buffer) override;

private:
    int parse();
    int skip_sub_blocks();
    int decode();
    // Maps a displayed row to its position in the decoded data, which stays in file order.
    uint32_t stored_row(uint32_t y) const { return interlaced_ ? row_map_[y] : y; }

    bool interlaced_ = false;
    std::vector<uint16_t> row_map_;
    uint32_t data_offset_ = 0;
    uint16_t codec_ = 0;
    uint32_t next_ = 0;
};

// Steps over a chain of blocks, each a length byte followed by that many bytes, up to and
// including the zero length that ends it. The stream must stand on a length byte.
int GifReader::skip_sub_blocks()
{
    for (;;) {
        uint8_t n;
        if (stream->read(&n, 1) != 1)
            return kStream;
        if (n == 0)
            return kOk;
        if (!stream->seek(n, 1))
            return kStream;
    }
}

int GifReader::parse()
{
    uint8_t h[13];
    if (stream->read(h, 13) != 13)
        return kStream;
    if (std::memcmp(h, "GIF", 3) != 0)
        return kBadData;
    if (std::memcmp(h + 3, "87a", 3) != 0 && std::memcmp(h + 3, "89a", 3) != 0)
        return kUnsupported;
    const bool global = h[10] & 0x80;
    // The low three bits hold the exponent less one, so 0 means 2 entries and 7 means 256.
    const uint32_t global_count = 1u << ((h[10] & 7) + 1);
    if (global && !stream->seek(int64_t(global_count) * 3, 1))
        return kStream;
    int32_t index = 0;
    for (;;) {
        uint8_t b;
        if (stream->read(&b, 1) != 1)
            return kStream;
        // An extension is a label byte followed by sub-blocks; none of its content is kept.
        if (b == '!') {
            if (!stream->seek(1, 1))
                return kStream;
            if (int st = skip_sub_blocks())
                return st;
            continue;
        }
        // The trailer byte also lands here, so asking for an image number past the last image
        // gives kBadData.
        if (b != ',')
            return kBadData;
        uint8_t d[9];
        if (stream->read(d, 9) != 9)
            return kStream;
        const uint16_t w = le16(d + 4), hgt = le16(d + 6);
        const bool local = d[8] & 0x80;
        const uint32_t local_count = 1u << ((d[8] & 7) + 1);
        // An unwanted image is passed over in file order: its local table, the code-size byte,
        // then its data blocks.
        if (index < image_number) {
            if (local && !stream->seek(int64_t(local_count) * 3, 1))
                return kStream;
            if (!stream->seek(1, 1))
                return kStream;
            if (int st = skip_sub_blocks())
                return st;
            ++index;
            continue;
        }
        if (w == 0 || hgt == 0 || w > 0x7FFF || hgt > 0x7FFF)
            return kUnsupported;
        width = w;
        height = hgt;
        interlaced_ = d[8] & 0x40;
        std::vector<uint8_t> colours;
        uint32_t count = 0;
        if (local) {
            count = local_count;
            colours.resize(count * 3);
            if (stream->read(colours.data(), count * 3) != count * 3)
                return kStream;
        } else if (global) {
            count = global_count;
            colours.resize(count * 3);
            // The global table was skipped earlier and starts right after the 13-byte header. The
            // position is put back afterwards because data_offset_ is taken from it below.
            uint32_t here = stream->tell();
            if (!stream->read_at(13, colours.data(), count * 3) || !stream->seek(here, 0))
                return kStream;
        } else {
            return kBadData;
        }
        // The stream now stands on the code-size byte, which is where decode() starts.
        data_offset_ = stream->tell();
        std::vector<uint16_t> rgb(colours.size());
        for (size_t i = 0; i < colours.size(); ++i)
            rgb[i] = uint16_t(colours[i] * 257);
        table = make_table(context, rgb);
        if (!table)
            return kNoTable;
        // Numbers the rows in the order the four passes store them. For height 10, rows 0 and 8
        // are stored as 0 and 1, row 4 as 2, rows 2 and 6 as 3 and 4, and the odd rows as 5 to 9.
        if (interlaced_) {
            row_map_.resize(height);
            uint32_t stored = 0;
            const uint32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (uint32_t y = starts[pass]; y < height; y += steps[pass])
                    row_map_[y] = uint16_t(stored++);
        }
        return kOk;
    }
}

int GifReader::open()
{
    if (int st = open_stream())
        return st;
    int st = parse();
    // Closed before the status is checked, so a failed parse does not leave the stream open.
    close_stream();
    if (st)
        return st;
    kind = UI_IM_INDEXED;
    codec_ = mmcmclk(context, "GIFC", kPalette8, MMCM_DECOMPRESS);
    if (codec_ == MMCM_NONE)
        return kNoTable;
    return kOk;
}

// Only records the rectangle and rewinds to its first row; decoded data is kept, so another region
// of the same image needs no new decode.
int GifReader::region(const ui_image_rect *r)
{
    rect = *r;
    next_ = uint32_t(r->y);
    return kOk;
}

// Joins the sub-blocks into one segment, with the code-size byte at offset 0 and the codes from
// offset 1, and hands it to the codec. Needs the stream to be open again, since open() closes it.
int GifReader::decode()
{
    if (!stream->seek(data_offset_, 0))
        return kStream;
    uint8_t code_size;
    if (stream->read(&code_size, 1) != 1)
        return kStream;
    // Payload bytes cannot exceed the file, so the segment never outgrows it.
    Segment encoded = segment_ptr(context, new_segment(context, std::min<uint32_t>(stream->length(), 1u << 16)));
    if (!encoded)
        return kNoMemory;
    if (mmmmss(context, encoded.get(), &code_size, 0, 1) != 1)
        return kNoMemory;
    uint32_t length = 1;
    std::vector<uint8_t> block(255);
    for (;;) {
        uint8_t n;
        if (stream->read(&n, 1) != 1)
            return kStream;
        if (n == 0)
            break;
        if (stream->read(block.data(), n) != n)
            return kStream;
        uint32_t size = mmmmgs(context, encoded.get());
        // length never exceeds size, so growing by half plus n has room for the block, and the
        // half keeps the number of resizes low on long data.
        if (length + n > size && mmmmsr(context, encoded.get(), size + size / 2 + n) != 0)
            return kNoMemory;
        if (mmmmss(context, encoded.get(), block.data(), length, n) != n)
            return kNoMemory;
        length += n;
    }
    // Checks the payload length, without the code-size byte, against the pixel count before any
    // decoding starts.
    if (!can_code("GIFC", length - 1, uint64_t(width) * height, width))
        return kNoTable;
    mmcm_codec_request req{};
    req.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE | MMCM_REQ_SIZE;
    req.source = encoded.get();
    req.kind = kPalette8;
    // The codec reads plain code bytes; the code-size byte only precedes them in the file.
    req.source_offset = 1;
    req.source_length = length - 1;
    req.width = width;
    req.height = height;
    uint32_t position = 0;
    int st = decode_image(codec_, req, 0, &position);
    // A short decode counts as failure. Dropping the partial result matters because row() takes a
    // non-null decoded as a finished image.
    if (st == kOk && position < uint32_t(width) * height) {
        decoded.reset();
        st = kNoTable;
    }
    return st;
}

int GifReader::row(uint8_t *out)
{
    if (!decoded) {
        // The size limit is tested before decoding, so an oversized image costs no pixel memory.
        if (uint64_t(width) * height > kMaxImageBytes)
            return kUnsupported;
        if (int st = decode())
            return st;
    }
    if (next_ >= height)
        return kNoTable;
    // Pixels are one byte each in rows of the full image width. At x 2 in a 10 by 10 interlaced
    // image, displayed row 1 is stored row 5, giving offset 52.
    const uint32_t offset = uint32_t(rect.x) + uint32_t(width) * stored_row(next_);
    ++next_;
    const uint32_t w = uint32_t(rect.width);
    return mmmmsg(context, decoded.get(), out, offset, w) == w ? kOk : kNoTable;
}

// Compression needs the whole image, so start() reserves a segment for it, prepare() writes
// everything up to the image data, row() only gathers pixels, and end() encodes them and writes
// the rest.
class GifWriter : public WriterBase {
public:
    explicit GifWriter(ut_context *cx) : WriterBase(cx, "GIFF") {}
    int start(const ui_image_point *origin, ui_image_format *format) override;
    int prepare(const ui_image_format *format) override;
    int row(uint8_t *buffer) override;
    int end() override;

    uint16_t gif_codec = 0;

private:
    uint32_t fill_ = 0;
};

int GifWriter::start(const ui_image_point *, ui_image_format *format)
{
    if (int st = open_stream("wb"))
        return st;
    format->colour_count = 256;
    format->mask |= UI_IMF_COUNT;
    if (format->kind == UI_IM_INDEXED)
        table = format->colour_table;
    // When the request named no pixel kind, this is the first point where it is known, so the
    // codec check that gif_write() put off happens here. It must run before kind is overwritten
    // with UI_IM_INDEXED below.
    if (kind_from_image) {
        if (!mmoikck(context, "GIFF", pixel_kind_of(format->kind), gif_codec)) {
            stream.reset();
            return kUnsupported;
        }
    }
    format->kind = UI_IM_INDEXED;
    kind = UI_IM_INDEXED;
    width = uint16_t(format->width);
    height = uint16_t(format->height);
    image.reset(new_segment(context, uint32_t(width) * height));
    fill_ = 0;
    if (!image) {
        stream.reset();
        return kNoMemory;
    }
    return kOk;
}

int GifWriter::prepare(const ui_image_format *format)
{
    table = format->colour_table;
    std::vector<uint8_t> rgb = table_rgb(table);
    // The header announces 256 entries, so the table must be exactly 768 bytes; a shorter one is
    // padded with black and a longer one cut.
    rgb.resize(768, 0);
    uint8_t head[13] = {'G', 'I', 'F', '8', '7', 'a'};
    put_le16(head + 6, width);
    put_le16(head + 8, height);
    // 247 is 0xF7: the top bit announces a global table and the low three bits, 7, give 256
    // entries.
    head[10] = 247;
    std::vector<uint8_t> out(head, head + 13);
    out.insert(out.end(), rgb.begin(), rgb.end());
    // The bytes left at zero place the image at the origin and mark it as not interlaced and
    // without a local table.
    uint8_t d[10] = {','};
    put_le16(d + 5, width);
    put_le16(d + 7, height);
    out.insert(out.end(), d, d + 10);
    return stream && stream->write(out.data(), uint32_t(out.size())) == out.size() ? kOk : kStream;
}

int GifWriter::row(uint8_t *buffer)
{
    // Rows beyond the declared height are accepted and ignored, so the segment is not overrun.
    if (!image || fill_ >= uint32_t(width) * height)
        return kOk;
    if (mmmmss(context, image.get(), buffer, fill_, width) != width)
        return kNoMemory;
    fill_ += width;
    return kOk;
}

int GifWriter::end()
{
    int st = stream ? kOk : kStream;
    if (st == kOk) {
        mmcm_codec_request req{};
        req.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
        req.source = image.get();
        req.kind = kPalette8;
        req.width = width;
        req.height = height;
        Segment coded = segment_ptr(context, new_segment(context, 0));
        uint32_t length = 0;
        if (!coded)
            st = kNoMemory;
        else
            st = mmcmcp(context, gif_codec, &req, coded.get(), &length);
        if (st == kOk) {
            std::vector<uint8_t> out;
            // Room for the data, one length byte per started block of 255, the code size, the
            // terminator and the trailer.
            out.reserve(length + length / 255 + 4);
            // The code size the data blocks must be preceded by: 8 bits for 256 colours.
            out.push_back(8);
            std::vector<uint8_t> bytes(length);
            if (length && mmmmsg(context, coded.get(), bytes.data(), 0, length) != length)
                st = kNoTable;
            // Cuts the codes into blocks whose length fits one byte: 600 bytes become 255, 255 and
            // 90. No block is empty, as a zero length would end the data early.
            for (uint32_t at = 0; at < length; at += 255) {
                uint32_t n = std::min<uint32_t>(255, length - at);
                out.push_back(uint8_t(n));
                out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + n);
            }
            out.push_back(0);
            out.push_back(';');
            if (st == kOk && stream->write(out.data(), uint32_t(out.size())) != out.size())
                st = kStream;
        }
    }
    // Reached on success and failure alike, so finish() receives the final status in both cases.
    return finish(st);
}

} // namespace

ui_image_source *gif_read(ut_context *context, const mmoi_read_request *request)
{
    return read_with<GifReader>(context, request, kSourceNoProperties);
}

// Looks only at the three-letter signature, so a file with an unknown version is still identified
// as GIF and is then refused by parse() with kUnsupported.
int gif_identify(ut_context *context, const mmoi_read_request *request)
{
    uint8_t b[3];
    return read_head(context, request, b, 3) == 3 && std::memcmp(b, "GIF", 3) == 0 ? 1 : 0;
}

ui_image_sink *gif_write(ut_context *context, const mmoi_write_request *request)
{
    auto w = writer_for<GifWriter>(context, request);
    if (!w)
        return nullptr;
    if (w->codec) {
        w->gif_codec = w->codec;
    } else {
        w->gif_codec = writer_codec(context, "GIFC", "GIFF", w->pixel_kind);
        if (!w->gif_codec)
            return nullptr;
    }
    // A pixel kind of -1 means it is taken from the image, which is not known yet; the check then
    // waits for GifWriter::start().
    if (w->pixel_kind != -1 && !mmoikck(context, "GIFF", uint32_t(w->pixel_kind), w->gif_codec))
        return nullptr;
    w->kind_from_image = w->pixel_kind == -1;
    return make_sink(context, std::move(w), kSinkNoProperties);
}

} // namespace mmoi
