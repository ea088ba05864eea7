// What every format handler of the image library shares: the byte stream over a storage
// descriptor, image property lists, the reader and writer bases whose callbacks the image
// layer calls, colour tables, byte-order helpers and the codec look-ups.
//
// A reader is a ReaderBase subclass made by a format's read callback and handed to
// make_source(); a writer is a WriterBase subclass handed to make_sink(). The image layer then
// drives them: open once; fields, start or info; region; rows; end; destroy.
#pragma once

#include "mm_image.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace mmoi {

// Status numbers of the handlers: the media libraries' shared ones under short names, and
// the few that only the handlers give.
enum {
    kOk = MM_OK,
    kNoTable = 1,       // colour table or segment could not be made; short decoded data
    kNoMemory = MM_NO_MEMORY,
    kUnsupported = MM_UNSUPPORTED, // variant not handled, or a needed codec missing
    kBadData = MM_BAD_DATA,
    kUnknown = 101,
    kMissingFields = MM_MISSING_FIELDS,
    kStream = 111,      // open, read, write or seek failed, or the data ended early
};

// Pixel kinds inside the handlers (the codec manager's bits).
enum {
    kBilevel = MM_KIND_BILEVEL,
    kGrey8 = MM_KIND_GREY8,
    kGrey4 = MM_KIND_GREY4,
    kPalette1 = MM_KIND_PALETTE1,
    kPalette2 = MM_KIND_BITS2,
    kPalette4 = MM_KIND_PALETTE4,
    kPalette8 = MM_KIND_PALETTE8,
    kDirect16 = MM_KIND_PIXEL16,
    kRgb = MM_KIND_RGB24,
};

// Decoded images larger than this are refused before anything is allocated for them; the
// toolkit's 16-bit sizes allow 12 GB of RGB, far beyond what any caller here shows or prints.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;

int toolkit_kind(uint32_t pixel_kind);
uint32_t pixel_kind_of(int toolkit_kind); // bilevel 2, grey 4, colour-mapped 128, else 512
size_t toolkit_row_bytes(int toolkit_kind, uint32_t width);

// ---- Streams over a storage descriptor ----

// A storage stream with the length of its storage at hand and exact reads at an offset.
class Stream {
public:
    static std::unique_ptr<Stream> open(ut_context *context, const mmrp_descriptor *storage, const char *mode);
    ~Stream();
    uint32_t read(void *buffer, uint32_t count);
    uint32_t write(const void *data, uint32_t count);
    bool seek(int64_t offset, int whence); // true on success
    uint32_t tell() const;
    uint32_t length() const { return length_; }
    // Reads exactly count bytes at an offset; false when fewer arrive.
    bool read_at(uint32_t offset, void *buffer, uint32_t count);
    bool write_at(uint32_t offset, const void *data, uint32_t count);
    // Exactly count bytes at an offset without moving the position: straight from the memory
    // segment when that is the storage (a row of a plain strip needs no stream calls), else
    // through the stream, which then stands after them.
    bool copy_at(uint32_t offset, void *buffer, uint32_t count);
    // Asks the processor to bring count bytes at an offset into its cache ahead of their read:
    // only for a memory segment, whose bytes stand in memory already; nothing otherwise.
    void prefetch(uint32_t offset, uint32_t count);

private:
    Stream() = default;
    ut_context *context_ = nullptr;
    mmrp_stream *stream_ = nullptr;
    mmmm_segment *segment_ = nullptr;
    uint32_t length_ = 0;
};

// ---- Property lists ----

struct PropertyEntry {
    uint16_t group;
    int32_t type;
    int32_t count;
    std::vector<uint8_t> value;
};

class PropertyList {
public:
    std::vector<PropertyEntry> entries;

    // Sets the record's resolution (bit 2) and comment (bit 1) into the list.
    void set(const mmoi_property_record &record);
    // Fills a record from the list by its mask; the comment text is a new block.
    int get(ut_context *context, mmoi_property_record *record) const;
    bool resolution(uint16_t *horizontal, uint16_t *vertical, uint16_t *unit) const;
    bool comment(std::string *text, uint32_t *number) const;

    // Copies into the image layer's tag record (blocks of the toolkit allocator) and back.
    int export_tags(ut_context *context, ui_image_tags *tags) const;
    static void free_tags(ut_context *context, ui_image_tags *tags);
    void import_tags(const ui_image_tags *tags);
};

void add_resolution(PropertyList &list, uint16_t horizontal, uint16_t vertical, uint16_t unit);
void add_comment(PropertyList &list, const char *text, int32_t length, uint32_t number);

// ---- Segments ----

// Segments of the library's parameters.
mmmm_segment *new_segment(ut_context *context, uint32_t size);

