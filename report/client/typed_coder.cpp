// The descriptor-driven coder: a value goes out as the sender's own memory image and the
// receiver rebuilds it in its own form by one of three strategies: a plain copy when both
// representations agree, a copy converted in place when only byte order, number format or
// complement differ, and an element-by-element re-layout when sizes or alignments differ.
// A root record's described pointers are followed: the record goes out first, then, breadth
// first, what its pointers reach (plain values right behind the record that points to them,
// further root records queued behind everything already queued). Pointer slots of images hold
// handles of the coder, since the images keep the 4-byte pointers of the wire; a preallocated
// record's pointees are decoded into the memory its slots already stand for.
//
// Entry points: ncr_code_typed, ncr_decode_native, ncr_decode_inplace, ncr_decode_general,
// ncr_convert_scalar, ncr_layout_tail_size, ncr_coder_handle, ncr_coder_address,
// ncr_pointer_values; ncr_descriptor_descriptor and ncr_dynamic_root_descriptor carry a
// descriptor ahead of its value. A pipe value travels as its chunks.
#include "ncr.h"

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace {

uint32_t base_of(const ncr_tdesc &e)
{
    return e.code & NCR_BASE_MASK & ~static_cast<uint32_t>(NCR_M_INDIRECT);
}

uint32_t class_size(const ncr_rep &r, uint32_t base)
{
    switch (base) {
    case NCR_T_SHORT: return r.short_size;
    case NCR_T_INT: return r.int_size;
    case NCR_T_LONG: return r.long_size;
    case NCR_T_POINTER: return r.ptr_size;
    case NCR_T_FLOAT: return r.float_size;
    case NCR_T_DOUBLE: return r.double_size;
    case NCR_T_WORD: return r.word_size;
    default: return 1;
    }
}

// Bytes of significance 0..n-1 picked by a position table.
uint64_t assemble(const uint8_t *bytes, const int32_t *positions, uint32_t n, uint32_t size, uint32_t bits)
{
    uint64_t v = 0;
    // A peer's bits per byte is its descriptor's word: bytes it would shift past the value add nothing.
    for (uint32_t k = 0; k < n; ++k) {
        const uint64_t shift = static_cast<uint64_t>(k) * (bits ? bits : 8);
        if (static_cast<uint32_t>(positions[k]) < size && shift < 64)
            v |= static_cast<uint64_t>(bytes[positions[k]]) << shift;
    }
    return v;
}

int64_t signed_steps(int64_t v, uint32_t magnitude_mask, bool complement, bool peer_ones)
{
    if (v < 0) {
        v = -((-v) & magnitude_mask);
        if (complement && v < 0)
            v += peer_ones ? 1 : -1;
    }
    return v;
}

// Unpacks a floating value of one of the five formats: class 0 finite, 1 infinity, 2 NaN.
struct unpacked {
    bool negative = false;
    int cls = 0;
    int exponent = 0;        // value = fraction * 2^(exponent - 64), fraction normalised to 0.1xxx
    uint64_t fraction = 0;   // 0 for zero
};

bool unpack(int format, bool is_double, uint64_t raw, uint32_t size, unpacked *u)
{
    // The size is the peer's word: no format has a value of one byte or more than eight.
    if (size < 2 || size > 8)
        return false;
    const uint32_t bits = size * 8;
    switch (format) {
    case 1: {
        const int ebits = is_double ? 11 : 8, fbits = is_double ? 52 : 23;
        if (bits != static_cast<uint32_t>(1 + ebits + fbits))
            return false;
        u->negative = (raw >> (bits - 1)) & 1;
        const int e = static_cast<int>((raw >> fbits) & ((1u << ebits) - 1));
        uint64_t f = raw & ((uint64_t{1} << fbits) - 1);
        if (e == (1 << ebits) - 1) {
            u->cls = f ? 2 : 1;
            return true;
        }
        int exp2;
        if (e == 0) {
            exp2 = (is_double ? -1022 : -126);
        } else {
            f |= uint64_t{1} << fbits;
            exp2 = e - (is_double ? 1022 : 126);
        }
        // f * 2^-(fbits+1) * 2^exp2 is the value with f < 2^(fbits+1).
        if (f == 0)
            return true;
        int shift = 63 - fbits;
        f <<= shift;
        while (!(f >> 63)) {
            f <<= 1;
            --exp2;
        }
        u->fraction = f;
        u->exponent = exp2;
        return true;
    }
    case 2:
    case 3: {  // VAX F (4 bytes) and D or G (8 bytes), word-swapped images are assembled already
        const bool g = format == 3 && is_double;
        const int ebits = g ? 11 : 8;
        const int fbits = static_cast<int>(bits) - 1 - ebits;
        u->negative = (raw >> (bits - 1)) & 1;
        const int e = static_cast<int>((raw >> fbits) & ((1u << ebits) - 1));
        if (e == 0) {
            u->cls = u->negative ? 2 : 0;
            return true;
        }
        uint64_t f = (raw & ((uint64_t{1} << fbits) - 1)) | (uint64_t{1} << fbits);
        f <<= 63 - fbits;
        u->fraction = f;
        u->exponent = e - (g ? 1024 : 128);
        return true;
    }
    case 4: {  // IBM hexadecimal: sign, 7-bit exponent of 16, fraction
        const int fbits = static_cast<int>(bits) - 8;
        u->negative = (raw >> (bits - 1)) & 1;
        const int e = static_cast<int>((raw >> fbits) & 0x7f);
        uint64_t f = raw & ((uint64_t{1} << fbits) - 1);
        if (f == 0)
            return true;
        int exp2 = 4 * e - 256;
        f <<= 64 - fbits;
        while (!(f >> 63)) {
            f <<= 1;
            --exp2;
        }
        u->fraction = f;
        u->exponent = exp2;
        return true;
    }
    case 5: {  // Cray: sign, 15-bit exponent biased by 16384, 48-bit fraction with explicit bit
        if (bits != 64 && bits != 32)
            return false;
        const uint64_t word = bits == 64 ? raw : raw << 32;
        u->negative = word >> 63;
        const int e = static_cast<int>((word >> 48) & 0x7fff);
        uint64_t f = word & 0xffffffffffffull;
        if (f == 0)
            return true;
        int exp2 = e - 16384;
        f <<= 16;
        while (!(f >> 63)) {
            f <<= 1;
            --exp2;
        }
        u->fraction = f;
        u->exponent = exp2;
        return true;
    }
    default: return false;
    }
}

// Local IEEE single or double from an unpacked value.
uint64_t repack_ieee(const unpacked &u, bool is_double)
{
    if (u.cls == 2)
        return is_double ? 0x7ff7ffffffffffffull : 0xffcfffffull;
    const uint64_t sign = u.negative ? (is_double ? 1ull << 63 : 1ull << 31) : 0;
    if (u.cls == 1)
        return sign | (is_double ? 0x7ff0000000000000ull : 0x7f800000ull);
    if (u.fraction == 0)
        return sign;
    const long double value = std::ldexp(static_cast<long double>(u.fraction), u.exponent - 64);
    if (is_double) {
        const double d = static_cast<double>(u.negative ? -value : value);
        uint64_t out;
        std::memcpy(&out, &d, 8);
        return out;
    }
    const float f = static_cast<float>(u.negative ? -value : value);
    uint32_t out;
    std::memcpy(&out, &f, 4);
    return out;
}

// The translation of a foreign peer's text characters: a peer that flags its character set as
// foreign is taken to write the EBCDIC of code page 37, which becomes ISO 8859-1 here; a byte
// without a counterpart becomes "?".
const std::vector<uint8_t> &foreign_text(ncr_coder *c)
{
    if (c->foreign_text.size() == 256)
        return c->foreign_text;
    c->foreign_text.assign(256, '?');
    iconv_t cd = iconv_open("ISO-8859-1", "IBM037");
    for (int b = 0; cd != reinterpret_cast<iconv_t>(-1) && b < 256; ++b) {
        char in = static_cast<char>(b), out = '?';
        char *ip = &in, *op = &out;
        size_t il = 1, ol = 1;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 0)
            c->foreign_text[static_cast<size_t>(b)] = static_cast<uint8_t>(out);
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    return c->foreign_text;
}

struct decoder {
    ncr_coder *c;
    const ncr_rep &local;
    const ncr_rep &peer;

    uint32_t read(void *into, size_t n) { return ncr_stream_read(c->stream, into, n); }

    // One element of class `e` from peer bytes into local bytes.
    uint32_t scalar(const ncr_tdesc &e, const uint8_t *in, uint8_t *out)
    {
        const uint32_t base = base_of(e);
        if (base == NCR_T_POINTER) {
            if (peer.ptr_size == local.ptr_size) {
                std::memcpy(out, in, local.ptr_size);
                return 0;
            }
            bool zero = true;
            for (uint32_t k = 0; k < peer.ptr_size; ++k)
                zero = zero && in[k] == 0;
            uint32_t token = 0;
            if (!zero) {
                std::vector<uint8_t> value(in, in + peer.ptr_size);
                size_t k = 0;
                std::vector<std::vector<uint8_t>> &tokens = c->sender_tokens;
                while (k < tokens.size() && tokens[k] != value)
                    ++k;
                if (k == tokens.size())
                    tokens.push_back(value);
                token = static_cast<uint32_t>(k + 1);
            }
            std::memcpy(out, &token, 4);
            return 0;
        }
        return ncr_convert_scalar(c, e.code, in, out);
    }

    // Converts `count` consecutive elements.
    uint32_t elements(const ncr_tdesc &e, uint32_t count, const uint8_t *in, uint8_t *out)
    {
        const uint32_t base = base_of(e);
        const uint32_t ps = class_size(peer, base), ls = class_size(local, base);
        for (uint32_t k = 0; k < count; ++k)
            if (uint32_t s = scalar(e, in + k * ps, out + k * ls))
                return s;
        return 0;
    }

    static uint32_t read_count(const uint8_t *record, const ncr_layout &layout, const ncr_tdesc *element, uint32_t *n)
    {
        for (const ncr_layout_entry &entry : layout.entries)
            if (entry.entry == element) {
                const uint32_t base = base_of(*element);
                const uint8_t *at = record + entry.offset;
                switch (base) {
                case NCR_T_CHAR: *n = at[0]; return 0;
                case NCR_T_SHORT: *n = static_cast<uint32_t>(at[0] | at[1] << 8); return 0;
                case NCR_T_INT:
                case NCR_T_LONG:
                    *n = static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<uint32_t>(at[3]) << 24;
                    return 0;
                default: return NCR_CODER_DESCRIPTOR;
                }
            }
        return NCR_CODER_DESCRIPTOR;
    }

    // The arm index of the union at descriptor index u, by the discriminant in the local record.
    uint32_t arm_of(const ncr_tdesc *d, size_t u, const uint8_t *record, const ncr_layout &layout, size_t *arm)
    {
        *arm = 0;
        if (d[u].count < 0) {
            if (static_cast<size_t>(-d[u].count) > u)
                return NCR_CODER_DESCRIPTOR;
            uint32_t m;
            if (uint32_t s = read_count(record, layout, &d[u + d[u].count], &m))
                return s;
            // The arm must start inside the union.
            size_t k = u + 1, depth = 0;
            for (; d[k].code; ++k) {
                const uint32_t b = base_of(d[k]);
                if (depth == 0 && b == NCR_T_UNION_END)
                    break;
                if (b == NCR_T_RECORD || b == NCR_T_UNION)
                    ++depth;
                if (b == NCR_T_RECORD_END || b == NCR_T_UNION_END)
                    --depth;
            }
            if (m == 0 || u + m >= k)
                return 0;
            *arm = u + m;
            return 0;
        }
        for (size_t k = u + 1; d[k].code && base_of(d[k]) != NCR_T_UNION_END; ++k)
            if (d[k].code & NCR_M_ARM_START) {
                *arm = k;
                return 0;
            }
        return 0;
    }

    size_t index_of(const ncr_tdesc *d, const ncr_tdesc *e) { return static_cast<size_t>(e - d); }
};

// Where the trailing variable element is, if any, and the value's true sizes.
struct tail_info {
    bool present = false;
    size_t entry = 0;       // layout entry of the element
    uint32_t count = 1;
};

uint32_t find_tail(const ncr_layout &layout, const uint8_t *record, const ncr_tdesc *d, tail_info *t)
{
    if (!(layout.flags & 1))
        return 0;
    for (size_t k = layout.entries.size(); k-- > 0;) {
        const ncr_tdesc &e = *layout.entries[k].entry;
        const uint32_t b = base_of(e);
        if (e.count < 0 && b != NCR_T_POINTER && b != NCR_T_UNION && b != NCR_T_RECORD && b != NCR_T_UNION_END &&
            b != NCR_T_RECORD_END) {
            const ncr_tdesc *count_element = (e.code & NCR_M_FORWARD) ? &e - e.count : &e + e.count;
            if (count_element < d)
                return NCR_CODER_DESCRIPTOR;
            t->present = true;
            t->entry = k;
            return decoder::read_count(record, layout, count_element, &t->count);
        }
    }
    return 0;
}

uint32_t padded_end(const ncr_layout &layout, size_t entry, uint32_t count, uint32_t element_size, const ncr_rep &rep)
{
    uint32_t end = static_cast<uint32_t>(layout.entries[entry].offset) + (count ? count : 1) * element_size;
    const uint32_t a = layout.align;
    if (a) {
        const uint32_t r = (rep.flags & NCR_REP_ODD) ? end % (a + 1) : end & a;
        if (r)
            end += a + 1 - r;
    }
    return end > layout.size ? end : layout.size;
}

} // namespace

