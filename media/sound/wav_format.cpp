// The WAVE format handler: RIFF files of PCM or Microsoft ADPCM sound, with a one-line
// annotation text in a LIST/INFO/ISBJ chunk after the data. Files it writes carry the 44-byte
// PCM or the 90-byte ADPCM header; the length fields are right once the sound is finished or
// closed. ADPCM packing and unpacking is the codec manager's "MSAD" codec.
#include "sound_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace mmsound;

// RIFF and WAVE take 12 bytes, the fmt chunk 8 + 16 and the data chunk's own header 8, which gives
// 44.
constexpr uint32_t kPcmHeader = 44;
// Here the fmt chunk is 8 + 50 bytes and a 12-byte fact chunk follows it: 12 + 58 + 12 + 8 = 90.
constexpr uint32_t kAdpcmHeader = 90;
// prepare copies this table into the handle for packed sound. From there it goes both into the
// file header and into the codec's parameter block, so the two agree. Its 28 bytes go with the
// count of 7 stored ahead of it in both places.
constexpr uint8_t kCoefficients[28] = {0, 1, 0, 0, 0, 2, 0, 0xFF, 0, 0, 0, 0, 0xC0, 0, 0x40, 0,
                                       0xF0, 0, 0, 0, 0xCC, 1, 0x30, 0xFF, 0x88, 1, 0x18, 0xFF};

// One open sound. Positions and lengths are in bytes of unpacked sound, except data_offset,
// text_area and compressed_length, which describe the stored file. open sets just some of the
// fields, so the others count on allocate giving zeroed memory.
struct Wav {
    mmrp_descriptor stream_descriptor;
    mmrp_stream *stream;
    mmos_sound_attributes attributes;
    char *text;         // kTextBytes bytes when present
    bool text_read;
    uint32_t text_area; // the file's own ISBJ length
    uint16_t tag, channels, block_align, bits;
    uint32_t hertz, bytes_per_second;
    uint32_t frames, bytes_per_frame;
    uint32_t data_offset;
    // Next byte to read or write, counted from the first frame of unpacked sound, even when the
    // file holds packed data.
    uint32_t position;
    // For packed sound this is the unpacked size, frames times bytes per frame; compressed_length
    // holds what the data chunk occupies.
    uint32_t data_length;
    // The two stale flags mean that finish or close still has to call write_header. created is set
    // by open for a new file and written by prepare for writing; either one gives the file a
    // full-size annotation area.
    bool header_stale, text_stale, created, written, writing;
    // ADPCM: the fmt extension, the packed length, the codec and its work.
    uint16_t extension, samples_per_block;
    uint8_t coefficients[28];
    uint32_t compressed_length;
    mmmm_segment *packed;   // the file's packed data, loaded at the first read
    mmmm_segment *unpacked; // what one piecewise unpacking step gives
    mmmm_segment *pcm;      // the frames written, packed at finish
    // The codec's state between two piecewise steps. It is null when no unpacking is under way,
    // and end_unpacking is what closes it.
    void *unpacking;
    uint32_t skip;          // bytes to unpack and drop before the next read
};

bool compressed(const Wav *w)
{
    return w->attributes.compression != 0;
}

uint32_t header_length(const Wav *w)
{
    return compressed(w) ? kAdpcmHeader : kPcmHeader;
}

// The format record the codec reads from the start of its destination: the fmt chunk's
// length and its 50 bytes.
mmmm_segment *parameter_block(ut_context *ctx, const Wav *w)
{
    uint8_t b[52];
    // The leading 50 counts the bytes after itself, so the segment is 2 + 50 = 52 bytes long.
    put16le(b, 50);
    put16le(b + 2, 2);
    put16le(b + 4, w->channels);
    put32le(b + 6, w->hertz);
    put32le(b + 10, w->bytes_per_second);
    put16le(b + 14, w->block_align);
    put16le(b + 16, 4);
    put16le(b + 18, w->extension);
    put16le(b + 20, w->samples_per_block);
    put16le(b + 22, 7);
    std::memcpy(b + 24, w->coefficients, 28);
    mmmm_segment *s = mmmmsa(ctx, 52, state(ctx)->memory);
    // A partly stored record is freed here, so callers get either a complete block or null, which
    // they report as MM_NO_MEMORY.
    if (s && mmmmss(ctx, s, b, 0, 52) != 52) {
        mmmmsf(ctx, s);
        s = nullptr;
    }
    return s;
}

// Closes the codec's session with a request for 0 bytes, then frees the segment. The session goes
// first because the closing call still passes that segment. Calling this with nothing under way
// does nothing.
void end_unpacking(ut_context *ctx, Wav *w)
{
    if (w->unpacking) {
        mmcm_codec_request r{};
        uint32_t position = 0;
        mmcmpdp(ctx, &w->unpacking, w->attributes.compression, &r, w->unpacked, &position, 0);
        w->unpacking = nullptr;
    }
    if (w->unpacked)
        mmmmsf(ctx, w->unpacked);
    w->unpacked = nullptr;
}

