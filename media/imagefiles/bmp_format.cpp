// The BMP handler: Windows bitmaps with the 40-byte information header, 1, 4, 8 or 24 bits a
// pixel, uncompressed or RLE4/RLE8 through the codec manager's BRLE codec. Rows are stored
// bottom-up and padded to 4 bytes; the reader takes uncompressed rows in chunks from the end.
#include "handler_frame.h"

#include <algorithm>
#include <cmath>

namespace mmoi {

namespace {

// Upper limit for one chunk of uncompressed rows, in reader and writer alike, unless a single row
// is longer.
constexpr uint32_t kChunkBytes = 65000;

// Call open first, then region, then row once for each row wanted. Uncompressed files go through
// chunk_, refilled whenever chunk_left_ drops to zero; compressed ones are decoded whole on the
// first row call and then read from the decoded segment.
class BmpReader : public ReaderBase {
public:
    explicit BmpReader(ut_context *cx) : ReaderBase(cx, "BMPF") {}
    int open() override;
    int region(const ui_image_rect *rect) override;
    int row(uint8_t *buffer) override;
    int end() override;

private:
    // Turns one stored row into the toolkit's layout, cut to the columns of rect.
    int convert(const uint8_t *stored, uint8_t *out) const;

    uint32_t file_size_ = 0, data_offset_ = 0, data_size_ = 0;
    uint32_t bits_ = 0, stored_row_ = 0, compression_ = 0;
    // Set for 1-bit files whose first palette entry is the lighter one; convert then flips the
    // bits.
    bool inverted_ = false;
    uint16_t codec_ = 0;
    std::vector<uint8_t> chunk_;
    // rows_delivered_ counts rows since region and gives the display position; chunk_left_ counts
    // rows of the current chunk not yet handed out.
    uint32_t chunk_rows_ = 0, rows_delivered_ = 0, chunk_left_ = 0;
};

// Reads the header and palette, checks them and fills in size, kind, table and resolution. Once
// opened, the stream is closed again on every way out, so row data is left entirely to row.
int BmpReader::open()
{
    if (int st = open_stream())
        return st;
    uint8_t h[54];
    if (stream->read(h, 54) != 54) {
        close_stream();
        return kStream;
    }
    file_size_ = stream->length();
    if (h[0] != 'B' || h[1] != 'M') {
        close_stream();
        return kBadData;
    }
    data_offset_ = le32(h + 10);
    const int32_t w = int32_t(le32(h + 18)), hg = int32_t(le32(h + 22));
    bits_ = le16(h + 28);
    compression_ = le32(h + 30);
    uint32_t palette = 0;
    uint32_t row = 0;
    // Heights below zero (top-down files) are not part of this format's variant.
    if (w < 1 || hg < 1 || w > 0x7FFF || hg > 0x7FFF) {
        close_stream();
        return kUnsupported;
    }
    width = uint16_t(w);
    height = uint16_t(hg);
    switch (bits_) {
    case 1:
        kind = UI_IM_BILEVEL;
        row = (width + 7) / 8;
        palette = 2;
        // A palette of 0 marks a compression that does not fit the depth, and the test after the
        // switch rejects it. 4-bit files may use type 2 (RLE4) and 8-bit files type 1 (RLE8). For
        // 24 bits the marker is 1, because 0 is the normal palette size there.
        if (compression_ != 0)
            palette = 0;
        break;
    case 4:
        kind = UI_IM_INDEXED;
        row = (width + 1) / 2;
        palette = 16;
        if (compression_ != 0 && compression_ != 2)
            palette = 0;
        break;
    case 8:
        kind = UI_IM_INDEXED;
        row = width;
        palette = 256;
        if (compression_ != 0 && compression_ != 1)
            palette = 0;
        break;
    case 24:
        kind = UI_IM_RGB;
        row = width * 3;
        palette = compression_ == 0 ? 0 : 1;
        break;
    default:
        close_stream();
        return kBadData;
    }
    if ((bits_ != 24 && palette == 0) || (bits_ == 24 && palette == 1)) {
        close_stream();
        return kBadData;
    }
    // Rounds up to a multiple of 4: a 24-bit row of 5 pixels has 15 bytes and is stored in 16.
    stored_row_ = (row + 3) & ~3u;
    // Multiplies in 64 bits so that the product cannot wrap before the comparison. Later 32-bit
    // products of row size and height rely on this limit.
    if (uint64_t(stored_row_) * height > kMaxImageBytes) {
        close_stream();
        return kUnsupported;
    }
    // Also guarantees that file_size_ - data_offset_ further down cannot go below zero.
    if (data_offset_ > file_size_) {
        close_stream();
        return kBadData;
    }
    const uint32_t ppm_x = le32(h + 38), ppm_y = le32(h + 42);
    // The header counts pixels a metre; 0.0254 converts to pixels an inch, so 2835 becomes 72. If
    // either value is zero, no resolution is recorded.
    if (ppm_x && ppm_y)
        add_resolution(properties, uint16_t(std::lround(ppm_x * 0.0254)), uint16_t(std::lround(ppm_y * 0.0254)), 0);
    if (palette) {
        std::vector<uint8_t> p(palette * 4);
        if (stream->read(p.data(), uint32_t(p.size())) != p.size()) {
            close_stream();
            return kStream;
        }
        if (bits_ == 1) {
            // Palette entries are stored blue, green, red and a spare byte, so this compares the
            // red of entry 0 with the red of entry 1. When entry 0 is lighter, the bits are
            // inverted on delivery to make a set bit the light colour.
            inverted_ = p[2] >= p[6];
        } else {
            std::vector<uint16_t> rgb(palette * 3);
            for (uint32_t i = 0; i < palette; ++i) {
                // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535
                // and 0 stays 0. The index order swaps blue and red.
                rgb[3 * i] = uint16_t(p[4 * i + 2] * 257);
                rgb[3 * i + 1] = uint16_t(p[4 * i + 1] * 257);
                rgb[3 * i + 2] = uint16_t(p[4 * i] * 257);
            }
            table = make_table(context, rgb);
            if (!table) {
                close_stream();
                return kNoTable;
            }
        }
    }
    close_stream();
    if (compression_) {
        data_size_ = le32(h + 34);
        // A size of zero, or one that runs past the end of the file, is replaced by everything
        // from the data offset to the end.
        if (data_size_ == 0 || data_size_ > file_size_ - data_offset_)
            data_size_ = file_size_ - data_offset_;
        codec_ = mmcmclk(context, "BRLE", 0xFFFFFFFFu, MMCM_DECOMPRESS);
        if (codec_ == MMCM_NONE)
            return kUnknown;
    }
    // As many whole rows as fit in the limit, but at least one. At 640 pixels and 24 bits a row
    // takes 1920 bytes, giving 33 rows; a row of 98304 bytes makes the division 0, and the maximum
    // raises it to 1.
    chunk_rows_ = std::max<uint32_t>(1, std::min<uint32_t>(kChunkBytes / stored_row_, height));
    return kOk;
}

int BmpReader::region(const ui_image_rect *r)
{
    rect = *r;
    rows_delivered_ = 0;
    // Zero makes the next row call load a chunk, so no rows left from an earlier region are
    // delivered.
    chunk_left_ = 0;
    if (!compression_)
        chunk_.resize(size_t(chunk_rows_) * stored_row_);
    return kOk;
}

int BmpReader::convert(const uint8_t *stored, uint8_t *out) const
{
    const uint32_t x = uint32_t(rect.x), w = uint32_t(rect.width);
    switch (bits_) {
    case 1: {
        const uint32_t n = (w + 7) / 8;
        // bits_copy is needed when the rectangle starts inside a byte; at a byte boundary whole
        // bytes can be copied.
        if (x % 8)
            bits_copy(stored, out, x, 0, w);
        else
            std::memcpy(out, stored + x / 8, n);
        if (inverted_)
            for (uint32_t i = 0; i < n; ++i)
                out[i] = uint8_t(~out[i]);
        return kOk;
    }
    case 4:
        unpack_indices(stored, out, 4, x, w);
        return kOk;
    case 8:
        std::memcpy(out, stored + x, w);
        return kOk;
    default:
        // Stored pixels are blue, green, red; the output wants red first.
        for (uint32_t i = 0; i < w; ++i) {
            const uint8_t *p = stored + 3 * (x + i);
            out[3 * i] = p[2];
            out[3 * i + 1] = p[1];
            out[3 * i + 2] = p[0];
        }
        return kOk;
    }
}

// Delivers the next row of the rectangle in display order. Since the file runs bottom-up, both
// paths turn y round: display row 0 is the last stored row.
int BmpReader::row(uint8_t *out)
{
    const uint32_t y = uint32_t(rect.y) + rows_delivered_;
    if (y >= height)
        return kStream;
    if (compression_) {
        // Only the first row decodes; later calls find the segment in place and just fetch from
        // it.
        if (!decoded) {
            // Asked before anything is allocated, because data_size_ and the dimensions come from
            // the file.
            if (!can_code("BRLE", data_size_, uint64_t(stored_row_) * height, stored_row_))
                return kBadData;
            Segment raw = segment_ptr(context, new_segment(context, data_size_));
            if (!raw)
                return kNoMemory;
            if (!stream->seek(data_offset_, 0))
                return kStream;
            std::vector<uint8_t> bytes(data_size_);
            if (stream->read(bytes.data(), data_size_) != data_size_)
                return kStream;
            if (mmmmss(context, raw.get(), bytes.data(), 0, data_size_) != data_size_)
                return kNoMemory;
            mmcm_codec_request req{};
            req.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE | MMCM_REQ_SIZE;
            req.source = raw.get();
            req.kind = bits_ == 4 ? kPalette4 : kPalette8;
            req.source_length = data_size_;
            req.width = width;
            req.height = height;
            if (int st = decode_image(codec_, req, stored_row_ * uint32_t(height)))
                return st;
        }
        std::vector<uint8_t> stored(stored_row_);
        // In a 10-row image, display row 0 comes from stored row 9. The product fits in 32 bits
        // because open limited the image size.
        const uint32_t offset = (height - 1 - y) * stored_row_;
        if (mmmmsg(context, decoded.get(), stored.data(), offset, stored_row_) != stored_row_)
            return kNoTable;
        ++rows_delivered_;
        return convert(stored.data(), out);
    }
    if (chunk_left_ == 0) {
        // The chunk holds the next rows in display order, stored bottom-up in the file.
        const uint32_t rows = std::min(chunk_rows_, uint32_t(height) - y);
        const uint64_t at = data_offset_ + uint64_t(height - y - rows) * stored_row_;
        const uint32_t bytes = rows * stored_row_;
        // read_at takes a 32-bit position, so the 64-bit sum is checked before it is narrowed.
        if (at > 0xFFFFFFFFu || !stream->read_at(uint32_t(at), chunk_.data(), bytes))
            return kStream;
        chunk_left_ = rows;
    }
    // Hands out the chunk from its last row back to its first, which is display order. In the
    // first chunk of that 100-row example, index 32 is stored row 99.
    const uint8_t *stored = chunk_.data() + size_t(chunk_left_ - 1) * stored_row_;
    --chunk_left_;
    ++rows_delivered_;
    return convert(stored, out);
}

int BmpReader::end()
{
    ReaderBase::end();
    chunk_.clear();
    // clear alone would keep the memory; region sizes the buffer again before the next use.
    chunk_.shrink_to_fit();
    return kOk;
}

// start fixes the layout, prepare writes the header, row takes the rows top-down and end completes
// the file. Without a codec, rows collect in buffer_ and go out in chunks; with one, they collect
// in the image segment, which end compresses as a whole.
class BmpWriter : public WriterBase {
public:
    explicit BmpWriter(ut_context *cx) : WriterBase(cx, "BMPF") {}
    int start(const ui_image_point *origin, ui_image_format *format) override;
    int prepare(const ui_image_format *format) override;
    int row(uint8_t *buffer) override;
    int end() override;
    void close() override;

private:
    int write_chunk();
    int patch_resolution();
    void pixels_a_metre(uint32_t *x, uint32_t *y) const;