uint32_t ncr_convert_scalar(const ncr_coder *c, uint32_t code, const uint8_t *in, uint8_t *out)
{
    const ncr_rep &local = *ncr_rep_local(c->global);
    const ncr_rep &peer = c->peer ? *c->peer : local;
    const uint32_t f = c->flags;
    const bool is_signed = code & NCR_M_SIGNED;
    const bool peer_ones = peer.flags & NCR_REP_ONES;
    const uint32_t base = base_of(ncr_tdesc{code, 0, nullptr, 0, 0});
    switch (base) {
    case NCR_T_CHAR: out[0] = in[0]; return 0;
    case NCR_T_TEXT:
        // Text characters of a peer of the other character set are translated; chars are not.
        out[0] = (f & 0x2) ? foreign_text(const_cast<ncr_coder *>(c))[in[0]] : in[0];
        return 0;
    case NCR_T_SHORT: {
        int64_t v;
        if (f & 0x100010) {
            v = static_cast<int64_t>(assemble(in, peer.short_pos, 2, peer.short_size, peer.bits) & 0xffff);
        } else {
            v = in[0] | in[1] << 8;
        }
        if (is_signed) {
            v = static_cast<int16_t>(v);
            v = signed_steps(v, 0x7fff, f & 0x4, peer_ones);
        }
        const uint16_t u = static_cast<uint16_t>(v);
        out[0] = static_cast<uint8_t>(u);
        out[1] = static_cast<uint8_t>(u >> 8);
        return 0;
    }
    case NCR_T_INT:
    case NCR_T_LONG:
    case NCR_T_WORD: {
        const bool is_int = base == NCR_T_INT;
        const int32_t *table = is_int ? peer.int_pos : base == NCR_T_LONG ? peer.long_pos : peer.word_pos;
        const uint32_t n = is_int ? peer.int_size : base == NCR_T_LONG ? peer.long_size : peer.word_size;
        const uint32_t convert = is_int ? 0x200020 : base == NCR_T_LONG ? 0x400040 : 0x800100;
        int64_t v;
        if (f & convert) {
            const uint32_t take = n < 4 ? n : 4;
            uint64_t raw = assemble(in, table, take, n, peer.bits);
            if (is_signed && n != 4 && n > 0) {
                // Sign of the peer's most significant byte.
                const int32_t top = table[n - 1];
                if (static_cast<uint32_t>(top) < n && (in[top] & 0x80)) {
                    if (n >= 4)
                        raw |= 0x80000000u;
                    else
                        raw |= ~uint64_t{0} << (8 * n);
                }
            }
            v = static_cast<int64_t>(raw & 0xffffffffu);
        } else {
            v = static_cast<int64_t>(in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24);
        }
        if (is_signed) {
            v = static_cast<int32_t>(static_cast<uint32_t>(v));
            v = signed_steps(v, 0x7fffffff, f & 0x4, peer_ones);
        }
        const uint32_t u = static_cast<uint32_t>(v);
        for (int k = 0; k < 4; ++k)
            out[k] = static_cast<uint8_t>(u >> (8 * k));
        return 0;
    }
    case NCR_T_FLOAT:
    case NCR_T_DOUBLE: {
        const bool is_double = base == NCR_T_DOUBLE;
        const uint32_t n = is_double ? peer.double_size : peer.float_size;
        const int32_t *table = is_double ? peer.double_pos : peer.float_pos;
        if (n > 8)
            return NCR_CODER_FLOAT;
        const uint64_t raw = assemble(in, table, n, n, 8);
        const int format = static_cast<int>(peer.flags & 0xf);
        if ((local.flags & 0xf) != 1 || format < 1 || format > 5)
            return NCR_CODER_FLOAT;
        uint64_t value = raw;
        if (format != 1 || n != (is_double ? 8u : 4u)) {
            unpacked u;
            if (!unpack(format, is_double, raw, n, &u))
                return NCR_CODER_FLOAT;
            value = repack_ieee(u, is_double);
        }
        for (uint32_t k = 0; k < (is_double ? 8u : 4u); ++k)
            out[k] = static_cast<uint8_t>(value >> (8 * k));
        return 0;
    }
    default: return NCR_CODER_TYPE;
    }
}

