// The CALS Type I raster handler: eleven 128-byte text records, zeros up to offset 2048, then
// bilevel data coded as fax Group 4 (the codec manager's FXG4 codec). The reader honours the
// orientation record by reading rows bottom-up, mirroring them or turning the image a quarter.
#include "handler_frame.h"

#include <algorithm>
#include <cmath>

namespace mmoi {

namespace {

// Reader and writer both depend on this offset; the eleven records end at 1408 and the gap after
// them is filled with zeros.
constexpr uint32_t kDataOffset = 2048;

// The order matches the records' places in the file, 128 bytes apart. The rtype entry includes its
// value, so check_header accepts type 1 only.
const char *const kRecords[11] = {"srcdocid: ", "dstdocid: ", "txtfilid: ", "figid: ", "srcgph: ", "doccls: ",
                                  "rtype: 1", "rorient: ", "rpelcnt: ", "rdensty: ", "notes: "};

// Says how row and decode bring the stored image upright. A rotation is done once in decode;
// direction and mirror are applied to each row afterwards.
struct Orientation {
    const char *value;
    int direction; // +1 top down, -1 bottom up
    bool mirror;
    int rotation;  // 0 none, 1 clockwise, 2 counter-clockwise
};

// check_header returns an index into this table. Each value must be exactly 7 characters long, as
// that many bytes are compared. The first entry needs no change and is the one CalsWriter writes.
const Orientation kOrientations[8] = {
    {"000,270", 1, false, 0}, {"180,090", 1, true, 0}, {"180,270", -1, false, 0}, {"000,090", -1, true, 0},
    {"270,090", 1, false, 2}, {"270,270", -1, false, 2}, {"090,090", -1, false, 1}, {"090,270", 1, false, 1},
};

// Checks the records' leading texts and finds the orientation: its index, or -1.
int check_header(Stream &s)
{
    for (int i = 0; i < 11; ++i) {
        // Eleven bytes cover the longest prefix, which has 10 characters; strncmp stops at the
        // prefix length, so the missing terminator does no harm.
        char b[11];
        if (!s.read_at(uint32_t(i) * 128, b, 11))
            return -1;
        if (std::strncmp(b, kRecords[i], std::strlen(kRecords[i])) != 0)
            return -1;
    }
    char o[7];
    // 905 is 7 * 128 + 9: record 7, just past the text "rorient: ".
    if (!s.read_at(905, o, 7))
        return -1;
    for (int i = 0; i < 8; ++i)
        if (std::memcmp(o, kOrientations[i].value, 7) == 0)
            return i;
    return -1;
}

// Reads a decimal number from text without a terminator. Leading spaces are skipped and the first
// other character ends the number, so "  1728" gives 1728. Returns false when there is no digit at
// all.
bool parse_digits(const char *p, size_t n, uint32_t *value)
{
    uint32_t v = 0;
    size_t digits = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == ' ' && digits == 0)
            continue;
        if (p[i] < '0' || p[i] > '9')
            break;
        v = v * 10 + uint32_t(p[i] - '0');
        ++digits;
    }
    *value = v;
    return digits > 0;
}

// open reads only the text records. The first row call decodes the whole image, and later calls
// fetch single rows from the decoded segment.
class CalsReader : public ReaderBase {
public:
    explicit CalsReader(ut_context *cx) : ReaderBase(cx, "CALS") {}
    int open() override;
    int region(const ui_image_rect *rect) override;
    int row(uint8_t *buffer) override;

private:
    int decode();

    Orientation orientation_{};
    uint16_t codec_ = 0;
    // The size as coded in the file; width, height and row_bytes_ describe the image after turning
    // and padding.
    uint32_t stored_width_ = 0, stored_height_ = 0, row_bytes_ = 0;
    std::vector<uint8_t> line_;
    uint32_t delivered_ = 0;
};

