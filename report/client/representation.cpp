// Data representations: the local record (the 32-bit x86 form that the wire describes), the
// compact descriptor sent at the start of each direction of a call stream, its parser, and the
// coder flags that tell the value coders and decoders what to convert.
#include "ncr.h"

#include <cstring>

namespace {

ncr_rep make_local()
{
    ncr_rep r;
    r.flags = 0x01;  // IEEE floating point
    r.bits = 8;
    r.short_size = 2;
    r.int_size = r.long_size = r.ptr_size = r.float_size = r.word_size = 4;
    r.double_size = 8;
    r.short_align = 1;
    r.int_align = r.long_align = r.ptr_align = r.float_align = r.word_align = 3;
    r.double_align = 7;
    r.short_pos[0] = 0;
    r.short_pos[1] = 1;
    for (int i = 0; i < 4; ++i)
        r.int_pos[i] = r.long_pos[i] = r.word_pos[i] = r.float_pos[i] = i;
    for (int i = 0; i < 8; ++i)
        r.double_pos[i] = i;
    return r;
}

const ncr_rep kLocal = make_local();

bool mask_is_power(uint32_t mask)
{
    return (mask & (mask + 1)) == 0;
}

void put_table(std::vector<uint8_t> &out, const int32_t *table, uint32_t size)
{
    for (uint32_t k = 0; k < size; k += 2)
        out.push_back(static_cast<uint8_t>((table[k] & 0xf) | (k + 1 < size ? (table[k + 1] & 0xf) << 4 : 0)));
}

std::vector<uint8_t> build(uint32_t class_word)
{
    const ncr_rep &r = kLocal;
    std::vector<uint8_t> out{0, static_cast<uint8_t>(r.bits), static_cast<uint8_t>(class_word & 0xff)};
    if (class_word & 0x80)
        out.push_back(static_cast<uint8_t>(class_word >> 8));
    out.push_back(static_cast<uint8_t>(r.flags & 0xff));
    auto group = [&](uint32_t align, uint32_t size) { out.push_back(static_cast<uint8_t>(align << 4 | size)); };
    if (class_word & 0x1)
        group(r.char_align, r.record_align);
    if (class_word & 0x2)
        group(r.short_align, r.short_size);
    if (class_word & 0x4)
        group(r.int_align, r.int_size);
    if (class_word & 0x8)
        group(r.long_align, r.long_size);
    if (class_word & 0x10)
        group(r.ptr_align, r.ptr_size);
    if (class_word & 0x100)
        group(r.word_align, r.word_size);
    if (class_word & 0x20)
        group(r.float_align, r.float_size);
    if (class_word & 0x40)
        group(r.double_align, r.double_size);
    if (class_word & 0x2)
        out.push_back(static_cast<uint8_t>(r.short_pos[1] << 4 | r.short_pos[0]));
    if (class_word & 0x4) {
        out.push_back(static_cast<uint8_t>(r.int_pos[1] << 4 | r.int_pos[0]));
        out.push_back(static_cast<uint8_t>(r.int_pos[3] << 4 | r.int_pos[2]));
    }
    if (class_word & 0x8)
        put_table(out, r.long_pos, r.long_size);
    if (class_word & 0x100)
        put_table(out, r.word_pos, r.word_size);
    if (class_word & 0x20)
        put_table(out, r.float_pos, r.float_size);
    if (class_word & 0x40)
        put_table(out, r.double_pos, r.double_size);
    out[0] = static_cast<uint8_t>(out.size());
    return out;
}

} // namespace

const ncr_rep *ncr_rep_local(ncr_global *)
{
    return &kLocal;
}

uint32_t ncr_rep_measure_local(ncr_global *)
{
    return 0;
}

uint32_t ncr_rep_build(ncr_global *, const uint8_t **descriptor, uint32_t class_word, uint32_t *length)
{
    static const std::vector<uint8_t> full = build(0x1ff);
    // Only the full class word is ever sent; another one is built fresh each time.
    thread_local std::vector<uint8_t> other;
    const std::vector<uint8_t> *d = &full;
    if (class_word != 0x1ff) {
        other = build(class_word);
        d = &other;
    }
    *descriptor = d->data();
    *length = static_cast<uint32_t>(d->size());
    return 0;
}