uint32_t ncr_layout_tail_size(const ncr_layout &layout, const uint8_t *record, const ncr_tdesc *descriptor,
                              const ncr_rep &rep, uint32_t *extra, uint32_t *count)
{
    *extra = 0;
    *count = 1;
    tail_info tail;
    if (uint32_t e = find_tail(layout, record, descriptor, &tail))
        return e;
    if (!tail.present)
        return NCR_CODER_DESCRIPTOR;
    const ncr_tdesc &element = *layout.entries[tail.entry].entry;
    *count = tail.count;
    *extra = padded_end(layout, tail.entry, tail.count, class_size(rep, base_of(element)), rep) - layout.size;
    return 0;
}

uint32_t ncr_decode_native(ncr_coder *c, void *destination, uint32_t length, const ncr_tdesc *descriptor)
{
    const ncr_rep &local = *ncr_rep_local(c->global);
    ncr_layout layout;
    if (uint32_t e = ncr_layout_compile(descriptor, local, 2, &layout))
        return e;
    if (layout.size > length)
        return NCR_CODER_TOO_LONG;
    uint8_t *out = static_cast<uint8_t *>(destination);
    if (uint32_t e = ncr_stream_read(c->stream, out, layout.size))
        return e;
    if (!(layout.flags & 1))
        return 0;
    uint32_t extra, count;
    if (uint32_t e = ncr_layout_tail_size(layout, out, descriptor, local, &extra, &count))
        return e;
    if (layout.size + extra > length)
        return NCR_CODER_TOO_LONG;
    return ncr_stream_read(c->stream, out + layout.size, extra);
}

namespace {

// Converts, in place, every element of a local-layout image that a byte-order peer sent.
uint32_t convert_in_place(decoder &dec, const ncr_tdesc *d, const ncr_layout &layout, uint8_t *image,
                          const tail_info &tail)
{
    for (size_t k = 0; k < layout.entries.size(); ++k) {
        const ncr_layout_entry &entry = layout.entries[k];
        const ncr_tdesc &e = *entry.entry;
        const uint32_t b = base_of(e);
        if (e.code & NCR_M_INDIRECT)
            continue;
        if (b == NCR_T_RECORD || b == NCR_T_RECORD_END || b == NCR_T_UNION_END)
            continue;
        if (b == NCR_T_UNION) {
            size_t arm;
            if (uint32_t s = dec.arm_of(d, dec.index_of(d, &e), image, layout, &arm))
                return s;
            if (!arm)
                continue;
            ncr_layout arm_layout;
            if (uint32_t s = ncr_layout_arm(d, arm, dec.local, entry.offset, &arm_layout))
                return s;
            if (uint32_t s = convert_in_place(dec, d, arm_layout, image, tail_info{}))
                return s;
            continue;
        }
        if (b == NCR_T_CHAR || (b == NCR_T_TEXT && !(dec.c->flags & 0x2)))
            continue;
        uint32_t count = e.count > 0 ? static_cast<uint32_t>(e.count) : 1;
        if (tail.present && k == tail.entry)
            count = tail.count ? tail.count : 1;
        const uint32_t size = class_size(dec.local, b);
        for (uint32_t n = 0; n < count; ++n) {
            uint8_t converted[8];
            uint8_t *at = image + entry.offset + n * size;
            if (uint32_t s = dec.scalar(e, at, converted))
                return s;
            std::memcpy(at, converted, size);
        }
    }
    return 0;
}

uint32_t relayout(decoder &dec, const ncr_tdesc *d, const ncr_layout &L, const ncr_layout &P, const uint8_t *in,
                  uint8_t *out, const tail_info &tail, uint32_t tail_peer_count);

// A union of a re-laid-out record: the arm its discriminant (already converted, before it in
// the local record) selects, placed at the union's offset in both layouts and converted
// element by element; the other arms' bytes are passed over.
uint32_t ncr_union_decode(decoder &dec, const ncr_tdesc *d, size_t union_index, const ncr_layout &L,
                          int32_t local_offset, int32_t peer_offset, const uint8_t *in, uint8_t *out)
{
    size_t arm;
    if (uint32_t s = dec.arm_of(d, union_index, out, L, &arm))
        return s;
    if (!arm)
        return 0;
    ncr_layout la, pa;
    if (uint32_t s = ncr_layout_arm(d, arm, dec.local, local_offset, &la))
        return s;
    if (uint32_t s = ncr_layout_arm(d, arm, dec.peer, peer_offset, &pa))
        return s;
    return relayout(dec, d, la, pa, in, out, tail_info{}, 0);
}

// Reads and converts an image laid out by the peer into the local layout.
uint32_t relayout(decoder &dec, const ncr_tdesc *d, const ncr_layout &L, const ncr_layout &P, const uint8_t *in,
                  uint8_t *out, const tail_info &tail, uint32_t tail_peer_count)
{
    if (L.entries.size() != P.entries.size())
        return NCR_CODER_DESCRIPTOR;
    for (size_t k = 0; k < L.entries.size(); ++k) {
        const ncr_tdesc &e = *L.entries[k].entry;
        const uint32_t b = base_of(e);
        if (b == NCR_T_RECORD || b == NCR_T_RECORD_END || b == NCR_T_UNION_END)
            continue;
        if (e.code & NCR_M_INDIRECT) {
            ncr_layout li, pi;
            const int32_t n = e.count > 1 ? e.count : 1;
            if (uint32_t s = ncr_layout_compile(e.sub, dec.local, 2, &li))
                return s;
            if (uint32_t s = ncr_layout_compile(e.sub, dec.peer, 2, &pi))
                return s;
            for (int32_t r = 0; r < n; ++r)
                if (uint32_t s = relayout(dec, e.sub, li, pi, in + P.entries[k].offset + r * pi.size,
                                          out + L.entries[k].offset + r * li.size, tail_info{}, 0))
                    return s;
            continue;
        }
        if (b == NCR_T_UNION) {
            if (uint32_t s = ncr_union_decode(dec, d, dec.index_of(d, &e), L, L.entries[k].offset,
                                              P.entries[k].offset, in, out))
                return s;
            continue;
        }
        uint32_t count = e.count > 0 ? static_cast<uint32_t>(e.count) : 1;
        if (tail.present && k == tail.entry)
            count = tail_peer_count ? tail_peer_count : 1;
        if (uint32_t s = dec.elements(e, count, in + P.entries[k].offset, out + L.entries[k].offset))
            return s;
    }
    return 0;
}

} // namespace

uint32_t ncr_decode_inplace(ncr_coder *c, void *destination, uint32_t length, const ncr_tdesc *descriptor)
{
    const ncr_rep &local = *ncr_rep_local(c->global);
    decoder dec{c, local, c->peer ? *c->peer : local};
    ncr_layout layout;
    if (uint32_t e = ncr_layout_compile(descriptor, local, 2, &layout))
        return e;
    if (layout.size > length)
        return NCR_CODER_TOO_LONG;
    uint8_t *out = static_cast<uint8_t *>(destination);
    if (uint32_t e = ncr_stream_read(c->stream, out, layout.size))
        return e;
    tail_info tail;
    if (layout.flags & 1) {
        // The count element must be converted before it can size the tail.
        if (uint32_t e = convert_in_place(dec, descriptor, layout, out, tail_info{}))
            return e;
        if (uint32_t e = find_tail(layout, out, descriptor, &tail))
            return e;
        const ncr_layout_entry &entry = layout.entries[tail.entry];
        const uint32_t size = class_size(local, base_of(*entry.entry));
        const uint32_t end = padded_end(layout, tail.entry, tail.count, size, local);
        if (end > length)
            return NCR_CODER_TOO_LONG;
        if (uint32_t e = ncr_stream_read(c->stream, out + layout.size, end - layout.size))
            return e;
        for (uint32_t n = 1; n < tail.count; ++n) {
            uint8_t converted[8];
            uint8_t *at = out + entry.offset + n * size;
            if (uint32_t e = dec.scalar(*entry.entry, at, converted))
                return e;
            std::memcpy(at, converted, size);
        }
        return 0;
    }
    return convert_in_place(dec, descriptor, layout, out, tail);
}