struct SegmentDeleter {
    ut_context *context;
    void operator()(mmmm_segment *s) const { if (s) mmmmsf(context, s); }
};
using Segment = std::unique_ptr<mmmm_segment, SegmentDeleter>;
inline Segment segment_ptr(ut_context *context, mmmm_segment *s) { return Segment(s, SegmentDeleter{context}); }

// ---- Reader and writer bases ----

class ReaderBase {
public:
    explicit ReaderBase(ut_context *context, const char *code);
    virtual ~ReaderBase();

    // Copies the request's storage descriptor and options: 0 or a status.
    int take_request(const mmoi_read_request *request);

    virtual int open() = 0;
    // Opens the stream and describes the image; a reader with more to do calls this first.
    virtual int start(ui_image_format *format);
    virtual int region(const ui_image_rect *rect) = 0;
    virtual int row(uint8_t *buffer) = 0;
    // Closes the stream and drops the decoded image unless the request caches it.
    virtual int end();
    virtual int info(ui_image_format *format);

    // Opens the stream for reading; 111 when that fails.
    int open_stream();
    void close_stream() { stream.reset(); }
    // Fills width, height, toolkit kind and colour table.
    void describe(ui_image_format *format) const;
    // Makes the decoded image (size bytes to begin with) and decodes the request into it; the
    // image is dropped again when the codec fails, so a later row tries afresh.
    int decode_image(uint16_t codec, mmcm_codec_request &request, uint32_t size, uint32_t *position = nullptr);

    char code[5] = {};
    mmrp_descriptor storage{};
    std::unique_ptr<Stream> stream;
    ut_context *context;
    PropertyList properties;
    int32_t image_number = 0;
    int32_t cache = 1;
    uint16_t width = 0, height = 0;
    int kind = UI_IM_GREY;
    ui_colour_table *table = nullptr;
    ui_image_rect rect{};
    Segment decoded = segment_ptr(context, nullptr); // the decoded image, once a row needs it
};

// Source callback masks of the frame.
enum : uint32_t {
    kSourceAll = 6655,
    kSourceNoFields = 511,
    kSourceNoProperties = 6527,
};

// Makes the source; takes ownership of the reader (destroyed when the source is, or at once
// when the source cannot be made). Null when open fails.
ui_image_source *make_source(ut_context *context, std::unique_ptr<ReaderBase> reader, uint32_t mask);

// Read callback body shared by the formats: makes the reader, takes the request, makes the source.
template <typename R> ui_image_source *read_with(ut_context *context, const mmoi_read_request *request,
                                                 uint32_t mask)
{
    std::unique_ptr<ReaderBase> reader(new (std::nothrow) R(context));
    if (!reader || reader->take_request(request))
        return nullptr;
    return make_source(context, std::move(reader), mask);
}

class WriterBase {
public:
    explicit WriterBase(ut_context *context, const char *code);
    virtual ~WriterBase();

    // Copies the storage descriptor, checks that it can be written and takes codec and kind.
    int take_request(const mmoi_write_request *request);

    virtual int start(const ui_image_point *origin, ui_image_format *format) = 0;
    virtual int prepare(const ui_image_format *format) { (void)format; return 0; }
    virtual int row(uint8_t *buffer) = 0;
    virtual int end() = 0;
    // The close of every end: the image and the stream go, and st is returned.
    int finish(int st);
    // Called at destruction: finishes what end did not.
    virtual void close() {}
    virtual int put_tags(const ui_image_tags *tags);
    // Set- and get-properties through the image library.
    virtual int set_properties(const mmoi_property_record &record);
    int get_properties(mmoi_property_record *record) const { return properties.get(context, record); }

    int open_stream(const char *mode);

    char code[5] = {};
    mmrp_descriptor storage{};
    std::unique_ptr<Stream> stream;
    ut_context *context;
    PropertyList properties;
    uint16_t codec = 0;
    int32_t pixel_kind = -1;   // the request's, or -1 to take it from the image
    bool kind_from_image = false;
    int kind = 0;              // toolkit kind once started
    uint16_t width = 0, height = 0;
    ui_colour_table *table = nullptr; // borrowed from the description
    bool finished = false;
    Segment image = segment_ptr(context, nullptr); // the rows collected for the codec at end
};

enum : uint32_t {
    kSinkAll = 510,
    kSinkNoPrepare = 126,
    kSinkNoProperties = 478,
};

ui_image_sink *make_sink(ut_context *context, std::unique_ptr<WriterBase> writer, uint32_t mask);

