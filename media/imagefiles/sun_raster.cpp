// The Sun raster handler: a 32-byte big-endian header, an optional colour map (all reds, all
// greens, all blues) and rows padded to an even length, raw or byte-encoded through the codec
// manager's SRLE codec. Depths 1, 8 and 24; the format carries no image properties.
#include "handler_frame.h"

#include <algorithm>

namespace mmoi {

namespace {

const uint8_t kMagic[4] = {0x59, 0xA6, 0x6A, 0x95};

// Bytes of one stored row, rounded up to an even number. Three grey pixels take 4 bytes; 97 pixels
// take 14 bytes at depth 1 (13 rounded up) and 292 at depth 24 (291 rounded up).
uint32_t padded_row(uint32_t depth, uint32_t width)
{
    uint32_t row = depth == 1 ? (width + 7) / 8 : depth == 8 ? width : width * 3;
    return (row + 1) & ~1u;
}

// open() checks the header, loads the colour map and finds the codec, then closes the stream.
// region() works out where the first row begins, and row() steps from there by one stored row at a
// time. Encoded data is decoded as a whole by the first row() that needs it.
class SunReader : public ReaderBase {
public:
    explicit SunReader(ut_context *cx) : ReaderBase(cx, "RASF") {}
    int open() override;
    int region(const ui_image_rect *rect) override;
    int row(uint8_t *buffer) override;
    int end() override;

private:
    uint32_t depth_ = 0, length_ = 0, type_ = 0, map_length_ = 0;
    // stored_row_ includes the padding byte, and data_offset_ is where the rows begin, after the
    // header and the map.
    uint32_t stored_row_ = 0, data_offset_ = 0, pixel_kind_ = 0;
    uint16_t codec_ = 0;
    // next_ is the byte offset of the next row's first wanted byte, counted from the start of the
    // pixel data and not of the file.
    uint32_t next_ = 0, rows_left_ = 0;
    std::vector<uint8_t> line_;
};

int SunReader::open()
{
    if (int st = open_stream())
        return st;
    uint8_t h[32];
    int st = kOk;
    // This read leaves the stream at byte 32, where the colour map starts; the map is later read
    // from the current position without a seek.
    if (stream->read(h, 32) != 32)
        st = kStream;
    else if (std::memcmp(h, kMagic, 4) != 0)
        st = kBadData;
    const uint32_t w = be32(h + 4), hg = be32(h + 8);
    depth_ = be32(h + 12);
    length_ = be32(h + 16);
    type_ = be32(h + 20);
    const uint32_t map_type = be32(h + 24);
    map_length_ = be32(h + 28);
    // The order decides which error is reported: a depth of 32 is kUnsupported, while 4 falls to
    // the next test and is kBadData. The last branch is reached when nothing was refused, and
    // clears the map length if the header says there is no map.
    if (st == kOk) {
        // Encoded data needs a length because row() reads that many bytes. The other types may
        // leave it zero, as their size follows from the rows.
        if (type_ == 2 && length_ == 0)
            st = kBadData;
        else if (type_ > 3)
            st = kUnsupported;
        else if (map_type == 1 && map_length_ == 0)
            st = kBadData;
        else if (map_type > 1)
            st = kUnsupported;
        else if (depth_ >= 25)
            st = kUnsupported;
        else if (depth_ != 1 && depth_ != 8 && depth_ != 24)
            st = kBadData;
        else if (w == 0 || hg == 0 || w > 0x7FFF || hg > 0x7FFF)
            st = kUnsupported;
        else if (map_type == 0)
            map_length_ = 0;
    }
    if (st == kOk) {
        width = uint16_t(w);
        height = uint16_t(hg);
        // At depth 8 the presence of a map decides between palette and grey, so map_length_ must
        // have its final value by now.
        pixel_kind_ = depth_ == 1 ? kBilevel : depth_ == 24 ? kRgb : map_length_ ? kPalette8 : kGrey8;
        kind = toolkit_kind(pixel_kind_);
        stored_row_ = padded_row(depth_, width);
        data_offset_ = 32 + map_length_;
        if (uint64_t(32) + map_length_ > stream->length())
            st = kStream;
    }
    if (st == kOk && map_length_) {
        // The map buffer holds 256 entries; longer maps keep their first 256 colours.
        const uint32_t n = std::min<uint32_t>(map_length_ / 3, 256);
        std::vector<uint8_t> map(map_length_);
        if (stream->read(map.data(), map_length_) != map_length_) {
            st = kStream;
        } else {
            // The distance between the red, green and blue parts is a third of the stored map,
            // even when fewer colours are kept. In a map of 900 bytes it is 300, so the green of
            // entry 5 is at 305, though n is 256.
            const uint32_t third = map_length_ / 3;
            std::vector<uint16_t> rgb(size_t(n) * 3);
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t c = 0; c < 3; ++c)
                    rgb[3 * i + c] = uint16_t(map[c * third + i] * 257);
            table = make_table(context, rgb);
            if (!table)
                st = kNoTable;
        }
    }
    // Asking for the codec here makes an encoded file that cannot be decoded fail at open().
    if (st == kOk && type_ == 2) {
        codec_ = mmcmclk(context, "SRLE", pixel_kind_, MMCM_DECOMPRESS);
        if (codec_ == MMCM_NONE)
            st = kNoTable;
    }
    if (st == kOk && uint64_t(stored_row_) * height > kMaxImageBytes)
        st = kUnsupported;
    close_stream();
    return st;
}

// Turns the rectangle into a byte offset. For an RGB image 97 pixels wide (292-byte rows), x = 5
// and y = 3 give 3 * 292 + 15 = 891. At depth 1 the offset is that of the byte holding x, and
// row() shifts out the rest.
int SunReader::region(const ui_image_rect *r)
{
    rect = *r;
    const uint32_t col = depth_ == 1 ? uint32_t(r->x) / 8 : depth_ == 8 ? uint32_t(r->x) : uint32_t(r->x) * 3;
    next_ = uint32_t(r->y) * stored_row_ + col;
    rows_left_ = uint32_t(r->height);
    line_.assign(stored_row_ + 1, 0);
    return kOk;
}

int SunReader::row(uint8_t *out)
{
    // Calls beyond the rectangle's height are refused before next_ is used.
    if (rows_left_ == 0)
        return kNoTable;
    const uint32_t x = uint32_t(rect.x), w = uint32_t(rect.width);
    // At depth 1 the unused bits ahead of x are counted in, so a row that starts inside a byte may
    // need one byte more than its pixels fill.
    const uint32_t bytes = depth_ == 1 ? (x % 8 + w + 7) / 8 : depth_ == 8 ? w : w * 3;
    if (type_ == 2) {
        // Later rows and further regions find decoded filled and go straight to the copy below.
        if (!decoded) {
            // The header's length is cut to what the file holds after data_offset_. With 1000
            // bytes in the file, an offset of 800 and a length of 500, 200 remain. The inner
            // minimum keeps the subtraction from going below zero when the offset lies past the
            // end.
            const uint32_t length = std::min(length_, stream->length() - std::min(stream->length(), data_offset_));
            if (!can_code("SRLE", length, uint64_t(stored_row_) * height, stored_row_))
                return kBadData;
            Segment raw = segment_ptr(context, new_segment(context, length));
            std::vector<uint8_t> bytes_in(length);
            if (!raw)
                return kNoMemory;
            if (!stream->read_at(data_offset_, bytes_in.data(), length))
                return kStream;
            if (mmmmss(context, raw.get(), bytes_in.data(), 0, length) != length)
                return kNoMemory;
            mmcm_codec_request req{};
            req.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE | MMCM_REQ_SIZE;
            req.source = raw.get();
            req.kind = pixel_kind_;
            req.source_length = length;
            req.width = width;
            req.height = height;
            // The size passed counts padded rows, because next_ steps through decoded by
            // stored_row_, padding included.
            if (int st = decode_image(codec_, req, stored_row_ * uint32_t(height)))
                return st;
        }
        if (mmmmsg(context, decoded.get(), line_.data(), next_, bytes) != bytes)
            return kNoTable;
    } else if (!stream->read_at(data_offset_ + next_, line_.data(), bytes)) {
        return kStream;
    }
    // Moved on only after the bytes have arrived, so a failed read leaves the position and the
    // count as they were.
    next_ += stored_row_;
    --rows_left_;
    if (depth_ == 1) {
        const uint32_t n = (w + 7) / 8;
        if (x % 8)
            bits_copy(line_.data(), out, x % 8, 0, w);
        else
            std::memcpy(out, line_.data(), n);
        // Bilevel files store the opposite bit values to those handed out, so whole bytes are
        // inverted, unused end bits included. SunWriter::row() does the same on the way out.
        for (uint32_t i = 0; i < n; ++i)
            out[i] = uint8_t(~out[i]);
    } else if (depth_ == 24 && type_ != 3) {
        // Stored pixels are blue, green, red and are turned to red, green, blue. Type 3 already
        // has that order and takes the plain copy below.
        for (uint32_t i = 0; i < w; ++i) {
            out[3 * i] = line_[3 * i + 2];
            out[3 * i + 1] = line_[3 * i + 1];
            out[3 * i + 2] = line_[3 * i];
        }
    } else {
        std::memcpy(out, line_.data(), bytes);
    }
    return kOk;
}

// Drops the decoded image, so an encoded file is decoded afresh if it is started again.
int SunReader::end()
{
    decoded.reset();
    return ReaderBase::end();
}

// start() fills in the header, prepare() writes it with the colour map, row() collects rows in a
// segment, and end() writes them, encoded if a codec was asked for. The pixel data is held back
// until the end because the codec takes the whole image.
class SunWriter : public WriterBase {
public:
    explicit SunWriter(ut_context *cx) : WriterBase(cx, "RASF") {}
    int start(const ui_image_point *origin, ui_image_format *format) override;
    int prepare(const ui_image_format *format) override;
    int row(uint8_t *buffer) override;
    int end() override;

private:
    uint32_t pk_ = 0, depth_ = 0, stored_row_ = 0, row_bytes_ = 0, rows_ = 0;
    uint8_t header_[32] = {};
    std::vector<uint8_t> line_;
};

int SunWriter::start(const ui_image_point *, ui_image_format *format)
{
    if (int st = open_stream("wb"))
        return st;
    if (format->kind == UI_IM_INDEXED)
        table = format->colour_table;
    format->colour_count = 256;
    format->mask |= UI_IMF_COUNT;
    // When the caller named no usable kind, it comes from the image, and the codec can be checked
    // against it no earlier than here. In the other case sun_write() has already done that check.
    if (kind_from_image) {
        pk_ = pixel_kind_of(format->kind);
        if (codec && !mmoikck(context, "RASF", pk_, codec)) {
            stream.reset();
            return kUnsupported;
        }
    } else {
        pk_ = uint32_t(pixel_kind);
    }
    kind = toolkit_kind(pk_);
    format->kind = kind;
    width = uint16_t(format->width);
    height = uint16_t(format->height);
    depth_ = pk_ == kBilevel ? 1 : pk_ == kRgb ? 24 : 8;
    row_bytes_ = uint32_t(toolkit_row_bytes(kind, width));
    stored_row_ = padded_row(depth_, width);
    std::memcpy(header_, kMagic, 4);
    put_be32(header_ + 4, width);
    put_be32(header_ + 8, height);
    put_be32(header_ + 12, depth_);
    // The encoded length is not known yet, so 0 is written and end() puts the real value at byte
    // 16. Raw data has a known size: a 3 x 1 grey image gives 4.
    put_be32(header_ + 16, codec ? 0 : stored_row_ * uint32_t(height));
    put_be32(header_ + 20, codec ? 2 : 1);
    put_be32(header_ + 24, kind == UI_IM_INDEXED ? 1 : 0);
    put_be32(header_ + 28, kind == UI_IM_INDEXED ? 768 : 0);
    rows_ = 0;
    return kOk;
}

// Header and map go out in one write, before any pixel data. The table is taken from the format
// passed here, replacing the one seen in start().
int SunWriter::prepare(const ui_image_format *format)
{
    if (kind == UI_IM_INDEXED)
        table = format->colour_table;
    std::vector<uint8_t> out(header_, header_ + 32);
    if (kind == UI_IM_INDEXED) {
        std::vector<uint8_t> rgb = table_rgb(table);
        // The map has a fixed 768 bytes, as the header says, with 256 reds, then greens, then
        // blues. Entry 5 puts its green at 261; places beyond a shorter table stay zero.
        std::vector<uint8_t> map(768, 0);
        for (size_t i = 0; i < std::min<size_t>(256, rgb.size() / 3); ++i)
            for (size_t c = 0; c < 3; ++c)
                map[c * 256 + i] = rgb[3 * i + c];
        out.insert(out.end(), map.begin(), map.end());
    }
    return stream && stream->write(out.data(), uint32_t(out.size())) == out.size() ? kOk : kStream;
}

int SunWriter::row(uint8_t *in)
{
    // Rows beyond the height are accepted and dropped, which keeps the copy inside the segment.
    if (rows_ >= height)
        return kOk;
    // The segment is made by the first row, so an image that delivers none leaves end() with no
    // pixel data to write.
    if (!image) {
        line_.assign(stored_row_, 0);
        image.reset(new_segment(context, stored_row_ * uint32_t(height)));
        if (!image)
            return kNoMemory;
    }
    if (kind == UI_IM_BILEVEL) {
        for (uint32_t i = 0; i < row_bytes_; ++i)
            line_[i] = uint8_t(~in[i]);
    } else if (kind == UI_IM_RGB) {
        for (uint32_t i = 0; i < width; ++i) {
            line_[3 * i] = in[3 * i + 2];
            line_[3 * i + 1] = in[3 * i + 1];
            line_[3 * i + 2] = in[3 * i];
        }
    } else {
        std::memcpy(line_.data(), in, row_bytes_);
    }
    // An odd row gets its padding by repeating its last byte: three grey pixels a, b, c are stored
    // as a, b, c, c.
    if (stored_row_ == row_bytes_ + 1)
        line_[row_bytes_] = line_[row_bytes_ - 1];
    if (mmmmss(context, image.get(), line_.data(), rows_ * stored_row_, stored_row_) != stored_row_)
        return kStream;
    ++rows_;
    return kOk;
}

int SunWriter::end()
{
    int st = stream ? kOk : kStream;
    const uint32_t size = stored_row_ * uint32_t(height);
    if (st == kOk && image.get()) {
        mmmm_segment *data = image.get();
        uint32_t length = size;
        Segment coded = segment_ptr(context, nullptr);
        if (codec) {
            // The coded segment starts at size 0, and the codec reports through length how much it
            // produced.
            coded.reset(new_segment(context, 0));
            mmcm_codec_request req{};
            req.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE | MMCM_REQ_SIZE;
            req.source = image.get();
            req.kind = pk_;
            req.source_length = size;
            req.width = width;
            req.height = height;
            length = 0;
            st = coded ? mmcmcp(context, codec, &req, coded.get(), &length) : kNoMemory;
            data = coded.get();
            uint8_t word[4];
            put_be32(word, length);
            // The position is noted before the length is patched into the header and restored
            // afterwards; otherwise the pixel data would not follow the header and map.
            uint32_t back = stream->tell();
            if (st == kOk && (!stream->write_at(16, word, 4) || !stream->seek(back, 0)))
                st = kStream;
        }
        if (st == kOk) {
            std::vector<uint8_t> bytes(length);
            if (length && mmmmsg(context, data, bytes.data(), 0, length) != length)
                st = kNoTable;
            else if (stream->write(bytes.data(), length) != length)
                st = kStream;
        }
    }
    return finish(st);
}

} // namespace

ui_image_source *sun_read(ut_context *context, const mmoi_read_request *request)
{
    return read_with<SunReader>(context, request, kSourceNoProperties);
}

int sun_identify(ut_context *context, const mmoi_read_request *request)
{
    uint8_t b[4];
    return read_head(context, request, b, 4) == 4 && std::memcmp(b, kMagic, 4) == 0 ? 1 : 0;
}

// A kind the format knows is checked with its codec at once, and a pair that does not fit gives no
// sink. Any other value leaves the choice to start(), which sees the image's own kind.
ui_image_sink *sun_write(ut_context *context, const mmoi_write_request *request)
{
    auto w = writer_for<SunWriter>(context, request);
    if (!w)
        return nullptr;
    switch (w->pixel_kind) {
    case kBilevel:
    case kGrey8:
    case kPalette8:
    case kRgb:
        if (w->codec && !mmoikck(context, "RASF", uint32_t(w->pixel_kind), w->codec))
            return nullptr;
        break;
    default:
        w->kind_from_image = true;
        break;
    }
    return make_sink(context, std::move(w), kSinkNoProperties);
}

} // namespace mmoi