uint32_t ncr_decode_general(ncr_coder *c, void *destination, uint32_t length, const ncr_tdesc *descriptor)
{
    const ncr_rep &local = *ncr_rep_local(c->global);
    const ncr_rep &peer = c->peer ? *c->peer : local;
    decoder dec{c, local, peer};
    ncr_layout L, P;
    if (uint32_t e = ncr_layout_compile(descriptor, local, 2, &L))
        return e;
    if (uint32_t e = ncr_layout_compile(descriptor, peer, 2, &P))
        return e;
    if (L.size > length)
        return NCR_CODER_TOO_LONG;
    std::vector<uint8_t> in(P.size);
    if (uint32_t e = ncr_stream_read(c->stream, in.data(), in.size()))
        return e;
    uint8_t *out = static_cast<uint8_t *>(destination);
    std::memset(out, 0, L.size);
    if (uint32_t e = relayout(dec, descriptor, L, P, in.data(), out, tail_info{}, 0))
        return e;
    tail_info tail;
    if (uint32_t e = find_tail(L, out, descriptor, &tail))
        return e;
    if (!tail.present)
        return 0;
    const ncr_layout_entry &le = L.entries[tail.entry];
    const ncr_tdesc &element = *le.entry;
    const uint32_t ls = class_size(local, base_of(element)), ps = class_size(peer, base_of(element));
    const uint32_t local_end = padded_end(L, tail.entry, tail.count, ls, local);
    const uint32_t peer_end = padded_end(P, tail.entry, tail.count, ps, peer);
    if (local_end > length)
        return NCR_CODER_TOO_LONG;
    in.resize(peer_end);
    if (uint32_t e = ncr_stream_read(c->stream, in.data() + P.size, peer_end - P.size))
        return e;
    return dec.elements(element, tail.count ? tail.count : 1, in.data() + P.entries[tail.entry].offset,
                        out + le.offset);
}

uint32_t ncr_coder_handle(ncr_coder *c, const void *address)
{
    if (!address)
        return 0;
    auto &index = c->handle_index;
    auto at = std::lower_bound(index.begin(), index.end(), address,
                               [](const std::pair<const void *, uint32_t> &e, const void *a) { return e.first < a; });
    if (at != index.end() && at->first == address)
        return at->second;
    c->addresses.push_back(const_cast<void *>(address));
    c->allocated.push_back(0);
    const uint32_t handle = static_cast<uint32_t>(c->addresses.size());
    index.insert(at, {address, handle});
    return handle;
}

void *ncr_coder_address(const ncr_coder *c, uint32_t handle)
{
    return handle && handle <= c->addresses.size() ? c->addresses[handle - 1] : nullptr;
}