// Drops the packed data, the frames waiting to be packed and any unpacking. prepare calls it
// before writing so that neither old packed data nor frames of an earlier write carry over.
void free_segments(ut_context *ctx, Wav *w)
{
    end_unpacking(ctx, w);
    for (mmmm_segment **s : {&w->packed, &w->pcm})
        if (*s) {
            mmmmsf(ctx, *s);
            *s = nullptr;
        }
}

// May be called with no stream open. The error paths rely on this, as they also close after a
// failed mmrpo.
void close_stream(ut_context *ctx, Wav *w)
{
    if (w->stream)
        mmrpc(ctx, w->stream);
    w->stream = nullptr;
    w->writing = false;
}

// A short read counts as failure, so callers never work on a partly filled buffer.
bool read_exact(ut_context *ctx, mmrp_stream *s, void *buffer, uint32_t n)
{
    return mmrpr(ctx, s, n, buffer) == n;
}

bool write_exact(ut_context *ctx, mmrp_stream *s, const void *buffer, uint32_t n)
{
    return mmrpw(ctx, s, n, buffer) == n;
}

// Walks chunks from the stream's position to the one named; leaves the position after its
// header. Chunks are only found forward of where the walk starts.
int32_t walk_to(ut_context *ctx, mmrp_stream *s, const char *id, uint32_t &length)
{
    for (;;) {
        uint8_t header[8];
        if (!read_exact(ctx, s, header, 8))
            return MM_DATABASE;
        // A length of 0 is refused before the name is compared, so even the chunk looked for fails
        // with MM_BAD_DATA when it is empty. Callers can therefore take the length they get to be
        // at least 1.
        length = get32le(header + 4);
        if (length == 0)
            return MM_BAD_DATA;
        if (std::memcmp(header, id, 4) == 0)
            return MM_OK;
        // Chunks are padded to an even size: a length of 5 moves on by 6 bytes. The sum is made in
        // 64 bits so that a huge length cannot wrap round to an earlier position and is stopped by
        // the limit of signed 32-bit offsets.
        uint64_t next = uint64_t(mmrpt(ctx, s)) + length + (length & 1);
        if (next > 0x7FFFFFFF || !mmrps(ctx, s, int32_t(next), 0))
            return MM_DATABASE;
    }
}

// Answers 1 on the RIFF and WAVE marks alone. The fmt chunk, the tag and the codec are left for
// open to check, so a stream accepted here can still fail to open.
int32_t identify(ut_context *ctx, const mmos_sound_attributes *request)
{
    mmrp_stream *s = mmrpo(ctx, &request->stream, "rb");
    if (!s)
        return 0;
    uint32_t length = 0;
    uint8_t wave[4];
    int32_t answer = walk_to(ctx, s, "RIFF", length) == MM_OK && read_exact(ctx, s, wave, 4) &&
                     std::memcmp(wave, "WAVE", 4) == 0;
    mmrpc(ctx, s);
    return answer;
}

// Whatever is not one of the two mono formats counts as stereo, the unset value -1 included;
// write_header tests for -1 before it calls this.
uint32_t channels_of(int32_t format)
{
    return format == MMOS_MONO8 || format == MMOS_MONO16 ? 1 : 2;
}

