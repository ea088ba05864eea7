// The sound codecs. The system's own codings only decode: A1S2, A1SL and A1SU restore
// suppressed silence in 8-bit sound, A1AD decodes a 4-bit adaptive delta coding, A1AS
// combines both, ADPC decodes the adaptive delta coding of the own ADPCM file. MSAD codes
// and decodes Microsoft ADPCM (WAVE format tag 2) with its format record taken from the
// destination segment.
//
// All are progressive: a run keeps its state in the caller's state word between calls
// (created by the first call with an amount, released by the call with amount 0). The own
// codecs write up to the amount from the output position and leave the position alone; the
// MS ADPCM codec advances it.
#include "codec_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace mmcodec {

namespace {

// The casts come before the shifts because a plain byte promotes to signed int, where a first byte
// of 0x80 or more shifted by 24 would reach the sign bit.
uint32_t be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// ---- The own codings ----------------------------------------------------------------

struct Silence {
    // position is measured in the units decode_own compares it with. length counts fill bytes in
    // the output and does not move that position.
    uint32_t position, length;
};

// The adaptive delta decoder of the A1AD coding: 4-bit codes scaled by 2^shift into a
// 16-bit running value.
struct DeltaDecoder {
    uint16_t value = 0;
    int shift = 0;
    int counter = 0;
    uint8_t step(int code)
    {
        // The code is multiplied by a power of two because it may be negative. The sum wraps
        // modulo 65536, and the output is its low byte.
        value = uint16_t(value + uint32_t(int32_t(code) * (1 << shift)));
        if (code == 7 || code == -8) {
            counter = counter >= 1 ? 1 : counter + 2;
            if (counter == 25) {
                counter = 0;
                if (shift < 15)
                    ++shift;
            }
        } else if (code == 0) {
            counter = counter >= 1 ? -1 : counter - 2;
            if (counter == -25) {
                counter = 0;
                if (shift > 0)
                    --shift;
            }
        } else {
            counter = 0;
        }
        return uint8_t(value);
    }
};

// The adaptive delta decoder of the own ADPCM file, whose adaptation limit comes from the
// file header.
struct FileDecoder {
    // Sums wrap modulo 2^32 and step returns the low byte, so the carry into higher bits has no
    // effect on the sample.
    uint32_t value = 0;
    int shift = 0;
    int counter = 0;
    // Length of the run of equal-kind codes that changes the shift. A limit of 0 freezes the
    // shift, since the counter is at least 1 or at most -1 when it is compared.
    int limit = 0;
    uint8_t step(int code)
    {
        // The 64-bit factor keeps the product exact: with shift 30 and code -8 it is -2^33, which
        // an int could not hold.
        value += uint32_t(int32_t(code) * (int64_t(1) << shift));
        if (code == 7 || code == -8) {
            // The sign of the counter tells which kind of run is open: positive for extreme codes,
            // negative for zeros. A change of kind restarts at 1 or -1. With limit 3, the codes 7,
            // -8, 7 raise the shift by one, while 7, 7, 0 leaves the counter at -1 and the shift
            // as it was.
            counter = counter < 0 ? 1 : counter + 1;
            if (counter == limit) {
                if (shift < 30)
                    ++shift;
                counter = 0;
            }
        } else if (code == 0) {
            counter = counter <= 0 ? counter - 1 : -1;
            if (counter == -limit) {
                if (shift > 0)
                    --shift;
                counter = 0;
            }
        } else {
            counter = 0;
        }
        return uint8_t(value);
    }
};

// Extends the 4-bit two's complement code to an int, so the byte 0x79 gives 7 for the high half
// and 9 - 16 = -7 for the low half.
int nibble(uint8_t byte, bool high)
{
    int v = high ? byte >> 4 : byte & 0x0F;
    return v >= 8 ? v - 16 : v;
}

constexpr char kSignature[] = "QUENDAL ADPCM";
constexpr uint32_t kSignatureLength = 13;
// This comes to 23. The last header byte, at index 22, is the adaptation limit, and the first
// sample follows at index 23.
constexpr uint32_t kHeaderLength = kSignatureLength + 9 + 1;

// All that a progressive run must remember between calls. open_own fills it once, and decode_own
// then moves the read position, the silence cursor and the decoder values on.
struct OwnState {
    Input input;
    uint32_t base = 0;          // segment offset of the input's first byte
    uint32_t audio_end = 0;     // A: end of the audio (source offset or decoded samples)
    std::vector<Silence> silences;
    // Index of the first entry not yet used. It moves forward only, which is why the entries must
    // be in ascending order.
    size_t next_silence = 0;
    // Fill bytes still owed from an entry already taken, so a silence longer than one call's
    // amount continues in the next call.
    uint32_t pending_silence = 0;
    uint32_t read = 0;          // read position in the input (bytes)
    uint32_t produced = 0;      // decoded samples so far (codec 15)
    // True when the high half of the byte at read has been decoded and its low half is still to
    // come.
    bool nibble_pending = false;
    bool started = false;
    DeltaDecoder delta;
    FileDecoder file;
};

// Reads A, T and the silence entries from the end of the input.
bool read_trailer(const uint8_t *data, uint32_t size, uint32_t *audio_end, std::vector<Silence> *silences)
{
    if (size < 8)
        return false;
    uint32_t trailer = be32(data + size - 4);
    *audio_end = be32(data + size - 8);
    // T counts the whole trailer including A and T themselves, so 8 means no entries. The upper
    // bound keeps every entry read inside the input, and decode_own relies on it when it subtracts
    // T from the size.
    if (trailer < 8 || trailer > size)
        return false;
    // With T = 24 there are (24 - 8) / 8 = 2 entries, at size - 24 and size - 16, followed by A at
    // size - 8 and T at size - 4.
    uint32_t entries = (trailer - 8) / 8;
    uint32_t start = size - trailer;
    silences->clear();
    // The entry for the lowest position is stored last, just before A.
    for (uint32_t j = entries; j-- > 0;) {
        const uint8_t *e = data + start + 8 * j;
        silences->push_back(Silence{be32(e), be32(e + 4)});
    }
    return true;
}

// A1S2 and A1AS both take the default of 0x00.
uint8_t silence_fill(uint16_t codec)
{
    switch (codec) {
    case MMCM_A1SL:
        return 0x80;
    case MMCM_A1SU:
        return 0xF0;
    default:
        return 0x00;
    }
}

int open_own(ut_context *context, uint16_t codec, const mmcm_codec_request *request, OwnState &s)
{
    uint32_t offset, length;
    input_range(context, request, &offset, &length);
    if (int status = s.input.open(context, request->source, offset, length))
        return status;
    // Silence positions of A1S2, A1SL and A1SU are source offsets, so decode_own adds this base to
    // the read position before comparing.
    s.base = offset;
    const uint8_t *d = s.input.data();
    uint32_t n = s.input.size();
    switch (codec) {
    case MMCM_A1S2:
    case MMCM_A1SL:
    case MMCM_A1SU:
        if (!read_trailer(d, n, &s.audio_end, &s.silences))
            return MM_DAMAGED;
        s.read = 0;
        break;
    case MMCM_A1AS:
        if (!read_trailer(d, n, &s.audio_end, &s.silences))
            return MM_DAMAGED;
        break;
    case MMCM_ADPC:
        if (n < kSignatureLength || std::memcmp(d, kSignature, kSignatureLength) != 0)
            return MM_BAD_DATA;
        // An input that ends inside the header still opens, with limit 0. The read position then
        // lies past the end, and decode_own checks for that before reading.
        s.file.limit = n > kHeaderLength - 1 ? d[kHeaderLength - 1] : 0;
        s.read = kHeaderLength;
        break;
    default:
        break;
    }
    return MM_OK;
}

// Decodes the next delta sample of the A1AD coding; false when the input is spent.
bool next_delta(OwnState &s, uint32_t end, uint8_t *out)
{
    const uint8_t *d = s.input.data();
    if (!s.started) {
        if (end == 0)
            return false;
        // The first byte seeds the running value and is not itself a sample. A seed byte of 130
        // gives 2, and a following code of 3 at shift 0 makes the first output 5.
        s.delta.value = uint16_t(int(d[0]) - 128);
        s.read = 1;
        s.started = true;
    }
    if (s.read >= end)
        return false;
    // The high half comes first. The read position moves on after the low half, so a call may stop
    // in the middle of a byte and the next one picks up the other half.
    int code = nibble(d[s.read], !s.nibble_pending);
    if (s.nibble_pending)
        ++s.read;
    s.nibble_pending = !s.nibble_pending;
    *out = s.delta.step(code);
    return true;
}

// Writes up to `amount` bytes of an own coding into `out`; returns the bytes written.
uint32_t decode_own(uint16_t codec, OwnState &s, uint8_t *out, uint32_t amount)
{
    const uint8_t *d = s.input.data();
    uint32_t n = s.input.size();
    uint32_t done = 0;
    switch (codec) {
    case MMCM_A1AD: {
        uint8_t v;
        // A spent input ends the loop early, and the caller learns the shorter count from the
        // return value.
        while (done < amount && next_delta(s, n, &v))
            out[done++] = v;
        return done;
    }
    case MMCM_ADPC: {
        // Unlike A1AD, the first byte here is both the starting value and the first output sample.
        // started is set even when no byte is left, so the seed is tried once per run.
        if (!s.started && done < amount) {
            s.started = true;
            if (s.read < n) {
                s.file.value = d[s.read++];
                out[done++] = uint8_t(s.file.value);
            }
        }
        while (done < amount && s.read < n) {
            int code = nibble(d[s.read], !s.nibble_pending);
            if (s.nibble_pending)
                ++s.read;
            s.nibble_pending = !s.nibble_pending;
            out[done++] = s.file.step(code);
        }
        // Once the input is spent the rest of the request is filled with zeros, so this codec
        // reports the full amount each time.
        std::memset(out + done, 0, amount - done);
        return amount;
    }
    default:
        break;
    }
    // Silence restoration: positions are source offsets (A1S2, A1SL, A1SU) or decoded
    // samples (A1AS).
    bool coded = codec == MMCM_A1AS;
    uint8_t fill = silence_fill(codec);
    // The trailer is not sound: coded or plain bytes end where it starts. T was checked against
    // the size in read_trailer, so the difference cannot wrap.
    uint32_t data_end = n >= 8 ? n - be32(d + n - 4) : 0;
    // Each turn either pays out pending silence, takes up an entry that starts here, or produces
    // sound up to the next entry. With base 0, A = 100, an entry at 40 of length 10 and an amount
    // of 64, the turns write 40 sound bytes, 10 fill bytes and 14 more sound bytes.
    while (done < amount) {
        if (s.pending_silence > 0) {
            uint32_t k = std::min(s.pending_silence, amount - done);
            std::memset(out + done, fill, k);
            done += k;
            s.pending_silence -= k;
            continue;
        }
        // Restored silence does not count here. After the fill bytes the position is unchanged, so
        // the next sound continues where it stopped.
        uint32_t at = coded ? s.produced : s.base + s.read;
        // Entries already passed are dropped, otherwise one out of order would block those behind
        // it.
        while (s.next_silence < s.silences.size() && s.silences[s.next_silence].position < at)
            ++s.next_silence;
        // This test comes before the check against the end of the audio, so a silence placed
        // exactly at the end is still written. Two entries at one position are both taken, one
        // after the other.
        if (s.next_silence < s.silences.size() && s.silences[s.next_silence].position == at) {
            s.pending_silence = s.silences[s.next_silence++].length;
            continue;
        }
        uint32_t stop = s.audio_end;
        if (s.next_silence < s.silences.size())
            stop = std::min(stop, s.silences[s.next_silence].position);
        if (stop <= at)
            break;
        uint32_t want = std::min(stop - at, amount - done);
        if (coded) {
            uint32_t k = 0;
            uint8_t v;
            while (k < want && next_delta(s, data_end, &v))
                out[done + k++] = v;
            // Counted even when the input ran out early, since produced is what the silence
            // positions are compared with.
            s.produced += k;
            done += k;
            if (k < want)
                break;
        } else {
            uint32_t avail = s.read < data_end ? data_end - s.read : 0;
            uint32_t k = std::min(want, avail);
            std::memcpy(out + done, d + s.read, k);
            s.read += k;
            done += k;
            if (k < want)
                break;
        }
    }
    return done;
}

uint32_t own_estimate(ut_context *context, uint16_t codec, const mmcm_codec_request *request, bool *ok)
{
    *ok = false;
    // A stated size wins over anything the source could tell, and the source is then not opened.
    if (request->mask & MMCM_REQ_SIZE) {
        *ok = true;
        return request->width;
    }
    if (!request->source)
        return 0;
    uint32_t offset, length;
    input_range(context, request, &offset, &length);
    if (codec == MMCM_A1AD) {
        *ok = length > 0;
        return length > 0 ? 2 * length - 1 : 0;
    }
    if (codec == MMCM_ADPC) {
        *ok = (request->mask & MMCM_REQ_RANGE) != 0;
        return *ok ? 2 * length : 0;
    }
    Input in;
    if (in.open(context, request->source, offset, length))
        return 0;
    uint32_t audio_end;
    std::vector<Silence> silences;
    if (!read_trailer(in.data(), in.size(), &audio_end, &silences))
        return 0;
    // Summed in 64 bits, because the lengths come from the data and could wrap 32 bits. A total
    // beyond 32 bits is reported as not known.
    uint64_t total = audio_end;
    for (const Silence &s : silences)
        total += s.length;
    *ok = total <= 0xFFFFFFFFu;
    return uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
}

int own_decompress(ut_context *context, uint16_t codec, void **state, mmcm_codec_request *request,
                   mmmm_segment *dest, uint32_t *position, uint32_t amount)
{
    bool piecewise = state != nullptr;
    auto *held = piecewise ? static_cast<OwnState *>(*state) : nullptr;
    // Release comes before the request is looked at, so the closing call needs no valid fields. It
    // is harmless when no state exists, as deleting null does nothing.
    if (piecewise && amount == 0) {
        delete held;
        *state = nullptr;
        return MM_OK;
    }
    // ADPC must be given its size, because decode_own pads with zeros up to the amount and so
    // cannot find the end by itself.
    uint32_t needed = codec == MMCM_ADPC ? (MMCM_REQ_KIND | MMCM_REQ_SIZE) : MMCM_REQ_KIND;
    if ((request->mask & needed) != needed || !request->source)
        return MM_MISSING_FIELDS;
    if (request->kind != MM_KIND_SOUND8_MONO)
        return MM_UNSUPPORTED;
    // Owns a state made in this call until the run has succeeded, so an early return frees it and
    // leaves the caller's word untouched.
    std::unique_ptr<OwnState> owned;
    if (!held) {
        owned = std::make_unique<OwnState>();
        if (int status = open_own(context, codec, request, *owned))
            return status;
        held = owned.get();
    }
    if (!piecewise) {
        bool ok;
        amount = own_estimate(context, codec, request, &ok);
        if (!ok)
            return MM_MISSING_FIELDS;
    }
    // Cuts the amount to what the input can still give, before the destination is grown. Ten bytes
    // give 18 samples, as the first is the seed. When half a byte is already used, that byte is
    // still counted in bytes_left and one sample is taken off.
    if (codec == MMCM_A1AD) {
        uint32_t bytes_left = held->input.size() - std::min(held->input.size(), held->started ? held->read : 1u);
        uint64_t available = uint64_t(bytes_left) * 2 - (held->nibble_pending ? 1 : 0);
        amount = uint32_t(std::min<uint64_t>(amount, available));
    }
    if (ensure_size(context, dest, uint64_t(*position) + amount))
        return MM_NO_MEMORY;
    OutputArea out;
    out.open(context, dest, *position, amount);
    uint32_t written = decode_own(codec, *held, out.data(), amount);
    out.close(written);
    if (piecewise && owned)
        *state = owned.release();
    return MM_OK;
}

// ---- Microsoft ADPCM ------------------------------------------------------------------

constexpr int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// In a run without a state word, pending output is written out once it reaches this many bytes,
// which bounds the buffer for long sounds.
constexpr uint32_t kPiece = 65000;

struct MsFormat {
    uint16_t channels = 0;
    uint16_t block_align = 0;
    uint16_t samples_per_block = 0;
    // The first of a pair weighs the newest sample and the second the one before it, both in
    // 1/256.
    std::vector<std::pair<int, int>> coefficients;
};

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// The format record sits at the start of the destination: a 16-bit length, then the record.
int read_ms_format(ut_context *context, mmmm_segment *dest, MsFormat *f)
{
    uint8_t head[2];
    if (mmmmsg(context, dest, head, 0, 2) != 2)
        return MM_DAMAGED;
    uint16_t length = le16(head);
    // 50 bytes is the smallest record accepted. It also keeps the fixed fields, which end at byte
    // 22, within the buffer.
    if (length <= 49)
        return MM_DAMAGED;
    std::vector<uint8_t> r(length);
    if (mmmmsg(context, dest, r.data(), 2, length) != length)
        return MM_DAMAGED;
    f->channels = le16(&r[2]);
    f->block_align = le16(&r[12]);
    f->samples_per_block = le16(&r[18]);
    uint16_t count = le16(&r[20]);
    // Each channel needs 7 header bytes in a block: one predictor index and three 16-bit values.
    // The coefficient list must fit in the record before the loop below reads it.
    if (f->channels < 1 || f->channels > 2 || f->block_align < 7 * f->channels || count == 0 ||
        22u + 4u * count > length)
        return MM_DAMAGED;
    for (uint16_t i = 0; i < count; ++i)
        f->coefficients.emplace_back(int16_t(le16(&r[22 + 4 * i])), int16_t(le16(&r[24 + 4 * i])));
    uint32_t nibbles = (uint32_t(f->block_align) - 7u * f->channels) * 2;
    // Two samples per channel sit in the block header, the others take half a byte each. A mono
    // block of 256 bytes holds (256 - 7) * 2 + 2 = 500 samples. encode_block depends on this limit
    // so that its codes fit the block.
    uint32_t most = nibbles / f->channels + 2;
    if (f->samples_per_block < 2 || f->samples_per_block > most)
        return MM_DAMAGED;
    return MM_OK;
}

struct MsChannel {
    int c1 = 0, c2 = 0, delta = 16;
    int s1 = 0, s2 = 0;
    // Two products of 16-bit values can add up to 2^31, one more than an int holds, hence the
    // 64-bit sum.
    int predict() const { return int((int64_t(s1) * c1 + int64_t(s2) * c2) >> 8); }
    // Damaged streams can drive the step size up without end; real ones stay far below
    // this cap, where the arithmetic is still exact.
    int16_t expand(int code)
    {
        // Order matters: the sample is predicted from the old history and scaled with the old
        // step, and both are updated afterwards. The encoder calls this same method, so its
        // history matches what the decoder will have.
        int sample = int(std::clamp<int64_t>(int64_t(predict()) + int64_t(code) * delta, -32768, 32767));
        s2 = s1;
        s1 = sample;
        delta = int(std::clamp<int64_t>((kAdapt[code & 0x0F] * int64_t(delta)) >> 8, 16, 1 << 24));
        return int16_t(sample);
    }
};

struct MsState {
    MsFormat format;
    bool wide = false;            // 16-bit samples on the PCM side
    Input input;
    // Coding moves this when samples enter held, which can be well before their block is written.
    uint32_t read = 0;            // input bytes used (decoding) or taken (coding)
    std::vector<uint8_t> pending; // output made but not yet written
    std::vector<int16_t> held;    // coding: samples that do not fill a block yet
};

void put_sample(std::vector<uint8_t> &out, bool wide, int16_t v)
{
    if (wide) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(uint16_t(v) >> 8));
    } else {
        // The low byte is dropped and the range shifted to unsigned: -32768 becomes 0, 0 becomes
        // 128 and 32767 becomes 255.
        out.push_back(uint8_t((v >> 8) + 128));
    }
}