namespace {

constexpr uint8_t kRepeated = 0x10;
constexpr uint8_t kCountFirst = 0x20;
constexpr uint8_t kPreallocated = 0x40;

uint32_t get_u32(const uint8_t *at)
{
    return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<uint32_t>(at[3]) << 24;
}

void put_u32(uint8_t *at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<uint8_t>(v >> (8 * k));
}

bool is_aggregate(const ncr_tdesc *p)
{
    const uint32_t b = base_of(p[0]);
    return b == NCR_T_RECORD || b == NCR_T_UNION || (p[0].code & NCR_M_INDIRECT);
}

// The size of one pointee element: the first entry's fixed size unless it opens a root record,
// else the compiled size.
uint32_t pointee_size(const ncr_tdesc *p, const ncr_rep &rep, uint32_t *size)
{
    if (p[0].fixed_size && !(p[0].code & NCR_M_ROOT)) {
        *size = p[0].fixed_size;
        return 0;
    }
    ncr_layout layout;
    if (uint32_t e = ncr_layout_compile(p, rep, 1, &layout))
        return e;
    *size = layout.size;
    return 0;
}

// The size of one element a pointer reaches: a counted pointer's pointee whose own count is
// above 1 is an array of that many, and the count element says how many are sent.
uint32_t pointee_element_size(const ncr_tdesc &e, const ncr_rep &rep, uint32_t *size)
{
    if (uint32_t s = pointee_size(e.sub, rep, size))
        return s;
    if (e.count < 0 && e.sub[0].count > 1)
        *size /= static_cast<uint32_t>(e.sub[0].count);
    return 0;
}

// Calls visit(entry, record layout, record, slot) for every pointer element of the record at
// `record`: those of its layout, of the arm its unions select, and of its indirect members.
// The index after the element at d[k].
size_t skip_element(const ncr_tdesc *d, size_t k)
{
    const uint32_t b = base_of(d[k]);
    if ((b != NCR_T_RECORD && b != NCR_T_UNION) || (d[k].code & NCR_M_INDIRECT))
        return k + 1;
    int depth = 0;
    for (;; ++k) {
        if (!d[k].code)
            return k;
        const uint32_t e = base_of(d[k]);
        if (d[k].code & NCR_M_INDIRECT)
            continue;
        if (e == NCR_T_RECORD || e == NCR_T_UNION)
            ++depth;
        else if ((e == NCR_T_RECORD_END || e == NCR_T_UNION_END) && --depth == 0)
            return k + 1;
    }
}

// With `all_arms`, every arm of a union is walked instead of the one its discriminant selects.
template <typename Visit>
uint32_t each_pointer(decoder &dec, const ncr_tdesc *d, const ncr_layout &layout, uint8_t *record, Visit &visit,
                      int depth = 0, bool all_arms = false)
{
    if (depth > 32)
        return NCR_CODER_DESCRIPTOR;
    for (const ncr_layout_entry &entry : layout.entries) {
        const ncr_tdesc &e = *entry.entry;
        if (e.code & NCR_M_INDIRECT) {
            ncr_layout inner;
            if (uint32_t s = ncr_layout_compile(e.sub, dec.local, 2, &inner))
                return s;
            const int32_t n = e.count > 1 ? e.count : 1;
            for (int32_t r = 0; r < n; ++r)
                if (uint32_t s = each_pointer(dec, e.sub, inner, record + entry.offset + r * inner.size, visit,
                                              depth + 1, all_arms))
                    return s;
            continue;
        }
        const uint32_t b = base_of(e);
        if (b == NCR_T_POINTER) {
            if (uint32_t s = visit(e, layout, record, record + entry.offset))
                return s;
        } else if (b == NCR_T_UNION) {
            const size_t u = dec.index_of(d, &e);
            std::vector<size_t> arms;
            if (all_arms) {
                for (size_t k = u + 1; d[k].code && !(base_of(d[k]) == NCR_T_UNION_END && !(d[k].code & NCR_M_INDIRECT));
                     k = skip_element(d, k))
                    arms.push_back(k);
            } else {
                size_t arm;
                if (uint32_t s = dec.arm_of(d, u, record, layout, &arm))
                    return s;
                if (arm)
                    arms.push_back(arm);
            }
            for (size_t arm : arms) {
                ncr_layout arm_layout;
                if (uint32_t s = ncr_layout_arm(d, arm, dec.local, entry.offset, &arm_layout))
                    return s;
                if (uint32_t s = each_pointer(dec, d, arm_layout, record, visit, depth + 1, all_arms))
                    return s;
            }
        }
    }
    return 0;
}

// The element count a pointer with a negative count takes from its count element.
uint32_t pointer_count(const ncr_tdesc &e, const ncr_layout &layout, const uint8_t *record, uint32_t *n)
{
    const ncr_tdesc *count_element = (e.code & NCR_M_FORWARD) ? &e - e.count : &e + e.count;
    return decoder::read_count(record, layout, count_element, n);
}

struct frame {
    const ncr_tdesc *d;
    uint32_t handle;  // decoding: the block's handle; encoding: unused
    uint8_t *address;
    uint32_t size;
    uint32_t pending;
    uint8_t flags;
};

// The member of a frame's record that an interior pointer designates, in the local layout: its
// offset, the size of its type and the offsets, from its start, of the entries it holds.
struct member_place {
    int32_t offset = 0;
    uint32_t size = 0;
    std::vector<int32_t> inner;
};

uint32_t place_member(const ncr_tdesc *d, const ncr_tdesc *member, const ncr_rep &rep, member_place *out)
{
    ncr_layout layout;
    if (uint32_t s = ncr_layout_compile(d, rep, 2, &layout))
        return s;
    size_t j = 0;
    while (j < layout.entries.size() && layout.entries[j].entry != member)
        ++j;
    if (j == layout.entries.size())
        return NCR_CODER_DESCRIPTOR;
    out->offset = layout.entries[j].offset;
    out->inner.clear();
    if (member->code & NCR_M_INDIRECT) {
        ncr_layout type;
        if (uint32_t s = ncr_layout_compile(member->sub, rep, 2, &type))
            return s;
        out->size = type.size;
        for (size_t k = 1; k < type.entries.size(); ++k)
            out->inner.push_back(type.entries[k].offset);
        return 0;
    }
    const uint32_t b = base_of(*member);
    if (b != NCR_T_RECORD) {
        out->size = class_size(rep, b);
        return 0;
    }
    int depth = 0;
    for (size_t k = j; k < layout.entries.size(); ++k) {
        const ncr_tdesc &e = *layout.entries[k].entry;
        const uint32_t eb = base_of(e);
        if (!(e.code & NCR_M_INDIRECT) && eb == NCR_T_RECORD)
            ++depth;
        else if (!(e.code & NCR_M_INDIRECT) && eb == NCR_T_RECORD_END && --depth == 0) {
            out->size = static_cast<uint32_t>(layout.entries[k].offset - out->offset);
            return 0;
        }
        if (k > j)
            out->inner.push_back(layout.entries[k].offset - out->offset);
    }
    return NCR_CODER_DESCRIPTOR;
}

uint32_t encode_root(ncr_coder *c, uint8_t *value, uint32_t length, const ncr_tdesc *descriptor)
{
    const ncr_rep &local = *ncr_rep_local(c->global);
    decoder dec{c, local, local};
    std::vector<frame> queue{{descriptor, 0, value, length, 0, 0}};
    std::vector<uint32_t> sent;  // handles coded in this call, under alias tracking
    const bool alias = c->options & NCR_ALIAS_TRACKING;
    const ncr_tdesc *frame_d = descriptor;  // the frame being walked
    const uint8_t *frame_address = value;
    auto visit = [&](const ncr_tdesc &e, const ncr_layout &layout, uint8_t *record, uint8_t *slot) -> uint32_t {
        if (!e.sub)
            return 0;
        const ncr_tdesc *p = e.sub;
        const uint32_t slots = e.count > 0 ? static_cast<uint32_t>(e.count) : 1;
        for (uint32_t k = 0; k < slots; ++k) {
            const uint32_t handle = get_u32(slot + 4 * k);
            if (!handle)
                continue;
            if (e.code & NCR_M_INTERIOR) {
                // Where it points inside the record, as an offset from the member it designates.
                member_place t;
                if (uint32_t s = place_member(frame_d, p, local, &t))
                    return s;
                const uint8_t *at = static_cast<const uint8_t *>(ncr_coder_address(c, handle));
                if (!at)
                    return NCR_CODER_DESCRIPTOR;
                const uint32_t d = static_cast<uint32_t>(at - (frame_address + t.offset)) & 0xffff;
                uint32_t code = 0;
                if (d && t.size) {
                    code = d | ((d / t.size) & 0x1ff) << 16;
                    if (d % t.size && !t.inner.empty()) {
                        uint32_t m = 1;
                        while (m < t.inner.size() && t.inner[m - 1] < static_cast<int32_t>(d % t.size))
                            ++m;
                        code |= (m & 0x3f) << 25;
                    }
                }
                uint8_t bytes[4];
                put_u32(bytes, code);
                if (uint32_t s = ncr_stream_write(c->stream, bytes, 4))
                    return s;
                continue;
            }
            uint32_t n = 1;
            if (e.count < 0) {
                if (uint32_t s = pointer_count(e, layout, record, &n))
                    return s;
                if (!n)
                    continue;
            }
            if (alias) {
                if (std::find(sent.begin(), sent.end(), handle) != sent.end())
                    continue;
                sent.push_back(handle);
            }
            uint8_t *at = static_cast<uint8_t *>(ncr_coder_address(c, handle));
            if (!at)
                return NCR_CODER_DESCRIPTOR;
            uint32_t size = 0;
            if (uint32_t s = pointee_element_size(e, local, &size))
                return s;
            if (e.count == 0) {
                const uint32_t b = base_of(p[0]);
                if (b == NCR_T_CHAR || b == NCR_T_TEXT) {
                    n = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char *>(at)));
                    size = 1;
                } else {
                    n = 0;
                    while (std::any_of(at + n * size, at + (n + 1) * size, [](uint8_t v) { return v != 0; }))
                        ++n;
                }
            }
            if (p[0].code & NCR_M_ROOT) {
                uint8_t flags = e.count == 0 ? kCountFirst : 0;
                if (e.count <= 0 && n > 1 && is_aggregate(p))
                    flags |= kRepeated;
                queue.push_back({p, 0, at, size * n, e.count <= 0 ? n : 0, flags});
                continue;
            }
            if (e.count == 0) {
                uint8_t count[4];
                put_u32(count, n);
                if (uint32_t s = ncr_stream_write(c->stream, count, 4))
                    return s;
            }
            if (uint32_t s = ncr_stream_write(c->stream, at, static_cast<size_t>(size) * n))
                return s;
        }
        return 0;
    };
    for (size_t f = 0; f < queue.size(); ++f) {
        const frame current = queue[f];
        frame_d = current.d;
        frame_address = current.address;
        if (current.flags & kCountFirst) {
            uint8_t count[4];
            put_u32(count, current.pending);
            if (uint32_t s = ncr_stream_write(c->stream, count, 4))
                return s;
        }
        ncr_layout layout;
        if (uint32_t s = ncr_layout_compile(current.d, local, 2, &layout))
            return s;
        uint32_t size = current.size;
        if ((layout.flags & 1) && !(current.flags & kRepeated)) {
            uint32_t extra, count;
            if (uint32_t s = ncr_layout_tail_size(layout, current.address, current.d, local, &extra, &count))
                return s;
            size = std::max(size, layout.size + extra);
        }
        if (uint32_t s = ncr_stream_write(c->stream, current.address, size))
            return s;
        const uint32_t records = (current.flags & (kRepeated | kCountFirst)) ? current.pending : 1;
        for (uint32_t r = 0; r < records; ++r)
            if (uint32_t s = each_pointer(dec, current.d, layout, current.address + static_cast<size_t>(r) * layout.size, visit))
                return s;
    }
    return 0;
}

using strategy = uint32_t (*)(ncr_coder *, void *, uint32_t, const ncr_tdesc *);

// A received descriptor is the peer's word: the value it describes takes at most this much.
constexpr uint32_t kMaxReceivedValue = 1u << 24;

// A handle whose block is made later.
uint32_t reserve_handle(ncr_coder *c)
{
    c->addresses.push_back(nullptr);
    c->allocated.push_back(0);
    return static_cast<uint32_t>(c->addresses.size());
}

// Gives a handle its block.
void bind_block(ncr_coder *c, uint32_t handle, uint8_t *block)
{
    c->addresses[handle - 1] = block;
    c->allocated[handle - 1] = 1;
    auto &index = c->handle_index;
    index.insert(std::lower_bound(index.begin(), index.end(), static_cast<const void *>(block),
                                  [](const std::pair<const void *, uint32_t> &e, const void *a) { return e.first < a; }),
                 {block, handle});
}