// Fills the handle from the file through a stream of its own, which done closes on every way out.
// The chunks must come in the order fmt, fact when extended, data, because each walk starts where
// the last one ended. After a failure the text may already be allocated; open frees it through
// release_handle.
int32_t read_header(ut_context *ctx, Wav *w)
{
    mmrp_stream *s = mmrpo(ctx, &w->stream_descriptor, "rb");
    if (!s)
        return MM_DATABASE;
    int32_t status = MM_OK;
    uint32_t length = 0;
    uint8_t fmt[128];
    auto done = [&](int32_t result) {
        mmrpc(ctx, s);
        return result;
    };
    if ((status = walk_to(ctx, s, "RIFF", length)) != MM_OK)
        return done(status);
    if (!read_exact(ctx, s, fmt, 4) || std::memcmp(fmt, "WAVE", 4) != 0)
        return done(MM_BAD_DATA);
    if ((status = walk_to(ctx, s, "fmt ", length)) != MM_OK)
        return done(status);
    // The upper limit is the size of the fmt buffer, and the lower one covers the six fields read
    // below.
    if (length < 16 || length > 128)
        return done(MM_BAD_DATA);
    if (!read_exact(ctx, s, fmt, length))
        return done(MM_DATABASE);
    // Steps over the pad byte of an odd length, or the next walk would start one byte early.
    if (length & 1 && !mmrps(ctx, s, 1, 1))
        return done(MM_DATABASE);
    w->tag = get16le(fmt);
    w->channels = get16le(fmt + 2);
    w->hertz = get32le(fmt + 4);
    w->bytes_per_second = get32le(fmt + 8);
    w->block_align = get16le(fmt + 12);
    w->bits = get16le(fmt + 14);
    const bool extended = length != 16;
    uint32_t fact = 0;
    if (extended) {
        // The extended fields (size, samples per block, coefficient count) must all be given.
        w->extension = length >= 18 ? get16le(fmt + 16) : 0;
        w->samples_per_block = length >= 20 ? get16le(fmt + 18) : 0;
        const uint16_t count = length >= 22 ? get16le(fmt + 20) : 0;
        if (!w->extension || !w->samples_per_block || !count)
            return done(MM_BAD_DATA);
        // The copy is bounded by what the extension claims, what the chunk holds and the size of
        // the table. With the usual 32 and 50 this is min(32 - 4, 50 - 22, 28) = 28. For an
        // extension below 4 the subtraction wraps, so the copy length is then chosen as 0.
        const uint32_t table = std::min<uint32_t>({uint32_t(w->extension) - 4, length - 22, 28});
        std::memcpy(w->coefficients, fmt + 22, w->extension >= 4 ? table : 0);
        uint8_t word[4];
        if ((status = walk_to(ctx, s, "fact", length)) != MM_OK)
            return done(status);
        // Moves past the rest of the fact chunk and its pad byte: a length of 4 moves by 0, a
        // length of 5 by 5 + 1 - 4 = 2.
        if (!read_exact(ctx, s, word, 4) || !mmrps(ctx, s, int32_t(length + (length & 1) - 4), 1))
            return done(MM_DATABASE);
        fact = get32le(word);
    }
    if (w->tag != 1 && w->tag != 2)
        return done(MM_UNSUPPORTED);
    if ((status = walk_to(ctx, s, "data", length)) != MM_OK)
        return done(status);
    w->data_length = length;
    w->data_offset = mmrpt(ctx, s);
    if (w->channels != 1 && w->channels != 2)
        return done(MM_BAD_DATA);
    // Packed data gives 4 as its bits, which says nothing about the unpacked width, so an extended
    // record is taken to yield 8-bit samples.
    const bool narrow = extended || w->bits == 8;
    w->attributes.format = w->channels == 1 ? (narrow ? MMOS_MONO8 : MMOS_MONO16) : (narrow ? MMOS_STEREO8 : MMOS_STEREO16);
    // The annotation, when there is one, follows the data.
    uint64_t after = uint64_t(w->data_offset) + w->data_length + (w->data_length & 1);
    // Nothing found here is no error: the sound is simply left without a text. The offset skips
    // the data's pad byte, as the walk does between chunks.
    if (after <= 0x7FFFFFFF && mmrps(ctx, s, int32_t(after), 0) && walk_to(ctx, s, "LIST", length) == MM_OK) {
        uint8_t info[4];
        if (read_exact(ctx, s, info, 4) && std::memcmp(info, "INFO", 4) == 0 &&
            walk_to(ctx, s, "ISBJ", length) == MM_OK) {
            w->text = static_cast<char *>(allocate(ctx, kTextBytes));
            if (!w->text)
                return done(MM_NO_MEMORY);
            // Kept so that a later change of text alone can be written back into an area of the
            // same size.
            w->text_area = length;
            uint32_t n = mmrpr(ctx, s, length < kTextBytes ? length : kTextBytes, w->text);
            // The last byte read gives way to the terminator, so an area of 10 bytes yields at
            // most 9 characters. When nothing could be read the text is empty.
            w->text[n ? n - 1 : 0] = 0;
            w->text_read = true;
        }
    }
    w->bytes_per_frame = mmsufbpf(w->attributes.format);
    w->attributes.rate = int32_t(mmsurv2m(w->hertz));
    w->attributes.encoding = MMOS_LINEAR;
    if (w->tag == 2) {
        // The codec is looked up by the unpacked format, so the format has to be settled before
        // this point.
        w->attributes.compression = mmcmclk(ctx, "MSAD", uint32_t(w->attributes.format), MMCM_DECOMPRESS);
        if (!w->attributes.compression)
            return done(MM_UNSUPPORTED);
        // data_length still holds the size of the data chunk here and must be saved before it is
        // replaced by the unpacked size. With a fact of 1000 frames and 2 bytes per frame,
        // data_length becomes 2000.
        w->compressed_length = w->data_length;
        w->frames = fact;
        w->data_length = fact * w->bytes_per_frame;
    } else {
        // The division leaves out an incomplete frame at the end of the data.
        w->frames = w->data_length / w->bytes_per_frame;
    }
    return done(MM_OK);
}

// A file read with a data offset other than the PCM header's is rebuilt with that header
// first, so that the header and the annotation written later land where the data is not.
int32_t normalise_layout(ut_context *ctx, Wav *w)
{
    const uint32_t header = header_length(w);
    if (w->created || w->data_offset == header)
        return MM_OK;
    // The header written here is rewritten whole by the header writer that follows.
    std::vector<uint8_t> h(header, 0);
    // What moves is the data as stored, so packed sound is counted by its packed length.
    const uint32_t bytes = compressed(w) ? w->compressed_length : w->data_length;
    // relayout works from the descriptor, so the handle's own stream is closed first.
    close_stream(ctx, w);
    int32_t status = relayout(ctx, w->stream_descriptor, h.data(), header, w->data_offset, bytes);
    // The offset changes only after the data has really moved. After a failure the handle still
    // describes the old layout.
    if (status == MM_OK) {
        w->data_offset = header;
        w->header_stale = true;
    }
    return status;
}

