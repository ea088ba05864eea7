// The AIFF and AIFC format handlers: big-endian IFF chunks, the 80-bit sample rate, the
// annotation in a NAME chunk. Files written here have fixed layouts (data at 574 or 846);
// a file in another layout is rebuilt into this one before its header or text changes, so
// every field is rewritten where this handler knows it stands.
#include "sound_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace mmsound;


// Byte positions, counted from the start of the file, of the parts header_bytes writes. Ids and
// lengths are placed relative to them: a chunk's id stands 8 bytes before its body. For SSND the
// position is that of the length field, so the id is 4 bytes before it and the data 12 bytes
// after, as in 562 + 12 = 574.
struct Layout {
    bool aifc;
    uint32_t data_offset; // 574 or 846
    uint32_t comm;        // the COMM chunk's body
    uint32_t name;        // the NAME text
    uint32_t ssnd;        // the SSND chunk's length field
};

// COMM's 18 bytes end at 38 and the NAME chunk's own 8 bytes put the text at 46; it runs up to
// SSND's id at 558. In AIFC, FVER takes bytes 12 to 23 and COMM's 278 bytes end at 310, so the
// text starts at 318. The positions depend on each other and must change together.
constexpr Layout kAiff = {false, 574, 20, 46, 562};
constexpr Layout kAifc = {true, 846, 32, 318, 834};

// The handle that open returns and the later calls receive. position and data_length count bytes
// from data_offset, not from the start of the file. Reads and writes seek to position each time,
// so the stream's own place is not relied on.
struct Iff {
    mmrp_descriptor stream_descriptor;
    mmrp_stream *stream;
    const Layout *layout;
    mmos_sound_attributes attributes;
    char *text;
    int32_t data_encoding; // AIFC's sample encoding in the file: 2, 1 or -2
    uint32_t bytes_per_frame, frames, data_offset, position, data_length;
    bool own_layout; // the file stands in this handler's layout
    // Either changed flag makes update_header rewrite the header. A created file counts as being
    // in this layout already, and writing puts off a text change until the header is next updated.
    bool data_changed, text_changed, created, writing;
};

// May be called with no stream open. The pointer must be cleared, because read_frames and
// update_header open the file again when it is null.
void close_stream(ut_context *ctx, Iff *f)
{
    if (f->stream)
        mmrpc(ctx, f->stream);
    f->stream = nullptr;
    f->writing = false;
}

// Format -1 yields 0, which header_bytes tests before it divides by the channel count.
uint32_t channels_of(int32_t format)
{
    if (format == -1)
        return 0;
    return format == MMOS_MONO8 || format == MMOS_MONO16 ? 1 : 2;
}

// The rate as an 80-bit extended number: the exact integer rate, so that 5563 and 7418 Hz
// are stored as themselves.
void put_rate(uint8_t *p, int32_t code)
{
    std::memset(p, 0, 10);
    uint32_t hertz = code == -1 ? 0 : mmsurm2v(uint32_t(code));
    if (!hertz)
        return;
    // The highest set bit gives the exponent, and moving it to bit 31 normalizes the mantissa. For
    // 8000 the bit is 12, so the exponent is 0x400B and the mantissa's upper 16 bits are 8000 << 3
    // = 64000, the pair get_rate lists for code 8.
    int top = 31 - __builtin_clz(hertz);
    put16be(p, uint32_t(0x3FFF + top));
    put32be(p + 2, hertz << (31 - top));
}

// Yields a rate code from the exponent and the upper 16 mantissa bits, or 0, on which read_header
// rejects the file.
uint32_t get_rate(const uint8_t *p)
{
    const uint32_t e = get16be(p), m = get16be(p + 2);
    // Pairs older writers stored for these codes (5000 and 7000 Hz for 5563 and 7418).
    static constexpr struct {
        uint32_t e, m, code;
    } kExact[] = {{0x400A, 64000, 1}, {0x400B, 40000, 2}, {0x400B, 56000, 4}, {0x400B, 64000, 8},
                  {0x400C, 44100, 16}, {0x400C, 64000, 32}, {0x400D, 44100, 64}, {0x400D, 64000, 128},
                  {0x400E, 44100, 256}, {0x400E, 48000, 512}};
    for (const auto &x : kExact)
        if (x.e == e && x.m == m)
            return x.code;
    // This keeps the shift below between 0 and 15. Exponent 0x400B with 64000 gives 64000 >> 3 =
    // 8000; values below 1 Hz or from 65536 Hz up give 0.
    if (e < 0x3FFF || e > 0x400E)
        return 0;
    return mmsurv2m(m >> (0x400E - e));
}