// Decodes n elements of `size` local bytes into a new zero-filled block with `spare` zeroed
// bytes behind them. The block grows with the values that really arrive, so that a count the
// sender announces makes it allocate no more than twice what it sends.
uint32_t read_block(ncr_coder *c, strategy decode, const ncr_tdesc *p, uint32_t size, uint32_t n, size_t spare,
                    uint8_t **out)
{
    if (decode == ncr_decode_general && n && c->peer) {
        // Each element must take some of the sender's bytes, or a count alone would run on.
        ncr_layout sender;
        if (uint32_t s = ncr_layout_compile(p, *c->peer, 1, &sender))
            return s;
        if (sender.size == 0)
            return NCR_CODER_REPRESENTATION;
    }
    // One element is made even before any value comes (the zeroed one behind a travelling
    // count), so a received descriptor's element may not be larger than a value it may send.
    if (size > kMaxReceivedValue)
        return NCR_CODER_TOO_LONG;
    const size_t total = static_cast<size_t>(size) * n + spare;
    size_t capacity = std::min<size_t>(total, 65536);
    uint8_t *block = static_cast<uint8_t *>(std::calloc(capacity ? capacity : 1, 1));
    if (!block)
        return NCR_CODER_NO_MEMORY;
    auto grow = [&](size_t need) {
        if (need <= capacity)
            return true;
        const size_t next = std::min(total, std::max(need, capacity * 2));
        uint8_t *moved = static_cast<uint8_t *>(std::realloc(block, next));
        if (!moved)
            return false;
        std::memset(moved + capacity, 0, next - capacity);
        block = moved;
        capacity = next;
        return true;
    };
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t s = grow(static_cast<size_t>(k + 1) * size) ? 0 : NCR_CODER_NO_MEMORY;
        if (!s)
            s = decode(c, block + static_cast<size_t>(k) * size, size, p);
        if (s) {
            std::free(block);
            return s;
        }
    }
    if (!grow(total)) {
        std::free(block);
        return NCR_CODER_NO_MEMORY;
    }
    *out = block;
    return 0;
}

// A word the sender puts on the wire beside its values (a count as a long, an interior
// pointer's place as an int), in the sender's size and order.
uint32_t read_sender_word(decoder &dec, strategy decode, uint32_t code, uint32_t *n)
{
    uint8_t in[16] = {}, out[4];
    const uint32_t size = decode == ncr_decode_native ? 4 : code == NCR_T_LONG ? dec.peer.long_size : dec.peer.int_size;
    if (size > sizeof in)
        return NCR_CODER_REPRESENTATION;
    if (uint32_t s = dec.read(in, size))
        return s;
    if (decode == ncr_decode_native) {
        *n = get_u32(in);
        return 0;
    }
    if (uint32_t s = ncr_convert_scalar(dec.c, code, in, out))
        return s;
    *n = get_u32(out);
    return 0;
}

// An element count that precedes values on the wire.
uint32_t read_wire_count(decoder &dec, strategy decode, uint32_t *n)
{
    return read_sender_word(dec, decode, NCR_T_LONG, n);
}

uint32_t decode_root(ncr_coder *c, strategy decode, uint8_t *value, uint32_t length, const ncr_tdesc *descriptor)
{
    const ncr_rep &local = *ncr_rep_local(c->global);
    decoder dec{c, local, c->peer ? *c->peer : local};
    std::vector<frame> queue{
        {descriptor, 0, value, length, 1, static_cast<uint8_t>((descriptor[0].code & NCR_M_PREALLOCATED) ? kPreallocated : 0)}};
    std::map<uint32_t, uint32_t> seen;  // sender slot value -> local handle, under alias tracking
    const bool alias = c->options & NCR_ALIAS_TRACKING;
    const ncr_tdesc *frame_d = descriptor;  // the frame being walked
    uint8_t *frame_address = value;
    size_t frame_size = length;
    // The caller's targets for the pointers of the frame being walked, when it is preallocated.
    ncr_storage_plan plan;
    std::vector<size_t> handed;
    bool preallocated = false;
    auto caller_target = [&](const ncr_tdesc &e, uint32_t *handle) -> uint32_t {
        for (size_t row = 0; row < plan.size(); ++row)
            if (plan[row].first == &e) {
                if (handed[row] >= plan[row].second.size() || !plan[row].second[handed[row]])
                    return NCR_CODER_DESCRIPTOR;
                *handle = plan[row].second[handed[row]++];
                return ncr_coder_address(c, *handle) ? 0 : NCR_CODER_DESCRIPTOR;
            }
        return NCR_CODER_DESCRIPTOR;
    };
    auto visit = [&](const ncr_tdesc &e, const ncr_layout &layout, uint8_t *record, uint8_t *slot) -> uint32_t {
        if (!e.sub)
            return 0;
        const ncr_tdesc *p = e.sub;
        const uint32_t slots = e.count > 0 ? static_cast<uint32_t>(e.count) : 1;
        for (uint32_t k = 0; k < slots; ++k) {
            const uint32_t key = get_u32(slot + 4 * k);
            if (!key)
                continue;
            if (e.code & NCR_M_INTERIOR) {
                uint32_t code;
                if (uint32_t s = read_sender_word(dec, decode, NCR_T_INT, &code))
                    return s;
                member_place t;
                if (uint32_t s = place_member(frame_d, p, local, &t))
                    return s;
                // Byte offsets are the sender's layout's: a re-laid-out record takes the element
                // and member numbers instead.
                size_t offset = static_cast<size_t>(t.offset) + (code & 0xffff);
                if (decode == ncr_decode_general) {
                    const uint32_t m = code >> 25;
                    offset = static_cast<size_t>(t.offset) + ((code >> 16) & 0x1ff) * static_cast<size_t>(t.size) +
                             (m && m <= t.inner.size() ? static_cast<size_t>(t.inner[m - 1]) : 0);
                }
                if (offset >= frame_size)
                    return NCR_CODER_DESCRIPTOR;
                put_u32(slot + 4 * k, ncr_coder_handle(c, frame_address + offset));
                continue;
            }
            uint32_t n = 1;
            if (e.count < 0) {
                if (uint32_t s = pointer_count(e, layout, record, &n))
                    return s;
                if (!n) {
                    put_u32(slot + 4 * k, 0);
                    continue;
                }
            }
            if (alias) {
                auto at = seen.find(key);
                if (at != seen.end()) {
                    put_u32(slot + 4 * k, at->second);
                    continue;
                }
            }
            uint32_t size = 0;
            if (uint32_t s = pointee_element_size(e, local, &size))
                return s;
            // A count from the record is the sender's word: its values must be in the message.
            if (e.count < 0 && !ncr_stream_may_hold(c->stream, static_cast<size_t>(size) * n))
                return NCR_STREAM_PAST_END;
            uint32_t handle = 0;
            uint8_t *target = nullptr;
            if (preallocated) {
                if (uint32_t s = caller_target(e, &handle))
                    return s;
                target = static_cast<uint8_t *>(ncr_coder_address(c, handle));
            }
            if (p[0].code & NCR_M_ROOT) {
                // The block is made when its frame is reached: only then is a travelling count known.
                if (!target)
                    handle = reserve_handle(c);
                uint8_t flags = e.count == 0 ? kCountFirst : 0;
                if (e.count < 0 && n > 1 && is_aggregate(p))
                    flags |= kRepeated;
                if (p[0].code & NCR_M_PREALLOCATED)
                    flags |= kPreallocated;
                queue.push_back({p, handle, target, size * n, e.count < 0 ? n : 1, flags});
            } else if (target) {
                // Into the caller's memory, as much as the sender sends.
                if (e.count == 0)
                    if (uint32_t s = read_wire_count(dec, decode, &n))
                        return s;
                for (uint32_t v = 0; v < n; ++v)
                    if (uint32_t s = decode(c, target + static_cast<size_t>(v) * size, size, p))
                        return s;
            } else {
                if (e.count == 0) {
                    if (uint32_t s = read_wire_count(dec, decode, &n))
                        return s;
                    if (!ncr_stream_may_hold(c->stream, static_cast<size_t>(n) * size))
                        return NCR_STREAM_PAST_END;
                }
                uint8_t *block;
                // A travelling count leaves one zeroed element behind the values: a text ends in NUL.
                if (uint32_t s = read_block(c, decode, p, size, n, e.count == 0 ? size : 0, &block))
                    return s;
                handle = reserve_handle(c);
                bind_block(c, handle, block);
            }
            put_u32(slot + 4 * k, handle);
            if (alias)
                seen[key] = handle;
        }
        return 0;
    };
    for (size_t f = 0; f < queue.size(); ++f) {
        frame current = queue[f];
        ncr_layout layout;
        if (uint32_t s = ncr_layout_compile(current.d, local, 2, &layout))
            return s;
        // The caller's pointers are read over by the sender's values: a preallocated frame's
        // targets are taken from them first.
        ncr_storage_plan frame_plan;
        auto take_plan = [&]() -> uint32_t {
            return (current.flags & kPreallocated)
                       ? ncr_pointer_values(c, current.d, current.address, current.pending, &frame_plan)
                       : 0;
        };
        if (f == 0) {
            if (uint32_t s = take_plan())
                return s;
        }
        if (f > 0 && current.address) {
            // A target of the caller's: the records go where its pointer already points.
            if (current.flags & kCountFirst)
                if (uint32_t s = read_wire_count(dec, decode, &current.pending))
                    return s;
            if (uint32_t s = take_plan())
                return s;
            for (uint32_t r = 0; r < current.pending; ++r)
                if (uint32_t s = decode(c, current.address + static_cast<size_t>(r) * layout.size, layout.size,
                                        current.d))
                    return s;
        } else if (f > 0) {
            if ((layout.flags & 1))
                return NCR_CODER_DESCRIPTOR;
            if (current.flags & kCountFirst) {
                uint32_t n;
                if (uint32_t s = read_wire_count(dec, decode, &n))
                    return s;
                if (!ncr_stream_may_hold(c->stream, static_cast<size_t>(n) * current.size))
                    return NCR_STREAM_PAST_END;
                current.pending = n;
                if (n > 1 && is_aggregate(current.d))
                    current.flags |= kRepeated;
                current.size *= n;
            }
            // A travelling count leaves one zeroed record behind the records.
            if (uint32_t s = read_block(c, decode, current.d, layout.size, current.pending,
                                        (current.flags & kCountFirst) ? layout.size : 0, &current.address))
                return s;
            bind_block(c, current.handle, current.address);
        } else {
            if (uint32_t s = decode(c, current.address, length, current.d))
                return s;
        }
        const uint32_t records = current.pending;
        preallocated = (current.flags & kPreallocated) && (f == 0 || queue[f].address);
        frame_d = current.d;
        frame_address = current.address;
        frame_size = f == 0 ? length : static_cast<size_t>(layout.size) * records;
        plan = std::move(frame_plan);
        handed.assign(plan.size(), 0);
        for (uint32_t r = 0; r < records; ++r)
            if (uint32_t s = each_pointer(dec, current.d, layout, current.address + static_cast<size_t>(r) * layout.size, visit))
                return s;
    }
    return 0;
}

} // namespace

