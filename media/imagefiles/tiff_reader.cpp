// The TIFF reader: parses one image file directory (chosen by the request's image number) of
// a baseline TIFF in either byte order, then delivers rows strip by strip, decoding
// compressed strips through the codec manager (LZW with or without predictor, PackBits,
// Modified Huffman, fax Group 3 and 4).
//
// Counts and offsets read from the file are checked against the file's length before any
// table is allocated, and the decoded size of a strip against kMaxImageBytes.
#include "handler_frame.h"

#include <algorithm>

namespace mmoi {

namespace {

// One bit for each entry a directory must have. parse() sets them all, entry() clears each as its
// tag is accepted, and whatever is left at the end decides whether the file can be read.
enum : uint32_t {
    kNeedWidth = 1,
    kNeedLength = 2,
    kNeedPhotometric = 4,
    kNeedOffsets = 8,
    kNeedCounts = 16,
};

// How far ahead of a row read where it stands the reader asks for the bytes, in rows.
constexpr uint32_t kRowsAhead = 4;

// open() parses the directory into these fields and closes the stream. start() provides the
// segments, region() sets the position, and each row() then delivers the next line of the region,
// fetching strips as it meets them. end() drops the segments or keeps a fully decoded picture for
// another pass.
class TiffReader : public ReaderBase {
public:
    explicit TiffReader(ut_context *cx) : ReaderBase(cx, "TIFF") {}

    int open() override;
    int start(ui_image_format *format) override;
    int region(const ui_image_rect *rect) override;
    int row(uint8_t *buffer) override;
    int end() override;

private:
    // Both depend on big_, which parse() takes from the first two bytes of the file, so neither
    // means anything before that.
    uint16_t u16(const uint8_t *p) const { return big_ ? be16(p) : le16(p); }
    uint32_t u32(const uint8_t *p) const { return big_ ? be32(p) : le32(p); }
    bool read16(uint16_t *v);
    bool read32(uint32_t *v);
    int parse();
    int entry(const uint8_t *e);
    int read_array(uint32_t type, uint32_t count, const uint8_t *field, std::vector<uint32_t> *out);
    int load_strip(uint32_t strip);
    // The strip as stored: a segment of its own when a codec decodes it, else the decoded one.
    mmmm_segment *raw() const { return codec_ ? raw_.get() : decoded.get(); }

    bool big_ = false;
    uint32_t pixel_kind_ = kBilevel;
    // After a successful parse() this lies between 1 and the height, whatever the file said, so it
    // can be divided by.
    uint32_t rows_per_strip_ = 0;
    // Indexed by strip number. parse() makes sure that both reach the last strip; they may be
    // longer.
    std::vector<uint32_t> offsets_, counts_;
    uint32_t bits_ = 0;
    bool white_is_zero_ = false;
    // The bits of each stored byte run from the lowest to the highest and have to be mirrored
    // before use.
    bool reversed_ = false;
    // Zero stands for uncompressed data, and also decides whether a separate raw segment exists.
    uint16_t codec_ = 0;
    std::string codec_name_;
    Segment raw_ = segment_ptr(context, nullptr);
    uint32_t decoded_bytes_ = 0;
    // One stored row, for the kinds whose pixels are smaller than a byte and have to be unpacked
    // or shifted.
    std::vector<uint8_t> line_;
    uint32_t current_ = 0;
    // current_'s strip and row inside it, kept as the rows go rather than divided out per row.
    uint32_t strip_ = 0, strip_row_ = 0;
    // Set by region(), because a region may begin in the middle of a strip, where row() would
    // otherwise not load anything.
    bool force_load_ = true;
    // 0: keep nothing after this pass. 1: the decoded strip may be kept. 2: the decoded segment
    // already holds the whole picture from an earlier pass, and the file is not read for rows.
    int caching_ = 1;