// Looks up the codec first, so no file is opened when the data could not be decoded. The texts
// needed are copied out and the stream closed before any of them is parsed.
int CalsReader::open()
{
    codec_ = mmcmclk(context, "FXG4", kBilevel, MMCM_DECOMPRESS);
    if (codec_ == MMCM_NONE)
        return kUnsupported;
    if (int st = open_stream())
        return st;
    int index = check_header(*stream);
    char count[13], density[4];
    int st = kOk;
    // The offsets are records 8 and 9 plus 9 bytes of label: 1033 for the pixel count and 1161 for
    // the density.
    if (index < 0 || !stream->read_at(1033, count, 13) || !stream->read_at(1161, density, 4))
        st = kStream;
    close_stream();
    if (st)
        return st;
    orientation_ = kOrientations[index];
    const char *comma = static_cast<const char *>(std::memchr(count, ',', 13));
    // The 13 characters hold two numbers round a comma, as in "001728,002200". Both must have at
    // least one digit.
    if (!comma || !parse_digits(count, size_t(comma - count), &stored_width_) ||
        !parse_digits(comma + 1, size_t(count + 13 - comma - 1), &stored_height_))
        return kStream;
    // 0x7FF8 is the largest multiple of 8 that fits in a signed 16-bit size, so rounding up to 8
    // below cannot leave that range.
    if (stored_width_ == 0 || stored_height_ == 0 || stored_width_ > 0x7FF8 || stored_height_ > 0x7FF8)
        return kUnsupported;
    uint32_t w = stored_width_, h = stored_height_;
    if (orientation_.rotation) {
        // A quarter turn swaps the sides, and both are padded to whole bytes: a stored 1001 by 500
        // becomes 504 by 1008. decode leaves the extra rows and columns white.
        w = (stored_height_ + 7) & ~7u;
        h = (stored_width_ + 7) & ~7u;
    } else if (orientation_.mirror) {
        // Mirroring reverses whole bytes, so the padding becomes part of the visible row. A stored
        // width of 13 is reported as 16, with three white pixels on the left.
        w = (stored_width_ + 7) & ~7u;
    }
    width = uint16_t(w);
    height = uint16_t(h);
    row_bytes_ = (w + 7) / 8;
    uint32_t dpi = 0;
    // A missing or zero density is no error; the image then has no resolution property.
    if (parse_digits(density, 4, &dpi) && dpi)
        add_resolution(properties, uint16_t(dpi), uint16_t(dpi), 0);
    kind = UI_IM_BILEVEL;
    return kOk;
}

// Rewinds to the first row of the rectangle and sizes the scratch line used for mirroring.
int CalsReader::region(const ui_image_rect *r)
{
    rect = *r;
    delivered_ = 0;
    line_.assign(row_bytes_ + 2, 0);
    return kOk;
}

// Loads everything after the header, has it decoded as one image and, for the rotated
// orientations, replaces the result with a turned copy. After that, the segment's row length is
// row_bytes_ instead of the stored one.
int CalsReader::decode()
{
    // A file no longer than the header yields zero here instead of wrapping below it.
    const uint32_t length = stream->length() > kDataOffset ? stream->length() - kDataOffset : 0;
    const uint32_t stored_row = (stored_width_ + 7) / 8;
    // Asked before the buffers are allocated, since the dimensions come from the file's text.
    if (!can_code("FXG4", length, uint64_t(stored_row) * stored_height_, stored_row))
        return kBadData;
    Segment raw = segment_ptr(context, new_segment(context, length));
    if (!raw)
        return kNoMemory;
    std::vector<uint8_t> bytes(length);
    if (!stream->read_at(kDataOffset, bytes.data(), length))
        return kStream;
    if (mmmmss(context, raw.get(), bytes.data(), 0, length) != length)
        return kNoMemory;
    mmcm_codec_request req{};
    req.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
    req.source = raw.get();
    req.kind = kBilevel;
    req.width = stored_width_;
    req.height = stored_height_;
    if (int st = decode_image(codec_, req, 0))
        return st;
    if (!orientation_.rotation)
        return kOk;
    // The stored image gives way to the turned one.
    std::vector<uint8_t> in(size_t(stored_row) * stored_height_);
    const bool whole = mmmmsg(context, decoded.get(), in.data(), 0, uint32_t(in.size())) == in.size();
    decoded.reset();
    if (!whole)
        return kNoTable;
    // Pad bits of the turned image stay white (set), as the unused rows and columns show.
    std::vector<uint8_t> out(size_t(row_bytes_) * height, 0xFF);
    for (uint32_t sy = 0; sy < stored_height_; ++sy)
        for (uint32_t sx = 0; sx < stored_width_; ++sx) {
            const int bit = (in[size_t(sy) * stored_row + sx / 8] >> (7 - sx % 8)) & 1;
            uint32_t dx, dy;
            // For a stored image 100 wide and 50 high, a clockwise turn moves pixel (0,0) to
            // column 49, row 0; a counter-clockwise turn moves it to column 0, row 99.
            if (orientation_.rotation == 1) {
                dx = stored_height_ - 1 - sy;
                dy = sx;
            } else {
                dx = sy;
                dy = stored_width_ - 1 - sx;
            }
            // The output starts all white, so only clear (black) bits have to be carried over.
            if (!bit)
                out[size_t(dy) * row_bytes_ + dx / 8] &= uint8_t(~(0x80 >> (dx % 8)));
        }
    decoded.reset(new_segment(context, uint32_t(out.size())));
    if (!decoded)
        return kNoMemory;
    return mmmmss(context, decoded.get(), out.data(), 0, uint32_t(out.size())) == out.size() ? kOk : kNoMemory;
}

