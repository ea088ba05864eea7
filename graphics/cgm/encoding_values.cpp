// The CGM reader's value getters: integers of 1 to 4 octets, fixed and floating reals, the
// precision triples, strings, direct colours and VDC values, each read big-endian from a byte
// stream at the precision that the reader state holds. Entry points: vgbgi, vgbgu, vgbgr,
// vgbgrp, vgbgstr, vgbgco, vgbgvdc and vgb_encoding_defaults.
#include <cmath>
#include <cstring>

#include "cgm.h"

namespace {

// The end of the data met inside an element is the reader's own error.
vg_status inside_element(vg_status status) { return status == VGUB_END_OF_DATA ? VGB_DATA_ENDED : status; }

// A value of one IEEE 754 format from its sign, biased exponent and fraction.
vg_status ieee_value(uint32_t sign, uint32_t exponent, uint64_t fraction, int exponent_bits, int fraction_bits,
                     double *value) {
    // All ones in the exponent marks infinity and NaN, and half of it, rounded down, is the bias:
    // 8 bits give 255 and 127, 11 bits give 2047 and 1023.
    const uint32_t all_ones = (1u << exponent_bits) - 1;
    const int bias = static_cast<int>(all_ones >> 1);
    const double scale = std::ldexp(1.0, -fraction_bits);
    double v;
    if (exponent == all_ones) {
        // A NaN is refused with its octets already taken from the stream, and the caller's value
        // stays as it was.
        if (fraction != 0)
            return VGB_NOT_A_NUMBER;
        // Infinities read as the largest values the drawing side takes in.
        if (exponent_bits == 11)
            v = std::ldexp(1.0, 64);
        else
            v = 2147483647.0;
        *value = sign ? -v : v;
        return 0;
    }
    // Zero and the denormals have no implied leading 1 and use the exponent 1 - bias. Other
    // numbers take the implied 1: the 32-bit pattern 0x3FC00000 has exponent 127 and fraction
    // 0x400000, so it gives 1.5 * 2^0 = 1.5.
    if (exponent == 0)
        v = static_cast<double>(fraction) * scale * std::ldexp(1.0, 1 - bias);
    else
        v = std::ldexp(1.0 + static_cast<double>(fraction) * scale, static_cast<int>(exponent) - bias);
    *value = sign ? -v : v;
    return 0;
}

// Form 1 is fixed point and form 0 floating. For floating reals the whole width counts the sign
// with the exponent, so 9 + 23 is the 32-bit format and 12 + 52 the 64-bit one. vgbgr relies on
// this check: it tells the floating formats apart by the whole width alone and reads both fixed
// halves at one size.
bool supported_real(uint8_t form, uint8_t whole, uint8_t fraction) {
    return (form == 1 && whole == 16 && fraction == 16) || (form == 1 && whole == 32 && fraction == 32) ||
           (form == 0 && whole == 9 && fraction == 23) || (form == 0 && whole == 12 && fraction == 52);
}

} // namespace