    // Directory parse.
    uint32_t missing_ = 0;
    uint32_t xres_ = 0, yres_ = 0;
    bool centimetre_ = false;
    std::string description_;
    uint32_t compression_ = 1;
    bool compression_seen_ = false, photometric_seen_ = false, inverted_ = false;
    bool predictor_ = false;
    bool colour_map_ = false;
    uint32_t photometric_ = 0;
};

bool TiffReader::read16(uint16_t *v)
{
    uint8_t b[2];
    if (stream->read(b, 2) != 2)
        return false;
    *v = u16(b);
    return true;
}

bool TiffReader::read32(uint32_t *v)
{
    uint8_t b[4];
    if (stream->read(b, 4) != 4)
        return false;
    *v = u32(b);
    return true;
}

// Reads the values of an entry as 32-bit numbers. Type 3 has two bytes per value, and every other
// type is read as four.
int TiffReader::read_array(uint32_t type, uint32_t count, const uint8_t *field, std::vector<uint32_t> *out)
{
    const uint32_t size = type == 3 ? 2 : 4;
    // The product is formed in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the test.
    if (count == 0 || uint64_t(count) * size > stream->length())
        return kBadData;
    std::vector<uint8_t> bytes(size_t(count) * size);
    // Up to four bytes are stored in the entry itself, such as two 16-bit values; anything longer
    // is at the file offset the field holds.
    if (bytes.size() <= 4) {
        std::memcpy(bytes.data(), field, bytes.size());
    } else {
        // parse() reads the entries one after another from this same stream, so the position is
        // put back after each detour. The other tags that follow an offset do likewise.
        uint32_t saved = stream->tell();
        if (!stream->read_at(u32(field), bytes.data(), uint32_t(bytes.size())) || !stream->seek(saved, 0))
            return kStream;
    }
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i)
        (*out)[i] = size == 2 ? u16(&bytes[2 * i]) : u32(&bytes[4 * i]);
    return kOk;
}

// Takes one 12-byte entry (tag, type, count, and a value or offset) into the fields; any result
// but kOk makes parse() give up on the file. Tags not listed are passed over. The colour map
// relies on the sample depth having come earlier, which the ascending tag order of TIFF provides.
int TiffReader::entry(const uint8_t *e)
{
    const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    const uint8_t *field = e + 8;
    // A single 16-bit value sits in the first two bytes of the field. Read as 32 bits in a
    // big-endian file, a 1 would come out as 65536.
    const uint32_t value = (type == 3 && count == 1) ? u16(field) : u32(field);
    switch (tag) {
    case 254:
        if (value > 3)
            return kUnsupported;
        break;
    case 255:
        if (value < 1 || value > 3)
            return kUnsupported;
        break;
    case 256:
        // The cast loses nothing that is kept, since values over 32767 are refused right after.
        // That limit also keeps the 32-bit offsets in row() from wrapping.
        width = uint16_t(value);
        if (value > 0x7FFF || value == 0)
            return kUnsupported;
        missing_ &= ~kNeedWidth;
        break;
    case 257:
        height = uint16_t(value);
        if (value > 0x7FFF || value == 0)
            return kUnsupported;
        missing_ &= ~kNeedLength;
        break;
    case 258:
        // A depth of 4 is first noted as 8-bit grey and narrowed at the end of this function;
        // depths other than 1, 4 and 8 are turned away in parse().
        if (count == 1) {
            bits_ = value;
            pixel_kind_ = value == 1 ? kBilevel : kGrey8;
        } else if (count == 3) {
            std::vector<uint32_t> v;
            if (read_array(type, 3, field, &v) || v[0] != 8 || v[1] != 8 || v[2] != 8)
                return kStream;
            pixel_kind_ = kRgb;
            bits_ = 8;
        } else {
            return kUnsupported;
        }
        break;
    case 259:
        compression_ = value;
        compression_seen_ = true;
        break;
    case 262:
        // 0 is white-is-zero, 1 black-is-zero, 2 RGB and 3 palette. RGB sets no pixel kind here,
        // because that comes from the three sample sizes of tag 258.
        if (value > 3)
            return kUnsupported;
        photometric_ = value;
        white_is_zero_ = value == 0;
        photometric_seen_ = true;
        missing_ &= ~kNeedPhotometric;
        if (value == 3)
            pixel_kind_ = kPalette8;
        break;
    case 266:
        reversed_ = value == 2;
        break;
    case 270:
        // The count includes the terminating zero, so a count of 1 is an empty text. At most 255
        // bytes are taken, and strnlen() ends the text at the first zero or at the last byte read,
        // so a missing terminator does no harm.
        if (count >= 2) {
            uint32_t n = std::min<uint32_t>(count, 255);
            std::vector<uint8_t> text(n);
            if (count <= 4) {
                std::memcpy(text.data(), field, n);
            } else {
                uint32_t saved = stream->tell();
                if (!stream->read_at(u32(field), text.data(), n) || !stream->seek(saved, 0))
                    return kStream;
            }
            description_.assign(reinterpret_cast<char *>(text.data()), strnlen(reinterpret_cast<char *>(text.data()), n));
        }
        break;
    case 273:
    case 279: {
        std::vector<uint32_t> v;
        // A lone value was already read from the field with its proper width; several go through
        // read_array(). The missing bit is cleared only after the values are in place.
        if (count == 1)
            v.assign(1, value);
        else if (int st = read_array(type, count, field, &v))
            return st;
        (tag == 273 ? offsets_ : counts_) = std::move(v);
        missing_ &= tag == 273 ? ~kNeedOffsets : ~kNeedCounts;
        break;
    }
    case 277:
        if (value != 1 && value != 3)
            return kUnsupported;
        break;
    case 278:
        rows_per_strip_ = value;
        break;
    case 282:
    case 283: {
        // A rational is two 32-bit numbers and is cut to a whole one: 725/10 gives 72. A zero
        // denominator gives 0, and a horizontal resolution of 0 means that open() reports none.
        uint8_t r[8];
        uint32_t saved = stream->tell();
        if (!stream->read_at(u32(field), r, 8) || !stream->seek(saved, 0))
            return kStream;
        uint32_t den = u32(r + 4);
        uint32_t res = den ? uint16_t(u32(r) / den) : 0;
        (tag == 282 ? xres_ : yres_) = res;
        break;
    }
    case 284:
        // Only samples stored pixel by pixel are read; separate colour planes would need a strip
        // list for each plane.
        if (value != 1)
            return kUnsupported;
        break;
    case 292:
        // Bit 2, the value 4, only says that end-of-line codes are padded to a byte boundary. Bit
        // 0, two-dimensional coding, and bit 1, uncompressed mode, are refused.
        if (value != 0 && value != 4)
            return kUnsupported;
        break;
    case 293:
        if (value != 0)
            return kUnsupported;
        break;
    case 296:
        centimetre_ = value == 3;
        break;
    case 317:
        predictor_ = value == 2;
        break;
    case 320: {
        // The depth fixes the size of the table, whatever the file supplies: surplus colours are
        // ignored and missing ones stay black.
        uint32_t entries = bits_ == 1 ? 2 : bits_ == 4 ? 16 : 256;
        uint32_t n = count / 3;
        if (n == 0 || uint64_t(count) * 2 > stream->length())
            return kBadData;
        std::vector<uint8_t> bytes(size_t(n) * 6);
        uint32_t saved = stream->tell();
        if (!stream->read_at(u32(field), bytes.data(), uint32_t(bytes.size())) || !stream->seek(saved, 0))
            return kStream;
        std::vector<uint16_t> rgb(size_t(entries) * 3, 0);
        // The file holds all reds, then all greens, then all blues, while the table wants them
        // together. With n = 16, the blue of colour 5 is 16-bit value 2 x 16 + 5 = 37 in the file
        // and goes to rgb[17].
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < std::min(n, entries); ++i)
                rgb[3 * i + c] = u16(&bytes[2 * (size_t(c) * n + i)]);
        // A repeated tag replaces the earlier table, which is released first.
        if (table)
            uictd(context, table);
        table = make_table(context, rgb);
        if (!table)
            return kNoTable;
        colour_map_ = true;
        break;
    }
    default:
        break;
    }
    // This runs after each entry because depth and photometric arrive separately. Depth 4 first
    // makes kGrey8 into kGrey4; a later photometric of 3 sets kPalette8, which becomes kPalette4
    // in the same call. Once narrowed, the kind matches neither test and stays.
    if (bits_ == 4) {
        if (pixel_kind_ == kPalette8)
            pixel_kind_ = kPalette4;
        else if (pixel_kind_ == kGrey8)
            pixel_kind_ = kGrey4;
    } else if (bits_ == 1 && colour_map_) {
        pixel_kind_ = pixel_kind_ == kPalette8 ? kPalette1 : kBilevel;
    }
    // Under the fax compressions the meaning of the photometric value is turned round: 0 leaves
    // the decoded bits as they are and 1 inverts them. It needs both tags and must happen once, as
    // every further entry would otherwise flip it again.
    if (compression_seen_ && photometric_seen_ && !inverted_) {
        inverted_ = true;
        if (compression_ == 2 || compression_ == 3 || compression_ == 4)
            white_is_zero_ = !white_is_zero_;
    }
    return kOk;
}