// Decodes one block (possibly short, at the end of the input) into PCM bytes.
bool decode_block(const MsFormat &f, bool wide, const uint8_t *b, uint32_t size, std::vector<uint8_t> &out)
{
    uint32_t ch = f.channels;
    // This check and the predictor check come before any output, so a rejected block leaves out
    // unchanged.
    if (size < 7 * ch)
        return false;
    MsChannel c[2];
    for (uint32_t k = 0; k < ch; ++k) {
        uint8_t predictor = b[k];
        if (predictor >= f.coefficients.size())
            return false;
        c[k].c1 = f.coefficients[predictor].first;
        c[k].c2 = f.coefficients[predictor].second;
        // Header values are grouped by kind, not by channel. In stereo the predictors are at 0 and
        // 1, the steps at 2 and 4, the newer samples at 6 and 8, the older ones at 10 and 12, and
        // the codes start at 14.
        c[k].delta = int16_t(le16(b + ch + 2 * k));
        c[k].s1 = int16_t(le16(b + 3 * ch + 2 * k));
        c[k].s2 = int16_t(le16(b + 5 * ch + 2 * k));
    }
    // s2 is the older of the two header samples, so it is played first.
    for (uint32_t k = 0; k < ch; ++k)
        put_sample(out, wide, int16_t(c[k].s2));
    for (uint32_t k = 0; k < ch; ++k)
        put_sample(out, wide, int16_t(c[k].s1));
    // The second bound stops before any padding after the last code. It cannot go below zero, as
    // read_ms_format demands at least two samples per block.
    uint32_t codes = std::min<uint32_t>((size - 7 * ch) * 2, (f.samples_per_block - 2u) * ch);
    for (uint32_t i = 0; i < codes; ++i) {
        uint8_t byte = b[7 * ch + i / 2];
        // High half first. In stereo the channels alternate code by code, so each byte carries one
        // code for each channel.
        int code = nibble(byte, (i & 1) == 0);
        put_sample(out, wide, c[i % ch].expand(code));
    }
    return true;
}

