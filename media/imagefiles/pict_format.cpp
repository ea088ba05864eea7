// The PICT handler. The reader walks a version 1 or 2 picture's opcodes, keeps the pixel maps
// of its bitmap opcodes (each a band of rows) and unpacks their PackBits rows through the
// codec manager's PBIT codec; the writer produces a version 2 picture holding the image as
// one PackBitsRect (bilevel, colour-mapped) or DirectBitsRect (RGB) opcode.
#include "handler_frame.h"

#include <algorithm>

namespace mmoi {

namespace {

// Reading takes two passes: PictReader::open walks the opcodes once and records where each
// bitmap's rows begin, then row seeks to those places, unpacks a row and converts it. Packed data
// reaches the codec through memory segments of kWorkSize bytes, which the reader makes in start
// and drops in end, while pict_write makes the writer's. PictWriter::start writes the whole header
// with provisional values; prepare, end and patch_rectangles go back to fill in colours, picture
// size and rectangles. The writer therefore needs a stream it can seek in, and header offsets that
// stay where the later steps expect them.
constexpr uint32_t kWorkSize = 65000;

// A bitmap opcode's rows: the first image row it covers, its row count and where they begin.
struct Band {
    // offset is the file position of the first stored row, at its count if it has one. Rows vary
    // in packed length, so a later row is reached only by stepping over those before it.
    uint32_t top = 0, rows = 0, offset = 0;
    uint32_t row_bytes = 0, pack_type = 0;
};

class PictReader : public ReaderBase {
public:
    explicit PictReader(ut_context *cx) : ReaderBase(cx, "PICT") {}
    int open() override;
    int start(ui_image_format *format) override;
    int region(const ui_image_rect *rect) override;
    int row(uint8_t *buffer) override;
    int end() override;

    // Reads the version words from an offset; 0 and the version, 14 or 100.
    static int version_at(Stream &s, uint32_t offset, bool allow_v1, int *version, uint32_t *after);

private:
    int walk(uint32_t offset);
    int bitmap(uint32_t opcode);
    int skip_rows(uint32_t rows, uint32_t row_bytes, uint32_t pack_type);
    int read_row(const Band &band, std::vector<uint8_t> &out);
    void convert(const std::vector<uint8_t> &row, uint8_t *out) const;