// Reads the header, walks to the requested directory, takes in its entries, and then checks what
// can be judged only when all of them are known.
int TiffReader::parse()
{
    uint8_t head[8];
    if (stream->read(head, 8) != 8)
        return kStream;
    // The byte order has to be settled before any number is read, the 42 below included.
    if (head[0] == 'I' && head[1] == 'I')
        big_ = false;
    else if (head[0] == 'M' && head[1] == 'M')
        big_ = true;
    else
        return kBadData;
    if (u16(head + 2) != 42)
        return kBadData;
    if (!stream->seek(u32(head + 4), 0))
        return kStream;
    // A directory is a 16-bit count, that many entries of 12 bytes, and the offset of the next
    // one. Image number 2 takes two such steps. An offset of 0 marks the last directory, so a
    // number past the end fails here.
    for (int32_t i = 0; i < image_number; ++i) {
        uint16_t n;
        uint32_t next;
        if (!read16(&n) || !stream->seek(int64_t(n) * 12, 1) || !read32(&next) || next == 0 || !stream->seek(next, 0))
            return kStream;
    }
    uint16_t n;
    if (!read16(&n))
        return kStream;
    missing_ = kNeedWidth | kNeedLength | kNeedPhotometric | kNeedOffsets | kNeedCounts;
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t e[12];
        if (stream->read(e, 12) != 12)
            return kStream;
        if (int st = entry(e))
            return st;
    }
    // An absent or oversized value means that one strip holds the whole picture.
    if (rows_per_strip_ == 0 || rows_per_strip_ > height)
        rows_per_strip_ = height;
    // Fax files with a single strip may lack the byte count; the strip is then taken to run to the
    // end of the file. An offset of 8 in a file of 1000 bytes gives 992.
    if (missing_ == kNeedCounts && rows_per_strip_ == height && offsets_.size() == 1 &&
        (compression_ == 2 || compression_ == 3 || compression_ == 4) && offsets_[0] <= stream->length()) {
        counts_.assign(1, stream->length() - offsets_[0]);
        missing_ = 0;
    }
    // This comes before the division below: with a height present, rows_per_strip_ cannot be zero.
    if (missing_)
        return kUnsupported;
    if (pixel_kind_ == kBilevel && compression_ == 5 && predictor_)
        return kUnsupported;
    if ((pixel_kind_ == kPalette1 || pixel_kind_ == kPalette4 || pixel_kind_ == kPalette8) && !table)
        return kBadData;
    if (bits_ != 1 && bits_ != 4 && bits_ != 8)
        return kUnsupported;
    // Rounded up, so that a short last strip counts: 61 rows by 7 give 67 / 7 = 9 strips.
    const uint32_t strips = (height + rows_per_strip_ - 1) / rows_per_strip_;
    if (offsets_.size() < strips || counts_.size() < strips)
        return kBadData;
    return kOk;
}

