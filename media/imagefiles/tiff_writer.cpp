// The TIFF writer: one big-endian image file directory with every out-of-line value laid out
// at start with placeholders, strips of at most 32 KB appended (compressed when a codec was
// asked for; uncompressed rows go to the file as they come) with their offsets and byte
// counts patched in, and the description and the resolution patched at the end. An uncompressed image written into a memory segment may be
// started again with a rectangle, which then rewrites those pixels in place.
#include "handler_frame.h"

#include <algorithm>

namespace mmoi {

namespace {

// Room reserved when the directory is laid out, before the text is known, so the description can
// be filled in at the end without moving any strip. It takes 511 bytes of text and a terminating
// zero.
constexpr uint32_t kDescriptionArea = 512;
constexpr const char *kProduct = "Quendal Multimedia Zanthe";

// The software tag's text; its length with the terminating zero, which ASCII values count
// (readers warn about one without it).
uint32_t software_text(char (&text)[64])
{
    std::snprintf(text, sizeof text, "%s, %ld.%ld", kProduct, 2L, 0L);
    return uint32_t(std::strlen(text)) + 1;
}

// Strips hold at most 32 KB of rows, at least one row each.
uint32_t strip_count(uint32_t row_bytes, uint32_t height)
{
    // The product is taken in 64 bits so a large image cannot wrap round and pass for a small one.
    // Rows of 300 bytes and a height of 200 make 60000 bytes: 32768 / 300 gives 109 rows a strip,
    // and (200 + 108) / 109 gives 2 strips. A row longer than 32768 bytes gets a strip of its own.
    const uint64_t image = uint64_t(row_bytes) * height;
    if (image <= 32767)
        return 1;
    const uint32_t rows = std::max<uint32_t>(1, 32768 / row_bytes);
    return (height + rows - 1) / rows;
}

// Calls run start, prepare for a palette, row for each line, then end. Rows take one of three
// ways: straight to the file when uncompressed, through strip_ and packed_ when there is a codec,
// or over existing pixels while updating.
class TiffWriter : public WriterBase {
public:
    explicit TiffWriter(ut_context *cx) : WriterBase(cx, "TIFF") {}

    int start(const ui_image_point *origin, ui_image_format *format) override;
    int prepare(const ui_image_format *format) override;
    int row(uint8_t *buffer) override;
    int end() override;
    void close() override;
    int put_tags(const ui_image_tags *tags) override;

    int requested_kind = 0; // toolkit kind from the request, 0 when it comes from the image

private:
    int start_update(const ui_image_point *origin, ui_image_format *format);
    int flush_strip();
    int write_row(const uint8_t *buffer);
    int patch_strip(uint32_t offset, uint32_t length);
    int write_properties();
    int update_row(const uint8_t *buffer);
    void free_segments();