// Builds everything before the first data byte from the handle, so the attributes, text, data
// length and bytes per frame must be current before the call. What is not set stays zero,
// including SSND's offset and block size, which read_header requires to be zero.
std::vector<uint8_t> header_bytes(ut_context *ctx, const Iff *f)
{
    const Layout &l = *f->layout;
    std::vector<uint8_t> h(l.data_offset, 0);
    const mmos_sound_attributes &a = f->attributes;
    const uint32_t channels = channels_of(a.format);
    std::memcpy(h.data(), "FORM", 4);
    // FORM's length leaves out its own id and length field: 1000 data bytes in an AIFF file give
    // 574 + 1000 - 8 = 1566.
    put32be(&h[4], l.data_offset + f->data_length - 8);
    std::memcpy(&h[8], l.aifc ? "AIFC" : "AIFF", 4);
    if (l.aifc) {
        std::memcpy(&h[12], "FVER", 4);
        put32be(&h[16], 4);
        put32be(&h[20], 0xA2805140u);
    }
    std::memcpy(&h[l.comm - 8], "COMM", 4);
    // AIFC's 278 bytes are the 18 shared with AIFF, 4 for the compression type and 256 for the
    // counted name.
    put32be(&h[l.comm - 4], l.aifc ? 278 : 18);
    uint8_t *c = &h[l.comm];
    put16be(c, channels);
    put32be(c + 2, f->data_length / (f->bytes_per_frame ? f->bytes_per_frame : 1));
    // Bits per sample: a 16-bit stereo frame has 4 bytes, so 4 * 8 / 2 = 16.
    put16be(c + 6, channels ? mmsufbpf(a.format) * 8 / channels : 0);
    put_rate(c + 8, a.rate);
    if (l.aifc) {
        mmcm_codec_attributes codec{};
        codec.mask = MMCM_ATTR_CODE | MMCM_ATTR_DESCRIPTION;
        if (mmcmcag(ctx, a.compression, &codec) == MM_OK) {
            std::memcpy(c + 18, codec.code, 4);
            // The count byte is fixed at 255 whatever the length of the description, so COMM keeps
            // its size and the chunks behind it stay in place.
            c[22] = 255;
            const size_t n = strnlen(codec.description, 254);
            std::memcpy(c + 23, codec.description, n);
            std::memset(c + 23 + n, 0, 254 - n);
            mmcmcaf(ctx, &codec);
        }
    }
    std::memcpy(&h[l.name - 8], "NAME", 4);
    put32be(&h[l.name - 4], kTextBytes);
    // One byte less than the field is copied, so the stored text ends in a zero.
    if (f->text)
        std::memcpy(&h[l.name], f->text, kTextBytes - 1);
    std::memcpy(&h[l.ssnd - 4], "SSND", 4);
    // SSND's length includes the 8 bytes of offset and block size that stand before the data.
    put32be(&h[l.ssnd], f->data_length + 8);
    return h;
}

int32_t identify(ut_context *ctx, const mmos_sound_attributes *r, const char *kind)
{
    // A request that states an access mode is not examined here; open then goes by the format code
    // in the request.
    if (r->mask & MMOS_ATTR_ACCESS)
        return 0;
    mmrp_stream *s = mmrpo(ctx, &r->stream, "rb");
    if (!s)
        return 0;
    uint8_t h[12];
    bool yes = mmrpr(ctx, s, 12, h) == 12 && std::memcmp(h, "FORM", 4) == 0 && std::memcmp(h + 8, kind, 4) == 0;
    mmrpc(ctx, s);
    return yes ? 1 : 0;
}

int32_t identify_aiff(ut_context *ctx, const mmos_sound_attributes *r)
{
    return identify(ctx, r, "AIFF");
}

int32_t identify_aifc(ut_context *ctx, const mmos_sound_attributes *r)
{
    return identify(ctx, r, "AIFC");
}