uint32_t ncr_rep_parse(ncr_global *, const uint8_t *bytes, size_t available, ncr_rep *target, const uint8_t **after,
                       size_t *left)
{
    *target = kLocal;
    if (available < 4)
        return NCR_CODER_TOO_LONG;
    const size_t length = bytes[0];
    if (length < 4 || length > available)
        return NCR_CODER_REPRESENTATION;
    size_t at = 1;
    target->bits = bytes[at++];
    uint32_t class_word = bytes[at++];
    if (class_word & 0x80) {
        if (length == 4)
            return NCR_CODER_REPRESENTATION;
        class_word |= static_cast<uint32_t>(bytes[at++]) << 8;
    }
    if (at >= length)
        return NCR_CODER_REPRESENTATION;
    target->flags = bytes[at++];
    auto next = [&](uint8_t *b) {
        if (at >= length)
            return false;
        *b = bytes[at++];
        return true;
    };
    struct group {
        uint32_t bit;
        uint32_t *align, *size;
        uint32_t odd_bit;
    } groups[] = {
        {0x1, &target->char_align, &target->record_align, 0x10000},
        {0x2, &target->short_align, &target->short_size, 0x20000},
        {0x4, &target->int_align, &target->int_size, 0x40000},
        {0x8, &target->long_align, &target->long_size, 0x80000},
        {0x10, &target->ptr_align, &target->ptr_size, 0x100000},
        {0x100, &target->word_align, &target->word_size, 0x1000000},
        {0x20, &target->float_align, &target->float_size, 0x800000},
        {0x40, &target->double_align, &target->double_size, 0x400000},
    };
    for (const group &g : groups) {
        if (!(class_word & g.bit))
            continue;
        uint8_t b;
        if (!next(&b))
            return NCR_CODER_REPRESENTATION;
        *g.align = b >> 4;
        *g.size = b & 0xf;
        if ((target->flags & NCR_REP_ODD) && !mask_is_power(*g.align))
            target->flags |= g.odd_bit;
    }
    // The char group's low nibble is the record alignment, not a size.
    if ((class_word & 0x1) && (target->flags & NCR_REP_ODD) && !mask_is_power(target->record_align))
        target->flags |= 0x200000;
    uint8_t b;
    if (class_word & 0x2) {
        if (!next(&b))
            return NCR_CODER_REPRESENTATION;
        target->short_pos[0] = b & 0xf;
        target->short_pos[1] = b >> 4;
    }
    if (class_word & 0x4) {
        uint8_t c;
        if (!next(&b) || !next(&c))
            return NCR_CODER_REPRESENTATION;
        target->int_pos[0] = b & 0xf;
        target->int_pos[1] = b >> 4;
        target->int_pos[2] = c & 0xf;
        target->int_pos[3] = c >> 4;
    }
    auto table = [&](uint32_t bit, int32_t *t, uint32_t size) {
        if (!(class_word & bit))
            return true;
        for (uint32_t k = 0; k < size; k += 2) {
            if (!next(&b))
                return false;
            t[k] = b & 0xf;
            if (k + 1 < size)
                t[k + 1] = b >> 4;
        }
        return true;
    };
    if (!table(0x8, target->long_pos, target->long_size) || !table(0x100, target->word_pos, target->word_size) ||
        !table(0x20, target->float_pos, target->float_size) || !table(0x40, target->double_pos, target->double_size))
        return NCR_CODER_REPRESENTATION;
    if (after)
        *after = bytes + length;
    if (left)
        *left = available - length;
    return 0;
}

uint32_t ncr_rep_flags(const ncr_rep &l, const ncr_rep *p)
{
    if (!p || p->bits == 0)
        return 0;
    uint32_t f = 0;
    if ((l.flags ^ p->flags) & NCR_REP_FOREIGN)
        f |= 0x2;
    if ((l.flags ^ p->flags) & NCR_REP_ONES)
        f |= 0x4;
    if ((l.flags ^ p->flags) & 0xf)
        f |= 0x4000000;
    if (l.bits != p->bits)
        f |= 0x8;
    if (l.short_size != p->short_size || ((l.flags | p->flags) & NCR_REP_DOUBLE_RULE))
        f |= 0x10;
    const struct {
        uint32_t a, b, bit;
    } pairs[] = {
        {l.int_size, p->int_size, 0x20}, {l.long_size, p->long_size, 0x40}, {l.ptr_size, p->ptr_size, 0x80},
        {l.word_size, p->word_size, 0x100}, {l.float_size, p->float_size, 0x200},
        {l.double_size, p->double_size, 0x400}, {l.char_align, p->char_align, 0x800},
        {l.short_align, p->short_align, 0x1000}, {l.int_align, p->int_align, 0x2000},
        {l.long_align, p->long_align, 0x4000}, {l.ptr_align, p->ptr_align, 0x8000},
        {l.record_align, p->record_align, 0x10000}, {l.word_align, p->word_align, 0x20000},
        {l.float_align, p->float_align, 0x40000}, {l.double_align, p->double_align, 0x80000},
    };
    for (const auto &pair : pairs)
        if (pair.a != pair.b)
            f |= pair.bit;
    if ((l.flags ^ p->flags) & 0x2000000)
        f |= 0x10000;
    if (std::memcmp(l.short_pos, p->short_pos, sizeof l.short_pos) != 0)
        f |= 0x100000;
    if (std::memcmp(l.int_pos, p->int_pos, sizeof l.int_pos) != 0)
        f |= 0x200000;
    if (l.long_pos[0] != p->long_pos[0])
        f |= 0x400000;
    if (l.word_pos[0] != p->word_pos[0])
        f |= 0x800000;
    if (l.float_pos[0] != p->float_pos[0])
        f |= 0x1000000;
    if (l.double_pos[0] != p->double_pos[0])
        f |= 0x2000000;
    return f;
}

uint32_t ncr_rep_set_peer(ncr_coder *coder, const ncr_rep *peer)
{
    coder->peer = peer;
    coder->flags = ncr_rep_flags(kLocal, peer);
    return 0;
}