// Rewrites the header and, when due, the annotation chunk after the data.
int32_t write_header(ut_context *ctx, Wav *w)
{
    // With a stream open this step is left out; prepare has run it before opening its stream for
    // writing.
    if (!w->stream) {
        int32_t status = normalise_layout(ctx, w);
        if (status != MM_OK)
            return status;
    }
    // A file this handle created or wrote gets its annotation again at each update, because the
    // chunk has to follow data whose length may have changed. In a file that was only read, the
    // chunk is rewritten just when the text changed.
    const bool fresh = w->created || w->written;
    uint32_t chunk = 0;
    uint32_t area = kTextBytes;
    if (w->header_stale || w->text_stale) {
        // The 20 bytes are LIST, its length, INFO, ISBJ and its length, 4 bytes each.
        if (fresh)
            chunk = kTextBytes + 20;
        else if (w->text_stale) {
            area = w->text_area ? w->text_area : kTextBytes;
            chunk = area + 20;
        }
    }
    const uint32_t header = header_length(w);
    const uint32_t stored = compressed(w) ? w->compressed_length : w->data_length;
    const uint32_t pad = chunk && (stored & 1) ? 1 : 0;
    const uint32_t chunk_written = (chunk + 1) & ~1u;
    // The RIFF length leaves out its own first 8 bytes. For PCM with 1001 data bytes and an area
    // of 10, pad is 1 and the chunk 30 bytes, so the field is 44 + 1001 + 1 + 30 - 8 = 1068 in a
    // file of 1076 bytes.
    const uint32_t riff = header + stored + pad + chunk_written - 8;
    bool opened_here = false;
    if (w->stream) {
        if (!mmrps(ctx, w->stream, 0, 0))
            return MM_DATABASE;
    } else {
        // With neither flag set the call comes from open for a new file, and "wb" creates or
        // empties it. Otherwise the data must survive, hence "r+b".
        w->stream = mmrpo(ctx, &w->stream_descriptor, w->header_stale || w->text_stale ? "r+b" : "wb");
        if (!w->stream)
            return MM_DATABASE;
        opened_here = true;
    }
    const int32_t format = w->attributes.format;
    // A new file may not have its format yet (-1). Its channel, block and bit fields are then 0
    // until prepare has settled the attributes and calls this again.
    const uint32_t channels = format == -1 ? 0 : channels_of(format);
    const uint32_t bpf = mmsufbpf(format);
    const uint32_t hertz = mmsurm2v(uint32_t(w->attributes.rate));
    uint8_t h[kAdpcmHeader] = {};
    std::memcpy(h, "RIFF", 4);
    put32le(h + 4, riff);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    if (compressed(w)) {
        // 50 is the 16 basic bytes, the 2-byte extension size and the extension of 32: samples per
        // block, count and 28 bytes of table. The values come from the handle, as read_header or
        // prepare left them.
        put32le(h + 16, 50);
        put16le(h + 20, 2);
        put16le(h + 22, w->channels);
        put32le(h + 24, w->hertz);
        put32le(h + 28, w->bytes_per_second);
        put16le(h + 32, w->block_align);
        put16le(h + 34, 4);
        put16le(h + 36, 32);
        put16le(h + 38, w->samples_per_block);
        put16le(h + 40, 7);
        std::memcpy(h + 42, w->coefficients, 28);
        std::memcpy(h + 70, "fact", 4);
        put32le(h + 74, 4);
        // The fact chunk holds the number of unpacked frames, which read_header needs to work out
        // the unpacked length again.
        put32le(h + 78, w->data_length / bpf);
        std::memcpy(h + 82, "data", 4);
        put32le(h + 86, w->compressed_length);
    } else {
        put32le(h + 16, 16);
        put16le(h + 20, 1);
        put16le(h + 22, channels);
        put32le(h + 24, hertz);
        put32le(h + 28, bpf * hertz);
        put16le(h + 32, channels ? bpf : 0);
        // For 16-bit stereo this is 4 * 8 / 2 = 16.
        put16le(h + 34, channels ? bpf * 8 / channels : 0);
        std::memcpy(h + 36, "data", 4);
        put32le(h + 40, w->data_length);
    }
    int32_t status = write_exact(ctx, w->stream, h, header) ? MM_OK : MM_DATABASE;
    if (status == MM_OK && chunk) {
        // Zero filling supplies the pad byte ahead of the chunk, the rest of the text area and the
        // pad byte after an odd area.
        std::vector<uint8_t> tail(pad + 20 + area + (area & 1), 0);
        uint8_t *t = tail.data() + pad;
        std::memcpy(t, "LIST", 4);
        put32le(t + 4, chunk_written - 8);
        std::memcpy(t + 8, "INFOISBJ", 8);
        put32le(t + 16, area);
        // The last byte of the area stays 0 as terminator. An area taken from the file is at least
        // 1, since walk_to refuses empty chunks, so area - 1 does not wrap; the copy also stays
        // within the kTextBytes of the text.
        if (w->text)
            std::memcpy(t + 20, w->text, area < kTextBytes ? area - 1 : kTextBytes - 1);
        if (!mmrps(ctx, w->stream, int32_t(header + stored), 0) ||
            !write_exact(ctx, w->stream, tail.data(), uint32_t(tail.size())))
            status = MM_DATABASE;
    }
    w->data_offset = header;
    w->bytes_per_frame = bpf;
    w->frames = w->data_length / bpf;
    w->header_stale = w->text_stale = false;
    // A stream that was open before the call stays open on success, which prepare needs for the
    // frames that follow.
    if (opened_here || status != MM_OK)
        close_stream(ctx, w);
    return status;
}