    int version_ = 2;
    std::vector<Band> bands_;
    // These describe the picture as a whole, not one band: each bitmap opcode overwrites them, and
    // open takes the pixel kind from what the last one left.
    uint32_t pixel_size_ = 1, components_ = 1, pixel_kind_ = kBilevel;
    std::vector<uint16_t> colours_;
    uint32_t xres_ = 72, yres_ = 72;
    uint16_t codec_ = 0;
    Segment packed_ = segment_ptr(context, nullptr), unpacked_ = segment_ptr(context, nullptr);
    // Rows asked for since region was called; added to rect.y it gives the image row to deliver
    // next.
    uint32_t delivered_ = 0;
    size_t band_ = 0;
    uint32_t band_row_ = 0;
    // True once the stream stands at a row of bands_[band_], so consecutive rows of one band need
    // no seek.
    bool positioned_ = false;
};

int PictReader::version_at(Stream &s, uint32_t offset, bool allow_v1, int *version, uint32_t *after)
{
    // Ten bytes come before the version: a 2-byte picture size and an 8-byte frame rectangle. Zero
    // words after them are passed over.
    if (!s.seek(offset + 10, 0))
        return kStream;
    uint8_t w[2];
    uint16_t word = 0;
    do {
        if (s.read(w, 2) != 2)
            return kStream;
        word = be16(w);
    } while (word == 0);
    // A version 1 picture has one-byte opcodes, so its version opcode 0x11 and the number 1 arrive
    // together as a single word.
    if (word == 0x1101 && allow_v1) {
        *version = 1;
        *after = s.tell();
        return kOk;
    }
    if (word == 0x0011) {
        if (s.read(w, 2) != 2)
            return kStream;
        if (be16(w) != 0x02FF)
            return kBadData;
        *version = 2;
        *after = s.tell();
        return kOk;
    }
    return kUnsupported;
}

// Moves the stream over stored rows without unpacking them. It must follow the same storage rules
// as read_row, or the walk loses its place among the opcodes. width has to be set first, since
// pack type 2 rows are measured by it.
int PictReader::skip_rows(uint32_t rows, uint32_t row_bytes, uint32_t pack_type)
{
    for (uint32_t i = 0; i < rows; ++i) {
        if (row_bytes < 8) {
            if (!stream->seek(row_bytes, 1))
                return kStream;
        } else if (pack_type == 2) {
            if (!stream->seek(int64_t(width) * 3, 1))
                return kStream;
        } else {
            uint8_t c[2];
            uint32_t n;
            // The size of the count depends on the unpacked row length, not on the packed one: a
            // row of 250 bytes has a one-byte count, one of 251 bytes a two-byte count.
            if (row_bytes > 250) {
                if (stream->read(c, 2) != 2)
                    return kStream;
                n = be16(c);
            } else {
                if (stream->read(c, 1) != 1)
                    return kStream;
                n = c[0];
            }
            if (!stream->seek(n, 1))
                return kStream;
        }
    }
    return kOk;
}

// Reads one bitmap opcode from just after its number, records its band and leaves the stream
// behind the last row, where walk expects the next opcode. The fields differ by opcode, so each
// optional part must be consumed in file order.
int PictReader::bitmap(uint32_t opcode)
{
    if (opcode == 0x9A && !stream->seek(4, 1))
        return kStream;
    uint8_t b[46];
    if (stream->read(b, 10) != 10)
        return kStream;
    const uint32_t row_bytes_word = be16(b);
    const bool pixmap = row_bytes_word & 0x8000 || opcode == 0x9A || opcode == 0x9B;
    const int16_t top = int16_t(be16(b + 2)), left = int16_t(be16(b + 4));
    const int16_t bottom = int16_t(be16(b + 6)), right = int16_t(be16(b + 8));
    Band band;
    // The top bit of the word marks a pixel map and is not part of the length, so the flag bits
    // are masked off.
    band.row_bytes = row_bytes_word & 0x3FFF;
    uint32_t pixel_size = 1, components = 1;
    if (pixmap) {
        if (stream->read(b + 10, 36) != 36)
            return kStream;
        band.pack_type = be16(b + 12);
        pixel_size = be16(b + 28);
        components = be16(b + 30);
        // Direct pixels of 16 or 32 bits carry their colours themselves; the other pixel maps are
        // followed by a colour table, whose header stores the entry count less one.
        if (pixel_size != 16 && pixel_size != 32 && opcode != 0x9A && opcode != 0x9B) {
            uint8_t h[8];
            if (stream->read(h, 8) != 8)
                return kStream;
            const uint32_t n = uint32_t(be16(h + 6)) + 1;
            std::vector<uint8_t> e(size_t(n) * 8);
            if (n > 256 || stream->read(e.data(), uint32_t(e.size())) != e.size())
                return kStream;
            // The table is sized by depth, so 4 bits give 16 colours or 48 values. Colours without
            // an entry stay black, and entries with an index beyond the table are dropped.
            colours_.assign(size_t(1u << std::min<uint32_t>(pixel_size, 8)) * 3, 0);
            for (uint32_t i = 0; i < n; ++i) {
                // Entries carry their own index unless the table says they are in order.
                uint32_t index = (be16(h + 4) & 0x8000) ? i : be16(&e[8 * i]);
                if (index * 3 + 2 < colours_.size())
                    for (int c = 0; c < 3; ++c)
                        colours_[index * 3 + c] = be16(&e[8 * i + 2 + 2 * c]);
            }
        }
    }
    uint8_t r[18];
    if (stream->read(r, 18) != 18)
        return kStream;
    const int32_t sw = int16_t(be16(r + 6)) - int16_t(be16(r + 2)), sh = int16_t(be16(r + 4)) - int16_t(be16(r));
    const int32_t dw = int16_t(be16(r + 14)) - int16_t(be16(r + 10)), dh = int16_t(be16(r + 12)) - int16_t(be16(r + 8));
    // Source pixels over destination points, at 72 points to the inch, give the resolution: 300
    // pixels drawn 144 points wide make 150 per inch. Empty rectangles leave the earlier values
    // and avoid a division by zero.
    if (sw > 0 && dw > 0 && sh > 0 && dh > 0) {
        xres_ = uint32_t(sw) * 72 / uint32_t(dw);
        yres_ = uint32_t(sh) * 72 / uint32_t(dh);
    }
    // These opcodes carry a region before the pixel data. Its size word counts itself, so 10 means
    // 8 more bytes and anything below 2 is invalid.
    if (opcode == 0x91 || opcode == 0x99 || opcode == 0x9B) {
        uint8_t s[2];
        if (stream->read(s, 2) != 2 || be16(s) < 2 || !stream->seek(be16(s) - 2, 1))
            return kStream;
    }
    if (right <= 0 || bottom <= 0 || top >= bottom || left >= right)
        return kBadData;
    band.top = uint32_t(std::max<int16_t>(top, 0));
    band.rows = uint32_t(bottom - top);
    band.offset = stream->tell();
    width = uint16_t(right);
    height = std::max<uint16_t>(height, uint16_t(bottom));
    pixel_size_ = pixel_size;
    components_ = components;
    // A row must hold the pixels it claims, so that no unpacked row is read past its end.
    const uint64_t need = band.pack_type == 2 ? 0 : (uint64_t(right - left) * pixel_size + 7) / 8;
    if (band.row_bytes < need && !(pixel_size == 32 && band.pack_type != 2))
        return kBadData;
    if (band.row_bytes > kWorkSize)
        return kUnsupported;
    // The band is stored before its rows are passed over, so a picture cut off inside its rows
    // still has a band to show.
    bands_.push_back(band);
    return skip_rows(band.rows, band.row_bytes, band.pack_type);
}

// Steps through the opcodes from just after the version, acting on bitmaps and using the known
// data length of the others to get past them. One wrong length would make every later opcode
// misread. It stops with success at opcode 0xFF or when no further opcode can be read.
int PictReader::walk(uint32_t offset)
{
    if (!stream->seek(offset, 0))
        return kStream;
    for (;;) {
        uint32_t op;
        uint8_t b[4];
        if (version_ == 2) {
            // Version 2 opcodes begin on even offsets, so data of odd length is followed by a pad
            // byte. Version 1 has no such padding.
            if (stream->tell() & 1)
                stream->seek(1, 1);
            if (stream->read(b, 2) != 2)
                return kOk;
            op = be16(b);
        } else {
            if (stream->read(b, 1) != 1)
                return kOk;
            op = b[0];
        }
        auto skip = [&](int64_t n) { return stream->seek(n, 1) ? kOk : kStream; };
        auto skip_len16 = [&]() {
            uint8_t l[2];
            return stream->read(l, 2) == 2 && stream->seek(be16(l), 1) ? kOk : kStream;
        };
        auto in = [&](uint32_t lo, uint32_t hi) { return op >= lo && op <= hi; };
        int st = kOk;
        if (op == 0xFF)
            return kOk;
        if (op == 0x90 || op == 0x91 || op == 0x98 || op == 0x99 || op == 0x9A || op == 0x9B)
            st = bitmap(op);
        else if (op == 0x00 || in(0x17, 0x19) || op == 0x1C || op == 0x1E || in(0x38, 0x3F) || in(0x48, 0x4F) ||
                 in(0x58, 0x5F) || in(0x78, 0x7F) || in(0x88, 0x8F) || in(0xB0, 0xCF) || in(0x8000, 0x80FF))
            st = kOk;
        else if (op == 0x04 || op == 0x11)
            st = skip(1);
        else if (op == 0x03 || op == 0x05 || op == 0x08 || op == 0x0D || in(0x15, 0x16) || op == 0x23 || op == 0xA0)
            st = skip(2);
        else if (in(0x06, 0x07) || in(0x0B, 0x0C) || in(0x0E, 0x0F) || op == 0x21 || in(0x68, 0x6F))
            st = skip(4);
        else if (in(0x1A, 0x1B) || op == 0x1D || op == 0x1F || op == 0x22)
            st = skip(6);
        else if (op == 0x02 || in(0x09, 0x0A) || op == 0x10 || op == 0x20 || in(0x30, 0x37) || in(0x40, 0x47) ||
                 in(0x50, 0x57))
            st = skip(8);
        else if (in(0x60, 0x67))
            st = skip(12);
        else if (in(0x24, 0x27) || in(0x2C, 0x2F) || in(0x92, 0x97) || in(0x9C, 0x9F) || in(0xA2, 0xAF))
            st = skip_len16();
        else if (in(0xD0, 0xFE) || in(0x8100, 0xFFFF)) {
            uint8_t l[4];
            st = stream->read(l, 4) == 4 && stream->seek(be32(l), 1) ? kOk : kStream;
        } else if (op == 0x28 || op == 0x29 || op == 0x2A || op == 0x2B) {
            uint8_t c;
            st = skip(op == 0x28 ? 4 : op == 0x2B ? 2 : 1);
            if (st == kOk)
                st = stream->read(&c, 1) == 1 && stream->seek(c, 1) ? kOk : kStream;
        } else if (op == 0xA1) {
            st = skip(2);
            if (st == kOk)
                st = skip_len16();
        } else if (in(0x12, 0x14)) {
            uint8_t t[2];
            if (stream->read(t, 2) != 2)
                return kStream;
            // Pixel patterns (type 1) carry a pixel map whose rows this reader never shows.
            st = be16(t) == 1 ? kUnsupported : skip(8 + 6);
        } else if (op == 0x01 || in(0x70, 0x77) || in(0x80, 0x87)) {
            uint8_t l[2];
            st = stream->read(l, 2) == 2 && be16(l) >= 2 && stream->seek(be16(l) - 2, 1) ? kOk : kStream;
        } else if (in(0x100, 0x7FFF)) {
            // The high byte gives the number of data words. The header opcode 0x0C00 that the
            // writer puts out has 12 words, so 24 bytes are skipped.
            st = skip(2 * (op / 256));
        } else {
            st = kUnsupported;
        }
        if (st)
            return st;
    }
}

int PictReader::open()
{
    if (int st = open_stream())
        return st;
    uint32_t after = 0;
    // The picture normally follows a 512-byte preamble. If no version is found there, offset 0 is
    // tried, for version 2 only; when that fails too, the status of the first attempt is the one
    // returned.
    int st = version_at(*stream, 512, true, &version_, &after);
    if (st) {
        int second = version_at(*stream, 0, false, &version_, &after);
        if (second == kOk)
            st = kOk;
    }
    if (st == kOk) {
        int walked = walk(after);
        // An error in the walk counts only when no bitmap was found before it. Otherwise the bands
        // collected so far are shown.
        st = bands_.empty() ? (walked ? walked : kUnsupported) : kOk;
    }
    close_stream();
    if (st)
        return st;
    switch (pixel_size_) {
    case 1:
        pixel_kind_ = kBilevel;
        break;
    case 2:
        pixel_kind_ = kPalette2;
        break;
    case 4:
        pixel_kind_ = kPalette4;
        break;
    case 8:
        pixel_kind_ = kPalette8;
        break;
    case 16:
        pixel_kind_ = kDirect16;
        break;
    case 32:
        pixel_kind_ = kRgb;
        break;
    default:
        return kUnsupported;
    }
    kind = pixel_kind_ == kBilevel ? UI_IM_BILEVEL : (pixel_kind_ == kDirect16 || pixel_kind_ == kRgb) ? UI_IM_RGB
                                                                                                    : UI_IM_INDEXED;
    if (kind == UI_IM_INDEXED) {
        if (colours_.empty())
            return kBadData;
        table = make_table(context, colours_);
        if (!table)
            return kNoTable;
    }
    // The codec is asked for 16-bit units for direct 16-bit pixels and for bytes for everything
    // else, including 32-bit rows. read_row has to describe its request in the same way.
    codec_ = mmcmclk(context, "PBIT", pixel_kind_ == kDirect16 ? kDirect16 : kGrey8, MMCM_DECOMPRESS);
    if (codec_ == MMCM_NONE)
        return kUnsupported;
    add_resolution(properties, uint16_t(xres_), uint16_t(yres_), 0);
    return kOk;
}

int PictReader::start(ui_image_format *format)
{
    if (int st = ReaderBase::start(format))
        return st;
    // Segments left from an earlier start are kept and used again; end releases them.
    if (!packed_)
        packed_.reset(new_segment(context, kWorkSize));
    if (!unpacked_)
        unpacked_.reset(new_segment(context, kWorkSize));
    if (!packed_ || !unpacked_) {
        close_stream();
        return kNoMemory;
    }
    return kOk;
}

int PictReader::region(const ui_image_rect *r)
{
    rect = *r;
    delivered_ = 0;
    positioned_ = false;
    return kOk;
}

// Reads one stored row at the stream position and leaves the stream at the next one. out can come
// back shorter than convert needs, so row pads it.
int PictReader::read_row(const Band &band, std::vector<uint8_t> &out)
{
    if (band.row_bytes < 8) {
        out.resize(band.row_bytes);
        return stream->read(out.data(), band.row_bytes) == band.row_bytes ? kOk : kStream;
    }
    if (band.pack_type == 2) {
        out.resize(size_t(width) * 3);
        return stream->read(out.data(), uint32_t(out.size())) == out.size() ? kOk : kStream;
    }
    uint8_t c[2];
    uint32_t n;
    if (band.row_bytes > 250) {
        if (stream->read(c, 2) != 2)
            return kStream;
        n = be16(c);
    } else {
        if (stream->read(c, 1) != 1)
            return kStream;
        n = c[0];
    }
    std::vector<uint8_t> packed(n);
    if (stream->read(packed.data(), n) != n)
        return kStream;
    // An empty row, or one that cannot be copied whole into the segment, becomes zeros instead of
    // an error. Its bytes have already been read, so the following rows stay in step.
    if (n == 0 || mmmmss(context, packed_.get(), packed.data(), 0, n) != n) {
        out.assign(band.row_bytes, 0);
        return kOk;
    }
    mmcm_codec_request req{};
    req.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE | MMCM_REQ_SIZE;
    req.source = packed_.get();
    req.kind = pixel_kind_ == kDirect16 ? kDirect16 : kGrey8;
    req.source_length = n;
    // The width is in units of the codec's kind: a 16-bit row of 200 bytes is 100 units.
    req.width = band.row_bytes / (pixel_kind_ == kDirect16 ? 2 : 1);
    req.height = 1;
    uint32_t position = 0;
    if (int st = mmcmdp(context, codec_, &req, unpacked_.get(), &position))
        return st;
    // When the codec yields fewer bytes than the row should have, the rest stays zero.
    out.assign(std::max<uint32_t>(position, band.row_bytes), 0);
    if (position && mmmmsg(context, unpacked_.get(), out.data(), 0, position) != position)
        return kNoTable;
    return kOk;
}

void PictReader::convert(const std::vector<uint8_t> &in, uint8_t *out) const
{
    const uint32_t x = uint32_t(rect.x), w = uint32_t(rect.width);
    switch (pixel_size_) {
    case 1: {
        const uint32_t n = (w + 7) / 8;
        bits_copy(in.data(), out, x, 0, w);
        // Bilevel rows are inverted, as PICT stores black as 1. A row of zeros from read_row thus
        // comes out as 0xFF.
        for (uint32_t i = 0; i < n; ++i)
            out[i] = uint8_t(~out[i]);
        break;
    }
    case 2:
    case 4:
        unpack_indices(in.data(), out, pixel_size_, x, w);
        break;
    case 8:
        std::memcpy(out, in.data() + x, w);
        break;
    case 16:
        for (uint32_t i = 0; i < w; ++i) {
            // Each pixel is a big-endian word with 5 bits per colour below an unused top bit. The
            // bits move to the top of each byte with no spreading, so 0x7FFF gives 248 for all
            // three.
            const uint32_t v = be16(&in[2 * (x + i)]);
            out[3 * i] = uint8_t((v >> 7) & 248);
            out[3 * i + 1] = uint8_t((v >> 2) & 248);
            out[3 * i + 2] = uint8_t((v << 3) & 248);
        }
        break;
    default: {
        const Band &b = bands_[band_];
        if (b.pack_type == 2) {
            std::memcpy(out, in.data() + 3 * x, size_t(w) * 3);
            break;
        }
        // Component planes, an alpha plane first when there are four.
        const size_t plane = width, first = components_ == 4 ? plane : 0;
        for (uint32_t i = 0; i < w; ++i)
            for (int c = 0; c < 3; ++c)
                out[3 * i + c] = in[first + c * plane + x + i];
        break;
    }
    }
}

int PictReader::row(uint8_t *out)
{
    const uint32_t y = uint32_t(rect.y) + delivered_++;
    if (y >= height)
        return kStream;
    const size_t row_out = toolkit_row_bytes(kind, uint32_t(rect.width));
    if (!positioned_ || band_ >= bands_.size() || y < bands_[band_].top ||
        y >= bands_[band_].top + bands_[band_].rows) {
        // Find the band holding row y (the last one that does) and pass over its earlier rows.
        size_t found = bands_.size();
        for (size_t i = 0; i < bands_.size(); ++i)
            if (y >= bands_[i].top && y < bands_[i].top + bands_[i].rows)
                found = i;
        if (found == bands_.size()) {
            // No band covers this row, so it is filled with background: 0xFF for bilevel, zeros
            // otherwise. band_ is left alone, and a later row inside a band finds its place as
            // usual.
            std::memset(out, kind == UI_IM_BILEVEL ? 0xFF : 0, row_out);
            return kOk;
        }
        band_ = found;
        const Band &b = bands_[band_];
        if (!stream->seek(b.offset, 0))
            return kStream;
        // b.offset is the band's first row, so the rows above y are stepped over by their counts.
        if (int st = skip_rows(y - b.top, b.row_bytes, b.pack_type))
            return st;
        band_row_ = y - b.top;
        positioned_ = true;
    }
    std::vector<uint8_t> in;
    if (int st = read_row(bands_[band_], in))
        return st;
    ++band_row_;
    // The number of bytes convert may touch for a full-width row. A shorter row is extended with
    // zeros so that no column is read past the end.
    const size_t need = pixel_size_ == 32 ? (bands_[band_].pack_type == 2 ? size_t(width) * 3
                                                                           : size_t(width) * (components_ == 4 ? 4 : 3))
                                          : (size_t(width) * pixel_size_ + 7) / 8;
    if (in.size() < need)
        in.resize(need, 0);
    convert(in, out);
    return kOk;
}

int PictReader::end()
{
    packed_.reset();
    unpacked_.reset();
    return ReaderBase::end();
}

class PictWriter : public WriterBase {
public:
    explicit PictWriter(ut_context *cx) : WriterBase(cx, "PICT") {}
    int start(const ui_image_point *origin, ui_image_format *format) override;
    int prepare(const ui_image_format *format) override;
    int row(uint8_t *buffer) override;
    int end() override;
    void close() override;