int CalsReader::row(uint8_t *out)
{
    if (!decoded)
        if (int st = decode())
            return st;
    const uint32_t y = uint32_t(rect.y) + delivered_++;
    if (y >= height)
        return kNoTable;
    // The segment holds either the turned image or the stored one, and row length and row count
    // must match whichever it is.
    const uint32_t stored_row = orientation_.rotation ? row_bytes_ : (stored_width_ + 7) / 8;
    const uint32_t image_rows = orientation_.rotation ? height : stored_height_;
    // For bottom-up orientations the last row is delivered first.
    const uint32_t r = orientation_.direction > 0 ? y : image_rows - 1 - y;
    if (r >= image_rows) {
        std::memset(out, 0xFF, (uint32_t(rect.width) + 7) / 8);
        return kOk;
    }
    std::vector<uint8_t> stored(stored_row);
    if (mmmmsg(context, decoded.get(), stored.data(), r * stored_row, stored_row) != stored_row)
        return kNoTable;
    const uint32_t x = uint32_t(rect.x), w = uint32_t(rect.width);
    if (orientation_.mirror) {
        // Unused bits past the stored width count as white, then the row is reversed.
        if (stored_width_ % 8)
            stored[stored_row - 1] |= uint8_t(0xFF >> (stored_width_ % 8));
        std::fill(line_.begin(), line_.end(), 0xFF);
        for (uint32_t i = 0; i < stored_row; ++i) {
            uint8_t b = stored[stored_row - 1 - i];
            // Reverses the bits of one byte by multiplication: 0x01 leaves 0x8000 after the masks,
            // the last product is 0x80808000, and its third byte gives 0x80. With the bytes taken
            // from the end, the whole row is mirrored.
            b = uint8_t(((b * 0x0802u & 0x22110u) | (b * 0x8020u & 0x88440u)) * 0x10101u >> 16);
            line_[i] = b;
        }
        bits_copy(line_.data(), out, x, 0, w);
    } else if (x % 8) {
        bits_copy(stored.data(), out, x, 0, w);
    } else {
        std::memcpy(out, stored.data() + x / 8, (w + 7) / 8);
    }
    return kOk;
}

// Rows are only collected in a segment; end compresses them and writes header and data in one go,
// because Group 4 coding is run over the whole image.
class CalsWriter : public WriterBase {
public:
    explicit CalsWriter(ut_context *cx) : WriterBase(cx, "CALS") {}
    int start(const ui_image_point *origin, ui_image_format *format) override;
    int row(uint8_t *buffer) override;
    int end() override;
    void close() override;

    // Set by cals_write before the sink is made; start and end use it instead of the base's codec.
    uint16_t fax_codec = 0;

private:
    void density_text(char *out) const;
    int patch_density();

    uint32_t row_bytes_ = 0, received_ = 0;
};

int CalsWriter::start(const ui_image_point *, ui_image_format *format)
{
    if (int st = open_stream("wb"))
        return st;
    if (kind_from_image && !mmoikck(context, "CALS", pixel_kind_of(format->kind), fax_codec)) {
        // The file was opened above, so the stream is released when the kind is refused.
        stream.reset();
        return kUnsupported;
    }
    kind = UI_IM_BILEVEL;
    format->kind = kind;
    width = uint16_t(format->width);
    height = uint16_t(format->height);
    row_bytes_ = (uint32_t(width) + 7) / 8;
    received_ = 0;
    finished = false;
    return kOk;
}

int CalsWriter::row(uint8_t *in)
{
    // The segment is made with the first row, so an image that received none has no segment, and
    // end reports kStream for it.
    if (!image) {
        image.reset(new_segment(context, row_bytes_ * uint32_t(height)));
        if (!image)
            return kNoMemory;
    }
    // Surplus rows are ignored, which keeps the offset below inside the segment.
    if (received_ >= height)
        return kOk;
    if (mmmmss(context, image.get(), in, received_ * row_bytes_, row_bytes_) != row_bytes_)
        return kNoMemory;
    ++received_;
    return kOk;
}

// Writes exactly four digits and a terminator, so out needs 5 bytes; the limit of 9999 keeps the
// number from growing wider. Unit 1 is converted from centimetres to inches, so 118 gives "0299".
// Only the horizontal value is used, as the record has room for one number.
void CalsWriter::density_text(char *out) const
{
    uint16_t h, v, unit;
    uint32_t d = 0;
    if (properties.resolution(&h, &v, &unit))
        d = unit == 1 ? uint32_t(h * 2.54) : h;
    std::snprintf(out, 5, "%04u", std::min<uint32_t>(d, 9999));
}