    uint32_t compression_ = 1;
    // Allocated in start for compressed images and freed again in end; strip_ gathers raw rows and
    // packed_ receives the codec's output.
    Segment strip_ = segment_ptr(context, nullptr), packed_ = segment_ptr(context, nullptr);
    uint32_t row_bytes_ = 0, strip_size_ = 0, strips_ = 0, rows_per_strip_ = 0;
    uint64_t image_size_ = 0;
    // in_strip_ counts bytes, not rows. During an update rows_received_ counts from the top of the
    // rectangle instead of the top of the image.
    uint32_t in_strip_ = 0, strip_index_ = 0, rows_received_ = 0, strip_offset_ = 0;
    // Absolute file positions of values patched later. With a single strip, pos_offsets_ and
    // pos_counts_ point into the directory entries themselves, not at separate tables.
    uint32_t pos_description_ = 0, pos_description_entry_ = 0, pos_offsets_ = 0, pos_counts_ = 0, pos_xres_ = 0, pos_yres_ = 0,
             pos_unit_ = 0, pos_colour_map_ = 0;
    ui_image_rect update_{};
    // A successful end moves 0 to 1 for an uncompressed image in a segment, start_update moves 1
    // to 2, and the end of the update goes back to 1, so further rectangles can follow.
    int update_state_ = 0; // 0 none, 1 allowed, 2 updating
    std::vector<uint8_t> line_;
    bool frozen_ = false;
};

void TiffWriter::free_segments()
{
    packed_.reset();
    strip_.reset();
}

// Directory entries as they go out, with the position of each value field.
struct Directory {
    std::vector<uint8_t> bytes;
    uint32_t entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
    {
        uint8_t e[12];
        put_be16(e, tag);
        put_be16(e + 2, type);
        put_be32(e + 4, count);
        // A lone 16-bit value sits in the first two bytes of the four-byte field in big-endian
        // order, so writing it as a 32-bit number would make readers see zero.
        if (type == 3 && count == 1) {
            put_be16(e + 8, value);
            put_be16(e + 10, value);
        } else {
            put_be32(e + 8, value);
        }
        // The file position of this entry's value: 8 header bytes and the 2-byte entry count come
        // before the entries, and the value stands 8 bytes into its entry. The first entry gives
        // 18, the second 30. It must be worked out before the entry is added to bytes.
        uint32_t field = uint32_t(10 + bytes.size() + 8);
        bytes.insert(bytes.end(), e, e + 12);
        return field;
    }
};

int TiffWriter::start(const ui_image_point *origin, ui_image_format *format)
{
    if (update_state_ == 1)
        return start_update(origin, format);
    if (int st = open_stream("wb"))
        return st;
    format->colour_count = 256;
    format->mask |= UI_IMF_COUNT;
    // Once the kind has been taken from an image, kind_from_image stays set, and a later full
    // start takes it from its own image again.
    if (kind_from_image || requested_kind == 0) {
        kind_from_image = true;
        uint32_t pk = pixel_kind_of(format->kind);
        if (!mmoikck(context, "TIFF", pk, codec)) {
            stream.reset();
            return kUnsupported;
        }
        kind = toolkit_kind(pk);
    } else {
        kind = requested_kind;
    }
    format->kind = kind;
    if (kind != UI_IM_INDEXED) {
        format->colour_table = nullptr;
        table = nullptr;
    } else {
        table = format->colour_table;
    }
    width = uint16_t(format->width);
    height = uint16_t(format->height);
    if (format->width < 1 || format->height < 1) {
        stream.reset();
        return kUnsupported;
    }

    row_bytes_ = uint32_t(toolkit_row_bytes(kind, width));
    image_size_ = uint64_t(row_bytes_) * height;
    // This split has to agree with strip_count, which sizes the offset and count tables; a change
    // to the limits belongs in both.
    if (image_size_ > 32767) {
        rows_per_strip_ = std::max<uint32_t>(1, 32768 / row_bytes_);
        strip_size_ = row_bytes_ * rows_per_strip_;
        strips_ = strip_count(row_bytes_, height);
    } else {
        strip_size_ = uint32_t(image_size_);
        rows_per_strip_ = height;
        strips_ = 1;
    }

    compression_ = 1;
    bool predictor = false;
    if (codec) {
        std::string c = codec_code(context, codec);
        if (c == "HFG3")
            compression_ = 2;
        else if (c == "FXG3")
            compression_ = 3;
        else if (c == "FXG4")
            compression_ = 4;
        else if (c == "PBIT")
            compression_ = 32773;
        else if (c != "NONE" && !c.empty())
            compression_ = 5;
        predictor = c == "LZWH";
    }

    free_segments();
    // Only a codec needs the strip gathered before it is written.
    if (compression_ != 1) {
        strip_.reset(new_segment(context, strip_size_));
        packed_.reset(new_segment(context, 0));
    }
    if (compression_ != 1 && (!strip_ || !packed_)) {
        free_segments();
        stream.reset();
        return kNoTable;
    }

    const bool rgb = kind == UI_IM_RGB, cmap = kind == UI_IM_INDEXED;
    const bool fax = compression_ == 2 || compression_ == 3 || compression_ == 4;
    char software[64];
    const uint32_t software_length = software_text(software);

    // Goes out as the directory's entry count, so it must equal the number of d.entry calls made
    // below. Fifteen are unconditional; an uncompressed RGB image has 16 with its planar tag. TIFF
    // also wants the entries in ascending tag order, so a new one goes in at its place.
    uint32_t n = 13 + (rgb ? 1 : 0) + (compression_ == 3) + (compression_ == 4) + 1 + 1 + (predictor ? 1 : 0) +
                 (cmap ? 1 : 0);
    Directory d;
    d.entry(254, 4, 1, 0);
    d.entry(256, 4, 1, width);
    d.entry(257, 4, 1, height);
    uint32_t f_bits = d.entry(258, 3, rgb ? 3 : 1, rgb ? 0 : (kind == UI_IM_BILEVEL ? 1 : 8));
    d.entry(259, 3, 1, compression_);
    // Photometric meaning: 2 is RGB, 3 palette, 0 white-is-zero for the fax codecs, and 1
    // black-is-zero for the rest.
    d.entry(262, 3, 1, rgb ? 2 : cmap ? 3 : fax ? 0 : 1);
    // The description's count is set with its text at the end; the area is its room.
    uint32_t f_desc = d.entry(270, 2, kDescriptionArea, 0);
    // The count lies four bytes before the value, and write_properties rewrites both together.
    pos_description_entry_ = f_desc - 4;
    uint32_t f_offsets = d.entry(273, 4, strips_, 0);
    d.entry(277, 3, 1, rgb ? 3 : 1);
    d.entry(278, 4, 1, strip_size_ / row_bytes_);
    uint32_t f_counts = d.entry(279, 4, strips_, 0);
    uint32_t f_xres = d.entry(282, 5, 1, 0);
    uint32_t f_yres = d.entry(283, 5, 1, 0);
    if (rgb)
        d.entry(284, 3, 1, 1);
    if (compression_ == 3)
        d.entry(292, 4, 1, 0);
    if (compression_ == 4)
        d.entry(293, 4, 1, 0);
    pos_unit_ = d.entry(296, 3, 1, 2);
    uint32_t f_software = d.entry(305, 2, software_length, 0);
    if (predictor)
        d.entry(317, 3, 1, 2);
    uint32_t f_map = cmap ? d.entry(320, 3, 768, 0) : 0;

    std::vector<uint8_t> file = {'M', 'M', 0, 42, 0, 0, 0, 8, uint8_t(n >> 8), uint8_t(n)};
    file.insert(file.end(), d.bytes.begin(), d.bytes.end());
    file.insert(file.end(), 4, 0);
    auto patch = [&](uint32_t field, uint32_t value) { put_be32(&file[field], value); };
    // Adds an out-of-line value and points its entry at it. The vector begins at byte 0 of the
    // file, so its size is the file offset of what is added next; null data reserves zeros to be
    // patched later.
    auto append = [&](uint32_t field, const uint8_t *data, size_t size) {
        uint32_t at = uint32_t(file.size());
        if (field)
            patch(field, at);
        if (data)
            file.insert(file.end(), data, data + size);
        else
            file.insert(file.end(), size, 0);
        return at;
    };
    if (rgb) {
        const uint8_t eights[6] = {0, 8, 0, 8, 0, 8};
        append(f_bits, eights, 6);
    }
    pos_description_ = append(f_desc, nullptr, kDescriptionArea);
    append(f_software, reinterpret_cast<const uint8_t *>(software), software_length);
    // One 32-bit value fits in the entry, so a single strip needs no table; two or more values
    // must stand outside it.
    pos_counts_ = strips_ > 1 ? append(f_counts, nullptr, size_t(strips_) * 4) : f_counts;
    // A rational of 0 / 1. Later only the numerator is overwritten, so the denominator 1 laid down
    // here is what makes the resolution a whole number.
    const uint8_t zero_over_one[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    pos_xres_ = append(f_xres, zero_over_one, 8);
    pos_yres_ = append(f_yres, zero_over_one, 8);
    pos_offsets_ = strips_ > 1 ? append(f_offsets, nullptr, size_t(strips_) * 4) : f_offsets;
    if (cmap)
        pos_colour_map_ = append(f_map, nullptr, 1536);
    if (stream->write(file.data(), uint32_t(file.size())) != file.size()) {
        free_segments();
        stream.reset();
        return kStream;
    }
    (void)origin;
    in_strip_ = strip_index_ = rows_received_ = 0;
    finished = false;
    frozen_ = false;
    return kOk;
}

int TiffWriter::start_update(const ui_image_point *origin, ui_image_format *format)
{
    if (origin->x < 0 || origin->y < 0 || origin->x >= width || origin->y >= height)
        return kUnsupported;
    update_.x = origin->x;
    update_.y = origin->y;
    // The rectangle is clipped to the image: in an image 640 wide, an origin at x 600 with a width
    // of 100 leaves 40.
    update_.width = int16_t(std::min<int>(format->width, width - origin->x));
    update_.height = int16_t(std::min<int>(format->height, height - origin->y));
    // Opened for reading and writing without truncation, since the directory and the other pixels
    // must survive.
    if (int st = open_stream("r+b"))
        return st;
    // The caller's format is overwritten with the kind and the clipped size in force, as the image
    // keeps its original layout.
    format->kind = kind;
    format->width = update_.width;
    format->height = update_.height;
    if (kind == UI_IM_INDEXED)
        format->colour_table = table;
    update_state_ = 2;
    rows_received_ = 0;
    // Bilevel pixels share bytes with their neighbours, so update_row needs a whole row to merge
    // into.
    if (kind == UI_IM_BILEVEL)
        line_.assign(row_bytes_, 0);
    return kOk;
}

int TiffWriter::prepare(const ui_image_format *format)
{
    // An update keeps the colour map already in the file.
    if (kind != UI_IM_INDEXED || update_state_ == 2)
        return kOk;
    table = format->colour_table;
    std::vector<uint8_t> rgb = table_rgb(table);
    const size_t count = rgb.size() / 3;
    if (count > 256)
        return kStream;
    std::vector<uint8_t> map(1536, 0);
    // TIFF stores all the reds, then all the greens, then all the blues, 256 of each as 16-bit
    // values. Green of colour 5 goes to byte 2 * (256 + 5) = 522. Multiplying by 257 stretches 255
    // to 65535 exactly; unused colours stay black.
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < count; ++i)
            put_be16(&map[2 * (c * 256 + i)], uint32_t(rgb[3 * i + c]) * 257);
    // write_row seeks only at the start of a strip, so the position is put back in case the
    // palette changes in the middle of one.
    uint32_t back = stream->tell();
    if (!stream->write_at(pos_colour_map_, map.data(), 1536) || !stream->seek(back, 0))
        return kStream;
    return kOk;
}

int TiffWriter::flush_strip()
{
    uint32_t length = in_strip_;
    mmmm_segment *data = strip_.get();
    if (compression_ != 1) {
        mmcm_codec_request req{};
        req.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE | MMCM_REQ_SIZE;
        req.source = strip_.get();
        req.kind = pixel_kind_of(kind);
        req.source_offset = 0;
        req.source_length = in_strip_;
        req.width = width;
        // Taken from the bytes gathered, because the last strip may hold fewer rows than the
        // others.
        req.height = in_strip_ / row_bytes_;
        uint32_t position = 0;
        if (int st = mmcmcp(context, codec, &req, packed_.get(), &position))
            return st;
        length = position;
        data = packed_.get();
    }
    const uint32_t offset = stream->length();
    if (int st = patch_strip(offset, length))
        return st;
    // The patching above writes elsewhere in the file, so the position is set again before the
    // strip's bytes go out.
    if (!stream->seek(offset, 0))
        return kStream;
    uint32_t done = 0;
    while (done < length) {
        void *block = nullptr;
        // A lock may give fewer bytes than remain, hence the loop. The run is cut to the strip's
        // length, as the segment can be larger than its contents.
        uint32_t run = mmmmla(context, data, &block, done);
        if (!run || !block)
            return kNoTable;
        run = std::min(run, length - done);
        uint32_t put = stream->write(block, run);
        // Unlocked before the write is judged, so a failed write does not leave the block locked.
        mmmmua(context, data, done);
        if (put != run)
            return kStream;
        done += run;
    }
    ++strip_index_;
    in_strip_ = 0;
    return kOk;
}

// The current strip's offset and byte count, into their tables.
int TiffWriter::patch_strip(uint32_t offset, uint32_t length)
{
    uint8_t word[4];
    put_be32(word, offset);
    // Entries are four bytes apart, so strip 3 is patched 12 bytes into each table.
    const uint32_t slot = strips_ > 1 ? pos_offsets_ + 4 * strip_index_ : pos_offsets_;
    const uint32_t count_slot = strips_ > 1 ? pos_counts_ + 4 * strip_index_ : pos_counts_;
    if (!stream->write_at(slot, word, 4))
        return kStream;
    put_be32(word, length);
    return stream->write_at(count_slot, word, 4) ? kOk : kStream;
}

// An uncompressed row, appended to the file where its strip goes; the strip's place is
// patched in when it is complete.
int TiffWriter::write_row(const uint8_t *buffer)
{
    // The place is noted with the first row of a strip; the rows after it rely on the stream
    // staying where the last write ended.
    if (in_strip_ == 0) {
        strip_offset_ = stream->length();
        if (!stream->seek(strip_offset_, 0))
            return kStream;
    }
    if (stream->write(buffer, row_bytes_) != row_bytes_)
        return kStream;
    in_strip_ += row_bytes_;
    ++rows_received_;
    // The last strip is often short and is closed by the final row instead of by being full.
    if (in_strip_ < strip_size_ && rows_received_ < height)
        return kOk;
    const int st = patch_strip(strip_offset_, in_strip_);
    ++strip_index_;
    in_strip_ = 0;
    return st;
}

int TiffWriter::row(uint8_t *buffer)
{
    if (!stream)
        return kStream;
    if (update_state_ == 2)
        return update_row(buffer);
    // Surplus rows are accepted and dropped, so they cannot run past the strips the directory
    // describes.
    if (rows_received_ >= height)
        return kOk;
    if (compression_ == 1)
        return write_row(buffer);
    if (mmmmss(context, strip_.get(), buffer, in_strip_, row_bytes_) != row_bytes_)
        return kNoTable;
    in_strip_ += row_bytes_;
    ++rows_received_;
    if (in_strip_ >= strip_size_ || rows_received_ == height)
        return flush_strip();
    return kOk;
}

int TiffWriter::update_row(const uint8_t *buffer)
{
    if (rows_received_ >= uint32_t(update_.height))
        return kOk;
    const uint32_t y = uint32_t(update_.y) + rows_received_++;
    // With 109 rows a strip and 300 bytes a row, image row 150 is in strip 1, at (150 - 109) * 300
    // = 12300 bytes from its start.
    const uint32_t strip = y / rows_per_strip_, in = (y % rows_per_strip_) * row_bytes_;
    uint8_t word[4];
    const uint32_t slot = strips_ > 1 ? pos_offsets_ + 4 * strip : pos_offsets_;
    // Strip offsets are not kept in memory; the table in the file is where they are looked up.
    if (!stream->read_at(slot, word, 4))
        return kStream;
    const uint32_t at = be32(word) + in;
    const uint32_t w = uint32_t(update_.width), x = uint32_t(update_.x);
    // The row is read, the rectangle's bits are laid over it from bit x on, and it is written back
    // whole, which preserves the pixels on either side.
    if (kind == UI_IM_BILEVEL) {
        if (!stream->read_at(at, line_.data(), row_bytes_))
            return kStream;
        bits_copy(buffer, line_.data(), 0, x, w);
        return stream->write_at(at, line_.data(), row_bytes_) ? kOk : kStream;
    }
    const uint32_t bpp = kind == UI_IM_RGB ? 3 : 1;
    return stream->write_at(at + x * bpp, buffer, w * bpp) ? kOk : kStream;
}

int TiffWriter::write_properties()
{
    std::string text;
    uint32_t number;
    // The whole area is written, zeros included, so the text is terminated and nothing of a longer
    // earlier one remains.
    std::vector<uint8_t> area(kDescriptionArea, 0);
    size_t length = 0;
    if (properties.comment(&text, &number)) {
        length = std::min<size_t>(std::strlen(text.c_str()), kDescriptionArea - 1);
        std::memcpy(area.data(), text.data(), length);
    }
    if (!stream->write_at(pos_description_, area.data(), kDescriptionArea))
        return kStream;
    // The entry counts the text and its zero and no more, for zeros inside an ASCII value
    // are taken as further strings; up to four bytes stand in the entry itself.
    uint8_t entry[8];
    const uint32_t count = uint32_t(length + 1);
    put_be32(entry, count);
    // "abc" counts 4 with its zero and goes into the entry; "abcd" counts 5 and is reached through
    // the offset. Without a comment the count is 1 and the value a zero.
    if (count <= 4)
        std::memcpy(entry + 4, area.data(), 4);
    else
        put_be32(entry + 4, pos_description_);
    if (!stream->write_at(pos_description_entry_, entry, 8))
        return kStream;
    uint16_t h, v, unit;
    if (properties.resolution(&h, &v, &unit)) {
        uint8_t word[4];
        put_be32(word, h);
        if (!stream->write_at(pos_xres_, word, 4))
            return kStream;
        put_be32(word, v);
        if (!stream->write_at(pos_yres_, word, 4))
            return kStream;
        uint8_t u[4];
        // Unit 1 becomes TIFF's 3, centimetres; anything else becomes 2, inches. The value is
        // doubled to fill the field, as Directory::entry does.
        put_be16(u, unit == 1 ? 3 : 2);
        put_be16(u + 2, unit == 1 ? 3 : 2);
        if (!stream->write_at(pos_unit_, u, 4))
            return kStream;
    }
    return kOk;
}

int TiffWriter::end()
{
    // Ending an update just closes the stream; the description and resolution stay as the first
    // end wrote them.
    if (update_state_ == 2) {
        update_state_ = 1;
        stream.reset();
        return kOk;
    }
    int st = stream ? write_properties() : kStream;
    frozen_ = true;
    free_segments();
    // Rewriting in place needs pixels at computable positions, which compressed strips do not
    // have.
    if (st == kOk && compression_ == 1 && storage.kind == MMRP_SEGMENT)
        update_state_ = 1;
    return finish(st);
}

void TiffWriter::close()
{
    // An image begun but never ended still gets its description and resolution here, with the
    // stream reopened without truncation if it is gone.
    if (!finished && width && height && pos_description_) {
        if (!stream)
            open_stream("r+b");
        if (stream)
            write_properties();
    }
    stream.reset();
}

int TiffWriter::put_tags(const ui_image_tags *tags)
{
    // After end the properties are already in the file, so later tags are ignored and reported as
    // success.
    if (frozen_)
        return kOk;
    return WriterBase::put_tags(tags);
}

} // namespace

ui_image_sink *tiff_write(ut_context *context, const mmoi_write_request *request)
{
    auto w = writer_for<TiffWriter>(context, request);
    if (!w)
        return nullptr;
    switch (w->pixel_kind) {
    case kBilevel:
    case kGrey8:
    case kPalette8:
    case kRgb:
        w->requested_kind = toolkit_kind(uint32_t(w->pixel_kind));
        // A kind named in the request is checked against the codec at once; one taken from the
        // image has to wait until start.
        if (!mmoikck(context, "TIFF", uint32_t(w->pixel_kind), w->codec))
            return nullptr;
        break;
    default:
        w->kind_from_image = true;
        break;
    }
    return make_sink(context, std::move(w), kSinkAll);
}

} // namespace mmoi