// Codes one block of frames (interleaved samples) with the best coefficient pair per channel.
void encode_block(const MsFormat &f, const int16_t *s, uint32_t frames, std::vector<uint8_t> &out)
{
    uint32_t ch = f.channels;
    MsChannel best[2];
    uint8_t predictor[2] = {0, 0};
    for (uint32_t k = 0; k < ch; ++k) {
        auto at = [&](uint32_t i) { return i < frames ? int(s[i * ch + k]) : 0; };
        // The header needs two samples, so a lone frame is used for both.
        int first = at(0), second = frames > 1 ? at(1) : at(0);
        double best_error = -1;
        for (size_t p = 0; p < f.coefficients.size(); ++p) {
            MsChannel trial;
            trial.c1 = f.coefficients[p].first;
            trial.c2 = f.coefficients[p].second;
            trial.s2 = first;
            trial.s1 = second;
            int64_t sum = 0;
            uint32_t n = std::min<uint32_t>(frames, 5);
            for (uint32_t i = 2; i < n; ++i)
                sum += std::abs(at(i) - trial.predict());
            // The starting step is a twelfth of the mean distance. Distances of 240, 360 and 600
            // give 1200 / 3 / 12 = 33.
            trial.delta = std::max(n > 2 ? int(sum / (n - 2) / 12) : 16, 16);
            // The step goes into a signed 16-bit header field, so it must not exceed 32767.
            trial.delta = std::min(trial.delta, 32767);
            // The trial coding works on a copy. trial keeps the starting values, which are needed
            // for the header and for the final coding below.
            MsChannel run = trial;
            double error = 0;
            for (uint32_t i = 2; i < frames; ++i) {
                int diff = at(i) - run.predict();
                // Rounds to the nearest step on both sides of zero: with a step of 16, a
                // difference of 50 gives 58 / 16 = 3 and -50 gives -3. The clamp keeps the code
                // within four bits.
                int code = std::clamp((diff >= 0 ? diff + run.delta / 2 : diff - run.delta / 2) / run.delta, -8, 7);
                int got = run.expand(code);
                error += double(at(i) - got) * double(at(i) - got);
            }
            // The negative start value makes the first pair win at once. On a tie the lower index
            // stays.
            if (best_error < 0 || error < best_error) {
                best_error = error;
                best[k] = trial;
                predictor[k] = uint8_t(p);
            }
        }
    }
    size_t start = out.size();
    for (uint32_t k = 0; k < ch; ++k)
        out.push_back(predictor[k]);
    for (uint32_t k = 0; k < ch; ++k)
        out.insert(out.end(), {uint8_t(best[k].delta), uint8_t(best[k].delta >> 8)});
    for (uint32_t k = 0; k < ch; ++k)
        out.insert(out.end(), {uint8_t(best[k].s1), uint8_t(uint16_t(best[k].s1) >> 8)});
    for (uint32_t k = 0; k < ch; ++k)
        out.insert(out.end(), {uint8_t(best[k].s2), uint8_t(uint16_t(best[k].s2) >> 8)});
    uint32_t codes = frames > 2 ? (frames - 2) * ch : 0;
    for (uint32_t i = 0; i < codes; ++i) {
        // Starts from the stored header values, so it repeats the codes of the winning trial while
        // interleaving the channels.
        MsChannel &c = best[i % ch];
        int sample = s[2 * ch + i];
        int diff = sample - c.predict();
        int code = std::clamp((diff >= 0 ? diff + c.delta / 2 : diff - c.delta / 2) / c.delta, -8, 7);
        c.expand(code);
        if ((i & 1) == 0)
            out.push_back(uint8_t((code & 0x0F) << 4));
        else
            out.back() |= uint8_t(code & 0x0F);
    }
    // A full block keeps its size; a short last block ends after its codes.
    if (frames == f.samples_per_block)
        out.resize(start + f.block_align, 0);
}

