// A compiled unit in wrapped form: the tree's paged tables of numbers and its tables of texts
// and numbers, and the symbol table, as lines of lower-case hexadecimal. Software outside this
// system reads the form, so every section and every separator stays where it is.
#include "orvesk.h"

#include <cstring>

namespace {

struct out_text {
    psi_engine_context *ectx;
    bam_buffer *out;
    void byte(char c) { bamsub(ectx, out, static_cast<uint8_t>(c), 1); }
    void bytes(const char *s, uint32_t n)
    {
        bamchk(ectx, out, n);
        std::memcpy(out->cursor, s, n);
        out->cursor += n;
    }
    // "%x": lower-case hexadecimal without leading zeros; a unit's numbers are most of its text.
    void number(uint32_t v)
    {
        char digits[8];
        int n = 0;
        do {
            digits[7 - n++] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v);
        bytes(digits + 8 - n, static_cast<uint32_t>(n));
    }
    void line(uint32_t v)
    {
        number(v);
        byte('\n');
    }
};

const par_array *array_of(pl_part_ref *parts, int n) { return static_cast<const par_array *>(parts[n].data); }

uint32_t count_of(pl_part_ref *parts, int n)
{
    const par_array *a = array_of(parts, n);
    return a ? a->next_free : 0;
}

const void *element(psi_engine_context *ectx, pl_part_ref *parts, int n, uint32_t i)
{
    return bam_get_ptr(ectx, array_of(parts, n), i);
}

uint32_t value_at(psi_engine_context *ectx, pl_part_ref *parts, int n, uint32_t i)
{
    const void *p = element(ectx, parts, n, i);
    switch (parts[n].element_size) {
    case 1: return *static_cast<const uint8_t *>(p);
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

template <class T>
T pointer_at(psi_engine_context *ectx, pl_part_ref *parts, int n, uint32_t i)
{
    T v;
    std::memcpy(&v, element(ectx, parts, n, i), sizeof v);
    return v;
}

// A run list of n values, k to a line: runs of equal values as ":count value", the tail value
// uncounted for the line breaks, and a last run of exactly two written as one value.
template <class Get>
void run_list(out_text &o, uint32_t n, uint32_t k, Get x)
{
    if (n == 0) {
        o.byte('\n');
        return;
    }
    uint32_t cur = x(0), last = cur, i = 1, s = 1, r = n - 1, w = 0;
    while (r != 0) {
        last = x(i++);
        --r;
        while (r != 0 && last == cur) {
            last = x(i++);
            --r;
        }
        uint32_t c = i - s;
        if (c > 1) {
            o.byte(':');
            if (last == cur)
                ++c;
            o.number(c);
            o.byte(' ');
        }
        o.number(cur);
        if (r != 0) {
            cur = last;
            s = i;
        }
        ++w;
        o.byte(w % k == 0 ? '\n' : ' ');
    }
    if (n == 1) {
        o.number(cur);
        o.byte(' ');
    } else if (last != cur) {
        o.number(last);
        o.byte(' ');
    }
    o.byte('\n');
}

void paged_section(out_text &o, pl_part_ref *parts, int n)
{
    const uint32_t count = count_of(parts, n), size = parts[n].element_size;
    o.line(count);
    o.line(size);
    run_list(o, count, 16 / size, [&](uint32_t i) { return value_at(o.ectx, parts, n, i); });
}

void at1_section(out_text &o, pl_part_ref *parts, bool high)
{
    const uint32_t count = count_of(parts, PL_AT1);
    o.line(count);
    o.line(2);
    run_list(o, count, 8, [&](uint32_t i) {
        const uint32_t v = value_at(o.ectx, parts, PL_AT1, i);
        if (!high)
            return v & 0xFFFFu;
        const uint32_t h = v >> 16;
        return ((h >> 4) | ((h & 0xFu) << 12)) & 0xFFFFu;
    });
}

void text_section(out_text &o, pl_part_ref *parts, int n)
{
    const uint32_t count = count_of(parts, n);
    o.line(count ? count - 1 : 0);
    for (uint32_t i = 1; i < count; ++i) {
        const char *t = pointer_at<const char *>(o.ectx, parts, n, i);
        const size_t length = t ? std::strlen(t) : 0;
        o.number(static_cast<uint32_t>(length));
        o.byte(' ');
        for (size_t piece = 0; piece < length; piece += 80) {
            const size_t end = piece + 80 < length ? piece + 80 : length;
            for (size_t j = piece; j < end; ++j) {
                if (t[j] == '\n') {
                    o.byte(':');
                    o.byte('n');
                } else if (t[j] == ':') {
                    o.byte(':');
                    o.byte(':');
                } else {
                    o.byte(t[j]);
                }
            }
            o.byte(':');
            o.byte('\n');
        }
    }
}

void number_section(out_text &o, pl_part_ref *parts)
{
    const uint32_t count = count_of(parts, PL_NUM);
    o.line(count ? count - 1 : 0);
    for (uint32_t i = 1; i < count; ++i) {
        const auto *num = pointer_at<const unsigned char *>(o.ectx, parts, PL_NUM, i);
        const uint32_t m = num && num[0] != 0xFF ? num[0] : 0;
        o.line(m);
        for (uint32_t j = 0; j < m; ++j) {
            o.number(num[1 + j]);
            o.byte((j + 1) % 16 == 0 ? '\n' : ' ');
        }
        o.byte('\n');
    }
    o.byte('\n');
}

void hash_section(out_text &o, const hsh_table *t)
{
    if (!t) {
        o.line(0);
        return;
    }
    if (t->owner && !t->spec_regions) {
        // The record says its second array belongs to a table that has none.
        std::printf("PSX Assertion Failure : #%ld\n", -41298L);
        std::fflush(nullptr);
        std::exit(3);
    }
    o.line(1);
    o.line(static_cast<uint32_t>(static_cast<int32_t>(t->region_count)));
    o.line(static_cast<uint32_t>(static_cast<int32_t>(t->region_capacity)));
    uint32_t nodes = 0;
    for (uint32_t b = 0; b < t->bucket_count; ++b)
        for (const hsh_entry *e = t->buckets[b]; e; e = e->next)
            ++nodes;
    o.line(nodes);
    for (int i = 0; i < t->region_count; ++i) {
        o.number(static_cast<uint32_t>(static_cast<int32_t>(t->parents[i])));
        o.byte((i + 1) % 8 == 0 ? '\n' : ' ');
    }
    o.byte('\n');
    for (uint32_t b = 0; b < t->bucket_count; ++b)
        for (const hsh_entry *e = t->buckets[b]; e; e = e->next) {
            o.number(e->name);
            o.byte(' ');
            o.number(static_cast<uint32_t>(static_cast<int32_t>(e->region)));
            o.byte(' ');
            o.line(static_cast<uint32_t>(static_cast<int32_t>(e->node)));
        }
    if (!t->owner) {
        o.line(0);
        return;
    }
    o.line(t->owner == t ? 2 : 1);
    for (int i = 0; i < t->region_count; ++i)
        o.line(static_cast<uint32_t>(static_cast<int32_t>(t->spec_regions[i])));
}

} // namespace

extern "C" {

// A fresh tree set for the next compile: the old set's heap goes, with every part in it.
void swrprp(psi_engine_context *ectx, pl_library_unit *unit)
{
    pl_part_set &set = unit->sets[PK_SET_DIANA];
    if (set.heap) {
        kghfrh(ectx->kctx, set.heap);
        kghfrf(ectx->kctx, ectx->session_heap, set.heap, "PK: part set heap");
    }
    set.heap = nullptr;
    set.parts = nullptr;
    set.part_count = 0;
    unit->heaps[PK_SET_DIANA] = nullptr;
    pkamh2(ectx, unit, 1u << PK_SET_DIANA, 0, 0);
}

void swrwru(psi_engine_context *ectx, uint16_t unit_index, bam_buffer *out)
{
    pl_library_unit *unit = ectx->session && unit_index < ectx->session->unit_count ? ectx->session->units[unit_index]
                                                                                      : nullptr;
    if (!unit || !unit->sets[PK_SET_DIANA].parts)
        return;
    pl_part_ref *parts = unit->sets[PK_SET_DIANA].parts;
    // Grown once by an estimate of 3.6 bytes a counted element, so that appending byte by
    // byte seldom has to grow it again.
    uint64_t total = 0;
    for (int n : {PL_STR, PL_NUM, PL_RAW, PL_CHR})
        total += count_of(parts, n);
    total *= 2;
    for (int n : {PL_XAT, PL_SEQ, PL_DKP, PL_AT1, PL_ATT, PL_SCO, PL_SLN})
        total += count_of(parts, n);
    const uint64_t estimate = 3 * total + (3 * total) / 5;
    if (out->capacity < estimate)
        bamrlc(ectx, out, static_cast<uint32_t>(estimate > 0x7fffffffu ? 0x7fffffffu : estimate));
    ectx->unit = unit;

    out_text o{ectx, out};
    o.line(0);
    for (int i = 0; i < 16; ++i)
        o.line(43981);
    o.line(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(unit->kind))));
    o.line(pvsndw);
    paged_section(o, parts, PL_DKP);
    text_section(o, parts, PL_STR);
    number_section(o, parts);
    text_section(o, parts, PL_RAW);
    text_section(o, parts, PL_CHR);
    at1_section(o, parts, true);
    at1_section(o, parts, false);
    for (int n : {PL_SCO, PL_SLN, PL_ATT, PL_SEQ, PL_XAT})
        paged_section(o, parts, n);
    uint32_t root = 0;
    std::memcpy(&root, parts[PL_UDP].data, 4);
    o.line(root & 0xFFFFu);
    o.line(*static_cast<const uint8_t *>(parts[PL_RDID].data) == 0 ? 1 : 0);
    const hsh_table *table = nullptr;
    std::memcpy(&table, parts[PL_SHSH].data, sizeof table);
    hash_section(o, table);
}

} // extern "C"