// The file an uncompressed image of this kind and size makes, to the byte: the directory and
// its out-of-line values as start lays them out, then the rows.
extern "C" uint32_t mmoizTiffPlainLength(int32_t kind, int32_t width, int32_t height)
{
    // Sides stop at 0xFFFF because the writer holds them in 16 bits. Zero is the answer for
    // anything it cannot size.
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF ||
        (kind != UI_IM_BILEVEL && kind != UI_IM_GREY && kind != UI_IM_RGB && kind != UI_IM_INDEXED))
        return 0;
    const bool rgb = kind == UI_IM_RGB, cmap = kind == UI_IM_INDEXED;
    const uint32_t row_bytes = uint32_t(mmoi::toolkit_row_bytes(kind, uint32_t(width)));
    const uint32_t strips = mmoi::strip_count(row_bytes, uint32_t(height));
    char software[64];
    const uint64_t entries = 15 + (rgb ? 1 : 0) + (cmap ? 1 : 0);
    // Must change together with the layout in start. A grey image of 100 rows of 100 bytes takes
    // 10 + 12 * 15 + 4 for the directory, 512 for the description, 31 for the software text and 16
    // for the two resolutions, 753 in all, and 10000 for the rows: 10753.
    uint64_t length = 10 + 12 * entries + 4 + (rgb ? 6 : 0) + mmoi::kDescriptionArea + mmoi::software_text(software) +
                      16 + (strips > 1 ? 8 * uint64_t(strips) : 0) + (cmap ? 1536 : 0);
    length += uint64_t(row_bytes) * uint32_t(height);
    return length > 0x7FFFFFFF ? 0 : uint32_t(length);
}
