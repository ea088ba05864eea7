// The JFIF handler: checks the JFIF header, finds the baseline frame header after the APP
// segments and keeps the density; the whole JPEG stream is decoded and encoded by the codec
// manager's JPEG codec. The writer patches the density into the APP0 segment the codec wrote.
#include "handler_frame.h"

#include <algorithm>

namespace mmoi {

namespace {

// Needs 12 readable bytes. It accepts a start-of-image marker followed directly by an APP0 segment
// with the zero-terminated name JFIF and major version 1; the segment length in bytes 4 and 5 is
// not looked at.
bool jfif_header(const uint8_t *b)
{
    return b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] == 0xE0 && std::memcmp(b + 6, "JFIF", 4) == 0 &&
           b[10] == 0 && b[11] == 1;
}

class JfifReader : public ReaderBase {
public:
    explicit JfifReader(ut_context *cx) : ReaderBase(cx, "JFIF") {}
    int open() override;
    int region(const ui_image_rect *rect) override;
    int row(uint8_t *buffer) override;

private:
    // bpp_ counts bytes per pixel, 1 for grey and 3 for RGB, not bits.
    uint32_t file_length_ = 0, pixel_kind_ = 0, bpp_ = 1;
    uint16_t codec_ = 0;
    // next_ is the byte offset of the next row in the decoded image, region_row_ the number of
    // bytes copied for each row.
    uint32_t next_ = 0, region_row_ = 0;
};

// Reads only headers and decodes no pixels; row() does that later. An image that is too large or
// has no matching codec is refused here, before any row is asked for.
int JfifReader::open()
{
    if (int st = open_stream())
        return st;
    file_length_ = stream->length();
    uint8_t h[20];
    int st = kOk;
    if (stream->read(h, 20) != 20)
        st = kStream;
    else if (!jfif_header(h))
        st = kBadData;
    if (st == kOk) {
        const uint16_t hd = be16(h + 14), vd = be16(h + 16);
        // Unit byte 0 gives just an aspect ratio, so no resolution is kept. Byte 1, dots per inch,
        // becomes unit 0 and other values become unit 1; patch_density maps them back.
        if (h[13] != 0 && hd && vd)
            add_resolution(properties, hd, vd, h[13] == 1 ? 0 : 1);
        // The APP0 length counts its own two bytes and stands at offset 4, so the next marker is
        // at length + 4: a length of 16 leads to offset 20.
        uint32_t at = uint32_t(be16(h + 4)) + 4;
        for (;;) {
            uint8_t m[4];
            if (!stream->read_at(at, m, 4) || m[0] != 0xFF || m[1] < 0xE0 || m[1] > 0xEF)
                break;
            // Skips the two marker bytes plus the length, which includes itself. The loop ends at
            // the first marker outside E0 to EF or when the read fails.
            at += uint32_t(be16(m + 2)) + 2;
        }
        std::vector<uint8_t> window(std::min<uint32_t>(file_length_ > at ? file_length_ - at : 0, 2024));
        st = kUnsupported;
        if (!window.empty() && stream->read_at(at, window.data(), uint32_t(window.size()))) {
            // Searches byte by byte for the baseline marker FF C0. Ten bytes must remain, because
            // the component count is at i + 9, after length, precision, height and width.
            for (size_t i = 0; i + 10 <= window.size(); ++i) {
                if (window[i] != 0xFF || window[i + 1] != 0xC0)
                    continue;
                const uint16_t hg = be16(&window[i + 5]), w = be16(&window[i + 7]);
                const uint8_t components = window[i + 9];
                if ((components == 1 || components == 3) && w && hg && w <= 0x7FFF && hg <= 0x7FFF) {
                    width = w;
                    height = hg;
                    pixel_kind_ = components == 1 ? kGrey8 : kRgb;
                    bpp_ = components;
                    st = kOk;
                }
                // The first marker found decides. If its size or component count is not accepted,
                // st remains kUnsupported.
                break;
            }
        }
    }
    close_stream();
    if (st)
        return st;
    if (uint64_t(width) * height * bpp_ > kMaxImageBytes)
        return kUnsupported;
    kind = toolkit_kind(pixel_kind_);
    codec_ = mmcmclk(context, "JPEG", pixel_kind_, MMCM_DECOMPRESS);
    return codec_ == MMCM_NONE ? kUnsupported : kOk;
}

int JfifReader::region(const ui_image_rect *r)
{
    rect = *r;
    // With width 100, RGB and a region at x 10, y 2, the start is (10 + 200) * 3 = 630. The
    // rectangle is not checked here.
    next_ = (uint32_t(r->x) + uint32_t(r->y) * width) * bpp_;
    region_row_ = uint32_t(r->width) * bpp_;
    return kOk;
}

// The first call loads the whole file into a segment and decodes the full image; later calls, also
// for another region, copy from it. region() must have set the offsets before.
int JfifReader::row(uint8_t *out)
{
    if (!decoded) {
        if (!can_code("JPEG", file_length_, uint64_t(width) * height * bpp_, uint32_t(width) * bpp_))
            return kBadData;
        Segment raw = segment_ptr(context, new_segment(context, file_length_));
        if (!raw)
            return kNoMemory;
        std::vector<uint8_t> bytes(file_length_);
        if (!stream->read_at(0, bytes.data(), file_length_))
            return kStream;
        if (mmmmss(context, raw.get(), bytes.data(), 0, file_length_) != file_length_)
            return kNoMemory;
        mmcm_codec_request req{};
        req.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE;
        req.source = raw.get();
        req.kind = pixel_kind_;
        req.width = width;
        req.height = height;
        if (int st = decode_image(codec_, req, 0))
            return st;
    }
    if (mmmmsg(context, decoded.get(), out, next_, region_row_) != region_row_)
        return kNoTable;
    // Advances by a full image row, not by the region's width, to reach the same column one line
    // down.
    next_ += uint32_t(width) * bpp_;
    return kOk;
}

// Rows are collected in a segment and compressed in one go by end(), so the file stays empty until
// then.
class JfifWriter : public WriterBase {
public:
    explicit JfifWriter(ut_context *cx) : WriterBase(cx, "JFIF") {}
    int start(const ui_image_point *origin, ui_image_format *format) override;
    int row(uint8_t *buffer) override;
    int end() override;
    void close() override;

