// The reader of the system's own image files (QNDL): a big-endian header of 180 bytes (first
// version, compression as an index) or 184 bytes (second version, compression as one bit),
// with comment and resolution, followed by raw rows or data for one of the codecs.
#include "handler_frame.h"

#include <algorithm>

namespace mmoi {

namespace {

// One way the image data can be stored. The bit is the form kept in compression_, whichever header
// version named it.
struct Compression {
    uint32_t bit;
    const char *codec; // null for raw rows
};

// Indexed by the first version's compression number less one: number 3 picks entry 2, bit 4,
// "FXG3". Numbers 8 to 12 share one JPEG entry, so the array must keep twelve places for the index
// to stay in range.
const Compression kCompressions[12] = {
    {1, nullptr}, {2, "HFG3"}, {4, "FXG3"}, {8, "FXG4"}, {16, "PBIT"}, {32, "LZWH"},
    {64, "LZWN"}, {512, "JPEG"}, {512, "JPEG"}, {512, "JPEG"}, {512, "JPEG"}, {512, "JPEG"},
};

// The range test comes first because the table holds 512 as its one JPEG bit, while 128, 256, 1024
// and 2048 mean JPEG too. Null is an answer of its own here: bit 1 stands for raw rows.
const char *codec_for(uint32_t bit)
{
    if (bit >= 128 && bit <= 2048)
        return "JPEG";
    for (const auto &c : kCompressions)
        if (c.bit == bit)
            return c.codec;
    return "";
}

// open() reads the header and closes the stream again. start() decodes compressed data as a whole
// into decoded, region() sets the rectangle, and row() then cuts rows out of decoded or, for raw
// data, straight out of the stream.
class QndlReader : public ReaderBase {
public:
    explicit QndlReader(ut_context *cx) : ReaderBase(cx, "QNDL") {}
    int open() override;
    int start(ui_image_format *format) override;
    int region(const ui_image_rect *rect) override;
    int row(uint8_t *buffer) override;

private:
    // header_ is both the header's length and the file offset where the image data begins. A
    // compression_ of 1 means raw rows.
    uint32_t header_ = 0, data_length_ = 0, pixel_kind_ = 0, compression_ = 1;
    // Stays 0 for raw rows, which is how start() knows there is nothing to decode.
    uint16_t codec_ = 0;
    std::vector<uint8_t> line_;
    // Rows asked for since the last region(), counted from the top of the rectangle.
    uint32_t delivered_ = 0;
};

int QndlReader::open()
{
    if (int st = open_stream())
        return st;
    uint8_t h[184];
    // Errors are gathered in st instead of being returned at once, so that the one close_stream()
    // below runs on success and failure alike.
    int st = kOk;
    if (!stream->read_at(0, h, 180))
        st = kStream;
    header_ = be32(h);
    // A header length other than 180 needs four more bytes, and these must hold 1. If they cannot
    // be read, the result is kBadData, not kStream.
    if (st == kOk && header_ != 180 && (!stream->read_at(180, h + 180, 4) || be32(h + 180) != 1))
        st = kBadData;
    if (st == kOk) {
        const uint32_t model = be32(h + 4);
        pixel_kind_ = model == 3 ? kBilevel : model == 1 ? kGrey8 : kRgb;
        kind = toolkit_kind(pixel_kind_);
        const uint32_t w = be32(h + 8) & 0xFFFF, hg = be32(h + 12) & 0xFFFF;
        if (w == 0 || hg == 0 || w > 0x7FFF || hg > 0x7FFF)
            st = kUnsupported;
        width = uint16_t(w);
        height = uint16_t(hg);
        // The header gives the end of the data as a file offset. With a header of 180 and an end
        // of 10180 the data is 10000 bytes long; an end at or before the header gives 0 instead of
        // wrapping round.
        const uint32_t end = be32(h + 20);
        data_length_ = end > header_ ? end - header_ : 0;
        const uint32_t raw = be32(h + 16);
        if (header_ == 180) {
            if (raw < 1 || raw > 12)
                st = kUnsupported;
            else
                compression_ = kCompressions[raw - 1].bit;
        } else {
            compression_ = raw;
        }
        // The comment starts at byte 40 and the resolution at 168, so 128 bytes is the most that
        // fits between them.
        const uint32_t length = std::min<uint32_t>(be32(h + 32), 128);
        const uint32_t number = be32(h + 36);
        const uint16_t hres = uint16_t(be32(h + 168)), vres = uint16_t(be32(h + 172));
        const uint16_t unit = be32(h + 176) ? 1 : 0;
        if (st == kOk && stream->length() < 40 + length)
            st = kStream;
        if (st == kOk) {
            // A horizontal resolution of zero counts as none given, and no property is added.
            if (hres)
                add_resolution(properties, hres, vres, unit);
            if (length)
                add_comment(properties, reinterpret_cast<const char *>(h + 40), int32_t(length), number);
        }
    }
    close_stream();
    if (st)
        return st;
    // The product is taken in 64 bits so that it cannot wrap before it is compared with the limit.
    const uint32_t stride = uint32_t(toolkit_row_bytes(kind, width));
    if (uint64_t(stride) * height > kMaxImageBytes)
        return kUnsupported;
    if (pixel_kind_ == kBilevel)
        line_.assign(stride + 1, 0);
    if (compression_ != 1) {
        const char *c = codec_for(compression_);
        // The codec is looked up for this pixel kind as well as by name, so an image whose kind
        // has no decompressor is refused at open() and not at the first row.
        codec_ = c && *c ? mmcmclk(context, c, pixel_kind_, MMCM_DECOMPRESS) : uint16_t(MMCM_NONE);
        if (codec_ == MMCM_NONE)
            return kUnsupported;
    }
    return kOk;
}

// The base class goes first, since the code below needs its stream. If decoded is already filled,
// the data is not read again. Failures after the base start close the stream before returning.
int QndlReader::start(ui_image_format *format)
{
    if (int st = ReaderBase::start(format))
        return st;
    if (codec_ && !decoded) {
        // The end given by the header is checked against the real stream before a segment of that
        // size is requested.
        if (uint64_t(header_) + data_length_ > stream->length()) {
            close_stream();
            return kStream;
        }
        const uint32_t stride = uint32_t(toolkit_row_bytes(kind, width));
        if (!can_code(codec_code(context, codec_), data_length_, uint64_t(stride) * height, stride)) {
            close_stream();
            return kBadData;
        }
        Segment source = segment_ptr(context, new_segment(context, data_length_));
        if (!source) {
            close_stream();
            return kNoMemory;
        }
        if (!stream->seek(header_, 0)) {
            close_stream();
            return kStream;
        }
        // The segment is filled block by block: each lock gives a pointer at offset done and the
        // bytes usable there. If blocks were 4096 bytes, 10000 bytes of data would go in as 4096,
        // 4096 and 1808.
        for (uint32_t done = 0; done < data_length_;) {
            void *block = nullptr;
            uint32_t run = std::min(mmmmla(context, source.get(), &block, done), data_length_ - done);
            uint32_t got = run && block ? stream->read(block, run) : 0;
            // Unlocked before the result is looked at, so a failed read does not leave the block
            // locked.
            mmmmua(context, source.get(), done);
            // A run of zero has to fail here, because done would not move and the loop would not
            // end.
            if (!run || got != run) {
                close_stream();
                return kStream;
            }
            done += run;
        }
        mmcm_codec_request req{};
        req.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
        req.source = source.get();
        req.kind = pixel_kind_;
        req.width = width;
        req.height = height;
        if (int st = decode_image(codec_, req, 0)) {
            close_stream();
            return st;
        }
    }
    return kOk;
}

int QndlReader::region(const ui_image_rect *r)
{
    rect = *r;
    delivered_ = 0;
    return kOk;
}

int QndlReader::row(uint8_t *out)
{
    // The rectangle's y is added to the count, so rows must be fetched in order from the top. The
    // counter moves on even if the call then fails.
    const uint32_t r = uint32_t(rect.y) + delivered_++;
    if (r >= height)
        return kStream;
    const uint32_t x = uint32_t(rect.x), w = uint32_t(rect.width);
    const uint32_t stride = uint32_t(toolkit_row_bytes(kind, width));
    const uint32_t bpp = pixel_kind_ == kRgb ? 3 : 1;
    uint32_t offset, count;
    uint8_t *into = out;
    if (pixel_kind_ == kBilevel) {
        offset = r * stride + x / 8;
        // The bits before x in the first byte count too. For x = 5 and w = 29 this is (5 + 29 + 7)
        // / 8 = 5 bytes, although the 29 pixels fill just 4 bytes of output; hence the detour
        // through line_ when x is not a multiple of 8.
        count = (x % 8 + w + 7) / 8;
        if (x % 8)
            into = line_.data();
    } else {
        offset = r * stride + x * bpp;
        count = w * bpp;
    }
    if (decoded) {
        // Offsets in decoded start at the first row, while those in the stream must also skip the
        // header.
        if (mmmmsg(context, decoded.get(), into, offset, count) != count)
            return kBadData;
    } else if (!stream->read_at(header_ + offset, into, count)) {
        return kStream;
    }
    if (into != out)
        bits_copy(line_.data(), out, x % 8, 0, w);
    return kOk;
}

} // namespace

ui_image_source *qndl_read(ut_context *context, const mmoi_read_request *request)
{
    return read_with<QndlReader>(context, request, kSourceNoFields);
}

// The first word is a mere length and could turn up in other files, so the compression, model and
// unit fields must hold valid values too before the answer is 1.
int qndl_identify(ut_context *context, const mmoi_read_request *request)
{
    auto s = identify_stream(context, request);
    uint8_t h[184];
    if (!s || !s->read_at(0, h, 180))
        return 0;
    const uint32_t length = be32(h);
    if (length != 180 && length != 184)
        return 0;
    if (length == 184 && (!s->read_at(180, h + 180, 4) || be32(h + 180) != 1))
        return 0;
    const uint32_t c = be32(h + 16);
    // The second version needs a single bit: 512 & 511 is 0 and passes, 768 & 767 is 512 and
    // fails.
    if (length == 180 ? (c < 1 || c > 12) : (c == 0 || c > 2048 || (c & (c - 1)) != 0))
        return 0;
    const uint32_t model = be32(h + 4);
    if (model < 1 || model > 3)
        return 0;
    return be32(h + 176) <= 1 ? 1 : 0;
}

} // namespace mmoi