// The AIFC compression type of COMM: the file's sample encoding, or 14 for types this
// handler cannot read (the packed types and the compressed codecs).
int32_t aifc_encoding(const uint8_t *type, const uint8_t *name, uint32_t name_length, int32_t &encoding)
{
    auto is = [&](const char *code) { return std::memcmp(type, code, 4) == 0; };
    if (is("NONE")) {
        static constexpr char kLinear[] = "Linear Uncompressed";
        // Type NONE covers two encodings that only the name tells apart. A name shorter than the
        // text compared counts as linear.
        encoding = name_length >= sizeof kLinear - 1 && std::memcmp(name, kLinear, sizeof kLinear - 1) == 0
                       ? MMOS_OFFSET_BINARY
                       : MMOS_LINEAR;
        return MM_OK;
    }
    if (is("TWOU"))
        encoding = MMOS_LINEAR;
    else if (is("ULWU"))
        encoding = MMOS_MULAW;
    else if (is("LINE"))
        encoding = MMOS_OFFSET_BINARY;
    else
        return MM_UNSUPPORTED;
    return MM_OK;
}

// Walks the chunks until it has COMM, FVER for AIFC and, if COMM counts any frames, SSND. Once the
// stream is open, every return goes through done, which closes it. A failure can leave the handle
// partly filled, and open then releases it whole.
int32_t read_header(ut_context *ctx, Iff *f)
{
    mmrp_stream *s = mmrpo(ctx, &f->stream_descriptor, "rb");
    if (!s)
        return MM_DATABASE;
    auto done = [&](int32_t status) {
        mmrpc(ctx, s);
        return status;
    };
    const bool aifc = f->layout->aifc;
    uint8_t h[12];
    if (mmrpr(ctx, s, 12, h) != 12 || std::memcmp(h, "FORM", 4) != 0 ||
        std::memcmp(h + 8, aifc ? "AIFC" : "AIFF", 4) != 0)
        return done(MM_FAIL);
    bool comm = false, ssnd = false, fver = false, name = false;
    uint32_t frames = 0, comm_at = 0, name_at = 0, name_length = 0;
    // If the length cannot be found it counts as 0, and the range test then fails on the first
    // chunk.
    const uint32_t file_length = mmrps(ctx, s, 0, 2) ? mmrpt(ctx, s) : 0;
    uint32_t at = 12;
    // NAME is not waited for. One that follows the last required chunk is not read, so the file
    // does not count as being in this handler's layout.
    while (!(comm && (frames == 0 || ssnd) && (!aifc || fver))) {
        uint8_t c[8];
        if (!mmrps(ctx, s, int32_t(at), 0) || mmrpr(ctx, s, 8, c) != 8)
            return done(MM_FAIL);
        const uint32_t length = get32be(c + 4);
        const uint32_t body = at + 8;
        // Compared by subtraction, because body + length could wrap in 32 bits with a false
        // length.
        if (length > file_length || body > file_length - length)
            return done(MM_FAIL);
        uint32_t next = body + length;
        if (length & 1) {
            // AIFC writers disagree on the pad byte: a known chunk right after the declared
            // length means there is none.
            uint8_t peek[4];
            bool known = aifc && mmrps(ctx, s, int32_t(next), 0) && mmrpr(ctx, s, 4, peek) == 4 &&
                         (!std::memcmp(peek, "FVER", 4) || !std::memcmp(peek, "COMM", 4) ||
                          !std::memcmp(peek, "SSND", 4));
            if (!known)
                ++next;
        }
        auto id = [&](const char *x) { return std::memcmp(c, x, 4) == 0; };
        uint8_t buffer[300] = {};
        // 300 bytes are enough for the longest part used, COMM's 23 bytes and a name of up to 255.
        // Longer chunks are still skipped by their full length.
        const uint32_t take = length < sizeof buffer ? length : uint32_t(sizeof buffer);
        if ((id("COMM") || id("FVER") || id("SSND")) &&
            (!mmrps(ctx, s, int32_t(body), 0) || mmrpr(ctx, s, take, buffer) != take))
            return done(MM_FAIL);
        if (id("FVER")) {
            if (aifc && (fver || length < 4 || get32be(buffer) != 0xA2805140u))
                return done(MM_FAIL);
            fver = true;
        } else if (id("COMM")) {
            if (comm || length < (aifc ? 22u : 18u))
                return done(MM_FAIL);
            comm = true;
            comm_at = body;
            const uint32_t channels = get16be(buffer), bits = get16be(buffer + 6);
            frames = get32be(buffer + 2);
            if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
                return done(MM_FAIL);
            f->attributes.format = bits == 8 ? (channels == 1 ? MMOS_MONO8 : MMOS_STEREO8)
                                             : (channels == 1 ? MMOS_MONO16 : MMOS_STEREO16);
            f->attributes.rate = int32_t(get_rate(buffer + 8));
            if (!f->attributes.rate)
                return done(MM_FAIL);
            f->data_encoding = MMOS_LINEAR;
            if (aifc) {
                uint32_t name_bytes = take > 23 ? std::min<uint32_t>(buffer[22], take - 23) : 0;
                int32_t status = aifc_encoding(buffer + 18, buffer + 23, name_bytes, f->data_encoding);
                if (status != MM_OK)
                    return done(status);
            }
        } else if (id("NAME")) {
            if (!f->text && !(f->text = static_cast<char *>(allocate(ctx, kTextBytes))))
                return done(MM_NO_MEMORY);
            // Longer texts are cut so that the last byte of the cleared buffer stays zero and ends
            // the string.
            const uint32_t n = length < kTextBytes - 1 ? length : kTextBytes - 1;
            std::memset(f->text, 0, kTextBytes);
            if (!mmrps(ctx, s, int32_t(body), 0) || mmrpr(ctx, s, n, f->text) != n)
                return done(MM_FAIL);
            name = true;
            name_at = body;
            name_length = length;
        } else if (id("SSND")) {
            if (ssnd || length < 8 || get32be(buffer) != 0 || get32be(buffer + 4) != 0)
                return done(MM_FAIL);
            ssnd = true;
            f->data_offset = body + 8;
            f->data_length = length - 8;
        }
        at = next;
        if (at >= file_length && !(comm && (frames == 0 || ssnd) && (!aifc || fver)))
            return done(MM_FAIL);
    }
    f->bytes_per_frame = mmsufbpf(f->attributes.format);
    // COMM's frame count rules, as far as the SSND data reaches.
    const uint64_t wanted = uint64_t(frames) * f->bytes_per_frame;
    // The smaller of the two lengths wins. For 100 frames of 4 bytes, 500 bytes in SSND are cut to
    // 400, while 300 bytes stay 300. The product is taken in 64 bits because it can exceed 32.
    if (wanted < f->data_length || !ssnd)
        f->data_length = uint32_t(ssnd ? wanted : 0);
    f->frames = f->data_length / f->bytes_per_frame;
    f->attributes.encoding = MMOS_LINEAR;
    const Layout &l = *f->layout;
    // The header may be overwritten in place only if every part stands where header_bytes puts it;
    // a single difference would let it run over other chunks or the data.
    f->own_layout = ssnd && f->data_offset == l.data_offset && comm_at == l.comm && name && name_at == l.name &&
                    name_length == kTextBytes;
    return done(MM_OK);
}