extern "C" {

void vgb_encoding_defaults(vgb_encoding *e) {
    *e = vgb_encoding{};
    e->vdc_type = 0;
    // Integer, index and colour precisions count octets, while the widths of reals count bits.
    e->integer_precision = 2;
    e->real_form = 1;
    e->real_whole_width = 16;
    e->real_fraction_width = 16;
    e->index_precision = 2;
    e->colour_precision = 1;
    e->colour_index_precision = 1;
    e->vdc_integer_precision = 2;
    e->vdc_real_form = 1;
    e->vdc_real_whole_width = 16;
    e->vdc_real_fraction_width = 16;
    // A range of 255 matches the one-octet colour precision, so a component of 255 is full
    // intensity.
    e->red_range = e->green_range = e->blue_range = 255;
    e->scale = 1.0;
}

// Reads a signed integer of 1 to 4 octets. The narrow reads go through a local of their own width,
// so the assignment extends the sign: the octet 0xFF becomes -1. After a failed narrow read the
// caller's value is unchanged.
vg_status vgbgi(vgub_stream *s, uint8_t octets, int32_t *value) {
    vg_status status;
    switch (octets) {
    case 1: {
        int8_t v = 0;
        status = vgubgs1(s, &v);
        if (status == 0)
            *value = v;
        break;
    }
    case 2: {
        int16_t v = 0;
        status = vgubgs2(s, &v);
        if (status == 0)
            *value = v;
        break;
    }
    case 3:
        status = vgubgs3(s, value);
        break;
    case 4:
        status = vgubgs4(s, value);
        break;
    // A count outside 1 to 4 is refused before an octet is read, so the stream position does not
    // move.
    default:
        return VGB_BAD_PRECISION;
    }
    return inside_element(status);
}

// The unsigned twin of vgbgi: the same octet 0xFF gives 255 here.
vg_status vgbgu(vgub_stream *s, uint8_t octets, uint32_t *value) {
    vg_status status;
    switch (octets) {
    case 1: {
        uint8_t v = 0;
        status = vgubgu1(s, &v);
        if (status == 0)
            *value = v;
        break;
    }
    case 2: {
        uint16_t v = 0;
        status = vgubgu2(s, &v);
        if (status == 0)
            *value = v;
        break;
    }
    case 3:
        status = vgubgu3(s, value);
        break;
    case 4:
        status = vgubgu4(s, value);
        break;
    default:
        return VGB_BAD_PRECISION;
    }
    return inside_element(status);
}

vg_status vgbgr(vgub_stream *s, uint8_t form, uint8_t whole, uint8_t fraction, double *value) {
    if (!supported_real(form, whole, fraction))
        return VGB_BAD_PRECISION;
    if (form == 1) {
        // Both halves have the same width in the supported fixed formats, so one octet count
        // serves the two reads: 2 for 16 + 16 and 4 for 32 + 32. Only the whole part is signed and
        // the fraction is added to it, so -2 with the fraction 0x8000 is -1.5.
        const uint8_t octets = whole / 8;
        int32_t w = 0;
        uint32_t f = 0;
        vg_status status = vgbgi(s, octets, &w);
        if (status == 0)
            status = vgbgu(s, octets, &f);
        if (status != 0)
            return status;
        *value = w + std::ldexp(static_cast<double>(f), -static_cast<int>(whole));
        return 0;
    }
    if (whole == 9) {
        uint32_t high = 0, low = 0;
        vg_status status = vgbgu(s, 2, &high);
        if (status == 0)
            status = vgbgu(s, 2, &low);
        if (status != 0)
            return status;
        // The two 16-bit words form one pattern, split into 1 sign bit, 8 exponent bits and 23
        // fraction bits.
        const uint32_t bits = (high << 16) | low;
        return ieee_value(bits >> 31, (bits >> 23) & 0xFF, bits & 0x7FFFFF, 8, 23, value);
    }
    // The integer getters stop at 4 octets, so the 64-bit pattern is read as 2 + 4 + 2 octets and
    // joined by shifts of 48, 16 and 0.
    uint32_t first = 0, middle = 0, last = 0;
    vg_status status = vgbgu(s, 2, &first);
    if (status == 0)
        status = vgbgu(s, 4, &middle);
    if (status == 0)
        status = vgbgu(s, 2, &last);
    if (status != 0)
        return status;
    const uint64_t bits = (static_cast<uint64_t>(first) << 48) | (static_cast<uint64_t>(middle) << 16) | last;
    return ieee_value(static_cast<uint32_t>(bits >> 63), static_cast<uint32_t>((bits >> 52) & 0x7FF),
                      bits & ((uint64_t{1} << 52) - 1), 11, 52, value);
}

// The three outputs are written only once the whole triple is accepted. A caller may therefore
// pass fields of its own encoding state, which keep the previous precision when the triple is
// refused.
vg_status vgbgrp(vgub_stream *s, const vgb_encoding *e, uint8_t *form, uint8_t *whole, uint8_t *fraction) {
    int32_t v[3] = {};
    for (int32_t &x : v) {
        vg_status status = vgbgi(s, e->integer_precision, &x);
        if (status != 0)
            return status;
    }
    // The range is checked before the values are narrowed to 8 bits; otherwise a form of 257 would
    // become 1 and pass as fixed point.
    for (int32_t x : v)
        if (x < 0 || x > 255)
            return VGB_BAD_PRECISION;
    if (!supported_real(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])))
        return VGB_BAD_PRECISION;
    *form = static_cast<uint8_t>(v[0]);
    *whole = static_cast<uint8_t>(v[1]);
    *fraction = static_cast<uint8_t>(v[2]);
    return 0;
}

