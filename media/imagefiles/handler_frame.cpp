// The frame shared by the format handlers: streams over storage descriptors, property lists,
// the source and sink callbacks that forward to the reader and writer objects, colour tables,
// bit copies and codec look-ups. See handler_frame.h for the order in which they are called.
#include "handler_frame.h"
#include "kolvane.h"

#include <algorithm>
#include <new>

namespace mmoi {

// The mapping loses the packing: kGrey4 becomes plain grey, and the 1, 2 and 4 bit palettes become
// the same indexed kind as kPalette8. Anything not listed, kDirect16 included, is handed to the
// toolkit as RGB.
int toolkit_kind(uint32_t pixel_kind)
{
    switch (pixel_kind) {
    case kBilevel:
        return UI_IM_BILEVEL;
    case kGrey8:
    case kGrey4:
        return UI_IM_GREY;
    case kPalette1:
    case kPalette2:
    case kPalette4:
    case kPalette8:
        return UI_IM_INDEXED;
    default:
        return UI_IM_RGB;
    }
}

// Not a true inverse of toolkit_kind(): kPalette4 goes to UI_IM_INDEXED and comes back as
// kPalette8, because the toolkit kind no longer tells how the pixels were packed.
uint32_t pixel_kind_of(int kind)
{
    switch (kind) {
    case UI_IM_BILEVEL:
        return kBilevel;
    case UI_IM_GREY:
        return kGrey8;
    case UI_IM_INDEXED:
        return kPalette8;
    default:
        return kRgb;
    }
}

// Rows have no padding to a word boundary. A width of 10 takes 30 bytes as RGB, 2 as bilevel (10 +
// 7 = 17, divided by 8) and 10 as grey or indexed, where each pixel has its own byte.
size_t toolkit_row_bytes(int kind, uint32_t width)
{
    if (kind == UI_IM_RGB)
        return size_t(width) * 3;
    if (kind == UI_IM_BILEVEL)
        return (size_t(width) + 7) / 8;
    return width;
}

// ---- Streams ----

std::unique_ptr<Stream> Stream::open(ut_context *context, const mmrp_descriptor *storage, const char *mode)
{
    mmrp_stream *raw = mmrpo(context, storage, mode);
    if (!raw)
        return nullptr;
    // Until the Stream object exists nothing owns the raw stream, so a failed allocation has to
    // close it by hand before returning.
    std::unique_ptr<Stream> s(new (std::nothrow) Stream());
    if (!s) {
        mmrpc(context, raw);
        return nullptr;
    }
    s->context_ = context;
    s->stream_ = raw;
    // The segment is borrowed from the descriptor: the destructor closes only the raw stream. The
    // segment must therefore outlive this object, since copy_at() and prefetch() go to it
    // directly.
    s->segment_ = storage->kind == MMRP_SEGMENT ? storage->u.segment : nullptr;
    // The storage's length: where the end lies, measured once; writes extend it.
    if (mmrps(context, raw, 0, 2)) {
        s->length_ = mmrpt(context, raw);
        // Measuring moved the position to the end, so it goes back to 0 for the first read or
        // write. If the seek to the end fails, length_ stays 0 and copy_at() refuses any bytes
        // from a segment.
        mmrps(context, raw, 0, 0);
    }
    return s;
}

Stream::~Stream()
{
    mmrpc(context_, stream_);
}

uint32_t Stream::tell() const
{
    return mmrpt(context_, stream_);
}

uint32_t Stream::read(void *buffer, uint32_t count)
{
    return count ? mmrpr(context_, stream_, count, buffer) : 0;
}

uint32_t Stream::write(const void *data, uint32_t count)
{
    if (!count)
        return 0;
    uint32_t put = mmrpw(context_, stream_, count, data);
    // The new position counts only if it lies beyond the known end. Rewriting 4 bytes at offset 2
    // of a 1000 byte file leaves the position at 6, and the length must stay 1000.
    length_ = std::max(length_, mmrpt(context_, stream_));
    return put;
}

bool Stream::seek(int64_t offset, int whence)
{
    // The storage call takes a signed 32-bit offset. A larger one is refused here, since the cast
    // below would turn it into a different position.
    if (offset < INT32_MIN || offset > INT32_MAX)
        return false;
    return mmrps(context_, stream_, int32_t(offset), whence) == 1;
}

bool Stream::read_at(uint32_t offset, void *buffer, uint32_t count)
{
    return offset <= INT32_MAX && seek(offset, 0) && read(buffer, count) == count;
}

bool Stream::copy_at(uint32_t offset, void *buffer, uint32_t count)
{
    if (!segment_)
        return read_at(offset, buffer, count);
    // The sum is made in 64 bits. In 32 bits an offset of 0xFFFFFFF0 plus 0x20 bytes would wrap to
    // 0x10 and pass the length test.
    return uint64_t(offset) + count <= length_ && mmmmsg(context_, segment_, buffer, offset, count) == count;
}

void Stream::prefetch(uint32_t offset, uint32_t count)
{
    if (!segment_ || uint64_t(offset) + count > length_)
        return;
    void *address = nullptr;
    // The run that mmmmla() reports may be shorter than the request, so only the part that really
    // stands at this address is touched.
    const uint32_t run = std::min(mmmmla(context_, segment_, &address, offset), count);
    // One prefetch for each 64 bytes: a run of 200 bytes asks at 0, 64, 128 and 192.
    for (uint32_t i = 0; i < run; i += 64)
        __builtin_prefetch(static_cast<const uint8_t *>(address) + i);
    // Gives back the address taken by mmmmla() for the same offset; the pointer is not used after
    // this.
    mmmmua(context_, segment_, offset);
}

bool Stream::write_at(uint32_t offset, const void *data, uint32_t count)
{
    return offset <= INT32_MAX && seek(offset, 0) && write(data, count) == count;
}

std::unique_ptr<Stream> identify_stream(ut_context *context, const mmoi_read_request *request)
{
    // The stream works on the request's own descriptor, not on a copy, so for a segment the
    // request's storage has to stay in place as long as the stream is used.
    return Stream::open(context, &request->storage, "rb");
}

uint32_t read_head(ut_context *context, const mmoi_read_request *request, uint8_t *buffer, uint32_t count)
{
    // The stream lives only for this call, so each call starts again at offset 0. A short file
    // gives fewer than count bytes and a failed open gives 0, so callers must check the result
    // before they look at the buffer.
    auto s = identify_stream(context, request);
    return s ? s->read(buffer, count) : 0;
}

// ---- Property lists ----

namespace {

// Values are stored high byte first whatever the host's order, to match be16() in resolution():
// 300 becomes the bytes 1 and 44.
std::vector<uint8_t> be_words16(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> out;
    for (uint16_t v : values) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    return out;
}

std::vector<uint8_t> be_words32(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out;
    for (uint32_t v : values) {
        uint8_t b[4];
        put_be32(b, v);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// Longest comment text kept, in bytes. It is applied when text goes into the list and again when
// it is read, because import_tags() can bring in longer entries.
constexpr size_t kCommentLimit = 512;

} // namespace

// Changes matching entries in place and appends only when the group is absent, so repeated calls
// do not pile up duplicates. Resolution is group 1 with three 16-bit words; a comment is group 2
// with two entries, one for its length and number and one for its text. Groups the mask does not
// name are left alone.
void PropertyList::set(const mmoi_property_record &record)
{
    if (record.mask & MMOI_PR_RESOLUTION) {
        bool found = false;
        for (auto &e : entries)
            if (e.group == 1) {
                e.type = 3;
                e.count = 3;
                e.value = be_words16({record.horizontal, record.vertical, record.unit});
                found = true;
            }
        if (!found)
            entries.push_back({1, 3, 3, be_words16({record.horizontal, record.vertical, record.unit})});
    }
    if (record.mask & MMOI_PR_COMMENT) {
        const char *text = record.comment ? record.comment : "";
        // A negative length means that the text ends at its zero byte; otherwise the given length
        // is taken and the text needs no terminator.
        size_t length = record.comment_length < 0 ? std::strlen(text) : size_t(record.comment_length);
        if (!record.comment)
            length = 0;
        // The numeric entry records the full length while the text is cut: a comment of 600 bytes
        // stores 600 there but keeps 512 bytes of text.
        size_t kept = std::min(length, kCommentLimit);
        bool found = false;
        for (auto &e : entries) {
            if (e.group != 2)
                continue;
            found = true;
            // Within group 2 the type tells the two entries apart: type 4 with a count of 2 holds
            // length and number, type 1 the text. Entries of other shapes stay as they are.
            if (e.type == 4 && e.count == 2) {
                e.value = be_words32({uint32_t(length), record.comment_number});
            } else if (e.type == 1) {
                e.value.assign(text, text + kept);
                e.count = int32_t(kept);
            }
        }
        if (!found) {
            entries.push_back({2, 4, 2, be_words32({uint32_t(length), record.comment_number})});
            entries.push_back({2, 1, int32_t(kept), std::vector<uint8_t>(text, text + kept)});
        }
    }
}

// Takes the first well-formed entry and sets all three results to 0 when there is none, so the
// outputs are defined either way.
bool PropertyList::resolution(uint16_t *horizontal, uint16_t *vertical, uint16_t *unit) const
{
    for (const auto &e : entries)
        if (e.group == 1 && e.type == 3 && e.count == 3 && e.value.size() >= 6) {
            *horizontal = be16(&e.value[0]);
            *vertical = be16(&e.value[2]);
            *unit = be16(&e.value[4]);
            return true;
        }
    *horizontal = *vertical = *unit = 0;
    return false;
}

// Goes through the whole list, so when several entries match, the last one wins. True means that a
// number or a text was found, not necessarily both.
bool PropertyList::comment(std::string *text, uint32_t *number) const
{
    bool any = false;
    text->clear();
    *number = 0;
    for (const auto &e : entries) {
        if (e.group != 2)
            continue;
        // Only the second word, at bytes 4 to 7, is used. The stored length is passed over, since
        // it may exceed the text that was kept.
        if (e.type == 4 && e.count == 2 && e.value.size() >= 8) {
            *number = be32(&e.value[4]);
            any = true;
        } else if (e.type != 3 && e.type != 4 && e.type != 5) {
            size_t n = std::min(e.value.size(), kCommentLimit);
            text->assign(reinterpret_cast<const char *>(e.value.data()), n);
            any = true;
        }
    }
    return any;
}

// Only fields named by the mask are written. An unsupported bit does not stop the rest: the known
// fields are filled first and kUnsupported comes back with them, so the comment block may need
// freeing on that status too.
int PropertyList::get(ut_context *context, mmoi_property_record *record) const
{
    if (record->mask & MMOI_PR_RESOLUTION)
        resolution(&record->horizontal, &record->vertical, &record->unit);
    if (record->mask & MMOI_PR_COMMENT) {
        std::string text;
        comment(&text, &record->comment_number);
        // One byte more than the text, for the terminator that comment_length does not count. A
        // list without a comment therefore gives an empty string and a length of 0, not null.
        auto *copy = static_cast<char *>(mmzapcal(context, uint32_t(text.size() + 1)));
        if (!copy)
            return kNoMemory;
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = 0;
        record->comment = copy;
        record->comment_length = int32_t(text.size());
    }
    return (record->mask & MMOI_PR_UNSUPPORTED) ? kUnsupported : kOk;
}

int PropertyList::export_tags(ut_context *context, ui_image_tags *tags) const
{
    // The record is made valid and empty before anything can fail, so free_tags() may be called on
    // it after any return.
    tags->format = 2;
    tags->count = 0;
    tags->tags = nullptr;
    if (entries.empty())
        return kOk;
    auto *array = static_cast<ui_image_tag *>(mmzapcal(context, uint32_t(entries.size() * sizeof(ui_image_tag))));
    if (!array)
        return kNoMemory;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto &e = entries[i];
        array[i] = ui_image_tag{e.group, e.type, e.count, nullptr};
        if (!e.value.empty()) {
            array[i].value = mmzapcal(context, uint32_t(e.value.size()));
            if (!array[i].value) {
                // Only the entries before i own a value at this point, so the count is set to i
                // and free_tags() releases exactly those and the array.
                tags->count = int32_t(i);
                tags->tags = array;
                free_tags(context, tags);
                return kNoMemory;
            }
            std::memcpy(array[i].value, e.value.data(), e.value.size());
        }
    }
    tags->count = int32_t(entries.size());
    tags->tags = array;
    return kOk;
}

// Clearing the pointer and the count at the end makes a second call on the same record do nothing.
void PropertyList::free_tags(ut_context *context, ui_image_tags *tags)
{
    if (!tags || !tags->tags)
        return;
    for (int32_t i = 0; i < tags->count; ++i)
        mmzapcfr(context, tags->tags[i].value);
    mmzapcfr(context, tags->tags);
    tags->tags = nullptr;
    tags->count = 0;
}

namespace {

// Sized as the toolkit sizes them, so that a tag taken from another source (a rational from
// the clipboard) is kept whole and never read past when handed on.
size_t value_bytes(const ui_image_tag &t)
{
    // A negative count gives 0 bytes; converted to size_t it would become a huge size.
    return t.count > 0 ? size_t(t.count) * uiimzTagValueSize(t.type) : 0;
}

} // namespace

// Replaces the whole list, also when the record is null or empty, which leaves no entries. Values
// are copied, so the caller keeps its own blocks.
void PropertyList::import_tags(const ui_image_tags *tags)
{
    entries.clear();
    if (!tags || !tags->tags)
        return;
    for (int32_t i = 0; i < tags->count; ++i) {
        const ui_image_tag &t = tags->tags[i];
        PropertyEntry e{t.group, t.type, t.count, {}};
        size_t n = value_bytes(t);
        // A tag without a value is still listed with its type and count. Code that reads entries
        // must therefore go by value.size(), not by count.
        if (t.value && n)
            e.value.assign(static_cast<const uint8_t *>(t.value), static_cast<const uint8_t *>(t.value) + n);
        entries.push_back(std::move(e));
    }
}

// Works through set(), so a second call replaces the earlier resolution.
void add_resolution(PropertyList &list, uint16_t horizontal, uint16_t vertical, uint16_t unit)
{
    mmoi_property_record r{};
    r.mask = MMOI_PR_RESOLUTION;
    r.horizontal = horizontal;
    r.vertical = vertical;
    r.unit = unit;
    list.set(r);
}

void add_comment(PropertyList &list, const char *text, int32_t length, uint32_t number)
{
    mmoi_property_record r{};
    r.mask = MMOI_PR_COMMENT;
    // The cast only fits the record's non-const field; set() copies the text and does not write to
    // it.
    r.comment = const_cast<char *>(text);
    r.comment_length = length;
    r.comment_number = number;
    list.set(r);
}

// ---- Readers ----

ReaderBase::ReaderBase(ut_context *cx, const char *c) : context(cx)
{
    // Copies exactly four bytes, so c must have that many. The fifth byte of code stays 0 from its
    // initialiser and ends the string.
    std::memcpy(code, c, 4);
}

ReaderBase::~ReaderBase()
{
    // The stream was opened over storage, so it is closed before the descriptor is freed. Left to
    // the member destructors it would be closed only after this body, too late.
    stream.reset();
    if (table)
        uictd(context, table);
    mmrpf(context, &storage);
}

int ReaderBase::take_request(const mmoi_read_request *request)
{
    // The reader keeps its own descriptor because it opens the stream later, in start(), when the
    // request may be gone.
    if (int st = mmrpcp(context, &storage, &request->storage))
        return st;
    // Options the mask does not name keep their defaults: image 0, and caching on.
    if (request->mask & MMOI_RQ_IMAGE)
        image_number = request->image;
    if (request->mask & MMOI_RQ_CACHE)
        cache = request->cache;
    return kOk;
}

int ReaderBase::open_stream()
{
    stream = Stream::open(context, &storage, "rb");
    return stream ? kOk : kStream;
}

int ReaderBase::start(ui_image_format *format)
{
    // Width, height, kind and table must already be known here, since nothing is parsed between
    // opening the stream and describing the image.
    if (int st = open_stream())
        return st;
    describe(format);
    return kOk;
}

int ReaderBase::end()
{
    close_stream();
    // With caching on, the decoded image outlives the pass and can serve the next one. The stream
    // is closed in both cases, and start() opens it again.
    if (!cache)
        decoded.reset();
    return kOk;
}

int ReaderBase::decode_image(uint16_t codec, mmcm_codec_request &request, uint32_t size, uint32_t *position)
{
    // The new segment is made before reset() lets go of the old one, so both exist for a moment
    // when an image is decoded again.
    decoded.reset(new_segment(context, size));
    if (!decoded)
        return kNoMemory;
    uint32_t at = 0;
    int st = mmcmdp(context, codec, &request, decoded.get(), &at);
    if (st)
        decoded.reset();
    // The codec's position is passed on even when decoding failed, but is left untouched when no
    // segment could be made.
    if (position)
        *position = at;
    return st;
}

void ReaderBase::describe(ui_image_format *format) const
{
    format->width = int16_t(width);
    format->height = int16_t(height);
    format->kind = kind;
    // The table is lent, not given: the reader still frees it in its destructor.
    format->colour_table = table;
}

int ReaderBase::info(ui_image_format *format)
{
    describe(format);
    return kOk;
}

namespace {

// The cast back from void * is valid only because make_source() stores a ReaderBase pointer. A
// pointer to the subclass stored there could point elsewhere in the object.
ReaderBase *reader(void *client) { return static_cast<ReaderBase *>(client); }

int source_open(void *client) { return reader(client)->open(); }
int source_start(void *client, ui_image_format *format) { return reader(client)->start(format); }
int source_region(const ui_image_rect *rect, void *client) { return reader(client)->region(rect); }
int source_row(uint8_t *row, void *client) { return reader(client)->row(row); }
int source_end(void *client) { return reader(client)->end(); }
int source_info(void *client, ui_image_format *format) { return reader(client)->info(format); }
void source_destroy(void *client) { delete reader(client); }
int source_get_tags(ui_image_tags *tags, void *client)
{
    return reader(client)->properties.export_tags(reader(client)->context, tags);
}
int source_free_tags(ui_image_tags *tags, void *client)
{
    PropertyList::free_tags(reader(client)->context, tags);
    return kOk;
}
int source_fields(void *, ui_image_format *request)
{
    // The request's mask is overwritten rather than narrowed, so the same three fields result
    // whatever was asked.
    request->mask = UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_TABLE;
    return kOk;
}
int source_transform(const ui_image_format *, void *, ui_image_format *) { return kOk; }

} // namespace

ui_image_source *make_source(ut_context *context, std::unique_ptr<ReaderBase> r, uint32_t mask)
{
    ui_image_source_desc d{};
    d.mask = mask;
    d.open = source_open;
    d.start = source_start;
    d.begin_region = source_region;
    d.read_row = source_row;
    d.end = source_end;
    d.describe = source_info;
    d.destroy = source_destroy;
    d.get_tags = source_get_tags;
    d.free_tags = source_free_tags;
    d.client_data = r.get();
    d.negotiate = source_transform;
    d.restrict_request = source_fields;
    ui_image_source *source = uiimsc(context, &d);
    // Ownership passes only once the source exists; from then on source_destroy() deletes the
    // reader. On failure the unique_ptr still holds it and deletes it on return.
    if (source)
        r.release();
    return source;
}

// ---- Writers ----

WriterBase::WriterBase(ut_context *cx, const char *c) : context(cx)
{
    std::memcpy(code, c, 4);
}

WriterBase::~WriterBase()
{
    stream.reset();
    mmrpf(context, &storage);
}

int WriterBase::take_request(const mmoi_write_request *request)
{
    if (int st = mmrpcp(context, &storage, &request->storage))
        return st;
    // A trial only: the temporary stream is closed at once, and the writer opens its own later.
    // Storage that cannot be written thus fails when the sink is made, not at the first row.
    if (!Stream::open(context, &storage, "wb"))
        return kStream;
    codec = (request->mask & MMOI_WQ_CODEC) ? request->codec : 0;
    pixel_kind = (request->mask & MMOI_WQ_KIND) ? request->kind : -1;
    return kOk;
}

// Call this while the stream is still open: without one the written length counts as 0, and with
// kOk a segment would be cut to nothing. An earlier error in st is returned unchanged and leaves
// the segment at its size.
int WriterBase::finish(int st)
{
    finished = true;
    image.reset();
    // A segment stream grows its segment ahead of the writes; the file ends where the writes
    // ended, so the segment is cut there and carries no bytes the file never wrote.
    const uint32_t written = stream ? stream->length() : 0;
    // The length was read just above because the stream goes here; it is closed before the segment
    // beneath it is resized.
    stream.reset();
    if (st == kOk && storage.kind == MMRP_SEGMENT && storage.u.segment &&
        mmmmgs(context, storage.u.segment) > written && mmmmsr(context, storage.u.segment, written) != MM_OK)
        st = kNoTable;
    return st;
}

int WriterBase::open_stream(const char *mode)
{
    stream = Stream::open(context, &storage, mode);
    return stream ? kOk : kStream;
}

int WriterBase::put_tags(const ui_image_tags *tags)
{
    // The imported tags replace the whole list, including properties set before, while
    // set_properties() merges into it.
    properties.import_tags(tags);
    return kOk;
}

int WriterBase::set_properties(const mmoi_property_record &record)
{
    properties.set(record);
    // The list has changed since any earlier finish(), so the writer no longer counts as finished.
    finished = false;
    return (record.mask & MMOI_PR_UNSUPPORTED) ? kUnsupported : kOk;
}

namespace {

WriterBase *writer(void *client) { return static_cast<WriterBase *>(client); }

int sink_start(const ui_image_point *origin, ui_image_format *format, void *client)
{
    return writer(client)->start(origin, format);
}
int sink_row(uint8_t *row, void *client) { return writer(client)->row(row); }
int sink_end(void *client) { return writer(client)->end(); }
void sink_destroy(void *client)
{
    // close() is virtual and must run while the object is whole: called from the base destructor
    // it would no longer reach the subclass's version.
    writer(client)->close();
    delete writer(client);
}
int sink_put_tags(ui_image_tags *tags, void *client) { return writer(client)->put_tags(tags); }
int sink_prepare(const ui_image_format *source_format, void *client, ui_image_format *format)
{
    (void)source_format;
    WriterBase *w = writer(client);
    // A colour-mapped sink without a table of its own takes the one the copy offers.
    if (format->kind == UI_IM_INDEXED && !format->colour_table && source_format->colour_table) {
        format->colour_table = source_format->colour_table;
        format->mask |= UI_IMF_TABLE;
    }
    // Runs after the table has been filled in, so the format's own prepare() already sees the
    // offered one.
    return w->prepare(format);
}
int sink_fields(void *, ui_image_format *request)
{
    request->mask = UI_IMF_SIZE | UI_IMF_KIND | UI_IMF_COUNT | UI_IMF_TABLE;
    return kOk;
}

} // namespace

ui_image_sink *make_sink(ut_context *context, std::unique_ptr<WriterBase> w, uint32_t mask)
{
    ui_image_sink_desc d{};
    d.mask = mask;
    d.start = sink_start;
    d.write_row = sink_row;
    d.end = sink_end;
    d.destroy = sink_destroy;
    d.put_tags = sink_put_tags;
    d.client_data = w.get();
    d.negotiate = sink_prepare;
    d.restrict_request = sink_fields;
    ui_image_sink *sink = uiimkc(context, &d);
    // As with the source, a sink that could not be made leaves the writer with the unique_ptr. It
    // is then deleted without close(), which only sink_destroy() calls.
    if (sink)
        w.release();
    return sink;
}

WriterBase *writer_of(ut_context *context, ui_image_sink *sink)
{
    if (!sink)
        return nullptr;
    ui_image_sink_desc d{};
    d.mask = UI_IMK_CLIENT | UI_IMK_DESTROY;
    // The destroy callback serves as a type check. Only make_sink() installs sink_destroy, so a
    // match shows that client_data is a WriterBase, while a sink made elsewhere gives null. The
    // mask must ask for both fields for this to work.
    if (uiimkg(context, sink, &d) != 0 || d.destroy != sink_destroy)
        return nullptr;
    return static_cast<WriterBase *>(d.client_data);
}

int sink_set_properties(ut_context *context, ui_image_sink *sink, mmoi_property_record *record)
{
    WriterBase *w = writer_of(context, sink);
    // A sink that this frame did not make is answered with kUnknown and the record is not touched.
    return w ? w->set_properties(*record) : kUnknown;
}

int sink_get_properties(ut_context *context, ui_image_sink *sink, mmoi_property_record *record)
{
    WriterBase *w = writer_of(context, sink);
    return w ? w->get_properties(record) : kUnknown;
}

// ---- Colour tables ----

ui_colour_table *make_table(ut_context *context, const std::vector<uint16_t> &rgb)
{
    ui_colour_desc d{};
    d.mask = UI_CD_COLOURS;
    // Only whole triplets count: 7 values make 2 colours and the last value is ignored.
    d.count = int32_t(rgb.size() / 3);
    d.colours = const_cast<uint16_t *>(rgb.data());
    return uictc(context, &d);
}

std::vector<uint8_t> table_rgb(const ui_colour_table *table)
{
    std::vector<uint8_t> out;
    if (!table || !table->entries)
        return out;
    for (int32_t i = 0; i < table->count; ++i) {
        // A colour table has four elements per entry, of which the fourth is skipped: entry 2
        // comes from elements 8, 9 and 10. Otherwise there is one element per entry, repeated
        // three times as a grey, so callers get triplets in both cases.
        if (table->flags & UI_CT_COLOUR) {
            out.push_back(table->entries[4 * i]);
            out.push_back(table->entries[4 * i + 1]);
            out.push_back(table->entries[4 * i + 2]);
        } else {
            out.insert(out.end(), 3, table->entries[i]);
        }
    }
    return out;
}

// ---- Bits ----

void bits_copy(const uint8_t *source, uint8_t *destination, uint32_t source_bit, uint32_t destination_bit,
               uint32_t count)
{
    // Offsets here count from the most significant bit, while mmut_bits_copy() numbers bits from
    // the least significant, hence 7 minus the remainder. Source bit 10 is byte 1, bit 7 - 2 = 5.
    if (count)
        mmut_bits_copy(source + source_bit / 8, destination + destination_bit / 8, int(7 - source_bit % 8),
                       int(7 - destination_bit % 8), count);
}

void unpack_indices(const uint8_t *packed, uint8_t *out, uint32_t bits, uint32_t x, uint32_t count)
{
    const uint32_t per = 8 / bits, mask = (1u << bits) - 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t p = x + i;
        // Picks the byte and shifts the pixel down to the low bits. With 2 bits, pixel 5 is in
        // byte 5 / 4 = 1 at place 1, so the shift is 8 - 2 * 2 = 4. A value of 0 for bits would
        // divide by zero above.
        out[i] = uint8_t((packed[p / per] >> (8 - bits * (p % per + 1))) & mask);
    }
}

// ---- Codecs and segments ----

uint16_t writer_codec(ut_context *context, const char *codec, const char *format, int32_t pixel_kind)
{
    mmcm_codec_table *t = mmcmctc(context, MMCM_ATTR_CODE | MMCM_ATTR_ROUTINES, 0);
    if (!t)
        return 0;
    uint16_t found = 0;
    // The index is signed so that an empty table starts at -1 and the loop does not run. found
    // doubles as the stop signal, as 0 stands for no codec.
    for (int i = int(t->count) - 1; i >= 0 && !found; --i) {
        const mmcm_codec_attributes &a = t->entries[i];
        // Codes are compared over four characters at most, as they need not end in a zero byte.
        // The format is asked last, and only when a pixel kind is given.
        if (a.identifier != MMCM_REMOVED && std::strncmp(a.code, codec, 4) == 0 && a.compress &&
            (pixel_kind == -1 || mmoikck(context, format, uint32_t(pixel_kind), a.identifier)))
            found = a.identifier;
    }
    // The identifier has been copied into found, so the table that a referred to can go.
    mmcmctd(context, t);
    return found;
}

bool can_code(const std::string &codec, uint64_t coded, uint64_t decoded, uint32_t stride)
{
    uint64_t most;
    // The division comes before the multiplication so that only whole codes count: 10 bytes are 80
    // bits, which hold 8 codes of 9 bits and give at most 8 * 4096 = 32768 bytes.
    if (codec == "LZWN" || codec == "LZWH")
        most = coded * 8 / 9 * 4096;     // codes of 9 bits or more, 4096 bytes at most each
    else if (codec == "GIFC")
        most = coded * 8 / 3 * 4096;     // codes of 3 bits or more
    else if (codec == "PBIT")
        most = coded * 64 + 128;         // a pair gives 128 bytes
    else if (codec == "SRLE")
        most = coded * 86 + 256;         // three bytes give 256
    else if (codec == "BRLE")
        most = coded * 128 + 256;        // a pair gives 255 pixels
    else if (codec == "JPEG")
        most = coded * 8 * 192 + 65536;  // a block of 64 pixels in no less than one bit
    else
        most = (coded * 8 + 1) * uint64_t(stride); // fax: every row takes a bit at least
    return decoded <= most;
}

std::string codec_code(ut_context *context, uint16_t codec)
{
    mmcm_codec_attributes a{};
    a.mask = MMCM_ATTR_CODE;
    if (mmcmcag(context, codec, &a) != 0)
        return {};
    // The code may fill all four characters without a terminator, so the length is bounded. The
    // text is copied before mmcmcaf() releases what the attributes hold.
    std::string code(a.code, strnlen(a.code, 4));
    mmcmcaf(context, &a);
    return code;
}

mmmm_segment *new_segment(ut_context *context, uint32_t size)
{
    // The caller owns the result and has to test it for null; segment_ptr() wraps it so that it is
    // freed with the right context.
    return mmmmsa(context, size, segment_parameters(context));
}

} // namespace mmoi
