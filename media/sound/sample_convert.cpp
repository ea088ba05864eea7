// In-place sample conversions between the library's sample formats, encodings and rates,
// shared by the sound copy and the wave-device feed. Widening steps walk the buffer from its
// end so that one buffer sized for the larger result serves both sides.
#include "sound_internal.h"

#include <cstring>

namespace mmsound {

// Indexed by the raw mu-law byte. The entries are signed, so a caller that stores one back into a
// byte buffer casts it to uint8_t and keeps the bit pattern.
const int8_t kMulawToLinear[256] = {
    -126, -122, -118, -114, -110, -106, -102, -98, -94, -90, -86, -82, -78, -74, -70, -66,
    -63, -61, -59, -57, -55, -53, -51, -49, -47, -45, -43, -41, -39, -37, -35, -33,
    -32, -31, -30, -29, -28, -27, -26, -25, -24, -23, -22, -21, -20, -19, -18, -17,
    -16, -15, -15, -14, -14, -13, -13, -12, -12, -11, -11, -10, -10, -9, -9, -8,
    -8, -8, -7, -7, -7, -7, -6, -6, -6, -6, -5, -5, -5, -5, -4, -4,
    -4, -4, -4, -4, -3, -3, -3, -3, -3, -3, -3, -3, -2, -2, -2, -2,
    -2, -2, -2, -2, -2, -2, -2, -2, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,
    126, 121, 117, 113, 109, 105, 101, 97, 93, 89, 85, 81, 77, 73, 69, 65,
    62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32,
    31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
    15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7,
    7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 3, 3,
    3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Indexed by the bit pattern of a signed linear sample, not by its value: samples 0 to 127 use
// entries 0 to 127, and -128 to -1 use entries 128 to 255. Neighbouring samples can share a code,
// so a round trip through both tables need not return the starting byte.
const uint8_t kLinearToMulaw[256] = {
    240, 224, 216, 208, 204, 200, 196, 192, 190, 188, 186, 184, 182, 180, 178, 176,
    175, 174, 173, 172, 171, 170, 169, 168, 167, 166, 165, 164, 163, 162, 161, 160,
    159, 159, 158, 158, 157, 157, 156, 156, 155, 155, 154, 154, 153, 153, 152, 152,
    151, 151, 150, 150, 149, 149, 148, 148, 147, 147, 146, 146, 145, 145, 144, 144,
    143, 143, 143, 143, 142, 142, 142, 142, 141, 141, 141, 141, 140, 140, 140, 140,
    139, 139, 139, 139, 138, 138, 138, 138, 137, 137, 137, 137, 136, 136, 136, 136,
    135, 135, 135, 135, 134, 134, 134, 134, 133, 133, 133, 133, 132, 132, 132, 132,
    131, 131, 131, 131, 130, 130, 130, 130, 129, 129, 129, 129, 128, 128, 128, 128,
    0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
    4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7,
    8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11,
    12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15,
    16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21, 22, 22, 23, 23,
    24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 31, 31,
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 50, 52, 54, 56, 58, 60, 61, 63, 67, 71, 75, 79, 87, 95, 111,
};

bool machine_is_little_endian()
{
    // The low byte of 1 is stored first only on a little-endian machine. memcpy reads the stored
    // bytes without an aliasing problem.
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

void swap16(uint8_t *buffer, size_t bytes)
{
    // Testing i + 1 rather than i leaves an odd last byte untouched, and a length of 0 does
    // nothing.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        uint8_t t = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = t;
    }
}

namespace {

int16_t load16(const uint8_t *p)
{
    // The sample may start at an odd address in the byte buffer, so it is copied out instead of
    // read through an int16_t pointer. It is taken in machine order.
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void store16(uint8_t *p, int32_t v)
{
    // Keeps the low 16 bits without clamping. The callers here pass values that already fit,
    // because interpolation stays between its two inputs.
    int16_t s = int16_t(v);
    std::memcpy(p, &s, 2);
}

bool is16(int32_t format)
{
    return format == MMOS_MONO16 || format == MMOS_STEREO16;
}

bool stereo(int32_t format)
{
    return format == MMOS_STEREO8 || format == MMOS_STEREO16;
}

// One frame as left and right 16-bit values (an 8-bit sample times 256).
void read_frame(const uint8_t *p, int32_t format, int32_t &left, int32_t &right)
{
    switch (format) {
    case MMOS_MONO8:
        // The cast to int8_t restores the sign before scaling: byte 0xFF is -1 and becomes -256. A
        // mono sample fills both sides, so a stereo target gets it twice.
        left = right = int8_t(p[0]) * 256;
        break;
    case MMOS_STEREO8:
        left = int8_t(p[0]) * 256;
        right = int8_t(p[1]) * 256;
        break;
    case MMOS_MONO16:
        left = right = load16(p);
        break;
    // Only MMOS_STEREO16 is expected to arrive here: left sample first, right sample two bytes on.
    default:
        left = load16(p);
        right = load16(p + 2);
        break;
    }
}

// The narrowing rules keep the left channel and the high byte of a 16-bit sample.
void write_frame(uint8_t *p, int32_t format, int32_t left, int32_t right)
{
    switch (format) {
    case MMOS_MONO8:
        // The shift undoes the scaling by 256 in read_frame, so an 8-bit sample passes through
        // unchanged: -256 >> 8 is -1 again.
        p[0] = uint8_t(int8_t(left >> 8));
        break;
    case MMOS_STEREO8:
        p[0] = uint8_t(int8_t(left >> 8));
        p[1] = uint8_t(int8_t(right >> 8));
        break;
    case MMOS_MONO16:
        store16(p, left);
        break;
    default:
        store16(p, left);
        store16(p + 2, right);
        break;
    }
}

// Interpolation works on 8-bit samples as offset-binary indices, so that neighbouring
// mu-law bytes interpolate along the linear scale.
uint8_t to_index(uint8_t b, int32_t encoding)
{
    // Flipping the top bit of a signed byte adds 128, so -128, 0 and 127 become 0, 128 and 255 and
    // can be interpolated as plain unsigned numbers. A mu-law byte is first made linear through
    // the table.
    return encoding == MMOS_MULAW ? uint8_t(uint8_t(kMulawToLinear[b]) ^ 0x80) : uint8_t(b ^ 0x80);
}

uint8_t from_index(uint8_t j, int32_t encoding)
{
    // The inverse of to_index: flipping the top bit again gives the signed bit pattern, which is
    // also the index kLinearToMulaw expects.
    return encoding == MMOS_MULAW ? kLinearToMulaw[j ^ 0x80] : uint8_t(j ^ 0x80);
}

// The rate pairs that convert by repeating or dropping frames, and their factor.
uint32_t fixed_ratio(uint32_t low, uint32_t high)
{
    // Lower rate first, so reduce_rate passes its rates swapped. A whole ratio that is not listed,
    // such as 4000 to 16000, takes the general path of the callers.
    static constexpr struct {
        uint32_t low, high, k;
    } kPairs[] = {{8000, 16000, 2}, {8000, 32000, 4}, {8000, 48000, 6}, {11025, 22050, 2},
                  {11025, 44100, 4}, {22050, 44100, 2}, {4000, 8000, 2}};
    for (const auto &p : kPairs)
        if (p.low == low && p.high == high)
            return p.k;
    // Zero means no fixed factor; both callers test it directly in their if.
    return 0;
}

uint32_t scaled_count(uint32_t frames, uint32_t from, uint32_t to)
{
    // Rounds to the nearest frame by adding half the divisor: 100 frames from 11025 to 8000 give
    // 805512 / 11025 = 73. The product is taken in 64 bits because 100000 frames times 48000
    // already exceeds 32. The rate divided by must not be 0.
    return uint32_t((uint64_t(frames) * to + from / 2) / from);
}

} // namespace

void convert_format(uint8_t *buffer, uint32_t frames, int32_t from, int32_t to)
{
    if (from == to || !buffer)
        return;
    const uint32_t b = mmsufbpf(from), c = mmsufbpf(to);
    int32_t left, right;
    // With wider output, frames are converted from the last to the first. Going forward from
    // MMOS_MONO8 to MMOS_STEREO16, frame 0 would fill bytes 0 to 3 and destroy source frames 1 to
    // 3.
    if (c > b) {
        for (uint32_t i = frames; i-- > 0;) {
            read_frame(buffer + size_t(i) * b, from, left, right);
            write_frame(buffer + size_t(i) * c, to, left, right);
        }
    } else {
        // With equal or smaller output the write position never passes the read position, so
        // forward order is the one that keeps unread frames intact.
        for (uint32_t i = 0; i < frames; ++i) {
            read_frame(buffer + size_t(i) * b, from, left, right);
            write_frame(buffer + size_t(i) * c, to, left, right);
        }
    }
}

void convert_encoding(uint8_t *buffer, uint32_t frames, int32_t format, int32_t from, int32_t to)
{
    // The encodings apply to 8-bit samples only, so a 16-bit buffer is left as it is.
    if (from == to || !buffer || is16(format))
        return;
    const size_t bytes = format == MMOS_STEREO8 ? size_t(frames) * 2 : frames;
    for (size_t i = 0; i < bytes; ++i) {
        uint8_t &v = buffer[i];
        // The pair of encodings is the same for the whole buffer, so one without a rule returns at
        // the first sample and nothing is left half converted.
        if (from == MMOS_LINEAR && to == MMOS_MULAW)
            v = kLinearToMulaw[v];
        else if (from == MMOS_MULAW && to == MMOS_LINEAR)
            v = uint8_t(kMulawToLinear[v]);
        else if ((from == MMOS_OFFSET_BINARY && to == MMOS_LINEAR) || (from == MMOS_LINEAR && to == MMOS_OFFSET_BINARY))
            v ^= 0x80;
        else
            return;
    }
}

// The encoding parameter is unnamed because frames are dropped whole and never averaged, so the
// meaning of their bytes does not matter.
uint32_t reduce_rate(uint8_t *buffer, uint32_t frames, int32_t format, int32_t, uint32_t from, uint32_t to)
{
    if (from <= to || !to)
        return frames;
    const size_t unit = mmsufbpf(format);
    if (uint32_t k = fixed_ratio(to, from)) {
        // Keeps frames 0, k, 2k and so on, which rounds the count up: 5 frames at k = 2 keep 0, 2
        // and 4.
        uint32_t out = 0;
        for (uint32_t j = 0; j < frames; j += k)
            std::memmove(buffer + out++ * unit, buffer + size_t(j) * unit, unit);
        return out;
    }
    const uint32_t wanted = scaled_count(frames, from, to);
    uint32_t taken = 0;
    // Takes the first input frame at or after each output time. For 6 frames from 48000 to 32000,
    // wanted is 4 and frames 0, 2, 3 and 5 are kept.
    for (uint32_t j = 0; j < frames && taken < wanted; ++j)
        if (uint64_t(j) * to >= uint64_t(taken) * from)
            std::memmove(buffer + taken++ * unit, buffer + size_t(j) * unit, unit);
    // This can be below wanted: for 5 frames from 44100 to 32000 wanted is 4, but the fourth would
    // need input frame 5, so 3 are returned.
    return taken;
}

uint32_t increase_rate(uint8_t *buffer, uint32_t frames, int32_t format, int32_t encoding, uint32_t from, uint32_t to)
{
    // The test for no frames also protects the frames - 1 further down.
    if (from >= to || !from || !frames)
        return frames;
    const size_t unit = mmsufbpf(format);
    if (uint32_t k = fixed_ratio(from, to)) {
        // Each frame is repeated k times from the end, so ABC at k = 2 becomes AABBCC. Copies of
        // frame j land at j * k or later, which leaves the frames still to be read alone.
        for (uint32_t j = frames; j-- > 0;)
            for (uint32_t r = k; r-- > 0;)
                std::memmove(buffer + (size_t(j) * k + r) * unit, buffer + size_t(j) * unit, unit);
        return frames * k;
    }
    // Output frame i stands at input time i * from / to; it lies between input frames a and
    // a + 1, both at or before i, so walking backwards never reads a frame already replaced.
    const uint32_t out = scaled_count(frames, from, to);
    const size_t samples = stereo(format) ? 2 : 1;
    for (uint32_t i = out; i-- > 0;) {
        uint64_t time = uint64_t(i) * from;
        uint32_t a = uint32_t(time / to);
        // The position between the two input frames in 256ths. From 8000 to 11025, output frame 1
        // has time 8000, a = 0 and fraction 185, so inputs 0 and 100 give 72.
        uint32_t fraction = uint32_t(((time % to) * 256) / to);
        if (a >= frames)
            a = frames - 1;
        // The last input frame has no successor, so it is paired with itself and its value is
        // held.
        const uint32_t b = a + 1 < frames ? a + 1 : a;
        // The output frame is gathered here first, since its place may be that of input frame a or
        // b, whose second channel is still to be read. Four bytes hold the widest frame.
        uint8_t frame[4];
        for (size_t s = 0; s < samples; ++s) {
            if (is16(format)) {
                int32_t e = load16(buffer + size_t(a) * unit + 2 * s);
                int32_t l = load16(buffer + size_t(b) * unit + 2 * s);
                store16(frame + 2 * s, e + ((l - e) * int32_t(fraction)) / 256);
            } else {
                int32_t e = to_index(buffer[size_t(a) * unit + s], encoding);
                int32_t l = to_index(buffer[size_t(b) * unit + s], encoding);
                // The result lies between e and l, both 0 to 255, so the narrowing cast cannot
                // wrap.
                frame[s] = from_index(uint8_t(e + ((l - e) * int32_t(fraction)) / 256), encoding);
            }
        }
        std::memcpy(buffer + size_t(i) * unit, frame, unit);
    }
    return out;
}

} // namespace mmsound