    uint16_t pbit = 0;
    Segment row_segment_ = segment_ptr(context, nullptr), packed_ = segment_ptr(context, nullptr);

private:
    // Writes the true rectangles over the provisional ones. It opens the file again for update if
    // the stream is closed.
    int patch_rectangles();

    // table_at_ is where the colour table header begins and destination_at_ where the destination
    // rectangle lies. Both are noted in start because the table's presence shifts what follows it.
    uint32_t row_bytes_ = 0, table_at_ = 0, destination_at_ = 0;
};

int PictWriter::start(const ui_image_point *, ui_image_format *format)
{
    if (int st = open_stream("wb"))
        return st;
    if (kind_from_image) {
        // With no pixel kind in the request, the image's own kind is used, provided the PICT
        // handler and the codec accept it.
        if (!mmoikck(context, "PICT", pixel_kind_of(format->kind), pbit)) {
            stream.reset();
            return kUnsupported;
        }
        kind = toolkit_kind(pixel_kind_of(format->kind));
    } else {
        kind = toolkit_kind(uint32_t(pixel_kind));
    }
    format->kind = kind;
    if (kind == UI_IM_INDEXED) {
        table = format->colour_table;
        format->colour_count = 256;
        format->mask |= UI_IMF_COUNT;
    }
    width = uint16_t(format->width);
    height = uint16_t(format->height);
    std::vector<uint8_t> f(512, 0);
    auto u16 = [&](uint32_t v) { uint8_t b[2]; put_be16(b, v); f.insert(f.end(), b, b + 2); };
    auto u32 = [&](uint32_t v) { uint8_t b[4]; put_be32(b, v); f.insert(f.end(), b, b + 4); };
    auto rect = [&](uint32_t h, uint32_t w) { u16(0); u16(0); u16(h); u16(w); };
    // The picture size stays zero here; end fills it in once the length is known. From here on,
    // the order and size of the fields fix the offsets 512, 514, 540 and 556 used later, so a
    // field added among them must be matched there.
    u16(0);
    rect(height, width);
    u16(0x0011);
    u16(0x02FF);
    u16(0x0C00);
    u16(0xFFFE);
    u16(0);
    // Resolutions are 16.16 fixed point, so 0x00480000 is 72.0.
    u32(0x00480000);
    u32(0x00480000);
    rect(height, width);
    u32(0);
    u16(0x0001);
    u16(10);
    rect(height, width);
    const bool rgb = kind == UI_IM_RGB, cmap = kind == UI_IM_INDEXED;
    if (rgb) {
        u16(0x009A);
        u32(0x000000FF);
    } else {
        u16(0x0098);
    }
    // RGB rows count 4 bytes a pixel although row packs only three planes. The figure also picks
    // the size of the row count: at width 70 it is 280, so the count takes two bytes.
    row_bytes_ = kind == UI_IM_BILEVEL ? (uint32_t(width) + 7) / 8 : cmap ? width : 4u * width;
    u16(kind == UI_IM_BILEVEL ? row_bytes_ : (row_bytes_ | 0x8000));
    rect(height, width);
    if (cmap || rgb) {
        u16(0);
        u16(rgb ? 4 : 0);
        u32(0);
        u32(0x00480000);
        u32(0x00480000);
        u16(rgb ? 16 : 0);
        u16(rgb ? 32 : 8);
        u16(rgb ? 3 : 1);
        u16(8);
        u32(0);
        u32(0);
        u32(0);
    }
    if (cmap) {
        table_at_ = uint32_t(f.size());
        u32(0);
        u16(0);
        u16(255);
        // Room for 256 entries of 8 bytes, which prepare overwrites.
        f.insert(f.end(), 2048, 0);
    }
    rect(height, width);
    destination_at_ = uint32_t(f.size());
    rect(height, width);
    u16(rgb ? 64 : 0);
    if (stream->write(f.data(), uint32_t(f.size())) != f.size()) {
        stream.reset();
        return kStream;
    }
    finished = false;
    return kOk;
}

// Fills in the colour table reserved by start. The entries begin 8 bytes after table_at_, behind
// the table header, and the stream is put back afterwards so that the rows follow on from where
// writing stood.
int PictWriter::prepare(const ui_image_format *format)
{
    if (kind != UI_IM_INDEXED)
        return kOk;
    table = format->colour_table;
    std::vector<uint8_t> rgb = table_rgb(table);
    std::vector<uint8_t> entries(2048, 0);
    for (size_t i = 0; i < std::min<size_t>(256, rgb.size() / 3); ++i) {
        // An entry is its index and three 16-bit colours. With fewer than 256 colours in the
        // table, the remaining entries stay zero.
        put_be16(&entries[8 * i], uint32_t(i));
        for (int c = 0; c < 3; ++c)
            put_be16(&entries[8 * i + 2 + 2 * c], rgb[3 * i + c] * 257u);
    }
    const uint32_t back = stream->tell();
    return stream->write_at(table_at_ + 8, entries.data(), 2048) && stream->seek(back, 0) ? kOk : kStream;
}

int PictWriter::row(uint8_t *in)
{
    if (!stream)
        return kStream;
    std::vector<uint8_t> r;
    if (kind == UI_IM_BILEVEL) {
        r.assign(in, in + row_bytes_);
        for (auto &b : r)
            b = uint8_t(~b);
    } else if (kind == UI_IM_RGB) {
        r.resize(size_t(width) * 3);
        for (uint32_t i = 0; i < width; ++i)
            for (int c = 0; c < 3; ++c)
                r[c * size_t(width) + i] = in[3 * i + c];
    } else {
        r.assign(in, in + width);
    }
    if (row_bytes_ < 8)
        return stream->write(r.data(), uint32_t(r.size())) == r.size() ? kOk : kStream;
    if (mmmmss(context, row_segment_.get(), r.data(), 0, uint32_t(r.size())) != r.size())
        return kNoTable;
    mmcm_codec_request req{};
    req.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE | MMCM_REQ_SIZE;
    req.source = row_segment_.get();
    req.kind = kGrey8;
    req.source_length = uint32_t(r.size());
    req.width = uint32_t(r.size());
    req.height = 1;
    uint32_t length = 0;
    if (int st = mmcmcp(context, pbit, &req, packed_.get(), &length))
        return st;
    std::vector<uint8_t> out(length + 2);
    size_t head = 0;
    // The reader decides by the same limit. PackBits adds at most one byte per 128, so a row of
    // 250 bytes packs into 252 at worst and its count still fits in one byte.
    if (row_bytes_ > 250) {
        put_be16(out.data(), length);
        head = 2;
    } else {
        out[0] = uint8_t(length);
        head = 1;
    }
    if (length && mmmmsg(context, packed_.get(), out.data() + head, 0, length) != length)
        return kNoTable;
    out.resize(head + length);
    return stream->write(out.data(), uint32_t(out.size())) == out.size() ? kOk : kStream;
}

int PictWriter::patch_rectangles()
{
    if (!stream && open_stream("r+b"))
        return kStream;
    uint16_t h, v, unit;
    uint32_t w_pt = width, h_pt = height;
    if (properties.resolution(&h, &v, &unit) && h && v) {
        // Unit 1 is per centimetre and is turned into per inch. At 300 per inch, 600 pixels become
        // 144 points; with no resolution set, a pixel counts as one point.
        const double hr = unit == 1 ? h * 2.54 : h, vr = unit == 1 ? v * 2.54 : v;
        w_pt = uint32_t(width * 72 / hr);
        h_pt = uint32_t(height * 72 / vr);
    }
    uint8_t points[8] = {0, 0, 0, 0}, pixels[8] = {0, 0, 0, 0};
    put_be16(points + 4, h_pt);
    put_be16(points + 6, w_pt);
    put_be16(pixels + 4, height);
    put_be16(pixels + 6, width);
    // The frame, the header's rectangle and the destination are in points, while the clip region
    // at 556 is in pixels. The source rectangle stays in pixels, which is how a reader gets the
    // resolution back.
    bool ok = stream->write_at(514, points, 8) && stream->write_at(540, points, 8) &&
              stream->write_at(destination_at_, points, 8) && stream->write_at(556, pixels, 8);
    return ok ? kOk : kStream;
}

int PictWriter::end()
{
    int st = stream ? kOk : kStream;
    if (st == kOk) {
        std::vector<uint8_t> tail;
        // The end opcode 0x00FF must begin on an even offset, so an odd length gets a pad byte
        // first.
        if (stream->length() & 1)
            tail.push_back(0);
        tail.push_back(0);
        tail.push_back(0xFF);
        if (!stream->seek(0, 2) || stream->write(tail.data(), uint32_t(tail.size())) != tail.size())
            st = kStream;
        uint8_t size[2];
        // Taken after the end opcode is written, so that it is counted. Only the low 16 bits are
        // kept: 70000 bytes are stored as 4464.
        put_be16(size, (stream->length() - 512) & 0xFFFF);
        if (st == kOk && !stream->write_at(512, size, 2))
            st = kStream;
        if (st == kOk)
            st = patch_rectangles();
    }
    return finish(st);
}

void PictWriter::close()
{
    // Only the rectangles are brought up to date here, and the status is not passed on. The end
    // opcode and the picture size come from end alone.
    if (!finished && width && height)
        patch_rectangles();
    stream.reset();
}

} // namespace

ui_image_source *pict_read(ut_context *context, const mmoi_read_request *request)
{
    return read_with<PictReader>(context, request, kSourceAll);
}

int pict_identify(ut_context *context, const mmoi_read_request *request)
{
    auto s = identify_stream(context, request);
    int version;
    uint32_t after;
    // Looks only behind the 512-byte preamble and stops at the version, without walking the
    // opcodes.
    return s && PictReader::version_at(*s, 512, true, &version, &after) == kOk ? 1 : 0;
}

ui_image_sink *pict_write(ut_context *context, const mmoi_write_request *request)
{
    auto w = writer_for<PictWriter>(context, request);
    if (!w)
        return nullptr;
    // -1 leaves the choice to the image, which start settles later. Otherwise only the three kinds
    // that the writer can store are accepted.
    if (w->pixel_kind != -1 && w->pixel_kind != kBilevel && w->pixel_kind != kPalette8 && w->pixel_kind != kRgb)
        return nullptr;
    if (w->codec) {
        // A codec named in the request must be a PackBits one; without one, a codec is looked up
        // for the pixel kind.
        if (codec_code(context, w->codec) != "PBIT")
            return nullptr;
        w->pbit = w->codec;
    } else {
        w->pbit = writer_codec(context, "PBIT", "PICT", w->pixel_kind);
        if (!w->pbit)
            return nullptr;
    }
    w->kind_from_image = w->pixel_kind == -1;
    w->row_segment_.reset(new_segment(context, kWorkSize));
    w->packed_.reset(new_segment(context, kWorkSize));
    if (!w->row_segment_ || !w->packed_)
        return nullptr;
    return make_sink(context, std::move(w), kSinkAll);
}

} // namespace mmoi