    uint8_t quality = 255;
    uint16_t jpeg_codec = 0;

private:
    int patch_density();

    uint32_t pk_ = 0, bpp_ = 1, row_bytes_ = 0, received_ = 0;
};

int JfifWriter::start(const ui_image_point *, ui_image_format *format)
{
    if (int st = open_stream("wb"))
        return st;
    // When the request named no kind, the codec could not be checked against it in jfif_write, so
    // the check happens here.
    if (kind_from_image) {
        pk_ = pixel_kind_of(format->kind);
        if (!mmoikck(context, "JFIF", pk_, jpeg_codec)) {
            stream.reset();
            return kUnsupported;
        }
    } else {
        pk_ = uint32_t(pixel_kind);
    }
    kind = pk_ == kGrey8 ? UI_IM_GREY : UI_IM_RGB;
    // Tells the caller which kind its rows must have: grey for kGrey8, RGB for everything else.
    format->kind = kind;
    width = uint16_t(format->width);
    height = uint16_t(format->height);
    bpp_ = kind == UI_IM_GREY ? 1 : 3;
    row_bytes_ = uint32_t(width) * bpp_;
    received_ = 0;
    finished = false;
    return kOk;
}

int JfifWriter::row(uint8_t *in)
{
    if (!image) {
        image.reset(new_segment(context, row_bytes_ * uint32_t(height)));
        if (!image)
            return kNoMemory;
    }
    // Rows beyond the image height are accepted and dropped, so they cannot write past the
    // segment.
    if (received_ >= height)
        return kOk;
    if (mmmmss(context, image.get(), in, received_ * row_bytes_, row_bytes_) != row_bytes_)
        return kNoTable;
    ++received_;
    return kOk;
}

int JfifWriter::patch_density()
{
    // The r+b mode keeps the contents already written, where wb would empty the file.
    if (!stream && open_stream("r+b"))
        return kStream;
    uint16_t h, v, unit;
    bool has = properties.resolution(&h, &v, &unit);
    uint8_t b[5];
    // unit is set only if a resolution exists, hence the test of has first. Without one, the bytes
    // become 1, 0, 0, and open() ignores a zero density.
    b[0] = has && unit == 1 ? 2 : 1;
    put_be16(b + 1, has ? h : 0);
    put_be16(b + 3, has ? v : 0);
    // Offset 13 holds the unit byte, followed by the horizontal and vertical density, the places
    // open() reads. 300 by 300 per inch gives 01 01 2C 01 2C.
    return stream->write_at(13, b, 5) ? kOk : kStream;
}

// Fails with kStream when no row has arrived. The density comes last because it overwrites bytes
// of the coded stream that must already be in the file.
int JfifWriter::end()
{
    int st = stream && image ? kOk : kStream;
    if (st == kOk) {
        mmcm_codec_request req{};
        req.mask = MMCM_REQ_KIND | MMCM_REQ_SIZE | MMCM_REQ_QUALITY;
        req.source = image.get();
        req.kind = pk_;
        req.width = width;
        req.height = height;
        req.quality = quality;
        Segment coded = segment_ptr(context, new_segment(context, 0));
        uint32_t length = 0;
        st = coded ? mmcmcp(context, jpeg_codec, &req, coded.get(), &length) : kNoMemory;
        if (st == kOk) {
            std::vector<uint8_t> bytes(length);
            if (length && mmmmsg(context, coded.get(), bytes.data(), 0, length) != length)
                st = kNoTable;
            else if (stream->write(bytes.data(), length) != length)
                st = kStream;
        }
        if (st == kOk)
            st = patch_density();
    }
    if (kind_from_image)
        pk_ = 0;
    return finish(st);
}

// An unfinished sink gets its density written here. The stream is dropped afterwards, since
// patch_density may have opened it.
void JfifWriter::close()
{
    if (!finished && width && height)
        patch_density();
    stream.reset();
}

} // namespace