// Writes at most limit bytes and keeps the rest for the next call. The position and the buffer
// change only after the whole piece has been written.
int write_pending(ut_context *context, mmmm_segment *dest, uint32_t *position, MsState &s, uint32_t limit)
{
    uint32_t n = uint32_t(std::min<size_t>(s.pending.size(), limit));
    if (n == 0)
        return MM_OK;
    if (ensure_size(context, dest, uint64_t(*position) + n))
        return MM_NO_MEMORY;
    if (mmmmss(context, dest, s.pending.data(), *position, n) != n)
        return MM_DAMAGED;
    *position += n;
    s.pending.erase(s.pending.begin(), s.pending.begin() + n);
    return MM_OK;
}

int ms_run(ut_context *context, bool coding, void **state, mmcm_codec_request *request, mmmm_segment *dest,
           uint32_t *position, uint32_t amount)
{
    bool piecewise = state != nullptr;
    auto *held = piecewise ? static_cast<MsState *>(*state) : nullptr;
    std::unique_ptr<MsState> owned;
    // Ends a failed run. In a piecewise run the caller's word owns the state, so it is freed and
    // cleared here; otherwise owned frees it on return.
    auto fail = [&](int status) {
        if (piecewise && held) {
            delete held;
            *state = nullptr;
        }
        return status;
    };
    if (!held) {
        if (piecewise && amount == 0)
            return MM_OK;
        uint32_t needed = coding ? MMCM_REQ_KIND : (MMCM_REQ_KIND | MMCM_REQ_RANGE);
        if ((request->mask & needed) != needed || !request->source)
            return MM_MISSING_FIELDS;
        owned = std::make_unique<MsState>();
        // Read on the first call and kept in the state, so later output may overwrite the record
        // in the destination.
        if (int status = read_ms_format(context, dest, &owned->format))
            return status;
        uint32_t offset, length;
        input_range(context, request, &offset, &length);
        if (coding && length == 0)
            return MM_MISSING_FIELDS;
        if (int status = owned->input.open(context, request->source, offset, length))
            return status;
        owned->wide = request->kind != MM_KIND_SOUND8_MONO && request->kind != MM_KIND_SOUND8_STEREO;
        held = owned.get();
        // From here on the caller's word owns the state, and errors must leave through fail
        // instead of a plain return.
        if (piecewise)
            *state = owned.release();
    }
    MsState &s = *held;
    const MsFormat &f = s.format;
    bool finishing = piecewise && amount == 0;
    uint32_t limit = piecewise && !finishing ? amount : 0xFFFFFFFFu;
    const uint8_t *d = s.input.data();
    uint32_t n = s.input.size();
    uint32_t frame_bytes = f.channels * (s.wide ? 2u : 1u);

    while (s.pending.size() < limit) {
        if (coding) {
            // Take samples until a block is full, or the input ends.
            while (s.read + frame_bytes <= n && s.held.size() < size_t(f.samples_per_block) * f.channels) {
                for (uint32_t k = 0; k < f.channels; ++k) {
                    const uint8_t *p = d + s.read + k * (s.wide ? 2 : 1);
                    // The inverse of the 8-bit case in put_sample: 0 becomes -32768, 128 becomes 0
                    // and 255 becomes 32512.
                    s.held.push_back(s.wide ? int16_t(le16(p)) : int16_t((int(p[0]) - 128) * 256));
                }
                s.read += frame_bytes;
            }
            uint32_t frames = uint32_t(s.held.size() / f.channels);
            bool full = frames == f.samples_per_block;
            // A short block may be coded only when no more samples can follow. In a piecewise run
            // that waits for the call with amount 0; until then the samples stay in held. Bytes
            // that do not make a whole frame at the end of the input are ignored.
            bool last = s.read + frame_bytes > n && (!piecewise || finishing);
            if (frames == 0 || (!full && !last))
                break;
            encode_block(f, s.held.data(), frames, s.pending);
            s.held.clear();
        } else {
            if (s.read >= n)
                break;
            // The last block may be shorter than the others. One too short for its header makes
            // the run fail.
            uint32_t size = std::min<uint32_t>(f.block_align, n - s.read);
            if (!decode_block(f, s.wide, d + s.read, size, s.pending))
                return fail(MM_DAMAGED);
            s.read += size;
        }
        if (s.pending.size() >= kPiece && !piecewise)
            if (int status = write_pending(context, dest, position, s, uint32_t(s.pending.size())))
                return fail(status);
    }
    if (int status = write_pending(context, dest, position, s, limit))
        return fail(status);
    if (finishing) {
        delete held;
        *state = nullptr;
    }
    return MM_OK;
}

} // namespace