// Bytes of one row as stored, with bits and half bytes filled up to a whole byte. A width of 97
// gives 13 for one bit, 49 for four bits, 97 for eight and 291 for RGB.
uint32_t stored_row_bytes(uint32_t kind, uint32_t width)
{
    switch (kind) {
    case kBilevel:
    case kPalette1:
        return (width + 7) / 8;
    case kGrey4:
    case kPalette4:
        return (width + 1) / 2;
    case kRgb:
        return width * 3;
    default:
        return width;
    }
}

int TiffReader::open()
{
    if (int st = open_stream())
        return st;
    int st = parse();
    if (st == kOk) {
        if (pixel_kind_ == kBilevel || pixel_kind_ == kPalette1 || pixel_kind_ == kGrey4 || pixel_kind_ == kPalette4)
            line_.resize(stored_row_bytes(pixel_kind_, width) + 1);
        // Checked in 64 bits and before any segment is made, for a full strip of the largest size
        // this file can need.
        if (uint64_t(stored_row_bytes(pixel_kind_, width)) * rows_per_strip_ > kMaxImageBytes)
            st = kUnsupported;
    }
    if (st == kOk && compression_ != 1) {
        const char *c = nullptr;
        switch (compression_) {
        case 2: c = "HFG3"; break;
        case 3: c = "FXG3"; break;
        case 4: c = "FXG4"; break;
        // The predictor selects a different codec, which also undoes the differences between
        // neighbouring pixels.
        case 5: c = predictor_ ? "LZWH" : "LZWN"; break;
        case 32773: c = "PBIT"; break;
        default: break;
        }
        codec_ = c ? mmcmclk(context, c, pixel_kind_, MMCM_DECOMPRESS) : 0;
        // A compression with no name here, or one without a usable decoder for this pixel kind,
        // fails at opening rather than in the middle of the rows.
        if (!c || codec_ == 0 || codec_ == MMCM_REMOVED)
            st = kUnsupported;
        else
            codec_name_ = c;
    }
    if (st == kOk) {
        // Properties are handed over only once the whole file has been accepted.
        if (xres_)
            add_resolution(properties, uint16_t(xres_), uint16_t(yres_), centimetre_ ? 1 : 0);
        if (!description_.empty())
            add_comment(properties, description_.c_str(), int32_t(description_.size()), 0);
        kind = toolkit_kind(pixel_kind_);
    } else {
        offsets_.clear();
        counts_.clear();
        line_.clear();
    }
    // The stream is closed on success as well as on failure; the strip lists hold what is needed
    // to find the data later.
    close_stream();
    return st;
}