// A file in another layout is rebuilt in this handler's layout, keeping the data before
// the given byte position.
int32_t adopt_layout(ut_context *ctx, Iff *f, uint32_t keep)
{
    if (f->created || f->own_layout)
        return MM_OK;
    close_stream(ctx, f);
    const uint32_t length = f->data_length;
    // header_bytes takes the length from the handle, so the kept length is set before the header
    // is built and the old one is put back if the rebuild fails.
    f->data_length = keep < length ? keep : length;
    std::vector<uint8_t> h = header_bytes(ctx, f);
    int32_t status = relayout(ctx, f->stream_descriptor, h.data(), uint32_t(h.size()), f->data_offset, f->data_length);
    if (status != MM_OK) {
        f->data_length = length;
        return status;
    }
    f->data_offset = f->layout->data_offset;
    f->own_layout = true;
    if (f->layout->aifc)
        f->data_encoding = MMOS_LINEAR;
    return MM_OK;
}

// Writes the whole header again when data or text has changed; otherwise the file is not touched.
// The flags are cleared only on success, so after a failed finish, close tries again.
int32_t update_header(ut_context *ctx, Iff *f)
{
    if (!f->data_changed && !f->text_changed)
        return MM_OK;
    if (int32_t status = adopt_layout(ctx, f, f->data_length))
        return status;
    // Tested after adopt_layout, which may have closed the stream. A stream that was already open
    // stays open for the caller unless the write fails.
    const bool opened_here = !f->stream;
    if (opened_here && !(f->stream = mmrpo(ctx, &f->stream_descriptor, "r+b")))
        return MM_DATABASE;
    std::vector<uint8_t> h = header_bytes(ctx, f);
    bool ok = mmrps(ctx, f->stream, 0, 0) && mmrpw(ctx, f->stream, uint32_t(h.size()), h.data()) == h.size();
    if (opened_here || !ok)
        close_stream(ctx, f);
    if (!ok)
        return MM_DATABASE;
    f->data_changed = f->text_changed = false;
    return MM_OK;
}