void sound_estimate(ut_context *context, uint16_t codec, mmcm_codec_request *request, mmcm_estimate *estimate,
                    int direction)
{
    // Cleared first, so each early return below reports that no estimate is available.
    estimate->mask = 0;
    if (direction != MMCM_DECOMPRESS)
        return;
    bool ok;
    uint32_t size = own_estimate(context, codec, request, &ok);
    if (!ok)
        return;
    estimate->mask = MMCM_ESTIMATE_SIZE;
    estimate->size = size;
}

int sound_decompress(ut_context *context, uint16_t codec, void **state, mmcm_codec_request *request,
                     mmmm_segment *dest, uint32_t *position, uint32_t amount)
{
    return guarded([&]() -> int {
        // The run works on a copy, so the caller's position stays as it was.
        uint32_t at = *position;
        int status = own_decompress(context, codec, state, request, dest, &at, amount);
        // A state from an earlier call is not freed by own_decompress when it fails, so it is
        // released here and the word cleared. A later call then starts afresh.
        if (status != MM_OK && state && *state) {
            delete static_cast<OwnState *>(*state);
            *state = nullptr;
        }
        return status;
    });
}

int msadpcm_compress(ut_context *context, uint16_t, void **state, mmcm_codec_request *request, mmmm_segment *dest,
                     uint32_t *position, uint32_t amount)
{
    // The caller's position pointer is passed straight through, so it advances with each piece
    // written.
    return guarded([&]() -> int { return ms_run(context, true, state, request, dest, position, amount); });
}

int msadpcm_decompress(ut_context *context, uint16_t, void **state, mmcm_codec_request *request,
                       mmmm_segment *dest, uint32_t *position, uint32_t amount)
{
    return guarded([&]() -> int { return ms_run(context, false, state, request, dest, position, amount); });
}

} // namespace mmcodec