int TiffReader::start(ui_image_format *format)
{
    if (int st = ReaderBase::start(format))
        return st;
    // Unless the caller chose a block layout, a strip takes one block: the codec then reads
    // the raw strip in place, and a row leaves the decoded strip in one copy.
    mmmm_segment_parameters whole{};
    whole.flags = MMMM_BLOCK_SIZE;
    whole.block_size = MMMM_SINGLE_BLOCK;
    const mmmm_segment_parameters *params = segment_parameters(context) ? segment_parameters(context) : &whole;
    // The segment may still be there from the last pass with the decoded picture in it, so it is
    // not replaced.
    if (!decoded)
        decoded.reset(mmmmsa(context, 0, params));
    if (codec_ && !raw_)
        raw_.reset(mmmmsa(context, 0, params));
    // Without a codec raw() is the decoded segment itself, so this tests one or two segments as
    // the file requires. On failure nothing is left half set up.
    if (!decoded || !raw()) {
        raw_.reset();
        decoded.reset();
        close_stream();
        return kNoMemory;
    }
    // The state 2 left by end() carries over; otherwise the caller's choice applies afresh, even
    // if a failed strip had set it to 0.
    caching_ = caching_ == 2 ? 2 : (cache ? 1 : 0);
    return kOk;
}

int TiffReader::region(const ui_image_rect *r)
{
    rect = *r;
    current_ = uint32_t(r->y);
    // With 7 rows to a strip, row 10 is row 3 of strip 1.
    strip_ = rows_per_strip_ ? current_ / rows_per_strip_ : 0;
    strip_row_ = rows_per_strip_ ? current_ % rows_per_strip_ : current_;
    force_load_ = true;
    return kOk;
}