ui_image_source *jfif_read(ut_context *context, const mmoi_read_request *request)
{
    return read_with<JfifReader>(context, request, kSourceNoFields);
}

// Files shorter than 13 bytes give 0. The frame header is not examined, so a progressive file is
// identified as JFIF but refused by open().
int jfif_identify(ut_context *context, const mmoi_read_request *request)
{
    uint8_t b[13];
    return read_head(context, request, b, 13) == 13 && jfif_header(b) ? 1 : 0;
}

ui_image_sink *jfif_write(ut_context *context, const mmoi_write_request *request)
{
    auto w = writer_for<JfifWriter>(context, request);
    if (!w)
        return nullptr;
    if (request->mask & MMOI_WQ_QUALITY)
        w->quality = request->quality;
    const bool given = w->pixel_kind != -1;
    // A codec named in the request must be a JPEG codec with a compress routine; otherwise
    // writer_codec chooses one. The verdict is formed before mmcmcaf releases the attributes.
    if (w->codec) {
        mmcm_codec_attributes a{};
        a.mask = MMCM_ATTR_CODE | MMCM_ATTR_ROUTINES;
        if (mmcmcag(context, w->codec, &a) != 0)
            return nullptr;
        const bool ok = std::strncmp(a.code, "JPEG", 4) == 0 && a.compress;
        mmcmcaf(context, &a);
        if (!ok)
            return nullptr;
        w->jpeg_codec = w->codec;
    } else {
        w->jpeg_codec = writer_codec(context, "JPEG", "JFIF", w->pixel_kind);
        if (!w->jpeg_codec)
            return nullptr;
    }
    if (given && !mmoikck(context, "JFIF", uint32_t(w->pixel_kind), w->jpeg_codec))
        return nullptr;
    // Without a kind in the request, marked by -1, start() takes it from the image.
    w->kind_from_image = !given;
    return make_sink(context, std::move(w), kSinkNoPrepare);
}

} // namespace mmoi