// Overwrites the four digits at 1161, where CalsReader::open reads them, leaving the rest of the
// record alone. A closed file is reopened for update.
int CalsWriter::patch_density()
{
    if (!stream && open_stream("r+b"))
        return kStream;
    char d[5];
    density_text(d);
    return stream->write_at(1161, d, 4) ? kOk : kStream;
}

int CalsWriter::end()
{
    int st = stream && image ? kOk : kStream;
    if (st == kOk) {
        mmcm_codec_request req{};
        req.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE | MMCM_REQ_QUALITY;
        req.source = image.get();
        req.kind = kBilevel;
        req.width = width;
        req.height = height;
        Segment coded = segment_ptr(context, new_segment(context, 0));
        uint32_t length = 0;
        st = coded ? mmcmcp(context, fax_codec, &req, coded.get(), &length) : kNoMemory;
        if (st == kOk) {
            // The buffer starts as zeros, so the stretch from 1408 to 2048 needs no further work.
            std::vector<uint8_t> file(kDataOffset, 0);
            char density[5];
            density_text(density);
            char records[11][64];
            std::snprintf(records[0], 64, "srcdocid: NONE");
            std::snprintf(records[1], 64, "dstdocid: NONE");
            std::snprintf(records[2], 64, "txtfilid: NONE");
            std::snprintf(records[3], 64, "figid: NONE");
            std::snprintf(records[4], 64, "srcgph: NONE");
            std::snprintf(records[5], 64, "doccls: NONE");
            std::snprintf(records[6], 64, "rtype: 1");
            std::snprintf(records[7], 64, "rorient: 000,270");
            // Six digits on each side of the comma make the 13 characters that the reader takes
            // from this record.
            std::snprintf(records[8], 64, "rpelcnt: %06u,%06u", unsigned(width), unsigned(height));
            std::snprintf(records[9], 64, "rdensty: %s", density);
            std::snprintf(records[10], 64, "notes: NONE");
            for (int i = 0; i < 11; ++i) {
                // Each record is padded with spaces to its full 128 bytes, and the text is copied
                // without its terminator.
                std::memset(&file[size_t(i) * 128], ' ', 128);
                std::memcpy(&file[size_t(i) * 128], records[i], std::strlen(records[i]));
            }
            // Growing the buffer keeps the header and appends room for the coded data, so a single
            // write produces the file.
            file.resize(kDataOffset + length);
            if (length && mmmmsg(context, coded.get(), file.data() + kDataOffset, 0, length) != length)
                st = kNoTable;
            else if (stream->write(file.data(), uint32_t(file.size())) != file.size())
                st = kStream;
        }
    }
    if (st == kOk)
        st = patch_density();
    return finish(st);
}

void CalsWriter::close()
{
    // An image that is unfinished but has a size still gets its density updated before the stream
    // is released.
    if (!finished && width && height)
        patch_density();
    stream.reset();
}

} // namespace

ui_image_source *cals_read(ut_context *context, const mmoi_read_request *request)
{
    return read_with<CalsReader>(context, request, kSourceNoFields);
}

// Checks all record labels and the orientation, using the same test as open, so a file with an
// unknown orientation is not identified as CALS.
int cals_identify(ut_context *context, const mmoi_read_request *request)
{
    auto s = identify_stream(context, request);
    return s && check_header(*s) >= 0 ? 1 : 0;
}

// Accepts only bilevel output, or -1 to follow the image. A codec named in the request must be
// FXG4; otherwise one is looked up, and null is returned if there is none.
ui_image_sink *cals_write(ut_context *context, const mmoi_write_request *request)
{
    auto w = writer_for<CalsWriter>(context, request);
    if (!w)
        return nullptr;
    if (w->pixel_kind != -1 && w->pixel_kind != kBilevel)
        return nullptr;
    if (w->codec) {
        if (codec_code(context, w->codec) != "FXG4")
            return nullptr;
        w->fax_codec = w->codec;
    } else {
        w->fax_codec = writer_codec(context, "FXG4", "CALS", kBilevel);
        if (!w->fax_codec)
            return nullptr;
    }
    w->kind_from_image = w->pixel_kind == -1;
    // CalsWriter overrides no prepare, and the sink is made with kSinkNoPrepare to match; its
    // header is written in end.
    return make_sink(context, std::move(w), kSinkNoPrepare);
}

} // namespace mmoi