uint32_t ncr_pointer_values(ncr_coder *c, const ncr_tdesc *descriptor, const uint8_t *record, uint32_t records,
                            ncr_storage_plan *plan)
{
    plan->clear();
    const ncr_rep &local = *ncr_rep_local(c->global);
    decoder dec{c, local, local};
    ncr_layout layout;
    if (uint32_t s = ncr_layout_compile(descriptor, local, 2, &layout))
        return s;
    auto visit = [&](const ncr_tdesc &e, const ncr_layout &, uint8_t *, uint8_t *slot) -> uint32_t {
        auto at = std::find_if(plan->begin(), plan->end(), [&](const auto &row) { return row.first == &e; });
        if (at == plan->end())
            at = plan->insert(plan->end(), {&e, {}});
        const uint32_t slots = e.count > 0 ? static_cast<uint32_t>(e.count) : 1;
        for (uint32_t k = 0; k < slots; ++k)
            at->second.push_back(get_u32(slot + 4 * k));
        return 0;
    };
    for (uint32_t r = 0; r < records; ++r)
        if (uint32_t s = each_pointer(dec, descriptor, layout,
                                      const_cast<uint8_t *>(record) + static_cast<size_t>(r) * layout.size, visit, 0,
                                      true))
            return s;
    return 0;
}

namespace {

// One descriptor entry as it travels: code, count, the handle of its `sub` array, aux and the
// fixed size, 20 bytes in the 4-byte-pointer image the descriptor of descriptors lays out.
constexpr size_t kEntryImage = 20;

size_t entries_of(const ncr_tdesc *d)
{
    size_t n = 0;
    while (d[n].code || d[n].count || d[n].sub)
        ++n;
    return n;
}

// Ends the handles of decoded blocks from `first` on, freeing the blocks when asked; the
// caller's own handles stay.
void release_from(ncr_coder *c, size_t first, bool free_blocks)
{
    for (size_t k = first; k < c->addresses.size(); ++k) {
        if (!c->allocated[k])
            continue;
        if (free_blocks)
            std::free(c->addresses[k]);
        const void *address = c->addresses[k];
        c->handle_index.erase(std::remove_if(c->handle_index.begin(), c->handle_index.end(),
                                             [&](const std::pair<const void *, uint32_t> &e) {
                                                 return e.first == address && e.second == k + 1;
                                             }),
                              c->handle_index.end());
        c->addresses[k] = nullptr;
        c->allocated[k] = 0;
    }
}

// Sends the descriptor, and every array its entries refer to, ahead of the value. The images
// live until the encode has written them.
uint32_t encode_descriptor(ncr_coder *c, const ncr_tdesc *descriptor)
{
    std::vector<const ncr_tdesc *> arrays{descriptor};
    std::vector<std::vector<uint8_t>> images;
    for (size_t a = 0; a < arrays.size(); ++a)
        for (size_t k = 0, n = entries_of(arrays[a]); k < n; ++k) {
            const ncr_tdesc &e = arrays[a][k];
            // An interior pointer's `sub` lies inside its own array, which a copy cannot keep.
            if (e.code & NCR_M_INTERIOR)
                return NCR_CODER_DESCRIPTOR;
            if (e.sub && std::find(arrays.begin(), arrays.end(), e.sub) == arrays.end())
                arrays.push_back(e.sub);
        }
    images.resize(arrays.size());
    const size_t first = c->addresses.size();
    for (size_t a = 0; a < arrays.size(); ++a) {
        const size_t n = entries_of(arrays[a]);
        images[a].assign((n + 1) * kEntryImage, 0);
        ncr_coder_handle(c, images[a].data());
    }
    for (size_t a = 0; a < arrays.size(); ++a)
        for (size_t k = 0, n = entries_of(arrays[a]); k < n; ++k) {
            const ncr_tdesc &e = arrays[a][k];
            uint8_t *at = images[a].data() + k * kEntryImage;
            put_u32(at, e.code);
            put_u32(at + 4, static_cast<uint32_t>(e.count));
            if (e.sub) {
                const size_t s = static_cast<size_t>(std::find(arrays.begin(), arrays.end(), e.sub) - arrays.begin());
                put_u32(at + 8, ncr_coder_handle(c, images[s].data()));
            }
            put_u32(at + 12, e.aux);
            put_u32(at + 16, e.fixed_size);
        }
    uint8_t root[4];
    put_u32(root, ncr_coder_handle(c, images[0].data()));
    const uint8_t options = c->options;
    c->options |= NCR_ALIAS_TRACKING;
    const uint32_t s = encode_root(c, root, sizeof root, ncr_dynamic_root_descriptor);
    c->options = options;
    // The images' handles end with them.
    std::fill(c->allocated.begin() + static_cast<std::ptrdiff_t>(first), c->allocated.end(), 1);
    release_from(c, first, false);
    return s;
}

// Receives a descriptor sent ahead of its value and rebuilds it as entries the coder owns.
uint32_t decode_descriptor(ncr_coder *c, strategy decode, const ncr_tdesc **out)
{
    const size_t first = c->addresses.size();
    const uint8_t options = c->options;
    c->options |= NCR_ALIAS_TRACKING | NCR_OWNS_DECODED;
    uint8_t *root = nullptr;
    uint32_t s = 0;
    {
        ncr_layout layout;
        s = ncr_layout_compile(ncr_dynamic_root_descriptor, *ncr_rep_local(c->global), 1, &layout);
        if (!s) {
            root = static_cast<uint8_t *>(std::calloc(layout.size, 1));
            if (!root)
                s = NCR_CODER_NO_MEMORY;
        }
        if (!s) {
            bind_block(c, reserve_handle(c), root);
            s = decode_root(c, decode, root, layout.size, ncr_dynamic_root_descriptor);
        }
    }
    c->options = options;
    std::vector<uint32_t> handles;
    std::map<uint32_t, size_t> place;  // handle -> its index in handles
    std::vector<size_t> counts;
    std::vector<std::unique_ptr<ncr_tdesc[]>> built;
    // Only arrays this decode made are read as entries: the root's slot is the first handle
    // after the root block's own.
    auto received = [&](uint32_t h) { return h > first + 1 && h <= c->addresses.size() && c->allocated[h - 1]; };
    if (!s && !received(get_u32(root)))
        s = NCR_CODER_DESCRIPTOR;
    if (!s) {
        handles.push_back(get_u32(root));
        place[handles[0]] = 0;
    }
    // Every array the entries reach is rebuilt once; a `sub` names the rebuilt array. The
    // decoder ends each received array with a zeroed entry.
    for (size_t a = 0; !s && a < handles.size(); ++a) {
        const uint8_t *image = static_cast<const uint8_t *>(ncr_coder_address(c, handles[a]));
        size_t n = 0;
        while (std::any_of(image + n * kEntryImage, image + (n + 1) * kEntryImage, [](uint8_t v) { return v != 0; }))
            ++n;
        counts.push_back(n);
        for (size_t k = 0; k < n; ++k) {
            const uint32_t sub = get_u32(image + k * kEntryImage + 8);
            if (sub && !received(sub))
                s = NCR_CODER_DESCRIPTOR;
            else if (sub && place.emplace(sub, handles.size()).second)
                handles.push_back(sub);
        }
        if (s)
            break;
        built.emplace_back(new (std::nothrow) ncr_tdesc[n + 1]());
        if (!built.back())
            s = NCR_CODER_NO_MEMORY;
    }
    for (size_t a = 0; !s && a < handles.size(); ++a) {
        const uint8_t *image = static_cast<const uint8_t *>(ncr_coder_address(c, handles[a]));
        for (size_t k = 0; k < counts[a]; ++k) {
            const uint8_t *at = image + k * kEntryImage;
            ncr_tdesc &e = built[a][k];
            e.code = get_u32(at);
            e.count = static_cast<int32_t>(get_u32(at + 4));
            if (const uint32_t sub = get_u32(at + 8))
                e.sub = built[place[sub]].get();
            e.aux = get_u32(at + 12);
            e.fixed_size = get_u32(at + 16);
        }
    }
    release_from(c, first, true);
    if (s)
        return s;
    *out = built[0].get();
    for (auto &b : built)
        c->received_descriptors.push_back(std::move(b));
    return 0;
}

} // namespace