    uint32_t bits_ = 0, row_ = 0, stored_row_ = 0, palette_bytes_ = 0, data_offset_ = 0;
    std::vector<uint8_t> buffer_;
    // rows_received_ counts over the whole image and in_chunk_ over the current chunk;
    // chunk_target_ is the count at which that chunk is written.
    uint32_t chunk_rows_ = 0, in_chunk_ = 0, rows_received_ = 0, chunk_target_ = 0;
};

// Settles the pixel kind and writes it back into format, so the caller learns which layout row
// expects. Row size, data offset and buffers all follow from that kind.
int BmpWriter::start(const ui_image_point *, ui_image_format *format)
{
    if (format->kind == UI_IM_INDEXED)
        table = format->colour_table;
    uint32_t pk;
    if (kind_from_image) {
        pk = pixel_kind_of(format->kind);
        // A kind taken from the image is known only now, so it is checked against the codec here;
        // a fixed kind was checked in bmp_write.
        if (!mmoikck(context, "BMPF", pk, codec))
            return kUnsupported;
    } else {
        pk = uint32_t(pixel_kind);
    }
    kind = toolkit_kind(pk);
    format->kind = kind;
    width = uint16_t(format->width);
    height = uint16_t(format->height);
    switch (kind) {
    case UI_IM_BILEVEL:
        bits_ = 1;
        row_ = (width + 7) / 8;
        palette_bytes_ = 8;
        break;
    case UI_IM_INDEXED:
        bits_ = 8;
        row_ = width;
        palette_bytes_ = 1024;
        format->colour_count = 256;
        format->mask |= UI_IMF_COUNT;
        break;
    case UI_IM_RGB:
        bits_ = 24;
        row_ = width * 3u;
        palette_bytes_ = 0;
        break;
    default:
        return kUnsupported;
    }
    stored_row_ = (row_ + 3) & ~3u;
    // The 54 header bytes plus the palette: 62 for bilevel, 1078 for indexed and 54 for RGB.
    data_offset_ = 54 + palette_bytes_;
    rows_received_ = in_chunk_ = 0;
    if (codec) {
        // With a codec the buffer is a staging area for one row, and the segment holds the full
        // image.
        buffer_.assign(stored_row_, 0);
        image.reset(new_segment(context, stored_row_ * uint32_t(height)));
        if (!image)
            return kNoMemory;
    } else {
        chunk_rows_ = std::max<uint32_t>(1, std::min<uint32_t>(kChunkBytes / stored_row_, height));
        buffer_.assign(size_t(chunk_rows_) * stored_row_, 0);
        chunk_target_ = std::min<uint32_t>(chunk_rows_, height);
    }
    finished = false;
    return kOk;
}

// Converts the resolution property to the header's unit. Unit 1 is taken as dots a centimetre and
// multiplied by 100; other units count as dots an inch, so 300 becomes 11811. Without a resolution
// both results are 0.
void BmpWriter::pixels_a_metre(uint32_t *x, uint32_t *y) const
{
    uint16_t h, v, unit;
    if (!properties.resolution(&h, &v, &unit)) {
        *x = *y = 0;
    } else if (unit == 1) {
        *x = h * 100u;
        *y = v * 100u;
    } else {
        *x = uint32_t(std::lround(h * 39.37007874015747));
        *y = uint32_t(std::lround(v * 39.37007874015747));
    }
}

// Writes the header and palette, then reserves room for uncompressed rows. With a codec, the file
// size written here is provisional and end replaces it once the coded length is known.
int BmpWriter::prepare(const ui_image_format *format)
{
    if (kind == UI_IM_INDEXED)
        table = format->colour_table;
    if (int st = open_stream("wb"))
        return st;
    std::vector<uint8_t> h(54, 0);
    h[0] = 'B';
    h[1] = 'M';
    put_le32(&h[2], stored_row_ * uint32_t(height) + palette_bytes_ + 54);
    put_le32(&h[10], data_offset_);
    put_le32(&h[14], 40);
    put_le32(&h[18], width);
    put_le32(&h[22], height);
    put_le16(&h[26], 1);
    put_le16(&h[28], bits_);
    put_le32(&h[30], codec ? 1 : 0);
    uint32_t px, py;
    pixels_a_metre(&px, &py);
    put_le32(&h[38], px);
    put_le32(&h[42], py);
    if (kind == UI_IM_BILEVEL) {
        // Entry 0 is black and entry 1 white, so bilevel rows can be stored without inversion.
        const uint8_t bw[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        h.insert(h.end(), bw, bw + 8);
    } else if (kind == UI_IM_INDEXED) {
        std::vector<uint8_t> rgb = table_rgb(table);
        std::vector<uint8_t> p(1024, 0);
        // Table entries beyond 256 are dropped, and unused palette slots stay black.
        for (size_t i = 0; i < std::min<size_t>(256, rgb.size() / 3); ++i) {
            p[4 * i] = rgb[3 * i + 2];
            p[4 * i + 1] = rgb[3 * i + 1];
            p[4 * i + 2] = rgb[3 * i];
        }
        h.insert(h.end(), p.begin(), p.end());
    }
    if (stream->write(h.data(), uint32_t(h.size())) != h.size())
        return kStream;
    if (!codec) {
        // The first rows to arrive belong at the end of the file. Filling the pixel area with
        // zeros first gives the file its full length, so write_chunk can then work backward
        // through existing bytes.
        std::vector<uint8_t> zeros(4096, 0);
        uint64_t left = uint64_t(stored_row_) * height;
        while (left) {
            uint32_t n = uint32_t(std::min<uint64_t>(left, zeros.size()));
            if (stream->write(zeros.data(), n) != n)
                return kStream;
            left -= n;
        }
    }
    return kOk;
}

// Writes the collected rows in one piece. rows_received_ must already include them: with 100 rows
// and a chunk of 33, the first call has 33 received and writes at stored row 67.
int BmpWriter::write_chunk()
{
    // Rows fill the buffer from its last stored row upward, so the chunk lies in file order.
    const uint32_t first = chunk_rows_ - in_chunk_;
    const uint64_t at = data_offset_ + uint64_t(height - rows_received_) * stored_row_;
    const uint32_t bytes = in_chunk_ * stored_row_;
    if (!stream->write_at(uint32_t(at), buffer_.data() + size_t(first) * stored_row_, bytes))
        return kStream;
    in_chunk_ = 0;
    // The final chunk may need fewer rows; after 99 of 100 the target is 1, otherwise that row
    // would never reach the file.
    chunk_target_ = std::min<uint32_t>(chunk_rows_, height - rows_received_);
    return kOk;
}

int BmpWriter::row(uint8_t *in)
{
    // Rows beyond the height are accepted and ignored; a missing stream is an error.
    if (!stream || rows_received_ >= height)
        return stream ? kOk : kStream;
    uint8_t *dest;
    if (codec)
        dest = buffer_.data();
    else
        dest = buffer_.data() + size_t(chunk_rows_ - 1 - in_chunk_) * stored_row_;
    if (kind == UI_IM_RGB) {
        for (uint32_t i = 0; i < width; ++i) {
            dest[3 * i] = in[3 * i + 2];
            dest[3 * i + 1] = in[3 * i + 1];
            dest[3 * i + 2] = in[3 * i];
        }
    } else {
        // Copies only row_ bytes; the padding up to stored_row_ keeps the zeros from start.
        std::memcpy(dest, in, row_);
    }
    ++rows_received_;
    if (codec) {
        // The count has already gone up, so the first row lands at height - 1, the last place in
        // the segment.
        const uint32_t offset = (height - rows_received_) * stored_row_;
        return mmmmss(context, image.get(), dest, offset, stored_row_) == stored_row_ ? kOk : kNoTable;
    }
    ++in_chunk_;
    if (in_chunk_ == chunk_target_)
        return write_chunk();
    return kOk;
}

// Rewrites the two resolution fields at offset 38, so a resolution set after prepare still reaches
// the file. If the stream is closed, the file is reopened for update, which keeps its contents.
int BmpWriter::patch_resolution()
{
    if (!stream && open_stream("r+b"))
        return kStream;
    uint8_t b[8];
    uint32_t px, py;
    pixels_a_metre(&px, &py);
    put_le32(b, px);
    put_le32(b + 4, py);
    return stream->write_at(38, b, 8) ? kOk : kStream;
}

// With a codec, compresses the image and places the results: file size at offset 2, data length at
// 34, coded bytes at the data offset. Each step runs only while st is kOk, and finish gets the
// first error.
int BmpWriter::end()
{
    int st = stream ? kOk : kStream;
    if (st == kOk && codec) {
        mmcm_codec_request req{};
        req.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
        req.source = image.get();
        req.kind = kPalette8;
        req.width = width;
        req.height = height;
        Segment coded = segment_ptr(context, new_segment(context, 0));
        uint32_t length = 0;
        st = coded ? mmcmcp(context, codec, &req, coded.get(), &length) : kNoMemory;
        if (st == kOk) {
            std::vector<uint8_t> bytes(length);
            uint8_t word[4];
            if (length && mmmmsg(context, coded.get(), bytes.data(), 0, length) != length)
                st = kNoTable;
            put_le32(word, data_offset_ + length);
            if (st == kOk && !stream->write_at(2, word, 4))
                st = kStream;
            put_le32(word, length);
            if (st == kOk && !stream->write_at(34, word, 4))
                st = kStream;
            if (st == kOk && !stream->write_at(data_offset_, bytes.data(), length))
                st = kStream;
        }
    }
    if (st == kOk)
        st = patch_resolution();
    // Restores the flag from pixel_kind, where -1 means that the kind follows the image.
    kind_from_image = pixel_kind == -1;
    buffer_.clear();
    return finish(st);
}

void BmpWriter::close()
{
    // Only an unfinished image with a nonzero size gets the patch; its result is dropped because
    // close returns nothing.
    if (!finished && width && height)
        patch_resolution();
    stream.reset();
}

} // namespace

ui_image_source *bmp_read(ut_context *context, const mmoi_read_request *request)
{
    return read_with<BmpReader>(context, request, kSourceAll);
}

// Looks at the two signature bytes only, so a match does not promise that open will accept the
// header.
int bmp_identify(ut_context *context, const mmoi_read_request *request)
{
    uint8_t b[2];
    return read_head(context, request, b, 2) == 2 && b[0] == 'B' && b[1] == 'M' ? 1 : 0;
}

// Returns null for a fixed kind that the codec cannot handle, before any sink is made.
ui_image_sink *bmp_write(ut_context *context, const mmoi_write_request *request)
{
    auto w = writer_for<BmpWriter>(context, request);
    if (!w)
        return nullptr;
    switch (w->pixel_kind) {
    case kBilevel:
    case kPalette8:
    case kRgb:
        if (!mmoikck(context, "BMPF", uint32_t(w->pixel_kind), w->codec))
            return nullptr;
        break;
    default:
        // Any other kind is turned into -1, which leaves the choice and its check to start.
        w->kind_from_image = true;
        w->pixel_kind = -1;
        break;
    }
    return make_sink(context, std::move(w), kSinkAll);
}

} // namespace mmoi