void release_handle(ut_context *ctx, Iff *f)
{
    close_stream(ctx, f);
    mmrpf(ctx, &f->stream_descriptor);
    release(ctx, f->text);
    release(ctx, f);
}

void *open(ut_context *ctx, const mmos_sound_attributes *r, const Layout *layout, const char *code)
{
    const uint32_t m = r->mask;
    // With an access mode the format code must be given and match. Without one the file is opened
    // for reading and its own header decides.
    if ((m & MMOS_ATTR_ACCESS) && (!(m & MMOS_ATTR_CODE) || std::memcmp(r->code, code, 4) != 0))
        return nullptr;
    auto *f = static_cast<Iff *>(allocate(ctx, sizeof(Iff)));
    if (!f)
        return nullptr;
    f->layout = layout;
    if (mmrpcp(ctx, &f->stream_descriptor, &r->stream) != MM_OK) {
        release(ctx, f);
        return nullptr;
    }
    mmos_sound_attributes &a = f->attributes;
    a.access = m & MMOS_ATTR_ACCESS ? r->access : MMOS_READ;
    a.count = m & MMOS_ATTR_COUNT ? r->count : 1;
    a.maximum = m & MMOS_ATTR_MAXIMUM ? r->maximum : 1000000;
    bool ok;
    if (a.access == MMOS_CREATE) {
        a.rate = m & MMOS_ATTR_RATE ? r->rate : MMOS_RATE_8000;
        a.format = m & MMOS_ATTR_FORMAT ? r->format : MMOS_MONO8;
        a.encoding = m & MMOS_ATTR_ENCODING ? r->encoding : MMOS_LINEAR;
        a.compression = m & MMOS_ATTR_COMPRESSION ? r->compression : 0;
        f->data_encoding = MMOS_LINEAR;
        ok = a.compression == 0 && mmosock(ctx, code, a.rate, a.encoding, a.format, a.compression) == 1;
        if (ok) {
            f->created = f->own_layout = true;
            f->data_offset = layout->data_offset;
            f->bytes_per_frame = mmsufbpf(a.format);
            std::vector<uint8_t> h = header_bytes(ctx, f);
            // A new AIFC file carries a FORM length of 0 until update_header writes the real one.
            // read_header does not look at this field.
            if (layout->aifc)
                put32be(&h[4], 0);
            mmrp_stream *s = mmrpo(ctx, &f->stream_descriptor, "wb");
            ok = s && mmrpw(ctx, s, uint32_t(h.size()), h.data()) == h.size();
            if (s)
                mmrpc(ctx, s);
        }
    } else {
        ok = read_header(ctx, f) == MM_OK && mmosock(ctx, code, a.rate, a.encoding, a.format, a.compression) == 1;
    }
    if (!ok) {
        release_handle(ctx, f);
        return nullptr;
    }
    return f;
}

void *open_aiff(ut_context *ctx, const mmos_sound_attributes *r)
{
    return open(ctx, r, &kAiff, "AIFF");
}

void *open_aifc(ut_context *ctx, const mmos_sound_attributes *r)
{
    return open(ctx, r, &kAifc, "AIFC");
}