// On success the caller owns the text and gives it back through the context's release. The text
// has no terminating zero, so the length must go with it. An empty string succeeds with a null
// text and length 0, and failures leave the same pair.
vg_status vgbgstr(vgub_stream *s, char **text, uint32_t *length) {
    *text = nullptr;
    *length = 0;
    uint32_t count = 0;
    vg_status status = vgbgu(s, 1, &count);
    if (status != 0)
        return status;
    // A first octet of 255 is not a count but announces a 16-bit count word. Shorter strings, up
    // to 254 octets, have their count in that octet.
    if (count == 255) {
        // The long form: bit 15 is the continuation flag, read and not used.
        status = vgbgu(s, 2, &count);
        if (status != 0)
            return status;
        // Without the mask the flag would count as 32768 more octets: 0x8005 means 5.
        count &= 0x7FFF;
    }
    if (count == 0)
        return 0;
    // A count the data cannot hold ends here, before a buffer of that size is made.
    if (s->length - static_cast<uint32_t>(s->position) < count) {
        // Moves to the end of the data, so that later reads do not take the cut-off text for
        // something else.
        vgubsk(s, static_cast<int32_t>(s->length) - s->position);
        return VGB_DATA_ENDED;
    }
    void *buffer = nullptr;
    graphics_context *ctx = s->context;
    // A null buffer is treated as out of memory even when the allocator reports success.
    status = ctx->allocate(ctx->user_data, &buffer, count);
    if (status != 0 || !buffer)
        return status ? status : VG_POOL_NO_MEMORY;
    uint8_t *bytes = static_cast<uint8_t *>(buffer);
    // The count was checked against the octets left, so the copy has all its data.
    vgubgst(s, 0, &bytes, count);
    *text = static_cast<char *>(buffer);
    *length = count;
    return 0;
}

// Reads red, green and blue at the colour precision and scales each by its own range to 16 bits.
// The colour is written only after all three reads succeed.
vg_status vgbgco(vgub_stream *s, const vgb_encoding *e, vgb_colour *colour) {
    uint32_t c[3] = {};
    for (uint32_t &x : c) {
        vg_status status = vgbgu(s, e->colour_precision, &x);
        if (status != 0)
            return status;
    }
    const int32_t ranges[3] = {e->red_range, e->green_range, e->blue_range};
    uint16_t out[3];
    for (int i = 0; i < 3; ++i) {
        // A component beyond its range is taken as full intensity, and an empty range gives
        // none, so a bad COLOUR VALUE EXTENT cannot push a component out of 16 bits.
        double v = 0.0;
        // With range 255 a component of 51 goes 5100 / 255 = 20, then 20 * 65535 / 100 = 13107.
        if (ranges[i] > 0)
            v = std::trunc(static_cast<double>(static_cast<uint32_t>(c[i] * 100u)) / ranges[i] * 65535.0 / 100.0);
        // The limits are applied before the cast, since converting a double that does not fit in
        // 16 bits is undefined.
        out[i] = v >= 65535.0 ? 65535 : v <= 0.0 ? 0 : static_cast<uint16_t>(v);
    }
    *colour = vgb_colour{};
    colour->kind = 2;
    colour->red = out[0];
    colour->green = out[1];
    colour->blue = out[2];
    return 0;
}

// Reads one VDC value as an integer or a real, as vdc_type says. With as_length set it is
// multiplied by the scale and truncated towards zero: at scale 0.5, 25 gives 12 and -25 gives -12.
// Otherwise it is returned unscaled, for the caller to map.
vg_status vgbgvdc(vgub_stream *s, const vgb_encoding *e, int as_length, double *value) {
    double v = 0.0;
    vg_status status;
    if (e->vdc_type == 0) {
        int32_t i = 0;
        status = vgbgi(s, e->vdc_integer_precision, &i);
        v = i;
    } else {
        status = vgbgr(s, e->vdc_real_form, e->vdc_real_whole_width, e->vdc_real_fraction_width, &v);
    }
    // A failed read leaves here, so the zero that v started with never reaches the caller.
    if (status != 0)
        return status;
    *value = as_length ? std::trunc(e->scale * v) : v;
    return 0;
}

} // extern "C"