// Write callback head shared by the formats: the writer with the request taken, or null.
template <typename W> std::unique_ptr<W> writer_for(ut_context *context, const mmoi_write_request *request)
{
    std::unique_ptr<W> writer(new (std::nothrow) W(context));
    if (!writer || writer->take_request(request))
        return nullptr;
    return writer;
}

// The writer behind a sink made by make_sink, or null.
WriterBase *writer_of(ut_context *context, ui_image_sink *sink);

// ---- Colour tables ----

// Makes a table from 16-bit red, green, blue triplets; null when the layer refuses it.
ui_colour_table *make_table(ut_context *context, const std::vector<uint16_t> &rgb);
// The table's entries as 8-bit red, green, blue triplets.
std::vector<uint8_t> table_rgb(const ui_colour_table *table);

// ---- Bytes and bits ----

inline uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void put_be16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void put_be32(uint8_t *p, uint32_t v) { p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); }
inline void put_le16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put_le32(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }

// Copies count bits from source bit offset to destination bit offset, most significant bit first.
void bits_copy(const uint8_t *source, uint8_t *destination, uint32_t source_bit, uint32_t destination_bit,
               uint32_t count);
// Unpacks indices of 1, 2 or 4 bits (most significant first) starting at pixel x.
void unpack_indices(const uint8_t *packed, uint8_t *out, uint32_t bits, uint32_t x, uint32_t count);

// ---- Codecs ----

// The compressing codec a writer uses when the request names none: from the last registered
// entry down, the first with that code and a compress routine that the format accepts with
// the pixel kind (any kind for -1); 0 when there is none.
uint16_t writer_codec(ut_context *context, const char *codec, const char *format, int32_t pixel_kind);
// Whether coded data of that many bytes can hold a decoded image of that many bytes (rows of
// stride bytes), by the most a codec can give for each coded byte; data that cannot is damaged
// and is refused before room is made for the image.
bool can_code(const std::string &codec, uint64_t coded, uint64_t decoded, uint32_t stride);
// The four-character code of a codec, or an empty text.
std::string codec_code(ut_context *context, uint16_t codec);

// Opens a stream on a read request's storage for an identify callback.
std::unique_ptr<Stream> identify_stream(ut_context *context, const mmoi_read_request *request);
// Reads up to count bytes from the start; the bytes read.
uint32_t read_head(ut_context *context, const mmoi_read_request *request, uint8_t *buffer, uint32_t count);

// The format handlers' callbacks, registered by the image library.
ui_image_source *tiff_read(ut_context *, const mmoi_read_request *);
int tiff_identify(ut_context *, const mmoi_read_request *);
ui_image_sink *tiff_write(ut_context *, const mmoi_write_request *);
ui_image_source *jfif_read(ut_context *, const mmoi_read_request *);
int jfif_identify(ut_context *, const mmoi_read_request *);
ui_image_sink *jfif_write(ut_context *, const mmoi_write_request *);
ui_image_source *bmp_read(ut_context *, const mmoi_read_request *);
int bmp_identify(ut_context *, const mmoi_read_request *);
ui_image_sink *bmp_write(ut_context *, const mmoi_write_request *);
ui_image_source *pcx_read(ut_context *, const mmoi_read_request *);
int pcx_identify(ut_context *, const mmoi_read_request *);
ui_image_source *pict_read(ut_context *, const mmoi_read_request *);
int pict_identify(ut_context *, const mmoi_read_request *);
ui_image_sink *pict_write(ut_context *, const mmoi_write_request *);
ui_image_source *gif_read(ut_context *, const mmoi_read_request *);
int gif_identify(ut_context *, const mmoi_read_request *);
ui_image_sink *gif_write(ut_context *, const mmoi_write_request *);
ui_image_source *cals_read(ut_context *, const mmoi_read_request *);
int cals_identify(ut_context *, const mmoi_read_request *);
ui_image_sink *cals_write(ut_context *, const mmoi_write_request *);
ui_image_source *sun_read(ut_context *, const mmoi_read_request *);
int sun_identify(ut_context *, const mmoi_read_request *);
ui_image_sink *sun_write(ut_context *, const mmoi_write_request *);
ui_image_source *qndl_read(ut_context *, const mmoi_read_request *);
int qndl_identify(ut_context *, const mmoi_read_request *);
ui_image_source *photo_cd_read(ut_context *, const mmoi_read_request *);
int photo_cd_identify(ut_context *, const mmoi_read_request *);

// Sink property callbacks shared by the writers that keep a property list.
int sink_set_properties(ut_context *, ui_image_sink *, mmoi_property_record *);
int sink_get_properties(ut_context *, ui_image_sink *, mmoi_property_record *);

// The library's segment parameters, or null.
const mmmm_segment_parameters *segment_parameters(ut_context *context);

} // namespace mmoi