// Brings one strip into memory, mirrors its bits if needed and decodes it. Afterwards
// decoded_bytes_ says how much of the decoded segment is valid. row() calls it only for strips
// that are compressed or bit-reversed.
int TiffReader::load_strip(uint32_t strip)
{
    const uint32_t offset = offsets_[strip];
    uint32_t count = counts_[strip];
    if (offset > stream->length())
        return kStream;
    // A count running past the end of the file is cut to what is there; whether that is enough is
    // decided by can_code() or, row by row, in row().
    count = std::min(count, stream->length() - offset);
    // The bytes held are not needed again, so they are let go before growing rather than
    // copied along.
    mmmm_segment *raw = this->raw();
    if (mmmmgs(context, raw) < count && (mmmmsr(context, raw, 0) != 0 || mmmmsr(context, raw, count) != 0))
        return kNoMemory;
    if (!stream->seek(offset, 0))
        return kStream;
    uint32_t done = 0;
    // A segment may consist of several blocks, so the file is read straight into one run at a
    // time, each clipped to what is still wanted.
    while (done < count) {
        void *block = nullptr;
        uint32_t run = mmmmla(context, raw, &block, done);
        if (!run || !block)
            return kNoTable;
        run = std::min(run, count - done);
        uint32_t got = stream->read(block, run);
        if (reversed_)
            for (uint32_t i = 0; i < got; ++i) {
                // Mirrors the byte by spreading its bits with multiplications and gathering them
                // again: 0x01 becomes 0x80. It is done here so that a codec sees the bits in their
                // normal order.
                uint8_t &b = static_cast<uint8_t *>(block)[i];
                b = uint8_t(((b * 0x0802u & 0x22110u) | (b * 0x8020u & 0x88440u)) * 0x10101u >> 16);
            }
        // Unlocked before the short read is acted on, so the error return leaves no block locked.
        mmmmua(context, raw, done);
        if (got != run)
            return kStream;
        done += run;
    }
    const uint32_t stride = stored_row_bytes(pixel_kind_, width);
    // The last strip has only the rows that remain: strip 8 of 61 rows by 7 has 61 - 56 = 5.
    const uint32_t rows = std::min(rows_per_strip_, uint32_t(height) - strip * rows_per_strip_);
    // Here raw() was the decoded segment, so the bytes just read are already the rows.
    if (!codec_) {
        decoded_bytes_ = count;
        return kOk;
    }
    // A strip whose bytes cannot code its rows is damaged.
    if (!can_code(codec_name_, count, uint64_t(stride) * rows, stride))
        return kBadData;
    mmcm_codec_request req{};
    req.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE | MMCM_REQ_SIZE;
    req.source = raw;
    req.kind = pixel_kind_;
    req.source_offset = 0;
    req.source_length = count;
    req.width = width;
    req.height = rows;
    uint32_t position = 0;
    int st = mmcmdp(context, codec_, &req, decoded.get(), &position);
    // Data decoded beyond the strip's rows is not counted.
    decoded_bytes_ = std::min(position, stride * rows);
    if (st) {
        // A strip that failed to decode must not be kept as a finished picture by end().
        caching_ = 0;
        return st;
    }
    return kOk;
}

