// The PCX reader: PC Paintbrush files of versions 0 and 2 to 5, decoding their run-length
// scan lines through a window of 16 encoded lines. Layouts: 1 plane of 1, 2, 4 or 8 bits,
// 4 planes of 1 bit (EGA colours) and 3 planes of 8 bits (RGB).
#include "handler_frame.h"

#include <algorithm>

namespace mmoi {

namespace {

// Turns the run-length lines of a PCX file into rows of pixels in one of six layouts.
// PcxReader::open parses the 128-byte header, settles size, layout and colour table, and leaves
// the stream closed. The first row call after start or region sets up the buffers and decodes past
// the lines above the rectangle, because the encoded lines have no index. From then on each row
// call decodes one whole line into line_, and convert cuts the wanted columns out of it.
enum Layout { kMono, kFour, kSixteen, kEga, kIndexed, kTrue };

class PcxReader : public ReaderBase {
public:
    explicit PcxReader(ut_context *cx) : ReaderBase(cx, "PCXF") {}

    int open() override;
    int start(ui_image_format *format) override;
    int region(const ui_image_rect *rect) override;
    int row(uint8_t *buffer) override;

private:
    int decode_line();
    void convert(uint8_t *out) const;

    uint32_t version_ = 0, bits_ = 0, planes_ = 0, plane_bytes_ = 0, line_bytes_ = 0;
    Layout layout_ = kMono;
    uint32_t file_length_ = 0, position_ = 0;
    std::vector<uint8_t> window_, line_;
    // window_ holds window_length_ bytes of the file, beginning at file offset window_start_.
    // position_ is the file offset of the next encoded byte and carries over from one line to the
    // next.
    uint32_t window_start_ = 0, window_length_ = 0;
    // Counts lines from the top of the image, including those passed over above the rectangle, so
    // its limit is rect.y + rect.height.
    uint32_t decoded_ = 0;
    bool started_ = false;
};

int PcxReader::open()
{
    if (int st = open_stream())
        return st;
    uint8_t h[128];
    int st = kOk;
    if (stream->read(h, 128) != 128)
        st = kStream;
    else if (h[0] != 10 || h[64] != 0 || h[2] != 1)
        st = kBadData;
    else if (h[1] == 1 || h[1] > 5)
        st = kBadData;
    if (st) {
        close_stream();
        return st;
    }
    version_ = h[1];
    bits_ = h[3];
    // The corners are inclusive, so 0 to 639 gives 640. Signed 32-bit arithmetic lets swapped
    // corners, such as 100 to 50, come out as -49 and be refused below instead of wrapping to a
    // large width.
    const int32_t w = int32_t(le16(h + 8)) - int32_t(le16(h + 4)) + 1;
    const int32_t hg = int32_t(le16(h + 10)) - int32_t(le16(h + 6)) + 1;
    const uint16_t hres = le16(h + 12), vres = le16(h + 14);
    planes_ = h[65];
    plane_bytes_ = le16(h + 66);
    line_bytes_ = planes_ * plane_bytes_;
    if (hres && vres && hres == vres)
        add_resolution(properties, hres, vres, 0);
    file_length_ = stream->length();
    if (w < 1 || hg < 1 || w > 0x7FFF || hg > 0x7FFF) {
        close_stream();
        return kUnsupported;
    }
    width = uint16_t(w);
    height = uint16_t(hg);
    if (planes_ == 1 && bits_ == 1)
        layout_ = kMono, kind = UI_IM_BILEVEL;
    else if (planes_ == 1 && bits_ == 2)
        layout_ = kFour, kind = UI_IM_INDEXED;
    else if (planes_ == 1 && bits_ == 4)
        layout_ = kSixteen, kind = UI_IM_INDEXED;
    else if (planes_ == 4 && bits_ == 1)
        layout_ = kEga, kind = UI_IM_RGB;
    else if (planes_ == 1 && bits_ == 8)
        layout_ = kIndexed, kind = UI_IM_INDEXED;
    else if (planes_ == 3 && bits_ == 8)
        layout_ = kTrue, kind = UI_IM_RGB;
    else {
        close_stream();
        return kUnsupported;
    }
    // Every scan line must hold the pixels of a row.
    if (uint64_t(plane_bytes_) * 8 < uint64_t(width) * bits_) {
        close_stream();
        return kBadData;
    }
    std::vector<uint16_t> rgb;
    if (layout_ == kIndexed || (layout_ == kSixteen && version_ == 5)) {
        uint8_t marker = 0;
        std::vector<uint8_t> p(768);
        // The palette is the last 769 bytes: a marker byte of 12, then 256 RGB triples. The length
        // test keeps it from overlapping the 128-byte header, and the second read relies on the
        // stream standing just after the marker.
        bool trailing = file_length_ >= 769 + 128 && stream->read_at(file_length_ - 769, &marker, 1) &&
                        marker == 12 && stream->read(p.data(), 768) == 768;
        if (trailing) {
            const uint32_t n = layout_ == kIndexed ? 256 : 16;
            // Multiplying by 257 spreads 8 bits over 16 exactly: 0 stays 0, 128 becomes 32896 and
            // 255 becomes 65535.
            for (uint32_t i = 0; i < 3 * n; ++i)
                rgb.push_back(uint16_t(p[i] * 257));
        } else if (layout_ == kIndexed) {
            close_stream();
            return kBadData;
        }
    }
    // Without a trailing palette, 16-colour images use the 16 triples in the header at offset 16.
    // An 8-bit image has no such fallback and has already been refused.
    if (layout_ == kSixteen && rgb.empty())
        for (uint32_t i = 0; i < 48; ++i)
            rgb.push_back(uint16_t(h[16 + i] * 257));
    if (layout_ == kFour) {
        const uint8_t b = h[16];
        // With this bit clear, entries 1 to 3 are cyan, magenta and white; with it set they lose
        // their blue and become green, red and yellow. Entry 0 is the background, built from three
        // bits of b.
        const bool blue = !(h[19] & 0x40);
        const uint16_t f = 65535, bl = blue ? f : 0;
        rgb = {uint16_t(b & 0x40 ? f : 0), uint16_t(b & 0x20 ? f : 0), uint16_t(b & 0x10 ? f : 0),
               0, f, bl, f, 0, bl, f, f, bl};
    }
    if (!rgb.empty()) {
        table = make_table(context, rgb);
        if (!table) {
            close_stream();
            return kNoTable;
        }
    }
    close_stream();
    return kOk;
}

int PcxReader::start(ui_image_format *format)
{
    if (int st = ReaderBase::start(format))
        return st;
    started_ = false;
    return kOk;
}

int PcxReader::region(const ui_image_rect *r)
{
    rect = *r;
    // Makes the next row call start again at the first scan line, since decoding can only run
    // forwards.
    started_ = false;
    return kOk;
}

int PcxReader::decode_line()
{
    std::fill(line_.begin(), line_.end(), 0);
    uint32_t filled = 0;
    while (filled < line_bytes_) {
        if (position_ >= file_length_)
            return kNoTable;
        uint32_t off = position_ - window_start_;
        // A refill happens as soon as fewer than two bytes remain, so that a count byte and its
        // value are in the window together. The empty window of a fresh start takes this path too.
        if (position_ < window_start_ || off + 2 > window_length_) {
            // Refill from the current position: at most 16 lines' worth, or what the file has.
            const uint32_t n = std::min<uint32_t>(uint32_t(window_.size()), file_length_ - position_);
            if (!stream->read_at(position_, window_.data(), n))
                return kStream;
            window_start_ = position_;
            window_length_ = n;
            off = 0;
        }
        const uint8_t b = window_[off];
        if (b >= 192) {
            // Only the last byte of the file can get here: a count with no value after it.
            if (off + 1 >= window_length_)
                return kNoTable;
            // A run that crosses the end of the line is cut there.
            const uint32_t run = std::min<uint32_t>(b - 192, line_bytes_ - filled);
            std::memset(line_.data() + filled, window_[off + 1], run);
            // A count byte of 197 writes 5 bytes. One of 192 writes none, yet still uses up its
            // two bytes, so the loop moves on through the file.
            filled += run;
            position_ += 2;
        } else {
            line_[filled++] = b;
            position_ += 1;
        }
    }
    return kOk;
}

void PcxReader::convert(uint8_t *out) const
{
    const uint32_t x = uint32_t(rect.x), w = uint32_t(rect.width);
    const uint8_t *l = line_.data();
    switch (layout_) {
    case kMono:
        if (x % 8)
            bits_copy(l, out, x, 0, w);
        else
            std::memcpy(out, l + x / 8, (w + 7) / 8);
        break;
    case kFour:
        unpack_indices(l, out, 2, x, w);
        break;
    case kSixteen:
        unpack_indices(l, out, 4, x, w);
        break;
    case kIndexed:
        std::memcpy(out, l + x, w);
        break;
    case kEga:
        for (uint32_t i = 0; i < w; ++i) {
            const uint32_t p = x + i;
            // Planes lie one after another in the line, plane_bytes_ apart. Plane 3 adds 85 to all
            // three colours and planes 0 to 2 add 170 to one each, so planes 0 and 3 together give
            // 255, 85, 85.
            auto bit = [&](uint32_t plane) { return (l[plane * plane_bytes_ + p / 8] >> (7 - p % 8)) & 1; };
            const uint8_t d = bit(3) ? 85 : 0;
            out[3 * i] = uint8_t(bit(0) ? d + 170 : d);
            out[3 * i + 1] = uint8_t(bit(1) ? d + 170 : d);
            out[3 * i + 2] = uint8_t(bit(2) ? d + 170 : d);
        }
        break;
    case kTrue:
        for (uint32_t i = 0; i < w; ++i)
            for (uint32_t c = 0; c < 3; ++c)
                out[3 * i + c] = l[c * plane_bytes_ + x + i];
        break;
    }
}

int PcxReader::row(uint8_t *out)
{
    if (!started_) {
        // The two extra bytes guarantee room for a count and its value, whatever the line size. A
        // line of 80 bytes gets a window of 1282.
        window_.assign(size_t(line_bytes_) * 16 + 2, 0);
        line_.assign(line_bytes_ + 1, 0);
        position_ = 128;
        window_start_ = window_length_ = 0;
        decoded_ = 0;
        started_ = true;
        for (int32_t i = 0; i < rect.y; ++i) {
            if (int st = decode_line())
                return st;
            ++decoded_;
        }
    }
    if (decoded_ >= uint32_t(rect.y) + uint32_t(rect.height))
        return kStream;
    if (int st = decode_line())
        return st;
    ++decoded_;
    convert(out);
    return kOk;
}

} // namespace

ui_image_source *pcx_read(ut_context *context, const mmoi_read_request *request)
{
    return read_with<PcxReader>(context, request, kSourceAll);
}

int pcx_identify(ut_context *context, const mmoi_read_request *request)
{
    uint8_t b[65];
    if (read_head(context, request, b, 65) != 65)
        return 0;
    // The same header test as in open, made on the first 65 bytes alone.
    return b[0] == 10 && b[64] == 0 && b[2] == 1 && (b[1] == 0 || (b[1] >= 2 && b[1] <= 5)) ? 1 : 0;
}

} // namespace mmoi