// Starts a run of reads or writes at frame start and closes any stream left from an earlier run.
// For reading, the file's format is reported in r; for writing, r takes part in filling the
// attributes before they are checked.
int32_t prepare(ut_context *ctx, void *handle, mmos_sound *object, mmos_format_record *r, int32_t start,
                int32_t direction)
{
    auto *f = static_cast<Iff *>(handle);
    mmos_sound_attributes &a = f->attributes;
    close_stream(ctx, f);
    if (direction == MMOS_READ) {
        r->rate = a.rate;
        r->format = a.format;
        r->encoding = a.encoding;
        f->stream = mmrpo(ctx, &f->stream_descriptor, "rb");
        f->position = uint32_t(start) * f->bytes_per_frame;
        return f->stream ? MM_OK : MM_DATABASE;
    }
    fill_unset(ctx, object, a, r, false);
    if (mmosock(ctx, f->layout->aifc ? "AIFC" : "AIFF", a.rate, a.encoding, a.format, a.compression) != 1)
        return MM_WRONG_STATE;
    f->bytes_per_frame = mmsufbpf(a.format);
    f->position = uint32_t(start) * f->bytes_per_frame;
    // Writing replaces what follows the start: a file in another layout keeps what precedes it.
    if (int32_t status = adopt_layout(ctx, f, f->position))
        return status;
    f->stream = mmrpo(ctx, &f->stream_descriptor, "rn+b");
    if (!f->stream)
        return MM_DATABASE;
    f->writing = true;
    // The data ends at the start position from here on, and write_frames extends it again. The
    // change is marked even if no frame follows, so that finish records the shorter length.
    f->data_length = f->position;
    f->data_changed = true;
    return MM_OK;
}

int32_t read_frames(ut_context *ctx, void *handle, int32_t count, void *buffer)
{
    auto *f = static_cast<Iff *>(handle);
    if (count < 0)
        return MM_WRONG_STATE;
    const uint64_t bytes = uint64_t(count) * f->bytes_per_frame;
    // The position is tested first so that the subtraction cannot wrap. A read past the end is
    // refused whole, not shortened: with 100 bytes left, 30 frames of 4 bytes fail.
    if (f->position > f->data_length || bytes > f->data_length - f->position)
        return MM_WRONG_STATE;
    if (!f->stream && !(f->stream = mmrpo(ctx, &f->stream_descriptor, "rb")))
        return MM_DATABASE;
    auto *p = static_cast<uint8_t *>(buffer);
    if (!mmrps(ctx, f->stream, int32_t(f->data_offset + f->position), 0) ||
        mmrpr(ctx, f->stream, uint32_t(bytes), p) != bytes) {
        // The position is not advanced, and with the stream closed the next read opens the file
        // again and starts at the same frame.
        close_stream(ctx, f);
        return MM_DATABASE;
    }
    const int32_t format = f->attributes.format;
    const bool wide = format == MMOS_MONO16 || format == MMOS_STEREO16;
    if (wide && machine_is_little_endian())
        swap16(p, bytes);
    // Mu-law and offset-binary data become signed linear samples (byte by byte, also for
    // 16-bit data so marked).
    if (f->data_encoding == MMOS_MULAW)
        for (uint64_t i = 0; i < bytes; ++i)
            p[i] = uint8_t(kMulawToLinear[p[i]]);
    else if (f->data_encoding == MMOS_OFFSET_BINARY)
        for (uint64_t i = 0; i < bytes; ++i)
            p[i] ^= 0x80;
    f->position += uint32_t(bytes);
    return MM_OK;
}

// Needs the stream that prepare opened and, unlike read_frames, does not open one itself, so after
// a failed write further writes fail until prepare is called again. On little-endian machines
// 16-bit samples are swapped in the caller's buffer, which does not hold its original values
// afterwards.
int32_t write_frames(ut_context *ctx, void *handle, int32_t count, void *buffer)
{
    auto *f = static_cast<Iff *>(handle);
    if (count < 0 || !f->stream)
        return count < 0 ? MM_WRONG_STATE : MM_DATABASE;
    const uint64_t bytes = uint64_t(count) * f->bytes_per_frame;
    // The maximum counts data bytes without the header, and a negative one means no limit.
    if (f->attributes.maximum >= 0 && uint64_t(f->position) + bytes > uint64_t(uint32_t(f->attributes.maximum)))
        return MM_WRONG_STATE;
    // The seek below casts its offset to int32_t, so the data must end within the signed 32-bit
    // range.
    if (uint64_t(f->data_offset) + f->position + bytes > 0x7FFFFFFF)
        return MM_WRONG_STATE;
    auto *p = static_cast<uint8_t *>(buffer);
    const int32_t format = f->attributes.format;
    if ((format == MMOS_MONO16 || format == MMOS_STEREO16) && machine_is_little_endian())
        swap16(p, bytes);
    if (!mmrps(ctx, f->stream, int32_t(f->data_offset + f->position), 0) ||
        mmrpw(ctx, f->stream, uint32_t(bytes), p) != bytes) {
        close_stream(ctx, f);
        return MM_DATABASE;
    }
    f->position += uint32_t(bytes);
    if (f->position > f->data_length)
        f->data_length = f->position;
    f->frames = f->data_length / f->bytes_per_frame;
    f->data_changed = true;
    return MM_OK;
}