const ncr_tdesc ncr_descriptor_descriptor[] = {
    {NCR_T_RECORD | NCR_M_ROOT, 0, nullptr, 0, 0},  {NCR_T_INT, 0, nullptr, 0, 0},
    {NCR_T_LONG | NCR_M_SIGNED, 0, nullptr, 0, 0},  {NCR_T_POINTER, 0, ncr_descriptor_descriptor, 0, 0},
    {NCR_T_POINTER, 1, nullptr, 0, 0},              {NCR_T_INT, 0, nullptr, 0, 0},
    {NCR_T_RECORD_END, 0, nullptr, 0, 0},           {0, 0, nullptr, 0, 0},
};
const ncr_tdesc ncr_dynamic_root_descriptor[] = {
    {NCR_T_POINTER | NCR_M_ROOT, 0, ncr_descriptor_descriptor, 0, 0},
    {0, 0, nullptr, 0, 0},
};

namespace {

// A pipe goes out chunk by chunk: its flag byte (bit 1 cleared), the chunk size as a 4-byte
// int, the chunk's bytes; the chunk marked last ends it. A pipe already marked last sends nothing.
uint32_t encode_pipe(ncr_coder *c, ncr_pipe *pipe)
{
    uint8_t *chunk = nullptr;
    while (!(pipe->flags & 1)) {
        if (!pipe->pull || pipe->pull(pipe, &chunk) != 0) {
            if (pipe->end)
                pipe->end(pipe, chunk);
            return NCR_CODER_PIPE;
        }
        uint8_t head[5];
        head[0] = static_cast<uint8_t>(pipe->flags & ~2u);
        put_u32(head + 1, pipe->chunk_size);
        uint32_t e = ncr_stream_write(c->stream, head, sizeof head);
        if (!e && pipe->chunk_size)
            e = chunk ? ncr_stream_write(c->stream, chunk, pipe->chunk_size) : NCR_CODER_PIPE;
        if (e) {
            if (pipe->end)
                pipe->end(pipe, chunk);
            return e;
        }
    }
    if (pipe->end)
        pipe->end(pipe, chunk);
    release_from(c, 0, c->options & NCR_OWNS_DECODED);
    return 0;
}

// A received pipe hands each chunk to push in one buffer that grows to the longest chunk; the
// chunk size is the sender's int, and one past what a value may hold is refused unread.
uint32_t decode_pipe(ncr_coder *c, strategy decode, ncr_pipe *pipe)
{
    const ncr_rep &local = *ncr_rep_local(c->global);
    decoder dec{c, local, c->peer ? *c->peer : local};
    uint8_t *buffer = nullptr;
    uint32_t room = 0;
    auto finish = [&](uint32_t status) {
        if (pipe->end)
            pipe->end(pipe, buffer);
        std::free(buffer);
        return status;
    };
    pipe->flags = 0;
    while (!(pipe->flags & 1)) {
        uint8_t flag = 0;
        uint32_t size = 0;
        uint32_t e = dec.read(&flag, 1);
        if (!e)
            e = read_sender_word(dec, decode, NCR_T_INT, &size);
        if (e) {
            pipe->flags = 0;
            return finish(e);
        }
        pipe->flags = static_cast<uint8_t>(flag & ~2u);
        pipe->chunk_size = size;
        if (size > kMaxReceivedValue)
            return finish(NCR_CODER_TOO_LONG);
        if (size > room || !buffer) {
            auto *grown = static_cast<uint8_t *>(buffer ? std::realloc(buffer, size ? size : 1) : std::malloc(size ? size : 1));
            if (!grown)
                return finish(NCR_CODER_NO_MEMORY);
            buffer = grown;
            room = size;
        }
        if (size)
            if (uint32_t r = dec.read(buffer, size))
                return finish(r);
        if (!pipe->push || pipe->push(pipe, buffer) != 0)
            return finish(NCR_CODER_PIPE);
    }
    return finish(0);
}

} // namespace

uint32_t ncr_code_typed(ncr_coder *c, void *value, uint32_t length, const ncr_tdesc *descriptor)
{
    const int mode = c->stream->mode;
    if (mode != NCR_DECODE && mode != NCR_ENCODE && mode != NCR_FREE)
        return NCR_CODER_MODE;
    if (mode == NCR_FREE) {
        release_from(c, 0, c->options & NCR_OWNS_DECODED);
        c->received_descriptors.clear();
        return 0;
    }
    if (!descriptor)
        return NCR_CODER_DESCRIPTOR;
    const bool dynamic = descriptor[0].code & NCR_M_DYNAMIC;
    if (dynamic && mode == NCR_ENCODE) {
        if (!descriptor[0].sub)
            return NCR_CODER_DESCRIPTOR;
        if (uint32_t e = encode_descriptor(c, descriptor[0].sub))
            return e;
        descriptor = descriptor[0].sub;
    }
    if ((mode == NCR_ENCODE || !dynamic) && (descriptor[0].code & NCR_M_DYNAMIC))
        return NCR_CODER_DESCRIPTOR;
    const bool pipe = !dynamic && (descriptor[0].code & NCR_M_PIPE);
    if (pipe && !value)
        return NCR_CODER_DESCRIPTOR;
    const bool root = descriptor[0].code & NCR_M_ROOT;
    if (mode == NCR_ENCODE)
        return pipe   ? encode_pipe(c, static_cast<ncr_pipe *>(value))
               : root ? encode_root(c, static_cast<uint8_t *>(value), length, descriptor)
                      : ncr_stream_write(c->stream, value, length);
    c->sender_tokens.clear();
    const strategy decode = c->flags == 0                   ? ncr_decode_native
                            : (c->flags & NCR_LAYOUT_FLAGS) ? ncr_decode_general
                                                            : ncr_decode_inplace;
    if (pipe)
        return decode_pipe(c, decode, static_cast<ncr_pipe *>(value));
    if (dynamic) {
        if (uint32_t e = decode_descriptor(c, decode, &descriptor))
            return e;
        if (descriptor[0].code & (NCR_M_DYNAMIC | NCR_M_PIPE))
            return NCR_CODER_DESCRIPTOR;
        length = 0;
    }
    const bool root_value = descriptor[0].code & NCR_M_ROOT;
    if (length == 0) {
        // A pointer target: the value is a pointer variable that receives a new block.
        ncr_layout layout;
        if (uint32_t e = ncr_layout_compile(descriptor, *ncr_rep_local(c->global), 1, &layout))
            return e;
        if (layout.flags & 1)
            return NCR_CODER_DESCRIPTOR;
        if (dynamic && layout.size > kMaxReceivedValue)
            return NCR_CODER_TOO_LONG;
        uint8_t *block = static_cast<uint8_t *>(std::calloc(layout.size ? layout.size : 1, 1));
        if (!block)
            return NCR_CODER_NO_MEMORY;
        bind_block(c, reserve_handle(c), block);
        *static_cast<void **>(value) = block;
        value = block;
        length = layout.size;
    }
    return root_value ? decode_root(c, decode, static_cast<uint8_t *>(value), length, descriptor)
                      : decode(c, value, length, descriptor);
}