int TiffReader::row(uint8_t *out)
{
    if (current_ >= height)
        return kStream;
    const uint32_t stride = stored_row_bytes(pixel_kind_, width);
    // A plain strip (no codec, no bit reversal) is its rows as stored: a row is read from the
    // file where it stands, without first copying the whole strip aside.
    const bool in_place = !codec_ && !reversed_ && caching_ != 2;
    uint32_t file_offset = 0, available = 0;
    if (in_place) {
        // Only the strip's own bytes, and only those inside the file, count as available to the
        // rows read in place.
        const uint32_t strip = strip_;
        if (strip >= offsets_.size() || strip >= counts_.size() || offsets_[strip] > stream->length())
            return kStream;
        file_offset = offsets_[strip];
        available = std::min(counts_[strip], stream->length() - file_offset);
    } else if (caching_ != 2) {
        // A new strip is loaded at its first row; further rows come from the decoded segment until
        // strip_row_ returns to 0.
        if (strip_row_ == 0 || force_load_) {
            if (int st = load_strip(strip_))
                return st;
            force_load_ = false;
        }
    }
    if (!in_place)
        available = decoded_bytes_;
    // A kept picture is always a single strip, so the picture's row number is also the row within
    // it.
    const uint32_t in_strip = caching_ == 2 ? current_ : strip_row_;
    // At most 32767 rows of 3 x 32767 bytes stay below 2^32, so these 32-bit sums do not wrap.
    const uint32_t offset = in_strip * stride;
    const uint32_t x = uint32_t(rect.x), w = uint32_t(rect.width);
    // The position moves on before the data is checked, so a row that fails below is passed over
    // and the next call asks for the one after it.
    ++current_;
    if (++strip_row_ == rows_per_strip_) {
        strip_row_ = 0;
        ++strip_;
    }
    // A short strip still gives the rows it holds completely: with 97 bytes a row and 600
    // available, rows 0 to 5 are delivered and row 6 fails.
    if (offset + stride > available)
        return kBadData;
    // A row read where it stands is a few hundred bytes between the copy's other work, too
    // little for the processor to see the run and fetch ahead of it by itself: without asking
    // for the rows a little further on, copying images no longer in the cache took two thirds
    // as long again.
    if (const uint64_t ahead = uint64_t(file_offset) + offset + uint64_t(kRowsAhead) * stride;
        in_place && ahead <= UINT32_MAX)
        stream->prefetch(uint32_t(ahead), stride);
    // Bytes of the row's strip, from the file or from the decoded strip.
    auto fetch = [&](uint8_t *into, uint32_t at, uint32_t n) {
        if (in_place)
            return stream->copy_at(file_offset + at, into, n);
        return mmmmsg(context, decoded.get(), into, at, n) == n;
    };
    switch (pixel_kind_) {
    case kBilevel: {
        // A region starting on a byte boundary takes its bytes as they stand.
        const uint32_t n = (w + 7) / 8;
        if (x % 8 == 0) {
            if (!fetch(out, offset + x / 8, n))
                return kStream;
        } else {
            if (!fetch(line_.data(), offset, stride))
                return kStream;
            // Moves the region's first pixel to the top bit of the output: with x = 3 and w = 20,
            // bits 3 to 22 of the row become bits 0 to 19.
            bits_copy(line_.data(), out, x, 0, w);
        }
        if (white_is_zero_)
            for (uint32_t i = 0; i < n; ++i)
                out[i] = uint8_t(~out[i]);
        return kOk;
    }
    case kGrey8:
        if (!fetch(out, offset + x, w))
            return kStream;
        if (white_is_zero_)
            for (uint32_t i = 0; i < w; ++i)
                out[i] = uint8_t(~out[i]);
        return kOk;
    case kGrey4:
        if (!fetch(line_.data(), offset, stride))
            return kStream;
        unpack_indices(line_.data(), out, 4, x, w);
        // The values 0 to 15 become 15 to 255 in steps of 16; when white is zero they are inverted
        // after that, so 0 gives 240 and 15 gives 0.
        for (uint32_t i = 0; i < w; ++i) {
            out[i] = uint8_t(out[i] * 16 + 15);
            if (white_is_zero_)
                out[i] = uint8_t(~out[i]);
        }
        return kOk;
    case kPalette1:
    case kPalette4:
        if (!fetch(line_.data(), offset, stride))
            return kStream;
        // Indices go out one to a byte and are never inverted, since the colour table gives them
        // their meaning.
        unpack_indices(line_.data(), out, pixel_kind_ == kPalette1 ? 1 : 4, x, w);
        return kOk;
    case kPalette8:
        return fetch(out, offset + x, w) ? kOk : kStream;
    case kRgb:
        return fetch(out, offset + 3 * x, 3 * w) ? kOk : kStream;
    default:
        return kUnsupported;
    }
}

int TiffReader::end()
{
    close_stream();
    raw_.reset();
    // With several strips the decoded segment holds only the last one loaded, which is of no use
    // to another pass.
    const bool single = rows_per_strip_ >= height;
    // Plain strips read in place put nothing into the decoded segment and leave decoded_bytes_
    // alone, so the byte count is asked for too.
    if (caching_ != 0 && single && decoded && decoded_bytes_) {
        caching_ = 2;
    } else {
        decoded.reset();
        if (caching_ == 2)
            caching_ = 1;
    }
    return kOk;
}

} // namespace

ui_image_source *tiff_read(ut_context *context, const mmoi_read_request *request)
{
    return read_with<TiffReader>(context, request, kSourceAll);
}

// Looks only at the byte-order letters. The number 42 is left to parse(), so a 1 here does not
// promise that the file will open; a file shorter than two bytes gives 0.
int tiff_identify(ut_context *context, const mmoi_read_request *request)
{
    uint8_t b[2];
    if (read_head(context, request, b, 2) != 2)
        return 0;
    return (b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M') ? 1 : 0;
}

} // namespace mmoi