// The header is updated before the stream is closed, so the open writing stream can be used for
// it. The handle stays valid for another prepare.
int32_t finish(ut_context *ctx, void *handle)
{
    auto *f = static_cast<Iff *>(handle);
    int32_t status = update_header(ctx, f);
    close_stream(ctx, f);
    return status;
}

// The handle is released even if the header could not be written; the status is the caller's only
// sign of that.
int32_t close(ut_context *ctx, void *handle)
{
    auto *f = static_cast<Iff *>(handle);
    int32_t status = update_header(ctx, f);
    release_handle(ctx, f);
    return status;
}

int32_t get_attributes(ut_context *ctx, void *handle, mmos_extra_attributes *e)
{
    auto *f = static_cast<Iff *>(handle);
    // Rounded down to whole frames: 11 bytes of 4-byte frames are reported as 8.
    if (e->mask & MMOS_EXTRA_SIZE)
        e->size = f->data_length / f->bytes_per_frame * f->bytes_per_frame;
    if (e->mask & MMOS_EXTRA_MAXIMUM)
        e->maximum = f->attributes.maximum;
    if (e->mask & MMOS_EXTRA_TEXT)
        return copy_text_out(ctx, f->text, e);
    return MM_OK;
}

int32_t set_attributes(ut_context *ctx, void *handle, mmos_extra_attributes *e)
{
    auto *f = static_cast<Iff *>(handle);
    // The new maximum stays in force even if taking the text fails afterwards.
    if (e->mask & MMOS_EXTRA_MAXIMUM)
        f->attributes.maximum = e->maximum;
    if (!(e->mask & MMOS_EXTRA_TEXT))
        return MM_OK;
    if (int32_t status = take_text(ctx, f->stream_descriptor, f->stream != nullptr, f->text, e))
        return status;
    f->text_changed = true;
    // During writing the text waits in the handle until finish or close updates the header;
    // otherwise the file is changed at once.
    return f->writing ? MM_OK : update_header(ctx, f);
}

int32_t get_format(ut_context *, void *handle, mmos_format_record *r)
{
    auto *f = static_cast<Iff *>(handle);
    r->rate = f->attributes.rate;
    r->format = f->attributes.format;
    r->encoding = f->attributes.encoding;
    r->compression = f->layout->aifc ? f->attributes.compression : 0;
    return MM_OK;
}

} // namespace

namespace mmsound {

// Both descriptors share all handler functions except identify and open. Those two choose the kind
// and the Layout, which the shared functions then find through the handle.
const mmos_format_descriptor kAifcFormat = {
    0, "AIFC", "AIFC - Audio Interchange File Format-C", "", "afc",
    {identify_aifc, open_aifc, prepare, read_frames, write_frames, finish, close, get_attributes, set_attributes,
     free_text, get_format},
    0, 7, "NONEADPCA1SLA1S2A1SUA1ADA1AS", 15, MMOS_ALL_RATES, MMOS_ALL_FORMATS, 2,
};

const mmos_format_descriptor kAiffFormat = {
    0, "AIFF", "AIFF - Audio Interchange File Format", "", "aff",
    {identify_aiff, open_aiff, prepare, read_frames, write_frames, finish, close, get_attributes, set_attributes,
     free_text, get_format},
    0, 1, "NONE", 15, MMOS_ALL_RATES, MMOS_ALL_FORMATS, 2,
};

} // namespace mmsound