// Frees the handle itself last, so it must not be used afterwards. Frames not yet packed are
// dropped here, which is why close calls flush_packing first.
void release_handle(ut_context *ctx, Wav *w)
{
    free_segments(ctx, w);
    close_stream(ctx, w);
    mmrpf(ctx, &w->stream_descriptor);
    release(ctx, w->text);
    release(ctx, w);
}

void *open(ut_context *ctx, const mmos_sound_attributes *r)
{
    const uint32_t m = r->mask;
    // Without an access mask the request means reading. With one, the caller must also name this
    // format by its code.
    if ((m & MMOS_ATTR_ACCESS) && (!(m & MMOS_ATTR_CODE) || std::memcmp(r->code, "WAVE", 4) != 0))
        return nullptr;
    auto *w = static_cast<Wav *>(allocate(ctx, sizeof(Wav)));
    if (!w)
        return nullptr;
    if (mmrpcp(ctx, &w->stream_descriptor, &r->stream) != MM_OK) {
        release(ctx, w);
        return nullptr;
    }
    mmos_sound_attributes &a = w->attributes;
    a.access = m & MMOS_ATTR_ACCESS ? r->access : MMOS_READ;
    a.count = m & MMOS_ATTR_COUNT ? r->count : 1;
    a.maximum = m & MMOS_ATTR_MAXIMUM ? r->maximum : 1000000;
    a.encoding = m & MMOS_ATTR_ENCODING ? r->encoding : MMOS_LINEAR;
    bool ok;
    if (a.access == MMOS_CREATE) {
        // -1 marks an attribute as still open; prepare completes it through fill_unset before the
        // first frame is written.
        a.rate = m & MMOS_ATTR_RATE ? r->rate : -1;
        a.format = m & MMOS_ATTR_FORMAT ? r->format : -1;
        a.compression = m & MMOS_ATTR_COMPRESSION ? r->compression : 0;
        ok = mmosock(ctx, "WAVE", a.rate, a.encoding, a.format, a.compression) == 1;
        if (ok) {
            // Has to be set before write_header, where it makes normalise_layout return at once,
            // as a new file has no old data to move.
            w->created = true;
            ok = write_header(ctx, w) == MM_OK;
        }
    } else {
        ok = read_header(ctx, w) == MM_OK &&
             mmosock(ctx, "WAVE", a.rate, a.encoding, a.format, a.compression) == 1;
    }
    if (!ok) {
        // Copes with a handle that is only partly filled, whichever step failed.
        release_handle(ctx, w);
        return nullptr;
    }
    return w;
}

