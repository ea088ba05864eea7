// The AU format handler: a 24-byte big-endian header, an annotation area and uncompressed
// mu-law, 8-bit or 16-bit linear samples. Mu-law data stays mu-law here; conversion happens
// in the copy and playback paths.
#include "sound_internal.h"

#include <cstring>
#include <vector>

namespace {

using namespace mmsound;

// Reads and writes AU sounds through one handle per sound, which the functions in the table at the
// end share. Opening either parses an existing header or writes a placeholder one. Preparing then
// opens the stream and sets the byte position from which the transfers advance. Writing only marks
// the header as changed; finish or close puts the real length and format into it. The stream may
// be closed between calls, because the position and the layout live in the handle.
constexpr uint32_t kHeader = 24;
constexpr uint32_t kCreatedOffset = 536;

// Positions and lengths here are bytes counted from data_offset, not from the start of the file.
// The two changed flags mean that the header or annotation in the file lags behind the handle. A
// null stream is a normal state.
struct Au {
    mmrp_descriptor stream_descriptor;
    mmrp_stream *stream;
    mmos_sound_attributes attributes;
    char *text;
    bool text_read;
    uint32_t bytes_per_frame, frames, data_offset, position, data_length;
    bool data_changed, text_changed, created, writing;
};

// Safe to call with no stream open. It also ends the writing state, so set_attributes no longer
// defers an annotation.
void close_stream(ut_context *ctx, Au *u)
{
    if (u->stream)
        mmrpc(ctx, u->stream);
    u->stream = nullptr;
    u->writing = false;
}

uint32_t channels_of(int32_t format)
{
    if (format == -1)
        return 0;
    return format == MMOS_MONO8 || format == MMOS_MONO16 ? 1 : 2;
}

// The header's encoding word for the sound's values; 0 while either is unset, -1 when the
// pair cannot be written.
int32_t encoding_word(int32_t encoding, int32_t format)
{
    // Zero is a valid answer at creation, where values may still be unset, but not once samples
    // are to be written. For example, linear with MMOS_STEREO16 gives 3, linear with MMOS_MONO8
    // gives 2, and mu-law with MMOS_MONO16 gives -1.
    if (encoding == -1 || format == -1)
        return 0;
    const bool wide = format == MMOS_MONO16 || format == MMOS_STEREO16;
    if (encoding == MMOS_MULAW)
        return wide ? -1 : 1;
    if (encoding == MMOS_LINEAR)
        return wide ? 3 : 2;
    return -1;
}

// A cheap test that accepts more than read_header does: encoding word 5 passes here, yet opening
// refuses it. The length check comes first, so h is examined only when all 24 bytes were read.
int32_t identify(ut_context *ctx, const mmos_sound_attributes *request)
{
    mmrp_stream *s = mmrpo(ctx, &request->stream, "rb");
    if (!s)
        return 0;
    uint8_t h[kHeader];
    bool yes = mmrpr(ctx, s, kHeader, h) == kHeader && std::memcmp(h, ".snd", 4) == 0 && get32be(h + 12) >= 1 &&
               get32be(h + 12) <= 7;
    mmrpc(ctx, s);
    return yes ? 1 : 0;
}

int32_t read_header(ut_context *ctx, Au *u)
{
    mmrp_stream *s = mmrpo(ctx, &u->stream_descriptor, "rb");
    if (!s)
        return MM_DATABASE;
    // Every exit after the stream is opened goes through here, so none leaves it open.
    auto done = [&](int32_t status) {
        mmrpc(ctx, s);
        return status;
    };
    uint8_t h[kHeader];
    if (mmrpr(ctx, s, kHeader, h) != kHeader)
        return done(MM_DATABASE);
    if (std::memcmp(h, ".snd", 4) != 0)
        return done(MM_UNSUPPORTED);
    u->data_offset = get32be(h + 4);
    // A smaller offset would place samples inside the header, and later code subtracts kHeader
    // from this value without checking again.
    if (u->data_offset < kHeader)
        return done(MM_BAD_DATA);
    u->data_length = get32be(h + 8);
    uint32_t file_length = 0;
    if (mmrps(ctx, s, 0, 2))
        file_length = mmrpt(ctx, s);
    // A length of 0 (or the "unknown" all-ones) means the data runs to the end of the file,
    // and no length may reach past it.
    uint32_t available = file_length > u->data_offset ? file_length - u->data_offset : 0;
    // With data_offset 24 in a file of 3024 bytes, a stated length of 5000 becomes 3000.
    if (u->data_length == 0 || u->data_length == 0xFFFFFFFFu || u->data_length > available)
        u->data_length = available;
    // The handle keeps a rate code, not hertz: 8012 Hz in the header becomes MMOS_RATE_8000.
    // Rewriting the header later stores the nominal rate of that code.
    u->attributes.rate = int32_t(mmsurv2m(get32be(h + 16)));
    const uint32_t channels = get32be(h + 20), encoding = get32be(h + 12);
    if ((channels != 1 && channels != 2) || encoding < 1 || encoding > 3)
        return done(MM_UNSUPPORTED);
    u->attributes.encoding = encoding == 1 ? MMOS_MULAW : MMOS_LINEAR;
    if (encoding == 3)
        u->attributes.format = channels == 1 ? MMOS_MONO16 : MMOS_STEREO16;
    else
        u->attributes.format = channels == 1 ? MMOS_MONO8 : MMOS_STEREO8;
    if (u->data_offset >= kHeader + 1) {
        u->text = static_cast<char *>(allocate(ctx, kTextBytes));
        if (!u->text)
            return done(MM_NO_MEMORY);
        // The gap between header and samples is the annotation, so offset 536 means 512 bytes of
        // it, and offset 24 means none. Longer text is cut to fit the buffer.
        uint32_t n = u->data_offset - kHeader < kTextBytes - 1 ? u->data_offset - kHeader : kTextBytes - 1;
        if (!mmrps(ctx, s, int32_t(kHeader), 0) || mmrpr(ctx, s, n, u->text) != n) {
            release(ctx, u->text);
            u->text = nullptr;
            return done(MM_DATABASE);
        }
        u->text_read = true;
    }
    u->bytes_per_frame = mmsufbpf(u->attributes.format);
    // Whole frames only: 10 bytes of 16-bit stereo, at 4 bytes a frame, make 2 frames.
    u->frames = u->data_length / u->bytes_per_frame;
    return done(MM_OK);
}

// Fills exactly kHeader bytes from the handle. Unset rate, format or encoding become 0, which is
// how a new file looks until prepare settles them.
void header_bytes(const Au *u, uint8_t *h)
{
    std::memcpy(h, ".snd", 4);
    put32be(h + 4, u->data_offset);
    put32be(h + 8, u->data_length);
    int32_t word = encoding_word(u->attributes.encoding, u->attributes.format);
    put32be(h + 12, uint32_t(word < 0 ? 0 : word));
    put32be(h + 16, u->attributes.rate == -1 ? 0 : mmsurm2v(uint32_t(u->attributes.rate)));
    put32be(h + 20, channels_of(u->attributes.format));
}

// Does nothing unless a flag is set. The flags are cleared only on success, so when finish fails,
// close tries again.
int32_t update_header(ut_context *ctx, Au *u)
{
    if (!u->data_changed && !u->text_changed)
        return MM_OK;
    if (u->text_changed && !u->created && u->data_offset < kCreatedOffset) {
        // The annotation needs more room than the file gives it: the data moves to 536.
        close_stream(ctx, u);
        // The block covers header and annotation together, and the bytes not filled stay zero.
        // data_offset must change before header_bytes runs, since that writes it into the new
        // header.
        std::vector<uint8_t> h(kCreatedOffset, 0);
        const uint32_t old_offset = u->data_offset;
        u->data_offset = kCreatedOffset;
        header_bytes(u, h.data());
        if (u->text)
            std::memcpy(h.data() + kHeader, u->text, kTextBytes);
        int32_t status = relayout(ctx, u->stream_descriptor, h.data(), kCreatedOffset, old_offset, u->data_length);
        if (status != MM_OK) {
            // The handle returns to the old offset, and the flags stay set.
            u->data_offset = old_offset;
            return status;
        }
        u->data_changed = u->text_changed = false;
        return MM_OK;
    }
    bool opened_here = !u->stream;
    if (opened_here && !(u->stream = mmrpo(ctx, &u->stream_descriptor, "r+b")))
        return MM_DATABASE;
    uint8_t h[kHeader];
    header_bytes(u, h);
    bool ok = mmrps(ctx, u->stream, 0, 0) && mmrpw(ctx, u->stream, kHeader, h) == kHeader;
    if (ok && u->text_changed && u->text) {
        // The annotation follows the header directly, so it needs no seek, and it is limited to
        // the gap so that it cannot overwrite the first samples.
        uint32_t n = u->data_offset - kHeader < kTextBytes ? u->data_offset - kHeader : kTextBytes;
        ok = mmrpw(ctx, u->stream, n, u->text) == n;
    }
    // A stream that prepare opened stays open on success, but any failure closes it.
    if (opened_here || !ok)
        close_stream(ctx, u);
    if (!ok)
        return MM_DATABASE;
    u->data_changed = u->text_changed = false;
    return MM_OK;
}

void release_handle(ut_context *ctx, Au *u)
{
    close_stream(ctx, u);
    mmrpf(ctx, &u->stream_descriptor);
    release(ctx, u->text);
    release(ctx, u);
}

void *open(ut_context *ctx, const mmos_sound_attributes *r)
{
    const uint32_t m = r->mask;
    if ((m & MMOS_ATTR_ACCESS) && (!(m & MMOS_ATTR_CODE) || std::memcmp(r->code, "AUFF", 4) != 0))
        return nullptr;
    auto *u = static_cast<Au *>(allocate(ctx, sizeof(Au)));
    if (!u)
        return nullptr;
    // Until this copy succeeds there is no descriptor to free, so failure releases only the
    // memory. Later failures use release_handle.
    if (mmrpcp(ctx, &u->stream_descriptor, &r->stream) != MM_OK) {
        release(ctx, u);
        return nullptr;
    }
    mmos_sound_attributes &a = u->attributes;
    a.access = m & MMOS_ATTR_ACCESS ? r->access : MMOS_READ;
    a.count = m & MMOS_ATTR_COUNT ? r->count : 1;
    a.maximum = m & MMOS_ATTR_MAXIMUM ? r->maximum : 1000000;
    bool ok;
    if (a.access == MMOS_CREATE) {
        a.rate = m & MMOS_ATTR_RATE ? r->rate : -1;
        a.format = m & MMOS_ATTR_FORMAT ? r->format : -1;
        a.encoding = m & MMOS_ATTR_ENCODING ? r->encoding : -1;
        // An encoding explicitly passed as -1 with a 16-bit format can only mean linear, as mu-law
        // has no 16-bit form here.
        if ((m & MMOS_ATTR_ENCODING) && a.encoding == -1 && (a.format == MMOS_MONO16 || a.format == MMOS_STEREO16))
            a.encoding = MMOS_LINEAR;
        a.compression = m & MMOS_ATTR_COMPRESSION ? r->compression : 0;
        ok = encoding_word(a.encoding, a.format) >= 0 &&
             mmosock(ctx, "AUFF", a.rate, a.encoding, a.format, a.compression) == 1;
        if (ok) {
            u->created = true;
            u->data_offset = kCreatedOffset;
            u->bytes_per_frame = mmsufbpf(a.format);
            // Reserving all 536 bytes now means that an annotation set later fits without moving
            // samples.
            std::vector<uint8_t> h(kCreatedOffset, 0);
            header_bytes(u, h.data());
            mmrp_stream *s = mmrpo(ctx, &u->stream_descriptor, "wb");
            ok = s && mmrpw(ctx, s, kCreatedOffset, h.data()) == kCreatedOffset;
            if (s)
                mmrpc(ctx, s);
        }
    } else {
        ok = read_header(ctx, u) == MM_OK && mmosock(ctx, "AUFF", a.rate, a.encoding, a.format, a.compression) == 1;
    }
    if (!ok) {
        release_handle(ctx, u);
        return nullptr;
    }
    return u;
}

int32_t prepare(ut_context *ctx, void *handle, mmos_sound *object, mmos_format_record *f, int32_t start,
                int32_t direction)
{
    auto *u = static_cast<Au *>(handle);
    mmos_sound_attributes &a = u->attributes;
    close_stream(ctx, u);
    if (direction == MMOS_READ) {
        f->rate = a.rate;
        f->format = a.format;
        f->encoding = a.encoding;
        u->stream = mmrpo(ctx, &u->stream_descriptor, "rb");
    } else {
        fill_unset(ctx, object, a, f, true);
        // Stricter than open: a value still unset after fill_unset gives 0 and is refused too.
        if (encoding_word(a.encoding, a.format) <= 0 ||
            mmosock(ctx, "AUFF", a.rate, a.encoding, a.format, a.compression) != 1)
            return MM_WRONG_STATE;
        u->stream = mmrpo(ctx, &u->stream_descriptor, "rn+b");
        u->writing = u->stream != nullptr;
        // Set before any frame arrives, so finish rewrites the header even if nothing is written.
        u->data_changed = true;
    }
    if (!u->stream)
        return MM_DATABASE;
    u->bytes_per_frame = mmsufbpf(a.format);
    u->position = uint32_t(start) * u->bytes_per_frame;
    // Writing cuts the sound at the start frame. Starting at frame 100 of 16-bit stereo sets the
    // length to 400 bytes, and 50 more frames raise it to 600.
    if (direction != MMOS_READ)
        u->data_length = u->position;
    return MM_OK;
}

bool reopen(ut_context *ctx, Au *u)
{
    if (!u->stream)
        u->stream = mmrpo(ctx, &u->stream_descriptor, "rb");
    return u->stream != nullptr;
}

int32_t read_frames(ut_context *ctx, void *handle, int32_t count, void *buffer)
{
    auto *u = static_cast<Au *>(handle);
    if (count < 0)
        return MM_WRONG_STATE;
    uint64_t bytes = uint64_t(count) * u->bytes_per_frame;
    // Requests are all or nothing: with 200 bytes left, 300 mono 8-bit frames fail without moving
    // the position. Testing the position first keeps the subtraction from wrapping.
    if (u->position > u->data_length || bytes > u->data_length - u->position)
        return MM_WRONG_STATE;
    if (!reopen(ctx, u) || !mmrps(ctx, u->stream, int32_t(u->data_offset + u->position), 0) ||
        mmrpr(ctx, u->stream, uint32_t(bytes), buffer) != bytes) {
        close_stream(ctx, u);
        return MM_DATABASE;
    }
    const int32_t f = u->attributes.format;
    if ((f == MMOS_MONO16 || f == MMOS_STEREO16) && machine_is_little_endian())
        swap16(static_cast<uint8_t *>(buffer), bytes);
    u->position += uint32_t(bytes);
    return MM_OK;
}

int32_t write_frames(ut_context *ctx, void *handle, int32_t count, void *buffer)
{
    auto *u = static_cast<Au *>(handle);
    if (count < 0 || !u->stream)
        return count < 0 ? MM_WRONG_STATE : MM_DATABASE;
    uint64_t bytes = uint64_t(count) * u->bytes_per_frame;
    // The maximum limits the end position in bytes, and a negative one means no limit.
    if (u->attributes.maximum >= 0 && uint64_t(u->position) + bytes > uint64_t(uint32_t(u->attributes.maximum)))
        return MM_WRONG_STATE;
    if (uint64_t(u->data_offset) + u->position + bytes > 0x7FFFFFFF)
        return MM_WRONG_STATE;
    const int32_t f = u->attributes.format;
    // Samples are swapped to big-endian in the caller's own buffer, which stays swapped after the
    // call.
    if ((f == MMOS_MONO16 || f == MMOS_STEREO16) && machine_is_little_endian())
        swap16(static_cast<uint8_t *>(buffer), bytes);
    if (!mmrps(ctx, u->stream, int32_t(u->data_offset + u->position), 0) ||
        mmrpw(ctx, u->stream, uint32_t(bytes), buffer) != bytes) {
        close_stream(ctx, u);
        return MM_DATABASE;
    }
    u->position += uint32_t(bytes);
    if (u->position > u->data_length)
        u->data_length = u->position;
    u->frames = u->data_length / u->bytes_per_frame;
    u->data_changed = true;
    return MM_OK;
}

int32_t finish(ut_context *ctx, void *handle)
{
    auto *u = static_cast<Au *>(handle);
    int32_t status = update_header(ctx, u);
    close_stream(ctx, u);
    return status;
}

// The handle is gone afterwards even when the header update failed; the status only reports that
// failure.
int32_t close(ut_context *ctx, void *handle)
{
    auto *u = static_cast<Au *>(handle);
    int32_t status = update_header(ctx, u);
    release_handle(ctx, u);
    return status;
}

int32_t get_attributes(ut_context *ctx, void *handle, mmos_extra_attributes *e)
{
    auto *u = static_cast<Au *>(handle);
    if (e->mask & MMOS_EXTRA_SIZE)
        e->size = u->frames * u->bytes_per_frame;
    if (e->mask & MMOS_EXTRA_MAXIMUM)
        e->maximum = u->attributes.maximum;
    if (e->mask & MMOS_EXTRA_TEXT)
        return copy_text_out(ctx, u->text, e);
    return MM_OK;
}

int32_t set_attributes(ut_context *ctx, void *handle, mmos_extra_attributes *e)
{
    auto *u = static_cast<Au *>(handle);
    if (e->mask & MMOS_EXTRA_MAXIMUM)
        u->attributes.maximum = e->maximum;
    if (!(e->mask & MMOS_EXTRA_TEXT))
        return MM_OK;
    if (int32_t status = take_text(ctx, u->stream_descriptor, u->stream != nullptr, u->text, e))
        return status;
    u->text_changed = true;
    // During writing, the new text waits for finish or close, which write it together with the
    // final length.
    if (u->writing)
        return MM_OK;
    return update_header(ctx, u);
}

int32_t get_format(ut_context *, void *handle, mmos_format_record *f)
{
    auto *u = static_cast<Au *>(handle);
    f->first = 7;
    f->rate = u->attributes.rate;
    f->format = u->attributes.format;
    f->encoding = u->attributes.encoding;
    f->compression = 0;
    return MM_OK;
}

} // namespace

namespace mmsound {

// The functions are matched by position, so their order must follow mmos_handler. The closing 3
// combines MMOS_MULAW and MMOS_LINEAR.
const mmos_format_descriptor kAuFormat = {
    0, "AUFF", "AU   - NeXT/Sun au Format", "", "au",
    {identify, open, prepare, read_frames, write_frames, finish, close, get_attributes, set_attributes,
     free_text, get_format},
    0, 1, "NONE", 15, MMOS_ALL_RATES, MMOS_ALL_FORMATS, 3,
};

} // namespace mmsound