int32_t prepare(ut_context *ctx, void *handle, mmos_sound *object, mmos_format_record *f, int32_t start,
                int32_t direction)
{
    auto *w = static_cast<Wav *>(handle);
    mmos_sound_attributes &a = w->attributes;
    if (direction == MMOS_READ) {
        f->rate = a.rate;
        f->format = a.format;
        f->encoding = a.encoding;
        close_stream(ctx, w);
        w->stream = mmrpo(ctx, &w->stream_descriptor, "rb");
        w->position = uint32_t(start) * w->bytes_per_frame;
        // Packed data unpacks from its start: the frames before the start are dropped.
        end_unpacking(ctx, w);
        w->skip = compressed(w) ? w->position : 0;
        // Packed data cannot be entered at a frame, so the stream goes to its start and skip takes
        // care of the distance. PCM goes straight to the frame.
        const uint32_t at = compressed(w) ? w->data_offset : w->data_offset + w->position;
        if (!w->stream || !mmrps(ctx, w->stream, int32_t(at), 0)) {
            close_stream(ctx, w);
            return MM_DATABASE;
        }
        return MM_OK;
    }
    fill_unset(ctx, object, a, f, false);
    if (mmosock(ctx, "WAVE", a.rate, a.encoding, a.format, a.compression) != 1)
        return MM_WRONG_STATE;
    // Packed sound is written whole: from its first frame.
    if (compressed(w) && start != 0)
        return MM_WRONG_STATE;
    close_stream(ctx, w);
    free_segments(ctx, w);
    // Has to run before the lengths are reset below, because it moves the data by the lengths of
    // the old file.
    if (int32_t status = normalise_layout(ctx, w))
        return status;
    w->stream = mmrpo(ctx, &w->stream_descriptor, "rn+b");
    if (!w->stream)
        return MM_DATABASE;
    w->writing = true;
    w->channels = uint16_t(channels_of(a.format));
    w->hertz = mmsurm2v(uint32_t(a.rate));
    w->bytes_per_frame = mmsufbpf(a.format);
    // The sound now ends at the start frame: with start 100 and 2 bytes per frame both values
    // become 200, and later frames no longer count.
    w->data_length = w->position = uint32_t(start) * w->bytes_per_frame;
    if (compressed(w)) {
        const uint32_t hertz = w->hertz, channels = w->channels;
        // The block grows with the rate: 22050 Hz mono gives 2 * 256 = 512 bytes, 44100 Hz stereo
        // 4 * 2 * 256 = 2048. Rates up to 11025 Hz use 256 bytes per channel.
        w->block_align = uint16_t(hertz > 11025 ? (hertz / 11000) * channels * 256 : channels * 256);
        const uint32_t half = hertz * channels / 2;
        // Four bits per sample plus 7 header bytes per channel and block. For 22050 Hz mono that
        // is 11025 + (11025 / 512 + 1) * 7 = 11025 + 154 = 11179.
        w->bytes_per_second = half + channels * (half / w->block_align + 1) * 7;
        // Each channel's 7-byte block header already holds two samples, hence the + 2. A mono
        // block of 512 bytes has 505 * 8 / 4 + 2 = 1012 samples.
        w->samples_per_block = uint16_t((uint32_t(w->block_align) - 7 * channels) * 8 / (4 * channels) + 2);
        w->extension = 32;
        std::memcpy(w->coefficients, kCoefficients, 28);
        w->compressed_length = 0;
    }
    w->text_stale = true;
    w->written = true;
    w->header_stale = true;
    // Writing replaces everything after the start frame; the header is brought up to date
    // first, so the data lands after it.
    int32_t status = write_header(ctx, w);
    if (status == MM_OK && !w->stream)
        status = MM_DATABASE;
    // write_header has just cleared the flag. It is set again so that finish writes the final
    // lengths and puts the annotation after the new data, which overwrites the one written here.
    w->header_stale = true;
    return status;
}

// Loads the packed data into a segment at the first read.
int32_t load_packed(ut_context *ctx, Wav *w)
{
    // The segment is kept for further reads and restarts until free_segments drops it.
    if (w->packed)
        return MM_OK;
    w->packed = mmmmsa(ctx, w->compressed_length, state(ctx)->memory);
    if (!w->packed)
        return MM_NO_MEMORY;
    // A stream of its own leaves the position of the handle's stream alone.
    mmrp_stream *s = mmrpo(ctx, &w->stream_descriptor, "rb");
    bool ok = s && mmrps(ctx, s, int32_t(w->data_offset), 0);
    std::vector<uint8_t> piece(1 << 16);
    for (uint32_t at = 0; ok && at < w->compressed_length;) {
        uint32_t n = std::min<uint32_t>(uint32_t(piece.size()), w->compressed_length - at);
        uint32_t got = mmrpr(ctx, s, n, piece.data());
        ok = got == n && mmmmss(ctx, w->packed, piece.data(), at, n) == n;
        at += n;
    }
    if (s)
        mmrpc(ctx, s);
    // A partly loaded segment is thrown away, or the test at the top would take it for complete on
    // the next read.
    if (!ok) {
        mmmmsf(ctx, w->packed);
        w->packed = nullptr;
        return MM_DATABASE;
    }
    return MM_OK;
}

// The next bytes of unpacked sound, through the codec's piecewise unpacking; the dropped
// frames before a start are unpacked first. Past what the data holds the buffer is zeroed.
int32_t unpack(ut_context *ctx, Wav *w, uint8_t *out, uint32_t bytes)
{
    if (int32_t status = load_packed(ctx, w))
        return status;
    // The first step finds the format record in the segment and later steps overwrite it with
    // sound. That is why end_unpacking frees the segment and each new session builds a fresh one.
    if (!w->unpacked && !(w->unpacked = parameter_block(ctx, w)))
        return MM_NO_MEMORY;
    mmcm_codec_request r{};
    r.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE | MMCM_REQ_SIZE;
    r.kind = uint32_t(w->attributes.format);
    r.source = w->packed;
    r.source_length = w->compressed_length;
    r.width = w->frames;
    auto step = [&](uint8_t *into, uint32_t n) -> int32_t {
        uint32_t position = 0;
        int status = mmcmpdp(ctx, &w->unpacking, w->attributes.compression, &r, w->unpacked, &position, n);
        if (status != MM_OK) {
            end_unpacking(ctx, w);
            return status;
        }
        // position comes back as the number of bytes produced, which may be less than asked for
        // near the end.
        uint32_t got = std::min(position, n);
        if (into) {
            mmmmsg(ctx, w->unpacked, into, 0, got);
            std::memset(into + got, 0, n - got);
        }
        return MM_OK;
    };
    // A start of 100000 bytes takes two steps, 65536 and 34464. No buffer is passed, so the bytes
    // are unpacked and left behind. skip shrinks only after a step has succeeded.
    while (w->skip) {
        uint32_t n = std::min<uint32_t>(w->skip, 1 << 16);
        if (int32_t status = step(nullptr, n))
            return status;
        w->skip -= n;
    }
    int32_t status = step(out, bytes);
    // Once the last bytes are out the codec's work is released. read_frames advances the position
    // only after this returns, so bytes is added here.
    if (status == MM_OK && w->position + bytes >= w->data_length)
        end_unpacking(ctx, w);
    return status;
}

// Packs what was written and stores it after the header.
int32_t flush_packing(ut_context *ctx, Wav *w)
{
    // Nothing is waiting for PCM sound, after plain reading, or when finish has already run before
    // close.
    if (!w->pcm)
        return MM_OK;
    mmmm_segment *coded = parameter_block(ctx, w);
    int32_t status = coded ? MM_OK : MM_NO_MEMORY;
    uint32_t produced = 0;
    if (status == MM_OK) {
        mmcm_codec_request r{};
        r.mask = MMCM_REQ_KIND | MMCM_REQ_RANGE;
        r.kind = uint32_t(w->attributes.format);
        r.source = w->pcm;
        r.source_length = mmmmgs(ctx, w->pcm);
        status = mmcmcp(ctx, w->attributes.compression, &r, coded, &produced);
    }
    // The stream prepare opened is used if it is still there. One opened here is closed again
    // below.
    const bool opened_here = !w->stream;
    if (status == MM_OK && opened_here && !(w->stream = mmrpo(ctx, &w->stream_descriptor, "r+b")))
        status = MM_DATABASE;
    if (status == MM_OK && !mmrps(ctx, w->stream, int32_t(w->data_offset), 0))
        status = MM_DATABASE;
    std::vector<uint8_t> piece(1 << 16);
    for (uint32_t at = 0; status == MM_OK && at < produced;) {
        uint32_t n = std::min<uint32_t>(uint32_t(piece.size()), produced - at);
        mmmmsg(ctx, coded, piece.data(), at, n);
        if (!write_exact(ctx, w->stream, piece.data(), n))
            status = MM_DATABASE;
        at += n;
    }
    if (coded)
        mmmmsf(ctx, coded);
    // The frames are freed even after a failure, so a following close does not try to pack them a
    // second time.
    mmmmsf(ctx, w->pcm);
    w->pcm = nullptr;
    if (opened_here)
        close_stream(ctx, w);
    if (status == MM_OK) {
        w->compressed_length = produced;
        // The packed length is known only now. The callers test this flag next and write the
        // header with it.
        w->header_stale = true;
    }
    return status;
}

int32_t read_frames(ut_context *ctx, void *handle, int32_t count, void *buffer)
{
    auto *w = static_cast<Wav *>(handle);
    if (count < 0)
        return MM_WRONG_STATE;
    uint64_t bytes = uint64_t(count) * w->bytes_per_frame;
    // The position is tested first so that the subtraction cannot wrap. A request past the end is
    // refused, not shortened: with 100 bytes left and 2-byte frames, 50 frames succeed and 51
    // fail.
    if (w->position > w->data_length || bytes > w->data_length - w->position)
        return MM_WRONG_STATE;
    auto *p = static_cast<uint8_t *>(buffer);
    if (compressed(w)) {
        if (int32_t status = unpack(ctx, w, p, uint32_t(bytes)))
            return status;
    } else {
        // finish closes the stream but keeps the position, so reading can go on from there.
        if (!w->stream) {
            w->stream = mmrpo(ctx, &w->stream_descriptor, "rb");
            if (!w->stream || !mmrps(ctx, w->stream, int32_t(w->data_offset + w->position), 0)) {
                close_stream(ctx, w);
                return MM_DATABASE;
            }
        }
        if (!read_exact(ctx, w->stream, p, uint32_t(bytes))) {
            close_stream(ctx, w);
            return MM_DATABASE;
        }
    }
    // WAVE files store 8-bit samples unsigned while callers get signed ones: 128 becomes 0. 16-bit
    // samples are little-endian in the file and are swapped only on other machines.
    if (w->bytes_per_frame == 1 || w->attributes.format == MMOS_STEREO8) {
        for (uint64_t i = 0; i < bytes; ++i)
            p[i] = uint8_t(p[i] - 128);
    } else if (!machine_is_little_endian()) {
        swap16(p, bytes);
    }
    w->position += uint32_t(bytes);
    return MM_OK;
}

int32_t write_frames(ut_context *ctx, void *handle, int32_t count, void *buffer)
{
    auto *w = static_cast<Wav *>(handle);
    if (count < 0 || !w->stream)
        return count < 0 ? MM_WRONG_STATE : MM_DATABASE;
    uint64_t bytes = uint64_t(count) * w->bytes_per_frame;
    // The maximum is in bytes of unpacked sound, and a negative one means no limit.
    if (w->attributes.maximum >= 0 && uint64_t(w->position) + bytes > uint64_t(uint32_t(w->attributes.maximum)))
        return MM_WRONG_STATE;
    if (uint64_t(w->position) + bytes + kPcmHeader > 0x7FFFFFFF)
        return MM_WRONG_STATE;
    auto *p = static_cast<uint8_t *>(buffer);
    // The conversion is done in the caller's buffer, which holds the file's byte form afterwards.
    if (w->attributes.format == MMOS_MONO8 || w->attributes.format == MMOS_STEREO8) {
        for (uint64_t i = 0; i < bytes; ++i)
            p[i] = uint8_t(p[i] - 128);
    } else if (!machine_is_little_endian()) {
        swap16(p, bytes);
    }
    if (compressed(w)) {
        // Packed sound is packed whole at finish.
        const uint32_t end = w->position + uint32_t(bytes);
        // The segment grows to the new end with each call, as the codec is given the whole sound
        // at once.
        bool ok = w->pcm ? mmmmsr(ctx, w->pcm, end) == MM_OK : (w->pcm = mmmmsa(ctx, end, state(ctx)->memory)) != nullptr;
        if (!ok)
            return MM_NO_MEMORY;
        mmmmss(ctx, w->pcm, p, w->position, uint32_t(bytes));
    } else if (!mmrps(ctx, w->stream, int32_t(w->data_offset + w->position), 0) ||
               !write_exact(ctx, w->stream, p, uint32_t(bytes))) {
        close_stream(ctx, w);
        return MM_DATABASE;
    }
    w->position += uint32_t(bytes);
    // The sound ends with the last byte written, whatever was there before.
    w->data_length = w->position;
    w->frames = w->data_length / w->bytes_per_frame;
    w->header_stale = true;
    return MM_OK;
}

// Packing comes before the header because it yields the length the header needs; after a packing
// error the header is not touched. The handle stays usable, so the sound can be prepared again.
int32_t finish(ut_context *ctx, void *handle)
{
    auto *w = static_cast<Wav *>(handle);
    end_unpacking(ctx, w);
    int32_t status = flush_packing(ctx, w);
    if (status == MM_OK && (w->header_stale || w->text_stale))
        status = write_header(ctx, w);
    close_stream(ctx, w);
    return status;
}

int32_t close(ut_context *ctx, void *handle)
{
    auto *w = static_cast<Wav *>(handle);
    int32_t status = flush_packing(ctx, w);
    if (status == MM_OK && (w->header_stale || w->text_stale))
        status = write_header(ctx, w);
    // Runs whatever the status, so the handle is gone even when close reports an error.
    release_handle(ctx, w);
    return status;
}

int32_t get_attributes(ut_context *ctx, void *handle, mmos_extra_attributes *e)
{
    auto *w = static_cast<Wav *>(handle);
    // The size is that of the unpacked sound, in bytes, also for a packed file.
    if (e->mask & MMOS_EXTRA_SIZE)
        e->size = w->data_length;
    if (e->mask & MMOS_EXTRA_MAXIMUM)
        e->maximum = w->attributes.maximum;
    if (e->mask & MMOS_EXTRA_TEXT)
        return copy_text_out(ctx, w->text, e);
    return MM_OK;
}

int32_t set_attributes(ut_context *ctx, void *handle, mmos_extra_attributes *e)
{
    auto *w = static_cast<Wav *>(handle);
    if (e->mask & MMOS_EXTRA_MAXIMUM)
        w->attributes.maximum = e->maximum;
    if (!(e->mask & MMOS_EXTRA_TEXT))
        return MM_OK;
    if (int32_t status = take_text(ctx, w->stream_descriptor, w->stream != nullptr, w->text, e))
        return status;
    // The text goes to the file at once, not at finish. Frames of a PCM write in progress still
    // land correctly, because write_frames seeks before each write.
    w->text_stale = true;
    return write_header(ctx, w);
}

int32_t get_format(ut_context *, void *handle, mmos_format_record *f)
{
    auto *w = static_cast<Wav *>(handle);
    f->rate = w->attributes.rate;
    f->format = w->attributes.format;
    f->encoding = w->attributes.encoding;
    f->compression = w->attributes.compression;
    return MM_OK;
}

} // namespace

namespace mmsound {

// The functions are matched to their slots by position alone, so their order must not change. The
// codec string holds four-character codes back to back; MSAD is the one read_header looks up.
const mmos_format_descriptor kWaveFormat = {
    0, "WAVE", "WAV  - PCM WAVE Format", "", "wav",
    {identify, open, prepare, read_frames, write_frames, finish, close, get_attributes, set_attributes,
     free_text, get_format},
    0, 2, "NONEMSAD", 15, MMOS_ALL_RATES, MMOS_ALL_FORMATS, 2,
};

} // namespace mmsound
